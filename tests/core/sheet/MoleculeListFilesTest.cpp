/*
 * Checks that ListQmolFiles replaces the given list with the names of those regular files in a
 * directory whose first line contains INPUT=.
 */
#include "core/sheet/MoleculeListFiles.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// A carriage return ends the first line as a newline does: "cr" is accepted, while "crfirst" has
// an empty first line. The match is case-sensitive, and names are sorted because directory order
// is not fixed.
TEST(ListQmolFiles, ListsRegularFilesWhoseFirstLineHasTheHeader)
{
    CTempDir temp;
    Write(temp / "a.qmol", "INPUT=0~100~\nrest\n");
    Write(temp / "b", "  x INPUT= y\r\nmore");
    Write(temp / "cr", "INPUT=\rsecond");
    Write(temp / "second", "title\nINPUT=\n");
    Write(temp / "crfirst", "\rINPUT=\n");
    Write(temp / "lower", "input=\n");
    Write(temp / "empty", "");
    ASSERT_EQ(::mkdir((temp / "INPUT=").c_str(), 0755), 0);

    std::vector<std::string> names = {"stale"};
    ListQmolFiles(temp.Path(), names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.qmol", "b", "cr"}));
}

TEST(ListQmolFiles, MissingDirectoryGivesAnEmptyList)
{
    CTempDir temp;
    std::vector<std::string> names = {"stale"};
    ListQmolFiles(temp / "missing", names);
    EXPECT_TRUE(names.empty());
}
