/*
 * Tests how the text of a component file becomes one bond list per code. One test splits single
 * rows into tokens; the fixture tests write a small file, load it and compare the stored lists.
 * Load fills the dictionary's m_hetNames before it calls LoadComponentBondsFrom, because those
 * keys choose the blocks whose bonds are kept. EntriesOf then reads a list back through Find and
 * GetBond as strings. Dictionary and messages live for one test, so repeated Loads inside a test
 * work on the same table.
 */
#include "core/biopolymers/PDBDictionary.h"
#include "core/biopolymers/ResidueBondTable.h"

#include "core/storage/MsgStack.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
// The columns match the rows the tests append: in "ABC N CA SING 1" the atoms are tokens two and
// three and the order word is token four.
const std::string kBondTags = "loop_\n"
                              "_chem_comp_bond.comp_id\n"
                              "_chem_comp_bond.atom_id_1\n"
                              "_chem_comp_bond.atom_id_2\n"
                              "_chem_comp_bond.value_order\n"
                              "_chem_comp_bond.pdbx_ordinal\n";

// The entries of a code's list as "first second order kind" lines; "none"
// without a list.
std::vector<std::string> Entries(const CResidueBondTable& table, const char* code)
{
    const ResidueBond* pList = table.Find(code);
    // A code without a list gives "none", while a list without entries would give an empty vector,
    // so the two stay distinct.
    if (pList == nullptr)
        return {"none"};
    std::vector<std::string> entries;
    int order = 0;
    char kind = 0;
    std::string first, second;
    // The index runs without a count, because GetBond returns false at the end entry.
    for (int i = 0; CResidueBondTable::GetBond(pList, i, order, kind, first, second); ++i)
        entries.push_back(first + " " + second + " " + std::to_string(order) + " " + kind);
    return entries;
}

class ComponentDictionary : public ::testing::Test
{
protected:
    // Loads the codes' lists from a file holding the text.
    bool Load(const std::string& text, const std::vector<std::string>& codes)
    {
        const std::string path = m_dir / "components.cif";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the loader opens it. Opening truncates, so a second Load replaces the
        // text.
        std::ofstream(path) << text;
        // Without the clear, codes of an earlier Load would still count as wanted.
        m_dictionary.m_hetNames.clear();
        for (const std::string& code : codes)
            m_dictionary.m_hetNames[code] = "name";
        return m_dictionary.LoadComponentBondsFrom(path, m_messages);
    }
    std::vector<std::string> EntriesOf(const char* code) const
    {
        return Entries(m_dictionary.m_bondTable, code);
    }

    CTempDir m_dir;
    CPDBDictionary m_dictionary;
    CMsgStack m_messages;
};
} // namespace

