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

// Every table entry's name reads as its mask, and the mask's text reads back
// as the mask (a composite may be named by its parts: the table walk takes
// HB_EMPTY before EMPTY).
TEST(CSymLibrary, EveryTypeNameAndItsMaskAreInverse)
{
    struct Entry
    {
        const char* name;
        uint32_t mask;
    };
    const Entry entries[] = {
        {"HPHOBE", 0x8000FF00},       {"HB_CENTER", 0x80000011},     {"HB_EMPTY", 0x80000042},
        {"EMPTY", 0x80020042},        {"POS_HB_CENTER", 0x80040011}, {"POS_HB_ACCEPTOR", 0x80040001},
        {"HBA_CENTER", 0x80000001},   {"HBA_LP", 0x80000002},        {"HBD_CENTER", 0x80000010},
        {"HBD", 0x80000020},          {"HBD_EMPTY", 0x80000040},     {"DIR_EMPTY", 0x80000080},
        {"HPHOBE_GENERAL", 0x80000100}, {"HPHOBE_HALOGEN", 0x80000200},
        {"HPHOBE_ARYL", 0x80000400},  {"HPHOBE_RING", 0x80000800},   {"RING_AROM", 0x80010000},
        {"RING_EMPTY", 0x80020000},   {"POS", 0x80040000},           {"NEG", 0x80080000},
        {"EXCL_VOL", 0xC0000000},
    };
    for (const Entry& entry : entries) {
        EXPECT_EQ(CSymLibrary::TypeMaskFromText(entry.name), entry.mask) << entry.name;
        EXPECT_EQ(CSymLibrary::TypeMaskFromText(CSymLibrary::TypeMaskText(entry.mask)), entry.mask)
            << entry.name;
    }
}

TEST(CSymLibrary, BlanksAroundTheBarsHideTheTokens)
{
    // "HBA_CENTER " and " 0X100" are no names and no hexadecimal token.
    EXPECT_EQ(CSymLibrary::TypeMaskFromText("hba_center | 0x100"), 0u);
    EXPECT_EQ(CSymLibrary::TypeMaskFromText("0x8000001G"), 0x08000001u);
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80080011), "HB_CENTER|NEG");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x8001FF00), "HPHOBE|RING_AROM");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80000080), "DIR_EMPTY");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80020042), "HB_EMPTY|RING_EMPTY");
}

} // namespace
