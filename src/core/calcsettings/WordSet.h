#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A word list (a text with a blank before, between and after the words)
// prepared once for membership tests.  Contains answers exactly as the search
// for blank, name, blank in the text would, but a name without blanks costs
// one table test and at most one hash look-up instead of a scan of the list.
class CWordSet
{
public:
    explicit CWordSet(std::string list);

    bool Contains(const std::string& name) const;
    const std::string& Text() const { return m_list; }

private:
    // The bit of a word length in m_lengthsByFirst: lengths 1..31 their own,
    // longer ones bit 0.
    static uint32_t LengthBit(size_t length);

    static uint64_t Hash(std::string_view word);
    void Insert(std::string_view word);

    std::string m_list;
    // The runs of non-blanks with a blank on both sides, in an open-addressed
    // table at most half full (empty slots are empty texts): the lists are
    // short and fixed, and a look-up is one hash and a compare or two.
    std::vector<std::string> m_slots;
    size_t m_slotMask = 0;
    // For each first character, the length bits of the words starting with
    // it: most names that are no word are turned away without hashing.
    std::array<uint32_t, 256> m_lengthsByFirst{};
    // Whether the text holds two blanks in a row: the empty name's match.
    bool m_hasDoubleBlank = false;
};
