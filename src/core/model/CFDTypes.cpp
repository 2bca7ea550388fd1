/*
 * Translates feature type masks to text and back through one table. FeatureTypeMask ORs the values
 * of the tokens between "|" signs, and FeatureTypeText takes names out of the mask one by one and
 * writes what is left as hexadecimal.
 */
#include "core/model/CFDTypes.h"

#include "core/storage/StringHelpers.h"

namespace {

struct CFeatureType
{
    const char* m_name;
    uint32_t m_mask;
};

// The order decides the text: HB_CENTER stands before its two parts, so 0x80000011 reads
// "HB_CENTER", not "HBA_CENTER|HBD_CENTER".
constexpr CFeatureType kFeatureTypes[] = {
    {"HPHOBE", 0x8000FF00},
    {"HB_CENTER", 0x80000011},
    {"HB_EMPTY", 0x80000042},
    {"EMPTY", 0x80020042},
    {"POS_HB_CENTER", 0x80040011},
    {"POS_HB_ACCEPTOR", 0x80040001},
    {"HBA_CENTER", 0x80000001},
    {"HBA_LP", 0x80000002},
    {"HBD_CENTER", 0x80000010},
    {"HBD", 0x80000020},
    {"HBD_EMPTY", 0x80000040},
    {"DIR_EMPTY", 0x80000080},
    {"HPHOBE_GENERAL", 0x80000100},
    {"HPHOBE_HALOGEN", 0x80000200},
    {"HPHOBE_ARYL", 0x80000400},
    {"HPHOBE_RING", 0x80000800},
    {"RING_AROM", 0x80010000},
    {"RING_EMPTY", 0x80020000},
    {"POS", 0x80040000},
    {"NEG", 0x80080000},
    {"EXCL_VOL", 0xC0000000},
};

// The hexadecimal digits after "0X"; other characters are skipped.
uint32_t HexValue(const std::string& token)
{
    uint32_t value = 0;
    for (std::size_t i = 2; i < token.size(); ++i) {
        const char c = token[i];
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + static_cast<uint32_t>(c - 'A' + 10);
    }
    return value;
}

uint32_t TokenMask(const std::string& token)
{
    if (token.compare(0, 2, "0X") == 0)
        return HexValue(token);
    for (const CFeatureType& type : kFeatureTypes)
        if (token == type.m_name)
            return type.m_mask;
    // An unknown name adds no bits to the caller's mask.
    return 0;
}

} // namespace

uint32_t FeatureTypeMask(const std::string& text)
{
    // Upper case is needed by the table names, the "0X" test and the hex digits alike. "hbd|pos"
    // gives 0x80040020.
    std::string upper = ToUpper(text);
    Trim(upper, " ");
    uint32_t mask = 0;
    for (const std::string& token : SplitString(upper, "|"))
        mask |= TokenMask(token);
    return mask;
}

std::string FeatureTypeText(uint32_t mask)
{
    constexpr uint32_t kKindBit = 0x80000000u;
    std::string text;
    for (const CFeatureType& type : kFeatureTypes) {
        if ((mask & type.m_mask) == type.m_mask) {
            text += "|";
            text += type.m_name;
            // The kind bit is put back because every table mask contains it; without it no later
            // entry could match.
            mask = (mask & ~type.m_mask) | kKindBit;
        }
    }
    // Bits without a name are kept: 0x80001001 gives "HBA_CENTER|0x80001000".
    if (mask != kKindBit)
        AppendFormat(text, "|0x%08x", mask);
    TrimLeft(text, " |");
    return text == "0x00000000" ? "NULL" : text;
}
