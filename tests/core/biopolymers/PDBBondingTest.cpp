/*
 * Checks the residue bond lists and the step that turns them into links. The first tests read
 * built-in and stored lists through Find and GetBond; later ones build a small CFragment by hand,
 * run BondResidues on it and compare the links. Atoms get their index in the order they are added,
 * so an expected link can be written as "2-3:2", atoms 2 and 3 with order 2. Changing the atom
 * order in a helper therefore changes the expected strings too. The last tests cover linking by
 * index and finding atoms by serial number.
 */
#include "core/biopolymers/PDBDictionary.h"
#include "core/biopolymers/ResidueBondTable.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
// One atom to add: its name as a file would spell it, its atomic number (7 for nitrogen, 15 for
// phosphorus) and its position in angstrom.
struct CAtomSpec
{
    const char* name;
    int element;
    double x, y, z;
};

// Builds a residue named from its residue name and number, such as ALA1, hands it to the fragment
// and then adds its atoms. The fragment owns the residue; the returned pointer is valid as long as
// the fragment keeps it.
template <class TResidue>
TResidue* AddResidue(CFragment& fragment, const std::string& residueName, int8_t chain, int number,
                     const std::vector<CAtomSpec>& atoms)
{
    auto pResidue = std::make_unique<TResidue>(residueName + std::to_string(number), chain, number,
                                               residueName, 0);
    // Taken before the move, which leaves pResidue null.
    TResidue* pRaw = pResidue.get();
    fragment.m_metas.push_back(std::move(pResidue));
    for (const CAtomSpec& atom : atoms)
        fragment.AddNamedAtom(atom.name, atom.element, 0, 0, atom.x, atom.y, atom.z)->AddChild(pRaw);
    return pRaw;
}

// Takes the same steps as AddResidue, apart from it because the CHet constructor wants one more
// argument.
CHet* AddHetGroup(CFragment& fragment, const std::string& residueName, int8_t chain, int number,
                  const std::vector<CAtomSpec>& atoms)
{
    auto pHet = std::make_unique<CHet>(residueName + std::to_string(number), chain, number,
                                       residueName, 0, "");
    CHet* pRaw = pHet.get();
    fragment.m_metas.push_back(std::move(pHet));
    for (const CAtomSpec& atom : atoms)
        fragment.AddNamedAtom(atom.name, atom.element, 0, 0, atom.x, atom.y, atom.z)->AddChild(pRaw);
    return pRaw;
}

// An alanine with its amide hydrogen and one methyl hydrogen, its N at (x, y, 0).
std::vector<CAtomSpec> Alanine(double x, const char* alphaName = "CA", double y = 0.0)
{
    // The order fixes the indices: N 0, CA 1, C 2, O 3, CB 4, H 5, 1HB 6. AlanineLinks and the
    // literal indices in the tests rely on it.
    return {{"N", 7, x + 0.0, y + 0.0, 0.0},   {alphaName, 6, x + 1.46, y + 0.0, 0.0},
            {"C", 6, x + 2.0, y + 1.4, 0.0},   {"O", 8, x + 1.3, y + 2.4, 0.0},
            {"CB", 6, x + 2.0, y - 0.8, 1.2},  {"H", 1, x - 0.5, y + 0.85, 0.0},
            {"1HB", 1, x + 2.6, y - 1.6, 1.0}};
}

// Links as "first-second:type" by atom index, sorted.
std::vector<std::string> Links(const CFragment& fragment)
{
    // Links hold atom pointers, so this map turns each pointer back into the atom's position in
    // m_atoms.
    std::map<const CCenter*, int> index;
    for (std::size_t i = 0; i < fragment.m_atoms.size(); ++i)
        index[fragment.m_atoms[i].get()] = static_cast<int>(i);
    std::vector<std::string> links;
    // The direction is kept: "7-2" and "2-7" are different strings, so an expected link must name
    // its atoms in the order in which the link holds them.
    for (const auto& pLink : fragment.m_links)
        links.push_back(std::to_string(index[pLink->AtomA()]) + "-" +
                        std::to_string(index[pLink->AtomB()]) + ":" +
                        std::to_string(pLink->m_bondType));
    std::sort(links.begin(), links.end());
    return links;
}

