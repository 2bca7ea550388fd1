#include "core/formats/StructureExport.h"

#include "core/model/Center.h"
#include "core/model/ClosedAtomRing.h"
#include "core/model/ExchangeForm.h"
#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Residue.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {
constexpr int32_t kWildcard = 2;
constexpr int kNeighborsPerConect = 4;

std::string Symbol(const CCenter& atom)
{
    return g_colorTable.ElementSymbol(atom.m_element);
}

// The residue the atom is a member of (its peptide, nucleotide or hetero
// group child); null for an atom in no residue.
const CResidue* ResidueOf(const CCenter& atom)
{
    for (const CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_PEPTIDE) || pChild->IsClass(QV_NUCLEOTIDE) ||
            pChild->IsClass(QV_HET))
            return static_cast<const CResidue*>(pChild);
    return nullptr;
}

// Columns 13-16: a name of four characters, or of an element with a
// two-letter symbol, starts in column 13; shorter names of one-letter
// elements start in column 14, as readers expect (" CA " is carbon, "CA  "
// calcium).
std::string AtomNameField(std::string name, const std::string& symbol)
{
    const std::size_t colon = name.rfind(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    if (name.empty())
        name = ToUpper(symbol);
    name = name.substr(0, 4);
    if (name.size() < 4 && symbol.size() < 2)
        name.insert(0, " ");
    name.resize(4, ' ');
    return name;
}

char ChainLetter(const CResidue& residue)
{
    return residue.m_chain >= 1 && residue.m_chain <= 26
               ? static_cast<char>('A' + residue.m_chain - 1)
               : ' ';
}

std::vector<CCenter*> BondedNeighbors(const CCenter& atom)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    return neighbors;
}

// One residue as it is written: a residue entity's, the residue a PDB file
// put atoms in without a residue entity (waters, groups without HET
// records), or "UNK" for the atoms in neither.
struct CWrittenResidue
{
    const CResidue* pResidue = nullptr;
    std::string name = "UNK";
    char chain = ' ';
    int ownNumber = 0;
    char insertion = 0; // 0 for a blank
    int number = 1;     // the number written
};

constexpr std::size_t kNoResidue = static_cast<std::size_t>(-1);

// The written residues and, for each atom, the index of its own.
struct CResidueTable
{
    std::vector<CWrittenResidue> residues;
    std::vector<std::size_t> ofAtom;
    std::size_t unknown = kNoResidue; // the "UNK" of the atoms in no residue
};

CWrittenResidue EntityResidue(const CResidue& residue)
{
    return {&residue, residue.m_residueName.substr(0, 3), ChainLetter(residue),
            residue.m_residueNumber, residue.m_insertionCode};
}

CWrittenResidue PlacedResidue(const CPDBResiduePlace& place)
{
    return {nullptr, place.m_name, place.m_chain, place.m_number, place.m_insertionCode};
}

// Each atom's own residue: its residue entity, else the residue its PDB
// record named; kNoResidue for the rest.
CResidueTable OwnResidues(const CFragment& fragment)
{
    CResidueTable table;
    std::map<const CResidue*, std::size_t> entities;
    std::map<std::tuple<std::string, char, int, char>, std::size_t> places;
    table.ofAtom.assign(fragment.m_atoms.size(), kNoResidue);
    for (std::size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        const CCenter& atom = *fragment.m_atoms[i];
        CWrittenResidue residue;
        std::size_t* pIndex = nullptr;
        if (const CResidue* pEntity = ResidueOf(atom)) {
            residue = EntityResidue(*pEntity);
            pIndex = &entities.try_emplace(pEntity, kNoResidue).first->second;
        } else if (const CPDBResiduePlace& place = atom.Extras().m_pdbResidue; place.IsSet()) {
            residue = PlacedResidue(place);
            pIndex = &places
                          .try_emplace({residue.name, residue.chain, residue.ownNumber,
                                        residue.insertion},
                                       kNoResidue)
                          .first->second;
        } else
            continue;
        if (*pIndex == kNoResidue) {
            *pIndex = table.residues.size();
            table.residues.push_back(residue);
        }
        table.ofAtom[i] = *pIndex;
    }
    return table;
}

