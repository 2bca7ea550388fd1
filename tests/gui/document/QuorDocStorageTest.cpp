#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "SleepingRunner.h"
#include "core/calcsettings/EngineKeywords.h"
#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/molecule/Molecule.h"
#include "core/records/JobLog.h"
#include "gui/document/QuorSession.h"

#include <QApplication>

#include <filesystem>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CQuorDocStorageTest : public ::testing::TestWithParam<DocumentForm>
{
protected:
    std::string DocumentPath(const std::string& name) const
    {
        return m_dir / (name + FormExtension(GetParam()));
    }

    std::vector<std::string> MoleculeNames(const CQuorDoc& document) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < document.MoleculeCount(); ++i)
            names.push_back(document.GetMolecule(i)->GetPath());
        return names;
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
};

TEST_P(CQuorDocStorageTest, EntriesLoadInNaturalOrderWithTheFirstInFocus)
{
    const std::string path = DocumentPath("water");
    WriteDocument(path, GetParam(), {{"M10"}, {"M2"}, {"M1"}});
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"M1", "M2", "M10"}));
    EXPECT_EQ(document.FocusIndex(), 0);
    EXPECT_EQ(document.m_name, "water");
    EXPECT_EQ(document.StoredPath(), path);
    EXPECT_EQ(document.m_readOnly, 0);
    EXPECT_FALSE(document.m_changed);
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 3);
}

TEST_P(CQuorDocStorageTest, DamagedEntryIsReportedAndTheRestLoad)
{
    const std::string path = DocumentPath("damaged");
    WriteDocument(path, GetParam(), {{"M0001"}, {"M0002", ""}, {"M0003"}});
    m_answers.Queue("OK");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text,
              "Molecule read failed: M0002\nUnable to find molecule structure.\n");
    EXPECT_EQ(document.MoleculeCount(), 3);
    EXPECT_EQ(document.GetMolecule(2)->NumberOfAtoms(), 3);
}

// A molecule whose Geometry stream was cut at any record boundary is named
// with what it lacks when the document opens; the others load whole, and the
// uncut stream opens without a word.
TEST_P(CQuorDocStorageTest, GeometryCutAtARecordBoundaryIsNamedOnOpen)
{
    const std::string path = DocumentPath("cut");
    WriteDocument(path, GetParam(), {{"M0001"}, {"M0002"}, {"M0003"}});
    std::string whole;
    ChangeEntryStream(path, "M0002", "Geometry", [&](const std::string& bytes) {
        whole = bytes;
        return bytes;
    });
    // Whole records kept: display model, header, three atoms, the first bond.
    const std::pair<int, int> held[] = {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}};
    const std::vector<size_t> starts = RecordStarts(whole);
    ASSERT_EQ(starts.size(), std::size(held));
    for (size_t k = 0; k < starts.size(); ++k) {
        SCOPED_TRACE("cut after " + std::to_string(k) + " records");
        ChangeEntryStream(path, "M0002", "Geometry",
                          [&](const std::string&) { return whole.substr(0, starts[k]); });
        m_answers.Queue("OK");
        const size_t asked = m_answers.Asked().size();
        CQuorDoc document;
        ASSERT_TRUE(document.Open(path));
        ASSERT_EQ(m_answers.Asked().size(), asked + 1);
        EXPECT_EQ(m_answers.Asked().back().m_text,
                  "Molecule read failed: M0002\nThe Geometry stream was cut short: it holds " +
                      std::to_string(held[k].first) + " of the 3 atoms and " +
                      std::to_string(held[k].second) +
                      " of the 2 bonds that the calculation input saved with it lists; the rest "
                      "of the molecule is missing.\n");
        EXPECT_EQ(MoleculeNames(document), (std::vector<std::string>{"M0001", "M0002", "M0003"}));
        EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 3);
        EXPECT_EQ(document.GetMolecule(2)->NumberOfAtoms(), 3);
    }
    ChangeEntryStream(path, "M0002", "Geometry", [&](const std::string&) { return whole; });
    const size_t asked = m_answers.Asked().size();
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    EXPECT_EQ(m_answers.Asked().size(), asked);
    EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 3);
}

