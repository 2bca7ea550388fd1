/*
 * Tests a browser that shows one of several job texts, picked by name in a combo box, and the dock
 * window that holds it. The first tests build a browser over a document, choose an entry and
 * compare the editor's plain text. The CFollowedOutputTest group rewrites a file on disk behind an
 * open window and calls CheckForNewOutput itself, so the view can be compared before and after a
 * check. The window tests keep places in QSettings and deliver posted deletions by hand, because
 * closing a window does not destroy it at once.
 */
#include "gui/calc/OutputBrowser.h"
#include "gui/calc/OutputDockWindow.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/OutputView.h"

#include "FileContents.h"
#include "GuiTestSupport.h"
#include "PreferencesGuard.h"
#include "TempDir.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/document/ErrorLog.h"
#include "gui/document/QuorDoc.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

QStringList Entries(const COutputBrowser& browser)
{
    QStringList entries;
    for (int i = 0; i < browser.Combo()->count(); ++i)
        entries << browser.Combo()->itemText(i);
    return entries;
}

std::string Shown(const COutputBrowser& browser)
{
    return browser.TextEdit()->toPlainText().toStdString();
}

// Qt holds a deferred deletion back until an event loop handles it or it is sent explicitly. The
// null receiver covers the pending deletions of all objects, so after this call a QPointer to a
// closed window reads null.
void DeleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(OutputBrowser, TestModeAddsTheArchivesAndTheErrorLog)
{
    CPreferencesGuard preferences;
    CQuorDoc document;
    for (int testMode : {0, 1}) {
        // The mode is set before the browser is built, so each pass checks the list of a fresh
        // browser: four entries for 0, seven for 1.
        GetPreferences().m_testMode = testMode;
        COutputBrowser browser(&document);
        const QStringList expected =
            testMode == 0 ? QStringList{"Output", "Verbose Output", "CSD Data", "Job Log"}
                          : QStringList{"Output", "Verbose Output", "Archive", "Property Archive",
                                        "CSD Data", "Job Log", "Error Log"};
        EXPECT_EQ(Entries(browser), expected) << testMode;
        EXPECT_EQ(browser.Combo()->currentIndex(), 0);
    }
}

TEST(OutputBrowser, TheErrorLogEntryShowsTheProgramsLog)
{
    CPreferencesGuard preferences;
    GetPreferences().m_testMode = 1;
    CQuorDoc document;
    COutputBrowser browser(&document);
    CStream& log = ErrorLogStream();
    // The log is reached through a global function, so text written earlier in the process could
    // still be in it. Emptying it first makes the exact comparison below possible.
    log.Truncate();
    ASSERT_TRUE(log.WriteText("<a>\n<b/>\n"));
    browser.Combo()->setCurrentText("Error Log");
    EXPECT_EQ(Shown(browser), "<a>\n<b/>\n");
    log.Truncate();
    // Emptying the stream leaves the editor to be refreshed. The empty result shows that ShowText
    // reads the log again and replaces the old text, where appending would have kept the two
    // lines.
    browser.ShowText(true);
    EXPECT_EQ(Shown(browser), "");
}

TEST(OutputBrowser, WithoutAFocusMoleculeOutputSaysSoAndTheJobLogIsEmpty)
{
    CQuorDoc document;
    COutputBrowser browser(&document);
    EXPECT_EQ(Shown(browser), "No output available. (Use Monitor to track running jobs.)");
    browser.Combo()->setCurrentText("Job Log");
    EXPECT_EQ(Shown(browser), "");
    // The message belongs to both output entries, while the job log in between stays blank. Going
    // through the blank entry also shows that the message is set anew and not left over.
    browser.Combo()->setCurrentText("Verbose Output");
    EXPECT_EQ(Shown(browser), "No output available. (Use Monitor to track running jobs.)");
}

TEST(OutputBrowser, ShowsTheFocusMoleculesTexts)
{
    CQuorDoc document;
    document.m_name = "water";
    CMolecule* pMolecule = document.NewMolecule(-1, "M0001", true);
    ASSERT_NE(pMolecule, nullptr);
    pMolecule->SetCSDDataText("REFCODE ABCDEF\n");
    CTempDir dir;
    WriteFileText(dir / "out", "SCF energy -76.0\n");
    // The last argument is -1 here, where the fixture below passes the file's length, and the
    // whole file is still expected in the view. The location is set before the window exists
    // because the first text is checked right after construction.
    pMolecule->m_output.SetLocation(dir / "out", 0, -1);
    auto* pWindow = new COutputDockWindow(&document, nullptr);
    COutputBrowser& browser = *pWindow->View();
    EXPECT_EQ(Shown(browser), "SCF energy -76.0\n");
    EXPECT_TRUE(pWindow->windowTitle().startsWith("Output- water"));
    browser.Combo()->setCurrentText("CSD Data");
    EXPECT_EQ(Shown(browser), "REFCODE ABCDEF\n");
    // The window was made with new and has no parent. Closing it and then delivering the deferred
    // deletion is what frees it, and this happens while the document is still alive.
    pWindow->close();
    DeleteClosedWindows();
}