// The residue each atom is written in: its own; for an atom in none that
// hangs, through other atoms in none, on the atoms of one residue alone (the
// caps the builder puts on chain ends, hydrogens added to a group), that
// residue, so that readers see the residue whole; the rest in one "UNK".
CResidueTable ResiduesOfAtoms(const CFragment& fragment)
{
    const auto& atoms = fragment.m_atoms;
    CResidueTable table = OwnResidues(fragment);
    std::vector<std::size_t>& residues = table.ofAtom;
    std::unordered_map<const CCenter*, std::size_t> indexOf;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        indexOf[atoms[i].get()] = i;
    std::vector<bool> seen(atoms.size(), false);
    for (std::size_t first = 0; first < atoms.size(); ++first) {
        if (residues[first] != kNoResidue || seen[first])
            continue;
        std::vector<std::size_t> group{first};
        std::set<std::size_t> touched;
        seen[first] = true;
        for (std::size_t k = 0; k < group.size(); ++k) {
            for (const CCenter* pNeighbor : BondedNeighbors(*atoms[group[k]])) {
                const auto found = indexOf.find(pNeighbor);
                if (found == indexOf.end())
                    continue;
                const std::size_t j = found->second;
                if (residues[j] != kNoResidue)
                    touched.insert(residues[j]);
                else if (!seen[j]) {
                    seen[j] = true;
                    group.push_back(j);
                }
            }
        }
        if (touched.size() != 1 && table.unknown == kNoResidue) {
            table.unknown = table.residues.size();
            table.residues.emplace_back();
        }
        for (std::size_t j : group)
            residues[j] = touched.size() == 1 ? *touched.begin() : table.unknown;
    }
    return table;
}

// The atoms in the order they are written: each chain whole, the chains in
// the order their first atoms stand, and in a chain each residue's atoms
// together, where its first atom stands (two strands built pair by pair
// are written one after the other).
std::vector<std::size_t> WritingOrder(const CResidueTable& table)
{
    std::vector<std::vector<std::size_t>> members(table.residues.size());
    std::vector<std::size_t> residueOrder;
    for (std::size_t i = 0; i < table.ofAtom.size(); ++i) {
        if (members[table.ofAtom[i]].empty())
            residueOrder.push_back(table.ofAtom[i]);
        members[table.ofAtom[i]].push_back(i);
    }
    std::map<char, std::size_t> chainRank;
    for (std::size_t r : residueOrder)
        chainRank.try_emplace(table.residues[r].chain, chainRank.size());
    std::stable_sort(residueOrder.begin(), residueOrder.end(), [&](std::size_t a, std::size_t b) {
        return chainRank[table.residues[a].chain] < chainRank[table.residues[b].chain];
    });
    std::vector<std::size_t> order;
    order.reserve(table.ofAtom.size());
    for (std::size_t r : residueOrder)
        order.insert(order.end(), members[r].begin(), members[r].end());
    return order;
}

// The numbers residues are written under: their own, unless two residues of
// a chain share number and insertion code or all are 0 (the builder numbers
// none); then that chain's residues count 1, 2, ... in the order they are
// written.  The atoms in no residue follow as one more residue of the blank
// chain.
void NumberResidues(CResidueTable& table, const std::vector<std::size_t>& order)
{
    std::vector<CWrittenResidue>& residues = table.residues;
    std::map<char, std::vector<std::size_t>> chains;
    std::vector<bool> listed(residues.size(), false);
    for (std::size_t i : order) {
        const std::size_t r = table.ofAtom[i];
        if (!listed[r] && r != table.unknown)
            chains[residues[r].chain].push_back(r);
        listed[r] = true;
    }
    int blankChainLast = 0;
    for (const auto& [chain, members] : chains) {
        std::set<std::pair<int, char>> keys;
        for (std::size_t r : members)
            keys.insert({residues[r].ownNumber, residues[r].insertion});
        const bool renumber =
            keys.size() < members.size() ||
            std::all_of(members.begin(), members.end(),
                        [&](std::size_t r) { return residues[r].ownNumber == 0; });
        int next = 0;
        for (std::size_t r : members) {
            residues[r].number = renumber ? ++next : residues[r].ownNumber;
            if (chain == ' ')
                blankChainLast = std::max(blankChainLast, residues[r].number);
        }
    }
    if (table.unknown != kNoResidue)
        residues[table.unknown].number = blankChainLast + 1;
}

