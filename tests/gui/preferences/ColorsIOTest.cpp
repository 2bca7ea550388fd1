/*
 * Checks how the colour table is loaded from and saved to a settings store, along with the
 * hexadecimal text and the Qt colour form that go with it. The fixture tests change the table
 * shared by the whole process and run against a store held in memory. Most follow one path: put
 * values in the store or the table, load or save, then compare the other side. A role has a
 * current key and may have an older one, which counts only while the current key is absent. A save
 * drops older keys and the keys of colours at their default.
 */
#include "gui/preferences/ColorsIO.h"

#include "core/render/ColorTable.h"
#include "core/storage/SettingsStore.h"

#include <QColor>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The program's table with every current colour put back afterwards.
class CColorsIOTest : public ::testing::Test
{
protected:
    // Colours are saved by index, so the destructor can restore them as long as the table's order
    // does not change during a test.
    CColorsIOTest()
    {
        for (int i = 0; i < CColorTable::kEntryCount; ++i)
            m_saved[i] = g_colorTable.m_entries[i].m_color;
    }
    ~CColorsIOTest() override
    {
        for (int i = 0; i < CColorTable::kEntryCount; ++i)
            g_colorTable.m_entries[i].m_color = m_saved[i];
    }

    // Dereferences the lookup unchecked, so a test must use a name that the table holds.
    CColorEntry& Entry(const char* name) { return *g_colorTable.FindByName(name); }

    // Sets a known starting point: after it, a save has nothing to write until a test changes an
    // entry.
    static void SetAllToDefaults()
    {
        for (CColorEntry& entry : g_colorTable.m_entries)
            entry.m_color = entry.m_defaultColor;
    }

    uint32_t m_saved[CColorTable::kEntryCount] = {};
    CMemorySettingsStore m_store;
};

TEST(ColorText, ReadsHexadecimalWithOrWithoutPrefix)
{
    struct Case
    {
        const char* text;
        uint32_t value;
    };
    // Reading stops at the first character that is not a hex digit, so "12zz" gives 0x12, and text
    // without any leading digit gives 0. Nine digits do not fit in 32 bits: the result is held at
    // the largest value and not cut down to 0x23456789.
    const Case cases[] = {{"ff00", 0x0000FF00u},
                          {"0xff00", 0x0000FF00u},
                          {"ff102030", 0xFF102030u},
                          {"12zz", 0x12u},
                          {"zz", 0u},
                          {"", 0u},
                          {"123456789", 0xFFFFFFFFu},
                          {"FF00ff00", 0xFF00FF00u}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseColorText(c.text), c.value) << c.text;
}

TEST_F(CColorsIOTest, AnEmptyStoreGivesEveryDefaultColour)
{
    // Flipping all the bits of the three colour bytes moves every entry off its default, so an
    // entry that the load skipped cannot pass unnoticed. Alpha is left as it is.
    for (CColorEntry& entry : g_colorTable.m_entries)
        entry.m_color = entry.m_defaultColor ^ 0x00FFFFFFu;
    EXPECT_TRUE(LoadColorSettings(m_store, g_colorTable));
    // Only "Curve Set 7" has no key and keeps what it had.
    for (const CColorEntry& entry : g_colorTable.m_entries)
        if (entry.m_name != "Curve Set 7") {
            EXPECT_EQ(entry.m_color, entry.m_defaultColor) << entry.m_name;
        }
}

TEST_F(CColorsIOTest, RolesAndElementsReadTheirKeysAndOlderKeysOnlyStandIn)
{
    // The store mixes both kinds of key: "positive_mo" and "q_chain" are role keys, "Aspartic
    // Acid" is an older one, and "Carbon" is an element's. "Negative MO" is present in both forms,
    // to show which one wins.
    m_store.SetValue("positive_mo", "ff102030");
    m_store.SetValue("Negative MO", "ff000001");
    m_store.SetValue("negative_mo", "ff000002");
    m_store.SetValue("main_background", "ff0000aa");
    m_store.SetValue("q_chain", "ff0000bb");
    m_store.SetValue("Aspartic Acid", "ff0000cc");
    m_store.SetValue("het", "ff0000dd");
    m_store.SetValue("noe", "ff0000ee");
    m_store.SetValue("Carbon", "ff00ff00");
    ASSERT_TRUE(LoadColorSettings(m_store, g_colorTable));
    EXPECT_EQ(Entry("Positive MO").m_color, 0xFF102030u);
    EXPECT_EQ(Entry("Negative MO").m_color, 0xFF000002u); // the role key, not the older one
    EXPECT_EQ(Entry("Background").m_color, 0xFF0000AAu);
    EXPECT_EQ(Entry("Q Chain").m_color, 0xFF0000BBu);
    EXPECT_EQ(Entry("Aspartic Acid").m_color, 0xFF0000CCu);
    EXPECT_EQ(Entry("Het Color").m_color, 0xFF0000DDu);
    EXPECT_EQ(Entry("NOE Constraint").m_color, 0xFF0000EEu);
    // This role has no key in the store, so it takes its default; the neighbouring "noe" key must
    // not reach it.
    EXPECT_EQ(Entry("Dynamic Constraint").m_color, Entry("Dynamic Constraint").m_defaultColor);
    EXPECT_EQ(g_colorTable.ElementColor(6), 0xFF00FF00u);
    EXPECT_EQ(g_colorTable.ElementColor(7), g_colorTable.FindElement(7)->m_defaultColor);
}

