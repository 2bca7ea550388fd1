/*
 * Takes a session through opening, listing, naming, closing and converting documents in a
 * temporary directory. The fixture makes its session the global one, and Document writes a
 * document to disk whose path is opened directly or named in a session file. Such a file has a
 * magic line and then, for each document, a colon with a relative path, a line of three numbers
 * and a line of sixteen. Messages take their answers from m_answers in order, so these are queued
 * before the call that asks.
 */
#include "gui/document/QuorSession.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"

#include <filesystem>

namespace {

class CQuorSessionTest : public ::testing::Test
{
protected:
    CQuorSessionTest()
    {
        g_pSession = &m_session;
        // The preferences are shared by all tests in the program. The old directory is kept so
        // that the destructor can put it back; otherwise later tests would point at a temporary
        // directory that is gone.
        m_savedDirectory = GetPreferences().m_defaultDirectory;
        GetPreferences().m_defaultDirectory = m_dir.Path();
    }
    ~CQuorSessionTest() override
    {
        GetPreferences().m_defaultDirectory = m_savedDirectory;
        g_pSession = nullptr;
    }

    std::string Document(const std::string& name, std::vector<CEntryFixture> entries = {{"M0001"}})
    {
        const std::string path = m_dir / (name + ".quordir");
        WriteDocument(path, DocumentForm::Directory, entries);
        return path;
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
    // Declared after the directory and the answers, so it is destroyed before them. By then the
    // destructor body has already cleared g_pSession.
    CQuorSession m_session;
    std::string m_savedDirectory;
};

} // namespace

TEST_F(CQuorSessionTest, OpenDocumentIsMadeCurrentNotOpenedTwice)
{
    const std::string first = Document("first");
    const std::string second = Document("second");
    ASSERT_TRUE(m_session.OpenFile(first));
    ASSERT_TRUE(m_session.OpenFile(second));
    EXPECT_EQ(m_session.CurrentIndex(), 1);
    // The trailing slash must not make this a different document. False says that nothing new was
    // opened, though the call does change which document is current.
    EXPECT_FALSE(m_session.OpenFile(first + "/"));
    EXPECT_EQ(m_session.CurrentIndex(), 0);
    EXPECT_EQ(m_session.Count(), 2);
}

TEST_F(CQuorSessionTest, SessionMagicIgnoresCaseButNotLength)
{
    const std::string doc = Document("listed");
    struct Case
    {
        const char* magic;
        bool session;
    };
    // Only the first four characters count, in either case, so "qstp v2" passes with its extra
    // text. "Qst" is one short and is no session file.
    for (const Case& c : {Case{"QSTP", true}, Case{"qstp v2", true}, Case{"Qst", false}}) {
        SCOPED_TRACE(c.magic);
        CQuorSession session;
        const std::string file = m_dir / "list.qcol";
        // Zero shift and an identity matrix, so that the cases differ in the magic alone.
        WriteFileText(file, std::string(c.magic) + "\n:listed.quordir\n0 0 0\n" +
                                "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
        EXPECT_EQ(session.ReadSessionFile(file), c.session);
        EXPECT_EQ(session.Count(), c.session ? 1 : 0);
        session.CloseAll();
    }
}

TEST_F(CQuorSessionTest, ListedDocumentsAreCentredTogether)
{
    CEntryFixture left{"M0001"};
    left.m_translation[0] = 2.0;
    left.m_translation[2] = 5.0;
    CEntryFixture right{"M0001"};
    right.m_translation[0] = 4.0;
    right.m_translation[1] = 2.0;
    Document("left", {left});
    Document("right", {right});
    const std::string file = m_dir / "pair.col";
    WriteFileText(file, "Qstp\n:left.quordir\n0 0 0\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
                        ":right.quordir\n0 0 0\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    ASSERT_TRUE(m_session.OpenFile(file));
    ASSERT_EQ(m_session.Count(), 2);
    // The first listed document becomes current, whereas opening files one by one leaves the last
    // one current.
    EXPECT_EQ(m_session.CurrentIndex(), 0);
    double xyz[3];
    m_session.GetDocument(0)->GetCentroid(xyz);
    // The common centre is the mean of both documents: x is (2 + 4) / 2 = 3, so 2 becomes -1 and 4
    // becomes 1; y is (0 + 2) / 2 = 1, so 0 becomes -1 and 2 becomes 1. Depth is left alone, and z
    // stays at 5.
    EXPECT_NEAR(xyz[0], -1.0, 1e-9);
    EXPECT_NEAR(xyz[1], -1.0, 1e-9);
    EXPECT_NEAR(xyz[2], 5.0, 1e-9);
    m_session.GetDocument(1)->GetCentroid(xyz);
    EXPECT_NEAR(xyz[0], 1.0, 1e-9);
    EXPECT_NEAR(xyz[1], 1.0, 1e-9);
    EXPECT_EQ(m_session.m_transform, CQuorSession::kDefaultOrientation);
}

TEST_F(CQuorSessionTest, SessionFileWhoseDocumentsAllFailIsOpenedAsADocument)
{
    const std::string file = m_dir / "broken.col";
    WriteFileText(file, "Qstp\n:missing.quordir\n0 0 0\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    // The listed document fails with its own message, once per reading.
    m_answers.Queue("OK");
    m_answers.Queue("OK");
    EXPECT_FALSE(m_session.ReadSessionFile(file));
    // The file itself is then imported, and no reader knows it.
    m_answers.Queue("OK");
    EXPECT_FALSE(m_session.OpenFile(file));
    // The last of three messages: the missing document was reported twice before, once by each
    // reading of the list.
    EXPECT_EQ(m_answers.Asked().back().m_text, "Unable to determine import file type.\n");
    EXPECT_EQ(m_session.Count(), 0);
}

TEST_F(CQuorSessionTest, ListedDocumentAlreadyOpenIsNotOpenedTwice)
{
    const std::string doc = Document("shared");
    ASSERT_TRUE(m_session.OpenFile(doc));
    const std::string file = m_dir / "again.col";
    WriteFileText(file, "Qstp\n:shared.quordir\n0 0 0\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    // False although the listed document is open, since the list added nothing to the session.
    EXPECT_FALSE(m_session.ReadSessionFile(file));
    EXPECT_EQ(m_session.Count(), 1);
}

TEST_F(CQuorSessionTest, UntitledNameSkipsOpenNamesAndExistingFiles)
{
    m_session.NewEmptyDocument()->m_name = "Quorvat";
    m_session.NewEmptyDocument()->m_name = "quorvat1";
    // "quorvat1" blocks number 1 despite its case, so 2 is the first free number.
    EXPECT_EQ(m_session.UntitledName(""), "Quorvat2");
    // A name on disk blocks as well, even as an empty directory. The search looks in the default
    // directory, which the fixture set to m_dir.
    std::filesystem::create_directory(m_dir / ("Quorvat2" + DefaultDocumentExtension()));
    EXPECT_EQ(m_session.UntitledName(""), "Quorvat3");
    EXPECT_EQ(m_session.UntitledName("water"), "water");
}

TEST_F(CQuorSessionTest, CloseCurrentLeavesTheFirstDocumentCurrent)
{
    for (int i = 0; i < 4; ++i)
        m_session.NewDocument();
    m_session.SelectFirst();
    m_session.SelectNext();
    m_session.SelectNext();
    EXPECT_EQ(m_session.CurrentIndex(), 2);
    // No answer is queued, as new unchanged documents close without a question. The current index
    // goes from 2 to 0 and not to a neighbour.
    EXPECT_TRUE(m_session.CloseCurrent());
    EXPECT_EQ(m_session.CurrentIndex(), 0);
    EXPECT_EQ(m_session.Count(), 3);
    m_session.SelectLast();
    // Moving on from the last document stays there instead of wrapping round to the first.
    m_session.SelectNext();
    EXPECT_EQ(m_session.CurrentIndex(), 2);
    EXPECT_TRUE(m_session.CloseAll());
    EXPECT_EQ(m_session.CurrentIndex(), -1);
    EXPECT_EQ(CQuorSession::CurrentDocument(), nullptr);
}

TEST_F(CQuorSessionTest, ACancelledSaveQuestionClosesNothing)
{
    ASSERT_TRUE(m_session.OpenFile(Document("first")));
    ASSERT_TRUE(m_session.OpenFile(Document("second")));
    // The changed flag is what makes closing ask.
    for (int i = 0; i < 2; ++i)
        m_session.GetDocument(i)->m_changed = true;
    m_answers.Queue("Cancel");
    EXPECT_FALSE(m_session.CloseCurrent());
    EXPECT_EQ(m_session.Count(), 2);
    EXPECT_EQ(m_session.CurrentIndex(), 1);
    // Every document is asked in session order; a later Cancel keeps even the
    // ones already answered.
    m_answers.Queue("Discard");
    // The first document is discarded and the second cancelled, yet both stay open: the questions
    // come before anything is closed.
    m_answers.Queue("Cancel");
    EXPECT_FALSE(m_session.CloseAll());
    EXPECT_EQ(m_session.Count(), 2);
    // One question came from CloseCurrent and two from CloseAll. The first concerned "second",
    // which was current then.
    ASSERT_EQ(m_answers.Asked().size(), 3u);
    EXPECT_EQ(m_answers.Asked()[1].m_text, "Do you want to save the changes to \"first\"?\n");
    EXPECT_EQ(m_answers.Asked()[2].m_text, "Do you want to save the changes to \"second\"?\n");
    // The earlier Discard is not remembered, so both documents are asked about again.
    m_answers.Queue("Discard");
    m_answers.Queue("Discard");
    EXPECT_TRUE(m_session.CloseAll());
    EXPECT_EQ(m_session.Count(), 0);
}

TEST_F(CQuorSessionTest, ConvertingLooseFilesCopiesTheSisterFiles)
{
    const std::string source = m_dir / "loose";
    std::filesystem::create_directory(source);
    WriteFileText(source + "/water.qvinput", "input\n");
    WriteFileText(source + "/water.txt", "output\n");
    // Sister files share the stem "water". The number after the underscore picks the graphic, so
    // this one becomes Graphic1; "waterA" has another stem and ".graphic" another suffix, and
    // neither is copied.
    WriteFileText(source + "/water_1.qvgraphic", "graphic one");
    WriteFileText(source + "/waterA.qvgraphic", "not ours");
    WriteFileText(source + "/water_1.graphic", "not ours either");
    // Not const, because ConvertLooseFiles replaces it with the path of the new document.
    std::string path = source + "/water.qvinput";
    const std::string target = m_dir / "water.quordir";
    ASSERT_TRUE(m_session.ConvertLooseFiles(path, target));
    // The directory form keeps stream names in lower case.
    EXPECT_EQ(path, target);
    // The entry directory has three digits, M001, unlike the four of default molecule names.
    EXPECT_EQ(ReadFileText(target + "/M001/input"), "input\n");
    EXPECT_EQ(ReadFileText(target + "/M001/output"), "output\n");
    EXPECT_EQ(ReadFileText(target + "/M001/Graphics/Graphic1"), "graphic one");
    EXPECT_FALSE(IsFile(target + "/M001/Graphics/Graphic2"));
    // No sister file supplied an archive, so no empty stream is made for it.
    EXPECT_FALSE(IsFile(target + "/M001/archive"));
}

TEST_F(CQuorSessionTest, LooseFileAsksBeforeCopying)
{
    const std::string source = m_dir / "water.qvinput";
    WriteFileText(source, "input\n");
    m_answers.Queue("Cancel");
    // True although nothing was opened: declining the copy counts as handled, not as a failure.
    EXPECT_TRUE(m_session.OpenFile(source));
    EXPECT_EQ(m_session.Count(), 0);
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text,
              source + " is a quorvat molecule.\nThis data will be copied into a Quorvat Verdant "
                       "document.\nThe original molecule files will be unchanged.\n");
}

// A file that cannot be read opens no document, not even an empty one named
// after it; its one message says so.
TEST_F(CQuorSessionTest, AFileThatCannotBeReadOpensNoDocument)
{
    std::string binary = "\x89PNG\r\n\x1a\n";
    // The length is given because the bytes begin with a zero; without it the string would end
    // there and add nothing.
    binary += std::string("\0\0\0\rIHDR\xff\xfe\x01\x02\0\0", 14);
    // As 37 is odd, the 64 values all differ, wrapping at 256: i = 7 gives 259, stored as 3.
    for (int i = 0; i < 64; ++i)
        binary += static_cast<char>((i * 37) & 0xFF);
    // The counts line promises three atoms and two bonds, but the text stops after one atom.
    const std::string sdHead = "water\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                               "    0.0000    0.0000    0.0000 O   0  0\n";
    struct Case
    {
        const char* file;
        std::string bytes;
    };
    const Case cases[] = {
        {"binary.sdf", binary},  {"truncated.sdf", sdHead}, {"binary.mol", binary},
        {"binary.xyz", binary},  {"empty.xyz", "\n\n"},     {"binary.pdb", binary},
        {"binary.mol2", binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = m_dir / c.file;
        WriteFileText(path, c.bytes);
        // The queue is shared by all cases, so each one is measured against the number of messages
        // before it.
        const size_t asked = m_answers.Asked().size();
        m_answers.Queue("OK");
        EXPECT_FALSE(m_session.OpenFile(path));
        EXPECT_EQ(m_session.Count(), 0);
        EXPECT_EQ(m_answers.Asked().size(), asked + 1);
        // Runs only if a document was opened after all, so that one failing case does not upset
        // the counts of the next.
        while (m_session.Count() > 0)
            CloseAllDiscarding(m_session);
    }
}