// Sorts as text, just as Links does, so the expected links can be written down in any order.
std::vector<std::string> Sorted(std::vector<std::string> links)
{
    std::sort(links.begin(), links.end());
    return links;
}

// The links of one alanine whose first atom has index k (as Alanine lays it out).
std::vector<std::string> AlanineLinks(int k)
{
    auto at = [k](int a, int b, int type) {
        return std::to_string(k + a) + "-" + std::to_string(k + b) + ":" + std::to_string(type);
    };
    // The carbonyl is the one double bond. For k = 7 the first entry becomes "9-10:2", the
    // carbonyl of a second alanine behind the first.
    return {at(2, 3, 2), at(2, 1, 1), at(0, 5, 1), at(0, 1, 1), at(1, 4, 1), at(4, 6, 1)};
}

// The first list is taken by value, so a caller can extend the same base list several times.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of the bonding table: build fills an empty fragment, links holds what BondResidues must
// leave in it, and what names the row when it fails.
struct CBondingCase
{
    const char* what;
    std::function<void(CFragment&)> build;
    std::vector<std::string> links;
};
} // namespace

TEST(CResidueBondTable, BuiltInListsKeepTheirCodesCountsAndOrder)
{
    // Each number counts the entries before the end entry. The order of the codes is checked as
    // well, by position.
    const std::vector<std::pair<std::string, int>> expected = {
        {"C", 39},   {"G", 42},   {"T", 40},   {"A", 41},   {"U", 46},   {"UNK", 38}, {"ALA", 14},
        {"ARG", 35}, {"ASN", 19}, {"ASP", 19}, {"ASX", 22}, {"CYS", 17}, {"GLU", 23}, {"GLN", 26},
        {"GLX", 23}, {"GLY", 13}, {"HIS", 24}, {"ILE", 28}, {"LEU", 24}, {"LYS", 30}, {"MET", 23},
        {"PHE", 26}, {"PRO", 23}, {"SER", 16}, {"THR", 23}, {"TRP", 32}, {"TYR", 27}, {"VAL", 20}};
    const auto& lists = StandardBondLists();
    // An assert, because the loop below uses the same index for both vectors and would run past
    // the shorter one.
    ASSERT_EQ(lists.size(), expected.size());
    CResidueBondTable table;
    // The table is keyed by code, so a code listed twice would make it smaller than the 28 lists.
    EXPECT_EQ(table.m_standardBonds.size(), 28u);
    int total = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i].code, expected[i].first);
        int count = 0;
        int order = 0;
        char kind = 0;
        std::string first, second;
        // The counter is also the index to read, so it stops at the number of entries before the
        // end entry.
        while (CResidueBondTable::GetBond(lists[i].bonds, count, order, kind, first, second))
            ++count;
        EXPECT_EQ(count, expected[i].second) << expected[i].first;
        // Compares addresses: Find must hand out the built-in array itself.
        EXPECT_EQ(table.Find(expected[i].first.c_str()), lists[i].bonds);
        total += count;
    }
    EXPECT_EQ(total, 753);
}

