/*
 * Loads and saves the colour table as hexadecimal text in a settings store, one key per colour. A
 * table of roles joins keys to entry positions, and element colours use their own names as keys.
 * Only colours that differ from their default are stored, so a missing key means the default.
 * Loading also accepts a role's older key, and saving removes it. CColorsIO applies the same
 * functions to the global table and the program's own settings store.
 */
#include "gui/preferences/ColorsIO.h"

#include "core/render/ColorTable.h"
#include "core/storage/SettingsStore.h"
#include "gui/preferences/QtSettingsStore.h"

#include <cstdio>
#include <limits>
#include <optional>

namespace {

// The position in m_entry, not the entry's name, ties a key to a colour, so moving entries in the
// colour table requires changing these numbers. The key spellings, including the capital in
// "aspartic Acid", are what stored settings are found by; altering one loses the colour saved
// under it.
struct CColorRole
{
    const char* m_key;
    const char* m_olderKey; // null: the role has no older key
    int m_entry;            // index into the colour table
};

// The role keys in the order they are visited; "Curve6" has no key.
constexpr CColorRole kColorRoles[] = {
    {"label", nullptr, 0},
    {"positive_mo", "Positive MO", 1},
    {"negative_mo", "Negative MO", 2},
    {"general", "Surface", 3},
    {"valence", "Valence", 4},
    {"spoke", "Spoke", 5},
    {"hydrogen_bond", "H Bond", 6},
    {"plane", "Plane", 7},
    {"point", nullptr, 8},
    {"pick", nullptr, 9},
    {"constraint", nullptr, 10},
    {"dynamic_constraint", nullptr, 12},
    {"noe", nullptr, 11},
    {"transition", "Transition", 13},
    {"collision", nullptr, 14},
    {"cycle", nullptr, 15},
    {"super", nullptr, 16},
    {"het", nullptr, 76},
    {"cfd", nullptr, 18},
    {"cfd_group", nullptr, 17},
    {"cfd_ring_arom", nullptr, 19},
    {"cfd_ring_empty", nullptr, 20},
    {"cfd_hbd", nullptr, 21},
    {"cfd_hbd_center", nullptr, 22},
    {"cfd_hbd_empty", nullptr, 23},
    {"cfd_hba_center", nullptr, 24},
    {"cfd_hba_lp", nullptr, 25},
    {"cfd_neg_charge", nullptr, 26},
    {"cfd_pos_charge", nullptr, 27},
    {"cfd_hydrophobe", nullptr, 28},
    {"cfd_excl_vol", nullptr, 29},
    {"cfd_hb_center", nullptr, 30},
    {"cfd_hb_empty", nullptr, 31},
    {"main_background", "Main", 32},
    {"custom_background", nullptr, 35},
    {"csd_background", nullptr, 34},
    {"plane_background", nullptr, 33},
    {"ribbon", "Ribbon", 36},
    {"null_structure", "Null Structure", 72},
    {"helix", "Helix", 73},
    {"beta_sheet", "Beta Sheet", 74},
    {"turn", "Turn", 75},
    {"plot", nullptr, 37},
    {"curve_0", nullptr, 38},
    {"curve_1", nullptr, 39},
    {"curve_2", nullptr, 40},
    {"curve_3", nullptr, 41},
    {"curve_4", nullptr, 42},
    {"curve_5", nullptr, 43},
    {"unknown_chain", "Unknown Chain", 45},
    {"a_chain", "A Chain", 46},
    {"b_chain", "B Chain", 47},
    {"c_chain", "C Chain", 48},
    {"d_chain", "D Chain", 49},
    {"e_chain", "E Chain", 50},
    {"f_chain", "F Chain", 51},
    {"g_chain", "G Chain", 52},
    {"h_chain", "H Chain", 53},
    {"i_chain", "I Chain", 54},
    {"j_chain", "J Chain", 55},
    {"k_chain", "K Chain", 56},
    {"l_chain", "L Chain", 57},
    {"m_chain", "M Chain", 58},
    {"n_chain", "N Chain", 59},
    {"o_chain", "O Chain", 60},
    {"p_chain", "P Chain", 61},
    {"q_chain", "Q Chain", 62},
    {"r_chain", "R Chain", 63},
    {"s_chain", "S Chain", 64},
    {"t_chain", "T Chain", 65},
    {"u_chain", "U Chain", 66},
    {"v_chain", "V Chain", 67},
    {"w_chain", "W Chain", 68},
    {"x_chain", "X Chain", 69},
    {"y_chain", "Y Chain", 70},
    {"z_chain", "Z Chain", 71},
    {"generic_peptide", "Generic Peptide", 77},
    {"glycine", "Glycine", 78},
    {"alanine", "Alanine", 79},
    {"valine", "Valine", 80},
    {"leucine", "Leucine", 81},
    {"isoleucine", "Isoleucine", 82},
    {"serine", "Serine", 83},
    {"threonine", "Threonine", 84},
    {"cysteine", "Cysteine", 85},
    {"methionine", "Methionine", 86},
    {"phenylalanine", "Phenylalanine", 87},
    {"tyrosine", "Tyrosine", 88},
    {"tryptophan", "Tryptophan", 89},
    {"aspartic Acid", "Aspartic Acid", 90},
    {"asparagine", "Asparagine", 91},
    {"glutamic Acid", "Glutamic Acid", 92},
    {"glutamine", "Glutamine", 93},
    {"arginine", "Arginine", 94},
    {"histidine", "Histidine", 95},
    {"lysine", "Lysine", 96},
    {"proline", "Proline", 97},
    {"generic_nucleotide", "Generic Nucleotide", 98},
    {"adenine", "Adenine", 99},
    {"guanine", "Guanine", 100},
    {"thymine", "Thymine", 101},
    {"cytosine", "Cytosine", 102},
    {"uracil", "Uracil", 103},
};

// Returns -1 for any character that is not a hexadecimal digit, which ParseColorText takes as the
// end of the number.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string ColorText(uint32_t color)
{
    char text[16];
    // No prefix and no leading zeros: 0xFF0080FF becomes "ff0080ff" and 0 becomes "0". Eight
    // digits and the terminator fit the buffer easily.
    std::snprintf(text, sizeof text, "%x", color);
    return text;
}

} // namespace

