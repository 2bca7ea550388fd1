/*
 * Implements the atom entity, which finds its bonds, rings, residue and neighbours by walking its
 * relations and testing the class of each before casting. Those walks keep no cache, so the
 * answers follow the graph as it stands. Geometry helpers build on them to judge hybridization,
 * pick free directions and normals, and order chains. Write packs an atom into a card, with a
 * shorter record for centroids, and the two read functions rebuild atoms from cards in the same
 * field order. An atom's state, wildcard and alignment choices share one flag word.
 */
#include "core/model/Center.h"

#include "core/model/ElementData.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/ModelHelpers.h"
#include "core/model/RadiusSet.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>

namespace {

constexpr const char* kAssertSource = "VUZovu/Center";

constexpr uint32_t kAtomRecord = 0xBD000010;
constexpr uint32_t kCentroidRecord = 0xBD000030;
constexpr int kMaxElement = 111;
constexpr uint32_t kResidueLow = 0x8000000; // peptide
constexpr uint32_t kResidueHigh = 0x2400;   // hetero group, nucleotide

// Atom flag bits of the atom record.
constexpr int32_t kFlagFreeValence = 0x1;
constexpr int32_t kFlagFrozen = 0x2;

// A tri-state value (0, 1, 2) as a pair of flag bits starting at `shift`.
int32_t TriStateBits(int32_t value, int shift)
{
    // Value 1 sets the lower bit of the pair and value 2 the upper one, so value 2 at shift 4
    // gives 0x20. Other values are stored as 0.
    if (value == 1)
        return 1 << shift;
    if (value == 2)
        return 2 << shift;
    return 0;
}

int32_t TriStateFromBits(int32_t flags, int shift)
{
    // The upper bit is tested first, so a pair with both bits set reads as 2.
    if (flags & (2 << shift))
        return 2;
    if (flags & (1 << shift))
        return 1;
    return 0;
}

// The letter must be given in upper case, since just the text is converted. The cast matters
// because toupper is undefined for negative char values.
bool StartsWithNoCase(const std::string& text, char letter)
{
    return !text.empty() && std::toupper(static_cast<unsigned char>(text[0])) == letter;
}

CCenter* AsAtom(CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_ATOM) ? static_cast<CCenter*>(pEntity) : nullptr;
}

// Bonds and a residue: an atom rarely has parents, so its children take every
// relation slot of the entity (four); a fifth child moves them to the heap.
constexpr std::size_t kChildRoom = 5;

} // namespace

// A mass number of 0 selects the element's default. ReadAtomRecord checks its coordinates
// beforehand, because a NaN in x fails the assertion here.
CCenter::CCenter(std::string name, int element, int hybrid, int massNumber, int frozen, int segment,
                 int freeValence, int fold, double x, double y, double z)
    : CEntity(std::move(name), 0, 0, kChildRoom), m_element(element), m_hybrid(hybrid),
      m_frozen(frozen), m_massNumber(massNumber != 0 ? massNumber : DefaultMassNumber(element)),
      m_segment(segment), m_freeValence(freeValence), m_fold(fold)
{
    if (std::isnan(x))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(cx)");
    m_class = QV_ATOM;
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
}

void CCenter::SetExtra(double CCenterExtras::*field, double value)
{
    // Compared bit for bit: a stored -0.0 or NaN must read back as stored.
    const double current = Extras().*field;
    // A value equal to what an atom without extras already reads is not stored, which spares
    // making the extras for it. Once they exist, the value is written unconditionally.
    if (!m_extras.IsMade() && std::memcmp(&current, &value, sizeof value) == 0)
        return;
    EditExtras().*field = value;
}

// Each of the three single-coordinate getters works out the full position, so a caller that needs
// more than one coordinate does better with GetPosition.
double CCenter::GetX() const
{
    double p[3];
    GetPosition(p);
    return p[0];
}

double CCenter::GetY() const
{
    double p[3];
    GetPosition(p);
    return p[1];
}

double CCenter::GetZ() const
{
    double p[3];
    GetPosition(p);
    return p[2];
}

// The mean is unweighted: parents at (0,0,0) and (2,0,0) give (1,0,0). Parents that are not atoms
// are left out of both the sum and the count.
void CCenter::AverageAtomParents(double out[3]) const
{
    double sum[3] = {0.0, 0.0, 0.0};
    int count = 0;
    for (const CEntity* pParent : m_parents) {
        if (!pParent->IsClass(QV_ATOM))
            continue;
        double p[3];
        pParent->GetPosition(p);
        addVector3d(sum, p, sum);
        ++count;
    }
    // Without atom parents the stored position is the answer, which also avoids dividing by zero.
    if (count == 0) {
        std::copy(m_position, m_position + 3, out);
        return;
    }
    scaleVector3d(1.0 / count, sum, out);
}

