#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A set of names for the many look-ups of default naming: the names in one
// array (short ones stored inline) and an open-addressed table of their
// positions, so filling it with every name of a large geometry costs no
// allocation per name and no ordered comparisons.  Names compare exactly;
// callers fold case first.  It keeps the interface of the standard set it
// stands in for (insert, count, clear, size, empty).
class CNameSet
{
public:
    // Answers whether the name was new.
    bool insert(std::string name);
    // 1 when the name is in the set, else 0.
    size_t count(const std::string& name) const;
    void clear();
    size_t size() const { return m_names.size(); }
    bool empty() const { return m_names.empty(); }
    // Room for that many names without growing the table.
    void reserve(size_t names);
    // The first number from `from` (at least 1) on whose name, the stem and
    // the number's decimal digits, is not in the set.  The stem's numbers are
    // gathered on its first question and kept up to date by later inserts,
    // so a long run of used numbers is passed at once.
    int32_t FirstFreeNumber(const std::string& stem, int32_t from) const;

private:
    static constexpr uint64_t kEmptySlot = ~uint64_t{0};

    // The slot holding the name, or the empty slot where it would go.
    size_t FindSlot(const std::string& name, uint64_t hash) const;
    void Rehash(size_t slotCount);

    // The number a name gives after the stem, or 0 for none (a number is
    // written without sign or leading zero, as std::to_string writes it).
    static int32_t NumberAfter(const std::string& name, const std::string& stem);

    struct CNumberedStem
    {
        std::string stem;
        std::vector<int32_t> numbers; // sorted
    };

    std::vector<std::string> m_names;
    mutable std::vector<CNumberedStem> m_numberedStems; // the stems asked for so far
    std::vector<uint64_t> m_hashes; // beside m_names
    // Per slot the high half of the name's hash over its index in m_names,
    // so that most mismatches are told apart without reading the name;
    // kEmptySlot when free.  A power-of-two size, at most half full.
    std::vector<uint64_t> m_slots;
};
