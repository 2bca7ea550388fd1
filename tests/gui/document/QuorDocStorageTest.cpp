#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/molecule/Molecule.h"
#include "gui/document/QuorSession.h"

#include <QApplication>

#include <filesystem>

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
    EXPECT_EQ(m_answers.Asked()[0].m_text, "Molecule read failed: M0002\n");
    EXPECT_EQ(document.MoleculeCount(), 3);
    EXPECT_EQ(document.GetMolecule(2)->NumberOfAtoms(), 3);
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
// it as the monitor ends a lost list, the runner's own run folders going
// with it, and the document opens editable without a question.  A marker of
// a process still running, of another host or naming no process is asked
// about as before.
TEST_P(CQuorDocStorageTest, AMarkerOfAJobThatIsGoneIsEndedOnOpen)
{
    std::string jobDirectory;
    ASSERT_EQ(EnsureTmpDirectory(jobDirectory), 0);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    unsigned long long childTicks = 0;
    (void)ProcessStartTicks(child, childTicks);
    ::waitpid(child, nullptr, 0);
    CInUseOwner self = CInUseOwner::OfThisProcess();
    CInUseOwner gone = self;
    gone.m_pid = child;
    gone.m_startTicks = childTicks;
    CInUseOwner reused = self;
    reused.m_startTicks = self.m_startTicks + 7;
    CInUseOwner elsewhere = gone;
    elsewhere.m_host = "elsewhere.invalid";
    CInUseOwner otherBoot = self;
    otherBoot.m_bootId = "00000000-0000-0000-0000-000000000000";
    struct CCase
    {
        const char* m_name;
        const CInUseOwner* m_pOwner; // null: the front end's marker alone
        bool m_ended;
    };
    const CCase cases[] = {
        {"gone", &gone, true},  {"reused", &reused, true},        {"rebooted", &otherBoot, true},
        {"live", &self, false}, {"elsewhere", &elsewhere, false}, {"unnamed", nullptr, false}};
    const std::string outside = m_dir / "outside";
    std::filesystem::create_directories(outside + "/inner");
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = DocumentPath(c.m_name);
        WriteDocument(path, GetParam(), {{"M0001"}}, true);
        std::string ownFolder;
        std::string laterFolder;
        std::string linked;
        if (c.m_pOwner != nullptr) {
            CFileHandle handle;
            ASSERT_EQ(handle.Open(path, "r+", false), OPEN_IN_USE);
            ASSERT_TRUE(WriteInUseOwner(handle, *c.m_pOwner));
            handle.Close();
            const CInUseOwner& owner = *c.m_pOwner;
            ownFolder = RunFolderPrefix(jobDirectory, owner.m_pid, owner.m_startTicks) + "Ab12Cd";
            // Another process with the same pid, and a link in the folder's place.
            laterFolder =
                RunFolderPrefix(jobDirectory, owner.m_pid, owner.m_startTicks + 1) + "Ab12Cd";
            linked = RunFolderPrefix(jobDirectory, owner.m_pid, owner.m_startTicks) + "link";
            std::filesystem::create_directories(ownFolder + "/scratch");
            std::filesystem::create_directories(laterFolder);
            std::filesystem::create_symlink(outside, linked);
        }
        if (!c.m_ended) {
            m_answers.Queue("Open Read-Only");
            if (GetParam() == DocumentForm::Compound)
                m_answers.Queue("OK");
        }
        const size_t askedBefore = m_answers.Asked().size();
        CQuorDoc document;
        const bool opened = document.Open(path);
        if (c.m_ended) {
            EXPECT_TRUE(opened);
            EXPECT_EQ(m_answers.Asked().size(), askedBefore);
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
        if (c.m_pOwner != nullptr) {
            EXPECT_EQ(std::filesystem::exists(ownFolder), !c.m_ended);
            EXPECT_TRUE(std::filesystem::exists(laterFolder));
            EXPECT_TRUE(std::filesystem::is_symlink(linked));
            std::filesystem::remove_all(laterFolder);
            std::filesystem::remove_all(ownFolder);
            std::filesystem::remove(linked);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(outside + "/inner"));
}

INSTANTIATE_TEST_SUITE_P(BothForms, CQuorDocStorageTest,
                         ::testing::Values(DocumentForm::Compound, DocumentForm::Directory),
                         FormName);

} // namespace
