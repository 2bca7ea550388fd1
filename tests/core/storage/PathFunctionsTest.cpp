#include "core/storage/PathFunctions.h"

#include <gtest/gtest.h>

#include <string>

TEST(PathFunctions, SplitAtTheLastSlashAndTheFileNamesLastDot)
{
    struct Case
    {
        std::string path;
        std::string directory;
        std::string extension;
        std::string baseName;
        std::string withoutExtension;
    };
    const Case cases[] = {
        {"/a.b/c", "/a.b", "", "c", "/a.b/c"},
        {"x.tar.gz", "", ".gz", "x.tar", "x.tar"},
        {".profile", "", ".profile", "", ""},
        {"/top", "", "", "top", "/top"},
        {"a.txt", "", ".txt", "a", "a"},
        {"/data/mol.quordir", "/data", ".quordir", "mol", "/data/mol"},
        {"/data/dir/", "/data/dir", "", "", "/data/dir/"},
        {"name.", "", ".", "name", "name"},
        {"", "", "", "", ""},
        {"\t /d/f.x", "/d", ".x", "f", "\t /d/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        EXPECT_EQ(GetPathDirectory(c.path), c.directory);
        EXPECT_EQ(GetPathExtension(c.path), c.extension);
        EXPECT_EQ(GetPathBaseName(c.path), c.baseName);
        EXPECT_EQ(RemovePathExtension(c.path), c.withoutExtension);
    }
}

TEST(PathFunctions, SplitPathAndExtensionUntrimmed)
{
    struct Case
    {
        std::string path;
        std::string directory;
        std::string name;
        std::string base;
        std::string extension;
    };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt", "c", "txt"},
        {"file.tar.gz", "", "file.tar.gz", "file.tar", "gz"},
        {"/x", "", "x", "x", ""},
        {".profile", "", ".profile", ".profile", ""},
        {"dir/", "dir", "", "", ""},
        {"a.b/c", "a.b", "c", "c", ""},
        {" /d/e.f ", " /d", "e.f ", "e", "f "},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        std::string directory = "old", name = "old", base = "old", extension = "old";
        splitPath(c.path, &directory, &name);
        splitExtension(name, &base, &extension);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(extension, c.extension);
    }
    // Null outputs are skipped; an output may alias the input.
    std::string path = "/p/q.r";
    splitPath(path, nullptr, &path);
    EXPECT_EQ(path, "q.r");
    splitExtension(path, &path, nullptr);
    EXPECT_EQ(path, "q");
}
