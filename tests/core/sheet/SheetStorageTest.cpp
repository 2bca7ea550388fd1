/*
 * Saves a CSheet into a document, reads it back and checks what survives damage. A document is
 * either a directory or a single compound file; both hold a "Sheet" storage with one stream per
 * list and one for the origin, and the directory form adds a readable text copy. Reading prefers
 * the storage, falls back to the text and accepts having neither. The shared helpers build one
 * filled sheet, its expected text and a field-by-field comparison, so the binary and text paths
 * are measured against the same content.
 */
#include "core/sheet/Sheet.h"

#include "FileContents.h"
#include "MemoryStreamBytes.h"
#include "TempDir.h"
#include "TextStream.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// key, second key, rule
using CellTexts = std::vector<std::tuple<std::string, std::string, std::string>>;

// Turns a list into plain tuples, so two lists can be compared in one expectation, order included.
CellTexts Cells(const CCellList& list)
{
    CellTexts cells;
    for (int i = 0; i < list.Count(); ++i)
        cells.emplace_back(list.GetKey(i), list.GetKey2(i), list.GetRule(i));
    return cells;
}

// Two columns (one with a Latin-1 title), a calculator row and one of its cells.
CSheet FilledSheet()
{
    CSheet sheet;
    sheet.m_titles.SetRule("E", "=@energy");
    sheet.m_titles.SetRule("CPK Area (\xC5\xB2)", "=CPKAREA()");
    sheet.m_labels.SetRule("Row1", "");
    // The column comes first here, while the text form below writes the label first: "Row1","E".
    sheet.m_calculator.SetCellRule("E", "Row1", "=AVG(E)");
    // Differs from the default "Label", so a reader that skipped the origin would be noticed.
    sheet.m_origin.m_key1 = "Name";
    return sheet;
}

// Each definition is wrapped in an outer pair of quotes with the key quoted again inside, and the
// rule follows with its own "=". The label has an empty rule, so its line ends right after that
// sign.
const char* const kFilledText = "BEGIN_COLUMN_TITLES\n"
                                "\"\"E\"=@energy\"\n"
                                "\"\"CPK Area (\xC5\xB2)\"=CPKAREA()\"\n"
                                "END_COLUMN_TITLES\n"
                                "BEGIN_CALC_LABELS\n"
                                "\"\"Row1\"=\"\n"
                                "END_CALC_LABELS\n"
                                "BEGIN_CALC_RULES\n"
                                "\"\"Row1\",\"E\"=AVG(E)\"\n"
                                "END_CALC_RULES\n"
                                "BEGIN_SHEET_ORIGIN\n"
                                "\"\"Name\"\"\n"
                                "END_SHEET_ORIGIN\n";

void ExpectSameSheet(const CSheet& read, const CSheet& written)
{
    EXPECT_EQ(Cells(read.m_titles), Cells(written.m_titles));
    EXPECT_EQ(Cells(read.m_labels), Cells(written.m_labels));
    EXPECT_EQ(Cells(read.m_calculator), Cells(written.m_calculator));
    EXPECT_EQ(read.m_origin.m_key1, written.m_origin.m_key1);
}

// Runs each test once per document form; the parameter is true for a directory and false for a
// compound file.
class CSheetStorageTest : public ::testing::TestWithParam<bool>
{
protected:
    bool Directory() const { return GetParam(); }
    std::string Path() const { return m_temp / (Directory() ? "doc.quordir" : "doc.quorvat"); }
    CFileHandle& Create()
    {
        EXPECT_EQ(m_document.Open(Path(), "w+", Directory()), OPEN_OK);
        return m_document;
    }
    // Closing first means that what follows is read from the stored document, not from state kept
    // by the handle that wrote it.
    void Reopen()
    {
        m_document.Close();
        EXPECT_EQ(m_document.Open(Path(), "r+", Directory()), OPEN_OK);
    }

    // Declared before the document, so it is destroyed after it: the handle goes before the
    // directory that holds its file.
    CTempDir m_temp;
    CFileHandle m_document;
};