// Turns the wished direction `in` into one that does not run along a bond. Answers 1 when `in` lay
// within about 11.5 degrees of a bond (cosine above 0.98) and a fixed-axis perpendicular had to
// help, else 0. The input must have unit length, since its dot product is compared directly with
// cosines.
int CCenter::GetPerpendicular(const double in[3], double out[3]) const
{
    const int bondCount = CountLinksOfTypes(255);
    double position[3];
    GetPosition(position);
    if (bondCount == 0) {
        std::copy(in, in + 3, out);
        return 0;
    }
    if (bondCount == 1) {
        const CCenter* pNeighborB = nullptr;
        // Children that are not bonds give null, so the loop runs on to the first bonded atom.
        for (size_t i = 0; i < m_children.size() && !pNeighborB; ++i)
            pNeighborB = Neighbor(static_cast<int>(i));
        if (!pNeighborB)
            FailAssertion(kAssertSource, __LINE__, "pNeighborB");
        double u[3];
        pNeighborB->GetPosition(u);
        subtractVector3d(u, position, u);
        normalizeVector3d(u);
        const double c = dotProduct3d(in, u);
        if (c > 0.98) {
            FixedAxisPerpendicular(in, out);
            return 1;
        }
        // Takes the part along the bond out of the direction. With in (1,0,0) and u (0.6,0.8,0), c
        // is 0.6, the rest is (0.64,-0.48,0), and normalizing gives (0.8,-0.6,0), at right angles
        // to the bond.
        if (c > -0.707) {
            double cu[3];
            scaleVector3d(c, u, cu);
            subtractVector3d(in, cu, out);
            normalizeVector3d(out);
        } else {
            // More than about 135 degrees from the bond, the answer is straight away from the
            // neighbour. At exactly 180 degrees the subtraction above would leave a zero vector.
            scaleVector3d(-1.0, u, out);
        }
        return 0;
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        const CCenter* pNeighbor = Neighbor(static_cast<int>(i));
        if (!pNeighbor)
            continue;
        double u[3];
        pNeighbor->GetPosition(u);
        subtractVector3d(u, position, u);
        normalizeVector3d(u);
        // With several bonds the direction is kept unless it hits one of them. Then a
        // perpendicular is added, which tilts it off the bond instead of replacing it.
        if (dotProduct3d(u, in) > 0.98) {
            double t[3];
            FixedAxisPerpendicular(in, t);
            addVector3d(t, in, out);
            normalizeVector3d(out);
            return 1;
        }
    }
    std::copy(in, in + 3, out);
    return 0;
}

// Null for an atom outside any residue, so callers test before using it. The cast relies on the
// two class masks.
CMeta* CCenter::Residue() const
{
    return static_cast<CMeta*>(FindChildOfClass(kResidueLow, kResidueHigh));
}

// Residue "ALA12" and atom "CA" give ALA12\CA; outside a residue the bare atom name is returned.
std::string CCenter::GetName() const
{
    const CMeta* pResidue = Residue();
    return pResidue ? pResidue->m_name + "\\" + m_name : m_name;
}

std::string CCenter::GetNamePrefix() const
{
    const CMeta* pResidue = Residue();
    return pResidue ? pResidue->m_name + "\\" : std::string();
}

