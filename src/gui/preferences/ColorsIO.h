#pragma once

// The colours of the colour table in the settings store: one key per role
// (some roles also answer to an older key, read in its place when present)
// and one per element, each holding the colour as "%x" text.
#include <QRgb>

#include <cstdint>
#include <string>

class CColorTable;
class CSettingsStore;

class CColorEntry;

// A stored colour text as a number: an optional "0x", then hexadecimal digits
// up to the first other character; no digits give 0, more than 32 bits
// FFFFFFFF.
uint32_t ParseColorText(const std::string& text);

// Packed colours hold red in the lowest byte, then green, blue and alpha; Qt's
// colour values hold blue lowest.  Each exchanges the red and blue bytes.
QRgb PackedToQRgb(uint32_t packed);
uint32_t QRgbToPacked(QRgb rgb);

// One colour from the store into the entry's current colour: the role key, or,
// while the store has no role key, the older key (null: none); with neither,
// the entry's default colour.
void LoadColorEntry(const CSettingsStore& store, const std::string& key, CColorEntry& entry,
                    const char* pOlderKey);
// One colour into the store: "%x" text under the role key, or no key when the
// colour is the entry's default.  The older key (null: none) is removed, so
// that it never stands in for the role key again.
void SaveColorEntry(CSettingsStore& store, const std::string& key, const CColorEntry& entry,
                    const char* pOlderKey = nullptr);

// Every role and element colour from the store into the table's current
// colours; an absent key gives the entry's default colour.  Always true.
bool LoadColorSettings(const CSettingsStore& store, CColorTable& table);
// Every role and element colour of the table into the store, then syncs it;
// false when the store could not be written.
[[nodiscard]] bool SaveColorSettings(CSettingsStore& store, const CColorTable& table);

// Static entry points of the colour settings on the program's settings store
// and colour table.
class CColorsIO
{
public:
    CColorsIO() = delete;
    static bool Load();
    // False when the store could not be written; the caller reports it
    // (ReportSaveFailure), once per run of saves rather than once per save.
    [[nodiscard]] static bool Save();
};
