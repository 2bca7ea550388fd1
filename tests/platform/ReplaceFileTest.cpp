/*
 * Checks that ReplaceFileContents either puts the whole new text in place or leaves what was there
 * alone. Each test works in its own temporary directory and counts the entries afterwards, so a
 * working file left beside the target fails the test even when the text is right.
 */
#include "platform/ReplaceFile.h"

#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

// Every entry of the directory, so a test sees a left-over sibling file.
int CountEntries(const std::string& directory)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

ReplaceFileResult Replace(const std::string& path, const std::string& text)
{
    return ReplaceFileContents(path, text.data(), text.size());
}

} // namespace

TEST(ReplaceFileContents, WritesANewFileWhole)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    EXPECT_EQ(Replace(dir / "new.txt", "first\nsecond\n"), ReplaceFileResult::Done);
    EXPECT_EQ(ReadFileText(dir / "new.txt"), "first\nsecond\n");
    // An empty text is valid content: the result is an existing file of size 0, not an error.
    EXPECT_EQ(Replace(dir / "empty.txt", ""), ReplaceFileResult::Done);
    EXPECT_EQ(ReadFileText(dir / "empty.txt"), "");
    EXPECT_EQ(CountEntries(dir.Path()), 2);
}

TEST(ReplaceFileContents, ReplacesAnOldFileKeepingItsPermissions)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir / "old.txt";
    // Longer than the new text, so overwriting without cutting the file would leave a visible
    // tail.
    WriteFileText(path, "a much longer old text than the new one\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(Replace(path, "new\n"), ReplaceFileResult::Done);
    EXPECT_EQ(ReadFileText(path), "new\n");
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(CountEntries(dir.Path()), 1);
}

TEST(ReplaceFileContents, FailureLeavesTheTargetAndNoSibling)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // The parent folder is not created on demand.
    EXPECT_EQ(Replace(dir / "missing/x.txt", "text"), ReplaceFileResult::CannotCreate);
    EXPECT_EQ(CountEntries(dir.Path()), 0);

    // A directory in the target's place cannot be replaced by a file.
    const std::string target = dir / "folder";
    ASSERT_TRUE(std::filesystem::create_directory(target));
    WriteFileText(target + "/inside.txt", "kept");
    EXPECT_EQ(Replace(target, "text"), ReplaceFileResult::CannotCreate);
    EXPECT_EQ(ReadFileText(target + "/inside.txt"), "kept");
    // The count does not descend, so it sees the folder but not inside.txt.
    EXPECT_EQ(CountEntries(dir.Path()), 1);
}
