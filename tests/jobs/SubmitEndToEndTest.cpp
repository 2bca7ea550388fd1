// Submit from the front end's objects down to the engine and back: the
// message server starts the job monitor, the submission object the submit
// helper, which starts the list runner of the build's support directory;
// the runner computes H2 with NWChem and water with the force field (a
// missing engine fails these tests).
#include "JobProgramSupport.h"

#include "../gui/calc/MonitorTestSupport.h"
#include "GuiTestSupport.h"
#include "PreferencesGuard.h"
#include "SleepingRunner.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/storage/Directory.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Preferences.h"
#include "gui/calc/GUIMessageServer.h"
#include "gui/calc/MonitorTreeModel.h"
#include "gui/calc/SubmitJob.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/document/SaveDocument.h"
#include "gui/window/JobLink.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace {

using namespace jobtest;

// The main window's stand-in, noting whether the document was editable
// when the tools were last brought up to date.
class CToolsWindow : public CStatusWindow
{
public:
    void UpdateMenus() override
    {
        const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        m_writableAtUpdate = pDocument != nullptr && pDocument->m_readOnly == 0;
    }
    bool m_writableAtUpdate = false;
};

// The event loop until the condition holds; an engine run needs longer than
// the message tests' limit.
bool PumpLongUntil(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// When the job has ended the document is editable again, its title and
// the tools with it.
void ExpectEditable(const CToolsWindow& window, const CQuorDoc& document)
{
    EXPECT_EQ(document.m_readOnly, 0);
    EXPECT_FALSE(window.windowTitle().contains("[Read-only]"))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(window.m_writableAtUpdate);
}

// Launches the saved job when the save posts its launch, as the main
// window does: through the window's own job link.
class CLaunchAfterSave : public QObject
{
public:
    explicit CLaunchAfterSave(CJobLink& link) : m_link(link) {}
    bool eventFilter(QObject* /*pWatched*/, QEvent* pEvent) override
    {
        if (pEvent->type() != static_cast<QEvent::Type>(QV_USER_EVENT_SUBMITLAUNCH))
            return false;
        m_launched = m_link.LaunchSaved();
        return true;
    }
    bool m_launched = false;

private:
    CJobLink& m_link;
};

// The monitor this test started ends with its pid.
void EndMonitor(const CJobEnvironment& jobs)
{
    for (const auto& entry : std::filesystem::directory_iterator(jobs.JobDirectory())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("QuorvatJobMonitor_", 0) == 0)
            ::kill(std::atoi(name.c_str() + std::strlen("QuorvatJobMonitor_")), SIGTERM);
    }
}

// The front end's side of a submission, each test's own: a home, the
// build's support programs, a private job directory and settings, a session
// and its window; the job monitor a test started ends with it.
class SubmitEndToEndTest : public ::testing::Test
{
protected:
    SubmitEndToEndTest() { std::filesystem::create_directories(Home()); }

    void SetUp() override
    {
        for (const char* program : {"qv_submit", "DodEziDaza", "QuorvatJobMonitor"})
            ASSERT_EQ(::access((m_programs + "/" + program).c_str(), X_OK), 0)
                << program << " is missing";
        g_pSession = &m_session;
        CQuorSession::SetMainWindow(&m_window);
    }
    void TearDown() override
    {
        EndMonitor(m_jobs);
        CloseAllDiscarding(m_session);
        CQuorSession::SetMainWindow(nullptr);
        g_pSession = nullptr;
    }

    std::string Home() const { return m_directory / "home"; }

