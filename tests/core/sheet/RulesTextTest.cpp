/*
 * Checks how CRules saves and loads its cell definitions in a document entry, as a binary stream
 * and, in directory documents, as an editable text file beside it. Save writes both, and Load
 * reads the binary cells first and merges the text over them, so the text can change, add or
 * remove cells. The tests go through a CRulesDocument, alter files on disk between Save and Load,
 * and compare key and rule pairs in list order. The last one feeds text straight to ReadText.
 */
#include "core/sheet/Rules.h"

#include "FileContents.h"
#include "TempDir.h"
#include "TextStream.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using CellTexts = std::vector<std::pair<std::string, std::string>>;

// Flattens the list into pairs in its own order, so a comparison also catches cells that moved.
CellTexts Cells(const CCellList& list)
{
    CellTexts cells;
    for (int i = 0; i < list.Count(); ++i)
        cells.emplace_back(list.GetKey(i), list.GetRule(i));
    return cells;
}

// A document of either form with one molecule entry "M0001", the handle on
// that entry kept open for the test.
class CRulesDocument
{
public:
    CRulesDocument(const std::string& path, bool directory)
    {
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(m_document.Open(path, "w+", directory), OPEN_OK);
        EXPECT_TRUE(m_entry.OpenOrCreateChild("M0001", &m_document));
    }
    ~CRulesDocument()
    {
        // The entry lies inside the document, so its handle is let go before the document closes.
        m_entry.Detach();
        m_document.Close();
    }
    CRulesDocument(const CRulesDocument&) = delete;
    CRulesDocument& operator=(const CRulesDocument&) = delete;

    // The pointer belongs to this object and is valid only while it lives.
    CFileHandle* Entry() { return &m_entry; }

private:
    CFileHandle m_document;
    CFileHandle m_entry;
};

// The second key, a"b\c, holds a quote and a backslash, so both characters that need escaping in
// the text are covered.
CRules TwoRules()
{
    CRules rules;
    rules.SetOrRemoveRule("E", "=1");
    rules.SetOrRemoveRule("a\"b\\c", "=2");
    return rules;
}

