/*
 * Checks how temporary files are named, created and handed over. MakeTempFileName and
 * MakeTempFileInDir give an optional CTempFile, which holds an open descriptor and the path until
 * the descriptor is released or moved away. The naming tests compare the path with a prefix built
 * from the process id and then confirm through stat and fstat that name and descriptor agree.
 */
#include "platform/TempFile.h"

#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace {

// Removes a file on every path out of the test.
struct CRemoveGuard
{
    explicit CRemoveGuard(std::string path) : m_path(std::move(path)) {}
    // The result is ignored, so a file that is already gone does no harm.
    ~CRemoveGuard() { unlink(m_path.c_str()); }
    CRemoveGuard(const CRemoveGuard&) = delete;
    CRemoveGuard& operator=(const CRemoveGuard&) = delete;
    std::string m_path;
};

// The descriptor and the name lead to the same, empty, private file.
void ExpectOpenEmptyPrivateFile(const CTempFile& file)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(file.Descriptor(), 0);
    struct stat byName = {};
    struct stat byDescriptor = {};
    ASSERT_EQ(stat(file.Path().c_str(), &byName), 0);
    ASSERT_EQ(fstat(file.Descriptor(), &byDescriptor), 0);
    // An inode number is unique only within one device, so both must agree to prove that it is the
    // same file.
    EXPECT_EQ(byName.st_ino, byDescriptor.st_ino);
    EXPECT_EQ(byName.st_dev, byDescriptor.st_dev);
    EXPECT_EQ(byName.st_size, 0);
    EXPECT_EQ(byName.st_mode & 0777, 0600u);
}

} // namespace

TEST(MakeTempFileName, CreatesUniqueOpenFileInTmp)
{
    auto first = MakeTempFileName();
    ASSERT_TRUE(first.has_value());
    // Set up before the next ASSERT, which could leave the test and strand the first file in /tmp.
    CRemoveGuard removeFirst(first->Path());
    auto second = MakeTempFileName();
    ASSERT_TRUE(second.has_value());
    CRemoveGuard removeSecond(second->Path());

    const std::string prefix = "/tmp/KV_" + std::to_string(getpid()) + ".temp_";
    EXPECT_THAT(first->Path(), ::testing::StartsWith(prefix));
    // The six extra characters are the ones that take the place of the XXXXXX template.
    EXPECT_EQ(first->Path().size(), prefix.size() + 6);
    EXPECT_EQ(first->Path().find("XXXXXX"), std::string::npos);
    EXPECT_NE(first->Path(), second->Path());
    ExpectOpenEmptyPrivateFile(*first);
}

TEST(MakeTempFileInDir, CutsPrefixToThreeCharacters)
{
    CTempDir directory;
    ASSERT_FALSE(directory.Path().empty());
    const std::string pid = std::to_string(getpid());
    struct Case
    {
        const char* prefix;
        std::string start;
    };
    // With process id 123, "abcdef" gives a name starting "abc.123." and "ab" stays "ab.123.";
    // null and the empty prefix both give "XX.123.".
    const Case cases[] = {{nullptr, "XX."}, {"", "XX."}, {"abcdef", "abc."}, {"ab", "ab."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix ? c.prefix : "(null)");
        auto file = MakeTempFileInDir(directory.Path(), c.prefix);
        ASSERT_TRUE(file.has_value());
        const std::string expected = directory.Path() + "/" + c.start + pid + ".";
        EXPECT_THAT(file->Path(), ::testing::StartsWith(expected));
        EXPECT_EQ(file->Path().size(), expected.size() + 6);
        ExpectOpenEmptyPrivateFile(*file);
        EXPECT_TRUE(RemoveFile(file->Path()));
        // The second removal fails because the first one really deleted the file.
        EXPECT_FALSE(RemoveFile(file->Path()));
    }
}

TEST(MakeTempFileInDir, MissingDirectoryFails)
{
    CTempDir directory;
    ASSERT_FALSE(directory.Path().empty());
    EXPECT_FALSE(MakeTempFileInDir(directory.Path() + "/missing", "abc").has_value());
}

TEST(CTempFile, ReleasedStreamWritesTheCreatedFile)
{
    CTempDir directory;
    auto file = MakeTempFileInDir(directory.Path(), "qv");
    ASSERT_TRUE(file.has_value());
    const std::string path = file->Path();
    FILE* stream = file->ReleaseAsFile("w+b");
    ASSERT_NE(stream, nullptr);
    // The stream owns the descriptor now, and fclose below closes it.
    EXPECT_EQ(file->Descriptor(), -1);
    EXPECT_EQ(std::fputs("hello", stream), 1);
    // Closing flushes the buffered text, so the size can be checked only after this.
    EXPECT_EQ(std::fclose(stream), 0);

    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 5);
}

TEST(CTempFile, MoveKeepsOneOwnerOfTheDescriptor)
{
    CTempDir directory;
    auto made = MakeTempFileInDir(directory.Path(), "qv");
    ASSERT_TRUE(made.has_value());
    const int descriptor = made->Descriptor();
    CTempFile moved = std::move(*made);
    // The moved-from object is still inside the optional, but with -1 it has no descriptor left to
    // close.
    EXPECT_EQ(made->Descriptor(), -1);
    EXPECT_EQ(moved.Descriptor(), descriptor);
    const int released = moved.ReleaseDescriptor();
    EXPECT_EQ(released, descriptor);
    EXPECT_EQ(close(released), 0); // still open: nobody closed it before
}