// An output file the job is still writing, followed by a shown output window.
class CFollowedOutputTest : public ::testing::Test
{
protected:
    // The order matters: the file is written, the molecule is pointed at its 1000 bytes, and then
    // the window is opened. Each test therefore starts from a view holding 1000 letters a, with
    // the file and the view in step.
    CFollowedOutputTest()
    {
        m_pMolecule = m_document.NewMolecule(-1, "M0001", true);
        m_path = m_dir / "job.out";
        WriteFileText(m_path, std::string(1000, 'a'));
        m_pMolecule->m_output.SetLocation(m_path, 0, 1000);
        m_pWindow = new COutputDockWindow(&m_document, nullptr);
        m_pWindow->show();
    }
    ~CFollowedOutputTest() override
    {
        // This runs before the members are destroyed, so the window goes while its document still
        // exists. If the window was deleted earlier, the QPointer is null and the delete does
        // nothing.
        delete m_pWindow;
    }

    COutputBrowser& Browser() { return *m_pWindow->View(); }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // document whose molecule refers to a file in it.
    CTempDir m_dir;
    CQuorDoc m_document;
    CMolecule* m_pMolecule = nullptr;
    std::string m_path;
    QPointer<COutputDockWindow> m_pWindow;
};

TEST_F(CFollowedOutputTest, GrowthIsAppendedAndAShorterFileReplaces)
{
    ASSERT_EQ(Shown(Browser()), std::string(1000, 'a'));
    // The first 1000 bytes change on disk too: only the last 500 may be read.
    WriteFileText(m_path, std::string(1000, 'b') + std::string(500, 'c'));
    Browser().CheckForNewOutput();
    EXPECT_EQ(Shown(Browser()), std::string(1000, 'a') + std::string(500, 'c'));
    // The file still has 1500 bytes, the amount already shown. A second copy of the letters c
    // would mean that the end of the last read was not remembered.
    Browser().CheckForNewOutput();
    EXPECT_EQ(Shown(Browser()), std::string(1000, 'a') + std::string(500, 'c'))
        << "an unchanged size reads nothing";

    // The new file has 300 bytes against the 1500 read so far, so there is no tail to append. The
    // whole file is expected to be loaded in place of the old text.
    WriteFileText(m_path, std::string(300, 'd'));
    Browser().CheckForNewOutput();
    EXPECT_EQ(Shown(Browser()), std::string(300, 'd'));
}

TEST_F(CFollowedOutputTest, NothingLoadsWhileAScrollBarIsHeld)
{
    // Both bars are tried in turn on the same file, which grows by five bytes each time, from 1000
    // to 1005 and then to 1010. The new contents start with what is already shown, so the result
    // is the same text whether the growth is appended or the file is read whole.
    for (QScrollBar* pBar : {Browser().TextEdit()->verticalScrollBar(),
                             Browser().TextEdit()->horizontalScrollBar()}) {
        const std::string before = Shown(Browser());
        const std::string grown = before + "more\n";
        WriteFileText(m_path, grown);
        // The signal is emitted directly to stand for a user holding the slider, so no mouse
        // events are needed.
        emit pBar->sliderPressed();
        Browser().CheckForNewOutput();
        EXPECT_EQ(Shown(Browser()), before);
        emit pBar->sliderReleased();
        // The growth skipped while the slider was held must not be lost: the first check after the
        // release has to pick it up.
        Browser().CheckForNewOutput();
        EXPECT_EQ(Shown(Browser()), grown);
    }
}

TEST_F(CFollowedOutputTest, AfterADocumentRefreshTheNextGrowthReplaces)
{
    // The refresh keeps the visible text but changes how the next growth is handled. Without it,
    // the same file would give 1000 letters a and 500 letters c, as in the append test; after it,
    // the letters b appear, so the file was read from its start.
    m_document.UpdateViews(false);
    EXPECT_EQ(Shown(Browser()), std::string(1000, 'a'));
    WriteFileText(m_path, std::string(1000, 'b') + std::string(500, 'c'));
    Browser().CheckForNewOutput();
    EXPECT_EQ(Shown(Browser()), std::string(1000, 'b') + std::string(500, 'c'));
}

TEST_F(CFollowedOutputTest, OnlyARegularFileIsFollowed)
{
    std::filesystem::remove(m_path);
    // A directory takes over the file's name, so the path still exists but has no text to read.
    // The view has to keep its old contents.
    std::filesystem::create_directory(m_path);
    Browser().CheckForNewOutput();
    EXPECT_EQ(Shown(Browser()), std::string(1000, 'a'));
}