TEST(CResidueBondTable, SplitRowTokens)
{
    struct CCase
    {
        std::string line;
        std::vector<std::string> tokens;
    };
    // A quote closes only before a blank or at the line's end, so the one in "don't" stays in the
    // token and "it''s" keeps both. An unclosed quote runs to the end of the line, and a quote
    // inside a word starts a new token. An empty quoted token is kept at the front but dropped at
    // the end of a line.
    const CCase cases[] = {
        {"ALA N CA SING 1", {"ALA", "N", "CA", "SING", "1"}},
        {"  leading   and trailing  ", {"leading", "and", "trailing"}},
        {"X 'N A' CB", {"X", "N A", "CB"}},
        {"'don't stop' x", {"don't stop", "x"}},
        {"'it''s' x", {"it''s", "x"}},
        {"a 'b", {"a", "b"}},
        {"ab'c d'", {"ab", "c d"}},
        {"'' x", {"", "x"}},
        {"x ''", {"x"}},
        {"x 'y'", {"x", "y"}},
        {"", {}},
        // Tabs separate, and double quotes quote primed names.
        {"DA\t\"O5'\"\t\"C5'\" SING", {"DA", "O5'", "C5'", "SING"}},
        {"\"a\"b\" c", {"a\"b", "c"}},
        {"'say \"hi\"' z", {"say \"hi\"", "z"}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(CResidueBondTable::SplitRow(c.line), c.tokens) << c.line;
}

TEST_F(ComponentDictionary, RowsBecomeEntriesWithTheirOrders)
{
    // SING, DOUB, TRIP and AROM give 1, 2, 3 and 5; QUAD and the lower-case sing both give 7. The
    // row "ABC short" lacks its columns and yields no entry, so nine rows leave eight entries. The
    // expected strings end in two blanks: the separator and the blank kind.
    const std::string text = "data_ABC\n" + kBondTags +
                             "ABC N CA SING 1\n"
                             "ABC C O DOUB 2\n"
                             "ABC C1 N1 TRIP 3\n"
                             "ABC CG CD1 AROM 4\n"
                             "ABC CX CY QUAD 5\n"
                             "ABC CX CZ sing 6\n"
                             "ABC 'N A' HN_LONG SING 7\n"
                             "ABC \"O5'\" \"C5'\" SING 8\n"
                             "ABC short\n"
                             "#\n";
    EXPECT_TRUE(Load(text, {"ABC"}));
    EXPECT_EQ(EntriesOf("ABC"),
              (std::vector<std::string>{"N CA 1  ", "C O 2  ", "C1 N1 3  ", "CG CD1 5  ",
                                        "CX CY 7  ", "CX CZ 7  ", "N A HN_LONG 1  ",
                                        "O5' C5' 1  "}));
    // The short row is skipped without a message.
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_F(ComponentDictionary, EveryLoopEndStoresItsRows)
{
    const std::string row = "ABC N CA SING 1\n";
    // A loop ends at a comment line, a tag of another category, a blank line, the next block
    // header or the end of the file.
    const std::string ends[] = {"#\n", "_chem_comp_atom.comp_id\n", "\n", "data_XYZ\n", ""};
    for (const std::string& end : ends) {
        EXPECT_TRUE(Load("data_ABC\n" + kBondTags + row + end, {"ABC"}));
        EXPECT_EQ(EntriesOf("ABC"), (std::vector<std::string>{"N CA 1  "})) << end;
    }
}

TEST_F(ComponentDictionary, WantedBlocksOnlyAndEachOnce)
{
    // The first two blocks end at the next header instead of at "#". XYZ is not asked for, and the
    // second ABC block neither extends nor replaces the first.
    const std::string text = "data_ABC\n" + kBondTags + "ABC A1 A2 SING 1\n" +
                             "data_DEF\n" + kBondTags + "DEF D1 D2 DOUB 1\n" +
                             "data_XYZ\n" + kBondTags + "XYZ X1 X2 SING 1\n#\n" +
                             "data_GHI\n" + kBondTags + "GHI G1 G2 SING 1\n#\n" +
                             "data_ABC\n" + kBondTags + "ABC B1 B2 SING 1\n#\n";
    EXPECT_TRUE(Load(text, {"ABC", "DEF", "GHI"}));
    EXPECT_EQ(EntriesOf("ABC"), (std::vector<std::string>{"A1 A2 1  "}));
    EXPECT_EQ(EntriesOf("DEF"), (std::vector<std::string>{"D1 D2 2  "}));
    EXPECT_EQ(EntriesOf("GHI"), (std::vector<std::string>{"G1 G2 1  "}));
    EXPECT_EQ(EntriesOf("XYZ"), (std::vector<std::string>{"none"}));
}

TEST_F(ComponentDictionary, BlocksWithoutAUsableBondLoopGiveNoList)
{
    // The texts hold a loop of another category, a bond loop without its order column, and bond
    // tags with values outside a loop. Load still returns true, since a block without bonds is no
    // failure.
    const std::string atomsOnly = "data_ABC\n#\n_chem_comp.id ABC\n#\nloop_\n"
                                  "_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n"
                                  "ABC N\nABC CA\n#\n";
    const std::string missingOrder = "data_ABC\nloop_\n_chem_comp_bond.atom_id_1\n"
                                     "_chem_comp_bond.atom_id_2\nN CA\n#\n";
    const std::string singleValues = "data_ABC\n_chem_comp_bond.atom_id_1 N\n"
                                     "_chem_comp_bond.atom_id_2 CA\n"
                                     "_chem_comp_bond.value_order SING\n";
    for (const std::string& text : {atomsOnly, missingOrder, singleValues}) {
        EXPECT_TRUE(Load(text, {"ABC"}));
        EXPECT_EQ(EntriesOf("ABC"), (std::vector<std::string>{"none"})) << text;
    }
    // A repeated tag counts at its later position.
    EXPECT_TRUE(Load("data_ABC\nloop_\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
                     "_chem_comp_bond.value_order\n_chem_comp_bond.atom_id_1\nN CA SING H\n",
                     {"ABC"}));
    // The row "N CA SING H" fills the first-atom tag from columns one and four; the later one, H,
    // is used.
    EXPECT_EQ(EntriesOf("ABC"), (std::vector<std::string>{"H CA 1  "}));
}

TEST_F(ComponentDictionary, NoCodesLeaveTheFileUnopenedAndAMissingFileWarnsOnce)
{
    m_dictionary.m_hetNames.clear();
    // The missing file goes unnoticed because no code is wanted; with one code in m_hetNames the
    // same path fails below.
    EXPECT_TRUE(m_dictionary.LoadComponentBondsFrom(m_dir / "absent.cif", m_messages));
    EXPECT_EQ(m_messages.Count(), 0u);

    m_dictionary.m_hetNames["ABC"] = "name";
    const std::string path = m_dir / "absent.cif";
    EXPECT_FALSE(m_dictionary.LoadComponentBondsFrom(path, m_messages));
    // The assert stops the test before Records()[0] would read an empty stack.
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "Unable to read PDB dictionary file: " + path);
    EXPECT_EQ(m_messages.Records()[0].m_type, kMsgWarning);
    EXPECT_EQ(EntriesOf("ABC"), (std::vector<std::string>{"none"}));
}

TEST_F(ComponentDictionary, ASecondLoadDropsTheFirstLists)
{
    // Both loads read the same text, so the wanted codes are the only difference between them.
    const std::string text = "data_ABC\n" + kBondTags + "ABC A1 A2 SING 1\n#\n" + "data_DEF\n" +
                             kBondTags + "DEF D1 D2 SING 1\n#\n";
    EXPECT_TRUE(Load(text, {"ABC"}));
    EXPECT_EQ(EntriesOf("ABC").size(), 1u);
    EXPECT_TRUE(Load(text, {"DEF"}));
    EXPECT_EQ(EntriesOf("ABC"), (std::vector<std::string>{"none"}));
    EXPECT_EQ(EntriesOf("DEF").size(), 1u);
    m_dictionary.m_hetNames.clear();
    // A load without codes also drops the old lists, although it reads no file.
    EXPECT_TRUE(m_dictionary.LoadComponentBondsFrom(m_dir / "absent.cif", m_messages));
    EXPECT_EQ(EntriesOf("DEF"), (std::vector<std::string>{"none"}));
}
