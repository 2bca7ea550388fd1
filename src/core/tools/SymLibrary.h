#pragma once

#include <cstdint>
#include <string>

class CGeometry;
class CMsgStack;

// The bridge to the run-time-loaded symmetry and pharmacophore library.  No
// such library exists on this platform yet, so it is never available; the
// feature-type names it would read are known here all the same.
class CSymLibrary
{
public:
    // False, with "File: KVSym.dll is missing." on the list, while the
    // library cannot be loaded.
    static bool IsAvailable(CMsgStack& messages);
    // The point group of the structure ("C2v" ...); empty, with the
    // library's message, while the library cannot be loaded.
    static std::string PointGroup(const CGeometry& geometry, CMsgStack& messages);
    // The OR of the masks of the "|"-separated feature type names of the
    // text (trimmed, any case; "0X" tokens add their hexadecimal value);
    // other tokens are ignored.
    static uint32_t TypeMaskFromText(const std::string& text);
    // The names of the table entries whose bits are all in the mask, joined
    // by "|" (composite names first), then any bits left as "0x%08x";
    // "NULL" for 0.
    static std::string TypeMaskText(uint32_t mask);
};

// The pharmacophore feature-type mask of a text listing feature type names
// ("HBA_CENTER", "RING_AROM" ...); 0 when none is recognised.
uint32_t CFDTypeMaskFromText(const std::string& text);
