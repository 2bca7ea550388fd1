#include "core/model/Nucleotide.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Card.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t kNucleotideRecord = 0xBD000170;

// Base codes 1..5 by name; index 0 stands for residues not in the table.
constexpr const char* kBaseNames[CNucleotide::kBaseCount] = {"", "A", "G", "T", "C", "U"};

constexpr int kCarbon = 6;
constexpr int kNitrogen = 7;
constexpr int kRingSize = 6;
constexpr double kHexagonTolerance = 0.5;
constexpr std::size_t kCacheLine = 64;

// Asks the memory for each cache line of `bytes` bytes from the object
// without waiting for them: a hint that reads nothing and cannot fault, so
// the bytes may run past a smaller object (the addresses are reckoned as
// numbers for that reason).  Small, so that it is inlined: GCC counts a
// prefetch as no effect and drops a call to a function doing nothing else.
void PrefetchObject(const void* pObject, std::size_t bytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(pObject);
    for (std::size_t offset = 0; offset < bytes; offset += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(address + offset));
    // The object need not start a line.
    __builtin_prefetch(reinterpret_cast<const void*>(address + bytes - 1));
}

// Depth-first search for a six-membered C/N ring back to the start atom
// (the atom marked 1); path[depth - 1] is this atom.  Clears the marks it
// set on the way back.
bool FindRing(CCenter* pAtom, int depth, CCenter* path[6])
{
    const int element = pAtom->AtomicNumber();
    if (element != kCarbon && element != kNitrogen)
        return false;
    pAtom->m_mark = depth;
    path[depth - 1] = pAtom;
    // The bonds are walked here rather than through Neighbor(i), a call with
    // a range check for each child.
    for (const CEntity* pChild : pAtom->Children()) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        CCenter* pNeighbour = static_cast<const CLink*>(pChild)->OtherAtom(pAtom);
        if (!pNeighbour)
            continue;
        if (pNeighbour->m_mark == 1) {
            if (depth == kRingSize) {
                pAtom->m_mark = 0;
                return true;
            }
        } else if (pNeighbour->m_mark == 0 && depth < kRingSize &&
                   FindRing(pNeighbour, depth + 1, path)) {
            pAtom->m_mark = 0;
            return true;
        }
    }
    pAtom->m_mark = 0;
    path[depth - 1] = nullptr;
    return false;
}

} // namespace

CNucleotide::CNucleotide(std::string name, int8_t chain, int32_t residueNumber,
                         std::string residueName, char insertionCode)
    : CResidue(std::move(name), chain, residueNumber, std::move(residueName), insertionCode)
{
    m_class = QV_NUCLEOTIDE;
    m_base = BaseCode(m_residueName);
}

int32_t CNucleotide::BaseCode(const std::string& residueName)
{
    if (residueName.empty())
        return 0;
    const std::string key = ResidueNameKey(residueName);
    for (int code = 1; code < kBaseCount; ++code) {
        if (key == kBaseNames[code])
            return code;
    }
    return 0;
}

std::string CNucleotide::BaseName(int code)
{
    return code > 0 && code < kBaseCount ? kBaseNames[code] : "";
}

bool CNucleotide::HasBackbone() const
{
    return m_phosphorus && m_phosphateOxygen1 && m_phosphateOxygen2 && m_threePrimeOxygen &&
           m_fivePrimeOxygen;
}

bool CNucleotide::AnchorPosition(double out[3]) const
{
    const CCenter* pAnchor = m_phosphorus ? m_phosphorus : m_fivePrimeOxygen;
    if (!pAnchor)
        return false;
    pAnchor->GetPosition(out);
    return true;
}

CNucleotide* CNucleotide::PreviousResidue() const
{
    if (!m_phosphorus)
        return nullptr;
    return static_cast<CNucleotide*>(ResidueThroughNeighbours(
        m_phosphorus, QV_NUCLEOTIDE, {m_phosphateOxygen1, m_phosphateOxygen2}, false));
}

CNucleotide* CNucleotide::NextResidue() const
{
    if (!m_threePrimeOxygen)
        return nullptr;
    return static_cast<CNucleotide*>(
        ResidueThroughNeighbours(m_threePrimeOxygen, QV_NUCLEOTIDE, {}, false));
}