bool IsPolymer(const CWrittenResidue& residue)
{
    const CResidue* pResidue = residue.pResidue;
    return pResidue != nullptr &&
           (pResidue->IsClass(QV_PEPTIDE) || pResidue->IsClass(QV_NUCLEOTIDE));
}

// Columns 79-80: a whole-number charge as "1+" or "2-"; nothing for none.
std::string ChargeField(const CCenter& atom, const CExchangeForm& form)
{
    const int charge = form.Charge(atom).value_or(0);
    if (charge == 0 || charge < -9 || charge > 9)
        return "";
    std::string field;
    FormatString(field, "%d%c", charge < 0 ? -charge : charge, charge < 0 ? '-' : '+');
    return field;
}

// One ATOM or HETATM record with the element in columns 77-78 and the
// charge in 79-80.  Atoms of peptides and nucleotides are ATOM records, the
// others HETATM.
void AppendAtomRecord(std::string& out, int serial, const CCenter& atom, const std::string& name,
                      const CWrittenResidue& residue, const CExchangeForm& form)
{
    std::string symbol = atom.m_element > 0 ? Symbol(atom) : std::string();
    const std::string nameField = AtomNameField(name, symbol);
    for (char& c : symbol)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    AppendFormat(out, "%-6s%5d %s %3s %c%4d%c   %8.3lf%8.3lf%8.3lf  1.00  0.00          %2s%s\n",
                 IsPolymer(residue) ? "ATOM" : "HETATM", serial, nameField.c_str(),
                 residue.name.c_str(), residue.chain, residue.number,
                 residue.insertion != 0 ? residue.insertion : ' ', atom.GetX(), atom.GetY(),
                 atom.GetZ(), symbol.c_str(), ChargeField(atom, form).c_str());
}

// The TER record that ends a chain's polymer residues.
void AppendTerRecord(std::string& out, int serial, const CWrittenResidue& residue)
{
    AppendFormat(out, "TER   %5d      %3s %c%4d%c\n", serial, residue.name.c_str(), residue.chain,
                 residue.number, residue.insertion != 0 ? residue.insertion : ' ');
}

// A HET record for each hetero group, with its atoms as written, so that
// readers (this program's among them) take its HETATM records for the group
// they were.
void AppendHetRecords(std::string& out, const CFragment& fragment, const CResidueTable& table)
{
    std::map<const CResidue*, std::size_t> indexOf;
    for (std::size_t r = 0; r < table.residues.size(); ++r)
        indexOf[table.residues[r].pResidue] = r;
    for (const auto& pMeta : fragment.m_metas) {
        if (!pMeta->IsClass(QV_HET))
            continue;
        const auto& group = static_cast<const CHet&>(*pMeta);
        const auto found = indexOf.find(&group);
        const bool written = found != indexOf.end();
        const auto atoms =
            written ? std::count(table.ofAtom.begin(), table.ofAtom.end(), found->second) : 0;
        AppendFormat(out, "HET    %3s  %c%4d%c  %5d     %s\n",
                     group.m_residueName.substr(0, 3).c_str(), ChainLetter(group),
                     written ? table.residues[found->second].number : group.m_residueNumber,
                     group.m_insertionCode != 0 ? group.m_insertionCode : ' ',
                     static_cast<int>(atoms), group.m_hetName.substr(0, 40).c_str());
    }
}

// An atom's name without the residue prefix up to its last ':'.
std::string ShortName(const CCenter& atom)
{
    const std::size_t colon = atom.m_name.rfind(':');
    return colon == std::string::npos ? atom.m_name : atom.m_name.substr(colon + 1);
}

CCenter* MemberNamed(const CResidue& residue, const char* name)
{
    for (CEntity* pParent : residue.Parents())
        if (pParent->IsClass(QV_ATOM) && ShortName(*static_cast<CCenter*>(pParent)) == name)
            return static_cast<CCenter*>(pParent);
    return nullptr;
}

CCenter* HydrogenOn(const CCenter& atom)
{
    for (CCenter* pNeighbor : BondedNeighbors(atom))
        if (pNeighbor->m_element == 1)
            return pNeighbor;
    return nullptr;
}

