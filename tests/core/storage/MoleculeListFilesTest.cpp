#include "core/storage/MoleculeListFiles.h"

#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

TEST(ListQmolFiles, ListsRegularFilesWhoseFirstLineHasTheHeader)
{
    CTempDir temp;
    WriteFileText(temp / "a.qmol", "INPUT=0~100~\nrest\n");
    WriteFileText(temp / "b", "  x INPUT= y\r\nmore");
    WriteFileText(temp / "cr", "INPUT=\rsecond");
    WriteFileText(temp / "second", "title\nINPUT=\n");
    WriteFileText(temp / "crfirst", "\rINPUT=\n");
    WriteFileText(temp / "lower", "input=\n");
    WriteFileText(temp / "empty", "");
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
