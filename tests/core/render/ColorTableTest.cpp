/*
 * Checks the shared colour table, the saving and restoring of colours, and the conversion of one
 * entry to and from a stored record. Most tests only read g_colorTable and compare it with fixed
 * values; the save and restore test changes colours and therefore works on a table of its own.
 * Entries lie in one flat array, m_entries, but are also reached by group, element number, name
 * and symbol, and the expected values tie these routes together. The record tests depend on the
 * order write, rewind, read on one memory stream.
 */
#include "core/render/ColorTable.h"

#include "core/records/Card.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <set>

TEST(CColorTableEntries, ElementsSitAtTheirAtomicNumbers)
{
    // Element z sits at kFirstElement + z. The first element has index 104, so carbon is entry 110
    // and aluminium, number 13, is entry 117.
    const CColorEntry& carbon = g_colorTable.m_entries[CColorTable::kFirstElement + 6];
    EXPECT_EQ(carbon.m_symbol, "C");
    EXPECT_EQ(carbon.m_name, "Carbon");
    EXPECT_EQ(carbon.m_color, PackColor(132, 132, 132));
    // Spells the packing out by hand so that a mistake inside PackColor cannot cancel itself out:
    // three bytes of 132, and alpha 255 in the top byte, as 255 * 2^24 is 4278190080.
    EXPECT_EQ(carbon.m_color, 132u + 256u * 132u + 65536u * 132u + 4278190080u);
    EXPECT_DOUBLE_EQ(carbon.m_value, 12.011);
    EXPECT_EQ(g_colorTable.ElementSymbol(0), "Lig");
    EXPECT_EQ(g_colorTable.ElementName(13), "Aluminum");
    EXPECT_EQ(g_colorTable.ElementSymbol(111), "Rg");
    EXPECT_DOUBLE_EQ(g_colorTable.ElementMass(111), 272.0);
    // Numbers outside 0 to 111 are accepted: 112 has an empty symbol, -1 finds no entry and 500
    // takes the colour of element 0.
    EXPECT_EQ(g_colorTable.ElementSymbol(112), "");
    EXPECT_EQ(g_colorTable.FindElement(-1), nullptr);
    EXPECT_EQ(g_colorTable.ElementColor(500), g_colorTable.ElementColor(0));
}

TEST(CColorTableEntries, GroupsAreIndexedByTheirOwnPositions)
{
    struct Case
    {
        const CColorEntry& entry;
        const char* name;
    };
    // Each group counts from its own zero: chain 26 is flat entry 45 + 26 = 71, and residue 20 is
    // 77 + 20 = 97. A group that starts one entry off would show its neighbour's name.
    const Case cases[] = {{g_colorTable.m_curveColors[0], "Curve Set 1"},
                          {g_colorTable.m_chainColors[0], "Unknown Chain"},
                          {g_colorTable.m_chainColors[26], "Z Chain"},
                          {g_colorTable.m_structureColors[1], "Helix"},
                          {g_colorTable.m_hetColor, "Het Color"},
                          {g_colorTable.m_residueColors[1], "Glycine"},
                          {g_colorTable.m_residueColors[20], "Proline"},
                          {g_colorTable.m_baseColors[5], "Uracil"},
                          {g_colorTable.m_elementColors[0], "Dummy"},
                          {g_colorTable.m_elementColors[111], "Roentgenium"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.entry.m_name, c.name);
    }
}