// The 68 older keys beside their role keys, written out independently of the code.
std::vector<std::pair<std::string, std::string>> OlderAndRoleKeys()
{
    // These 17 pairs are written out because the names do not follow one rule: "Surface" belongs
    // to "general" and "Main" to "main_background". The 26 chains and 25 residue words below bring
    // the total to 68.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Positive MO", "positive_mo"},
        {"Negative MO", "negative_mo"},
        {"Surface", "general"},
        {"Valence", "valence"},
        {"Spoke", "spoke"},
        {"H Bond", "hydrogen_bond"},
        {"Plane", "plane"},
        {"Transition", "transition"},
        {"Main", "main_background"},
        {"Ribbon", "ribbon"},
        {"Null Structure", "null_structure"},
        {"Helix", "helix"},
        {"Beta Sheet", "beta_sheet"},
        {"Turn", "turn"},
        {"Unknown Chain", "unknown_chain"},
        {"Generic Peptide", "generic_peptide"},
        {"Generic Nucleotide", "generic_nucleotide"},
    };
    // The letter is lowered by its distance from 'A', so 'Q' yields "Q Chain" beside "q_chain".
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        keys.push_back({std::string(1, letter) + " Chain",
                        std::string(1, static_cast<char>(letter - 'A' + 'a')) + "_chain"});
    const char* const words[] = {
        "Glycine",   "Alanine",    "Valine",        "Leucine",    "Isoleucine",
        "Serine",    "Threonine",  "Cysteine",      "Methionine", "Phenylalanine",
        "Tyrosine",  "Tryptophan", "Aspartic Acid", "Asparagine", "Glutamic Acid",
        "Glutamine", "Arginine",   "Histidine",     "Lysine",     "Proline",
        "Adenine",   "Guanine",    "Thymine",       "Cytosine",   "Uracil"};
    // Only the first letter changes; the rest keeps its spaces and capitals, so "Aspartic Acid"
    // pairs with "aspartic Acid".
    for (const char* word : words) {
        std::string role = word;
        role[0] = static_cast<char>(role[0] - 'A' + 'a');
        keys.push_back({word, role});
    }
    return keys;
}

TEST_F(CColorsIOTest, AChangedColourIsSavedUnderItsRoleKeyAlone)
{
    SetAllToDefaults();
    Entry("Positive MO").m_color = 0xFF102030u;
    ASSERT_TRUE(SaveColorSettings(m_store, g_colorTable));
    // The whole store is compared, so any extra key fails the test. The text is lower-case hex
    // with alpha first and no prefix.
    const std::map<std::string, std::string> expected = {{"positive_mo", "ff102030"}};
    EXPECT_EQ(m_store.Values(), expected);
}

TEST_F(CColorsIOTest, ASaveWithNothingChangedLeavesNoColourKey)
{
    SetAllToDefaults();
    // One key of each kind: role, older and element. The save goes by the table, where every
    // colour is at its default, so all three go, whatever they held.
    m_store.SetValue("label", "ff");
    m_store.SetValue("Positive MO", "ff0000ff");
    m_store.SetValue("Carbon", "1");
    ASSERT_TRUE(SaveColorSettings(m_store, g_colorTable));
    EXPECT_TRUE(m_store.Values().empty());
}

