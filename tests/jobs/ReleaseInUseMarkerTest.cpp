// A job program's removal of a finished document's in-use marker, with the
// document opened elsewhere in this process (the lock belongs to each open of
// the file, so a second open here stands for another program).
#include "ReleaseInUseMarker.h"

#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A document of either form with one molecule entry, with or without the
// marker the front end writes at submission.
void MakeDocument(const std::string& path, bool toDirectory, bool marked)
{
    CFileHandle root;
    ASSERT_EQ(root.Open(path, "w+", toDirectory), OPEN_OK);
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = root.OpenOrCreateMoleculeList(listHandle, names);
    ASSERT_NE(pList, nullptr);
    CFileHandle molecule;
    ASSERT_TRUE(molecule.OpenOrCreateChild("M0001", pList));
    molecule.Detach();
    listHandle.Detach();
    if (marked) {
        CStream marker;
        ASSERT_TRUE(marker.Open("_inuse", "w", &root));
        ASSERT_TRUE(marker.WriteText("Molecule Submitted\n"));
    }
}

bool HasMarker(const std::string& path)
{
    CFileHandle probe;
    const int32_t opened = probe.Open(path, "r+", false);
    probe.Close();
    return opened == OPEN_IN_USE;
}

TEST(ReleaseInUseMarker, WaitsForADocumentThatIsOpenElsewhereForAMoment)
{
    CTempDir temp;
    // The front end's reload and marker probe open it for writing, a copy
    // or a read-only look for reading: either keeps a writer out.
    for (const char* mode : {"r+", "r"}) {
        SCOPED_TRACE(mode);
        const std::string path = temp / (std::string("held") + mode);
        MakeDocument(path, false, true);
        CFileHandle held;
        ASSERT_EQ(held.Open(path, mode, false), OPEN_IN_USE);
        auto closing = std::async(std::launch::async, [&held] {
            std::this_thread::sleep_for(300ms);
            held.Close();
        });
        EXPECT_TRUE(ReleaseInUseMarker(path, 60s));
        closing.get();
        EXPECT_FALSE(HasMarker(path));
    }
}

TEST(ReleaseInUseMarker, GivesUpOnADocumentHeldLongerThanItsPatience)
{
    CTempDir temp;
    const std::string path = temp / "kept";
    MakeDocument(path, false, true);
    CFileHandle held;
    ASSERT_EQ(held.Open(path, "r+", false), OPEN_IN_USE);
    EXPECT_FALSE(ReleaseInUseMarker(path, 200ms));
    held.Close();
    EXPECT_TRUE(HasMarker(path));
}

TEST(ReleaseInUseMarker, RemovesAFreeMarkerAndLeavesAtOnceWhenThereIsNone)
{
    CTempDir temp;
    std::ofstream(temp / "plain") << "not a document\n";
    struct CCase
    {
        const char* m_name;
        bool m_toDirectory;
        bool m_marked;
    };
    const CCase cases[] = {
        {"compound marked", false, true},
        {"directory marked", true, true},
        {"compound free", false, false},
        {"directory free", true, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const std::string path = temp / c.m_name;
        MakeDocument(path, c.m_toDirectory, c.m_marked);
        EXPECT_EQ(ReleaseInUseMarker(path), c.m_marked);
        EXPECT_FALSE(HasMarker(path));
    }
    // Nothing to wait for: a free document, a plain file or no file at all
    // is not tried again until the patience runs out.
    constexpr auto kPatience = 20s;
    for (const std::string& path : {temp / "compound free", temp / "plain", temp / "missing"}) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReleaseInUseMarker(path, kPatience));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience / 2);
    }
}

} // namespace