std::string CCenter::GetFullName() const
{
    static const char kChainLetters[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const CMeta* pResidue = Residue();
    if (!pResidue)
        return m_name;
    const int chain = pResidue->ChainNumber();
    // Chain 1 is A and chain 26 is Z. Chain 0 and numbers outside the table give a blank, so the
    // name then starts with " :".
    const char letter = chain >= 0 && chain <= 26 ? kChainLetters[chain] : ' ';
    return std::string(1, letter) + ":" + pResidue->m_name + "\\" + m_name;
}

// Proposes a free name for a hydrogen to be added to this atom. The answer is empty unless the
// atom is C, N or O and its name starts with that letter. A carbon "CA" gives "1HA", then "2HA"
// once the first is taken.
std::string CCenter::HydrogenName() const
{
    const char letter = m_element == 7 ? 'N' : m_element == 8 ? 'O' : m_element == 6 ? 'C' : 0;
    if (letter == 0 || !StartsWithNoCase(m_name, letter))
        return std::string();

    // Walks the bonds and the residue's atoms in place: a fill names every
    // hydrogen it adds, so no list of names is made for each one.  A name is
    // free when no neighbour and no atom of the residue has it (the atoms
    // C1, N1 and O1 of a ligand would each name theirs 1H1).  A residue of
    // thousands of atoms (a whole polymer read as one group) is not walked
    // for each hydrogen: there only the neighbours count.
    constexpr size_t kLargestResidueWalked = 1000;
    const CMeta* pResidue = Residue();
    if (pResidue != nullptr && pResidue->NumberOfParents() > kLargestResidueWalked)
        pResidue = nullptr;
    auto isFree = [this, pResidue](std::string_view candidate) {
        for (size_t i = 0; i < m_children.size(); ++i) {
            const CCenter* pNeighbor = Neighbor(static_cast<int>(i));
            if (pNeighbor && EqualsNoCase(pNeighbor->m_name, candidate))
                return false;
        }
        if (pResidue != nullptr)
            for (const CEntity* pMember : pResidue->Parents())
                if (pMember->IsClass(QV_ATOM) && EqualsNoCase(pMember->m_name, candidate))
                    return false;
        return true;
    };

    // A nitrogen named just "N" offers "H" first. When that is taken, the empty suffix makes the
    // numbered names "1H", "2H" and so on.
    if (m_element == 7 && EqualsNoCase(m_name, "N") && isFree("H"))
        return "H";
    const std::string suffix = ToUpper(m_name.substr(1));
    // Each neighbour and residue atom blocks at most one candidate, so one
    // more than their number always finds a free one.
    for (size_t n = 1;; ++n) {
        const std::string candidate = std::to_string(n) + "H" + suffix;
        if (isFree(candidate))
            return candidate;
    }
}

// Without reset just the element changes, and mass, valence, wildcard, fold and hybridization stay
// as they were.
void CCenter::SetAtomicNumber(int element, bool reset)
{
    m_element = element;
    if (!reset)
        return;
    m_massNumber = DefaultMassNumber(element);
    m_freeValence = 0;
    m_wildcard = 0;
    m_fold = 0;
    // Must come after m_element is set, because PerceiveHybrid treats hydrogen, the halogens and
    // carbon specially.
    m_hybrid = PerceiveHybrid();
}

bool CCenter::IsMetalElement(int e)
{
    // The gaps between the ranges leave out 14 to 18, 32 to 36, 51 to 54 and 84 to 86. Element 0
    // is not a metal either.
    return e == 3 || e == 4 || (e >= 11 && e <= 13) || (e >= 19 && e <= 31) ||
           (e >= 37 && e <= 50) || (e >= 55 && e <= 83) || (e >= 87 && e <= 109);
}

bool CCenter::IsMetal() const
{
    return IsMetalElement(m_element);
}

int32_t CCenter::AlignSelection(int set) const
{
    if (set != 0 && set != 1)
        FailAssertion(kAssertSource, __LINE__, "0");
    // Should FailAssertion return, an invalid set falls back to the value of set 0.
    return set == 1 ? m_alignSelection[1] : m_alignSelection[0];
}

CFraction CCenter::FormalCharge() const
{
    return IsFormalChargeSet() ? m_formalCharge : CFraction(0, 1);
}

double CCenter::FormalChargeValue() const
{
    // Tested before the division, so an unset charge counts as 0 without its denominator being
    // used.
    if (!IsFormalChargeSet())
        return 0.0;
    return static_cast<double>(m_formalCharge.Numerator()) / m_formalCharge.Denominator();
}

bool CCenter::IsInSuperCenter() const
{
    for (const CEntity* pChild : m_children)
        if (pChild->IsClass(QV_SUPERCENTER))
            return true;
    return false;
}

uint32_t CCenter::DrawColor() const
{
    // Color 0 means the atom has none of its own and takes the element's.
    return m_color != 0 ? m_color : g_colorTable.ElementColor(m_element);
}

// The index counts children, not neighbours. Null answers an index out of range and a child that
// is not a bond, so callers that loop over the children must skip nulls.
CCenter* CCenter::Neighbor(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= m_children.size())
        return nullptr;
    const CEntity* pChild = m_children[i];
    if (!pChild->IsClass(QV_BOND))
        return nullptr;
    return static_cast<const CLink*>(pChild)->OtherAtom(this);
}

// Lists the partners in child order, one per bond that has another atom. The vector's former
// content is dropped.
int CCenter::GetNeighbors(std::vector<CCenter*>& neighbors) const
{
    neighbors.clear();
    neighbors.reserve(m_children.size()); // one allocation, not one per doubling
    for (size_t i = 0; i < m_children.size(); ++i)
        if (CCenter* pNeighbor = Neighbor(static_cast<int>(i)))
            neighbors.push_back(pNeighbor);
    return static_cast<int>(neighbors.size());
}