    const std::string m_programs = QUORVAT_SUPPORT_DIR "/Contents/SharedSupport";
    CTempDir m_directory;
    CEnvironmentGuard m_home{"HOME", Home().c_str()};
    CEnvironmentGuard m_support{"QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR};
    CEnvironmentGuard m_submit{"QUOR_SUBMIT", m_programs.c_str()};
    CJobEnvironment m_jobs;
    CConfigHomeGuard m_config;
    CQuorSession m_session;
    CToolsWindow m_window;
};

TEST_F(SubmitEndToEndTest, AHydrogenListRunsShowsInTheMonitorAndReloadsWithItsEnergy)
{
    ASSERT_EQ(::access("/usr/bin/nwchem", X_OK), 0) << "the engine nwchem is not installed";

    const std::string path = m_directory / "h2.quorvat";
    WriteListDocument(path, {{"h2", kH2Xyz, "SOPT HF STO-3G"}}, false);
    {
        CGUIMessageServer server;
        const int port = server.GetMonitorPort();
        ASSERT_GT(port, 0);
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        ASSERT_TRUE(m_session.OpenFile(path));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        ASSERT_NE(pDocument, nullptr);
        ASSERT_TRUE(job.RunMac(port));

        // The monitor window's model: the list row's status while it runs and after.
        CMonitorTreeModel model;
        QStringList statuses;
        const QString finished = "List \"h2\" has completed.";
        const bool ended = PumpLongUntil([&] {
            if (ReadMonitorBlock(model) == 0 && model.rowCount() > 0) {
                const QString status = model.data(model.index(0, 2), Qt::DisplayRole).toString();
                if (statuses.isEmpty() || statuses.back() != status)
                    statuses << status;
            }
            return m_window.m_messages.contains(finished) && statuses.contains("Completed");
        });
        ASSERT_TRUE(ended) << m_window.m_messages.join("; ").toStdString() << " / "
                           << statuses.join(", ").toStdString();
        EXPECT_TRUE(statuses.contains("In Progress")) << statuses.join(", ").toStdString();
        EXPECT_EQ(statuses.back(), "Completed");
        // The document came back with the message: reloaded and out of use.
        EXPECT_FALSE(pDocument->m_inUse);
        ASSERT_EQ(pDocument->MoleculeCount(), 1);
        double energy = 0.0;
        EXPECT_TRUE(pDocument->GetMolecule(0)->GetEnergy(&energy, 1));
        EXPECT_NEAR(energy, -1.1167593, 1e-6);
        ExpectEditable(m_window, *pDocument);
    }
}

// A first calculation as a new user runs it: fresh settings, a molecule
// opened from a file, Submit, and the save that the submission offers
// accepted as the dialog preselects it (a document folder by default).  The
// list completes, the molecule is done, and nothing reports a failure.
TEST_F(SubmitEndToEndTest, AFirstCalculationSavedInTheOfferedFormCompletes)
{
    const CPreferencesGuard preferences;
    GetPreferences() = CPreferences();

    const std::string xyz = Home() + "/water.xyz";
    WriteFileText(xyz, kWaterXyz);
    {
        CJobLink link(m_window);
        CLaunchAfterSave launcher(link);
        m_window.installEventFilter(&launcher);
        ASSERT_TRUE(m_session.OpenFile(xyz));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        ASSERT_NE(pDocument, nullptr);
        ASSERT_EQ(pDocument->MoleculeCount(), 1);
        pDocument->GetMolecule(0)->m_geometry.m_calculations.SetKeywordLine("OPT MMFF");

        CQueuedAnswers answers;
        QString offered;
        answers.QueueAction([&offered](QDialog& dialog) {
            if (auto* pName = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                offered = pName->text();
            dialog.accept();
        });
        ASSERT_EQ(SaveDocument(*pDocument, std::string(), true), 1);
        EXPECT_TRUE(offered.endsWith(".quordir")) << offered.toStdString();
        EXPECT_TRUE(IsDirectoryDocument(pDocument->StoredPath())) << pDocument->StoredPath();

        const QString finished = "List \"water\" has completed.";
        const bool ended = PumpLongUntil([&] {
            return m_window.m_messages.contains(finished) ||
                   m_window.m_messages.filter("failed").size() > 0;
        });
        ASSERT_TRUE(ended) << m_window.m_messages.join("; ").toStdString();
        EXPECT_TRUE(launcher.m_launched);
        EXPECT_EQ(m_window.m_messages.join("; ").toStdString(),
                  "Job \"water\" has started.; " + finished.toStdString());
        EXPECT_FALSE(pDocument->m_inUse);
        ASSERT_EQ(pDocument->MoleculeCount(), 1);
        const CMolecule& molecule = *pDocument->GetMolecule(0);
        EXPECT_EQ(molecule.m_jobLog.m_status, 0);
        EXPECT_EQ(molecule.m_jobLog.FirstText(), "Completed");
        double energy = 0.0;
        EXPECT_TRUE(molecule.GetEnergy(&energy, 1));
        ExpectEditable(m_window, *pDocument);
        m_window.removeEventFilter(&launcher);
    }
}

// A job the engine side refuses (an option it does not know) is reported
// once, as a failure naming the molecule and the reason, never first as
// completed; the document is editable again as that message arrives.
TEST_F(SubmitEndToEndTest, ARefusedOptionIsReportedOnceAsAFailureAndFreesTheDocument)
{
    const std::string path = m_directory / "h2_am1.quorvat";
    WriteListDocument(path, {{"h2", kH2Xyz, "SOPT AM1 WOBBLE=3"}}, false);
    {
        CGUIMessageServer server;
        const int port = server.GetMonitorPort();
        ASSERT_GT(port, 0);
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        ASSERT_TRUE(m_session.OpenFile(path));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        ASSERT_NE(pDocument, nullptr);
        ASSERT_TRUE(job.RunMac(port));
        EXPECT_TRUE(m_window.windowTitle().contains("[Read-only]"));

        const QString started = "Job \"h2_am1\" has started.";
        ASSERT_TRUE(PumpLongUntil([&] { return m_window.m_messages.size() >= 2; }))
            << m_window.m_messages.join("; ").toStdString();
        EXPECT_EQ(m_window.m_messages,
                  (QStringList{started, "Molecule \"h2\" in list \"h2_am1\" failed with error "
                                        "code 1- Unknown option WOBBLE=3"}));
        // Nothing waits in the job registry to be reported a second time.
        EXPECT_EQ(ReadFileText(m_directory / "home/.quorvatrc/submit_quorvat"), "");
        EXPECT_FALSE(pDocument->m_inUse);
        ExpectEditable(m_window, *pDocument);
    }
}

// True once the monitor's database shows the list's row: the runner has the
// document open (it sends rows only then) and holds it until its end.
bool ListRowShown(const std::string& listName)
{
    std::string database;
    (void)ReadMonitorDbText(database);
    std::istringstream rows(database);
    std::string description;
    for (std::string row; std::getline(rows, row);)
        if (RowDepth(row) == 1 && RowTagValue(row, "DESC", description) && description == listName)
            return true;
    return false;
}

// Takes the document as another program would once the job has handed it
// back (its storage closed, the marker gone): a compound file open for
// writing here (held), a folder locked in the name of another live process.
// It is first tried once the runner has it open: a hold taken before then
// would keep the runner out for good.  False when the job never let it go.
bool HoldOnceHandedBack(const std::string& path, const std::string& listName, CFileHandle& held,
                        pid_t folderHolder)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ListRowShown(listName)) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (std::chrono::steady_clock::now() < limit) {
        if (held.Open(path, "r+", false) == OPEN_OK) {
            if (IsDirectoryDocument(path)) {
                held.Close();
                WriteFileText(path + "/_locked", "@ " + std::to_string(folderHolder) + "\n");
            }
            return true;
        }
        held.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A list whose molecules fail (an option the runner refuses, a multiplicity
// MOPAC finds impossible) is reported naming each molecule and its reason,
// in either document form, whether the document can be read back when the
// end arrives or another program holds it then (a compound file open for
// writing there cannot be read here; the monitor's rows of the run tell).
TEST_F(SubmitEndToEndTest, AFailedListNamesEachMoleculeAndItsReasonWhereverTheDocumentIsHeld)
{
    ASSERT_EQ(::access("/usr/bin/mopac", X_OK), 0) << "the engine mopac is not installed";
    struct Case
    {
        const char* name;
        EDocumentForm form;
        bool held;
    };
    const Case cases[] = {{"compound", EDocumentForm::Compound, false},
                          {"compoundheld", EDocumentForm::Compound, true},
                          {"folder", EDocumentForm::Folder, false},
                          {"folderheld", EDocumentForm::Folder, true}};
    CMoleculeFixture doublet{"doublet", kWaterXyz, "SOPT AM1"};
    doublet.m_multiplicity = 2;
    const CMoleculeFixture refused{"wobble", kH2Xyz, "SOPT AM1 WOBBLE=3"};
    CGUIMessageServer server;
    const int port = server.GetMonitorPort();
    ASSERT_GT(port, 0);
    CSubmitJob job;
    ASSERT_TRUE(job.IsRunning());
    const CSleepingRunner holder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            m_directory /
            (std::string(c.name) + (c.form == EDocumentForm::Folder ? ".quordir" : ".quorvat"));
        WriteListDocument(path, {doublet, refused}, false, c.form);
        ASSERT_TRUE(m_session.OpenFile(path));
        ASSERT_NE(CQuorSession::CurrentDocument(), nullptr);
        m_window.m_messages.clear();
        // While the front end takes no connection, the end of the list waits
        // for it: the document is taken elsewhere first.
        if (c.held)
            server.pauseAccepting();
        ASSERT_TRUE(job.RunMac(port));
        CFileHandle elsewhere;
        if (c.held) {
            ASSERT_TRUE(HoldOnceHandedBack(path, c.name, elsewhere, holder.Pid()));
            server.resumeAccepting();
        }
        const std::string message =
            std::string("2 Molecules in list \"") + c.name +
            "\" failed with errors.\nMolecule \"doublet\": Engine mopac left no output: DOUBLET "
            "SPECIFIED WITH EVEN NUMBER OF ELECTRONS, CORRECT FAULT\nMolecule \"wobble\": Unknown "
            "option WOBBLE=3";
        ASSERT_TRUE(PumpLongUntil([&] { return m_window.m_messages.size() >= 2; }))
            << m_window.m_messages.join("; ").toStdString();
        EXPECT_EQ(m_window.m_messages.join("; ").toStdString(),
                  std::string("Job \"") + c.name + "\" has started.; " + message);
        // Only the compound file cannot be read while it is held.
        EXPECT_EQ(m_jobs.Logged("failures of " + path + " read from its monitor rows"),
                  c.held && c.form == EDocumentForm::Compound);
        elsewhere.Close();
        if (c.held && c.form == EDocumentForm::Folder)
            std::filesystem::remove(path + "/_locked");
    }
}

} // namespace
