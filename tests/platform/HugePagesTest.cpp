#include "platform/HugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kHugePage = size_t{1} << 21;

// The block starts on a huge page and every byte of the size rounded up to
// whole pages is usable (ASan checks the ends); the rounded size.
size_t ExpectWholeHugePages(void* pBlock, size_t bytes)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pBlock) % kHugePage, 0u);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    auto* p = static_cast<unsigned char*>(pBlock);
    std::memset(p, 0xA5, rounded);
    EXPECT_EQ(p[rounded - 1], 0xA5);
    return rounded;
}

} // namespace

TEST(HugePageBlock, StartsOnAHugePageAndHoldsWholePages)
{
    // Below, at and just over one page: the block covers the size rounded up.
    for (const size_t bytes : {size_t{1}, kHugePage - 1, kHugePage, kHugePage + 1}) {
        SCOPED_TRACE(bytes);
        void* pBlock = AllocateHugePageBlock(bytes);
        ASSERT_NE(pBlock, nullptr);
        ExpectWholeHugePages(pBlock, bytes);
        FreeHugePageBlock(pBlock);
    }
}

TEST(HugePageBlock, NothingForNoBytesOrSizesThatCannotBeRounded)
{
    EXPECT_EQ(AllocateHugePageBlock(0), nullptr);
    EXPECT_EQ(AllocateHugePageBlock(std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ(AllocateHugePageBlock(std::numeric_limits<size_t>::max() - kHugePage + 2), nullptr);
    FreeHugePageBlock(nullptr);
}

TEST(HugePageBlock, MappedBlocksStartOnAHugePageAndServeAgainAfterTheirPagesAreLetGo)
{
    for (const size_t bytes : {size_t{1}, kHugePage - 1, kHugePage, kHugePage + 1}) {
        SCOPED_TRACE(bytes);
        void* pBlock = MapHugePageBlock(bytes);
        ASSERT_NE(pBlock, nullptr);
        const size_t rounded = ExpectWholeHugePages(pBlock, bytes);
        auto* p = static_cast<unsigned char*>(pBlock);
        // Once let go, the pages hold anything; written again, they keep it.
        LetPagesGoLazily(pBlock, bytes);
        std::memset(p, 0x3C, rounded);
        EXPECT_EQ(p[0], 0x3C);
        EXPECT_EQ(p[rounded - 1], 0x3C);
        UnmapHugePageBlock(pBlock, bytes);
    }
}

TEST(HugePageBlock, NoMappedBlockForNoBytesOrSizesThatCannotBeRounded)
{
    EXPECT_EQ(MapHugePageBlock(0), nullptr);
    EXPECT_EQ(MapHugePageBlock(std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_EQ(MapHugePageBlock(std::numeric_limits<size_t>::max() - kHugePage + 2), nullptr);
    UnmapHugePageBlock(nullptr, kHugePage);
    LetPagesGoLazily(nullptr, kHugePage);
}