// Besides bonded partners this takes atoms related directly as child or parent, without a bond
// between them. That is how a centroid, whose parents are its atoms, is connected to them. Parents
// come last.
int CCenter::GetConnectedAtoms(std::vector<CCenter*>& atoms) const
{
    atoms.clear();
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (CCenter* pNeighbor = Neighbor(static_cast<int>(i)))
            atoms.push_back(pNeighbor);
        else if (CCenter* pAtom = AsAtom(m_children[i]))
            atoms.push_back(pAtom);
    }
    for (CEntity* pParent : m_parents)
        if (CCenter* pAtom = AsAtom(pParent))
            atoms.push_back(pAtom);
    return static_cast<int>(atoms.size());
}

// Takes a link even when it has no other atom, so the count can exceed that of GetNeighbors.
int CCenter::GetLinks(std::vector<CLink*>& links) const
{
    links.clear();
    links.reserve(m_children.size());
    for (CEntity* pChild : m_children)
        if (pChild->IsClass(QV_BOND))
            links.push_back(static_cast<CLink*>(pChild));
    return static_cast<int>(links.size());
}

int CCenter::GetTransitions(std::vector<CEntity*>& transitions) const
{
    transitions.clear();
    for (CEntity* pChild : m_children)
        if (pChild->IsClass(QV_TRANSITION))
            transitions.push_back(pChild);
    return static_cast<int>(transitions.size());
}

bool CCenter::IsBondedTo(const CCenter* pAtom) const
{
    return pAtom != this && FindLinkTo(pAtom) != nullptr;
}

// The answer for no bond is -1 because 0 is a bond type of its own.
int CCenter::LinkTypeTo(const CCenter* pAtom) const
{
    if (pAtom == this)
        return -1;
    const CLink* pLink = FindLinkTo(pAtom);
    return pLink ? pLink->m_bondType : -1;
}

CLink* CCenter::FindLinkTo(const CCenter* pAtom) const
{
    // A null argument must leave here, or it could match a bond that has no other atom.
    if (!pAtom || pAtom == this)
        return nullptr;
    for (CEntity* pChild : m_children) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        CLink* pLink = static_cast<CLink*>(pChild);
        if (pLink->OtherAtom(this) == pAtom)
            return pLink;
    }
    return nullptr;
}

// Counts the bonds by type, four bits per type, with type 0 in the lowest. Two bonds of type 1 and
// one of type 2 give 0x120. A field holds up to 15; a sixteenth bond of one type would carry into
// the next.
uint32_t CCenter::BondProfile() const
{
    uint32_t profile = 0;
    for (const CEntity* pChild : m_children) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        const int type = static_cast<const CLink*>(pChild)->m_bondType;
        if (type >= 0 && type <= 7)
            profile += 1u << (4 * type);
    }
    return profile;
}

int CCenter::CountLinksOfTypes(int typeSet) const
{
    // Each bit selects one type, so 6 counts types 1 and 2. The two special values also count
    // bonds whose type lies outside 0 to 7.
    const bool all = typeSet == 255 || typeSet == -1;
    int count = 0;
    for (const CEntity* pChild : m_children) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        const int type = static_cast<const CLink*>(pChild)->m_bondType;
        if (all || (type >= 0 && type <= 7 && (typeSet & (1 << type))))
            ++count;
    }
    return count;
}

double CCenter::BondOrderSum() const
{
    double sum = 0.0;
    for (const CEntity* pChild : m_children) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        const int type = static_cast<const CLink*>(pChild)->m_bondType;
        // Types 1 to 4 weigh as their own number and type 5 as one and a half, so two bonds of
        // type 5 and one of type 1 sum to 4. Other types add nothing.
        if (type >= 1 && type <= 4)
            sum += type;
        else if (type == 5)
            sum += 1.5;
    }
    return sum;
}

int CCenter::CountHydrogenBonds() const
{
    return static_cast<int>(std::count_if(m_children.begin(), m_children.end(),
                                          [](const CEntity* p) { return p->IsClass(QV_HBOND); }));
}

int CCenter::CountRings() const
{
    int count = 0;
    for (const CEntity* pChild : m_children) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        for (const CEntity* pGroup : pChild->Children())
            if (pGroup->IsClass(QV_CYCLE))
                ++count;
    }
    // A ring through the atom uses two of its bonds and is met twice. At a fusion atom of two
    // rings the shared bond carries both and the outer bonds one each: 4 meetings, 2 rings.
    return count / 2;
}

