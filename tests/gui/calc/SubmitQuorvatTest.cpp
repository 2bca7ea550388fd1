/*
 * Drives a job-registry watcher with a temporary home, a hand-set clock and queued answers, and
 * checks which entries it reports, removes, keeps or hands over. A typical test writes registry
 * text, makes a watcher, moves m_now forward and polls; the outcome is read from the boxes asked,
 * the text left in the file and the refresh count. The watcher must be made before the clock
 * moves, since a poll in the second of its making does nothing. Its callbacks capture the fixture,
 * so it must not outlive it.
 */
#include "gui/calc/SubmitQuorvat.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A home directory with a job registry, a watcher on its own clock, and the
// job-status boxes it shows.
class CSubmitQuorvatTest : public ::testing::Test
{
protected:
    CSubmitQuorvatTest()
    {
        std::filesystem::create_directory(m_home / ".quorvatrc");
        m_registry = m_home / ".quorvatrc/submit_quorvat";
    }

    // An entry line "uid:name:number:text:pid:state:message".
    static std::string Entry(long uid, const std::string& name, long pid, const std::string& state,
                             const std::string& message = "")
    {
        // The colon before the message is written even when the message is empty, which keeps
        // seven fields: uid 501, name h2o, pid 42 and completed give
        // "501:h2o:7:host:42:completed:".
        return std::to_string(uid) + ":" + name + ":7:host:" + std::to_string(pid) + ":" + state +
               ":" + message + "\n";
    }

    std::unique_ptr<CSubmitQuorvat> MakeWatcher()
    {
        auto pWatcher = std::make_unique<CSubmitQuorvat>();
        pWatcher->SetClock([this] { return m_now; });
        pWatcher->SetDocumentRefresh([this] { ++m_refreshes; });
        return pWatcher;
    }

    void Poll(CSubmitQuorvat& watcher, int expectedBoxes)
    {
        // One answer per expected box. The count is not checked here, so tests compare Shown()
        // afterwards.
        for (int i = 0; i < expectedBoxes; ++i)
            m_answers.Queue("OK");
        watcher.PollJobStatus();
    }

    std::vector<std::string> Shown() const
    {
        // Covers all boxes since the test began, not just those of the last poll.
        std::vector<std::string> texts;
        for (const CAskedQuestion& question : m_answers.Asked()) {
            EXPECT_EQ(question.m_title, "Job Status");
            texts.push_back(question.m_text);
        }
        return texts;
    }

    CTempDir m_home;
    // Must be declared after m_home, whose path it takes during construction.
    CEnvironmentGuard m_homeGuard{"HOME", m_home.Path().c_str()};
    std::string m_registry;
    CQueuedAnswers m_answers;
    std::time_t m_now = 1000;
    int m_refreshes = 0;
    const long m_uid = static_cast<long>(::getuid());
    const long m_pid = static_cast<long>(::getpid());
};