TEST_F(CColorsIOTest, AnOlderKeyStandsInUntilTheRoleIsSavedAndThenGoes)
{
    SetAllToDefaults();
    m_store.SetValue("Positive MO", "ff0000a1");
    ASSERT_TRUE(LoadColorSettings(m_store, g_colorTable));
    EXPECT_EQ(Entry("Positive MO").m_color, 0xFF0000A1u);
    ASSERT_TRUE(SaveColorSettings(m_store, g_colorTable));
    // The value moves from the older key to the role key. If the older key stayed, it would come
    // back to life once the role key was removed.
    const std::map<std::string, std::string> moved = {{"positive_mo", "ff0000a1"}};
    EXPECT_EQ(m_store.Values(), moved);

    // A later change sticks across a restart.
    Entry("Positive MO").m_color = 0xFF0000A2u;
    ASSERT_TRUE(SaveColorSettings(m_store, g_colorTable));
    SetAllToDefaults();
    ASSERT_TRUE(LoadColorSettings(m_store, g_colorTable));
    EXPECT_EQ(Entry("Positive MO").m_color, 0xFF0000A2u);
}

TEST_F(CColorsIOTest, EveryOlderKeyMovesToItsRoleKey)
{
    SetAllToDefaults();
    const auto keys = OlderAndRoleKeys();
    ASSERT_EQ(keys.size(), 68u);
    // Counting up gives every key its own value, 0x12000001 to 0x12000044, so two keys mixed up in
    // the code would show in the final comparison. Eight digits and the terminator fit the buffer.
    uint32_t value = 0x12000000u;
    std::map<std::string, std::string> expected;
    for (const auto& [older, role] : keys) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", ++value);
        m_store.SetValue(older, text);
        expected[role] = text;
    }
    ASSERT_TRUE(LoadColorSettings(m_store, g_colorTable));
    ASSERT_TRUE(SaveColorSettings(m_store, g_colorTable));
    EXPECT_EQ(m_store.Values(), expected);
}

TEST_F(CColorsIOTest, EveryRoleAndElementColourSurvivesASaveAndALoad)
{
    // The mask changes the red, green and blue bytes of every entry, so none equals its default
    // and every entry that has a key must be written.
    for (CColorEntry& entry : g_colorTable.m_entries)
        entry.m_color = entry.m_defaultColor ^ 0x00010203u;
    ASSERT_TRUE(SaveColorSettings(m_store, g_colorTable));
    // With every colour changed, the number of keys equals the number of entries that have one,
    // 215 in all.
    EXPECT_EQ(m_store.Values().size(), 103u + 112u);
    std::vector<uint32_t> saved;
    for (const CColorEntry& entry : g_colorTable.m_entries)
        saved.push_back(entry.m_color);
    // The table is wiped between save and load, so the values compared below have to come from the
    // store.
    SetAllToDefaults();
    ASSERT_TRUE(LoadColorSettings(m_store, g_colorTable));
    for (int i = 0; i < CColorTable::kEntryCount; ++i) {
        const CColorEntry& entry = g_colorTable.m_entries[i];
        if (entry.m_name != "Curve Set 7") { // the one entry without a key
            EXPECT_EQ(entry.m_color, saved[i]) << entry.m_name;
        }
    }
}

TEST_F(CColorsIOTest, AFailedSyncIsReported)
{
    // Everything but the sync works as in the memory store, so a false result from the save can
    // only come from there.
    class CFailingStore : public CMemorySettingsStore
    {
    public:
        [[nodiscard]] bool Sync() override { return false; }
    };
    CFailingStore store;
    EXPECT_FALSE(SaveColorSettings(store, g_colorTable));
}

TEST(PackedColor, RedIsTheLowByteAndQtHasBlueThere)
{
    // The packed form has red lowest, while QRgb is laid out as 0xAARRGGBB. So 0xFF102030 has red
    // 0x30 and becomes 0xFF302010: red and blue trade places, green and alpha stay.
    const QRgb rgb = PackedToQRgb(0xFF102030u);
    EXPECT_EQ(qRed(rgb), 0x30);
    EXPECT_EQ(qGreen(rgb), 0x20);
    EXPECT_EQ(qBlue(rgb), 0x10);
    EXPECT_EQ(qAlpha(rgb), 0xFF);
    EXPECT_EQ(QRgbToPacked(qRgba(1, 2, 3, 4)), 0x04030201u);
    // Converting there and back must give the same number, including an alpha that is not opaque.
    EXPECT_EQ(QRgbToPacked(PackedToQRgb(0x80C0E0F0u)), 0x80C0E0F0u);
}

} // namespace