TEST(CColorTableEntries, AllEntriesBuiltWithUniqueNamesAndOpaqueColours)
{
    // The set drops duplicates, so its size reaches kEntryCount only if no name occurs twice. A
    // lookup by name is ambiguous otherwise.
    std::set<std::string> names;
    for (const CColorEntry& entry : g_colorTable.m_entries) {
        SCOPED_TRACE(entry.m_name);
        EXPECT_FALSE(entry.m_name.empty());
        EXPECT_FALSE(entry.m_symbol.empty());
        EXPECT_EQ(entry.m_color, entry.m_defaultColor);
        EXPECT_EQ(entry.m_savedColor, 0u);
        EXPECT_EQ(entry.m_color >> 24, 255u);
        names.insert(entry.m_name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(CColorTable::kEntryCount));

    struct Case
    {
        int index;
        const char* name;
        const char* symbol;
        uint32_t color;
        double value;
    };
    // Pins flat positions by number, including group borders such as 45 and 71 for the chains and
    // 104 and 215 for the elements. Inserting an entry shifts those behind it and breaks their
    // rows.
    const Case cases[] = {
        {0, "Label", " ", PackColor(255, 255, 255), 0},
        {9, "Pick Color", " ", PackColor(160, 160, 0), 0},
        {37, "Plot", " ", PackColor(136, 255, 136), 0},
        {38, "Curve Set 1", "Curve0", PackColor(255, 136, 136), 0},
        {45, "Unknown Chain", " ", PackColor(0, 0, 0), 0},
        {71, "Z Chain", " ", PackColor(102, 34, 34), 0},
        {75, "Turn", " ", PackColor(221, 221, 0), 0},
        {76, "Het Color", "HET", PackColor(0, 0, 255), 0},
        {78, "Glycine", "GLY", PackColor(0, 192, 255), 75.07},
        {97, "Proline", "PRO", PackColor(255, 192, 0), 115.13},
        {103, "Uracil", "U", PackColor(176, 128, 176), 0},
        {104, "Dummy", "Lig", PackColor(255, 255, 0), 0},
        {117, "Aluminum", "Al", PackColor(255, 0, 252), 26.982},
        {136, "Germanium", "Ge", PackColor(150, 150, 150), 72.61},
        {139, "Bromine", "Br", PackColor(200, 35, 35), 79.904},
        {157, "Iodine", "I", PackColor(138, 43, 226), 126.904},
        {189, "Astatine", "At", PackColor(255, 196, 84), 210},
        {192, "Radium", "Ra", PackColor(5, 0, 255), 226.025},
        {215, "Roentgenium", "Rg", PackColor(5, 0, 255), 272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CColorEntry& entry = g_colorTable.m_entries[c.index];
        EXPECT_EQ(entry.m_name, c.name);
        EXPECT_EQ(entry.m_symbol, c.symbol);
        EXPECT_EQ(entry.m_color, c.color);
        EXPECT_DOUBLE_EQ(entry.m_value, c.value);
        // Compares addresses: the lookup has to return the table's own entry, not an equal copy.
        EXPECT_EQ(g_colorTable.FindByName(c.name), &entry);
    }
    EXPECT_EQ(g_colorTable.m_schemeName, "Quorvat `02");
    EXPECT_FLOAT_EQ(g_colorTable.m_materials[4].m_ambient, 0.54f);
    EXPECT_FLOAT_EQ(g_colorTable.m_materials[3].m_shininess, 64.0f);
}

TEST(CColorTableLookup, SymbolLookupsExactAndIgnoringCase)
{
    struct Case
    {
        std::string symbol;
        int exact;
        int noCase;
        std::string upper;
    };
    // -1 means no such element. "GLY" and the blank are symbols of other entries in the table, yet
    // they give -1 because only elements are searched.
    const Case cases[] = {
        {"Lig", 0, 0, "LIG"}, {"LIG", -1, 0, "LIG"}, {"lig", -1, 0, "LIG"},
        {"Cl", 17, 17, "CL"}, {"CL", -1, 17, "CL"},  {"cl", -1, 17, "CL"},
        {"C", 6, 6, "C"},     {"H", 1, 1, "H"},      {"Rg", 111, 111, "RG"},
        {"", -1, -1, ""},     {" ", -1, -1, " "},    {"GLY", -1, -1, "GLY"},
        {"Xx", -1, -1, "XX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.symbol + "\"");
        EXPECT_EQ(g_colorTable.ElementFromSymbol(c.symbol), c.exact);
        // The lookup upper-cases its argument in place, even when it finds nothing ("Xx" becomes
        // "XX"), so it gets a copy.
        std::string symbol = c.symbol;
        EXPECT_EQ(g_colorTable.ElementFromSymbolNoCase(symbol), c.noCase);
        EXPECT_EQ(symbol, c.upper); // the caller sees the upper-cased text
    }
}

TEST(CColorTableColors, SaveAndRestoreSkipLabelAndValence)
{
    CColorTable table;
    table.SaveColors();
    CColorEntry& label = table.m_entries[CColorTable::kLabel];
    CColorEntry& valence = table.m_entries[CColorTable::kValence];
    CColorEntry& spoke = table.m_entries[CColorTable::kSpoke];
    label.m_color = 1;
    valence.m_color = 2;
    spoke.m_color = 3;
    table.RestoreColors();
    EXPECT_EQ(label.m_color, 1u);
    EXPECT_EQ(valence.m_color, 2u);
    EXPECT_EQ(spoke.m_color, PackColor(134, 134, 134));
    // Still 0, so SaveColors passed over the label as well. If only the save skipped it, the
    // restore would have put 0 over the 1 set above.
    EXPECT_EQ(label.m_savedColor, 0u);
}

TEST(CColorTableRamp, RampEndsAndNoValueStep)
{
    struct Case
    {
        int position;
        uint8_t bytes[4];
    };
    // Positions 0 to 255 run from red to blue, and 256 is the extra grey step for "no value".
    // Alpha 0.5 gives byte 127 because 127.5 is cut off, not rounded up.
    const Case cases[] = {
        {0, {255, 0, 0, 127}}, {255, {0, 0, 255, 127}}, {256, {170, 170, 170, 127}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const CRampEntry& step = g_colorTable.m_propertyRamp[c.position];
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(step.m_bytes[k], c.bytes[k]);
        EXPECT_DOUBLE_EQ(step.m_drawRgba[3], 0.5);
    }
    const CRampEntry& middle = g_colorTable.m_propertyRamp[128];
    EXPECT_GT(middle.m_bytes[1], 250); // about green
    const CRampEntry& luma = g_colorTable.m_propertyRampLuma[0];
    EXPECT_EQ(luma.m_bytes[0], 76); // 0.3 * 255
    EXPECT_EQ(luma.m_bytes[1], 76);
    EXPECT_EQ(luma.m_bytes[2], 0);
    EXPECT_DOUBLE_EQ(luma.m_rgba[0], 0.3);
}

TEST(CColorEntryCard, WriteThenReadGivesAnEqualEntry)
{
    CColorEntry entry(PackColor(1, 2, 3), "Cl", "Chlorine", 35.453);
    // The constructor's colour is also the default colour. Changing the saved and current colours
    // makes all three differ, so a field read out of turn shows up.
    entry.m_savedColor = 77;
    entry.m_color = PackColor(9, 9, 9);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard writer;
    writer.BeginRecord(0xBD000500);
    entry.Write(writer);
    ASSERT_TRUE(writer.WriteRecord(&stream));
    // Layout: three colours, the two texts with their NULs, the value.
    EXPECT_EQ(stream.GetSize(), 8 + 12 + 3 + 9 + 8);
    // The first byte after the 8-byte header is the low byte of the current colour, so that one is
    // stored first; the default colour would give 1 and the saved one 77.
    EXPECT_EQ(stream.GetData()[8], 9);

    stream.Rewind();
    CCard reader;
    uint32_t id = 0;
    ASSERT_TRUE(reader.ReadRecord(&stream, id));
    CColorEntry back;
    back.Read(reader);
    EXPECT_EQ(back, entry);
}

TEST(CColorEntryCard, ShortRecordLeavesTheMissingFieldsEmpty)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard writer;
    writer.BeginRecord(0xBD000500);
    writer.PutUInt(PackColor(1, 1, 1));
    writer.PutUInt(PackColor(2, 2, 2));
    ASSERT_TRUE(writer.WriteRecord(&stream));
    stream.Rewind();
    CCard reader;
    uint32_t id = 0;
    ASSERT_TRUE(reader.ReadRecord(&stream, id));
    // Every field starts out filled, so the zeros and empty texts below can only come from Read
    // clearing what the record lacks.
    CColorEntry back(PackColor(5, 5, 5), "X", "Y", 3.0);
    back.m_savedColor = 4;
    back.Read(reader);
    EXPECT_EQ(back.m_color, PackColor(1, 1, 1));
    EXPECT_EQ(back.m_defaultColor, PackColor(2, 2, 2));
    EXPECT_EQ(back.m_savedColor, 0u);
    EXPECT_EQ(back.m_symbol, "");
    EXPECT_EQ(back.m_name, "");
    EXPECT_EQ(back.m_value, 0.0);
}
