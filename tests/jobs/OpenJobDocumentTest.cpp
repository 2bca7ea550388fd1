// A job program's open of the document it writes into, with the document
// opened elsewhere in this process (the lock belongs to each open of the
// file, so a second open here stands for another program).
#include "OpenJobDocument.h"

#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

void MakeDocument(const std::string& path, bool toDirectory)
{
    CFileHandle root;
    ASSERT_EQ(root.Open(path, "w+", toDirectory), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    ASSERT_NE(root.OpenOrCreateMoleculeList(listHandle, names), nullptr);
    listHandle.Detach();
}

// The holder lets go once the job has been kept out a given number of times,
// so the job is known to have met the lock and tried again.
TEST(OpenJobDocument, WaitsOutAHolderThatLetsGo)
{
    CTempDir temp;
    for (const char* mode : {"r+", "r"}) {
        SCOPED_TRACE(mode);
        const std::string path = temp / (std::string("held") + mode);
        MakeDocument(path, false);
        CFileHandle held;
        ASSERT_EQ(held.Open(path, mode, false), OPEN_OK);
        int pauses = 0;
        CFileHandle document;
        EXPECT_EQ(OpenJobDocument(document, path, 60s,
                                  [&] {
                                      if (++pauses == 3)
                                          held.Close();
                                  }),
                  OPEN_OK);
        EXPECT_EQ(pauses, 3);
        document.Close();
    }
}

TEST(OpenJobDocument, GivesUpOnADocumentHeldBeyondItsPatience)
{
    CTempDir temp;
    const std::string path = temp / "kept";
    MakeDocument(path, false);
    CFileHandle held;
    ASSERT_EQ(held.Open(path, "r+", false), OPEN_OK);
    int pauses = 0;
    const auto start = std::chrono::steady_clock::now();
    CFileHandle document;
    EXPECT_EQ(OpenJobDocument(document, path, 300ms, [&] { ++pauses; }), OPEN_LOCKED);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_GT(pauses, 0);
    document.Close();
    held.Close();
    EXPECT_EQ(OpenJobDocument(document, path, 0ms), OPEN_OK);
}

// Missing, damaged or refused: nothing to wait for, answered at once.
TEST(OpenJobDocument, AnswersAtOnceWhenTheDocumentIsNotHeld)
{
    CTempDir temp;
    std::ofstream(temp / "plain") << "not a document\n";
    MakeDocument(temp / "compound", false);
    MakeDocument(temp / "folder", true);
    MakeDocument(temp / "readonly", false);
    ASSERT_EQ(::chmod((temp / "readonly").c_str(), 0444), 0);
    struct CCase
    {
        std::string m_path;
        int32_t m_result;
    };
    const bool root = ::geteuid() == 0;
    const CCase cases[] = {
        {temp / "compound", OPEN_OK},
        {temp / "folder", OPEN_OK},
        {temp / "plain", OPEN_FAILED},
        {temp / "missing", OPEN_FAILED},
        {temp / "readonly", root ? OPEN_OK : OPEN_READ_ONLY},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_path);
        int pauses = 0;
        CFileHandle document;
        EXPECT_EQ(OpenJobDocument(document, c.m_path, 60s, [&] { ++pauses; }), c.m_result);
        EXPECT_EQ(pauses, 0);
        document.Close();
    }
}

} // namespace
