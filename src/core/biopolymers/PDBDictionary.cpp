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
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {
constexpr int32_t kUnspecifiedOrder = 7;
constexpr double kMaxLinkLength = 3.0;   // angstrom, bonds to the previous residue
constexpr double kMaxHydrogenBond = 1.3; // angstrom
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

// An atom or residue name of up to seven characters packed into one number
// with its length, so that the look-ups of a protein's many residues compare
// numbers rather than texts; kLongName for a longer name, compared by text.
constexpr uint64_t kLongName = UINT64_MAX;
constexpr std::size_t kMostPackedChars = 7;

uint64_t PackedName(std::string_view name)
{
    if (name.size() > kMostPackedChars)
        return kLongName;
    // The length leads, so names of different lengths never share a number.
    uint64_t key = name.size();
    for (const char c : name)
        key = key << 8 | static_cast<unsigned char>(c);
    return key;
}

// A name in the compared spelling with its packed number.
struct CName
{
    std::string text;
    uint64_t key = kLongName;

    void Set(std::string_view name)
    {
        CPDBDictionary::NormalizeAtomName(name, text);
        key = PackedName(text);
    }
    bool operator==(const CName& other) const
    {
        return key == other.key && (key != kLongName || text == other.text);
    }
};

CName NameOf(std::string_view name)
{
    CName normal;
    normal.Set(name);
    return normal;
}

// A residue's member atoms with their names in the compared spelling.
struct CNamedAtom
{
    CName name;
    CCenter* pAtom;
};
using CNamedAtoms = std::vector<CNamedAtom>;

// Newer PDB files call thymine's methyl carbon C7; the built-in list knows
// it as C5M.
bool UsesListSpellingOfC7(const std::string& residueName)
{
    return residueName.size() == 1 && residueName[0] == 'T';
}

// Fills `atoms` (reusing its strings) with the residue's member atoms.
void NameAtomsOf(const CResidue& residue, CNamedAtoms& atoms)
{
    static const CName c7 = NameOf("C7");
    static const CName c5m = NameOf("C5M");
    const bool thymine = UsesListSpellingOfC7(residue.m_residueName);
    std::size_t count = 0;
    for (CEntity* pParent : residue.Parents()) {
        if (!pParent->IsClass(QV_ATOM))
            continue;
        if (count == atoms.size())
            atoms.emplace_back();
        CNamedAtom& named = atoms[count++];
        const std::string_view name = pParent->m_name;
        const std::size_t colon = name.rfind(':');
        named.name.Set(colon == std::string_view::npos ? name : name.substr(colon + 1));
        if (thymine && named.name == c7)
            named.name = c5m;
        named.pAtom = static_cast<CCenter*>(pParent);
    }
    atoms.resize(count);
}

// The last atom of the list with the name.
CCenter* LastNamed(const CNamedAtoms& atoms, const CName& name)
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
    CLink* pLink = fragment.AddNamedLink(std::string(), nullptr, nullptr, bondType);
    pA->AddChild(pLink);
    pB->AddChild(pLink);
}

// A template list prepared once per read: a protein repeats the same twenty
// lists thousands of times.  Each atom name of the list (in the compared
// spelling) has a slot; a residue's atoms are sorted into the slots once, and
// the bonds inside the residue join slots instead of searching by name.
struct CTemplateIndex
{
    struct CBond
    {
        char kind;
        int32_t order;
        int first;    // slot of the atom in this residue
        int second;   // slot, for a bond inside the residue
        CName linked; // the atom's name in the previous residue, for '-'
    };
    // The slots of the names that pack, by packed name; a list's names are
    // few, so a sorted vector is searched faster than a hash table.
    std::vector<std::pair<uint64_t, int>> packedSlots;
    std::unordered_map<std::string, int> longSlots;
    int slotCount = 0;
    std::vector<CBond> bonds;

    // The slot of the name; -1 when the list does not name it.
    int Find(const CName& name) const
    {
        if (name.key == kLongName) {
            const auto it = longSlots.find(name.text);
            return it == longSlots.end() ? -1 : it->second;
        }
        const auto it = std::lower_bound(
            packedSlots.begin(), packedSlots.end(), name.key,
            [](const std::pair<uint64_t, int>& slot, uint64_t key) { return slot.first < key; });
        return it != packedSlots.end() && it->first == name.key ? it->second : -1;
    }
};

// Builds a list's index; slots are numbered by the first use of each name.
CTemplateIndex MakeTemplateIndex(const ResidueBond* pList)
{
    CTemplateIndex index;
    std::unordered_map<uint64_t, int> packed;
    const auto slotOf = [&index, &packed](const CName& name) {
        const int next = index.slotCount;
        const int slot = name.key == kLongName
                             ? index.longSlots.try_emplace(name.text, next).first->second
                             : packed.try_emplace(name.key, next).first->second;
        index.slotCount += slot == next ? 1 : 0;
        return slot;
    };
    CName first;
    CName second;
    for (const ResidueBond* pEntry = pList; pEntry->order != kResidueBondEnd; ++pEntry) {
        first.Set(pEntry->first);
        second.Set(pEntry->second);
        CTemplateIndex::CBond bond{pEntry->kind, pEntry->order, slotOf(first), -1, {}};
        if (bond.kind == '-')
            bond.linked = second;
        else
            bond.second = slotOf(second);
        index.bonds.push_back(std::move(bond));
    }
    index.packedSlots.assign(packed.begin(), packed.end());
    std::sort(index.packedSlots.begin(), index.packedSlots.end());
    return index;
}