CMeta* CCenter::FirstCycle() const
{
    for (const CEntity* pChild : m_children)
        if (pChild->IsClass(QV_BOND))
            if (CMeta* pCycle = static_cast<const CLink*>(pChild)->RingAt(0))
                return pCycle;
    return nullptr;
}

int CCenter::CollectCycles(std::vector<CMeta*>& cycles) const
{
    cycles.clear();
    for (const CEntity* pChild : m_children) {
        if (!pChild->IsClass(QV_BOND))
            continue;
        for (CEntity* pGroup : pChild->Children()) {
            if (!pGroup->IsClass(QV_CYCLE))
                continue;
            CMeta* pCycle = static_cast<CMeta*>(pGroup);
            // The same ring turns up on two bonds of the atom, so it is added once, in the order
            // first met.
            if (std::find(cycles.begin(), cycles.end(), pCycle) == cycles.end())
                cycles.push_back(pCycle);
        }
    }
    return static_cast<int>(cycles.size());
}

void CCenter::BondPlaneNormal(double out[3]) const
{
    std::vector<CLink*> links;
    const int count = GetLinks(links);
    // Without two or three bonds the x axis stands in for a normal. With three, just the first two
    // span the plane, and swapping them would flip the sign of the normal.
    if (count != 2 && count != 3) {
        out[0] = 1.0;
        out[1] = 0.0;
        out[2] = 0.0;
        return;
    }
    double z1[3];
    double z2[3];
    links[0]->AxisZ(z1);
    links[1]->AxisZ(z2);
    crossProduct3d(z1, z2, out);
    normalizeVector3d(out);
}

// Decides in order of certainty: bond types first, then an atom child, and angles and distances
// last. The order matters, since a typed multiple bond must win over distorted geometry.
int CCenter::PerceiveHybrid() const
{
    constexpr double kLinearAngle = 2.9670597283903604;   // 170 degrees
    constexpr double kTrigonalAngle = 2.1642082724729685; // 124 degrees
    constexpr double kPlanarSumLow = 6.021385919380437;   // 345 degrees
    constexpr double kPlanarSumHigh = 6.370451769779303;  // 365 degrees

    // One pass over the children, without allocating on this hot path.
    // Angles are measured only at two or three neighbours: the first three
    // are kept and the rest counted.
    std::array<const CCenter*, 3> first{};
    int n = 0;
    bool atomChild = false;
    for (const CEntity* pChild : m_children) {
        atomChild = atomChild || pChild->IsClass(QV_ATOM);
        if (!pChild->IsClass(QV_BOND))
            continue;
        if (const CCenter* pNeighbor = static_cast<const CLink*>(pChild)->OtherAtom(this)) {
            // The number of neighbours keeps counting past three while the array stops there, so
            // the switch below still sees the true count.
            if (n < static_cast<int>(first.size()))
                first[static_cast<size_t>(n)] = pNeighbor;
            ++n;
        }
    }
    const uint32_t profile = BondProfile();
    // The mask covers types 3 and 4. One or two neighbours then give 2, any other number 4.
    if (profile & 0xFF000)
        return n == 1 || n == 2 ? 2 : 4;
    // The mask covers types 2 and 5. The bits 0xE00 are set once there are at least two bonds of
    // type 2, so 0x200 gives 2, while 0x100 or a bond of type 5 gives 3.
    if (profile & 0xF00F00)
        return (profile & 0xE00) ? 2 : 3;
    if (atomChild)
        return 3;

    // The positions, fetched only by the cases that measure.
    double a[3];
    std::array<std::array<double, 3>, 3> p{};
    auto measure = [&]() {
        GetPosition(a);
        for (int i = 0; i < n && i < static_cast<int>(first.size()); ++i)
            first[static_cast<size_t>(i)]->GetPosition(p[static_cast<size_t>(i)].data());
    };

    switch (n) {
    case 1: {
        const int e = m_element;
        // Hydrogen, fluorine, chlorine, bromine and iodine with a single neighbour give 1; other
        // elements give 4.
        return e == 1 || e == 9 || e == 17 || e == 35 || e == 53 ? 1 : 4;
    }
    case 2: {
        measure();
        if (pointAngle3d(p[0].data(), a, p[1].data()) > kLinearAngle)
            return 2;
        // Short bonds make a conjugated atom trigonal, but a carbon of two
        // single bonds is a methylene whatever its bond lengths (a proline
        // ring of a low-resolution structure has C-C bonds of 1.46).
        if (m_element == 6 && profile == 0x20)
            return 4;
        if (distance3d(a, p[0].data()) <= 1.47 && distance3d(a, p[1].data()) <= 1.47)
            return 3;
        return 4;
    }
    case 3: {
        // A carbon with exactly three bonds of type 1 is settled without measuring, however flat
        // it lies.
        if (m_element == 6 && profile == 0x30)
            return 4;
        measure();
        const double a1 = pointAngle3d(p[0].data(), a, p[1].data());
        const double a2 = pointAngle3d(p[0].data(), a, p[2].data());
        const double a3 = pointAngle3d(p[1].data(), a, p[2].data());
        // One angle above 124 degrees is enough for 3, and so is an angle sum near 360. Three
        // angles of 120 pass the first test as 4, but their sum of 360 makes it 3; three of 109.5
        // sum to 328.5 and stay 4.
        int hybrid = a1 <= kTrigonalAngle ? 4 : 3;
        if (a2 > kTrigonalAngle || a3 > kTrigonalAngle)
            hybrid = 3;
        const double sum = a1 + a2 + a3;
        if (sum > kPlanarSumLow && sum < kPlanarSumHigh)
            hybrid = 3;
        return hybrid;
    }
    case 5:
        // Five neighbours count as 5 unless one of the bonds has type 0, which brings the answer
        // back to 4.
        return (profile & 0xF) ? 4 : 5;
    case 4:
    case 6:
        return n;
    default:
        // Reached with no neighbour or with more than six.
        return 4;
    }
}