TEST_P(CQuorDocStorageTest, LockOfThisOrADeadProcessOpensReadWrite)
{
    if (GetParam() == DocumentForm::Compound)
        GTEST_SKIP() << "only directory documents carry a lock file";
    for (const pid_t pid : {::getpid(), DeadProcessId()}) {
        SCOPED_TRACE(pid);
        const std::string path = DocumentPath("stale" + std::to_string(pid));
        WriteDocument(path, GetParam(), {{"M0001"}});
        WriteFileText(path + "/_locked", "@ " + std::to_string(pid) + "\n");
        CQuorDoc document;
        ASSERT_TRUE(document.Open(path));
        EXPECT_EQ(document.m_readOnly, 0);
        EXPECT_EQ(ReadFileText(path + "/_locked").rfind("@ " + std::to_string(::getpid()), 0), 0u);
    }
}

TEST_P(CQuorDocStorageTest, LiveOtherHolderAsksAndCancelFailsSilently)
{
    const std::string path = DocumentPath("held");
    WriteDocument(path, GetParam(), {{"M0001"}});
    const CDocumentHolder holder(path, GetParam());
    ASSERT_TRUE(holder.Holding());
    m_answers.Queue("Cancel");
    CQuorDoc document;
    EXPECT_FALSE(document.Open(path));
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "\"held\" is already open.\n");
    EXPECT_EQ(m_answers.Asked()[0].m_informativeText, "Would you like to open it read only?");
    EXPECT_EQ(document.MoleculeCount(), 0);
}

TEST_P(CQuorDocStorageTest, LiveOtherHolderOpenReadOnlyMarksTheTitle)
{
    const std::string path = DocumentPath("held");
    WriteDocument(path, GetParam(), {{"M0001"}});
    const CDocumentHolder holder(path, GetParam());
    ASSERT_TRUE(holder.Holding());
    m_answers.Queue("Open Read-Only");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    EXPECT_EQ(document.m_readOnly, 1);
    EXPECT_TRUE(document.IsLocked());
    EXPECT_EQ(document.WindowTitle(), "Quorvat Verdant - held:M0001 [Read-only]");
}

TEST_P(CQuorDocStorageTest, DocumentInUseAsksAboutTheComputation)
{
    const std::string path = DocumentPath("busy");
    WriteDocument(path, GetParam(), {{"M0001"}}, true);
    m_answers.Queue("Open Read-Only");
    if (GetParam() == DocumentForm::Compound)
        m_answers.Queue("OK"); // a compound file in use cannot be read either
    CQuorDoc document;
    const bool opened = document.Open(path);
    ASSERT_GE(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "\"busy\" has a computation in progress.\n");
    if (GetParam() == DocumentForm::Compound) {
        EXPECT_FALSE(opened);
        ASSERT_EQ(m_answers.Asked().size(), 2u);
        EXPECT_EQ(m_answers.Asked()[1].m_text,
                  "Cannot open.  The Document is locked for analysis.\n");
    } else {
        EXPECT_TRUE(opened);
        EXPECT_EQ(document.m_readOnly, 1);
    }
}

TEST_P(CQuorDocStorageTest, CompoundFileWithoutMoleculeStorageCannotBeOpened)
{
    if (GetParam() == DocumentForm::Directory)
        GTEST_SKIP() << "a directory document lists its molecules itself";
    // "Molecules" as a stream: the file looks like a document but has no
    // molecule list.
    const std::string path = DocumentPath("empty");
    {
        CFileHandle document;
        ASSERT_EQ(document.Open(path, "w+", false), OPEN_OK);
        CStream stream;
        ASSERT_TRUE(stream.Open("Molecules", "w", &document));
        ASSERT_TRUE(stream.WriteText("x"));
        stream.Close();
        document.Close();
    }
    m_answers.Queue("OK");
    CQuorDoc document;
    EXPECT_FALSE(document.Open(path));
    ASSERT_EQ(m_answers.Asked().size(), 1u);
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Cannot open the Document.\n");
}

