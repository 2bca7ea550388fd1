#include "core/tools/SymLibrary.h"

#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

namespace {

TEST(CSymLibrary, IsNotAvailable)
{
    CMsgStack messages;
    EXPECT_FALSE(CSymLibrary::IsAvailable(messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "File: KVSym.dll is missing.");
}

TEST(CSymLibrary, ReadsAndWritesFeatureTypeTexts)
{
    EXPECT_EQ(CFDTypeMaskFromText("HBA_CENTER"), 0x80000001u);
    EXPECT_EQ(CFDTypeMaskFromText(" hba_center|0x100 "), 0x80000101u);
    EXPECT_EQ(CFDTypeMaskFromText("HBA_CENTER | HBD"), 0u);
    EXPECT_EQ(CFDTypeMaskFromText("RING_AROM|POS|unknown"), 0x80050000u);
    EXPECT_EQ(CFDTypeMaskFromText("DIR_EMPTY"), 0x80000080u);
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80000011), "HB_CENTER");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80000013), "HB_CENTER|HBA_LP");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x8000FF00), "HPHOBE");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80100000), "0x80100000");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0), "NULL");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x11), "0x00000011");
    EXPECT_EQ(CFDTypeMaskFromText(CSymLibrary::TypeMaskText(0x80000013)), 0x80000013u);
}

} // namespace