double CCenter::DisplayRadius(uint32_t drawOptions, uint64_t displayWord) const
{
    const CPreferences& preferences = GetPreferences();
    const uint64_t own = m_model & SET_MODELMASK;
    // A style set on the atom itself wins over the view's; the view's word applies when the atom
    // has none.
    const uint64_t style = (own != 0 ? own : displayWord) & SET_MODELMASK;
    const double tube = preferences.m_bondRadius + ((drawOptions & kDrawShowAtoms) ? 0.1 : 0.0);
    const bool unpickedValence = IsFreeValence() && m_pick == 0;
    if (style == kModelTube || style == kModelLine)
        return tube;
    if (style == kModelSpaceFilling)
        return g_radiusSet.Radius(m_element);
    if (style == kModelBallAndSpoke) {
        if (IsFreeValence() && (drawOptions & kDrawFreeValences))
            return tube;
        // The lower bound keeps small atoms visible: a scaled radius of 0.12 is drawn as 0.15.
        return std::max(preferences.m_ballScale * g_radiusSet.Radius(m_element), 0.15);
    }
    // A free valence is thinned to 0.05 while atoms are shown, but picking it brings back the
    // normal 0.125. The ball-and-wire style below also requires the free-valence option.
    if (style == kModelWire)
        return unpickedValence && (drawOptions & kDrawShowAtoms) ? 0.05 : 0.125;
    if (style == kModelBallAndWire) {
        const uint32_t both = kDrawShowAtoms | kDrawFreeValences;
        return unpickedValence && (drawOptions & both) == both ? 0.05 : 0.125;
    }
    return 0.125;
}

