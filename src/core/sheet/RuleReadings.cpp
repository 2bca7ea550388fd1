#include "core/sheet/RuleReadings.h"

#include <cstring>

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;

// The eight bytes at p, in any order both sides read alike.
uint64_t Word(const char* p)
{
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether the `length` bytes at a and b are the same: eight at a time, the
// last eight overlapping those before, so no byte past either end is read.
bool SameBytes(const char* a, const char* b, size_t length)
{
    if (length < 8) {
        for (size_t i = 0; i < length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    for (size_t at = 0; at + 8 < length; at += 8)
        if (Word(a + at) != Word(b + at))
            return false;
    return Word(a + length - 8) == Word(b + length - 8);
}

} // namespace

uint64_t CRuleReadings::Hash(std::string_view text)
{
    uint64_t hash = text.size() * kMultiplier;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8)
        hash = ((hash ^ Word(text.data() + at)) * kMultiplier) ^ (hash >> 29);
    uint64_t tail = 0;
    for (size_t i = at; i < text.size(); ++i)
        tail = (tail << 8) | static_cast<unsigned char>(text[i]);
    hash = ((hash ^ tail) * kMultiplier) ^ (hash >> 29);
    return hash * kMultiplier;
}

uint64_t CRuleReadings::PlaceKey(const char* pText, size_t length)
{
    // Texts met at one place, as the one rule a caller hands over cell after
    // cell, mostly differ in length or in these two bytes.
    if (length == 0)
        return 0;
    return length | static_cast<uint64_t>(static_cast<unsigned char>(pText[length / 2])) << 32 |
           static_cast<uint64_t>(static_cast<unsigned char>(pText[length - 1])) << 40;
}

size_t CRuleReadings::PlaceHash(const char* pText, uint64_t key, int bits)
{
    // The high bits of the product depend on every bit of the address and key.
    const uint64_t mixed = (reinterpret_cast<uintptr_t>(pText) ^ (key << 16)) * kMultiplier;
    return static_cast<size_t>(mixed >> (64 - bits));
}

CRuleReadings::CRule* CRuleReadings::FindAt(const char* pText, size_t length)
{
    // A place whose text changed keeps its slot and takes the new entry.
    const uint64_t key = PlaceKey(pText, length);
    CPlace* pStale = nullptr;
    if (!m_places.empty()) {
        const size_t mask = m_places.size() - 1;
        for (size_t slot = PlaceHash(pText, key, m_placeBits);; slot = (slot + 1) & mask) {
            CPlace& place = m_places[slot];
            if (place.pText == nullptr)
                break;
            if (place.pText == pText && place.key == key) {
                if (SameBytes(pText, place.pRule->Text().data(), length))
                    return place.pRule;
                pStale = &place;
                break;
            }
        }
    }
    CRule* pRule = Find(std::string_view(pText, length));
    if (pRule == nullptr)
        return nullptr;
    if (pStale != nullptr) {
        pStale->pRule = pRule;
        return pRule;
    }
    // Past so many places the entries are found by their texts alone.
    if (m_usedPlaces >= kMaxPlaces)
        return pRule;
    if (2 * (m_usedPlaces + 1) > m_places.size())
        GrowPlaces();
    const size_t mask = m_places.size() - 1;
    size_t slot = PlaceHash(pText, key, m_placeBits);
    while (m_places[slot].pText != nullptr)
        slot = (slot + 1) & mask;
    m_places[slot] = {pText, key, pRule};
    ++m_usedPlaces;
    return pRule;
}

CRuleReadings::CRule* CRuleReadings::Find(std::string_view text)
{
    if (!m_texts.empty()) {
        const size_t mask = m_texts.size() - 1;
        for (size_t slot = static_cast<size_t>(Hash(text) >> 32) & mask;;
             slot = (slot + 1) & mask) {
            CRule* pRule = m_texts[slot];
            if (pRule == nullptr)
                break;
            if (pRule->Text() == text)
                return pRule;
        }
    }
    // The readings are made for each place of the text when it is parsed.
    const size_t bytes = sizeof(CRule) + text.size() * (1 + sizeof(CReading));
    if (text.size() > kMaxRuleText || bytes > kMaxBytes - m_bytes)
        return nullptr;
    m_rules.push_back(std::make_unique<CRule>(text));
    m_bytes += bytes;
    if (2 * m_rules.size() > m_texts.size())
        GrowTexts();
    else
        EnterText(m_rules.back().get());
    return m_rules.back().get();
}

void CRuleReadings::GrowTexts()
{
    m_texts.assign(m_texts.empty() ? 64 : 2 * m_texts.size(), nullptr);
    for (const std::unique_ptr<CRule>& pRule : m_rules)
        EnterText(pRule.get());
}

void CRuleReadings::EnterText(CRule* pRule)
{
    const size_t mask = m_texts.size() - 1;
    size_t slot = static_cast<size_t>(Hash(pRule->Text()) >> 32) & mask;
    while (m_texts[slot] != nullptr)
        slot = (slot + 1) & mask;
    m_texts[slot] = pRule;
}

void CRuleReadings::GrowPlaces()
{
    m_placeBits = m_places.empty() ? 6 : m_placeBits + 1;
    std::vector<CPlace> old(size_t{1} << m_placeBits);
    old.swap(m_places);
    const size_t mask = m_places.size() - 1;
    for (const CPlace& place : old) {
        if (place.pText == nullptr)
            continue;
        size_t slot = PlaceHash(place.pText, place.key, m_placeBits);
        while (m_places[slot].pText != nullptr)
            slot = (slot + 1) & mask;
        m_places[slot] = place;
    }
}

void CRuleReadings::Clear()
{
    m_rules.clear();
    m_texts.clear();
    m_places.clear();
    m_placeBits = 0;
    m_usedPlaces = 0;
    m_bytes = 0;
}