TEST(CResidueBondTable, EntriesReadBackWithTheirKindsAndOrders)
{
    CResidueBondTable table;
    struct CEntry
    {
        const char* code;
        int index;
        char kind;
        int order;
        const char* first;
        const char* second;
    };
    // The samples cover the four kind characters. A '-' entry names an atom of this residue first
    // and one of the residue before it second, such as N and C in ALA. Entries 13 and 26 of C
    // describe the joint between two nucleotides from its two ends.
    const CEntry entries[] = {
        {"ALA", 0, '!', 1, "OXT", "C"},  {"ALA", 1, ' ', 2, "C", "O"},
        {"ALA", 4, '-', 1, "N", "C"},    {"ALA", 13, ' ', 1, "CB", "3HB"},
        {"C", 13, '+', 1, "O3*", "P"},   {"C", 24, ' ', 5, "P", "O1P"},
        {"C", 26, '-', 1, "P", "O3*"},   {"UNK", 0, '!', 7, "OXT", "C"},
        {"UNK", 37, '-', 1, "P", "O3*"}, {"GLY", 12, ' ', 1, "CA", "3HA"},
        {"VAL", 19, ' ', 1, "CG2", "3HG2"},
        // Mended orders: uracil's ring and glutamine's amide carbonyl.
        {"U", 29, ' ', 1, "C4", "C5"},   {"U", 34, ' ', 1, "C2", "N1"},
        {"U", 37, ' ', 2, "C6", "C5"},   {"GLN", 19, ' ', 2, "CD", "OE1"},
    };
    for (const CEntry& entry : entries) {
        int order = 0;
        char kind = 0;
        std::string first, second;
        // Asserted first, because after a failed read the comparisons below would look at the
        // starting values.
        ASSERT_TRUE(CResidueBondTable::GetBond(table.Find(entry.code), entry.index, order, kind,
                                               first, second))
            << entry.code << entry.index;
        EXPECT_EQ(kind, entry.kind) << entry.code << entry.index;
        EXPECT_EQ(order, entry.order) << entry.code << entry.index;
        EXPECT_EQ(first, entry.first) << entry.code << entry.index;
        EXPECT_EQ(second, entry.second) << entry.code << entry.index;
    }
}

TEST(CResidueBondTable, EndEntryBuiltInBeforeHetAndUnknownCodes)
{
    CResidueBondTable table;
    // A list that begins with its end entry. GetBond returns false and leaves the four outputs as
    // they were, which the odd starting values make visible.
    const ResidueBond endOnly[] = {{' ', kResidueBondEnd, "", ""}};
    int order = -1;
    char kind = 'x';
    std::string first = "keep", second = "keep";
    EXPECT_FALSE(CResidueBondTable::GetBond(endOnly, 0, order, kind, first, second));
    EXPECT_EQ(order, -1);
    EXPECT_EQ(kind, 'x');
    EXPECT_EQ(first, "keep");

    const std::vector<std::string> tags = {"_chem_comp_bond.atom_id_1", "_chem_comp_bond.atom_id_2",
                                           "_chem_comp_bond.value_order"};
    table.StoreHetBonds("ALA", tags, {"N CB SING"});
    table.StoreHetBonds("HEM", tags, {"FE NA SING"});
    // The list stored for ALA does not hide the built-in one: Find still returns the standard
    // pointer.
    EXPECT_EQ(table.Find("ALA"), table.m_standardBonds["ALA"]);
    ASSERT_NE(table.Find("HEM"), nullptr);
    // Wrapped in a string so that the text is compared and not an address.
    EXPECT_EQ(std::string(table.Find("HEM")[0].first), "FE");
    // Codes are matched with their case, unlike the atom names in the later tests.
    EXPECT_EQ(table.Find("hem"), nullptr);
    EXPECT_EQ(table.Find("HOH"), nullptr);
    table.ClearHetBonds();
    EXPECT_EQ(table.Find("HEM"), nullptr);
    EXPECT_NE(table.Find("ALA"), nullptr);
}