QRgb PackedToQRgb(uint32_t packed)
{
    // Alpha and green stay in place while red and blue change sides: 0xFF0080FF (red 255, green
    // 128, blue 0) becomes 0xFFFF8000.
    return (packed & 0xFF00FF00u) | ((packed & 0xFFu) << 16) | ((packed >> 16) & 0xFFu);
}

uint32_t QRgbToPacked(QRgb rgb)
{
    // The same exchange is its own inverse: 0xFFFF8000 goes back to 0xFF0080FF.
    return (rgb & 0xFF00FF00u) | ((rgb & 0xFFu) << 16) | ((rgb >> 16) & 0xFFu);
}

void LoadColorEntry(const CSettingsStore& store, const std::string& key, CColorEntry& entry,
                    const char* pOlderKey)
{
    // The current key wins over the older one, which is read only when the current key is absent.
    // A value that is present but not hexadecimal still counts as found and parses to 0, not to
    // the default.
    std::optional<std::string> text = store.Value(key);
    if (!text && pOlderKey != nullptr)
        text = store.Value(pOlderKey);
    // The default takes the same route through text, which returns it unchanged. Only m_color is
    // written.
    entry.m_color = ParseColorText(text ? *text : ColorText(entry.m_defaultColor));
}

void SaveColorEntry(CSettingsStore& store, const std::string& key, const CColorEntry& entry,
                    const char* pOlderKey)
{
    // A colour equal to its default is removed rather than written, so it follows the default if
    // that is changed later.
    if (entry.m_color == entry.m_defaultColor)
        store.Remove(key);
    else
        store.SetValue(key, ColorText(entry.m_color));
    // The older key must go even when the current key was just removed; otherwise the next load
    // would fall back to it and bring back the old colour in place of the default.
    if (pOlderKey != nullptr)
        store.Remove(pOlderKey);
}

uint32_t ParseColorText(const std::string& text)
{
    // An optional 0x or 0X is skipped. Parsing then runs to the first non-hexadecimal character,
    // so "ff80zz" gives 0xFF80, and empty text gives 0.
    size_t position = text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ? 2 : 0;
    uint64_t value = 0;
    for (; position < text.size(); ++position) {
        const int digit = HexDigit(text[position]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<uint64_t>(digit);
        // Tested after each digit, so the 64-bit value cannot overflow. "1ffffffff" passes the
        // limit at its ninth digit and returns 0xFFFFFFFF.
        if (value > std::numeric_limits<uint32_t>::max())
            return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

// Gives each listed role and each element a colour from the store or its default. The result is
// true whatever the store holds, because a missing key is a normal case.
bool LoadColorSettings(const CSettingsStore& store, CColorTable& table)
{
    for (const CColorRole& role : kColorRoles)
        LoadColorEntry(store, role.m_key, table.m_entries[role.m_entry], role.m_olderKey);
    for (int z = 0; z < CColorTable::kElementCount; ++z) {
        CColorEntry& entry = table.m_elementColors[z];
        // The element's name is its key, so names have to be distinct from each other and from the
        // role keys above.
        LoadColorEntry(store, entry.m_name, entry, nullptr);
    }
    return true;
}

bool SaveColorSettings(CSettingsStore& store, const CColorTable& table)
{
    for (const CColorRole& role : kColorRoles)
        SaveColorEntry(store, role.m_key, table.m_entries[role.m_entry], role.m_olderKey);
    for (int z = 0; z < CColorTable::kElementCount; ++z) {
        const CColorEntry& entry = table.m_elementColors[z];
        SaveColorEntry(store, entry.m_name, entry);
    }
    // All entries are set or removed first and synchronised once; the result of Sync is the only
    // failure reported to the caller.
    return store.Sync();
}

bool CColorsIO::Load()
{
    // The store is opened for this one call; the loaded colours replace those in the global table,
    // including unsaved edits.
    const CQtSettingsStore store;
    return LoadColorSettings(store, g_colorTable);
}

bool CColorsIO::Save()
{
    CQtSettingsStore store;
    return SaveColorSettings(store, g_colorTable);
}
