#pragma once

#include <cstdint>
#include <string>

// The 21 pharmacophore feature-type names and their masks.  Both conversions
// are plain walks over the one table, composite entries first.

// The names of the table entries whose bits are all in the mask, joined by
// "|" (each taken entry's bits removed, the kind bit kept), then any bits
// left as "0x%08x"; "NULL" for 0.
std::string FeatureTypeText(uint32_t mask);
// The OR of the masks of the "|"-separated names of the text (trimmed at
// both ends, any case; a token "0X..." adds its hexadecimal value); other
// tokens are ignored.
uint32_t FeatureTypeMask(const std::string& text);