TEST(CPDBDictionary, BondsResiduesFromTheirLists)
{
    const int8_t chainA = 1;
    const int8_t chainB = 2;
    // Alanine 2's N lies `gap` along x beyond alanine 1's C at (2.0, 1.4, 0).
    auto twoAlanines = [=](double gap, int8_t secondChain) {
        // Captures by value, since the lambda runs long after twoAlanines has returned and its
        // parameters are gone.
        return [=](CFragment& fragment) {
            AddResidue<CPeptide>(fragment, "ALA", chainA, 1, Alanine(0.0));
            AddResidue<CPeptide>(fragment, "ALA", secondChain, 2, Alanine(2.0 + gap, "CA", 1.4));
        };
    };
    // Atoms 0 to 6 are the first alanine and 7 to 13 the second, so the peptide link from N to the
    // earlier C reads "7-2:1".
    const std::vector<std::string> pair = Join(AlanineLinks(0), AlanineLinks(7));
    // The limit for a link between residues includes 3.0 itself. That case is exact: the N lies at
    // x = 2.0 + 3.0 and both atoms have y = 1.4, so no rounding blurs the distance.
    const std::vector<CBondingCase> cases = {
        {"peptide link 1.33", twoAlanines(1.33, chainA), Join(pair, {"7-2:1"})},
        {"peptide link at exactly 3.0", twoAlanines(3.0, chainA), Join(pair, {"7-2:1"})},
        {"no link at 3.1", twoAlanines(3.1, chainA), pair},
        {"no link to another chain", twoAlanines(1.33, chainB), pair},
        {"terminal oxygen",
         [](CFragment& fragment) {
             // OXT becomes atom 7, and its list entry bonds it to C, atom 2.
             auto atoms = Alanine(0.0);
             atoms.push_back({"OXT", 8, 3.2, 1.2, 0.0});
             AddResidue<CPeptide>(fragment, "ALA", 1, 1, atoms);
         },
         Join(AlanineLinks(0), {"7-2:1"})},
        {"water has no list",
         [](CFragment& fragment) {
             // The hydrogens lie within bonding distance of the oxygen, yet without a list for HOH
             // no link is made.
             AddHetGroup(fragment, "HOH", 1, 1,
                         {{"O", 8, 0, 0, 0}, {"H1", 1, 0.96, 0, 0}, {"H2", 1, -0.2, 0.9, 0}});
         },
         {}},
        {"colon prefixes",
         [](CFragment& fragment) { AddResidue<CPeptide>(fragment, "ALA", 1, 5, Alanine(0.0, "A:ALA5:CA")); },
         AlanineLinks(0)},
        {"later atom of a name wins",
         [](CFragment& fragment) {
             // Two atoms are called O. The carbonyl entry finds atom 2, the later one, and atom 1
             // stays without a link.
             AddResidue<CPeptide>(fragment, "ALA", 1, 1,
                                  {{"C", 6, 0, 0, 0}, {"O", 8, 1.2, 0, 0}, {"O", 8, -1.2, 0, 0}});
         },
         {"0-2:2"}},
        {"unknown residue keeps order 7",
         [](CFragment& fragment) {
             // The UNK list gives order 7 to its bonds, and the links are made with that order
             // unchanged.
             AddResidue<CPeptide>(fragment, "UNK", 1, 1,
                                  {{"N", 7, 0, 0, 0}, {"CA", 6, 1.46, 0, 0}, {"C", 6, 2, 1.4, 0}});
         },
         {"2-1:7", "0-1:7"}},
        {"nucleotide after an amino acid",
         [](CFragment& fragment) {
             // The phosphorus lies 1.0 from the alanine's C, well inside the limit, but no list
             // names such a pair, so the two residues stay apart.
             AddResidue<CPeptide>(fragment, "ALA", 1, 1, Alanine(0.0));
             AddResidue<CNucleotide>(fragment, "A", 1, 2,
                                     {{"P", 15, 3.0, 1.4, 0}, {"O5*", 8, 4.5, 1.4, 0}});
         },
         Join(AlanineLinks(0), {"8-7:1"})},
        {"a residue missing atoms bonds none of an earlier one's",
         [](CFragment& fragment) {
             // The second alanine has only C and O, atoms 7 and 8. Entries naming its absent N or
             // CA must be passed over; atoms remembered from the first residue must not fill in.
             AddResidue<CPeptide>(fragment, "ALA", 1, 1, Alanine(0.0));
             AddResidue<CPeptide>(fragment, "ALA", 1, 2,
                                  {{"C", 6, 20, 0, 0}, {"O", 8, 21.2, 0, 0}});
         },
         Join(AlanineLinks(0), {"7-8:2"})},
        {"peptide link to a group without a list",
         [](CFragment& fragment) {
             // XYZ has no list, so its own O and C stay apart. The link "2-1:1" comes from the
             // alanine's entry for the residue before it, which finds the C of XYZ by name.
             AddHetGroup(fragment, "XYZ", 1, 1, {{"O", 8, 0, 1, 0}, {"C", 6, 2.0, 1.4, 0.0}});
             AddResidue<CPeptide>(fragment, "ALA", 1, 2, Alanine(3.33, "CA", 1.4));
         },
         Join(AlanineLinks(2), {"2-1:1"})},
        {"thymine's C7 bonds as the list's C5M",
         [](CFragment& fragment) {
             // The methyl carbon gets its single bond although the list calls it C5M, and the ring
             // bond from C5 to C6 keeps order 2.
             AddResidue<CNucleotide>(fragment, "T", 1, 1,
                                     {{"C5", 6, 0, 0, 0}, {"C7", 6, 1.5, 0, 0}, {"C6", 6, -1, 1, 0}});
         },
         {"0-1:1", "0-2:2"}},
        {"nucleotides join through P and O3*",
         [](CFragment& fragment) {
             // O3' and OP1 find the list's O3* and O1P. The joint is the link "2-1:1" from P to
             // O3*, 1.57 apart; it appears once even though the list of C describes the same joint
             // with its '+' entry.
             AddResidue<CNucleotide>(fragment, "C", 1, 1,
                                     {{"C3*", 6, 0, 0, 0}, {"O3'", 8, 1.43, 0, 0}});
             AddResidue<CNucleotide>(fragment, "G", 1, 2,
                                     {{"P", 15, 3.0, 0, 0}, {"OP1", 8, 3.5, 1.4, 0}});
         },
         {"0-1:1", "2-3:5", "2-1:1"}},
    };
    for (const CBondingCase& c : cases) {
        // A fresh fragment and dictionary per row keep links and stored lists from reaching the
        // next one.
        CFragment fragment;
        c.build(fragment);
        CPDBDictionary dictionary;
        dictionary.BondResidues(fragment);
        EXPECT_EQ(Links(fragment), Sorted(c.links)) << c.what;
    }
}