TEST_F(CSubmitQuorvatTest, ReportsThisFrontEndsEntriesOnceAndKeepsTheRest)
{
    // Each line misses one condition for a report: it is no entry, has a foreign pid, a foreign
    // uid (even with pid -1), six fields instead of seven, or a state that calls for no box.
    const std::vector<std::string> kept = {
        "# jobs of this user\n",
        Entry(m_uid, "other-gui", m_pid + 1, "completed"),
        Entry(m_uid + 1, "other-user", m_pid, "completed"),
        Entry(m_uid + 1, "other-user-any", -1, "error", "x"),
        std::to_string(m_uid) + ":five:7:host:" + std::to_string(m_pid) + ":completed\n",
        Entry(m_uid, "running", m_pid, "running"),
    };
    // Pid -1 counts as ours when the uid matches, the case of the state is ignored, and a colon
    // inside the message does not cut it. A mesg entry shows its message without the job name.
    const std::vector<std::pair<std::string, std::string>> reported = {
        {Entry(m_uid, "h2o", m_pid, "completed"), "Job h2o has completed"},
        {Entry(m_uid, "any", -1, "error", "basis 6-31G*: unknown"),
         "Job any has failed\n\nbasis 6-31G*: unknown"},
        {Entry(m_uid, "loud", m_pid, "COMPLETED"), "Job loud has completed"},
        {Entry(m_uid, "talk", m_pid, "mesg", "step 3: SCF converged"), "step 3: SCF converged"},
        {Entry(m_uid, "queued", m_pid, "Pending"), "Job queued has been submitted"},
    };
    std::string text;
    std::vector<std::string> expected;
    // Alternating the lists forces the watcher to take lines out from between kept ones.
    for (size_t i = 0; i < reported.size() || i < kept.size(); ++i) {
        if (i < kept.size())
            text += kept[i];
        if (i < reported.size()) {
            text += reported[i].first;
            expected.push_back(reported[i].second);
        }
    }
    WriteFileText(m_registry, text);
    auto pWatcher = MakeWatcher();
    m_now = 1001;
    Poll(*pWatcher, static_cast<int>(reported.size()));
    EXPECT_EQ(Shown(), expected);
    std::string left;
    for (const std::string& line : kept)
        left += line;
    EXPECT_EQ(ReadFileText(m_registry), left);
    // One refresh for the poll, not one for each of the five reports.
    EXPECT_EQ(m_refreshes, 1);

    // Reported once: the next poll finds nothing of ours.
    m_now = 1002;
    Poll(*pWatcher, 0);
    EXPECT_EQ(Shown().size(), expected.size());
    EXPECT_EQ(m_refreshes, 2);
}

