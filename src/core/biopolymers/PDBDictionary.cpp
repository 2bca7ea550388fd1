#include "core/biopolymers/PDBDictionary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Residue.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/BundlePath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int32_t kUnspecifiedOrder = 7;
constexpr double kMaxLinkLength = 3.0;    // angstrom, bonds to the previous residue
constexpr double kMaxHydrogenBond = 1.3;  // angstrom
constexpr const char* kComponentFile = "/Contents/Resources/Databases/public-component-erf.cif";
constexpr const char* kChainLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Atom i of the atom list; null out of range.
CCenter* AtomAt(const CFragment& fragment, int i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= fragment.m_atoms.size())
        return nullptr;
    return fragment.m_atoms[static_cast<std::size_t>(i)].get();
}

bool IsResidue(const CMeta& meta)
{
    return meta.IsClass(QV_PEPTIDE) || meta.IsClass(QV_NUCLEOTIDE) || meta.IsClass(QV_HET);
}

// The part of a name after its last colon ("A:ALA5:CA" gives "CA").
std::string ShortName(const std::string& name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// A residue's member atoms with their names in the compared spelling.
struct CNamedAtom
{
    std::string name;
    CCenter* pAtom;
};
using CNamedAtoms = std::vector<CNamedAtom>;

// Newer PDB files call thymine's methyl carbon C7; the built-in list knows
// it as C5M.
std::string ListSpelling(const std::string& residueName, std::string atomName)
{
    if (residueName == "T" && atomName == "C7")
        return "C5M";
    return atomName;
}

CNamedAtoms NamedAtomsOf(const CResidue& residue)
{
    CNamedAtoms atoms;
    for (CEntity* pParent : residue.Parents())
        if (pParent->IsClass(QV_ATOM))
            atoms.push_back({ListSpelling(residue.m_residueName,
                                          CPDBDictionary::NormalAtomName(ShortName(pParent->m_name))),
                             static_cast<CCenter*>(pParent)});
    return atoms;
}

// The last atom of the list with the name.
CCenter* LastNamed(const CNamedAtoms& atoms, const std::string& name)
{
    for (auto it = atoms.rbegin(); it != atoms.rend(); ++it)
        if (it->name == name)
            return it->pAtom;
    return nullptr;
}

// A new unnamed link from A to B.  Its frame is left to the reader, which
// computes every frame once the bond orders, hybrids and rings are known.
void AddLinkWithoutFrame(CFragment& fragment, CCenter* pA, CCenter* pB, int bondType)
{
    CLink* pLink = fragment.AddNamedLink("", nullptr, nullptr, bondType);
    pA->AddChild(pLink);
    pB->AddChild(pLink);
}

// A template bond with its atom names in the compared spelling.
struct CNormalBond
{
    char kind;
    int32_t order;
    std::string first;
    std::string second;
};
using CNormalBonds = std::vector<CNormalBond>;

// The bonds of a template list in the compared spelling, spelled once per
// list and read: a protein repeats the same twenty lists thousands of times.
const CNormalBonds& NormalBondsOf(const ResidueBond* pList,
                                  std::map<const ResidueBond*, CNormalBonds>& lists)
{
    const auto [it, added] = lists.try_emplace(pList);
    if (!added)
        return it->second;
    int order = 0;
    char kind = ' ';
    std::string first;
    std::string second;
    for (int j = 0; CResidueBondTable::GetBond(pList, j, order, kind, first, second); ++j)
        it->second.push_back({kind, order, CPDBDictionary::NormalAtomName(first),
                              CPDBDictionary::NormalAtomName(second)});
    return it->second;
}

double Distance(const CCenter& a, const CCenter& b)
{
    const double dx = a.GetX() - b.GetX();
    const double dy = a.GetY() - b.GetY();
    const double dz = a.GetZ() - b.GetZ();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void BondHydrogens(CFragment& fragment, const CNamedAtoms& atoms)
{
    for (const CNamedAtom& hydrogen : atoms) {
        CCenter* pHydrogen = hydrogen.pAtom;
        if (pHydrogen->m_element != 1 || pHydrogen->CountLinksOfTypes(255) != 0)
            continue;
        CCenter* pNearest = nullptr;
        double nearest = kMaxHydrogenBond;
        for (const CNamedAtom& other : atoms) {
            const double distance = Distance(*pHydrogen, *other.pAtom);
            if (other.pAtom->m_element > 1 && distance <= nearest) {
                nearest = distance;
                pNearest = other.pAtom;
            }
        }
        if (pNearest != nullptr)
            AddLinkWithoutFrame(fragment, pNearest, pHydrogen, CLink::kSingle);
    }
}
} // namespace

std::string CPDBDictionary::ComponentFilePath()
{
    return GetBundlePath() + kComponentFile;
}

bool CPDBDictionary::LoadComponentBonds(CMsgStack& messages)
{
    return LoadComponentBondsFrom(ComponentFilePath(), messages);
}

bool CPDBDictionary::LoadComponentBondsFrom(const std::string& path, CMsgStack& messages)
{
    m_bondTable.ClearHetBonds();
    if (m_hetNames.empty())
        return true;
    CStream stream;
    if (!stream.OpenFile(path, "r")) {
        messages.Add(kMsgWarning, "Unable to read PDB dictionary file: " + path, __FILE__,
                     __LINE__);
        return false;
    }
    ReadComponentBonds(stream);
    stream.Close();
    return true;
}

void CPDBDictionary::ReadComponentBonds(CStream& stream)
{
    const std::size_t wanted = m_hetNames.size();
    std::size_t found = 0;
    std::string line;
    while (found < wanted && stream.ReadLine(line)) {
        TrimRight(line);
        if (line.compare(0, 5, "data_") != 0)
            continue;
        // A block's scan ends on the next block's header, so its code is
        // looked at here rather than read past.
        std::string code = line.substr(5);
        while (m_hetNames.count(code) != 0) {
            ++found;
            code = m_bondTable.ReadBlock(stream, code);
            if (found == wanted)
                break;
        }
    }
}

void CPDBDictionary::BondAtoms(CCenter* pA, CCenter* pB, int bondType, CFragment& fragment)
{
    if (pA == nullptr || pB == nullptr || pA == pB)
        return;
    if (CLink* pLink = fragment.FindLink(pA, pB)) {
        if (bondType != kUnspecifiedOrder)
            pLink->SetBondType(bondType);
        return;
    }
    AddLinkWithoutFrame(fragment, pA, pB, bondType);
}

void CPDBDictionary::BondAtomsByIndex(int i, int j, CFragment& fragment)
{
    CCenter* pA = AtomAt(fragment, i);
    CCenter* pB = AtomAt(fragment, j);
    if (pA == nullptr || pB == nullptr || pA == pB || fragment.FindLink(pA, pB) != nullptr)
        return;
    AddLinkWithoutFrame(fragment, pA, pB, kUnspecifiedOrder);
}

void CPDBDictionary::BondAtomsByIndexWithType(int i, int j, int bondType, CFragment& fragment)
{
    if (i < 0 || j < 0)
        return;
    BondAtoms(AtomAt(fragment, i), AtomAt(fragment, j), bondType, fragment);
}

int CPDBDictionary::ChainNumber(char chain)
{
    const char* pFound = chain == '\0' ? nullptr : std::strchr(kChainLetters, chain);
    if (pFound == nullptr)
        return 0;
    return static_cast<int>(pFound - kChainLetters) % 26 + 1;
}

std::string CPDBDictionary::NormalAtomName(const std::string& name)
{
    std::string normal = ToUpper(name);
    std::replace(normal.begin(), normal.end(), '\'', '*');
    if (normal == "OP1")
        return "O1P";
    if (normal == "OP2")
        return "O2P";
    return normal;
}

void CPDBDictionary::IndexSerials(const CFragment& fragment)
{
    const auto& atoms = fragment.m_atoms;
    if (m_pIndexedFragment == &fragment && m_indexedAtoms == atoms.size())
        return;
    m_pIndexedFragment = &fragment;
    m_indexedAtoms = atoms.size();
    m_serialIndex.clear();
    m_serialsAscend = true;
    for (std::size_t i = 1; i < atoms.size() && m_serialsAscend; ++i)
        m_serialsAscend = atoms[i - 1]->m_pdbSerial < atoms[i]->m_pdbSerial;
    if (m_serialsAscend)
        return;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        m_serialIndex.emplace(atoms[i]->m_pdbSerial, static_cast<int>(i));
}

int CPDBDictionary::FindAtomBySerial(int serial, const CFragment& fragment)
{
    const auto& atoms = fragment.m_atoms;
    if (serial == 0 || atoms.empty())
        return -1;
    IndexSerials(fragment);
    if (!m_serialsAscend) {
        const auto it = m_serialIndex.find(serial);
        return it == m_serialIndex.end() ? -1 : it->second;
    }
    int lo = 0;
    int hi = static_cast<int>(atoms.size()) - 1;
    const auto serialAt = [&atoms](int i) { return atoms[static_cast<std::size_t>(i)]->m_pdbSerial; };
    if (serial == serialAt(lo))
        return lo;
    if (serial < serialAt(lo))
        return -1;
    if (serial == serialAt(hi))
        return hi;
    if (serial > serialAt(hi))
        return -1;
    for (;;) {
        const int mid = (lo + hi) / 2;
        if (serialAt(mid) == serial)
            return mid;
        if (serial < serialAt(mid))
            hi = mid;
        else if (lo == mid)
            return -1;
        else
            lo = mid;
    }
}

void CPDBDictionary::BondResidues(CFragment& fragment) const
{
    const CMeta* pPrevious = nullptr;
    CNamedAtoms previousAtoms;
    std::map<const ResidueBond*, CNormalBonds> normalLists;
    const CNormalBonds noBonds;
    for (const auto& pMeta : fragment.m_metas) {
        const CMeta* pCurrent = pMeta.get();
        CNamedAtoms atoms;
        const bool residue = IsResidue(*pCurrent);
        const auto& current = static_cast<const CResidue&>(*pCurrent);
        if (residue)
            atoms = NamedAtomsOf(current);
        const ResidueBond* pList =
            residue ? m_bondTable.Find(current.m_residueName.c_str()) : nullptr;
        const CNormalBonds& bonds =
            pList != nullptr ? NormalBondsOf(pList, normalLists) : noBonds;
        for (const CNormalBond& bond : bonds) {
            if (bond.kind == ' ' || bond.kind == '!') {
                BondAtoms(LastNamed(atoms, bond.first), LastNamed(atoms, bond.second), bond.order,
                          fragment);
            } else if (bond.kind == '-') {
                if (pPrevious == nullptr || !IsResidue(*pPrevious) ||
                    static_cast<const CResidue&>(*pPrevious).m_chain != current.m_chain)
                    continue;
                CCenter* pA = LastNamed(atoms, bond.first);
                CCenter* pB = LastNamed(previousAtoms, bond.second);
                if (pA == nullptr || pB == nullptr || Distance(*pA, *pB) > kMaxLinkLength)
                    continue;
                BondAtoms(pA, pB, bond.order, fragment);
            }
        }
        if (pList != nullptr && !pCurrent->IsClass(QV_HET))
            BondHydrogens(fragment, atoms);
        pPrevious = pCurrent;
        previousAtoms = std::move(atoms);
    }
}