TEST(OutputDockWindow, ReopensWhereTheLastOneClosedLowerByFour)
{
    CConfigHomeGuard config;
    CQuorDoc document;
    struct Case
    {
        QPoint closedAt;
        QPoint reopensAt;
    };
    // The first case moves from y 200 to 204 and keeps x at 300. In the second, y goes from 50 to
    // 54, but x comes back as 25 instead of 3, so a place close to the left edge is also moved
    // inwards.
    for (const Case& c : {Case{{300, 200}, {300, 204}}, Case{{3, 50}, {25, 54}}}) {
        // The place stored by the previous case is dropped, so the first window of a case does not
        // start from it.
        QSettings().remove("OutputWindowPosition");
        auto* pFirst = new COutputDockWindow(&document, nullptr);
        pFirst->move(c.closedAt);
        pFirst->resize(500, 321);
        pFirst->close();
        DeleteClosedWindows();
        auto* pSecond = new COutputDockWindow(&document, nullptr);
        EXPECT_EQ(pSecond->pos(), c.reopensAt) << c.closedAt.x() << "," << c.closedAt.y();
        EXPECT_EQ(pSecond->size(), QSize(500, 321));
        delete pSecond;
    }
}

// Without a stored place the window opens at the size that shows its text,
// over its parent as the other tool windows open; a stored place off the
// screen is brought back onto it.
TEST(OutputDockWindow, OpensLargeEnoughForItsTextAndOnTheScreen)
{
    CConfigHomeGuard config;
    CQuorDoc document;
    QWidget parent;
    parent.setGeometry(200, 150, 900, 700);
    parent.show();
    // The frame's size and place are settled by the window system when the window appears, so
    // geometry is compared only after exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char* name;
        bool stored;
        QPoint storedAt;
    };
    for (const Case& c : {Case{"first", false, {}}, Case{"far right", true, {5000, 300}},
                          Case{"above", true, {300, -400}}}) {
        SCOPED_TRACE(c.name);
        QSettings().remove("OutputWindowPosition");
        QSettings().remove("OutputWindowSize");
        if (c.stored) {
            QSettings().setValue("OutputWindowPosition", c.storedAt);
            QSettings().setValue("OutputWindowSize", QSize(400, 300));
        }
        QPointer<COutputDockWindow> pWindow = new COutputDockWindow(&document, &parent);
        pWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
        const QSize text = pWindow->TextEdit()->sizeHint();
        // The stored size of 400 by 300 is that of the whole window. The editor is asked for only
        // 300 by 200 of it, which leaves room for what surrounds it.
        EXPECT_GE(pWindow->TextEdit()->width(), c.stored ? 300 : text.width());
        EXPECT_GE(pWindow->TextEdit()->height(), c.stored ? 200 : text.height());
        EXPECT_TRUE(screen.contains(pWindow->frameGeometry()))
            << pWindow->frameGeometry().x() << "," << pWindow->frameGeometry().y() << " "
            << pWindow->frameGeometry().width() << "x" << pWindow->frameGeometry().height();
        if (!c.stored) {
            // Placed where the other tool windows of the parent open, not in
            // the screen's corner.
            QDialog other(&parent, Qt::Tool);
            // QDialog centres itself over its parent, so its position depends on its size. The two
            // positions can only agree if the sizes do.
            other.resize(pWindow->size());
            other.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
            EXPECT_EQ(pWindow->pos(), other.pos());
        }
        pWindow->close();
        DeleteClosedWindows();
    }
}

TEST(OutputDockWindow, ClosingTheDocumentClosesItsWindows)
{
    // Held by pointer so that the document can be destroyed in the middle of the test, while two
    // of its windows are still open.
    auto pDocument = std::make_unique<CQuorDoc>();
    QPointer<COutputDockWindow> pFirst = new COutputDockWindow(pDocument.get(), nullptr);
    QPointer<COutputDockWindow> pSecond = new COutputDockWindow(pDocument.get(), nullptr);
    pFirst->show();
    pSecond->show();
    // A window closed by the user leaves the document's list first.
    QPointer<COutputDockWindow> pClosed = new COutputDockWindow(pDocument.get(), nullptr);
    pClosed->close();
    DeleteClosedWindows();
    EXPECT_TRUE(pClosed.isNull());
    // The refresh runs after one window has been deleted. An entry for it left in the document's
    // list would make this call reach a destroyed object.
    pDocument->UpdateViews(false);

    pDocument.reset();
    DeleteClosedWindows();
    EXPECT_TRUE(pFirst.isNull());
    EXPECT_TRUE(pSecond.isNull());
}

} // namespace