// The bond list of each residue name met in one BondResidues call, with its
// index, found once per name rather than once per residue.
class CTemplateCache
{
public:
    explicit CTemplateCache(const CResidueBondTable& table) : m_table(table) {}

    struct CEntry
    {
        const ResidueBond* pList = nullptr;
        const CTemplateIndex* pIndex = nullptr; // null without a list
    };
    CEntry Find(const std::string& residueName)
    {
        const uint64_t key = PackedName(residueName);
        if (key == kLongName)
            return MakeEntry(residueName);
        const auto [it, added] = m_byName.try_emplace(key);
        if (added)
            it->second = MakeEntry(residueName);
        return it->second;
    }

private:
    CEntry MakeEntry(const std::string& residueName)
    {
        const ResidueBond* pList = m_table.Find(residueName);
        if (pList == nullptr)
            return {};
        auto it = m_indexes.find(pList);
        if (it == m_indexes.end())
            it = m_indexes.emplace(pList, MakeTemplateIndex(pList)).first;
        return {pList, &it->second};
    }

    const CResidueBondTable& m_table;
    std::unordered_map<uint64_t, CEntry> m_byName;
    std::map<const ResidueBond*, CTemplateIndex> m_indexes;
};

// Puts each atom into the slot of its name; a later atom of the same name
// replaces an earlier one, as the last atom so named is the one bonded.
void SortIntoSlots(const CNamedAtoms& atoms, const CTemplateIndex& index,
                   std::vector<CCenter*>& slotAtoms)
{
    slotAtoms.assign(static_cast<std::size_t>(index.slotCount), nullptr);
    for (const CNamedAtom& atom : atoms) {
        const int slot = index.Find(atom.name);
        if (slot >= 0)
            slotAtoms[static_cast<std::size_t>(slot)] = atom.pAtom;
    }
}

double Distance(const CCenter& a, const CCenter& b)
{
    const double dx = a.GetX() - b.GetX();
    const double dy = a.GetY() - b.GetY();
    const double dz = a.GetZ() - b.GetZ();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The third oxygen of a 5'-terminal phosphate is in no nucleotide list,
// which describes a residue inside a chain.
void BondTerminalPhosphate(CFragment& fragment, const CNamedAtoms& atoms)
{
    static const CName phosphorus = NameOf("P");
    static const CName oxygen = NameOf("O3P");
    CCenter* pPhosphorus = LastNamed(atoms, phosphorus);
    CCenter* pOxygen = LastNamed(atoms, oxygen);
    if (pPhosphorus != nullptr && pOxygen != nullptr && !pPhosphorus->IsBondedTo(pOxygen))
        AddLinkWithoutFrame(fragment, pPhosphorus, pOxygen, CLink::kSingle);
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
    std::string normal;
    NormalizeAtomName(name, normal);
    return normal;
}

void CPDBDictionary::NormalizeAtomName(std::string_view name, std::string& normal)
{
    normal.assign(name.data(), name.size());
    for (char& c : normal) {
        // Only lower-case letters and bytes beyond ASCII can change case:
        // the others skip the locale's look-up.
        if (c == '\'')
            c = '*';
        else if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (normal.size() == 3 && normal[0] == 'O' && normal[1] == 'P' && normal[2] >= '1' &&
        normal[2] <= '3') {
        normal[1] = normal[2];
        normal[2] = 'P';
    }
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
    const auto serialAt = [&atoms](int i) {
        return atoms[static_cast<std::size_t>(i)]->m_pdbSerial;
    };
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
    CNamedAtoms atoms;
    CNamedAtoms previousAtoms;
    std::vector<CCenter*> slotAtoms;
    CTemplateCache templates(m_bondTable);
    for (const auto& pMeta : fragment.m_metas) {
        const CMeta* pCurrent = pMeta.get();
        const bool residue = IsResidue(*pCurrent);
        const auto& current = static_cast<const CResidue&>(*pCurrent);
        if (residue)
            NameAtomsOf(current, atoms);
        else
            atoms.clear();
        const CTemplateCache::CEntry entry =
            residue ? templates.Find(current.m_residueName) : CTemplateCache::CEntry();
        if (entry.pIndex != nullptr) {
            const CTemplateIndex& index = *entry.pIndex;
            SortIntoSlots(atoms, index, slotAtoms);
            const auto slotAtom = [&slotAtoms](int slot) {
                return slotAtoms[static_cast<std::size_t>(slot)];
            };
            for (const CTemplateIndex::CBond& bond : index.bonds) {
                if (bond.kind == ' ' || bond.kind == '!') {
                    BondAtoms(slotAtom(bond.first), slotAtom(bond.second), bond.order, fragment);
                } else if (bond.kind == '-') {
                    if (pPrevious == nullptr || !IsResidue(*pPrevious) ||
                        static_cast<const CResidue&>(*pPrevious).m_chain != current.m_chain)
                        continue;
                    CCenter* pA = slotAtom(bond.first);
                    CCenter* pB = pA != nullptr ? LastNamed(previousAtoms, bond.linked) : nullptr;
                    if (pA == nullptr || pB == nullptr || Distance(*pA, *pB) > kMaxLinkLength)
                        continue;
                    BondAtoms(pA, pB, bond.order, fragment);
                }
            }
            if (pCurrent->IsClass(QV_NUCLEOTIDE))
                BondTerminalPhosphate(fragment, atoms);
            if (!pCurrent->IsClass(QV_HET))
                BondHydrogens(fragment, atoms);
        }
        pPrevious = pCurrent;
        std::swap(previousAtoms, atoms);
    }
}