TEST_P(CQuorDocStorageTest, CloseStorageReleasesTheLock)
{
    const std::string path = DocumentPath("closed");
    WriteDocument(path, GetParam(), {{"M0001"}});
    CQuorDoc first;
    ASSERT_TRUE(first.Open(path));
    first.CloseStorage();
    CQuorDoc second;
    ASSERT_TRUE(second.Open(path)); // no question: nobody holds it
    EXPECT_EQ(second.m_readOnly, 0);
}

// A job killed together with its monitor (a crash, a logout, a power cut)
// leaves its marker naming a process that is gone: opening the document ends
// it as the monitor ends a lost list, and the document opens editable
// without a question, telling which molecule failed and why.  Of the folders named after the
// process only those it provably made go: its own (this boot, its pid and start), made as a runner
// makes them.  A process of another boot made none of this boot's folders,
// even when a live process has its pid and start now.  A marker of a process
// still running, of another host or naming no process is asked about as
// before.
TEST_P(CQuorDocStorageTest, AMarkerOfAJobThatIsGoneIsEndedOnOpen)
{
    std::string jobDirectory;
    ASSERT_EQ(EnsureTmpDirectory(jobDirectory), 0);
    CSleepingRunner live;
    CSleepingRunner killed;
    ASSERT_GT(live.Pid(), 0);
    ASSERT_GT(killed.Pid(), 0);
    const std::string killedFolder = MakeRunFolder(jobDirectory, killed.Pid(), killed.StartTicks());
    ASSERT_FALSE(killedFolder.empty());
    killed.End();
    const CInUseOwner gone = killed.Owner();
    CInUseOwner reused = live.Owner();
    reused.m_startTicks += 7;
    CInUseOwner elsewhere = gone;
    elsewhere.m_host = "elsewhere.invalid";
    const std::string otherBootId = "00000000-0000-0000-0000-000000000000";
    CInUseOwner liveOtherBoot = live.Owner();
    liveOtherBoot.m_bootId = otherBootId;
    CInUseOwner goneOtherBoot = gone;
    goneOtherBoot.m_bootId = otherBootId;
    // A process that started half a minute after this test (a pid taken
    // again, gone too): folders named after it that are older than it are
    // not its own.
    CInUseOwner startedLater = gone;
    startedLater.m_startTicks += 30 * static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
    const CInUseOwner liveOwner = live.Owner();
    struct CCase
    {
        const char* m_name;
        const CInUseOwner* m_pOwner; // null: the front end's marker alone
        bool m_ended;
        bool m_foldersGo; // the folders made for the marker's process
    };
    const CCase cases[] = {{"gone", &gone, true, true},
                           {"reused", &reused, true, true},
                           {"rebootedLive", &liveOtherBoot, true, false},
                           {"rebootedGone", &goneOtherBoot, true, false},
                           {"startedLater", &startedLater, true, false},
                           {"live", &liveOwner, false, false},
                           {"elsewhere", &elsewhere, false, false},
                           {"unnamed", nullptr, false, false}};
    const std::string outside = m_dir / "outside";
    std::filesystem::create_directories(outside + "/inner");
    // The live runner's own folder: only its own end may remove it.
    const std::string liveFolder = MakeRunFolder(jobDirectory, live.Pid(), live.StartTicks());
    ASSERT_FALSE(liveFolder.empty());
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = DocumentPath(c.m_name);
        WriteDocument(path, GetParam(), {{"M0001"}}, true);
        std::vector<std::string> madeFolders;  // as the process would have made them
        std::vector<std::string> otherFolders; // named after it, not made by it
        std::string linked;
        if (c.m_pOwner != nullptr) {
            CFileHandle handle;
            ASSERT_EQ(handle.Open(path, "r+", false), OPEN_IN_USE);
            ASSERT_TRUE(WriteInUseOwner(handle, *c.m_pOwner));
            // What the runner logs on the molecule before its run.
            CFileHandle listHandle;
            std::vector<std::string> entries;
            CFileHandle* pList = handle.OpenExistingMoleculeList(listHandle, entries);
            ASSERT_NE(pList, nullptr);
            CFileHandle child;
            ASSERT_TRUE(child.OpenExistingChild("M0001", pList));
            CJobLog log;
            log.Add(kJobRunnerLost, kRunnerLostReason);
            ASSERT_TRUE(log.Save(child));
            child.Detach();
            listHandle.Detach();
            handle.Close();
            const CInUseOwner& owner = *c.m_pOwner;
            const std::string prefix =
                RunFolderPrefix(jobDirectory, owner.m_pid, owner.m_startTicks);
            if (&owner == &gone)
                madeFolders.push_back(killedFolder);
            madeFolders.push_back(MakeRunFolder(jobDirectory, owner.m_pid, owner.m_startTicks));
            std::filesystem::create_directories(madeFolders.back() + "/scratch");
            // Another process with the same pid; a folder open to others or
            // named otherwise than mkdtemp names; a link in a folder's place.
            otherFolders.push_back(
                MakeRunFolder(jobDirectory, owner.m_pid, owner.m_startTicks + 1));
            otherFolders.push_back(prefix + "Open12");
            std::filesystem::create_directories(otherFolders.back());
            ::chmod(otherFolders.back().c_str(), 0755);
            otherFolders.push_back(prefix + "kept-1");
            std::filesystem::create_directories(otherFolders.back());
            ::chmod(otherFolders.back().c_str(), 0700);
            linked = prefix + "Link12";
            std::filesystem::create_symlink(outside, linked);
        }
        if (!c.m_ended) {
            m_answers.Queue("Open Read-Only");
            if (GetParam() == DocumentForm::Compound)
                m_answers.Queue("OK");
        } else if (c.m_pOwner != nullptr) {
            m_answers.Queue("OK");
        }
        const size_t askedBefore = m_answers.Asked().size();
        CQuorDoc document;
        const bool opened = document.Open(path);
        if (c.m_ended) {
            EXPECT_TRUE(opened);
            // No question; the lost job's end is told as its list's would be.
            ASSERT_EQ(m_answers.Asked().size(), askedBefore + 1);
            EXPECT_EQ(m_answers.Asked()[askedBefore].m_text,
                      "Molecule \"M0001\" in list \"" + std::string(c.m_name) +
                          "\" failed with error code 9- " + kRunnerLostReason + "\n");
            EXPECT_EQ(document.m_readOnly, 0);
            EXPECT_FALSE(document.IsLocked());
        } else {
            ASSERT_GT(m_answers.Asked().size(), askedBefore);
            EXPECT_EQ(m_answers.Asked()[askedBefore].m_text,
                      "\"" + std::string(c.m_name) + "\" has a computation in progress.\n");
        }
        document.CloseStorage();
        CFileHandle probe;
        EXPECT_EQ(probe.Open(path, "r+", false), c.m_ended ? OPEN_OK : OPEN_IN_USE);
        probe.Close();
        for (const std::string& folder : madeFolders) {
            EXPECT_EQ(std::filesystem::exists(folder), !c.m_foldersGo) << folder;
            std::filesystem::remove_all(folder);
        }
        for (const std::string& folder : otherFolders) {
            EXPECT_TRUE(std::filesystem::exists(folder)) << folder;
            std::filesystem::remove_all(folder);
        }
        if (!linked.empty()) {
            EXPECT_TRUE(std::filesystem::is_symlink(linked));
            std::filesystem::remove(linked);
        }
        EXPECT_TRUE(std::filesystem::exists(liveFolder));
    }
    EXPECT_TRUE(std::filesystem::exists(outside + "/inner"));
}

