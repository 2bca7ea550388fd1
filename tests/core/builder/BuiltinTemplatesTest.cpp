// The built-in ring, group, shape, ligand and complex templates as the
// library holds them after start-up.
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FragmentList = CFragmentLibrary::FragmentList;

double Distance(const CCenter& a, const CCenter& b)
{
    return std::hypot(a.GetX() - b.GetX(), a.GetY() - b.GetY(), a.GetZ() - b.GetZ());
}

// Compares addresses, not names or positions, so the atom must belong to this very fragment; an
// atom of a copy gives -1.
int IndexOf(const CFragment& f, const CCenter* pAtom)
{
    for (size_t i = 0; i < f.m_atoms.size(); ++i) {
        if (f.m_atoms[i].get() == pAtom)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the first atom of that name. A miss is recorded with ADD_FAILURE because the fatal
// ASSERT macros cannot be used in a function that returns a value; the null result is then for the
// caller to check before use.
const CCenter* Named(const CFragment& f, const std::string& name)
{
    for (const auto& pAtom : f.m_atoms) {
        if (pAtom->m_name == name)
            return pAtom.get();
    }
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}

std::vector<size_t> RingSizes(const CFragment& f)
{
    // A cycle's parents are its member atoms, so their number is the ring size. Sorting makes the
    // result independent of the order in which the cycles are stored: a fragment with rings of 6
    // and 5 members gives {5, 6}.
    std::vector<size_t> sizes;
    for (const auto& pMeta : f.m_metas) {
        if (pMeta->IsClass(QV_CYCLE))
            sizes.push_back(pMeta->NumberOfParents());
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// Empty means no atoms, no links and no metas at once; a fragment holding just one of these counts
// as filled.
bool IsEmpty(const CFragment& f)
{
    return f.m_atoms.empty() && f.m_links.empty() && f.m_metas.empty();
}

// ---------------------------------------------------------------------------
// Our own reading of the source tables, line by line, to hold the loaded
// templates against.

struct CTableAtom
{
    std::string name;
    int element = 0;
    int hybrid = 0;
    int freeValence = 0;
    double xyz[3] = {0.0, 0.0, 0.0};
};

struct CTableEntry
{
    std::vector<CTableAtom> atoms;
    // Each row holds the index of the first atom, the index of the second and the bond type. The
    // indices count atoms from 0 within the entry.
    std::vector<std::array<int, 3>> links;
    // Pairs of atom indices: the ligand point first, then one of its parents. A point with several
    // parents has one pair for each.
    std::vector<std::pair<int, int>> ligandPoints;
};

// Entries come back in file order, so the position in the result is the position in the library's
// list. Lines whose first word is none of the four keywords are skipped, blank lines among them.
std::vector<CTableEntry> ReadSourceTable(const std::string& file)
{
    std::ifstream in(std::string(QUORVAT_SOURCE_DATA_DIR) + "/templates/" + file);
    // A file that cannot be opened is reported here and yields an empty table; the size check in
    // the calling test then stops that test.
    EXPECT_TRUE(in.good()) << file;
    std::vector<CTableEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string keyword;
        fields >> keyword;
        // Starts a new entry that the following atom, link and ligand rows fill through
        // entries.back(). A table must therefore have an entry row before its first data row,
        // since back() on an empty vector is undefined.
        if (keyword == "entry") {
            entries.emplace_back();
        } else if (keyword == "atom") {
            CTableAtom a;
            fields >> a.name >> a.element >> a.hybrid >> a.freeValence >> a.xyz[0] >> a.xyz[1] >>
                a.xyz[2];
            entries.back().atoms.push_back(a);
        } else if (keyword == "link") {
            std::array<int, 3> l{};
            fields >> l[0] >> l[1] >> l[2];
            entries.back().links.push_back(l);
        } else if (keyword == "ligand") {
            std::pair<int, int> p;
            fields >> p.first >> p.second;
            entries.back().ligandPoints.push_back(p);
        }
    }
    return entries;
}

const std::map<int, std::string>& Symbols()
{
    // Holds just the elements whose atoms may go by \"-\" in a table. The lookup uses at(), which
    // throws for another element, so a table that leaves such an atom unnamed needs a new row
    // here.
    static const std::map<int, std::string> symbols = {{1, "H"}, {6, "C"}, {7, "N"}, {26, "Fe"}};
    return symbols;
}

void ExpectEntryAsTable(const CFragment& f, const CTableEntry& e, const std::string& where)
{
    // The sizes are asserted before the loops index both sides. A fatal failure returns from this
    // helper only, so the calling test goes on with its next entry.
    ASSERT_EQ(f.m_atoms.size(), e.atoms.size()) << where;
    for (size_t i = 0; i < e.atoms.size(); ++i) {
        const CCenter& atom = *f.m_atoms[i];
        const CTableAtom& row = e.atoms[i];
        // "-" in a table: the element symbol and the atom's index.
        const std::string name =
            row.name == "-" ? Symbols().at(row.element) + std::to_string(i) : row.name;
        // The trace adds the entry and the atom index to each failure below, as the single checks
        // do not name the atom themselves.
        SCOPED_TRACE(where + " atom " + std::to_string(i));
        EXPECT_EQ(atom.m_name, name);
        EXPECT_EQ(atom.m_element, row.element);
        EXPECT_EQ(atom.m_hybrid, row.hybrid);
        EXPECT_EQ(atom.m_freeValence, row.freeValence);
        if (atom.NumberOfParents() == 0) { // a ligand point reports its parents' centre
            EXPECT_NEAR(atom.GetX(), row.xyz[0], 1e-6);
            EXPECT_NEAR(atom.GetY(), row.xyz[1], 1e-6);
            EXPECT_NEAR(atom.GetZ(), row.xyz[2], 1e-6);
        }
    }
    ASSERT_EQ(f.m_links.size(), e.links.size()) << where;
    for (size_t i = 0; i < e.links.size(); ++i) {
        const CLink& link = *f.m_links[i];
        SCOPED_TRACE(where + " link " + std::to_string(i));
        // Links are compared in order and direction: link i must run from the same first atom to
        // the same second atom as row i, not merely join the same pair.
        EXPECT_EQ(IndexOf(f, link.AtomA()), e.links[i][0]);
        EXPECT_EQ(IndexOf(f, link.AtomB()), e.links[i][1]);
        EXPECT_EQ(link.m_bondType, e.links[i][2]);
    }
    for (const auto& [point, parent] : e.ligandPoints) {
        // Checks that each listed parent is present, not that there are no others; the exact set
        // of parents is checked in LigandPointsFollowExactlyTheirPiCarbons.
        const auto& parents = f.m_atoms[static_cast<size_t>(point)]->Parents();
        EXPECT_NE(std::find(parents.begin(), parents.end(), f.m_atoms[static_cast<size_t>(parent)].get()),
                  parents.end())
            << where << " ligand point parent " << parent;
    }
}

struct CListCase
{
    const char* file;
    // A pointer to member, so one row can name which of the library's lists it is about;
    // library.*c.list turns it into the list itself.
    FragmentList CFragmentLibrary::*list;
    size_t size;
    // Indices of the entries that must hold nothing. Only the first test below reads this; the
    // table comparison leaves it empty.
    std::set<size_t> emptyEntries;
};

TEST(CBuiltinTemplates, EveryListHasItsSizeAndItsEmptyEntries)
{
    const std::vector<CListCase> cases = {
        {"Rings.txt", &CFragmentLibrary::m_rings, 14, {0}},
        {"Groups.txt", &CFragmentLibrary::m_groups, 17, {0, 16}},
        {"HeteroGroups.txt", &CFragmentLibrary::m_heteroGroups, 13, {0}},
        {"Ligands.txt", &CFragmentLibrary::m_ligands, 13, {0, 7}},
        {"Complexes.txt", &CFragmentLibrary::m_complexes, 2, {0}},
    };
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    for (const CListCase& c : cases) {
        const FragmentList& list = library.*c.list;
        // A wrong length ends the test at once, because the entry numbers that follow would no
        // longer mean the same templates.
        ASSERT_EQ(list.size(), c.size) << c.file;
        // Works in both directions: an index in the set must be empty and one outside it must not
        // be. For Groups.txt entries 0 and 16 must be empty and 1 to 15 filled.
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(IsEmpty(*list[i]), c.emptyEntries.count(i) == 1) << c.file << " entry " << i;
    }
}

TEST(CBuiltinTemplates, GroupsShapesLigandsAndTheComplexAreTheirTables)
{
    const std::vector<CListCase> cases = {
        {"Groups.txt", &CFragmentLibrary::m_groups, 17, {}},
        {"HeteroGroups.txt", &CFragmentLibrary::m_heteroGroups, 13, {}},
        {"Ligands.txt", &CFragmentLibrary::m_ligands, 13, {}},
        {"Complexes.txt", &CFragmentLibrary::m_complexes, 2, {}},
        {"Rings.txt", &CFragmentLibrary::m_rings, 14, {}},
    };
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    for (const CListCase& c : cases) {
        const std::vector<CTableEntry> table = ReadSourceTable(c.file);
        const FragmentList& list = library.*c.list;
        // Both sides must have the same length before they are paired by index. Empty library
        // entries count too, so the table needs an entry row for each of them.
        ASSERT_EQ(table.size(), list.size()) << c.file;
        for (size_t i = 0; i < table.size(); ++i)
            ExpectEntryAsTable(*list[i], table[i], std::string(c.file) + " entry " + std::to_string(i));
    }
}

// The fixed chair: its values stand here on their own, apart from the table.
TEST(CBuiltinTemplates, CyclohexaneAndBenzeneHoldTheirFixedCoordinates)
{
    struct CRow
    {
        const char* name;
        double x, y, z;
    };
    const std::vector<CRow> chair = {
        {"H1", 0.000000, 0.000000, 0.000000},   {"C1", 0.000000, 0.000000, 1.080000},
        {"C3", 0.142489, 1.549675, 3.051220},   {"C5", -1.520266, -0.332546, 3.051220},
        {"C4", -1.264927, 1.117437, 3.492757},  {"C6", -1.407415, -0.432239, 1.521539},
        {"C2", 0.255340, 1.449982, 1.521538},   {"H6", 0.912330, 0.978367, 3.548566},
        {"H10", -0.858363, -1.026040, 3.548566}, {"H7", -2.025518, 1.789343, 3.123375},
        {"H11", -2.177256, 0.139069, 1.024192}, {"H3", -0.406563, 2.143476, 1.024192},
        {"H2", 0.760592, -0.671907, 1.449383},  {"H5", 0.238674, 2.595773, 3.301877},
        {"H9", -2.546511, -0.557029, 3.301878}, {"H8", -1.264926, 1.117436, 4.572758},
        {"H12", -1.503600, -1.478337, 1.270881}, {"H4", 1.281585, 1.674465, 1.270880},
    };
    const FragmentList& rings = CFragmentLibrary::Instance().m_rings;
    // Both cyclohexane entries hold the same atoms in the same order and differ in the order of
    // their links, so one set of rows serves for both.
    for (int entry : {4, 5}) {
        const CFragment& f = *rings[static_cast<size_t>(entry)];
        ASSERT_EQ(f.m_atoms.size(), chair.size());
        for (size_t i = 0; i < chair.size(); ++i) {
            const CCenter& atom = *f.m_atoms[i];
            // Names are compared by position, so this also fixes the order of the atoms, on which
            // the index-based links depend.
            EXPECT_EQ(atom.m_name, chair[i].name);
            EXPECT_NEAR(atom.GetX(), chair[i].x, 1e-6) << chair[i].name;
            EXPECT_NEAR(atom.GetY(), chair[i].y, 1e-6) << chair[i].name;
            EXPECT_NEAR(atom.GetZ(), chair[i].z, 1e-6) << chair[i].name;
        }
    }
    // The ring stands in the plane x = 0, with C1, C4 and H4 on the z axis. From C1 to C4 is
    // 3.847967 - 1.075606 = 2.772361, twice the ring bond of about 1.38618 as in a regular
    // hexagon; from C4 to H4 is 1.075607, the C-H length.
    const CFragment& benzene = *rings[7];
    for (const auto& pAtom : benzene.m_atoms)
        EXPECT_NEAR(pAtom->GetX(), 0.0, 1e-9) << pAtom->m_name;
    const std::vector<CRow> axis = {{"C1", 0, 0, 1.075606}, {"C4", 0, 0, 3.847967},
                                    {"H4", 0, 0, 4.923574}};
    for (const CRow& row : axis) {
        const CCenter* pAtom = Named(benzene, row.name);
        ASSERT_NE(pAtom, nullptr);
        EXPECT_NEAR(pAtom->GetY(), 0.0, 1e-9) << row.name;
        EXPECT_NEAR(pAtom->GetZ(), row.z, 1e-6) << row.name;
    }
}

// Lengths that follow from the stored coordinates.
TEST(CBuiltinTemplates, DerivedBondLengthsHold)
{
    struct CCase
    {
        FragmentList CFragmentLibrary::*list;
        int entry;
        const char* a;
        const char* b;
        double length;
        // Set per row, because the lengths are stated to different numbers of decimals: 1e-4 for
        // those given to four, down to 1e-9 for the bonds to iron.
        double tolerance;
    };
    const std::vector<CCase> cases = {
        {&CFragmentLibrary::m_ligands, 5, "C1", "C2", 1.394304, 1e-6},
        {&CFragmentLibrary::m_ligands, 5, "C4", "C5", 1.394304, 1e-6},
        {&CFragmentLibrary::m_ligands, 5, "C3", "H3", 1.085734, 1e-6},
        {&CFragmentLibrary::m_ligands, 6, "C1", "H1", 1.084001, 1e-6},
        {&CFragmentLibrary::m_ligands, 6, "C5", "H5", 1.084001, 1e-6},
        {&CFragmentLibrary::m_ligands, 8, "C1", "O1", 1.113816, 1e-6},
        {&CFragmentLibrary::m_ligands, 9, "N1", "O1", 1.127002, 1e-6},
        {&CFragmentLibrary::m_ligands, 10, "N1", "H3", 1.067102, 1e-6},
        {&CFragmentLibrary::m_ligands, 12, "P1", "H4", 1.429965, 1e-6},
        {&CFragmentLibrary::m_complexes, 1, "Fe1", "N0", 2.062685117, 1e-9},
        {&CFragmentLibrary::m_complexes, 1, "Fe1", "N5", 2.062685117, 1e-9},
        {&CFragmentLibrary::m_complexes, 1, "Fe1", "H3", 1.61270104, 1e-9},
        {&CFragmentLibrary::m_complexes, 1, "Fe1", "H4", 1.61270104, 1e-9},
        {&CFragmentLibrary::m_complexes, 1, "N6", "C7", 1.4066, 1e-4},
        {&CFragmentLibrary::m_complexes, 1, "N6", "C8", 1.2491, 1e-4},
        {&CFragmentLibrary::m_complexes, 1, "C16", "C20", 1.3560, 1e-4},
        {&CFragmentLibrary::m_groups, 1, "C1", "C2", 1.204, 1e-5},
        {&CFragmentLibrary::m_groups, 3, "C1", "N1", 1.45, 1e-5},
        {&CFragmentLibrary::m_groups, 12, "P1", "O1", 1.5326, 1e-4},
        {&CFragmentLibrary::m_heteroGroups, 6, "*", "H4", 1.0, 1e-5},
    };
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    for (const CCase& c : cases) {
        // The parentheses matter: indexing binds tighter than the pointer-to-member operator, so
        // the list has to be selected before the entry is taken from it.
        const CFragment& f = *(library.*c.list)[static_cast<size_t>(c.entry)];
        const CCenter* pA = Named(f, c.a);
        const CCenter* pB = Named(f, c.b);
        // Stops the test before a null atom is dereferenced; Named has already reported which name
        // was not found.
        ASSERT_TRUE(pA && pB) << c.a << "-" << c.b;
        EXPECT_NEAR(Distance(*pA, *pB), c.length, c.tolerance) << c.a << "-" << c.b;
    }
    // Every non-empty ligand's attachment link is 1 Angstrom long.
    for (const auto& pLigand : library.m_ligands) {
        // Empty entries have no link 0 to measure.
        if (pLigand->m_links.empty())
            continue;
        // The attachment link is stored first, so link 0 is the one that joins the ligand to its
        // free valence.
        const CLink& link = *pLigand->m_links[0];
        EXPECT_NEAR(Distance(*link.AtomA(), *link.AtomB()), 1.0, 1e-6);
    }
}

// The multiple bonds of each group and ligand, named by their atoms (the
// chemistry, independent of the tables' text).
TEST(CBuiltinTemplates, GroupsAndLigandsCarryTheirMultipleBonds)
{
    struct CCase
    {
        FragmentList CFragmentLibrary::*list;
        int entry;
        std::multiset<std::string> bonds; // "A-B:type", names sorted within
    };
    // Bond types are 2 for double, 3 for triple and 5 for aromatic. A row with an empty set says
    // that the ligand has single bonds only.
    const std::vector<CCase> cases = {
        {&CFragmentLibrary::m_groups, 1, {"C1-C2:3"}},
        {&CFragmentLibrary::m_groups, 2, {"C1-C2:2", "C2-C3:2"}},
        {&CFragmentLibrary::m_groups, 3, {"C1-O1:2"}},
        {&CFragmentLibrary::m_groups, 4, {"C1-O1:2"}},
        {&CFragmentLibrary::m_groups, 5, {"C1-O1:2"}},
        {&CFragmentLibrary::m_groups, 6, {"C1-O1:2"}},
        {&CFragmentLibrary::m_groups, 7, {"C1-N1:3"}},
        {&CFragmentLibrary::m_groups, 8, {"C1-O1:2"}},
        {&CFragmentLibrary::m_groups, 9, {"C1-O1:2"}},
        {&CFragmentLibrary::m_groups, 10, {"N1-O1:5", "N1-O2:5"}},
        {&CFragmentLibrary::m_groups, 11, {"N1-O1:2"}},
        {&CFragmentLibrary::m_groups, 12, {"O1-P1:2"}},
        {&CFragmentLibrary::m_groups, 13, {"O1-S1:2", "O2-S1:2"}},
        {&CFragmentLibrary::m_groups, 14, {"O1-S1:2"}},
        {&CFragmentLibrary::m_groups, 15, {"C1-C2:2"}},
        {&CFragmentLibrary::m_ligands, 1, {"C1-C2:3"}},
        {&CFragmentLibrary::m_ligands, 2, {"C1-C2:2"}},
        {&CFragmentLibrary::m_ligands, 3, {"C1-C2:5", "C2-C3:5"}},
        {&CFragmentLibrary::m_ligands, 4, {"C1-C2:2", "C3-C4:2"}},
        {&CFragmentLibrary::m_ligands, 5,
         {"C1-C2:5", "C2-C3:5", "C3-C4:5", "C4-C5:5", "C1-C5:5"}},
        {&CFragmentLibrary::m_ligands, 6,
         {"C1-C2:5", "C2-C3:5", "C3-C4:5", "C4-C5:5", "C5-C6:5", "C1-C6:5"}},
        {&CFragmentLibrary::m_ligands, 8, {"C1-O1:3"}},
        {&CFragmentLibrary::m_ligands, 9, {"N1-O1:2"}},
        {&CFragmentLibrary::m_ligands, 10, {}},
        {&CFragmentLibrary::m_ligands, 11, {}},
        {&CFragmentLibrary::m_ligands, 12, {}},
    };
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    for (const CCase& c : cases) {
        const CFragment& f = *(library.*c.list)[static_cast<size_t>(c.entry)];
        // A multiset, so that a bond stored twice shows up as a difference instead of merging with
        // its twin.
        std::multiset<std::string> bonds;
        for (const auto& pLink : f.m_links) {
            // Single bonds are left out on both sides, which keeps the expected rows down to the
            // bonds that make up the chemistry.
            if (pLink->m_bondType == 1)
                continue;
            std::string a = pLink->AtomA()->m_name;
            std::string b = pLink->AtomB()->m_name;
            // Puts the two names in string order, so the stored direction of a link does not
            // matter: a link from P1 to O1 reads \"O1-P1:2\" either way.
            if (b < a)
                std::swap(a, b);
            bonds.insert(a + "-" + b + ":" + std::to_string(pLink->m_bondType));
        }
        EXPECT_EQ(bonds, c.bonds) << "entry " << c.entry;
    }
}

TEST(CBuiltinTemplates, PorphyrinIsUnchangedByAQuarterTurnAboutZ)
{
    const CFragment& f = *CFragmentLibrary::Instance().m_complexes[1];
    // Fixed counts come first, since a template that lost a whole symmetric set of atoms could
    // still pass the turn check.
    ASSERT_EQ(f.m_atoms.size(), 39u);
    ASSERT_EQ(f.m_links.size(), 46u);
    // The atom that (x, y, z) turned by 90 degrees lands on, or -1.
    auto turned = [&](const CCenter& atom) {
        for (size_t i = 0; i < f.m_atoms.size(); ++i) {
            const CCenter& other = *f.m_atoms[i];
            // A quarter turn about z sends (x, y, z) to (-y, x, z), so the partner's x plus this
            // atom's y and the partner's y minus this atom's x must both vanish. An atom at (2, 0,
            // 0) lands on (0, 2, 0). An atom on the axis lands on itself.
            if (other.m_element == atom.m_element && std::abs(other.GetX() + atom.GetY()) < 1e-8 &&
                std::abs(other.GetY() - atom.GetX()) < 1e-8 &&
                std::abs(other.GetZ() - atom.GetZ()) < 1e-8)
                return static_cast<int>(i);
        }
        return -1;
    };
    // Atom pairs with the smaller index first, so a link matches whichever way it is stored. The
    // bond type is left out: the turn has to keep the connections, not the placing of single and
    // multiple bonds.
    std::set<std::pair<int, int>> bonds;
    for (const auto& pLink : f.m_links) {
        const int a = IndexOf(f, pLink->AtomA());
        const int b = IndexOf(f, pLink->AtomB());
        bonds.insert({std::min(a, b), std::max(a, b)});
    }
    for (const auto& pLink : f.m_links) {
        const int a = turned(*pLink->AtomA());
        const int b = turned(*pLink->AtomB());
        // Without a partner the index is -1 and the pair lookup below would mean nothing, so the
        // test ends here and names the atom.
        ASSERT_GE(a, 0) << pLink->AtomA()->m_name;
        ASSERT_GE(b, 0) << pLink->AtomB()->m_name;
        EXPECT_EQ(bonds.count({std::min(a, b), std::max(a, b)}), 1u)
            << pLink->AtomA()->m_name << "-" << pLink->AtomB()->m_name;
    }
    // The attachment: iron to the axial free valence below the plane.
    EXPECT_EQ(f.m_links[0]->AtomA()->m_name, "Fe1");
    EXPECT_EQ(f.m_links[0]->AtomB()->m_name, "H3");
    // The complex carries no metas, so none of its rings is recorded as a cycle.
    EXPECT_TRUE(f.m_metas.empty());
}

TEST(CBuiltinTemplates, LigandPointsFollowExactlyTheirPiCarbons)
{
    struct CCase
    {
        // The index in m_ligands. Codes 0 and 7 have no row because those entries are empty.
        int code;
        size_t piCarbons;
        // Expected ring sizes in ascending order, as RingSizes returns them; the open-chain and
        // the sigma ligands have none.
        std::vector<size_t> rings;
    };
    const std::vector<CCase> cases = {
        {1, 2, {}}, {2, 2, {}}, {3, 3, {}}, {4, 4, {}}, {5, 5, {5}}, {6, 6, {6}},
        {8, 0, {}}, {9, 0, {}}, {10, 0, {}}, {11, 0, {}}, {12, 0, {}},
    };
    const FragmentList& ligands = CFragmentLibrary::Instance().m_ligands;
    for (const CCase& c : cases) {
        SCOPED_TRACE("ligand " + std::to_string(c.code));
        const CFragment& ligand = *ligands[static_cast<size_t>(c.code)];
        EXPECT_EQ(RingSizes(ligand), c.rings);
        for (const auto& pAtom : ligand.m_atoms) {
            if (pAtom->m_element == 1)
                EXPECT_EQ(pAtom->m_freeValence, 1) << pAtom->m_name;
        }
        // Fixed layout of a ligand: atom 0 is the start of link 0 and atom 1 its end, the place
        // where the ligand is bound.
        const CCenter& attach = *ligand.m_atoms[1];
        EXPECT_EQ(ligand.m_links[0]->AtomA(), ligand.m_atoms[0].get());
        EXPECT_EQ(ligand.m_links[0]->AtomB(), &attach);
        if (c.piCarbons == 0) {
            // Without pi carbons the ligand binds through a real atom, which has an element
            // number, so none of the checks on a computed point apply.
            EXPECT_NE(attach.m_element, 0);
            continue;
        }
        EXPECT_EQ(attach.m_name, "Lig1");
        EXPECT_EQ(attach.m_element, 0);
        EXPECT_EQ(attach.m_hybrid, 7);
        // The parents are the pi carbons, each once, and nothing else.
        std::set<const CEntity*> carbons;
        for (const auto& pAtom : ligand.m_atoms) {
            if (pAtom->m_element == 6)
                carbons.insert(pAtom.get());
        }
        const std::set<const CEntity*> parents(attach.Parents().begin(), attach.Parents().end());
        // The size and the set are needed together. The set alone would hide a carbon listed
        // twice, and the size alone would accept a wrong atom in place of a carbon.
        EXPECT_EQ(attach.Parents().size(), c.piCarbons);
        EXPECT_EQ(parents, carbons);
        // Bonded only by the attachment link.
        for (size_t i = 1; i < ligand.m_links.size(); ++i) {
            EXPECT_NE(ligand.m_links[i]->AtomA(), &attach);
            EXPECT_NE(ligand.m_links[i]->AtomB(), &attach);
        }
        EXPECT_NEAR(attach.GetX(), 0.0, 1e-6);
        // The point lies at the centre of its parents, so this also fixes the height of the pi
        // carbons: their mean z is 1.
        EXPECT_NEAR(attach.GetZ(), 1.0, 1e-9);

        // On a copy: moving one pi carbon moves the point to the new centre.
        CFragment copy;
        copy.Assign(ligand);
        // The set is ordered by address, so which carbon comes first can change from run to run.
        // That does no harm, since each parent has the same weight in the centre. The index found
        // in the template is used on the copy because the copy keeps the atom order.
        CCenter& carbon = *copy.m_atoms[static_cast<size_t>(
            IndexOf(ligand, static_cast<const CCenter*>(*carbons.begin())))];
        const double moved[3] = {carbon.GetX() + 0.6, carbon.GetY(), carbon.GetZ() - 1.2};
        carbon.SetPosition(moved);
        const double n = static_cast<double>(c.piCarbons);
        // Moving one of n equal parents moves the centre by one n-th of the shift. With six
        // carbons the point goes 0.6 / 6 = 0.1 along x and -1.2 / 6 = -0.2 along z; with two it
        // goes 0.3 and -0.6.
        EXPECT_NEAR(copy.m_atoms[1]->GetX(), attach.GetX() + 0.6 / n, 1e-9);
        EXPECT_NEAR(copy.m_atoms[1]->GetZ(), attach.GetZ() - 1.2 / n, 1e-9);
        EXPECT_NEAR(ligand.m_atoms[1]->GetX(), attach.GetX(), 0.0); // the template stays
    }
}

// ---------------------------------------------------------------------------
// Rings: bond lengths, ring angles and shapes within their stated ranges.

struct CRingCase
{
    // The index in m_rings, also used in the test to choose the expected bond types and hybrid
    // values.
    int entry;
    const char* formula; // carbons and hydrogens
    double ccLow, ccHigh;
    double chLow, chHigh;
    // Range in degrees of the angles between carbon neighbours at a carbon; angles that involve
    // hydrogens are not held to it.
    double angleLow, angleHigh;
    bool planar;
    int ringBondCount; // double (entry 6) or aromatic links
    std::vector<size_t> rings;
};

// Keeps the order of the atom list, from which PlaneDeviation picks its three reference carbons.
std::vector<const CCenter*> Carbons(const CFragment& f)
{
    std::vector<const CCenter*> carbons;
    for (const auto& pAtom : f.m_atoms) {
        if (pAtom->m_element == 6)
            carbons.push_back(pAtom.get());
    }
    return carbons;
}

// Follows carbon-carbon links only, in either direction. In these hydrocarbon rings each such
// neighbour is a ring atom, so a carbon gets two of them, or three where two rings are fused.
std::vector<const CCenter*> RingNeighbours(const CFragment& f, const CCenter* pCarbon)
{
    std::vector<const CCenter*> neighbours;
    for (const auto& pLink : f.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (pA->m_element == 6 && pB->m_element == 6) {
            if (pA == pCarbon)
                neighbours.push_back(pB);
            else if (pB == pCarbon)
                neighbours.push_back(pA);
        }
    }
    return neighbours;
}

// The angle at b between the directions to a and c, from their dot product divided by both
// lengths. Perpendicular directions give a dot of 0 and so 90 degrees. Neither a nor c may
// coincide with b, or the division is by zero.
double AngleDegrees(const CCenter& a, const CCenter& b, const CCenter& c)
{
    const double u[3] = {a.GetX() - b.GetX(), a.GetY() - b.GetY(), a.GetZ() - b.GetZ()};
    const double v[3] = {c.GetX() - b.GetX(), c.GetY() - b.GetY(), c.GetZ() - b.GetZ()};
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    return std::acos(dot / (Distance(a, b) * Distance(c, b))) * 180.0 / M_PI;
}

// Largest distance of a carbon from the best plane through three spread
// carbons (first, a third of the way, two thirds of the way).
double PlaneDeviation(const std::vector<const CCenter*>& carbons)
{
    const CCenter& p = *carbons[0];
    // Integer division picks the places: 6 carbons give 0, 2 and 4, and 14 give 0, 4 and 9. There
    // must be at least three carbons, and the three picked must not lie on one line, or the normal
    // below has length zero.
    const CCenter& q = *carbons[carbons.size() / 3];
    const CCenter& r = *carbons[2 * carbons.size() / 3];
    const double u[3] = {q.GetX() - p.GetX(), q.GetY() - p.GetY(), q.GetZ() - p.GetZ()};
    const double v[3] = {r.GetX() - p.GetX(), r.GetY() - p.GetY(), r.GetZ() - p.GetZ()};
    // The cross product of the two edges is normal to the plane but not of unit length, hence the
    // division by its length in the loop.
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::hypot(n[0], n[1], n[2]);
    double worst = 0.0;
    for (const CCenter* pAtom : carbons) {
        const double d = ((pAtom->GetX() - p.GetX()) * n[0] + (pAtom->GetY() - p.GetY()) * n[1] +
                          (pAtom->GetZ() - p.GetZ()) * n[2]) /
                         length;
        // The distance is signed by the side of the plane, so the absolute value is taken before
        // comparing.
        worst = std::max(worst, std::abs(d));
    }
    return worst;
}

TEST(CBuiltinTemplates, RingsKeepTheirLengthsAnglesAndShapes)
{
    // Widens the length ranges at both ends, because coordinates rounded to six decimals shift a
    // distance slightly. Without it a row with equal bounds, such as 1.559 to 1.559, would demand
    // an exact match.
    constexpr double kRound = 2e-6; // six stored decimals
    // Entries 5, 9, 11 and 12 have no row: they hold the atoms of entries 4, 8 and 10, which the
    // variants test below compares exactly. Entry 0 is empty.
    const std::vector<CRingCase> cases = {
        {1, "C3H6", 1.559, 1.559, 1.080, 1.080, 60, 60, true, 0, {3}},
        {2, "C4H8", 1.562, 1.567, 1.080, 1.080, 88.1, 89.4, false, 0, {4}},
        {3, "C5H10", 1.533, 1.540, 1.116, 1.117, 102.6, 106.3, false, 0, {5}},
        {4, "C6H12", 1.537, 1.5372, 1.080, 1.080, 109.5, 109.6, false, 0, {6}},
        {6, "C6H6", 1.386, 1.3862, 1.0756, 1.0757, 120, 120, true, 3, {6}},
        {7, "C6H6", 1.386, 1.3862, 1.0756, 1.0757, 120, 120, true, 6, {6}},
        {8, "C10H8", 1.397, 1.402, 1.086, 1.086, 119.7, 120.5, true, 11, {6, 6}},
        {10, "C14H10", 1.397, 1.401, 1.086, 1.086, 119.6, 120.7, true, 16, {6, 6, 6}},
        {13, "C14H10", 1.357, 1.446, 1.100, 1.101, 118.3, 122.4, true, 16, {6, 6, 6}},
    };
    const FragmentList& rings = CFragmentLibrary::Instance().m_rings;
    for (const CRingCase& c : cases) {
        SCOPED_TRACE("ring " + std::to_string(c.entry));
        const CFragment& f = *rings[static_cast<size_t>(c.entry)];
        const std::vector<const CCenter*> carbons = Carbons(f);
        // Whatever is not carbon is counted as hydrogen, so the formula check holds the total
        // number of atoms as well.
        const size_t hydrogens = f.m_atoms.size() - carbons.size();
        EXPECT_EQ("C" + std::to_string(carbons.size()) + "H" + std::to_string(hydrogens),
                  c.formula);
        EXPECT_EQ(RingSizes(f), c.rings);
        int multiple = 0;
        for (const auto& pLink : f.m_links) {
            const CCenter& a = *pLink->AtomA();
            const CCenter& b = *pLink->AtomB();
            const double d = Distance(a, b);
            if (a.m_element == 6 && b.m_element == 6) {
                EXPECT_GE(d, c.ccLow - kRound) << a.m_name << "-" << b.m_name;
                EXPECT_LE(d, c.ccHigh + kRound) << a.m_name << "-" << b.m_name;
                // Counts double bonds for entry 6 and aromatic ones for the others; the comparison
                // is evaluated before the conditional. The saturated rings must come out at 0.
                multiple += pLink->m_bondType == (c.entry == 6 ? 2 : 5) ? 1 : 0;
                if (c.entry <= 5)
                    EXPECT_EQ(pLink->m_bondType, 1);
            } else {
                EXPECT_EQ(pLink->m_bondType, 1);
                EXPECT_GE(d, c.chLow - kRound) << a.m_name << "-" << b.m_name;
                EXPECT_LE(d, c.chHigh + kRound) << a.m_name << "-" << b.m_name;
            }
        }
        // For the fused aromatic rings each carbon-carbon link counts, which gives carbons + rings
        // - 1: 10 + 2 - 1 = 11 for C10H8 and 14 + 3 - 1 = 16 for C14H10.
        EXPECT_EQ(multiple, c.ringBondCount);
        for (const CCenter* pCarbon : carbons) {
            // Entries up to 5 are the saturated rings with hybrid value 4; the later ones are
            // unsaturated and have 3.
            EXPECT_EQ(pCarbon->m_hybrid, c.entry <= 5 ? 4 : 3);
            const std::vector<const CCenter*> n = RingNeighbours(f, pCarbon);
            for (size_t i = 0; i < n.size(); ++i) {
                // Takes each pair of neighbours once. An ordinary ring carbon gives one angle, a
                // fused one three.
                for (size_t j = i + 1; j < n.size(); ++j) {
                    const double angle = AngleDegrees(*n[i], *pCarbon, *n[j]);
                    EXPECT_GE(angle, c.angleLow - 1e-3) << pCarbon->m_name;
                    EXPECT_LE(angle, c.angleHigh + 1e-3) << pCarbon->m_name;
                }
            }
        }
        for (const auto& pAtom : f.m_atoms) {
            if (pAtom->m_element == 1)
                EXPECT_TRUE(pAtom->m_hybrid == 1 && pAtom->m_freeValence == 1) << pAtom->m_name;
        }
        // The two limits lie far apart, so a ring has to be clearly flat or clearly puckered; a
        // value between them fails either way. Three carbons always lie in one plane, so
        // cyclopropane is flat by necessity.
        if (c.planar)
            EXPECT_LT(PlaneDeviation(carbons), 1e-5);
        else
            EXPECT_GT(PlaneDeviation(carbons), 0.05);
        // The attachment: a hydrogen free valence on C1 (phenanthrene's first).
        const CLink& attachment = *f.m_links[0];
        EXPECT_EQ(attachment.m_bondType, 1);
        // The shared frame: the attachment hydrogen at the origin, C1 on +z.
        if (c.entry != 13) {
            const CCenter& h = *f.m_atoms[0];
            const CCenter& c1 = *f.m_atoms[1];
            EXPECT_EQ(c1.m_name, "C1");
            EXPECT_NEAR(std::hypot(h.GetX(), h.GetY(), h.GetZ()), 0.0, 1e-9);
            EXPECT_NEAR(std::hypot(c1.GetX(), c1.GetY()), 0.0, 1e-6);
            // With the hydrogen at the origin and C1 on the axis, this z is the C-H length, at
            // least about 1.0756 in these rings. The check therefore also rules out a C1 on the
            // negative side.
            EXPECT_GT(c1.GetZ(), 1.0);
        }
    }
    // Cyclopropane's CH2 angle and cyclohexane's.
    const CFragment& propane = *rings[1];
    EXPECT_NEAR(AngleDegrees(*Named(propane, "H3"), *Named(propane, "C2"), *Named(propane, "H4")),
                116.0, 1e-3);
    const CFragment& hexane = *rings[4];
    EXPECT_NEAR(AngleDegrees(*Named(hexane, "H1"), *Named(hexane, "C1"), *Named(hexane, "H2")),
                110.0, 0.05);
    // Atoms 0 and 1 of cyclopentane are its attachment hydrogen and C1, so this is one C-H length,
    // given more closely than the range in the cases above.
    EXPECT_NEAR(Distance(*rings[3]->m_atoms[0], *rings[3]->m_atoms[1]), 1.11614, 1e-6);
}

// Writes a link as first index, second index and bond type: atoms 0 and 1 joined by a single bond
// give \"0-1:1\". The direction is kept, so swapped ends give another text. The variants test
// reads this form back and changes its last character, which needs a one-digit bond type.
std::string LinkText(const CFragment& f, const CLink& link)
{
    return std::to_string(IndexOf(f, link.AtomA())) + "-" + std::to_string(IndexOf(f, link.AtomB())) +
           ":" + std::to_string(link.m_bondType);
}

TEST(CBuiltinTemplates, VariantsShareTheirBaseAtomsAndDifferInTheFirstLinkOnly)
{
    struct CCase
    {
        const char* what;
        FragmentList CFragmentLibrary::*list;
        int variant;
        // The entry whose atoms and links the variant must repeat; both indices refer to the same
        // list.
        int base;
        size_t baseLink; // the base's link that leads the variant
    };
    const std::vector<CCase> cases = {
        {"axial cyclohexyl", &CFragmentLibrary::m_rings, 5, 4, 1},
        {"1-naphthyl", &CFragmentLibrary::m_rings, 9, 8, 12},
        {"1-anthryl", &CFragmentLibrary::m_rings, 11, 10, 17},
        {"9-anthryl", &CFragmentLibrary::m_rings, 12, 10, 20},
        {"aromatic benzene", &CFragmentLibrary::m_rings, 7, 6, 0},
        {"amide through N1 for H2", &CFragmentLibrary::m_groups, 4, 3, 3},
        {"amide through N1 for H3", &CFragmentLibrary::m_groups, 5, 3, 4},
        {"ester", &CFragmentLibrary::m_groups, 9, 8, 3},
        {"pyramid base", &CFragmentLibrary::m_heteroGroups, 9, 8, 1},
        {"axial bipyramid", &CFragmentLibrary::m_heteroGroups, 11, 10, 3},
    };
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CFragment& variant = *(library.*c.list)[static_cast<size_t>(c.variant)];
        const CFragment& base = *(library.*c.list)[static_cast<size_t>(c.base)];
        ASSERT_EQ(variant.m_atoms.size(), base.m_atoms.size());
        for (size_t i = 0; i < base.m_atoms.size(); ++i) {
            EXPECT_EQ(variant.m_atoms[i]->m_name, base.m_atoms[i]->m_name);
            // Coordinates are compared for exact equality, without a tolerance: a variant must
            // hold the very numbers of its base, not merely close ones.
            EXPECT_EQ(variant.m_atoms[i]->GetX(), base.m_atoms[i]->GetX());
            EXPECT_EQ(variant.m_atoms[i]->GetY(), base.m_atoms[i]->GetY());
            EXPECT_EQ(variant.m_atoms[i]->GetZ(), base.m_atoms[i]->GetZ());
        }
        // Starts as the base's links in their stored order and is then changed into what the
        // variant should hold.
        std::vector<std::string> expected;
        for (const auto& pLink : base.m_links)
            expected.push_back(LinkText(base, *pLink));
        if (c.variant == 7) { // every ring bond aromatic, the order kept
            for (std::string& text : expected) {
                // A link is a ring bond if it is double, or if it is single and joins two carbons.
                // The first stoul stops at the dash and so reads the first index; the part after
                // the dash gives the second. \"1-2:1\" between carbons becomes \"1-2:5\", while a
                // C-H link keeps its 1.
                const bool ringBond = text.back() == '2' ||
                                      (text.back() == '1' &&
                                       base.m_atoms[std::stoul(text)]->m_element == 6 &&
                                       base.m_atoms[std::stoul(text.substr(text.find('-') + 1))]
                                               ->m_element == 6);
                if (ringBond)
                    text.back() = '5';
            }
        } else {
            // Moves the link at baseLink to the front and shifts those before it back by one,
            // leaving the rest in place. With baseLink 3 the links a b c d e become d a b c e;
            // with 1 the first two change places.
            std::rotate(expected.begin(), expected.begin() + static_cast<long>(c.baseLink),
                        expected.begin() + static_cast<long>(c.baseLink) + 1);
        }
        std::vector<std::string> actual;
        for (const auto& pLink : variant.m_links)
            actual.push_back(LinkText(variant, *pLink));
        // Compares the order as well as the content, because the first link is what sets a variant
        // apart from its base.
        EXPECT_EQ(actual, expected);
    }
}

} // namespace
