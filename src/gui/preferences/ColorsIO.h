#pragma once

// The colours of the colour table in the settings store: one key per role
// (some roles also answer to an older key, read in its place when present)
// and one per element, each holding the colour as "%x" text.
#include <cstdint>
#include <string>

class CColorTable;
class CSettingsStore;

// A stored colour text as a number: an optional "0x", then hexadecimal digits
// up to the first other character; no digits give 0, more than 32 bits
// FFFFFFFF.
uint32_t ParseColorText(const std::string& text);

// Every role and element colour from the store into the table's current
// colours; an absent key gives the entry's default colour.  Always true.
bool LoadColorSettings(const CSettingsStore& store, CColorTable& table);

// Static entry points of the colour settings on the platform's store and the
// program's colour table.
class CColorsIO
{
public:
    CColorsIO() = delete;
    static bool Load();
};