TEST_P(CSheetStorageTest, WritesTheSheetStorageAndReadsItBack)
{
    CFileHandle& document = Create();
    CSheet sheet = FilledSheet();
    ASSERT_TRUE(sheet.Write(&document));
    Reopen();

    CFileHandle child;
    ASSERT_TRUE(child.OpenExistingChild("Sheet", &m_document));
    std::vector<std::string> streams;
    ASSERT_TRUE(child.ListStreams(streams));
    // Looks each name up on its own, so the order in which the storage lists its streams does not
    // matter.
    for (const char* name : {"Titles", "Labels", "Calculator", "SheetData"})
        EXPECT_NE(std::find(streams.begin(), streams.end(), name), streams.end()) << name;
    child.Detach();

    CStream text;
    // The text copy exists in the directory form alone, so opening it must succeed there and fail
    // in the compound form.
    EXPECT_EQ(text.Open("TextSheet", "r", &m_document), Directory());
    text.Close();
    if (Directory()) {
        // On disk the "Sheet" storage is a folder named SpreadSheet, and the "TextSheet" stream is
        // a file named sheet.
        EXPECT_TRUE(fs::is_directory(Path() + "/SpreadSheet"));
        EXPECT_EQ(ReadFileText(Path() + "/sheet"), kFilledText);
    }

    CSheet read;
    CMsgStack messages;
    ASSERT_TRUE(read.Read(&m_document, messages));
    ExpectSameSheet(read, sheet);
    EXPECT_EQ(messages.Count(), 0u);
}

// The filled sheet has two titles, one label and one calculator cell. The lists are read in the
// order of the cases, so the counts kept show how far the reading came before it failed.
TEST_P(CSheetStorageTest, DamagedStreamsFailTheReadAndKeepWhatCameBefore)
{
    struct Case
    {
        const char* stream;
        bool cut; // cut inside its last record, or remove it
        std::string message;
        // Cells expected after the failed read. A cut in Titles costs the second title and leaves
        // 1; a cut in Labels costs the sole label, leaving 2 titles and 0 labels.
        int titlesKept;
        int labelsKept;
    };
    const Case cases[] = {
        {"Titles", true, "Titles stream is corrupted.", 1, 0},
        {"Labels", true, "Labels stream is corrupted.", 2, 0},
        {"Calculator", true, "Calculator stream is corrupted.", 2, 1},
        {"SheetData", true, "SheetData stream is corrupted.", 2, 1},
        {"SheetData", false, "SheetData stream is missing.", 2, 1},
    };
    CFileHandle& document = Create();
    CSheet sheet = FilledSheet();
    ASSERT_TRUE(sheet.Write(&document));
    CFileHandle child;
    ASSERT_TRUE(child.OpenExistingChild("Sheet", &document));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stream) + (c.cut ? " cut" : " removed"));
        // Writing the sheet again restores the stream that the previous case damaged, so each case
        // starts from a whole storage with a single fault.
        ASSERT_TRUE(sheet.Write(&document));
        std::string bytes;
        {
            // The inner block closes this stream before the stored one is removed by name.
            CStream in;
            ASSERT_TRUE(in.Open(c.stream, "r", &child));
            const int32_t size = in.GetSize();
            bytes.resize(static_cast<size_t>(size));
            ASSERT_EQ(in.Read(bytes.data(), static_cast<uint32_t>(size)),
                      static_cast<uint32_t>(size));
        }
        // Removal is the whole damage for a case without a cut. For a cut, the stream is written
        // again from the saved bytes.
        ASSERT_TRUE(child.RemoveStream(c.stream));
        if (c.cut) {
            CStream out;
            ASSERT_TRUE(out.Open(c.stream, "w", &child));
            // Three bytes less ends the stream inside its last record, so the records before it
            // can still be read.
            ASSERT_TRUE(out.Write(bytes.data(), static_cast<uint32_t>(bytes.size() - 3)));
            ASSERT_TRUE(out.CloseChecked());
        }
        CSheet read;
        CMsgStack messages;
        EXPECT_FALSE(read.Read(&document, messages));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
        EXPECT_EQ(read.m_titles.Count(), c.titlesKept);
        EXPECT_EQ(read.m_labels.Count(), c.labelsKept);
        // The sheet was written with "Name", but the origin comes from SheetData, the last stream
        // read. In these cases it is not reached or not usable, so the default stays.
        EXPECT_EQ(read.m_origin.m_key1, "Label");
    }
    child.Detach();
}