bool CNucleotide::FindBaseRing(CCenter* ring[6])
{
    // The search reads the atoms and their bonds one after another, each
    // read waiting for the one before: on a strand larger than the
    // processor's cache each is a miss from memory.  Asked for together
    // first, they arrive in two waves, the atoms, then the bonds they name.
    for (const CEntity* pMember : m_parents)
        PrefetchObject(pMember, sizeof(CCenter));
    for (const CEntity* pMember : m_parents) {
        for (const CEntity* pChild : pMember->Children()) {
            if (pChild != this)
                PrefetchObject(pChild, sizeof(CLink));
        }
    }
    // Marks are normally 0 already: written only when not, so that a search
    // over a long strand leaves the atoms' cache lines clean.  The mark is
    // read first, as it shares a cache line with less of what is read later.
    for (CEntity* pMember : m_parents) {
        if (pMember->m_mark != 0 && pMember->IsClass(QV_ATOM))
            pMember->m_mark = 0;
    }
    const int count = static_cast<int>(m_parents.size());
    if (m_ringStart < 0 || m_ringStart >= count)
        m_ringStart = 0;
    CCenter* path[kRingSize] = {};
    auto searchFrom = [&](int i) {
        CEntity* pMember = m_parents[i];
        if (!pMember->IsClass(QV_ATOM) || !FindRing(static_cast<CCenter*>(pMember), 1, path))
            return false;
        m_ringStart = i;
        std::copy(path, path + kRingSize, ring);
        return true;
    };
    for (int i = m_ringStart; i < count; ++i) {
        if (searchFrom(i))
            return true;
    }
    for (int i = 0; i < m_ringStart; ++i) {
        if (searchFrom(i))
            return true;
    }
    return false;
}

bool CNucleotide::BaseCentreAndNormal(double centre[3], double normal[3])
{
    CCenter* ring[kRingSize];
    if (!FindBaseRing(ring))
        return false;
    double p[kRingSize][3];
    double sum[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < kRingSize; ++k) {
        ring[k]->GetPosition(p[k]);
        addVector3d(sum, p[k], sum);
    }
    scaleVector3d(1.0 / kRingSize, sum, centre);
    double a[3];
    double b[3];
    subtractVector3d(p[2], p[0], a);
    subtractVector3d(p[4], p[0], b);
    crossProduct3d(a, b, normal);
    normalizeVector3d(normal);
    return true;
}

bool CNucleotide::BaseCentre(double centre[3])
{
    double normal[3];
    return BaseCentreAndNormal(centre, normal);
}

bool CNucleotide::BaseNormal(double normal[3])
{
    double centre[3];
    return BaseCentreAndNormal(centre, normal);
}

bool CNucleotide::BaseDirection(double out[3])
{
    double anchor[3];
    double centre[3];
    if (!AnchorPosition(anchor) || !BaseCentre(centre))
        return false;
    subtractVector3d(anchor, centre, out);
    normalizeVector3d(out);
    return true;
}

bool CNucleotide::IsRegularHexagon(CCenter* const ring[6])
{
    double even[3] = {0.0, 0.0, 0.0};
    double odd[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < kRingSize; ++k) {
        double p[3];
        ring[k]->GetPosition(p);
        addVector3d(k % 2 == 0 ? even : odd, p, k % 2 == 0 ? even : odd);
    }
    return distance3d(even, odd) <= kHexagonTolerance;
}

void CNucleotide::RemapLinks()
{
    CResidue::RemapLinks();
    RemapBackbone(m_phosphorus);
    RemapBackbone(m_phosphateOxygen1);
    RemapBackbone(m_phosphateOxygen2);
    RemapBackbone(m_threePrimeOxygen);
    RemapBackbone(m_fivePrimeOxygen);
}

std::unique_ptr<CMeta> CNucleotide::Clone() const
{
    return std::make_unique<CNucleotide>(*this);
}

bool CNucleotide::Write(CStream& stream) const
{
    return WriteResidueRecord(stream, kNucleotideRecord, static_cast<int16_t>(m_base),
                              {m_threePrimeOxygen, m_fivePrimeOxygen, m_phosphateOxygen1,
                               m_phosphateOxygen2, m_phosphorus});
}

std::unique_ptr<CNucleotide>
CNucleotide::ReadRecord(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    CResidueHeader header;
    if (!ReadResidueHeader(card, header))
        return nullptr;
    auto pNucleotide = std::make_unique<CNucleotide>(header.name, header.chain,
                                                     header.residueNumber, header.residueName, 0);
    pNucleotide->m_secondaryStructure = header.secondaryStructure;
    std::vector<CCenter*> backbone(5, nullptr);
    if (!pNucleotide->ReadResidueBody(card, atoms, backbone))
        return nullptr;
    pNucleotide->m_threePrimeOxygen = backbone[0];
    pNucleotide->m_fivePrimeOxygen = backbone[1];
    pNucleotide->m_phosphateOxygen1 = backbone[2];
    pNucleotide->m_phosphateOxygen2 = backbone[3];
    pNucleotide->m_phosphorus = backbone[4];
    return pNucleotide;
}

