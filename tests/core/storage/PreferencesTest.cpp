/*
 * Checks the preference defaults and the marking of semi-empirical elements from parameter files.
 * Defaults are read from freshly built objects, with HOME set under a guard where the directory
 * depends on it. The element tests write small params files into a temporary directory, call
 * ReadSemiEmpiricalElements on it and compare the tables as lists of marked atomic numbers. The
 * last test reads the real files from the support directory instead.
 */
#include "core/storage/Preferences.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Turns a table into the ascending list of its nonzero indices. The index is the atomic number, so
// a table marking carbon and iron gives {6, 26}, and one comparison also shows that no other entry
// is set.
std::vector<int> Marked(const CPreferences::ElementTable& table)
{
    std::vector<int> numbers;
    for (size_t z = 0; z < table.size(); ++z) {
        if (table[z] != 0)
            numbers.push_back(static_cast<int>(z));
    }
    return numbers;
}

} // namespace

TEST(CPreferences, BuiltInDefaults)
{
    const CPreferences preferences;
    EXPECT_EQ(preferences.m_productName, "Quorvat");
    EXPECT_EQ(preferences.m_productTitle, "Quorvat Verdant");
    EXPECT_EQ(preferences.m_setName, "Quorvat `02");
    EXPECT_EQ(preferences.m_calcLibraryWord, 0x8000);
    EXPECT_EQ(preferences.m_defaultKeywords, "OPT HF 3-21G(*)");
    EXPECT_EQ(preferences.m_modelDetail, 2);
    EXPECT_EQ(preferences.m_modelOption, 1);
    EXPECT_EQ(preferences.m_bondingScale, 1.3);
    EXPECT_EQ(preferences.m_metalBondingScale, 0.8);
    EXPECT_EQ(preferences.m_bondRadius, 0.1);
    EXPECT_EQ(preferences.m_ballScale, 0.25);
    EXPECT_EQ(preferences.m_calcOptionBits, 0);
    EXPECT_EQ(preferences.m_webApplication, "");
    EXPECT_EQ(preferences.m_documentViewer, "");
    // The whole value is 0x68500C8048. The left operand has to be 64 bits wide before the shift,
    // since shifting a 32-bit int by 32 is undefined.
    EXPECT_EQ(preferences.m_showSettings, (uint64_t{0x68} << 32) | 0x500C8048u);
    EXPECT_TRUE(Marked(preferences.m_pm3Elements).empty());
    EXPECT_TRUE(Marked(preferences.m_mndoElements).empty());
    EXPECT_TRUE(Marked(preferences.m_am1Elements).empty());
    for (const std::string* url : {&preferences.m_pdbUrl, &preferences.m_nmrUrl,
                                   &preferences.m_uvUrl, &preferences.m_irUrl}) {
        // The address is shown in a failure, and rfind from position 0 can match only at the
        // start, which makes it a prefix test.
        SCOPED_TRACE(*url);
        EXPECT_EQ(url->rfind("https://", 0), 0u);
    }
}

TEST(CPreferences, DefaultDirectoryIsHomeOrRoot)
{
    {
        // The inner scope ends this guard before the second one is made, so the two settings of
        // HOME do not overlap.
        CEnvironmentGuard home("HOME", nullptr);
        EXPECT_EQ(CPreferences().m_defaultDirectory, "/");
    }
    CEnvironmentGuard home("HOME", "/home/someone");
    EXPECT_EQ(CPreferences().m_defaultDirectory, "/home/someone");
}

TEST(CPreferencesReadSemiEmpiricalElements, MarksOnlyValidAtomicNumbers)
{
    struct Case
    {
        std::string line;
        std::vector<int> marked;
    };
    // Both ends of the accepted range are covered: 1 and 103 are marked while 0 and 104 are not.
    // The long run of nines does not fit an integer and must mark nothing.
    const Case cases[] = {
        {"ATNUM 6\n", {6}},
        {"atnum   26\n", {26}},
        {"  \tAtNum 1\r\n", {1}},
        {"ATNUM 103", {103}}, // last line without a line end
        {"ATNUM 7 and more\n", {7}},
        {"ATNUM 0\n", {}},
        {"ATNUM 104\n", {}},
        {"ATNUM -6\n", {}},
        {"ATNUMx\n", {}},
        {"ATNUM\n", {}},
        {"ATNUM 99999999999999999999999\n", {}},
        {"ATNU 6\n", {}},
        {"# ATNUM 6\n", {}},
        {"\n\nATNUM 8\n\nATNUM 9\n", {8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        // Directory and preferences are new in each round, because marks are only added and would
        // carry over into the next case.
        CTempDir directory;
        ASSERT_FALSE(directory.Path().empty());
        WriteFileText(directory / "params.AM1", c.line);
        CPreferences preferences;
        preferences.ReadSemiEmpiricalElements(directory.Path());
        EXPECT_EQ(Marked(preferences.m_am1Elements), c.marked);
    }
}

TEST(CPreferencesReadSemiEmpiricalElements, EachFileFillsItsMethodsTable)
{
    CTempDir directory;
    ASSERT_FALSE(directory.Path().empty());
    WriteFileText(directory / "params.AM1", "ATNUM 1\nATNUM 6\n");
    WriteFileText(directory / "params.PM3", "ATNUM 8\n");
    // This file feeds the same table as params.PM3, hence the expected {8, 26} there.
    WriteFileText(directory / "params.PM3D", "ATNUM 26\n");
    // No params.MNDO.
    CPreferences preferences;
    preferences.ReadSemiEmpiricalElements(directory.Path());
    EXPECT_EQ(Marked(preferences.m_am1Elements), (std::vector<int>{1, 6}));
    EXPECT_EQ(Marked(preferences.m_pm3Elements), (std::vector<int>{8, 26}));
    EXPECT_TRUE(Marked(preferences.m_mndoElements).empty());

    // Entries are only ever set: reading again from a directory without files keeps them.
    preferences.ReadSemiEmpiricalElements(directory.Path() + "/missing");
    EXPECT_EQ(Marked(preferences.m_am1Elements), (std::vector<int>{1, 6}));
}

TEST(CPreferencesReadSemiEmpiricalElements, ShippedFilesFillEveryTable)
{
    CEnvironmentGuard bundle("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    CPreferences preferences;
    preferences.ReadSemiEmpiricalElements();
    for (const auto* table :
         {&preferences.m_am1Elements, &preferences.m_pm3Elements, &preferences.m_mndoElements}) {
        EXPECT_EQ((*table)[1], 1); // hydrogen
        EXPECT_EQ((*table)[6], 1); // carbon
        EXPECT_EQ((*table)[0], 0);
    }
    EXPECT_EQ(preferences.m_pm3Elements[26], 1); // iron, from params.PM3D
}
