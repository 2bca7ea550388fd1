/*
 * Exercises the open dialog through its widgets and its filter through direct calls. A test first
 * queues an action in m_answers, then calls RunNativeOpenDialog; the action runs while the dialog
 * is up and must finish it, after which the test reads the settings or the session. The fixture
 * points the global session, kind and default directory at its own values, so documents land in
 * m_session and the dialog starts in the temporary folder.
 */
#include "gui/document/NativeOpenDialog.h"

#include "DocumentFixtures.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QComboBox>
#include <QFileDialog>
#include <QSettings>

#include <filesystem>

namespace {

class CNativeOpenDialogTest : public ::testing::Test
{
protected:
    CNativeOpenDialogTest()
    {
        g_pSession = &m_session;
        g_openKind = KindCode("QLST");
        // Read before the next line overwrites it, so that the destructor can put the old folder
        // back.
        m_savedDirectory = GetPreferences().m_defaultDirectory;
        GetPreferences().m_defaultDirectory = m_dir.Path();
    }
    ~CNativeOpenDialogTest() override
    {
        GetPreferences().m_defaultDirectory = m_savedDirectory;
        // Cleared here because m_session is destroyed right after this body, which would leave the
        // global pointer dangling.
        g_pSession = nullptr;
    }

    std::string Folder(const std::string& name, std::vector<std::string> entries)
    {
        const std::string path = m_dir / name;
        std::filesystem::create_directories(path);
        for (const std::string& entry : entries)
            WriteFileText(path + "/" + entry, "");
        return path;
    }

    // Members are destroyed in reverse order, so the session and its documents go before the
    // temporary folder they lie in.
    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
    CQuorSession m_session;
    std::string m_savedDirectory;
};

QComboBox* Kinds(QDialog& dialog)
{
    return dialog.findChild<QComboBox*>(QStringLiteral("m_pKind"));
}

} // namespace

TEST_F(CNativeOpenDialogTest, EachKindListsItsFilesAndFolders)
{
    const std::string document = Folder("doc.quordir", {"_quorvatdir"});
    const std::string input = Folder("calc", {"input"});
    const std::string plain = Folder("plain", {});
    const std::string list = Folder("run", {});
    WriteFileText(list + "/run", "MULTIPLE=2\n");
    const std::string multiple = m_dir / "jobs";
    WriteFileText(multiple, "multiple=3\n");
    const std::string empty = m_dir / "empty";
    WriteFileText(empty, "");
    // Kind codes differ by case: "Qlst" shows the folder run, "QLST" hides it. The files a.qxf,
    // c.quorvat and anything are not created, so these kinds must go by the name, while "Qlst"
    // refuses an empty or missing file.
    const struct
    {
        const char* kind;
        std::string path;
        bool folder;
        bool shown;
    } cases[] = {
        {"QLST", document, true, true},
        {"QLST", plain, true, true},
        {"QLST", input, true, false},
        {"QLST", list, true, false},
        {"QINP", input, true, true},
        {"QINP", document, true, true},
        {"QINP", input + "/input", false, true},
        {"QINP", m_dir / "input.txt", false, false},
        {"Qlst", list, true, true},
        {"Qlst", multiple, false, true},
        {"Qlst", empty, false, false},
        {"Qlst", m_dir / "missing", false, false},
        {"Qani", m_dir / "a.qxf", false, true},
        {"Qani", m_dir / "b.QXF", false, false},
        {"Qani", document, true, false},
        {"PCqv", m_dir / "c.quorvat", false, true},
        {"Qmol", m_dir / ".qmol", false, false},
        {"TEXT", m_dir / "anything", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.path);
        char code[5] = {};
        std::copy(c.kind, c.kind + 4, code);
        EXPECT_EQ(NativeOpenFilterProc(c.path, c.folder, KindCode(code)), c.shown);
    }
}

TEST_F(CNativeOpenDialogTest, TheChosenKindIsStoredAndOfferedNextTime)
{
    m_answers.QueueAction([](QDialog& dialog) {
        QComboBox* pKinds = Kinds(dialog);
        ASSERT_NE(pKinds, nullptr);
        EXPECT_EQ(pKinds->currentText(), "Quorvat List");
        pKinds->setCurrentIndex(5);
        // Setting the index from code does not emit activated, the signal of a user's choice, so
        // it is sent by hand.
        emit pKinds->activated(5);
        dialog.reject();
    });
    EXPECT_EQ(RunNativeOpenDialog(nullptr), 0);
    EXPECT_EQ(QSettings().value("OpenTypePref").toInt(), static_cast<int>(KindCode("Qani")));
    // Undoes the choice in memory, so the second run has to take the kind from the stored setting.
    g_openKind = KindCode("QLST");
    QString offered;
    m_answers.QueueAction([&](QDialog& dialog) {
        offered = Kinds(dialog)->currentText();
        dialog.reject();
    });
    EXPECT_EQ(RunNativeOpenDialog(nullptr), 0);
    EXPECT_EQ(offered, "QUORVAT Exchange");
    EXPECT_EQ(m_session.Count(), 0);
}

TEST_F(CNativeOpenDialogTest, ChosenFilesOpenInTheOrderChosen)
{
    // Neither written nor chosen alphabetically, so a sorted result would fail below.
    for (const char* name : {"b", "c", "a"})
        WriteDocument(m_dir / (std::string(name) + ".quordir"), DocumentForm::Directory,
                      {{"M0001"}});
    m_answers.QueueAction([](QDialog& dialog) {
        static_cast<QFileDialog&>(dialog).selectFile(
            QStringLiteral("\"b.quordir\" \"c.quordir\" \"a.quordir\""));
        dialog.accept();
    });
    EXPECT_EQ(RunNativeOpenDialog(nullptr), 0);
    ASSERT_EQ(m_session.Count(), 3);
    EXPECT_EQ(m_session.GetDocument(0)->StoredPath(), m_dir / "b.quordir");
    EXPECT_EQ(m_session.GetDocument(1)->StoredPath(), m_dir / "c.quordir");
    EXPECT_EQ(m_session.GetDocument(2)->StoredPath(), m_dir / "a.quordir");
}