// Component lists spell primes as "'", older files as "*"; both sides
// compare in one spelling, for every residue that shares the list.
TEST(CPDBDictionary, HetListNamesCompareInOneSpellingForEveryResidue)
{
    CFragment fragment;
    AddHetGroup(fragment, "SUG", 1, 1, {{"C1*", 6, 0, 0, 0}, {"O5*", 8, 1.4, 0, 0}});
    AddHetGroup(fragment, "SUG", 1, 2, {{"C1'", 6, 9, 0, 0}, {"o5'", 8, 10.4, 0, 0}});
    CPDBDictionary dictionary;
    const std::vector<std::string> tags = {"_chem_comp_bond.atom_id_1", "_chem_comp_bond.atom_id_2",
                                           "_chem_comp_bond.value_order"};
    // The double quotes let the primes pass through row splitting as part of the names. Both
    // groups use this one stored list, so matching the starred group must not spoil it for the
    // primed one, whose o5' is also in lower case.
    dictionary.m_bondTable.StoreHetBonds("SUG", tags, {"\"C1'\" \"O5'\" DOUB"});
    dictionary.BondResidues(fragment);
    EXPECT_EQ(Links(fragment), Sorted({"0-1:2", "2-3:2"}));
}

// Codes and atom names of any length find their lists and atoms: the
// longest that compare as packed numbers (seven characters) and longer ones
// that compare by text, which differ only in their last character.
TEST(CPDBDictionary, NamesAndCodesOfAnyLengthFindTheirLists)
{
    // Indices 0 to 4 belong to LONGCODE9, 5 and 6 to LONGCODE8, 7 and 8 to SEVENCH, 9 and 10 to
    // SEVENCI. LONGCODE8 and SEVENCI get no list, so a link 5-6 or 9-10 would mean that a code was
    // cut short in the comparison. OXYGEN8 stays unbonded beside OXYGEN7 for the same reason.
    CFragment fragment;
    AddHetGroup(fragment, "LONGCODE9", 1, 1,
                {{"CARBON12", 6, 0, 0, 0},
                 {"CARBON13", 6, 1.5, 0, 0},
                 {"OXYGEN7", 8, 0, 1.4, 0},
                 {"oxygen77", 8, 3, 0, 0},
                 {"OXYGEN8", 8, 4, 0, 0}});
    AddHetGroup(fragment, "LONGCODE8", 1, 2,
                {{"CARBON12", 6, 9, 0, 0}, {"CARBON13", 6, 10.5, 0, 0}});
    AddHetGroup(fragment, "SEVENCH", 1, 3, {{"N1", 7, 20, 0, 0}, {"N2", 7, 21.1, 0, 0}});
    AddHetGroup(fragment, "SEVENCI", 1, 4, {{"N1", 7, 30, 0, 0}, {"N2", 7, 31.1, 0, 0}});
    CPDBDictionary dictionary;
    const std::vector<std::string> tags = {"_chem_comp_bond.atom_id_1", "_chem_comp_bond.atom_id_2",
                                           "_chem_comp_bond.value_order"};
    dictionary.m_bondTable.StoreHetBonds(
        "LONGCODE9", tags,
        {"CARBON12 CARBON13 SING", "CARBON12 OXYGEN7 DOUB", "CARBON13 OXYGEN77 TRIP"});
    dictionary.m_bondTable.StoreHetBonds("SEVENCH", tags, {"N1 N2 DOUB"});
    dictionary.BondResidues(fragment);
    EXPECT_EQ(Links(fragment), Sorted({"0-1:1", "0-2:2", "1-3:3", "7-8:2"}));
}

