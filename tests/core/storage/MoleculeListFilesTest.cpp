#include "core/storage/MoleculeListFiles.h"

#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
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

TEST(ListQmolFiles, ReadsLongFirstLinesWholeAndNeverLeavesTheDirectory)
{
    CTempDir temp;
    const std::string list = temp / "list";
    ASSERT_EQ(::mkdir(list.c_str(), 0755), 0);
    WriteFileText(list + "/long", std::string(3000, 'x') + "INPUT=\nrest\n");
    WriteFileText(temp / "outside.qmol", "INPUT=\n");
    WriteFileText(list + "/inside.qmol", "INPUT=\n");
    namespace fs = std::filesystem;
    fs::create_symlink(temp / "outside.qmol", list + "/out-link");
    fs::create_symlink("../list/../outside.qmol", list + "/relative-out-link");
    fs::create_symlink("inside.qmol", list + "/in-link");
    fs::create_directory_symlink(temp.Path(), list + "/parent-link");

    std::vector<std::string> names;
    ListQmolFiles(list, names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in-link", "inside.qmol", "long"}));
}

TEST(MoleculeListFiles, FileTestsLookForTheirMarkers)
{
    struct Case
    {
        const char* content;
        bool listFile;
        bool qmolFile;
    };
    const Case cases[] = {
        {"MULTIPLE=OFF\n", true, false},
        {"title\r\nx BEGIN_MOLECULE_ORDERING=1\r\n", true, false},
        {"INPUT=\nMULTIPLE=ON", true, true},
        {"title\nINPUT=\n", false, false},
        {"multiple=on\ninput=\n", false, false},
        {"BEGIN_MOLECULE_ORDERING\n", false, false},
        {"", false, false},
    };
    CTempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = temp / "file";
        WriteFileText(path, c.content);
        EXPECT_EQ(IsMoleculeListFile(path), c.listFile);
        EXPECT_EQ(IsQmolFile(path), c.qmolFile);
    }
    ASSERT_EQ(::mkdir((temp / "MULTIPLE=").c_str(), 0755), 0);
    EXPECT_FALSE(IsMoleculeListFile(temp / "MULTIPLE="));
    EXPECT_FALSE(IsQmolFile(temp / "missing"));
}

// The names of the directory in the order readdir yields them.
std::vector<std::string> ReaddirOrder(const std::string& path)
{
    std::vector<std::string> names;
    DIR* pDir = ::opendir(path.c_str());
    if (pDir == nullptr)
        return names;
    while (const dirent* pEntry = ::readdir(pDir))
        names.emplace_back(pEntry->d_name);
    ::closedir(pDir);
    return names;
}

TEST(FindMoleculeListFiles, ADirectoryNamesItsFilesByNameAlone)
{
    CTempDir temp;
    WriteFileText(temp / "ListOutput", "not read\n");
    WriteFileText(temp / "x.QLST", "");
    WriteFileText(temp / "SHEET", "");
    WriteFileText(temp / "a.qmol", "INPUT=\n");
    std::string last;
    for (const std::string& name : ReaddirOrder(temp.Path()))
        if (name == "ListOutput" || name == "x.QLST")
            last = name;

    std::string path = temp.Path();
    std::string listPath = "stale";
    std::string sheetPath = "kept";
    FindMoleculeListFiles(path, listPath, sheetPath);
    EXPECT_EQ(path, temp.Path());
    EXPECT_EQ(listPath, temp / last);
    EXPECT_EQ(sheetPath, temp / "SHEET");

    CTempDir empty;
    path = empty.Path();
    sheetPath = "kept";
    FindMoleculeListFiles(path, listPath, sheetPath);
    EXPECT_EQ(listPath, "");
    EXPECT_EQ(sheetPath, "kept");
}

TEST(FindMoleculeListFiles, AListFileGivenDirectlyIsAlsoTheSheetFile)
{
    CTempDir temp;
    WriteFileText(temp / "doc.qlst", "ANIMATE=OFF\nMULTIPLE=OFF\n");
    WriteFileText(temp / "other", "INPUT=\n");
    struct Case
    {
        std::string path;
        std::string pathAfter;
        std::string listPath;
        std::string sheetPath;
    };
    const Case cases[] = {
        {temp / "doc.qlst", temp.Path(), temp / "doc.qlst", temp / "doc.qlst"},
        {temp / "other", temp / "other", "", "kept"},
        {temp / "missing", temp / "missing", "", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        std::string listPath = "stale";
        std::string sheetPath = "kept";
        FindMoleculeListFiles(path, listPath, sheetPath);
        EXPECT_EQ(path, c.pathAfter);
        EXPECT_EQ(listPath, c.listPath);
        EXPECT_EQ(sheetPath, c.sheetPath);
    }
}