TEST(CRulesText, DirectoryDocumentWritesTheCellFileAndReadsItBackUnchanged)
{
    // Declared before the document, so it is destroyed after the document has closed its handles.
    CTempDir temp;
    const std::string path = temp / "doc.quordir";
    CRulesDocument document(path, true);
    CRules rules = TwoRules();
    CMsgStack messages;
    ASSERT_TRUE(rules.Save(document.Entry(), messages));
    // The outer quotes enclose a whole definition and the inner pair its key. Inside the key a
    // backslash goes before each quote and backslash, so a"b\c becomes a\"b\\c.
    EXPECT_EQ(ReadFileText(path + "/M0001/cell"), "BEGIN_CELL_DEFINITIONS\n"
                                                  "\"\"E\"=1\"\n"
                                                  "\"\"a\\\"b\\\\c\"=2\"\n"
                                                  "END_CELL_DEFINITIONS\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(path + "/M0001/Rules"));

    CRules read;
    ASSERT_TRUE(read.Load(document.Entry(), messages));
    EXPECT_EQ(Cells(read), Cells(rules));
    EXPECT_EQ(messages.Count(), 0u);
}

// A definition takes one line of the text: a rule holding a line break (a
// multi-line value of an SD file) is left to the binary cells, which the
// text merged over them then keeps as they are.
TEST(CRulesText, RulesHoldingLineBreaksStayInTheBinaryCellsAlone)
{
    CTempDir temp;
    const std::string path = temp / "doc.quordir";
    CRulesDocument document(path, true);
    CRules rules;
    rules.SetOrRemoveRule("E", "=1");
    rules.SetOrRemoveRule("Comment", "='say \"hi\"\nbye'");
    rules.SetOrRemoveRule("Old", "='a\r\nb'");
    CMsgStack messages;
    ASSERT_TRUE(rules.Save(document.Entry(), messages));
    EXPECT_EQ(ReadFileText(path + "/M0001/cell"), "BEGIN_CELL_DEFINITIONS\n"
                                                  "\"\"E\"=1\"\n"
                                                  "END_CELL_DEFINITIONS\n");
    CRules read;
    ASSERT_TRUE(read.Load(document.Entry(), messages));
    // A key absent from the text is not a removal: "Comment" and "Old" come back from the binary
    // cells, in their old places.
    EXPECT_EQ(Cells(read), Cells(rules));
}

TEST(CRulesText, HandEditedCellFileIsMergedOverTheBinaryCells)
{
    const std::string begin = "BEGIN_CELL_DEFINITIONS\n";
    const std::string end = "END_CELL_DEFINITIONS\n";
    struct Case
    {
        const char* name;
        std::string text;
        CellTexts cells;
    };
    // The key ends at the first = outside the inner quotes, and a definition without one, or with
    // nothing after the key, removes the cell. In the blank-line case "New=3" falls outside any
    // block, while the second BEGIN line opens a new one and "Late" is read. The line "New=3
    // without its closing quote is skipped, yet "Other" after it still counts.
    const Case cases[] = {
        {"changed rule replaces", begin + "\"\"E\"=5\"\n" + end, {{"E", "=5"}, {"a\"b\\c", "=2"}}},
        {"key matches without case", begin + "\"e=5\"\n" + end, {{"E", "=5"}, {"a\"b\\c", "=2"}}},
        {"new key appends",
         begin + "\"New = 3\"\n" + end,
         {{"E", "=1"}, {"a\"b\\c", "=2"}, {"New", "=3"}}},
        {"rule without = removes", begin + "\"\"E\"1\"\n" + end, {{"a\"b\\c", "=2"}}},
        {"empty rule removes", begin + "\"\"a\\\"b\\\\c\"\"\n" + end, {{"E", "=1"}}},
        {"blank line ends the block",
         begin + "\"E=5\"\n\n\"New=3\"\n" + end + begin + "\"Late=4\"\n" + end,
         {{"E", "=5"}, {"a\"b\\c", "=2"}, {"Late", "=4"}}},
        {"markers in any case",
         "  Begin_Cell_Definitions \n\"E=5\"\nend_cell_definitions\n\"New=3\"\n",
         {{"E", "=5"}, {"a\"b\\c", "=2"}}},
        {"unquoted lines are skipped and the block goes on",
         begin + "E=5\n\"New=3\n\"Other=4\"\n" + end,
         {{"E", "=1"}, {"a\"b\\c", "=2"}, {"Other", "=4"}}},
        {"blanks outside quotes go",
         begin + "\"E = 1 + 2\"\n\"S = \"a b\" + 'c d'\"\n" + end,
         {{"E", "=1+2"}, {"a\"b\\c", "=2"}, {"S", "=\"a b\"+'c d'"}}},
        {"lines outside a block are ignored", "\"E=5\"\n" + begin + end + "\"New=3\"\n",
         {{"E", "=1"}, {"a\"b\\c", "=2"}}},
        {"CR and CRLF end lines", "BEGIN_CELL_DEFINITIONS\r\"E=5\"\r\n\"New=3\"\rEND_CELL_DEFINITIONS",
         {{"E", "=5"}, {"a\"b\\c", "=2"}, {"New", "=3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir temp;
        const std::string path = temp / "doc.quordir";
        CRulesDocument document(path, true);
        CRules saved = TwoRules();
        CMsgStack messages;
        ASSERT_TRUE(saved.Save(document.Entry(), messages));
        // Written after Save and while the document is open, so Load has to read the file as it
        // now stands.
        WriteFileText(path + "/M0001/cell", c.text);
        CRules read;
        ASSERT_TRUE(read.Load(document.Entry(), messages));
        EXPECT_EQ(Cells(read), c.cells);
        // TwoRules fills indexes 0 and 1, so a third cell was appended from the text. The text
        // names no position, and row and column must both be -1.
        if (read.Count() > 2) {
            EXPECT_EQ(read.GetRowAt(2), -1);
            EXPECT_EQ(read.GetCell(2).m_column, -1);
        }
    }
}

TEST(CRulesText, NoCellsLeaveNoTextAndCompoundFilesKeepNone)
{
    CTempDir temp;
    const std::string directoryPath = temp / "doc.quordir";
    {
        CRulesDocument document(directoryPath, true);
        CRules rules = TwoRules();
        CMsgStack messages;
        ASSERT_TRUE(rules.Save(document.Entry(), messages));
        ASSERT_TRUE(std::filesystem::exists(directoryPath + "/M0001/cell"));
        rules.Clear();
        // Saving an empty list must delete both files; a text left behind would be merged by the
        // next Load and bring the removed cells back.
        ASSERT_TRUE(rules.Save(document.Entry(), messages));
        EXPECT_FALSE(std::filesystem::exists(directoryPath + "/M0001/cell"));
        EXPECT_FALSE(std::filesystem::exists(directoryPath + "/M0001/Rules"));
    }

    CRulesDocument compound(temp / "doc.quorvat", false);
    {
        CStream stale;
        // Plants a text stream that Save must remove from a compound document. Its E=9 differs
        // from the saved "=1", so the final comparison would show it if it were merged.
        ASSERT_TRUE(stale.Open("TextRules", "w", compound.Entry()));
        ASSERT_TRUE(stale.WriteText("BEGIN_CELL_DEFINITIONS\n\"E=9\"\nEND_CELL_DEFINITIONS\n"));
        // Closed before Save runs, so the planted text is complete in the entry by then.
        ASSERT_TRUE(stale.CloseChecked());
    }
    CRules rules = TwoRules();
    CMsgStack messages;
    ASSERT_TRUE(rules.Save(compound.Entry(), messages));
    CStream gone;
    EXPECT_FALSE(gone.Open("TextRules", "r", compound.Entry()));
    CRules read;
    ASSERT_TRUE(read.Load(compound.Entry(), messages));
    EXPECT_EQ(Cells(read), Cells(rules));
}

TEST(CRulesText, BinaryFailuresAreReportedAndAnUnwritableTextIsSkipped)
{
    CTempDir temp;
    const std::string path = temp / "doc.quordir";
    CRulesDocument document(path, true);
    CRules rules = TwoRules();
    CMsgStack messages;

    // A directory where the text file belongs: the text is skipped, the cells are saved.
    std::filesystem::create_directory(path + "/M0001/cell");
    EXPECT_TRUE(rules.Save(document.Entry(), messages));
    std::filesystem::remove(path + "/M0001/cell");
    // No text exists now, so these cells come from the binary stream alone.
    CRules read;
    ASSERT_TRUE(read.Load(document.Entry(), messages));
    EXPECT_EQ(Cells(read), Cells(rules));

    // A directory where the binary stream belongs: the save fails.
    std::filesystem::remove(path + "/M0001/Rules");
    std::filesystem::create_directory(path + "/M0001/Rules");
    EXPECT_FALSE(rules.Save(document.Entry(), messages));
    // Clears the way for the next Save, which has to write a good stream before it is cut.
    std::filesystem::remove(path + "/M0001/Rules");

    // A cut binary stream fails the load, whatever the text holds.
    ASSERT_TRUE(rules.Save(document.Entry(), messages));
    const std::string bytes = ReadFileText(path + "/M0001/Rules");
    // Drops the last three bytes. The text file is intact and holds both rules, but it is no
    // substitute for the binary cells.
    WriteFileText(path + "/M0001/Rules", bytes.substr(0, bytes.size() - 3));
    CRules cut;
    EXPECT_FALSE(cut.Load(document.Entry(), messages));
    ASSERT_GE(messages.Count(), 1u);
    // The stack is shared by all the steps above, so only the newest message is compared.
    EXPECT_EQ(messages.Text(messages.Count() - 1), "Rules stream is corrupted.");
}

TEST(CRulesText, LongLinesAreReadWholeAndNulBytesAreRefusedByLine)
{
    const std::string longRule = "=" + std::string(5000, '7');
    const std::string text = "BEGIN_CELL_DEFINITIONS\n"
                             "\"Long" + longRule + "\"\n" +
                             std::string("\"Bad\0key=1\"\n", 12) +
                             std::string("\"Key=\"a\0b\"\"\n", 12) +
                             "\"After=3\"\n"
                             "END_CELL_DEFINITIONS\n";
    CTextStream stream(text);
    CRules rules;
    CMsgStack messages;
    EXPECT_EQ(rules.ReadText(stream.Stream(), &messages), 2);
    EXPECT_EQ(Cells(rules), (CellTexts{{"Long", longRule}, {"After", "=3"}}));
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Text(0), "TextRules line 3: a definition holding a NUL byte is skipped.");
    EXPECT_EQ(messages.Text(1), "TextRules line 4: a definition holding a NUL byte is skipped.");
}

} // namespace