// A neutral acid side chain under its usual names, which other readers
// build the bonds from: the double bond to OD1 (OE1), the hydrogen HD2 (HE2)
// on OD2 (OE2).
struct CAcidNames
{
    const char* residue;
    const char* carbonyl;
    const char* hydroxyl;
    const char* hydrogen;
};
constexpr CAcidNames kAcids[] = {{"ASP", "OD1", "OD2", "HD2"}, {"GLU", "OE1", "OE2", "HE2"}};

// The names atoms are written under where they differ from their own: an
// acid side chain with its hydrogen on OD1 (OE1), as the builder's
// templates have it, is written with the two oxygens' names swapped.
std::unordered_map<const CCenter*, std::string> UsualAcidNames(const CFragment& fragment)
{
    std::unordered_map<const CCenter*, std::string> names;
    for (const auto& pMeta : fragment.m_metas) {
        if (!pMeta->IsClass(QV_PEPTIDE))
            continue;
        const auto& residue = static_cast<const CResidue&>(*pMeta);
        for (const CAcidNames& acid : kAcids) {
            if (!EqualsNoCase(residue.m_residueName, acid.residue))
                continue;
            CCenter* pCarbonyl = MemberNamed(residue, acid.carbonyl);
            CCenter* pHydroxyl = MemberNamed(residue, acid.hydroxyl);
            CCenter* pHydrogen = pCarbonyl ? HydrogenOn(*pCarbonyl) : nullptr;
            if (pHydroxyl == nullptr || pHydrogen == nullptr || HydrogenOn(*pHydroxyl) != nullptr)
                continue;
            names[pCarbonyl] = acid.hydroxyl;
            names[pHydroxyl] = acid.carbonyl;
            names[pHydrogen] = acid.hydrogen;
        }
    }
    return names;
}

std::vector<CCenter*> AtomParents(const CEntity& entity)
{
    std::vector<CCenter*> atoms;
    for (CEntity* pParent : entity.Parents())
        if (pParent->IsClass(QV_ATOM))
            atoms.push_back(static_cast<CCenter*>(pParent));
    return atoms;
}

bool HasAtomChild(const CCenter& atom)
{
    const auto& children = atom.Children();
    return std::any_of(children.begin(), children.end(),
                       [](const CEntity* pChild) { return pChild->IsClass(QV_ATOM); });
}

void NumberQueryAtoms(CFragment& fragment)
{
    int number = 0;
    int centre = 0;
    for (auto& pAtom : fragment.m_atoms) {
        if (pAtom->IsCentroid())
            pAtom->m_serial = --centre;
        else if (pAtom->m_element == 1 && pAtom->CountLinksOfTypes(255) < 2)
            pAtom->m_serial = 0;
        else
            pAtom->m_serial = ++number;
    }
}

void WriteQueryAtom(std::string& out, const CCenter& atom, bool countAllHydrogens)
{
    int heavy = 0;
    int hydrogens = 0;
    int searched = 0;
    int ligandCentres = 0;
    bool dummy = false;
    for (const CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_ATOM))
            ++ligandCentres;
    const std::vector<CCenter*> neighbors = BondedNeighbors(atom);
    for (const CCenter* pNeighbor : neighbors) {
        if (pNeighbor->m_element >= 2)
            ++heavy;
        else if (pNeighbor->m_element == 1) {
            ++hydrogens;
            searched += countAllHydrogens || pNeighbor->m_wildcard != 0 ? 1 : 0;
        } else {
            ++heavy;
            dummy = true;
        }
    }
    int connections = heavy;
    std::string text;
    if (dummy) {
        int total = 0;
        for (const CCenter* pNeighbor : neighbors)
            total += std::max<int>(1, static_cast<int>(AtomParents(*pNeighbor).size()));
        connections = total - hydrogens;
        FormatString(text, searched > 0 ? "T%d" : "E T%d", total);
    } else if (ligandCentres > 0) {
        if (hydrogens > 0 && searched == 0)
            FormatString(text, "%d", hydrogens);
    } else
        FormatString(text, searched > 0 ? "T%d" : "E T%d", atom.CountLinksOfTypes(255));
    AppendFormat(out, "AT%d %s %d %s\n", atom.m_serial,
                 atom.m_wildcard == kWildcard ? "AA" : Symbol(atom).c_str(), connections,
                 text.c_str());
}

