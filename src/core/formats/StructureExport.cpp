#include "core/formats/StructureExport.h"

#include "core/model/Center.h"
#include "core/model/ClosedAtomRing.h"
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
std::string AtomNameField(const CCenter& atom, const std::string& symbol)
{
    std::string name = atom.m_name;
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

// Where one residue's atoms are written: under which number.
struct CWrittenResidue
{
    const CResidue* pResidue = nullptr; // null for the atoms in no residue ("UNK")
    int number = 1;
};

// One ATOM or HETATM record with the element in columns 77-78.  Atoms of
// peptides and nucleotides are ATOM records, those of hetero groups and of no
// residue HETATM; an atom in no residue is written as residue "UNK".
void AppendAtomRecord(std::string& out, int serial, const CCenter& atom,
                      const CWrittenResidue& written)
{
    std::string symbol = atom.m_element > 0 ? Symbol(atom) : std::string();
    const CResidue* pResidue = written.pResidue;
    const bool polymer =
        pResidue != nullptr && (pResidue->IsClass(QV_PEPTIDE) || pResidue->IsClass(QV_NUCLEOTIDE));
    const std::string residueName = pResidue ? pResidue->m_residueName.substr(0, 3) : "UNK";
    const char chain = pResidue ? ChainLetter(*pResidue) : ' ';
    const char insertion =
        pResidue && pResidue->m_insertionCode != 0 ? pResidue->m_insertionCode : ' ';
    const std::string name = AtomNameField(atom, symbol);
    for (char& c : symbol)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    AppendFormat(out, "%-6s%5d %s %3s %c%4d%c   %8.3lf%8.3lf%8.3lf  1.00  0.00          %2s\n",
                 polymer ? "ATOM" : "HETATM", serial, name.c_str(), residueName.c_str(), chain,
                 written.number, insertion, atom.GetX(), atom.GetY(), atom.GetZ(), symbol.c_str());
}

// The residue each atom is written in: its own; for an atom in none that
// hangs, through other atoms in none, on the atoms of one residue alone (the
// caps the builder puts on chain ends, hydrogens added to a group), that
// residue, so that readers see the residue whole.
std::vector<const CResidue*> ResiduesOfAtoms(const CFragment& fragment)
{
    const auto& atoms = fragment.m_atoms;
    std::unordered_map<const CCenter*, std::size_t> indexOf;
    std::vector<const CResidue*> residues(atoms.size(), nullptr);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        indexOf[atoms[i].get()] = i;
        residues[i] = ResidueOf(*atoms[i]);
    }
    std::vector<bool> seen(atoms.size(), false);
    for (std::size_t first = 0; first < atoms.size(); ++first) {
        if (residues[first] != nullptr || seen[first])
            continue;
        std::vector<std::size_t> group{first};
        std::set<const CResidue*> touched;
        seen[first] = true;
        for (std::size_t k = 0; k < group.size(); ++k) {
            for (const CCenter* pNeighbor : BondedNeighbors(*atoms[group[k]])) {
                const auto found = indexOf.find(pNeighbor);
                if (found == indexOf.end())
                    continue;
                const std::size_t j = found->second;
                if (residues[j] != nullptr)
                    touched.insert(residues[j]);
                else if (!seen[j]) {
                    seen[j] = true;
                    group.push_back(j);
                }
            }
        }
        if (touched.size() == 1)
            for (std::size_t j : group)
                residues[j] = *touched.begin();
    }
    return residues;
}

// The atoms in the order they are written: each residue's atoms together,
// where its first atom stands; atoms in no residue where they stand.
std::vector<std::size_t> WritingOrder(const std::vector<const CResidue*>& residues)
{
    std::map<const CResidue*, std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < residues.size(); ++i)
        if (residues[i] != nullptr)
            members[residues[i]].push_back(i);
    std::vector<std::size_t> order;
    order.reserve(residues.size());
    for (std::size_t i = 0; i < residues.size(); ++i) {
        if (residues[i] == nullptr) {
            order.push_back(i);
            continue;
        }
        auto found = members.find(residues[i]);
        if (found == members.end())
            continue;
        order.insert(order.end(), found->second.begin(), found->second.end());
        members.erase(found);
    }
    return order;
}

// The numbers residues are written under: their own, unless two residues of
// a chain share number and insertion code or all are 0 (the builder numbers
// none); then that chain's residues count 1, 2, ... in the order they are
// written.  The
// atoms in no residue follow as one more residue of the blank chain.
std::map<const CResidue*, int> WrittenNumbers(const std::vector<const CResidue*>& residues,
                                              const std::vector<std::size_t>& order)
{
    std::map<int, std::vector<const CResidue*>> chains;
    std::set<const CResidue*> listed;
    for (std::size_t i : order)
        if (residues[i] != nullptr && listed.insert(residues[i]).second)
            chains[residues[i]->m_chain].push_back(residues[i]);
    std::map<const CResidue*, int> numbers;
    for (const auto& [chain, members] : chains) {
        std::set<std::pair<int, char>> keys;
        for (const CResidue* pResidue : members)
            keys.insert({pResidue->m_residueNumber, pResidue->m_insertionCode});
        const bool renumber =
            keys.size() < members.size() ||
            std::all_of(members.begin(), members.end(),
                        [](const CResidue* pResidue) { return pResidue->m_residueNumber == 0; });
        int next = 0;
        for (const CResidue* pResidue : members)
            numbers[pResidue] = renumber ? ++next : pResidue->m_residueNumber;
    }
    int blankChainLast = 0;
    for (const auto& [pResidue, number] : numbers)
        if (ChainLetter(*pResidue) == ' ')
            blankChainLast = std::max(blankChainLast, number);
    numbers[nullptr] = blankChainLast + 1;
    return numbers;
}

// A HET record for each hetero group, with its atoms as written, so that
// readers (this program's among them) take its HETATM records for the group
// they were.
void AppendHetRecords(std::string& out, const CFragment& fragment,
                      const std::vector<const CResidue*>& residues,
                      const std::map<const CResidue*, int>& numbers)
{
    for (const auto& pMeta : fragment.m_metas) {
        if (!pMeta->IsClass(QV_HET))
            continue;
        const auto& group = static_cast<const CHet&>(*pMeta);
        const auto atoms = std::count(residues.begin(), residues.end(), &group);
        const auto number = numbers.find(&group);
        AppendFormat(out, "HET    %3s  %c%4d%c  %5d     %s\n",
                     group.m_residueName.substr(0, 3).c_str(), ChainLetter(group),
                     number != numbers.end() ? number->second : group.m_residueNumber,
                     group.m_insertionCode != 0 ? group.m_insertionCode : ' ',
                     static_cast<int>(atoms), group.m_hetName.substr(0, 40).c_str());
    }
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
    const std::vector<const CResidue*> residues = ResiduesOfAtoms(fragment);
    const std::vector<std::size_t> order = WritingOrder(residues);
    const std::map<const CResidue*, int> numbers = WrittenNumbers(residues, order);
    AppendHetRecords(out, fragment, residues, numbers);
    int serial = 0;
    for (std::size_t i : order) {
        CCenter& atom = *fragment.m_atoms[i];
        AppendAtomRecord(out, serial + 1, atom, {residues[i], numbers.at(residues[i])});
        atom.m_serial = serial++;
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
