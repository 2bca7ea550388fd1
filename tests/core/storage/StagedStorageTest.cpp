/*
 * Checks the replacement of a file or directory tree through a temporary item beside the target.
 * Begin fills the temporary from a source, or leaves its path free for the caller when the source
 * is empty; Commit then puts it under the target's name, and RemoveOld follows a successful
 * Commit. A stage destroyed without Commit takes its temporary with it. Several tests count the
 * entries of a fresh directory to show that nothing is left over.
 */
#include "core/storage/StagedStorage.h"

#include "ChildProcess.h"
#include "DocumentTestSupport.h"
#include "core/storage/PathFunctions.h"

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// Counts one level only, so a whole tree is one entry. Names that start with a dot count too,
// which is how a leftover temporary would show.
int CountEntries(const std::string& directory)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory))
        ++count;
    return count;
}

// A tree with a nested directory, a file and a lock file that is not copied.
void MakeTree(const std::string& path, const std::string& content)
{
    fs::create_directories(path + "/M0001/Graphics");
    WriteFileText(path + "/_quorvatdir", "banner");
    WriteFileText(path + "/_locked", "@ 1\n");
    WriteFileText(path + "/M0001/Graphics/Graphic1", content);
}

} // namespace

TEST(CStagedStorage, ReplacesAFileOrATreeWithBothRenames)
{
    for (const bool exchange : {true, false}) {
        for (const bool tree : {false, true}) {
            SCOPED_TRACE(std::string(exchange ? "exchange" : "aside") + (tree ? " tree" : " file"));
            CTempDir dir;
            const std::string target = dir / "doc";
            const std::string source = dir / "source";
            if (tree) {
                MakeTree(target, "old");
                MakeTree(source, "new");
            } else {
                WriteFileText(target, "old");
                WriteFileText(source, "new");
            }
            {
                // The inner scope ends the stage before the entries are counted, so its destructor
                // has run by then.
                CStagedStorage stage(target);
                stage.SetExchangeAllowed(exchange);
                ASSERT_TRUE(stage.Begin(source));
                EXPECT_NE(stage.TempPath(), target);
                // Sharing the target's directory normally keeps the temporary on the same file
                // system, which a rename needs.
                EXPECT_EQ(GetPathDirectory(stage.TempPath()), dir.Path());
                // Until the swap the target is the old item.
                EXPECT_EQ(ReadFileText(tree ? target + "/M0001/Graphics/Graphic1" : target), "old");
                ASSERT_TRUE(stage.Sync());
                ASSERT_TRUE(stage.Commit());
                stage.RemoveOld();
            }
            EXPECT_EQ(ReadFileText(tree ? target + "/M0001/Graphics/Graphic1" : target), "new");
            if (tree) {
                // MakeTree gave both trees a _locked file, so its absence shows that the source's
                // was not copied and that the old tree was not merged into the new one.
                EXPECT_FALSE(fs::exists(target + "/_locked"));
            }
            EXPECT_EQ(CountEntries(dir.Path()), 2); // the target and the source
        }
    }
}

TEST(CStagedStorage, ATemporaryNeverCommittedGoesAndTheTargetStays)
{
    CTempDir dir;
    const std::string target = dir / "doc";
    WriteFileText(target, "old");
    WriteFileText(dir / "source", "new");
    {
        CStagedStorage stage(target);
        ASSERT_TRUE(stage.Begin(dir / "source"));
        EXPECT_TRUE(fs::exists(stage.TempPath()));
    }
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(CountEntries(dir.Path()), 2);
}

TEST(CStagedStorage, ANewTargetIsPlacedWithoutOldItem)
{
    CTempDir dir;
    const std::string target = dir / "doc";
    CStagedStorage stage(target);
    ASSERT_TRUE(stage.Begin(""));
    // With an empty source the path is only a name; the caller must create the item there before
    // Commit.
    EXPECT_FALSE(fs::exists(stage.TempPath()));
    WriteFileText(stage.TempPath(), "made");
    ASSERT_TRUE(stage.Commit());
    stage.RemoveOld();
    EXPECT_EQ(ReadFileText(target), "made");
    EXPECT_EQ(CountEntries(dir.Path()), 1);
}

TEST(CStagedStorage, TemporariesOfEndedProcessesGoAtTheNextBegin)
{
    CTempDir dir;
    const std::string target = dir / "doc";
    WriteFileText(target, "old");
    pid_t ended = -1;
    ASSERT_EQ(RunInChild([] { return 0; }, &ended), 0);
    CLiveChild alive;
    // A temporary's name holds the target's name, a process id and a number: for process 4711 it
    // is ".doc.4711-0.qvsave".
    const std::string stale = dir / (".doc." + std::to_string(ended) + "-0.qvsave");
    const std::string staleTree = dir / (".doc." + std::to_string(ended) + "-1.qvsave");
    const std::string live = dir / (".doc." + std::to_string(alive.Pid()) + "-0.qvsave");
    const std::string other = dir / (".other." + std::to_string(ended) + "-0.qvsave");
    WriteFileText(stale, "x");
    MakeTree(staleTree, "x");
    WriteFileText(live, "x");
    WriteFileText(other, "x");
    CStagedStorage stage(target);
    // Begin sweeps on the way: both a file and a tree of the ended process go, while the item of
    // the running process and the one for another target stay.
    ASSERT_TRUE(stage.Begin(""));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleTree));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

TEST(CStagedStorage, TheSourceCannotBeItsOwnTemporary)
{
    CTempDir dir;
    CStagedStorage stage(dir / "doc");
    // The source does not exist, so Begin fails and must not leave a temporary in the directory.
    EXPECT_FALSE(stage.Begin(dir / "missing"));
    EXPECT_EQ(CountEntries(dir.Path()), 0);
}

TEST(CStagedStorage, SameItemComparesDeviceAndInode)
{
    CTempDir dir;
    WriteFileText(dir / "a", "x");
    WriteFileText(dir / "b", "x");
    // The hard link shares the inode of "a", while "b" has equal content under its own inode.
    fs::create_hard_link(dir / "a", dir / "c");
    EXPECT_TRUE(IsSameItem(dir / "a", dir / "c"));
    EXPECT_TRUE(IsSameItem(dir / "a", dir.Path() + "/./a"));
    EXPECT_FALSE(IsSameItem(dir / "a", dir / "b"));
    EXPECT_FALSE(IsSameItem(dir / "a", dir / "missing"));
}

TEST(CStagedStorage, ACopyCutShortByTheFileSizeLimitLeavesNothing)
{
    CTempDir dir;
    const std::string target = dir / "doc";
    WriteFileText(target, "old");
    WriteFileText(dir / "source", std::string(64 * 1024, 'n'));
    // The limit is set in a child process because it holds for the whole process and would hit
    // later tests.
    const int code = RunInChild([&] {
        // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error
        // that Begin can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        CStagedStorage stage(target);
        // Only 4096 of the 65536 bytes fit. Exit code 0 means Begin failed as expected, 1 that it
        // succeeded, 2 that the limit could not be set.
        return stage.Begin(dir / "source") ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(CountEntries(dir.Path()), 2);
}