TEST_P(CSheetStorageTest, AFailedListSaveFailsTheWrite)
{
    CFileHandle& document = Create();
    CSheet sheet = FilledSheet();
    // The first save must succeed, since it creates the storage in which the obstacle is then
    // placed.
    ASSERT_TRUE(sheet.Write(&document));
    if (Directory()) {
        // A directory where the stream's file belongs cannot be written.
        fs::remove(Path() + "/SpreadSheet/Labels");
        fs::create_directory(Path() + "/SpreadSheet/Labels");
    } else {
        // A storage of the stream's name takes its place.
        CFileHandle child;
        ASSERT_TRUE(child.OpenExistingChild("Sheet", &document));
        ASSERT_TRUE(child.RemoveStream("Labels"));
        CFileHandle blocker;
        ASSERT_TRUE(blocker.OpenOrCreateChild("Labels", &child));
        blocker.Detach();
        child.Detach();
    }
    // Labels is one stream among several, so its failure has to reach the result of the whole
    // save.
    EXPECT_FALSE(sheet.Write(&document));
}

INSTANTIATE_TEST_SUITE_P(BothForms, CSheetStorageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the runs by form, so a failure report shows which kind of
                             // document was involved.
                             return info.param ? "Directory" : "Compound";
                         });

TEST(CSheetText, TheBinaryStorageWinsOverTheText)
{
    CTempDir temp;
    const std::string path = temp / "doc.quordir";
    CFileHandle document;
    ASSERT_EQ(document.Open(path, "w+", true), OPEN_OK);
    CSheet sheet = FilledSheet();
    ASSERT_TRUE(sheet.Write(&document));

    const std::string edited = "BEGIN_COLUMN_TITLES\n\"Hand=1\"\nEND_COLUMN_TITLES\n";
    // The text now disagrees with the storage, so the sheet that comes back reveals which of the
    // two was read.
    WriteFileText(path + "/sheet", edited);
    CSheet withBoth;
    CMsgStack messages;
    ASSERT_TRUE(withBoth.Read(&document, messages));
    ExpectSameSheet(withBoth, sheet);

    // With the storage gone, the edited text is the remaining source. It has no origin block,
    // which is why m_origin keeps "Label".
    fs::remove_all(path + "/SpreadSheet");
    CSheet fromText;
    ASSERT_TRUE(fromText.Read(&document, messages));
    EXPECT_EQ(Cells(fromText.m_titles), (CellTexts{{"Hand", "", "=1"}}));
    EXPECT_EQ(fromText.m_origin.m_key1, "Label");

    // Saving brings the storage back and rewrites the text in the standard form: the hand-typed
    // "Hand=1" gains quotes around its key. The empty label and calculator lists produce no
    // blocks, while the origin is written even with its default.
    ASSERT_TRUE(fromText.Write(&document));
    EXPECT_TRUE(fs::is_regular_file(path + "/SpreadSheet/Titles"));
    EXPECT_EQ(ReadFileText(path + "/sheet"), "BEGIN_COLUMN_TITLES\n\"\"Hand\"=1\"\n"
                                             "END_COLUMN_TITLES\nBEGIN_SHEET_ORIGIN\n"
                                             "\"\"Label\"\"\nEND_SHEET_ORIGIN\n");
    // Neither form present: an empty sheet, no failure.
    fs::remove_all(path + "/SpreadSheet");
    fs::remove(path + "/sheet");
    CSheet none;
    EXPECT_TRUE(none.Read(&document, messages));
    EXPECT_EQ(none.m_titles.Count(), 0);
    EXPECT_EQ(messages.Count(), 0u);
    document.Close();
}

TEST(CSheetText, WritesBlocksInOrderAndAnEmptySheetAsItsOriginOnly)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    // Set before writing, since the expected texts are compared byte for byte, line ends included.
    stream.SetLineEnd(1);
    ASSERT_TRUE(CSheet().WriteText(stream));
    EXPECT_EQ(MemoryBytes(stream), "BEGIN_SHEET_ORIGIN\n\"\"Label\"\"\nEND_SHEET_ORIGIN\n");

    CStream filled;
    ASSERT_TRUE(filled.OpenMemory());
    filled.SetLineEnd(1);
    const CSheet sheet = FilledSheet();
    ASSERT_TRUE(sheet.WriteText(filled));
    const std::string bytes = MemoryBytes(filled);
    EXPECT_EQ(bytes, kFilledText);

    // Reads the written bytes back, which shows that the reader understands the writer's quoting,
    // the Latin-1 title included.
    CTextStream back(bytes);
    CSheet read;
    read.ReadText(back.Stream());
    ExpectSameSheet(read, sheet);
}

