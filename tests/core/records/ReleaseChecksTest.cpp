// Built with NDEBUG defined: the text-block and blob checks must still stop
// the program in a release build.
#include "core/records/Binary.h"
#include "core/records/PropertyArchive.h"
#include "core/records/TextBlock.h"
#include "core/storage/FileHandle.h"

#include <gtest/gtest.h>

#ifndef NDEBUG
#error "these checks must be built as in a release build"
#endif

TEST(CTextBlockReleaseDeathTest, StorageWithoutAStreamNameStops)
{
    CTextBlock block;
    CFileHandle storage;
    const char* kMessage =
        "VUZovu/TextBlock:[0-9]+: failed assertion `m_streamName.size\\(\\) != 0'";
    EXPECT_DEATH((void)block.ExistsInStorage(storage), kMessage);
    EXPECT_DEATH((void)block.WriteToStorage(storage), kMessage);
    EXPECT_DEATH((void)block.GetRawFromStorage(storage), kMessage);
}

TEST(CBinaryReleaseDeathTest, StorageWithoutAStreamNameStops)
{
    CBinary blob("picture", "", BLOB_STORED);
    CFileHandle storage;
    EXPECT_DEATH((void)blob.ExistsInStorage(storage),
                 "VUZovu/Binary:[0-9]+: failed assertion `m_streamName.size\\(\\) != 0'");
}

TEST(CPropertyEntryReleaseDeathTest, ValuesThatDoNotFitTheShapeStop)
{
    CPropertyEntry entry;
    EXPECT_DEATH(
        entry.SetValues(2, 3, {1.0, 2.0}, ""),
        "VUZovu/PropertyArchive:[0-9]+: failed assertion `values.size\\(\\) == rows \\* cols'");
    EXPECT_DEATH(
        entry.SetStrings(1, 2, {"a"}, ""),
        "VUZovu/PropertyArchive:[0-9]+: failed assertion `strings.size\\(\\) == rows \\* cols'");
}
