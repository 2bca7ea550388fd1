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
