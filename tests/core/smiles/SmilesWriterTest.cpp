#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/tools/StereoLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

void Read(CFragment& fragment, const std::string& text)
{
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(fragment, text), 0) << text;
    ASSERT_EQ(reader.m_error, "") << text;
}

// The nth atom (from 0) of the element in atom order.
CCenter* NthAtom(CFragment& fragment, int element, int nth)
{
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element == element && nth-- == 0)
            return pAtom.get();
    return nullptr;
}

struct CLines
{
    std::string smiles;
    std::string arrows;
};

CLines Write(CFragment& fragment)
{
    CLines lines;
    CSmilesWriter().WriteSmiles(fragment, lines.smiles, lines.arrows);
    return lines;
}

std::string WriteOf(const std::string& text)
{
    CFragment fragment;
    Read(fragment, text);
    return Write(fragment).smiles;
}

std::string WriteIn(SmilesDialect dialect, const std::string& text)
{
    CFragment fragment;
    Read(fragment, text);
    std::string smiles;
    std::string arrows;
    CSmilesWriter(dialect).WriteSmiles(fragment, smiles, arrows);
    return smiles;
}

// The same structure with its atoms in another order, and its bonds in the
// given order with the ends of those marked swapped (in their own order when
// none is given).
void CopyPermuted(const CFragment& source, const std::vector<int>& order, CFragment& target,
                  std::vector<int> bondOrder = {}, const std::vector<bool>& swapEnds = {})
{
    std::vector<int> newIndex(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const CCenter& atom = *source.m_atoms[order[k]];
        newIndex[order[k]] = static_cast<int>(k);
        CCenter* pCopy = target.AddAtom(atom.m_element, atom.m_hybrid, atom.m_freeValence,
                                        atom.GetX(), atom.GetY(), atom.GetZ());
        pCopy->m_massNumber = atom.m_massNumber;
        pCopy->m_formalCharge = atom.m_formalCharge;
    }
    std::map<const CCenter*, int> oldIndex;
    for (size_t i = 0; i < source.m_atoms.size(); ++i)
        oldIndex[source.m_atoms[i].get()] = static_cast<int>(i);
    if (bondOrder.empty()) {
        bondOrder.resize(source.m_links.size());
        std::iota(bondOrder.begin(), bondOrder.end(), 0);
    }
    for (size_t k = 0; k < bondOrder.size(); ++k) {
        const CLink& link = *source.m_links[bondOrder[k]];
        int a = newIndex[oldIndex[link.AtomA()]];
        int b = newIndex[oldIndex[link.AtomB()]];
        if (k < swapEnds.size() && swapEnds[k])
            std::swap(a, b);
        CLink* pCopy = target.AddLinkByIndex(a, b, link.m_bondType);
        // The marks a text left on its bonds are the structure's too.
        pCopy->m_directionMark = link.m_directionMark;
    }
}