TEST(CPDBDictionary, ListOrdersOverrideConectLinksButOrderSevenNeverDoes)
{
    // The alanine takes atoms 0 to 6; the UNK residue's C, O and CA are atoms 7, 8 and 9.
    CFragment fragment;
    AddResidue<CPeptide>(fragment, "ALA", 1, 1, Alanine(0.0));
    AddResidue<CPeptide>(fragment, "UNK", 1, 9,
                         {{"C", 6, 20, 0, 0}, {"O", 8, 21.2, 0, 0}, {"CA", 6, 19, 1.2, 0}});
    CPDBDictionary dictionary;
    CPDBDictionary::BondAtomsByIndex(2, 3, fragment); // CONECT C-O of the alanine
    // A double bond made beforehand. The UNK list offers order 7 for this pair, which must not
    // replace the 2, while the pair 7 and 9 has no link yet and gets one with order 7.
    fragment.AddNamedLink("", fragment.m_atoms[7].get(), fragment.m_atoms[8].get(), 2);
    dictionary.BondResidues(fragment);
    EXPECT_EQ(fragment.FindLink(fragment.m_atoms[2].get(), fragment.m_atoms[3].get())->m_bondType, 2);
    EXPECT_EQ(fragment.FindLink(fragment.m_atoms[7].get(), fragment.m_atoms[8].get())->m_bondType, 2);
    EXPECT_EQ(fragment.FindLink(fragment.m_atoms[7].get(), fragment.m_atoms[9].get())->m_bondType, 7);
    // Six links in the alanine and two in UNK: the pairs linked beforehand are reused and not
    // doubled.
    EXPECT_EQ(Links(fragment).size(), 8u);

    // An explicit order replaces the one a link already has, here 2 by 1.
    CPDBDictionary::BondAtoms(fragment.m_atoms[2].get(), fragment.m_atoms[3].get(), 1, fragment);
    EXPECT_EQ(fragment.FindLink(fragment.m_atoms[2].get(), fragment.m_atoms[3].get())->m_bondType, 1);
    // A null atom and an index of -1 are ignored; together with the new link from 0 to 9 the count
    // goes from eight to nine.
    CPDBDictionary::BondAtoms(nullptr, fragment.m_atoms[3].get(), 1, fragment);
    CPDBDictionary::BondAtomsByIndexWithType(-1, 3, 1, fragment);
    CPDBDictionary::BondAtomsByIndexWithType(0, 9, 3, fragment);
    EXPECT_EQ(fragment.FindLink(fragment.m_atoms[0].get(), fragment.m_atoms[9].get())->m_bondType, 3);
    EXPECT_EQ(Links(fragment).size(), 9u);
}

