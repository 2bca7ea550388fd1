/*
 * Splits a blank-separated text once into a hashed word set, then answers membership queries from
 * it. A table of word lengths by first character filters names before the hash look-up, and names
 * with blanks fall back to searching the text.
 */
#include "core/model/WordSet.h"

#include <algorithm>
#include <utility>

CWordSet::CWordSet(std::string list) : m_list(std::move(list))
{
    m_hasDoubleBlank = m_list.find("  ") != std::string::npos;
    size_t start = 0;
    while (start < m_list.size()) {
        const size_t first = m_list.find_first_not_of(' ', start);
        if (first == std::string::npos)
            break;
        const size_t end = m_list.find(' ', first);
        if (end == std::string::npos)
            break; // the last run has no blank after it
        // A run at the very start has no blank before it: " CA CB " yields both words, "CA CB "
        // only CB.
        if (first > 0) {
            m_words.insert(m_list.substr(first, end - first));
            m_lengthsByFirst[static_cast<unsigned char>(m_list[first])] |= LengthBit(end - first);
        }
        start = end;
    }
}

uint32_t CWordSet::LengthBit(size_t length)
{
    return length < 32 ? uint32_t{1} << length : 1u;
}

bool CWordSet::Contains(const std::string& name) const
{
    if (name.empty())
        return m_hasDoubleBlank;
    const uint32_t lengths = m_lengthsByFirst[static_cast<unsigned char>(name[0])];
    if ((lengths & LengthBit(name.size())) != 0 && m_words.count(name) != 0)
        return true;
    // A name holding a blank can only match across words: search the text.
    return std::find(name.begin(), name.end(), ' ') != name.end() &&
           m_list.find(" " + name + " ") != std::string::npos;
}