// The job directory of a gone runner's marker is not the user's alone (a
// link, as another user can plant it in the shared temporary folder, or a
// folder others may write): the marker is ended, nothing in it goes.  The
// document being opened, stored in the job directory under a name with the
// runner's prefix or inside one of its run folders, is never removed, and
// the runner's folder that holds it stays; its other run folder goes.
TEST_P(CQuorDocStorageTest, OpeningRemovesNoFolderTheGoneRunnerDidNotProvablyMake)
{
    CTempDir runtime;
    CEnvironmentGuard runtimeGuard("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string jobDirectory = JobDirectoryPath();
    const std::string target = runtime / "elsewhere";
    ASSERT_TRUE(std::filesystem::create_directories(target));
    ::chmod(target.c_str(), 0700);
    enum class EPlace
    {
        LinkedDirectory,
        SharedDirectory,
        NamedLikeARunFolder,
        InsideARunFolder
    };
    for (const EPlace place : {EPlace::LinkedDirectory, EPlace::SharedDirectory,
                               EPlace::NamedLikeARunFolder, EPlace::InsideARunFolder}) {
        SCOPED_TRACE(static_cast<int>(place));
        CSleepingRunner runner;
        ASSERT_GT(runner.Pid(), 0);
        const CInUseOwner owner = runner.Owner();
        std::filesystem::remove_all(jobDirectory);
        if (place == EPlace::LinkedDirectory) {
            std::filesystem::create_directory_symlink(target, jobDirectory);
        } else {
            std::string made;
            ASSERT_EQ(EnsureTmpDirectory(made), 0);
            if (place == EPlace::SharedDirectory)
                ::chmod(jobDirectory.c_str(), 0770);
        }
        // Made while the runner runs, as it makes them.
        const std::string runFolder = MakeRunFolder(jobDirectory, owner.m_pid, owner.m_startTicks);
        const std::string holding = MakeRunFolder(jobDirectory, owner.m_pid, owner.m_startTicks);
        ASSERT_FALSE(runFolder.empty());
        ASSERT_FALSE(holding.empty());
        std::string path = DocumentPath("doc");
        if (place == EPlace::NamedLikeARunFolder)
            path = RunFolderPrefix(jobDirectory, owner.m_pid, owner.m_startTicks) + "mydoc" +
                   FormExtension(GetParam());
        else if (place == EPlace::InsideARunFolder)
            path = holding + "/doc" + FormExtension(GetParam());
        WriteDocument(path, GetParam(), {{"M0001"}}, true);
        // As a user whose files others may not read keeps them.
        ::chmod(path.c_str(), GetParam() == DocumentForm::Directory ? 0700 : 0600);
        {
            CFileHandle handle;
            ASSERT_EQ(handle.Open(path, "r+", false), OPEN_IN_USE);
            ASSERT_TRUE(WriteInUseOwner(handle, owner));
        }
        runner.End();
        CQuorDoc document;
        EXPECT_TRUE(document.Open(path));
        EXPECT_EQ(document.m_readOnly, 0);
        EXPECT_EQ(document.MoleculeCount(), 1);
        document.CloseStorage();
        EXPECT_TRUE(std::filesystem::exists(path));
        CFileHandle probe;
        EXPECT_EQ(probe.Open(path, "r+", false), OPEN_OK);
        probe.Close();
        const bool privateDirectory =
            place == EPlace::NamedLikeARunFolder || place == EPlace::InsideARunFolder;
        EXPECT_EQ(std::filesystem::exists(runFolder), !privateDirectory);
        EXPECT_EQ(std::filesystem::exists(holding),
                  !privateDirectory || place == EPlace::InsideARunFolder);
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(holding);
        std::filesystem::remove_all(runFolder);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, CQuorDocStorageTest,
                         ::testing::Values(DocumentForm::Compound, DocumentForm::Directory),
                         FormName);

} // namespace