TEST_F(CSubmitQuorvatTest, PollsAtMostOnceASecond)
{
    WriteFileText(m_registry, "# nothing yet\n");
    auto pWatcher = MakeWatcher();
    Poll(*pWatcher, 0);
    EXPECT_EQ(m_refreshes, 0) << "no time has passed since the watcher was made";
    m_now = 1001;
    Poll(*pWatcher, 0);
    EXPECT_EQ(m_refreshes, 1);
    // The size differs from the first text, so the silence at 1001 comes from the clock and not
    // from the unchanged-file check.
    WriteFileText(m_registry, Entry(m_uid, "late", m_pid, "completed"));
    Poll(*pWatcher, 0);
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_TRUE(Shown().empty());
    m_now = 1002;
    Poll(*pWatcher, 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Job late has completed"});
}

TEST_F(CSubmitQuorvatTest, AnUnchangedFileIsNotReadAgainButDocumentsRefresh)
{
    // Another front end's pid of the same width, so the file keeps its size.
    const long other = std::to_string(m_pid + 1).size() == std::to_string(m_pid).size()
                           ? m_pid + 1
                           : m_pid - 1;
    const std::string before = Entry(m_uid, "aaaa", other, "completed");
    WriteFileText(m_registry, before);
    auto pWatcher = MakeWatcher();
    m_now = 1001;
    Poll(*pWatcher, 0);
    ASSERT_EQ(m_refreshes, 1);

    // Same size and time stamp, now with an entry of ours: not read.
    struct stat info = {};
    ASSERT_EQ(::stat(m_registry.c_str(), &info), 0);
    const std::string after = Entry(m_uid, "aaaa", m_pid, "completed");
    ASSERT_EQ(after.size(), before.size());
    WriteFileText(m_registry, after);
    // Writing moved the modification time; this puts it back to the nanosecond. The inode change
    // time cannot be restored this way, so a watcher that went by it would read the file and fail
    // here.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_registry.c_str(), times, 0), 0);
    m_now = 1002;
    Poll(*pWatcher, 0);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(m_refreshes, 2);
    EXPECT_EQ(ReadFileText(m_registry), after);
}

TEST_F(CSubmitQuorvatTest, AFileLockedElsewhereIsReadAtTheNextPollEvenUnchanged)
{
    WriteFileText(m_registry, Entry(m_uid, "locked", m_pid, "completed"));
    auto pWatcher = MakeWatcher();
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Locks taken with lockf belong to a process, so one held by the test itself would not
    // conflict with a lock request from its own watcher.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int descriptor = ::open(m_registry.c_str(), O_RDWR);
        // The byte goes out after F_LOCK returns, so the parent polls with the lock in place; the
        // exit status tells whether it was obtained.
        const int result = ::lockf(descriptor, F_LOCK, 0);
        (void)::write(locked[1], "x", 1);
        char byte = 0;
        (void)::read(release[0], &byte, 1);
        ::_exit(result == 0 ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(locked[0], &byte, 1), 1);
    m_now = 1001;
    Poll(*pWatcher, 0);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(m_refreshes, 0);
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    // Once the child has ended its lock is gone, so the next poll cannot race with it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int descriptor : {locked[0], locked[1], release[0], release[1]})
        ::close(descriptor);

    // The file is untouched since the refused poll. That poll must therefore not have remembered
    // its size and time, or this one would take it as unchanged and miss the job.
    m_now = 1002;
    Poll(*pWatcher, 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Job locked has completed"});
    EXPECT_EQ(ReadFileText(m_registry), "");
    EXPECT_EQ(m_refreshes, 1);
}

TEST_F(CSubmitQuorvatTest, WithoutARegistryNothingHappens)
{
    auto pWatcher = MakeWatcher();
    m_now = 1001;
    Poll(*pWatcher, 0);
    EXPECT_EQ(m_refreshes, 0);
    // The directory exists, so the file could have been created; a poll must not do so.
    EXPECT_FALSE(std::filesystem::exists(m_registry));
}

TEST_F(CSubmitQuorvatTest, ReleaseHandsThisFrontEndsEntriesToAnyFrontEnd)
{
    const std::string text = "# registry\n" + Entry(m_uid, "mine", m_pid, "pending", "a:b") +
                             Entry(m_uid, "theirs", m_pid + 1, "pending") +
                             Entry(m_uid + 1, "stranger", m_pid, "pending") +
                             Entry(m_uid, "done", m_pid, "completed") + "not an entry\n";
    WriteFileText(m_registry, text);
    auto pWatcher = MakeWatcher();
    // Needs no clock step, unlike a poll. The pid becomes -1 where both uid and pid match,
    // whatever the state; other lines stay byte for byte.
    pWatcher->ReleaseJobs();
    EXPECT_EQ(ReadFileText(m_registry),
              "# registry\n" + Entry(m_uid, "mine", -1, "pending", "a:b") +
                  Entry(m_uid, "theirs", m_pid + 1, "pending") +
                  Entry(m_uid + 1, "stranger", m_pid, "pending") +
                  Entry(m_uid, "done", -1, "completed") + "not an entry\n");
}

TEST(ParseRegistryLine, SplitsSevenFieldsWithTheMessageWhole)
{
    CRegistryEntry entry;
    ASSERT_EQ(CSubmitQuorvat::ParseRegistryLine("501:job:3:x:-1:error:a: b :c\n", entry), 0);
    EXPECT_EQ(entry.m_uid, 501);
    EXPECT_EQ(entry.m_name, "job");
    EXPECT_EQ(entry.m_builderPid, -1);
    EXPECT_EQ(entry.m_state, "error");
    EXPECT_EQ(entry.m_message, "a: b :c");
    // The line end is optional, and an empty message is valid as long as its colon is there.
    // Reusing entry also shows that the old message is overwritten.
    ASSERT_EQ(CSubmitQuorvat::ParseRegistryLine("501:job:3:x:-1:error:", entry), 0);
    EXPECT_EQ(entry.m_message, "");
    // Six fields, an empty line, then a uid and a pid that are not numbers.
    for (const char* bad : {"501:job:3:x:-1:error\n", "", "x:job:3:x:-1:error:m\n",
                            "501:job:3:x:pid:error:m\n"})
        EXPECT_EQ(CSubmitQuorvat::ParseRegistryLine(bad, entry), -1) << bad;
}

} // namespace