TEST(CSheetText, ReaderTakesWhatItsBlocksDefine)
{
    // One text and what it should leave behind. Cases that say nothing about the origin expect
    // "Label", its value in a new sheet.
    struct Case
    {
        const char* name;
        std::string text;
        CellTexts titles;
        CellTexts calculator;
        std::string origin;
    };
    const std::string origin = "BEGIN_SHEET_ORIGIN\n\"\"Row\"\"\nEND_SHEET_ORIGIN\n";
    // Block markers match in either case, and a line that merely begins with END closes the block,
    // so "endless" puts "B=2" outside. A later BEGIN opens the list again and adds to it: A from
    // the first block is still there when C arrives. A quoted line too short to hold a definition
    // is skipped without closing the block. Blanks go unless they stand inside inner quotes, so A
    // = 1 + "x y" becomes =1+"x y".
    const Case cases[] = {
        {"calculator cell", "BEGIN_CALC_RULES\n\"\"Row1\",\"ColA\"=1\"\nEND_CALC_RULES\n", {},
         {{"ColA", "Row1", "=1"}}, "Label"},
        {"calculator line with one key or an empty key",
         "BEGIN_CALC_RULES\n\"\"Row1\"=1\"\n\"\"\",\"ColA\"=1\"\n\"\"Row1\",\"\"=1\"\nEND\n", {}, {},
         "Label"},
        {"END in any case ends the block",
         "BEGIN_COLUMN_TITLES\n\"A=1\"\nendless\n\"B=2\"\n", {{"A", "", "=1"}}, {}, "Label"},
        {"an unquoted line ends the block",
         "begin_column_titles\n\"A=1\"\nA=3\n\"B=2\"\nBEGIN_COLUMN_TITLES\n\"C=4\"\n",
         {{"A", "", "=1"}, {"C", "", "=4"}}, {}, "Label"},
        {"lines outside blocks are ignored", "\"A=1\"\n" + origin, {}, {}, "Row"},
        {"short quoted lines are skipped", "BEGIN_COLUMN_TITLES\n\"\"\n\"A=1\"\n",
         {{"A", "", "=1"}}, {}, "Label"},
        {"origin with an empty key leaves Label",
         "BEGIN_SHEET_ORIGIN\n\"\"\"\"\n\" = 1\"\nEND_SHEET_ORIGIN\n", {}, {}, "Label"},
        {"blanks outside quotes go", "BEGIN_COLUMN_TITLES\n  \"A = 1 + \"x y\"\"  \r\n",
         {{"A", "", "=1+\"x y\""}}, {}, "Label"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextStream stream(c.text);
        CSheet sheet;
        sheet.ReadText(stream.Stream());
        EXPECT_EQ(Cells(sheet.m_titles), c.titles);
        EXPECT_EQ(Cells(sheet.m_calculator), c.calculator);
        EXPECT_EQ(sheet.m_origin.m_key1, c.origin);
    }
}

TEST(CSheetText, NulBytesAreRefusedByLineAndTheBlockGoesOn)
{
    // The length 7 is given because the literal holds a NUL, at which a std::string built without
    // it would stop. It counts the quote, A, the NUL, =, 1, the closing quote and the line end.
    const std::string text = "BEGIN_COLUMN_TITLES\n" + std::string("\"A\0=1\"\n", 7) +
                             "\"B=" + std::string(3000, '2') + "\"\nEND_COLUMN_TITLES\n";
    CTextStream stream(text);
    CSheet sheet;
    CMsgStack messages;
    sheet.ReadText(stream.Stream(), &messages);
    // The refused line costs its own definition alone. The line after it still belongs to the
    // block, and its rule of 3000 digits must arrive whole.
    EXPECT_EQ(Cells(sheet.m_titles), (CellTexts{{"B", "", "=" + std::string(3000, '2')}}));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "TextSheet line 2: a definition holding a NUL byte is skipped.");
}

} // namespace
