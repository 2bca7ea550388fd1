#include "gui/preferences/ColorsIO.h"

#include "core/render/ColorTable.h"
#include "core/storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// The program's table with every current colour put back afterwards.
class CColorsIOTest : public ::testing::Test
{
protected:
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

    CColorEntry& Entry(const char* name) { return *g_colorTable.FindByName(name); }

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
    for (CColorEntry& entry : g_colorTable.m_entries)
        entry.m_color = entry.m_defaultColor ^ 0x00FFFFFFu;
    EXPECT_TRUE(LoadColorSettings(m_store, g_colorTable));
    // Only "Curve Set 7" has no key and keeps what it had.
    for (const CColorEntry& entry : g_colorTable.m_entries)
        if (entry.m_name != "Curve Set 7")
            EXPECT_EQ(entry.m_color, entry.m_defaultColor) << entry.m_name;
}

TEST_F(CColorsIOTest, RolesAndElementsReadTheirKeysAndOlderKeysWin)
{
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
    EXPECT_EQ(Entry("Negative MO").m_color, 0xFF000001u);
    EXPECT_EQ(Entry("Background").m_color, 0xFF0000AAu);
    EXPECT_EQ(Entry("Q Chain").m_color, 0xFF0000BBu);
    EXPECT_EQ(Entry("Aspartic Acid").m_color, 0xFF0000CCu);
    EXPECT_EQ(Entry("Het Color").m_color, 0xFF0000DDu);
    EXPECT_EQ(Entry("NOE Constraint").m_color, 0xFF0000EEu);
    EXPECT_EQ(Entry("Dynamic Constraint").m_color, Entry("Dynamic Constraint").m_defaultColor);
    EXPECT_EQ(g_colorTable.ElementColor(6), 0xFF00FF00u);
    EXPECT_EQ(g_colorTable.ElementColor(7), g_colorTable.FindElement(7)->m_defaultColor);
}

} // namespace