TEST(CPDBDictionary, ChainNumbersSerialsAndIndexBonds)
{
    // Letters count from 1 in either case; a digit, a blank, another sign or the null character
    // gives 0.
    const std::pair<char, int> chains[] = {{'a', 1}, {'A', 1}, {'b', 2}, {'B', 2}, {'z', 26},
                                           {'Z', 26}, {'1', 0}, {' ', 0}, {'~', 0}, {'\0', 0}};
    for (const auto& [chain, number] : chains)
        EXPECT_EQ(CPDBDictionary::ChainNumber(chain), number) << chain;

    CFragment fragment;
    CPDBDictionary dictionary;
    EXPECT_EQ(dictionary.FindAtomBySerial(1, fragment), -1);
    // The gaps make serial and index differ: serial 8 sits at index 3.
    const int serials[] = {2, 4, 7, 8, 11, 15, 20};
    for (int serial : serials)
        fragment.AddAtom(6, 4, 0, serial, 0, 0)->m_pdbSerial = serial;
    // The misses lie below the first serial, inside gaps and above the last one, and each gives
    // -1.
    const std::pair<int, int> lookups[] = {{2, 0},  {8, 3},  {20, 6}, {15, 5}, {4, 1},
                                           {0, -1}, {1, -1}, {3, -1}, {21, -1}, {19, -1}};
    for (const auto& [serial, index] : lookups)
        EXPECT_EQ(dictionary.FindAtomBySerial(serial, fragment), index) << serial;

    // Atoms added after a lookup are found too.
    fragment.AddAtom(6, 4, 0, 30, 0, 0)->m_pdbSerial = 30;
    EXPECT_EQ(dictionary.FindAtomBySerial(30, fragment), 7);
    // Serials out of order are found through the map.
    fragment.AddAtom(6, 4, 0, 31, 0, 0)->m_pdbSerial = 5;
    EXPECT_EQ(dictionary.FindAtomBySerial(5, fragment), 8);
    // Serials found before the order broke must still be found, and a gap must still give -1.
    EXPECT_EQ(dictionary.FindAtomBySerial(20, fragment), 6);
    EXPECT_EQ(dictionary.FindAtomBySerial(6, fragment), -1);

    // The valid indices are 0 to count - 1. One past the end, a negative index and an atom paired
    // with itself make no link.
    const int count = static_cast<int>(fragment.m_atoms.size());
    CPDBDictionary::BondAtomsByIndex(0, count, fragment);
    CPDBDictionary::BondAtomsByIndex(-1, 0, fragment);
    CPDBDictionary::BondAtomsByIndex(2, 2, fragment);
    EXPECT_TRUE(fragment.m_links.empty());
    CPDBDictionary::BondAtomsByIndex(0, count - 1, fragment);
    // The same pair in the other direction finds the existing link, so there is still one.
    CPDBDictionary::BondAtomsByIndex(count - 1, 0, fragment);
    ASSERT_EQ(fragment.m_links.size(), 1u);
    // Linking by index without a given type uses order 7.
    EXPECT_EQ(fragment.m_links[0]->m_bondType, 7);
}
