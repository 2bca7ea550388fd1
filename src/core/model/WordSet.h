#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>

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

    std::string m_list;
    // The runs of non-blanks with a blank on both sides.
    std::unordered_set<std::string> m_words;
    // For each first character, the length bits of the words starting with
    // it: most names that are no word are turned away without hashing.
    std::array<uint32_t, 256> m_lengthsByFirst{};
    // Whether the text holds two blanks in a row: the empty name's match.
    bool m_hasDoubleBlank = false;
};
