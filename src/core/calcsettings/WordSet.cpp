/*
 * Turns a word list into a hash table once, so that later membership tests need not scan the text.
 * The constructor fills the slots and the length bits; Contains checks the bits, then the slots,
 * and falls back to the text for names holding a blank.
 */
#include "core/calcsettings/WordSet.h"

#include <algorithm>
#include <utility>

CWordSet::CWordSet(std::string list) : m_list(std::move(list))
{
    m_hasDoubleBlank = m_list.find("  ") != std::string::npos;
    // No more words than blanks: twice that many slots, a power of two.
    const size_t words = static_cast<size_t>(std::count(m_list.begin(), m_list.end(), ' '));
    // " A B C " has 4 blanks, so 8 slots for 3 words.
    size_t slots = 4;
    while (slots < 2 * words)
        slots *= 2;
    m_slots.resize(slots);
    m_slotMask = slots - 1;
    size_t start = 0;
    while (start < m_list.size()) {
        const size_t first = m_list.find_first_not_of(' ', start);
        if (first == std::string::npos)
            break;
        const size_t end = m_list.find(' ', first);
        if (end == std::string::npos)
            break; // the last run has no blank after it
        // A run at the very start has no blank before it, so it is no word.
        if (first > 0) {
            Insert(std::string_view(m_list).substr(first, end - first));
            m_lengthsByFirst[static_cast<unsigned char>(m_list[first])] |= LengthBit(end - first);
        }
        start = end;
    }
}

uint64_t CWordSet::Hash(std::string_view word)
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (char c : word)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash ^ (hash >> 29);
}

void CWordSet::Insert(std::string_view word)
{
    // Linear probing; it ends because the table always keeps empty slots.
    for (size_t slot = Hash(word) & m_slotMask;; slot = (slot + 1) & m_slotMask) {
        if (m_slots[slot] == word)
            return;
        if (m_slots[slot].empty()) {
            m_slots[slot] = std::string(word);
            return;
        }
    }
}

uint32_t CWordSet::LengthBit(size_t length)
{
    // Lengths from 32 up share bit 0, so for them the bit only says that a look-up is worthwhile.
    return length < 32 ? uint32_t{1} << length : 1u;
}

bool CWordSet::Contains(const std::string& name) const
{
    // An empty name would search for two blanks in a row.
    if (name.empty())
        return m_hasDoubleBlank;
    const uint32_t lengths = m_lengthsByFirst[static_cast<unsigned char>(name[0])];
    if ((lengths & LengthBit(name.size())) != 0) {
        for (size_t slot = Hash(name) & m_slotMask; !m_slots[slot].empty();
             slot = (slot + 1) & m_slotMask)
            if (m_slots[slot] == name)
                return true;
    }
    // A name holding a blank can only match across words: search the text.
    return std::find(name.begin(), name.end(), ' ') != name.end() &&
           m_list.find(" " + name + " ") != std::string::npos;
}
