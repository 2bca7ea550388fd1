#pragma once

// What the formula language read at places of rule texts during one
// evaluation pass: a number, or a function of its table with the end of its
// name, and whether the whole rule is one plain number.  Each is read once
// for each place of each distinct text, since the cells of a column read the
// same rules again and again.  What is read at a place depends on nothing
// but the text from there on, so an entry is found by where its text lives
// only after the text there is compared with the entry's own copy: an edited
// rule, or another rule in the same place, is another text, and equal texts
// in different places share one entry.  The evaluator fills it; it means
// nothing on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRuleReadings
{
public:
    enum class Kind : uint8_t
    {
        Unread,
        Number,
        Function
    };
    // What was read starting at one place: its kind, the offset just after
    // it, and the number or the function's index in the function table.
    struct CReading
    {
        Kind kind = Kind::Unread;
        uint32_t end = 0;
        int32_t function = 0;
        double number = 0.0;
    };
    // Whether the whole rule is one plain number, once told.
    enum class NumberRule : uint8_t
    {
        Untold,
        No,
        Yes
    };
    // One rule text, its readings made on the first use of a place.
    class CRule
    {
    public:
        explicit CRule(std::string_view text) : m_text(text) {}
        const std::string& Text() const { return m_text; }
        // The reading at the offset, made unread on first use; null outside
        // the text and its end.
        CReading* At(size_t offset)
        {
            if (offset > m_text.size())
                return nullptr;
            if (m_readings.empty())
                m_readings.resize(m_text.size() + 1);
            return &m_readings[offset];
        }

        NumberRule m_numberRule = NumberRule::Untold;
        double m_number = 0.0;

    private:
        std::string m_text;
        std::vector<CReading> m_readings;
    };

    // The entry of the text, made on first use; it stays in place until
    // Clear.  Null for a text longer than kMaxRuleText or once kMaxBytes are
    // kept: such a rule is read as it stands.
    CRule* Find(std::string_view text);
    // The same for the text of `length` bytes at pText that stays there
    // through the pass, as a rule in a list does: looked for by its place
    // first.  A caller's passing copy goes to Find, or the places would grow
    // with every cell.
    CRule* FindAt(const char* pText, size_t length);
    bool IsEmpty() const { return m_rules.empty(); }
    void Clear();

    static constexpr size_t kMaxRuleText = size_t{64} << 10;
    static constexpr size_t kMaxBytes = size_t{64} << 20;
    static constexpr size_t kMaxPlaces = size_t{1} << 18;

private:
    // Where a text was met: looked at first, as a cell's labels name rules
    // that stay in place through the pass.
    struct CPlace
    {
        const char* pText = nullptr; // null: an empty slot
        uint64_t key = 0;            // PlaceKey of the text
        CRule* pRule = nullptr;
    };
    static uint64_t Hash(std::string_view text);
    // The length of the text with two of its bytes; equal for equal texts.
    static uint64_t PlaceKey(const char* pText, size_t length);
    // The slot of a place in a table of 2^bits slots.
    static size_t PlaceHash(const char* pText, uint64_t key, int bits);
    // Both tables double (64 slots at first) before they are half full.
    void GrowTexts();
    void GrowPlaces();
    void EnterText(CRule* pRule);

    std::vector<std::unique_ptr<CRule>> m_rules; // sole owner of the entries
    std::vector<CRule*> m_texts;                 // by Hash; null an empty slot
    std::vector<CPlace> m_places;                // by PlaceHash
    int m_placeBits = 0;                         // m_places holds 2^m_placeBits slots
    size_t m_usedPlaces = 0;
    size_t m_bytes = 0;
};