// Grows a chain at both ends from the first atom. For atoms bonded 1-2-3-4 and given as 2, 4, 3,
// 1, the backward walk puts 1 in front, then 3 and 4 behind, giving 1, 2, 3, 4. Atoms that cannot
// be attached to either end are missing from the result, so the vector may shrink.
void CCenter::OrderChain(std::vector<CCenter*>& atoms)
{
    if (atoms.empty())
        return;
    std::deque<CCenter*> chain = {atoms.front()};
    std::vector<CCenter*> pool(atoms.begin() + 1, atoms.end());
    // A round that attaches nothing changes neither end, so one round per remaining atom is enough
    // for the worst input order.
    for (size_t round = 1; round < atoms.size(); ++round) {
        // Walking the pool backwards lets an entry be erased without moving those still to be
        // visited.
        for (size_t i = pool.size(); i-- > 0;) {
            CCenter* pAtom = pool[i];
            if (pAtom->IsBondedTo(chain.front()))
                chain.push_front(pAtom);
            else if (pAtom->IsBondedTo(chain.back()))
                chain.push_back(pAtom);
            else
                continue;
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    atoms.assign(chain.begin(), chain.end());
}

// For a (1,0,0), b (0,1,0) and c (-1,0,0), the midpoints are (-0.5,0.5,0) and (0.5,0.5,0), t is
// about 0.707, and the centre comes out at the origin. When no projection can be solved the answer
// is false and `out` is left untouched.
bool CircleCenter(double out[3], const double a[3], const double b[3], const double c[3])
{
    // The centre is where the in-plane perpendicular bisectors of b-c and of
    // a-b meet: m1 + t d1 = m2 + s d2, solved in the first projection whose
    // determinant is not too small.
    double ab[3];
    double bc[3];
    double normal[3];
    subtractVector3d(b, a, ab);
    subtractVector3d(c, b, bc);
    crossProduct3d(ab, bc, normal);
    double d1[3];
    double d2[3];
    crossProduct3d(normal, bc, d1);
    crossProduct3d(normal, ab, d2);
    normalizeVector3d(d1);
    normalizeVector3d(d2);
    double m1[3];
    double m2[3];
    addVector3d(b, c, m1);
    scaleVector3d(0.5, m1, m1);
    addVector3d(a, b, m2);
    scaleVector3d(0.5, m2, m2);
    static const int kProjections[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& axes : kProjections) {
        const int i = axes[0];
        const int j = axes[1];
        // The determinant vanishes when the plane of the points is seen edge-on. Points in the y-z
        // plane have no x part, so the first projection is passed over and the second solves it.
        const double det = -d1[i] * d2[j] + d2[i] * d1[j];
        if (std::fabs(det) < 5e-5)
            continue;
        const double ri = m2[i] - m1[i];
        const double rj = m2[j] - m1[j];
        const double t = (-ri * d2[j] + d2[i] * rj) / det;
        for (int k = 0; k < 3; ++k)
            out[k] = m1[k] + t * d1[k];
        return true;
    }
    return false;
}

bool CCenter::Write(CStream& stream) const
{
    CCard card;
    // The three overloads build on each other: this one supplies a card, the next fetches the
    // position, and the last writes. A caller writing many atoms can reuse one card, or pass
    // positions it already has.
    return Write(stream, card);
}

bool CCenter::Write(CStream& stream, CCard& card) const
{
    double position[3] = {0.0, 0.0, 0.0};
    // A centroid's record holds no position, so none is worked out for it.
    if (!IsCentroid())
        GetPosition(position);
    return Write(stream, card, position);
}

bool CCenter::Write(CStream& stream, CCard& card, const double position[3]) const
{
    if (IsCentroid()) {
        // The order of name, parents, then color and model is the one ReadCentroidRecord expects.
        card.BeginRecord(kCentroidRecord);
        card.PutString(m_name);
        PutParentRefs(card);
        PutColorAndModel(card);
        return card.WriteRecord(&stream);
    }

    // Bit 0 is the free valence, bit 1 frozen, and three pairs follow for the wildcard and the two
    // alignment selections. A frozen atom with wildcard 1 and second selection 2 gives 0x2 + 0x4 +
    // 0x80 = 0x86.
    const int32_t flags = (m_freeValence ? kFlagFreeValence : 0) | (m_frozen ? kFlagFrozen : 0) |
                          TriStateBits(m_wildcard, 2) | TriStateBits(m_alignSelection[0], 4) |
                          TriStateBits(m_alignSelection[1], 6);
    card.BeginRecord(kAtomRecord);
    card.PutString(m_name);
    card.PutInt(flags);
    card.PutShort(static_cast<int16_t>(m_element));
    card.PutShort(static_cast<int16_t>(m_massNumber));
    card.PutShort(static_cast<int16_t>(m_hybrid));
    card.PutShort(static_cast<int16_t>(m_segment));
    // Negative folds are written as 0.
    card.PutShort(static_cast<int16_t>(std::max(m_fold, 0)));
    card.PutDouble(position[0]);
    card.PutDouble(position[1]);
    card.PutDouble(position[2]);
    // Optional tails, each only with the one before it.
    const CPDBResiduePlace* pPlace =
        HasExtras() && Extras().m_pdbResidue.IsSet() ? &Extras().m_pdbResidue : nullptr;
    // A residue place forces this tail out even when color, model and charge are unset, because
    // the reader takes the fields by position and the place comes after them.
    if (m_color != 0 || m_model != 0 || IsFormalChargeSet() || pPlace != nullptr) {
        card.PutUInt(m_color);
        card.PutInt64(m_model);
        card.PutShort(static_cast<int16_t>(m_formalCharge.Numerator()));
        card.PutShort(static_cast<int16_t>(m_formalCharge.Denominator()));
    }
    if (pPlace != nullptr) {
        card.PutString(pPlace->m_name);
        card.PutByte(static_cast<uint8_t>(pPlace->m_chain));
        card.PutByte(static_cast<uint8_t>(pPlace->m_insertionCode));
        card.PutInt(pPlace->m_number);
    }
    return card.WriteRecord(&stream);
}

// Builds an atom from a card, or adds a failure message and answers null when a coordinate is not
// finite or the element is out of range. The caller owns the result.
std::unique_ptr<CCenter> CCenter::ReadAtomRecord(CCard& card, CMsgStack& messages)
{
    std::string name;
    int32_t flags = 0;
    int16_t element = 0;
    int16_t massNumber = 0;
    int16_t hybrid = 0;
    int16_t segment = 0;
    int16_t fold = 0;
    double xyz[3] = {0.0, 0.0, 0.0};
    card.GetString(name);
    card.GetInt(flags);
    card.GetShort(element);
    card.GetShort(massNumber);
    card.GetShort(hybrid);
    card.GetShort(segment); // renumbered after the read
    card.GetShort(fold);
    for (double& value : xyz)
        card.GetDouble(value);

    // Built only for a message: most atoms are read without one.
    const auto where = [](const std::string& atomName) {
        return "atom \"" + Clip(atomName) + "\": ";
    };
    static const char* const kAxisNames[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
        // Has to precede the construction, since the constructor asserts on a NaN in x.
        if (!std::isfinite(xyz[k])) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", xyz[k]);
            messages.Add(kMsgFailure,
                         where(name) + kAxisNames[k] + " coordinate \"" + text +
                             "\" is not a finite number",
                         __FILE__, __LINE__);
            return nullptr;
        }
    }
    if (element < 0 || element > kMaxElement) {
        messages.Add(kMsgFailure,
                     where(name) + "element number " + std::to_string(element) + " is outside 0.." +
                         std::to_string(kMaxElement),
                     __FILE__, __LINE__);
        return nullptr;
    }

    // The name is moved into the atom, so the messages below must take it from there. The segment
    // read from the card is not used; the atom starts with segment 0.
    auto pAtom = std::make_unique<CCenter>(
        std::move(name), element, hybrid, massNumber, (flags & kFlagFrozen) ? 1 : 0, 0,
        (flags & kFlagFreeValence) ? 1 : 0, fold, xyz[0], xyz[1], xyz[2]);
    pAtom->m_wildcard = TriStateFromBits(flags, 2);
    pAtom->m_alignSelection[0] = TriStateFromBits(flags, 4);
    pAtom->m_alignSelection[1] = TriStateFromBits(flags, 6);

    pAtom->GetColorAndModel(card);
    int16_t numerator = 0;
    int16_t denominator = 0;
    // Both values are read before either is judged, because a record may end after the numerator.
    // A lone numerator of 1 then becomes the charge 1/1.
    const bool hasNumerator = card.GetShort(numerator);
    const bool hasDenominator = card.GetShort(denominator);
    if (hasNumerator && hasDenominator) {
        if (denominator == 0)
            messages.Add(kMsgWarning,
                         where(pAtom->m_name) +
                             "formal charge denominator is 0; the charge is left unset",
                         __FILE__, __LINE__);
        else
            pAtom->m_formalCharge = CFraction(numerator, denominator);
    } else if (hasNumerator) {
        pAtom->m_formalCharge = CFraction(numerator, 1);
    }
    // The PDB residue place of an atom in no residue entity; records written
    // before it was kept end with the charge.
    std::string residueName;
    uint8_t chain = 0;
    uint8_t insertionCode = 0;
    int32_t residueNumber = 0;
    // The chain of reads stops at the first missing field. An incomplete place or an empty residue
    // name leaves the atom without one, and no extras are made for it.
    if (card.GetString(residueName) && card.GetByte(chain) && card.GetByte(insertionCode) &&
        card.GetInt(residueNumber) && !residueName.empty()) {
        CPDBResiduePlace& place = pAtom->EditExtras().m_pdbResidue;
        // The name is cut to three characters, so the ending zero lands at index 3 at the latest.
        const std::size_t length = std::min<std::size_t>(residueName.size(), 3);
        std::copy_n(residueName.data(), length, place.m_name);
        place.m_name[length] = 0;
        place.m_chain = static_cast<char>(chain);
        place.m_insertionCode = static_cast<char>(insertionCode);
        place.m_number = residueNumber;
    }
    return pAtom;
}

std::unique_ptr<CCenter> CCenter::ReadCentroidRecord(CCard& card, const EntityResolver& resolve)
{
    std::string name;
    card.GetString(name);
    // The zero coordinates are placeholders, as the record has none. Element 0 and kCentroidHybrid
    // go into the new atom, and its parents are attached next through the resolver.
    auto pAtom = std::make_unique<CCenter>(name, 0, kCentroidHybrid, 0, 0, 0, 0, -1, 0.0, 0.0, 0.0);
    pAtom->GetParentRefs(card, resolve);
    pAtom->GetColorAndModel(card);
    return pAtom;
}
