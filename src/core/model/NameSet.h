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
//
// Each name also counts how often it was added, and the set keeps a
// fingerprint of that multiset (a sum of one mixed hash per addition), so
// an owner can keep the set across edits, taking names away as entities go,
// and tell cheaply whether it still holds exactly its entities' names.
class CNameSet
{
public:
    // Adds the name once unless it is there already; answers whether it was new.
    bool insert(std::string name);
    // The same for a name whose Hash the caller already has.
    bool insert(const std::string& name, uint64_t hash);
    // The hash a name is filed under, for the calls that take one.
    static uint64_t Hash(const std::string& name);
    // Adds the name once more, whether it is there or not.
    void add(std::string name);
    // Takes one addition of the name away (the name goes with its last);
    // false, nothing changed, when it is not in the set.
    bool erase(const std::string& name);
    // 1 when the name is in the set, else 0.
    size_t count(const std::string& name) const;
    void clear();
    size_t size() const { return m_names.size(); }
    // The number of additions held (the size with repeats).
    size_t additions() const { return m_additions; }
    // The sum of Weight over every addition held.
    uint64_t fingerprint() const { return m_fingerprint; }
    // A name's share of the fingerprint.
    static uint64_t Weight(const std::string& name);
    bool empty() const { return m_names.empty(); }
    // Starts loading the part of the table where the name would be found,
    // for a look-up a little later: a large set misses the cache on nearly
    // every look-up of a new name otherwise.  Changes nothing.
    void Prefetch(const std::string& name) const;
    // The same given the name's Hash.
    void PrefetchHash(uint64_t hash) const;
    // The same for the name of the stem and the number's decimal digits.
    void PrefetchNumbered(const std::string& stem, int32_t number) const;
    // Room for that many names without growing the table.
    void reserve(size_t names);
    // The first number from `from` (at least 1) on whose name, the stem and
    // the number's decimal digits, is not in the set.  The stem's numbers are
    // gathered on its first question and kept up to date by later inserts,
    // so a long run of used numbers is passed at once.
    int32_t FirstFreeNumber(const std::string& stem, int32_t from) const;

    // Whether `name` begins with `start`, and whether two names are equal:
    // inline byte loops, names being too short to repay a call to memcmp
    // on every one of a large paste's entities.
    static bool StartsWith(const std::string& name, const std::string& start)
    {
        if (name.size() < start.size())
            return false;
        const char* pName = name.data();
        const char* pStart = start.data();
        for (size_t i = 0; i < start.size(); ++i) {
            if (pName[i] != pStart[i])
                return false;
        }
        return true;
    }
    static bool SameName(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && StartsWith(a, b);
    }

private:
    static constexpr uint64_t kEmptySlot = ~uint64_t{0};

    // The slot holding the name, or the empty slot where it would go.
    size_t FindSlot(const std::string& name, uint64_t hash) const;
    void Rehash(size_t slotCount);
    // Adds a name known to be absent, counted once.
    void AddNew(std::string name, uint64_t hash, size_t slot);
    // Empties a slot, moving later entries of its run back so that every
    // name stays reachable from its home slot.
    void FreeSlot(size_t slot);
    // Moves the last name into position `index` (freed), re-pointing its slot.
    void MoveLastTo(size_t index);
    void NoteNumber(const std::string& name, bool added);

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
    std::vector<uint32_t> m_counts; // beside m_names: additions of each
    size_t m_additions = 0;
    uint64_t m_fingerprint = 0;
    // Per slot the high half of the name's hash over its index in m_names,
    // so that most mismatches are told apart without reading the name;
    // kEmptySlot when free.  A power-of-two size, at most half full.
    std::vector<uint64_t> m_slots;
};