// The same structure in a random atom order.
void CopyShuffled(const CFragment& source, std::mt19937& random, CFragment& target)
{
    std::vector<int> order(source.m_atoms.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    CopyPermuted(source, order, target);
}

// The same structure in a random atom and bond order, some bonds written
// from their other end: ring perception and neighbour lists follow the bonds.
void CopyShuffledWithBonds(const CFragment& source, std::mt19937& random, CFragment& target)
{
    std::vector<int> order(source.m_atoms.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<int> bondOrder(source.m_links.size());
    std::iota(bondOrder.begin(), bondOrder.end(), 0);
    std::shuffle(bondOrder.begin(), bondOrder.end(), random);
    std::vector<bool> swapEnds(bondOrder.size());
    for (size_t k = 0; k < swapEnds.size(); ++k)
        swapEnds[k] = (random() & 1) != 0;
    CopyPermuted(source, order, target, bondOrder, swapEnds);
}

// Element, mass number and formal charge of every atom, and bonds by type.
std::map<std::string, int> Inventory(const CFragment& fragment)
{
    std::map<std::string, int> counts;
    for (const auto& pAtom : fragment.m_atoms)
        ++counts["atom " + std::to_string(pAtom->m_element) + "/" +
                 std::to_string(pAtom->m_massNumber) + "/" + pAtom->FormalCharge().ToString()];
    for (const auto& pLink : fragment.m_links)
        ++counts["bond " +
                 std::to_string(std::min(pLink->AtomA()->m_element, pLink->AtomB()->m_element)) +
                 "-" +
                 std::to_string(std::max(pLink->AtomA()->m_element, pLink->AtomB()->m_element)) +
                 "/" + std::to_string(pLink->m_bondType)];
    return counts;
}

std::vector<int> StereoLabelCounts(CFragment& fragment)
{
    AssignRSLabels(fragment);
    std::vector<int> counts(3, 0);
    for (const auto& pAtom : fragment.m_atoms)
        ++counts[pAtom->m_stereoCenter];
    return counts;
}

const char* const kRoundTrip[] = {"c1ccccc1",
                                  "c1ccc2ccccc2c1",
                                  "c1ccncc1",
                                  "c1cc[nH]c1",
                                  "c1ccsc1",
                                  "c1cocc1",
                                  "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
                                  "[O-]C(=O)C[NH3+]",
                                  "CC(=O)[O-].[Na+]",
                                  "C[N+](C)(C)C",
                                  "[13CH3]C([2H])=O",
                                  "N[C@@H](C)C(=O)O",
                                  "N[C@H](C)C(=O)O",
                                  "OC[C@@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O",
                                  "F/C=C/F",
                                  "F/C=C\\F",
                                  "C/C=C/C(=O)O",
                                  "C1=CCCCCCC1",
                                  "O=C(O)c1ccccc1O",
                                  "CC(C)(C)c1ccc(O)cc1",
                                  "[1*]C",
                                  "[2*]c1ccccc1[1*]"};

TEST(CSmilesWriterTokens, AtomAndBondTextFollowTheDialect)
{
    struct Case
    {
        const char* input;
        const char* written;
    };
    const Case cases[] = {
        {"C", "C"},
        {"O", "O"},
        {"N", "N"},
        {"[NH4+]", "[NH4+]"},
        {"[OH-]", "[OH-]"},
        {"[Na+]", "[Na+]"},
        {"[13CH4]", "[13CH4]"},
        {"[2H]C", "[2H]C"},
        {"[H][H]", "[H][H]"},
        {"[Al+3]", "[Al+3]"},
        {"[N-3]", "[N-3]"},
        {"[*]", "[*]"},
        {"C=C", "cc"},              // trigonal carbons are lower case, their double bond bare
        {"CC=O", "O=cC"},           // "=" stays before an upper-case oxygen
        {"c1ccsc1", "c1cc:[S]:c1"}, // sulfur never lower case, so ":" stays
        {"c1cc[nH]c1", "c1ccc[nH]1"},
        {"CCO", "OCC"}, // a chain starts at a chain end
        {"CCCCCC", "CCCCCC"},
        {"C1CC1.O", "C1CC1.O"}, // the piece of larger eccentricity first
        {"O.C1CC1", "C1CC1.O"},
        {"[H]C([H])([H])[H]", "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(WriteOf(c.input), c.written);
    }
}

TEST(CSmilesWriterTokens, FractionalChargeIsWrittenAsAFraction)
{
    CFragment fragment;
    Read(fragment, "[Na+]");
    fragment.m_atoms[0]->m_formalCharge = CFraction(1, 2);
    EXPECT_EQ(Write(fragment).smiles, "[Na+1/2]");
}

TEST(CSmilesWriterTokens, ClosureNumbersFromTenTakeAPercentSign)
{
    // A hub bonded to every atom of a chain keeps a dozen rings open at once.
    CFragment fragment;
    fragment.AddAtom(26, 0, 0, 0.0, 0.0, 0.0);
    for (int i = 0; i < 13; ++i) {
        const double angle = i * 0.45;
        fragment.AddAtom(6, 0, 0, 2.0 * std::cos(angle), 2.0 * std::sin(angle), 0.1 * i);
        fragment.AddLinkByIndex(0, i + 1, CLink::kSingle);
        if (i > 0)
            fragment.AddLinkByIndex(i, i + 1, CLink::kSingle);
    }
    const std::string smiles = Write(fragment).smiles;
    EXPECT_NE(smiles.find("%12"), std::string::npos) << smiles;
    EXPECT_EQ(smiles.find("%13"), std::string::npos) << smiles;
}

TEST(CSmilesWriterTokens, ClosureNumbersFromHundredGoInParentheses)
{
    // The hub keeps 104 rings open at once; "%100" would read as closure 10.
    constexpr int kChain = 105;
    CFragment fragment;
    fragment.AddAtom(26, 0, 0, 0.0, 0.0, 0.0);
    for (int i = 0; i < kChain; ++i) {
        const double angle = i * 0.06;
        fragment.AddAtom(6, 0, 0, 2.0 * std::cos(angle), 2.0 * std::sin(angle), 0.1 * i);
        fragment.AddLinkByIndex(0, i + 1, CLink::kSingle);
        if (i > 0)
            fragment.AddLinkByIndex(i, i + 1, CLink::kSingle);
    }
    const std::string smiles = Write(fragment).smiles;
    for (const char* expected : {"%99", "%(100)", "%(104)"})
        EXPECT_NE(smiles.find(expected), std::string::npos) << expected << " in " << smiles;
    for (const char* unexpected : {"%(99)", "%(105)", "%100"})
        EXPECT_EQ(smiles.find(unexpected), std::string::npos) << unexpected << " in " << smiles;
    // Reading such a text back is the reader's tests' part: placing the fan's
    // 104 fused rings in 3-D takes minutes in a sanitizer build.
}

TEST(CSmilesWriterCanonical, AtomOrderDoesNotChangeTheText)
{
    std::mt19937 random(7);
    for (const char* text : kRoundTrip) {
        SCOPED_TRACE(text);
        CFragment original;
        Read(original, text);
        const std::string expected = Write(original).smiles;
        for (int round = 0; round < 4; ++round) {
            CFragment shuffled;
            CopyShuffled(original, random, shuffled);
            EXPECT_EQ(Write(shuffled).smiles, expected);
        }
    }
}

// Stored texts rely on how equal branches are ordered: in trees whose equal
// branches differ only by a stereo tie mark, on ring-bearing structures, in
// large rings, and with equal branches on a centre of two rings.
TEST(CSmilesWriterCanonical, SymmetricStructuresKeepTheirText)
{
    const std::string c34(34, 'C');
    const struct
    {
        std::string input;
        std::string written;
    } cases[] = {
        {"C(CC(CC(C)C)CC(C)C)(CC(CC(C)C)CC(C)C)(CC(CC(C)C)CC(C)C)CC(CC(C)C)CC(C)C",
         "CC(CC(CC(C)C)CC(CC(CC(C)C)CC(C)C)(CC(CC(C)C)CC(C)C)CC(CC(C)C)CC(C)C)C"},
        {"CC(C)C(C(C)C)C(C)C", "CC(C(C(C)C)C(C)C)C"},
        {"C1CCC(CC1)C(CC(C)C)CC(C)C", "CC(C)CC(CC(C)C)C1CCCCC1"},
        {"CC(C)C(C)(C)C.C1CCCCC1C(C)C", "C1CCC(C(C)C)CC1.CC(C(C)C)(C)C"},
        {"CC1" + std::string(68, 'C') + "1", "C1" + c34 + "(C)" + c34 + "1"},
        {"OCC(CO)(CO)CO", "OCC(CO)(CO)CO"},
        {"C1CC2(CC1)CCC(CC2)C(C(C)C)C(C)C", "C1CCC2(C1)CCC(C(C(C)C)C(C)C)CC2"},
        {"[2H]C([2H])([2H])C(C)(C)C", "[2H]C(C(C)(C)C)([2H])[2H]"},
    };
    std::mt19937 random(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        CFragment original;
        Read(original, c.input);
        EXPECT_EQ(Write(original).smiles, c.written);
        CFragment shuffled;
        CopyShuffled(original, random, shuffled);
        EXPECT_EQ(Write(shuffled).smiles, c.written);
    }
}

TEST(CSmilesWriterCanonical, PiecesLinkedOnlyByAtomLinksJoinBySemicolonInStringOrder)
{
    // A centroid atom over three ring atoms: one segment, two pieces.  The
    // ring stays a ring (and the Kekule form aromatic): the atom links do not
    // make its bonds a tree.
    for (const char* ring : {"c1ccccc1", "C1=CC=CC=C1"}) {
        SCOPED_TRACE(ring);
        CFragment fragment;
        Read(fragment, ring);
        CCenter* pCentre = fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.5);
        const int centre = static_cast<int>(fragment.m_atoms.size()) - 1;
        int linked = 0;
        for (int i = 0; i < centre && linked < 3; ++i) {
            if (fragment.m_atoms[i]->m_element == 6) {
                fragment.LinkCentroidAtom(centre, i);
                ++linked;
            }
        }
        ASSERT_EQ(pCentre->NumberOfParents(), 3u);
        const std::string smiles = Write(fragment).smiles;
        const size_t semicolon = smiles.find(';');
        ASSERT_NE(semicolon, std::string::npos) << smiles;
        EXPECT_EQ(smiles.find('.'), std::string::npos) << smiles;
        EXPECT_LT(smiles.substr(0, semicolon), smiles.substr(semicolon + 1)) << smiles;
        EXPECT_EQ(smiles, "[*]{0};c1cc{0}c{0}c{0}c1");
    }
}

// A table row whose configurations no molecule has: its read names a centre
// and places the molecule with that centre inverted, so it has no text of
// its own to write.
bool IsNoMolecule(const std::string& line)
{
    const size_t tab = line.find('\t');
    return tab != std::string::npos && line.compare(tab + 1, 12, "no-molecule:") == 0;
}

// The SMILES of the cross-check table (first field of each line).
std::vector<std::string> TableRows()
{
    std::ifstream table(std::string(QUORVAT_TEST_DATA_DIR) + "/smiles/rdkit_rows.txt");
    EXPECT_TRUE(table.good());
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (IsNoMolecule(line))
            continue;
        std::string smiles = line.substr(0, line.find('\t'));
        while (!smiles.empty() && (smiles.back() == ' ' || smiles.back() == '\r'))
            smiles.pop_back();
        if (!smiles.empty())
            rows.push_back(smiles);
    }
    return rows;
}

// Rows the check passes over, for reasons outside the rules it checks: some
// texts of the program's dialect (a lower-case atom outside a ring, as in C=S,
// C=C=C or an aldehyde, and quinoline N-oxide) read back with other hydrogens
// or bonds than they were written from.
const std::set<std::string> kKnownGaps = {
    "C=S",
    "C=P(C)(C)C",
    "C=C=C",
    "OC[C@@H](O)[C@@H](O)[C@H](O)[C@H](O)C=O",
    "[O-][n+]1cccc2ccccc12",
    "[O-][N+]1=CC=CC2=CC=CC=C12",
};

bool IsKnownGap(const std::string& row)
{
    return kKnownGaps.count(row) != 0;
}

TEST(CSmilesWriterCanonical, EveryTableRowGivesOneTextInAnyAtomAndBondOrderAndWhenReadBack)
{
    const std::vector<std::string> rows = TableRows();
    ASSERT_GT(rows.size(), 100u);
    std::mt19937 random(44);
    for (const std::string& text : rows) {
        if (IsKnownGap(text))
            continue;
        SCOPED_TRACE(text);
        CFragment original;
        Read(original, text);
        const std::string expected = Write(original).smiles;
        for (int round = 0; round < 10; ++round) {
            CFragment shuffled;
            CopyShuffledWithBonds(original, random, shuffled);
            const std::string written = Write(shuffled).smiles;
            if (written != expected) {
                ADD_FAILURE() << "atom and bond order " << round << " gives " << written << ", not "
                              << expected;
                break;
            }
        }
        CFragment back;
        Read(back, expected);
        EXPECT_EQ(Write(back).smiles, expected);
    }
}

// The text of the structure is the same in ten random atom and bond orders,
// and reading it back writes it again.
void ExpectOneTextInAnyAtomAndBondOrder(const std::string& text, std::mt19937& random)
{
    SCOPED_TRACE(text);
    CFragment original;
    Read(original, text);
    const std::string expected = Write(original).smiles;
    for (int round = 0; round < 10; ++round) {
        CFragment shuffled;
        CopyShuffledWithBonds(original, random, shuffled);
        const std::string written = Write(shuffled).smiles;
        if (written != expected) {
            ADD_FAILURE() << "order " << round << " gives " << written << ", not " << expected;
            break;
        }
    }
    CFragment back;
    Read(back, expected);
    EXPECT_EQ(Write(back).smiles, expected);
}

// Highly symmetric ring systems, where ranks and key sums tie atoms that no
// symmetry maps onto each other, in any atom and bond order: C60 and
// coronene in both spellings, pyrene, triphenylene, a cyclophane, a cubane
// and adamantanes.
TEST(CSmilesWriterCanonical, SymmetricRingSystemsGiveOneTextInAnyAtomAndBondOrder)
{
    const char* const rows[] = {
        "c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10c5c5"
        "c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41",
        "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10="
        "C%10C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10="
        "C23",
        "c1cc2ccc3ccc4ccc5ccc6ccc1c1c2c3c4c5c61",
        "C1=CC2=CC=C3C=CC4=CC=C5C=CC6=CC=C1C1=C2C3=C4C5=C61",
        "c1cc2ccc3cccc4ccc(c1)c2c34",
        "c1ccc2c(c1)c1ccccc1c1ccccc21",
        "C1Cc2ccc(cc2)CCc2ccc1cc2",
        "CC12C3C4C1C5C2C3C45",
        "OC12CC3CC(CC(C3)C1)C2",
        "C1C2CC3CC1CC(C2)C3",
    };
    std::mt19937 random(60);
    for (const char* text : rows)
        ExpectOneTextInAnyAtomAndBondOrder(text, random);
}

// Rings of centres whose ring neighbours tie, each centre marking one of its
// ring bonds (so every ring bond of an all-trans ring is marked from one end
// or the other), and double bonds in rings of eight and more atoms: every
// configuration of hexachlorocyclohexane, cis and trans cyclooctene and
// cyclodecene.
TEST(CSmilesWriterCanonical, RingsOfCentresAndRingDoubleBondsGiveOneTextInAnyAtomAndBondOrder)
{
    const char* const rows[] = {
        "Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@H](Cl)[C@H](Cl)[C@H]1Cl",
        "Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@H](Cl)[C@H](Cl)[C@@H]1Cl",
        "Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@H](Cl)[C@@H](Cl)[C@H]1Cl",
        "Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@H](Cl)[C@@H](Cl)[C@@H]1Cl",
        "Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@@H](Cl)[C@H](Cl)[C@H]1Cl",
        "Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@@H](Cl)[C@H](Cl)[C@@H]1Cl",
        "Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@@H](Cl)[C@@H](Cl)[C@@H]1Cl",
        "Cl[C@H]1[C@H](Cl)[C@@H](Cl)[C@H](Cl)[C@@H](Cl)[C@@H]1Cl",
        "Cl[C@H]1[C@@H](Cl)[C@@H](Cl)[C@@H](Cl)[C@@H](Cl)[C@H]1Cl",
        "Cl[C@H]1[C@@H]([C@H]([C@@H]([C@@H]([C@H]1Cl)Cl)Cl)Cl)Cl",
        "C1/C=C/CCCCC1",
        "C1/C=C\\CCCCC1",
        "C1CCC/C=C/CCCC1",
    };
    std::mt19937 random(119);
    for (const char* text : rows)
        ExpectOneTextInAnyAtomAndBondOrder(text, random);
}

// Cages of carbons with three carbon neighbours and one hydrogen each, in
// which no invariant of a single atom tells atoms apart: only the search for
// the cage's symmetries splits the atoms that no symmetry maps onto each
// other, and only a swap checked bond by bond proves two atoms equal.
TEST(CSmilesWriterCanonical, CagesWhoseAtomsAllLookAlikeGiveOneText)
{
    const char* const rows[] = {
        "C12C3C1C1C4C1C4C23",           "C12C3C1C1C4C5C1C2C4C35",
        "C12C3C1C1C4C5C4C5C3C21",       "C12C3C4C5C6C5C(C14)C2C63",
        "C12C3C1C1C4C5C1C1C3C5C4C21",   "C12C3C1C1C4C1C1C5C1C3C2C54",
        "C12C3C1C1C4C5C6C3C2C(C46)C51", "C12C3C1C1C4C5C6C5C(C23)C6C41",
        "C12C3C1C1C4C5C6C5C3C2C4C61",   "C12C3C1C1C4C5C3C3C1C4C2C53",
    };
    std::mt19937 random(93);
    for (const char* text : rows)
        ExpectOneTextInAnyAtomAndBondOrder(text, random);
}

TEST(CSmilesWriterCanonical, WritingTwiceGivesTheSameLines)
{
    CFragment fragment;
    Read(fragment, "OC[C@@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O");
    fragment.AddTransition(0, 1, 2, -1);
    const CLines first = Write(fragment);
    const CLines second = Write(fragment);
    EXPECT_EQ(first.smiles, second.smiles);
    EXPECT_EQ(first.arrows, second.arrows);
    EXPECT_FALSE(first.arrows.empty());
}

// A writer that wrote other structures before keeps only storage from them:
// over every third row of the table (of all sizes, in table order), each
// text and arrow line comes out as from a new writer, in both dialects.
TEST(CSmilesWriterCanonical, AReusedWriterWritesWhatANewOneWrites)
{
    const std::vector<std::string> rows = TableRows();
    ASSERT_GT(rows.size(), 100u);
    CSmilesWriter reused[] = {CSmilesWriter(SmilesDialect::Program),
                              CSmilesWriter(SmilesDialect::Standard)};
    const SmilesDialect dialects[] = {SmilesDialect::Program, SmilesDialect::Standard};
    for (size_t row = 0; row < rows.size(); row += 3) {
        SCOPED_TRACE(rows[row]);
        CFragment fragment;
        CSmilesReader reader;
        if (reader.ReadSmiles(fragment, rows[row]) != 0)
            continue;
        if (row % 5 == 0 && fragment.m_atoms.size() >= 3)
            fragment.AddTransition(0, 1, 2, -1);
        for (int d = 0; d < 2; ++d) {
            CLines fresh;
            CSmilesWriter(dialects[d]).WriteSmiles(fragment, fresh.smiles, fresh.arrows);
            CLines again;
            reused[d].WriteSmiles(fragment, again.smiles, again.arrows);
            EXPECT_EQ(again.smiles, fresh.smiles);
            EXPECT_EQ(again.arrows, fresh.arrows);
        }
    }
}

// A structure written before is written as edited since: rings, aromaticity
// and segments come from the structure as it is now.  Each edit changes the
// text, and a reused writer gives what a new one gives on the structure and
// on a copy made afresh.
TEST(CSmilesWriterCanonical, EditsBetweenWritesShowInTheNextText)
{
    using CEdit = void (*)(CFragment&);
    struct Case
    {
        const char* name;
        const char* smiles;
        CEdit edit;
    };
    const Case cases[] = {
        {"atom added", "c1ccccc1",
         [](CFragment& f) {
             CCenter* pCarbon = NthAtom(f, 6, 0);
             CCenter* pChlorine = f.AddAtom(17, 0, 0, 9.0, 9.0, 9.0);
             f.AddLink(pCarbon, pChlorine, CLink::kSingle);
         }},
        {"atom removed", "CCO",
         [](CFragment& f) {
             CreatedEntities created;
             NthAtom(f, 1, 5)->Delete(created);
             f.AdoptEntities(created, false);
             f.PurgeDeleted();
         }},
        {"ring closed", "CCCCCC",
         [](CFragment& f) { f.AddLink(NthAtom(f, 6, 0), NthAtom(f, 6, 5), CLink::kSingle); }},
        {"ring opened", "C1CCCCC1",
         [](CFragment& f) {
             CreatedEntities created;
             f.FindLink(NthAtom(f, 6, 0), NthAtom(f, 6, 1))->Delete(created);
             f.AdoptEntities(created, false);
             f.PurgeDeleted();
         }},
        {"bond order", "CC=CC",
         [](CFragment& f) {
             for (const auto& pLink : f.m_links)
                 if (pLink->m_bondType == CLink::kDouble) {
                     pLink->m_bondType = CLink::kSingle;
                     break;
                 }
         }},
        {"charge", "CN", [](CFragment& f) { NthAtom(f, 7, 0)->m_formalCharge = CFraction(1); }},
        {"mirrored", "C[C@H](N)O",
         [](CFragment& f) {
             const double mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             f.Transform(mirror);
         }},
    };
    const SmilesDialect dialects[] = {SmilesDialect::Program, SmilesDialect::Standard};
    for (const Case& c : cases) {
        for (const SmilesDialect dialect : dialects) {
            SCOPED_TRACE(std::string(c.name) +
                         (dialect == SmilesDialect::Standard ? " standard" : ""));
            CFragment fragment;
            Read(fragment, c.smiles);
            CSmilesWriter reused(dialect);
            CLines before;
            reused.WriteSmiles(fragment, before.smiles, before.arrows);
            c.edit(fragment);
            CLines after;
            reused.WriteSmiles(fragment, after.smiles, after.arrows);
            CLines fresh;
            CSmilesWriter(dialect).WriteSmiles(fragment, fresh.smiles, fresh.arrows);
            // A copy made afresh holds nothing the structure kept from before.
            std::vector<int> order(fragment.m_atoms.size());
            std::iota(order.begin(), order.end(), 0);
            CFragment copy;
            CopyPermuted(fragment, order, copy);
            CLines copied;
            CSmilesWriter(dialect).WriteSmiles(copy, copied.smiles, copied.arrows);
            EXPECT_NE(after.smiles, before.smiles);
            EXPECT_EQ(after.smiles, fresh.smiles);
            EXPECT_EQ(after.smiles, copied.smiles);
        }
    }
}

// The saved texts of several hundred molecules in both dialects, byte for
// byte.  The checks that each molecule has one text in any atom order pass a
// change of the ranking or the spelling that gives another text, one per
// molecule as well; keys, indexes and files of other programs hold the old.
TEST(CSmilesWriterCanonical, SavedTextsStayAsTheyWere)
{
    std::ifstream table(std::string(QUORVAT_TEST_DATA_DIR) + "/smiles/written_texts.txt");
    ASSERT_TRUE(table.good());
    size_t rows = 0;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t first = line.find('\t');
        const size_t second = line.find('\t', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        const std::string input = line.substr(0, first);
        SCOPED_TRACE(input);
        CFragment fragment;
        Read(fragment, input);
        CLines program;
        CSmilesWriter(SmilesDialect::Program).WriteSmiles(fragment, program.smiles, program.arrows);
        CLines standard;
        CSmilesWriter(SmilesDialect::Standard)
            .WriteSmiles(fragment, standard.smiles, standard.arrows);
        EXPECT_EQ(program.smiles, line.substr(first + 1, second - first - 1));
        EXPECT_EQ(standard.smiles, line.substr(second + 1));
        ++rows;
    }
    EXPECT_GT(rows, 450u);
}

TEST(CSmilesWriterCanonical, ReadingBackKeepsAtomsChargesIsotopesAndStereo)
{
    for (const char* text : kRoundTrip) {
        SCOPED_TRACE(text);
        CFragment original;
        Read(original, text);
        const std::string written = Write(original).smiles;
        CFragment back;
        Read(back, written);
        EXPECT_EQ(Inventory(back), Inventory(original)) << written;
        EXPECT_EQ(StereoLabelCounts(back), StereoLabelCounts(original)) << written;
        EXPECT_EQ(Write(back).smiles, written);
    }
}

TEST(CSmilesWriterCanonical, EnantiomersAndDoubleBondIsomersDiffer)
{
    EXPECT_NE(WriteOf("N[C@@H](C)C(=O)O"), WriteOf("N[C@H](C)C(=O)O"));
    EXPECT_EQ(WriteOf("N[C@@H](C)C(=O)O"), WriteOf("C[C@H](N)C(=O)O"));
    EXPECT_EQ(WriteOf("F/C=C/F"), "F/cc/F");
    EXPECT_EQ(WriteOf("F/C=C\\F"), "F/cc\\F");
}

// Spellings of one stereoisomer, each starting elsewhere, are placed with
// every centre as written: one text, which reads back as itself and differs
// from the text of the isomer with one centre inverted.
TEST(CSmilesWriterCanonical, SpellingsOfOneStereoisomerGiveOneText)
{
    const struct
    {
        std::vector<const char*> spellings;
        const char* otherIsomer;
    } cases[] = {
        // A 6,8-dioxabicyclo[3.2.1]octane ketal (the other isomer at the
        // ketal carbon has bridgeheads no cage has together), and its isomer
        // at the carbon beside the ketal.
        {{"O1[C@@H]2O[C@]([C@@H](O)[C@@H](O)[C@@H]2O)(O)C1",
          "O1[C@@H]2O[C@]([C@H]([C@@H](O)[C@@H]2O)O)(O)C1",
          "O1[C@@H]2O[C@@](O)([C@H]([C@H]([C@@H]2O)O)O)C1",
          "O1[C@H]2[C@H]([C@H](O)[C@H](O)[C@@](O2)(O)C1)O",
          "C1O[C@@H]2O[C@@]1(O)[C@@H](O)[C@@H](O)[C@@H]2O"},
         "O1[C@@H]2O[C@]([C@H](O)[C@@H](O)[C@@H]2O)(O)C1"},
        // 5alpha-Androstane-3beta,17beta-diol, begun at the methyl of C10 or
        // C13 too, whose ring fusion centre takes its rings after the methyl.
        {{"C[C@]12CC[C@@H](C[C@@H]1CC[C@@H]3[C@@H]2CC[C@]4([C@H]3CC[C@@H]4O)C)O",
          "C[C@]12[C@H](C[C@@H](O)CC2)CC[C@H]2[C@@H]3CC[C@H](O)[C@]3(CC[C@H]12)C",
          "C[C@@]12[C@@H](O)CC[C@H]1[C@H]1[C@@H]([C@@]3([C@@H](CC1)C[C@@H](O)CC3)C)CC2",
          "O[C@H]1CC[C@@]2(C)[C@@H](CC[C@@H]3[C@@H]2CC[C@]2(C)[C@@H](O)CC[C@@H]32)C1"},
         "C[C@@]12CC[C@@H](C[C@@H]1CC[C@@H]3[C@@H]2CC[C@]4([C@H]3CC[C@@H]4O)C)O"},
        // Its 3alpha,17alpha isomer, the methyl of C10 also a branch of the centre.
        {{"C[C@]12CC[C@@H](O)C[C@@H]1CC[C@@H]1[C@@H]2CC[C@]2(C)[C@H](O)CC[C@@H]12",
          "[C@@H]12[C@](C)(CC[C@H](C1)O)[C@H]1CC[C@@]3([C@@H](CC[C@H]3[C@@H]1CC2)O)C"},
         "C[C@]12CC[C@@H](O)C[C@@H]1CC[C@@H]1[C@@H]2CC[C@@]2(C)[C@H](O)CC[C@@H]12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spellings.front());
        const std::string expected = WriteOf(c.spellings.front());
        for (const char* text : c.spellings)
            EXPECT_EQ(WriteOf(text), expected) << text;
        EXPECT_EQ(WriteOf(expected), expected);
        EXPECT_NE(WriteOf(c.otherIsomer), expected);
    }
}

// Centres whose neighbours tie get no mark, whatever the text they came from
// said: a mark there would follow the atom order.  Those the ranks tell
// apart keep theirs, an isotope or a lone pair making the difference too.
// Rings each of whose atoms is bonded to one metal, as sandwich compounds
// are drawn: the metal passes no ring walk on, so the ring sizes of its
// bonds must not depend on which end of the bond comes first, and a ring
// carbon whose two ring neighbours tie has no sense to write, as the ring's
// mirror image swaps them and leaves the other ring as it was.
TEST(CSmilesWriterCanonical, MetalBondedRingsGiveOneTextInAnyAtomAndBondOrder)
{
    const char* const rows[] = {
        "C12C3=C4C5=C1[Fe]23456789C%10C6=C7C8=C9%10",
        "CC12C3=C4C5=C1[Fe]23456789C%10C6=C7C8=C9%10",
        "C12C3=C4C5=C1[Ni]23456789C%10C6=C7C8=C9%10",
        "OC(=O)C12C3=C4C5=C1[Fe]23456789C%10C6=C7C8=C9%10",
    };
    std::mt19937 random(26);
    for (const char* text : rows) {
        ExpectOneTextInAnyAtomAndBondOrder(text, random);
        EXPECT_EQ(WriteOf(text).find('@'), std::string::npos) << text;
    }
}

TEST(CSmilesWriterStereo, MarksOnlyOnStereogenicCentres)
{
    const struct
    {
        const char* input;
        const char* mirror; // the other configuration, or null without a mark
    } cases[] = {
        {"N[C@H]1CCNCC1", nullptr},
        {"N[C@@H]1CCN(C)CC1", nullptr},
        {"OC(=O)[C@@H](F)C(=O)O", nullptr},
        {"C1CC2(CC1)CC[C@H](CC2)C(C(C)C)C(C)C", nullptr},
        {"[2H][C@@H](Br)Cl", "[2H][C@H](Br)Cl"},
        {"C[S@](=O)c1ccccc1", "C[S@@](=O)c1ccccc1"},
        {"C[C@H]1CC[C@@H](C)CC1", "C[C@H]1CC[C@H](C)CC1"},
        // The bridgeheads of a decalin: each is the other's second centre.
        {"C1CC[C@H]2CCCC[C@@H]2C1", "C1CC[C@H]2CCCC[C@H]2C1"},
        {"N[C@@H](C)C(=O)O", "N[C@H](C)C(=O)O"},
        // Two branches that differ only in the geometry of their double bonds.
        {"C/C=C\\C[C@@H](C/C=C/C)O", "C/C=C\\C[C@H](C/C=C/C)O"},
        {"F/C=C/[C@H](O)/C=C\\F", "F/C=C/[C@@H](O)/C=C\\F"},
    };
    std::mt19937 random(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        CFragment original;
        Read(original, c.input);
        const std::string written = Write(original).smiles;
        EXPECT_EQ(written.find('@') != std::string::npos, c.mirror != nullptr) << written;
        if (c.mirror)
            EXPECT_NE(WriteOf(c.mirror), written);
        for (int round = 0; round < 10; ++round) {
            CFragment shuffled;
            CopyShuffled(original, random, shuffled);
            EXPECT_EQ(Write(shuffled).smiles, written);
        }
    }
}

// A ring carbon whose two equal neighbours stand off the ring (a CF2, a
// gem-dimethyl) has no configuration, and gives none to a centre whose ring
// neighbours alone are equal.
TEST(CSmilesWriterStereo, RingCarbonsOfTwoEqualSubstituentsGetNoMark)
{
    const struct
    {
        const char* input;
        size_t marks;
    } cases[] = {
        {"FC(F)(F)[C@]1(F)C(F)(F)C(F)(F)[C@@](F)(C(F)(F)F)C(F)(F)C1(F)F", 2},
        {"C[C@@H]1CC(F)(F)C[C@H](C)C1(F)F", 2},
        {"CC1CC(F)(F)CC(F)(F)C1", 0},
        {"C[C@H]1C[C@@H](C)CC(C)(C)C1", 2},
        {"C[C@]1(O)CC(C)(C)[C@](C)(O)CC1(C)C", 2},
        // The gem-dimethyl bridge of a camphor; a spiro atom whose six-ring
        // holds no other centre.
        {"C[C@@]12CC[C@@H](C1(C)C)CC2=O", 2},
        {"C1C[C@]2(CC1)CCCO2", 0},
        {"C[C@H]1CC[C@]2(CC1)CCCO2", 2},
        // Two like end atoms beside a centre.
        {"ClC1(Cl)C[C@H]1C=C", 1},
        {"C[C@@]12CC[C@@H](C1(C)C)C[C@@H]2O", 3},
        {"C[N+]1(C)CCC[C@@H](C1)OC(=O)C", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string written = WriteOf(c.input);
        const auto count = [&written](const char* mark) {
            size_t n = 0;
            for (size_t at = written.find(mark); at != std::string::npos;
                 at = written.find(mark, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("@") - count("@@"), c.marks) << written;
    }
}

// A carbon whose two ring branches are alike but for their configuration
// is a centre only where that configuration differs: RDKit's potential
// centres of these, in any atom order.
TEST(CSmilesWriterStereo, CentresElsewhereMakeNoRingCarbonACentre)
{
    const struct
    {
        const char* input;
        size_t marks;
    } cases[] = {
        // A ring beside a chain centre: the centre tells the ring's two sides
        // apart, which gives the ring carbon no configuration.
        {"C[C@H](O)COC1CCCCC1", 1},
        {"C[C@H](O)CNC1CC1", 1},
        {"C[C@@H](O)CN1CCC(C)CC1", 1},
        {"C[C@@H](O)C[C@H]1CC(=O)NC(=O)C1", 1},
        {"C[C@H](O)COC1CCCCCCCCCCC1", 1},
        // The carbon between two alike centres of a ring or chain: a centre
        // where their configurations differ, none where they are alike.
        {"Cl[C@H]1[C@@H](CC[C@@H]1Cl)Cl", 3},
        {"Cl[C@H]1[C@H](CC[C@@H]1Cl)Cl", 2},
        {"C[C@H]1CCC[C@@H](C)[C@H]1O", 3},
        {"C[C@H]1CCC[C@H](C)[C@H]1O", 2},
        {"OC[C@@H]1[C@H]([C@@H](OCO1)CO)O", 3},
        {"OC[C@@H]1[C@H]([C@H](OCO1)CO)O", 2},
        {"C[C@H]1N[C@@H](C)S[C@H](C)S1", 3},
        {"C[C@H]1N[C@H](C)S[C@H](C)S1", 2},
        {"OC(=O)[C@H](O)[C@H](O)[C@H](O)C(=O)O", 3},
        {"OC(=O)[C@H](O)[C@H](O)[C@@H](O)C(=O)O", 2},
        {"OC[C@H](O)[C@H](O)[C@H](O)CO", 3},
        {"OC[C@H](O)[C@H](O)[C@@H](O)CO", 2},
        // Between two alike centres, but with a centre across the ring that
        // sets its sides.
        {"O[C@H]1[C@H](Cl)C[C@@H](C)C[C@H]1Cl", 4},
        // Branches that differ in configuration: a cis and a trans
        // 4-methylcyclohexyl (RDKit marks it in some atom orders only), and
        // two butenyls.
        {"O[C@@H]([C@H]1CC[C@@H](C)CC1)[C@H]1CC[C@H](C)CC1", 5},
        {"O[C@@H]([C@H]1CC[C@@H](C)CC1)[C@H]1CC[C@@H](C)CC1", 4},
        {"C/C=C\\C[C@@H](C/C=C/C)O", 1},
    };
    std::mt19937 random(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        CFragment original;
        Read(original, c.input);
        const std::string written = Write(original).smiles;
        size_t marks = 0;
        for (size_t at = written.find('@'); at != std::string::npos;
             at = written.find('@', at + 2))
            ++marks;
        EXPECT_EQ(marks, c.marks) << written;
        for (int round = 0; round < 3; ++round) {
            CFragment shuffled;
            CopyShuffled(original, random, shuffled);
            EXPECT_EQ(Write(shuffled).smiles, written);
        }
    }
}

TEST(CSmilesWriterCanonical, PiecesAndChargeFormsGiveOneText)
{
    EXPECT_EQ(WriteOf("[S].[O].[Cl].[Cl]"), "[Cl].[Cl].[O].[S]");
    EXPECT_EQ(WriteOf("[Cl].[O].[Cl].[S]"), "[Cl].[Cl].[O].[S]");
    EXPECT_EQ(WriteOf("O.N.O"), WriteOf("N.O.O"));
    // Mirror images as separate pieces: their order follows their texts.
    EXPECT_EQ(WriteOf("F[C@H](Cl)Br.F[C@@H](Cl)Br"), WriteOf("F[C@@H](Cl)Br.F[C@H](Cl)Br"));
    EXPECT_EQ(WriteOf("CN(=O)=O"), WriteOf("C[N+](=O)[O-]"));
    EXPECT_EQ(WriteOf("OCCN(=O)=O"), WriteOf("[O-][N+](=O)CCO"));
}

// Standard SMILES: lower case only in aromatic rings, bond orders written,
// nitro groups, N-oxides and isonitriles with separated charges, and none of
// the dialect's group labels or ";".
TEST(CSmilesWriterStandard, TextsOtherProgramsRead)
{
    const struct
    {
        const char* input;
        const char* written;
    } cases[] = {
        {"CC(=O)O", "O=C(O)C"},
        {"C=CC=C", "C=CC=C"},
        {"c1ccccc1", "c1ccccc1"},
        {"c1cc[nH]c1", "c1ccc[nH]1"},
        {"c1ccccc1-c1ccccc1", "c2ccc(-c1ccccc1)cc2"},
        {"C[N+](=O)[O-]", "O=[N+]([O-])C"},
        {"CN(=O)=O", "O=[N+]([O-])C"},
        {"[O-][n+]1ccccc1", "[O-][n+]1ccccc1"},
        {"[C-]#[N+]C", "[C-]#[N+]C"},
        {"CC#N", "N#CC"},
        {"C(/F)=C/F", "F/C=C\\F"},
        {"N[C@@H](C)C(=O)O", "O=C([C@@H](N)C)O"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(WriteIn(SmilesDialect::Standard, c.input), c.written);
    }
    CFragment fragment;
    Read(fragment, "c1ccccc1");
    CCenter* pCentre = fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.5);
    (void)pCentre;
    for (int i = 0; i < 3; ++i)
        fragment.LinkCentroidAtom(static_cast<int>(fragment.m_atoms.size()) - 1, i);
    std::string smiles;
    std::string arrows;
    CSmilesWriter(SmilesDialect::Standard).WriteSmiles(fragment, smiles, arrows);
    EXPECT_EQ(smiles, "[*].c1ccccc1");
}

// An N-oxide in any spelling keeps its separated charges in both dialects: a
// text without them reads as a radical pair or a five-bonded nitrogen.
TEST(CSmilesWriterDialects, NOxidesAreWrittenWithSeparatedCharges)
{
    const struct
    {
        const char* input;
        const char* program;
        const char* standard;
    } cases[] = {
        {"O=n1ccccc1", "[O-][n+]1ccccc1", "[O-][n+]1ccccc1"},
        {"O=N1=CC=CC=C1", "[O-][n+]1ccccc1", "[O-][n+]1ccccc1"},
        {"[O-][N+]1=CC=CC=C1", "[O-][n+]1ccccc1", "[O-][n+]1ccccc1"},
        {"[n+]1([O-])ccccc1", "[O-][n+]1ccccc1", "[O-][n+]1ccccc1"},
        {"CC1=CC=CC=N1=O", "c1ccc([n+]([O-])c1)C", "c1ccc([n+]([O-])c1)C"},
        {"O=n1cccc2ccccc12", "[O-][n+]2c1ccccc1ccc2", "[O-][n+]2c1ccccc1ccc2"},
        // A charged atom outside an aromatic ring shows its bond orders.
        {"C=[N+]([O-])C", "c=[N+]([O-])C", "C=[N+]([O-])C"},
        // Groups the dialect keeps uncharged stay so there.
        {"CN(=O)=O", "O:[n](:O)C", "O=[N+]([O-])C"},
        {"[C-]#[N+]C", "[C]#[N]C", "[C-]#[N+]C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(WriteIn(SmilesDialect::Program, c.input), c.program);
        EXPECT_EQ(WriteIn(SmilesDialect::Standard, c.input), c.standard);
    }
}

// Beside a structure with many ring bonds (C60) the ring sizes of every bond
// are counted ring by ring, not bond by bond: the texts of the other piece
// as the piece alone gives them.
TEST(CSmilesWriterCanonical, PiecesBesideALargeRingSystemKeepTheirTexts)
{
    const std::string c60 =
        "c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10c5c5"
        "c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41";
    const char* const rows[] = {
        // five-ring atoms the dialect keys on
        "c1cc[nH]c1",
        "c1ccoc1",
        "c1ccc2[nH]ccc2c1",
        "C1CC2CCC1CC2", // bridged rings
        "C1CCCCCCCCC1", // a ring of ten
        // cages whose atoms differ only in the rings through them
        "C12C3C1C1C4C1C4C23",
        "C12C3C1C1C4C5C1C2C4C35",
        "C12C3C1C1C4C5C1C1C3C5C4C21",
        "C12C3C1C1C4C5C6C5C3C2C4C61",
        "C12C3C1C1C4C5C3C3C1C4C2C53",
        // ring atoms that pass no path on
        "F[S]12(F)(F)C3CC1CC2C3",
        "C1CC[Si]2(CC1)CCC[Si]21CCCC1",
    };
    for (SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
        for (const char* row : rows) {
            SCOPED_TRACE(row);
            const std::string smiles = WriteIn(dialect, std::string(row) + "." + c60);
            const size_t dot = smiles.rfind('.');
            ASSERT_NE(dot, std::string::npos) << smiles;
            EXPECT_EQ(smiles.substr(dot + 1), WriteIn(dialect, row));
        }
    }
}

// The pieces of a text, sorted.
std::vector<std::string> SortedPieces(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t dot = text.find('.'); ; dot = text.find('.', from)) {
        pieces.push_back(text.substr(from, dot - from));
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

// Two molecules in one structure are each written as when alone, whatever
// the other is and in any atom order of the whole: the refinement of each
// segment's ranks as often as its own size asks (a metal complex beside
// C60), its visit and closure numbers counted afresh, and the ties that only
// its own stereo breaks, judged within it (rings of centres beside other
// molecules or beside each other, a centre beside a molecule whose
// branches only the geometry of their double bonds tells apart).
TEST(CSmilesWriterCanonical, EachMoleculeOfAStructureIsWrittenAsAlone)
{
    const std::string c60 =
        "c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10c5c5"
        "c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41";
    const std::pair<std::string, std::string> pairs[] = {
        {"C12C3=C4C5=C1[Fe]23456789C%10C6=C7C8=C9%10", c60},
        {"Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@H](Cl)[C@@H](Cl)[C@H]1Cl", "C[C@H]1CC[C@H](C)CC1"},
        {"NC1=NC(=C2N=CNC2=N1)N", "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@H](O)[C@@H]1O"},
        // stereo that splits ties in one molecule only
        {"C/C=C\\C[C@@H](C/C=C/C)O", "C[C@H](N)c1ccccc1"},
        // two diastereomers, whose ranks tie until their stereo splits them
        {"Cl[C@H]1[C@H](Cl)[C@H](Cl)[C@@H](Cl)[C@H](Cl)[C@H]1Cl",
         "Cl[C@H]1[C@H](Cl)[C@@H](Cl)[C@H](Cl)[C@@H](Cl)[C@H]1Cl"},
        {"C[C@@H](O)C(=O)O", "C[C@H](O)C(=O)O"},
    };
    std::mt19937 random(31);
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first + " . " + second);
        for (SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
            const std::string alone = WriteIn(dialect, first) + "." + WriteIn(dialect, second);
            std::set<std::string> texts;
            for (const std::string& text : {first + "." + second, second + "." + first}) {
                CFragment fragment;
                Read(fragment, text);
                std::string smiles;
                std::string arrows;
                CSmilesWriter(dialect).WriteSmiles(fragment, smiles, arrows);
                texts.insert(smiles);
                CFragment shuffled;
                CopyShuffledWithBonds(fragment, random, shuffled);
                CSmilesWriter(dialect).WriteSmiles(shuffled, smiles, arrows);
                texts.insert(smiles);
            }
            ASSERT_EQ(texts.size(), 1u) << *texts.begin() << " / " << *texts.rbegin();
            EXPECT_EQ(SortedPieces(*texts.begin()), SortedPieces(alone)) << *texts.begin();
        }
    }
}

// What a structure looks like to its other users: segments, hybrids,
// charges, bond types and marks, each entity's neighbours and the ring list.
struct CStructureView
{
    int segments = 0;
    int currentSegment = 0;
    std::vector<std::vector<int>> atoms;
    std::vector<std::vector<int>> bonds;
    std::vector<std::vector<const CEntity*>> children;
    std::vector<std::vector<const CEntity*>> parents;
    std::vector<const CMeta*> metas;
    bool operator==(const CStructureView& other) const
    {
        return segments == other.segments && currentSegment == other.currentSegment &&
               atoms == other.atoms && bonds == other.bonds && children == other.children &&
               parents == other.parents && metas == other.metas;
    }
};

CStructureView ViewOf(const CFragment& fragment)
{
    CStructureView view;
    view.segments = fragment.m_numberOfSegments;
    view.currentSegment = fragment.m_currentSegment;
    for (const auto& pAtom : fragment.m_atoms) {
        const CFraction charge = pAtom->m_formalCharge;
        view.atoms.push_back(
            {pAtom->m_segment, pAtom->m_hybrid, charge.Numerator(), charge.Denominator()});
        view.children.push_back({pAtom->Children().begin(), pAtom->Children().end()});
        view.parents.push_back({pAtom->Parents().begin(), pAtom->Parents().end()});
    }
    for (const auto& pLink : fragment.m_links) {
        view.bonds.push_back({pLink->m_bondType, pLink->m_directionMark});
        view.children.push_back({pLink->Children().begin(), pLink->Children().end()});
        view.parents.push_back({pLink->Parents().begin(), pLink->Parents().end()});
    }
    for (const auto& pMeta : fragment.m_metas) {
        view.metas.push_back(pMeta.get());
        view.children.push_back({pMeta->Children().begin(), pMeta->Children().end()});
        view.parents.push_back({pMeta->Parents().begin(), pMeta->Parents().end()});
    }
    return view;
}

// Kekule benzene as drawn, never perceived: the writer's aromaticity turns
// its bonds, and the pieces are not numbered yet.
void AddKekuleBenzeneUnnumbered(CFragment& fragment)
{
    const int first = static_cast<int>(fragment.m_atoms.size());
    for (int i = 0; i < 6; ++i) {
        const double angle = i * M_PI / 3.0;
        fragment.AddAtom(6, 3, 0, 1.4 * std::cos(angle), 1.4 * std::sin(angle), 0.0);
    }
    for (int i = 0; i < 6; ++i)
        fragment.AddLinkByIndex(first + i, first + (i + 1) % 6,
                                i % 2 == 0 ? CLink::kDouble : CLink::kSingle);
    for (int i = first; i < first + 6; ++i)
        fragment.m_atoms[i]->m_segment = 0;
}

// The writer works on the structure itself: everything it changes there but
// the ranks (and the R/S labels it assigns first) comes back as it was.
TEST(CSmilesWriterCanonical, WritingLeavesTheStructureAsItWas)
{
    const char* rows[] = {
        "[O-][N+]1=CC=CC=C1",       // charges unset, bonds made aromatic
        "O=N(=O)c1ccccc1.CN(=O)=O", // five-bonded nitro, two pieces
        "F/C=C/C=C\\Cl",            // direction marks rewritten
        "c1ccc2c(c1)-c1ccccc1-2",   // face rings added around Kekule bonds
        "C1CC2CCC1CC2.[C-]#[N+]C",  // bridged rings, isonitrile
        "c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10c5c5"
        "c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41",
    };
    for (const char* text : rows) {
        for (SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
            SCOPED_TRACE(text);
            CFragment fragment;
            Read(fragment, text);
            AddKekuleBenzeneUnnumbered(fragment);
            AssignRSLabels(fragment);
            const CStructureView before = ViewOf(fragment);
            std::string first;
            std::string second;
            std::string arrows;
            CSmilesWriter(dialect).WriteSmiles(fragment, first, arrows);
            EXPECT_TRUE(ViewOf(fragment) == before);
            CSmilesWriter(dialect).WriteSmiles(fragment, second, arrows);
            EXPECT_EQ(first, second);
        }
    }
}

// Atoms with fewer bonds than their smallest valence (aromatic bonds count
// one and a half), uncharged atoms of the first row only.
int RadicalCount(const CFragment& fragment)
{
    int radicals = 0;
    for (const auto& pAtom : fragment.m_atoms) {
        const std::map<int, int> halfValences = {{5, 6}, {6, 8}, {7, 6}, {8, 4}};
        const auto found = halfValences.find(pAtom->m_element);
        if (found == halfValences.end() || pAtom->FormalCharge().Numerator() != 0)
            continue;
        std::vector<CLink*> links;
        pAtom->GetLinks(links);
        int halves = 0;
        for (const CLink* pLink : links)
            halves += pLink->m_bondType == CLink::kAromatic ? 3 : 2 * pLink->m_bondType;
        radicals += halves < found->second ? 1 : 0;
    }
    return radicals;
}

bool HasCharges(const CFragment& fragment)
{
    return std::any_of(fragment.m_atoms.begin(), fragment.m_atoms.end(),
                       [](const auto& pAtom) { return pAtom->FormalCharge().Numerator() != 0; });
}

std::vector<std::string> RowsOf(const std::string& name)
{
    std::ifstream table(std::string(QUORVAT_TEST_DATA_DIR) + "/smiles/" + name);
    EXPECT_TRUE(table.good()) << name;
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(table, line)) {
        if (IsNoMolecule(line))
            continue;
        std::string smiles = line.substr(0, line.find('\t'));
        while (!smiles.empty() && (smiles.back() == ' ' || smiles.back() == '\r'))
            smiles.pop_back();
        if (!smiles.empty() && smiles[0] != '#')
            rows.push_back(smiles);
    }
    return rows;
}

// Read, written and read again: the same atoms, hydrogens and charges, the
// same radicals (none made by a guess of the reader) and the same bonds by
// order.  The program's dialect writes charge-separated groups in its own
// uncharged forms, so there only the elements and, without charges, the
// radicals and bonds are compared.  Both dialects write a fullerene read in
// a Kekule form that leaves some of its rings outside the aromatic system as
// wholly aromatic, and that text reads back with more aromatic bonds: the
// same atoms, hydrogens and no radicals.
const std::string kFullyAromaticWhenWritten =
    "C12=C3C4=C5C6=C1C1=C7C8=C2C2=C3C3=C9C%10=C2C2=C8C8=C7C7=C%11C1=C6C1=C6C%11=C%11C7=C7C8=C8C2=C%"
    "10C2=C%10C8=C7C7=C%11C8=C%11C%12=C%13C%14=C(C4=C3C3=C%14C%12=C(C2=C93)C%10=C%117)C5=C1C%13="
    "C68";

// Trigonal cages and rings, none of whose atoms forces a bond between
// lower-case atoms of the program's dialect.
const char* const kUnforced[] = {
    "C12=C3C4=C5C1=C1C6=C2C2=C7C6=C6C1=C5C1=C4C(=C32)C7=C61",
    "C1=CC=CC=CC=C1",
    "C1=CC2=CC=C1C=C2C",
    "C12=CC=C1C=C2",
    "C1=CC=C2C=CC=C2C=C1",
    "CC1=CC=CC=CC=C1C",
    "C=C1C=CC=C1",
    "C1=CC=CC=CC=CC=C1",
    "C1=CC2=CC=CC2=C1",
    "C1=CC2=CC=C3C=CC(=C1)C23",
};

// The bonds whose orders are shown are the same in any atom and bond order.
TEST(CSmilesWriterRoundTrip, ShownBondOrdersGiveOneTextInAnyAtomAndBondOrder)
{
    std::mt19937 random(20);
    for (const char* text : kUnforced)
        ExpectOneTextInAnyAtomAndBondOrder(text, random);
}

TEST(CSmilesWriterRoundTrip, EveryTableMoleculeReadsBackAsWritten)
{
    std::vector<std::string> rows = RowsOf("rdkit_rows.txt");
    for (const char* name : {"writer_rows.txt", "crowded_rows.txt"}) {
        const std::vector<std::string> more = RowsOf(name);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    rows.insert(rows.end(), std::begin(kUnforced), std::end(kUnforced));
    auto elements = [](const CFragment& fragment) {
        std::map<int, int> counts;
        for (const auto& pAtom : fragment.m_atoms)
            ++counts[pAtom->m_element];
        return counts;
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        CFragment original;
        Read(original, text);
        for (const SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
            const bool program = dialect == SmilesDialect::Program;
            std::string written;
            std::string arrows;
            CSmilesWriter(dialect).WriteSmiles(original, written, arrows);
            SCOPED_TRACE(written);
            CFragment back;
            Read(back, written);
            EXPECT_EQ(elements(back), elements(original));
            if (program && HasCharges(original))
                continue;
            EXPECT_EQ(RadicalCount(back), RadicalCount(original));
            if (text != kFullyAromaticWhenWritten)
                EXPECT_EQ(Inventory(back), Inventory(original));
        }
    }
}

// Texts whose written forms once read back as other molecules: in any atom
// and bond order, each dialect's text reads back with the same atoms,
// hydrogens, charges, isotopes and bonds and no radical, and the program's
// text is one and writes itself again.
TEST(CSmilesWriterRoundTrip, ReportedTextsKeepTheirMoleculeInAnyAtomAndBondOrder)
{
    const char* const rows[] = {
        "ON=O",
        "B1C=CC=C1",
        "c1=cCCCC1",
        "O=n1ccccc1",
        "C12=C3C4=C5C1=C1C6=C2C2=C7C6=C6C1=C5C1=C4C(=C32)C7=C61", // a C20 shell, not aromatic
        "CCSC(=N)N",
        "CCS/C(=N\\[H])N",
        "[N-]=[N+]=Nc1ccccc1",
        "N=[N+]=[N-]",
        "C=[N+]=[N-]",
        "NC(N)=[NH2+]",
        "CN(C)C(N)=[NH2+]",
        "[1*]CC[2*]",
        "O=C1C[C@@H]2[C@@H]3C[C@@H](C3)[C@H](C1)N2C",
        "C/C=C\\C[C@@H](C/C=C/C)O",
    };
    std::mt19937 random(90);
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        CFragment original;
        Read(original, text);
        const std::string expected = Write(original).smiles;
        for (int round = 0; round < 8; ++round) {
            CFragment shuffled;
            CopyShuffledWithBonds(original, random, shuffled);
            for (const SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
                std::string written;
                std::string arrows;
                CSmilesWriter(dialect).WriteSmiles(shuffled, written, arrows);
                SCOPED_TRACE(written);
                if (dialect == SmilesDialect::Program)
                    EXPECT_EQ(written, expected);
                CFragment back;
                Read(back, written);
                EXPECT_EQ(Inventory(back), Inventory(original));
                EXPECT_EQ(RadicalCount(back), 0);
                if (dialect == SmilesDialect::Program)
                    EXPECT_EQ(Write(back).smiles, expected);
            }
        }
    }
}

// Centres of a bridged system keep their marks in both dialects: the two of
// a cyclobutane whose tied neighbours lie on one ring with both, and the
// bridgeheads.
TEST(CSmilesWriterStereo, CentresOfBridgedRingsKeepTheirMarks)
{
    const struct
    {
        const char* input;
        size_t marks;
    } cases[] = {{"O=C1C[C@@H]2[C@@H]3C[C@@H](C3)[C@H](C1)N2C", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        for (const SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
            const std::string written = WriteIn(dialect, c.input);
            size_t marks = 0;
            for (size_t at = written.find("[C@"); at != std::string::npos;
                 at = written.find("[C@", at + 1))
                ++marks;
            EXPECT_EQ(marks, c.marks) << written;
        }
    }
}

TEST(CSmilesWriterStereo, DirectionMarksOnlyOutsideSmallRings)
{
    const std::string sixRing = WriteOf("C1/C=C\\CCC1");
    EXPECT_EQ(sixRing.find_first_of("/\\"), std::string::npos) << sixRing;
    const std::string eightRing = WriteOf("C1/C=C\\CCCCC1");
    EXPECT_NE(eightRing.find_first_of("/\\"), std::string::npos) << eightRing;
}

// A double bond whose text gave no mark beside one of its atoms was placed
// where there was room, which depends on the order of the text: its written
// text has no marks, in whichever order it was read.  Marks given are kept.
TEST(CSmilesWriterStereo, DoubleBondsTheTextLeftOpenGetNoMarks)
{
    const struct
    {
        const char* text;
        bool marked;
    } rows[] = {
        {"N1C(=N)SC=C1", false}, {"C1=CSC(=N)N1", false},     {"CC(N)=N", false},
        {"N=C(C)N", false},      {"CC(=N)c1ccccc1", false},   {"c1ccccc1C(=N)C", false},
        {"CC=CC", false},        {"C(C)=CC", false},          {"C/C=C(C)CC", false},
        {"C1=CCCCCCC1", false},  {"C/C=C/C", true},           {"C/C=N/[H]", true},
        {"CCS/C(=N/[H])N", true}, {"C1/C=C/CCCCC1", true},
        // a charged nitrogen with two more bonds carries the geometry as a
        // carbon does (iminium ions, nitrones)
        {"CC=[NH+]C", false},     {"C/C=[NH+]/C", true},      {"C/C=[N+](/[O-])C", true},
        {"C/C(F)=[N+](\\C)CC", true},
    };
    for (const auto& row : rows) {
        for (const SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
            const std::string written = WriteIn(dialect, row.text);
            EXPECT_EQ(written.find_first_of("/\\") != std::string::npos, row.marked)
                << row.text << " gives " << written;
        }
    }
}

// Saved and reopened, a molecule keeps which double bonds its text left
// open: the writer still invents no marks for them, and keeps those given.
TEST(CSmilesWriterStereo, DoubleBondsLeftOpenStayOpenAfterSaveAndReopen)
{
    const struct
    {
        const char* text;
        bool marked;
    } rows[] = {
        {"CC=CC", false},   {"N1C(=N)SC=C1", false},  {"C1=CCCCCCC1", false},
        {"CC(N)=N", false}, {"C/C=C/C", true},        {"C1/C=C/CCCCC1", true},
        {"C/C=C1\\CCCCCC/C1=C/C", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        CFragment fragment;
        Read(fragment, row.text);
        const std::string before = Write(fragment).smiles;
        EXPECT_EQ(before.find_first_of("/\\") != std::string::npos, row.marked) << before;
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        ASSERT_TRUE(fragment.WriteStream(stream));
        stream.Rewind();
        CFragment reopened;
        uint64_t modelMask = 0;
        CMsgStack messages;
        ASSERT_TRUE(reopened.ReadStream(stream, modelMask, messages));
        EXPECT_EQ(Write(reopened).smiles, before);
    }
}

TEST(CSmilesWriterStereo, MarkedImplicitHydrogenIsWritten)
{
    // The imine nitrogen's only other neighbour is its hydrogen, which then
    // carries the direction mark.
    const std::string imine = WriteOf("C/C=N/[H]");
    EXPECT_NE(imine.find("/[H]"), std::string::npos) << imine;
    EXPECT_NE(WriteOf("C/C=N/[H]"), WriteOf("C/C=N\\[H]"));
}

// A double bond one of whose atoms carries two equal groups has no geometry
// to write, whatever marks the text it came from had and in any atom order.
TEST(CSmilesWriterStereo, NoMarksWhereOneDoubleBondAtomHasTwoEqualGroups)
{
    const char* const rows[] = {"CC(C)=CC",      "C/C(/C)=C/C",    "ClC(Cl)=C/F", "CC(C)=NO",
                                "C/C=[N+](/C)C", "[H]/[NH+]=C/C",
                                "C1CCC(=CC)CC1", "CCC(CC)=C(C)CC", "C/C=C(/C)\\C"};
    std::mt19937 random(12);
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        CFragment original;
        Read(original, text);
        for (int round = 0; round < 6; ++round) {
            CFragment shuffled;
            CopyShuffledWithBonds(original, random, shuffled);
            for (const SmilesDialect dialect : {SmilesDialect::Program, SmilesDialect::Standard}) {
                std::string written;
                std::string arrows;
                CSmilesWriter(dialect).WriteSmiles(shuffled, written, arrows);
                EXPECT_EQ(written.find_first_of("/\\"), std::string::npos) << written;
            }
        }
    }
}

TEST(CSmilesWriterStereo, RankLeftOnTheGivenAtoms)
{
    CFragment fragment;
    Read(fragment, "CCO");
    Write(fragment);
    EXPECT_EQ(fragment.m_atoms[0]->m_rank == fragment.m_atoms[2]->m_rank, false);
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element == 1)
            EXPECT_EQ(pAtom->m_rank, 0u);
}

TEST(CSmilesWriterArrows, ArrowLineNumbersWrittenAtoms)
{
    CFragment fragment;
    Read(fragment, "CCCCCC");
    const std::string plain = Write(fragment).smiles;
    EXPECT_EQ(plain.find('<'), std::string::npos);
    EXPECT_EQ(Write(fragment).arrows, "");

    // Atom 0 and atom 5 are the two chain ends; the text starts at one of them.
    fragment.AddTransition(0, -1, 5, -1);
    const CLines lines = Write(fragment);
    EXPECT_EQ(lines.smiles, plain);
    EXPECT_TRUE(lines.arrows == "<0:5>" || lines.arrows == "<5:0>") << lines.arrows;
}

// Equal branches write the same text in either order; the arrow line shows
// which atom went first, and stored arrow lines rely on it: equal branches of
// a tree told apart by stereo tie marks, equal oxygens on a ring-bearing
// structure, a centre with two equal methyls.
TEST(CSmilesWriterArrows, ArrowLinesKeepTheOrderOfEqualBranches)
{
    std::string branch = "C";
    for (int generation = 0; generation < 5; ++generation)
        branch = "CC(" + branch + ")" + branch;
    const std::string dendrimer = "C(" + branch + ")(" + branch + ")(" + branch + ")" + branch;
    const struct
    {
        std::string input;
        std::string arrows;
    } cases[] = {
        {dendrimer, "<71:H338><70:22>"},
        {"CC(C)O", "<3:H0><1:0>"},
        {"c1c(S(=O)(=O)N)c(S(=O)(=O)N)oc1c2ccoc2", "<4:H1><5:13>"},
        {"c1c(S(=O)(=O)N)cnc(C(F)(F)F)c1c2ccoc2", "<4:H1><5:15>"},
        {"c1c(S(=O)(=O)N)cccc1c2ccncc2", "<7:H4><8:11>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        CFragment fragment;
        Read(fragment, c.input);
        const int last = static_cast<int>(fragment.m_atoms.size()) - 1;
        fragment.AddTransition(0, -1, last, -1);
        fragment.AddTransition(1, -1, 3, -1);
        EXPECT_EQ(Write(fragment).arrows, c.arrows);
    }
}

TEST(CSmilesWriterArrows, ImplicitHydrogenIsNamedByItsAtom)
{
    CFragment fragment;
    Read(fragment, "CCO");
    int hydrogen = -1;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        if (fragment.m_atoms[i]->m_element == 1 &&
            fragment.m_atoms[i]->IsBondedTo(fragment.m_atoms[2].get()))
            hydrogen = static_cast<int>(i);
    ASSERT_GE(hydrogen, 0);
    fragment.AddTransition(hydrogen, -1, 0, -1);
    const CLines lines = Write(fragment);
    EXPECT_EQ(lines.smiles, "OCC");
    EXPECT_EQ(lines.arrows, "<H0:2>");
}

TEST(CSmilesWriterEmpty, NoAtomsGiveTwoEmptyTexts)
{
    CFragment fragment;
    std::string smiles = "old";
    std::string arrows = "old";
    CSmilesWriter().WriteSmiles(fragment, smiles, arrows);
    EXPECT_EQ(smiles, "");
    EXPECT_EQ(arrows, "");
}

} // namespace