int QueryBondCode(CLink& link)
{
    if (link.m_bondType == CLink::kAromatic && HasAtomChild(*link.AtomA()) &&
        HasAtomChild(*link.AtomB()))
        return link.CountRings() > 0 ? 5 : 7;
    return link.m_bondType;
}

void WriteAttachment(std::string& out, const CCenter& centre)
{
    const std::vector<CCenter*> neighbors = BondedNeighbors(centre);
    if (neighbors.empty())
        return;
    const int metal = neighbors[0]->m_serial;
    const std::vector<CCenter*> members = AtomParents(centre);
    if (IsRing(members)) {
        AppendFormat(out, "BO %4d ", metal);
        for (std::size_t i = 0; i < members.size(); ++i)
            AppendFormat(out, i == 0 ? "%d" : ",%d", members[i]->m_serial);
        out += "  9\n";
        return;
    }
    for (const CCenter* pMember : members)
        AppendFormat(out, "BO %4d %4d  9\n", metal, pMember->m_serial);
}
} // namespace

bool WritePDBExport(CPDBDictionary& /*dictionary*/, CStream& stream, const std::string& name,
                    CFragment& fragment)
{
    std::string out = "HEADER\n";
    AppendFormat(out, "REMARK %s exported %s\n", GetPreferences().m_productTitle.c_str(),
                 name.c_str());
    CResidueTable table = ResiduesOfAtoms(fragment);
    const std::vector<std::size_t> order = WritingOrder(table);
    NumberResidues(table, order);
    AppendHetRecords(out, fragment, table);
    const std::unordered_map<const CCenter*, std::string> renamed = UsualAcidNames(fragment);
    const CExchangeForm form(fragment);
    int serial = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        CCenter& atom = *fragment.m_atoms[order[k]];
        const CWrittenResidue& residue = table.residues[table.ofAtom[order[k]]];
        const auto found = renamed.find(&atom);
        AppendAtomRecord(out, serial + 1, atom,
                         found != renamed.end() ? found->second : atom.m_name, residue, form);
        atom.m_serial = serial++;
        // A TER record takes a serial number of its own.
        const CWrittenResidue* pNext =
            k + 1 < order.size() ? &table.residues[table.ofAtom[order[k + 1]]] : nullptr;
        if (IsPolymer(residue) && (!pNext || !IsPolymer(*pNext) || pNext->chain != residue.chain))
            AppendTerRecord(out, ++serial, residue);
    }
    for (std::size_t i : order) {
        const CCenter& atom = *fragment.m_atoms[i];
        const std::vector<CCenter*> neighbors = BondedNeighbors(atom);
        for (std::size_t k = 0; k < neighbors.size(); ++k) {
            if (k % kNeighborsPerConect == 0)
                AppendFormat(out, "CONECT%5d", atom.m_serial + 1);
            AppendFormat(out, "%5d", neighbors[k]->m_serial + 1);
            if (k % kNeighborsPerConect == kNeighborsPerConect - 1 || k + 1 == neighbors.size())
                out += "\n";
        }
    }
    out += "END\n";
    return stream.WriteText(std::move(out));
}

bool WriteConnectionQuery(CFragment& fragment, CStream& stream, bool countAllHydrogens)
{
    std::string out = "T1 *CONN\nNFRAG 1\n";
    NumberQueryAtoms(fragment);
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_serial > 0)
            WriteQueryAtom(out, *pAtom, countAllHydrogens);
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (pA == nullptr || pB == nullptr || pA->m_serial <= 0 || pB->m_serial <= 0)
            continue;
        if (pLink->m_wildcard == kWildcard)
            AppendFormat(out, "BO %4d %4d   99\n", pA->m_serial, pB->m_serial);
        else
            AppendFormat(out, "BO %4d %4d %4d\n", pA->m_serial, pB->m_serial,
                         QueryBondCode(*pLink));
    }
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->IsCentroid())
            WriteAttachment(out, *pAtom);
    out += "END\n";
    return stream.WriteText(std::move(out));
}
