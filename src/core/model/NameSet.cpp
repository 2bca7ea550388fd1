/*
 * Stores names densely in an array, with their hashes and counts in parallel arrays, and finds
 * them through a table probed linearly from a home slot. The low bits of a hash choose the home
 * slot, and its high half is kept in the slot as a tag. The table grows before a look-up that may
 * add, so a probe always meets an empty slot and stops. Taking away a name's last addition closes
 * the gap in its probe run, then moves the last name into the freed position, so positions are not
 * stable across erase. The number lists behind FirstFreeNumber follow only the arrival and the
 * final departure of a name.
 */
#include "core/model/NameSet.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace {

// Must be a power of two: slots are chosen with `size - 1` as a mask, and doubling keeps this
// true.
constexpr size_t kFirstSlotCount = 16;

uint64_t Load64(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Returns 64 bits so that HashOf can shift the value left by 32.
uint64_t Load32(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Spreads a hash over all 64 bits, so that sums of different names'
// weights rarely meet (the finaliser of splitmix64).
uint64_t Mix(uint64_t hash)
{
    hash ^= hash >> 30;
    hash *= 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 27;
    hash *= 0x94D049BB133111EBu;
    return hash ^ (hash >> 31);
}

// Names are short (most fit one word): each is read a word at a time, its
// last word overlapping the one before, and the words are folded by
// multiplication; the length is folded in too, so the overlapping reads
// tell every name of one length apart.  Nothing outside the process sees
// these hashes.
uint64_t HashOf(const char* p, size_t size)
{
    constexpr uint64_t kFold = 0x9E3779B97F4A7C15u;
    uint64_t hash = kFold * (size + 1);
    if (size >= 8) {
        // The strict `<` leaves the final word to the read below: 8 bytes skip the loop, while 13
        // bytes read at 0 here and at 5 there.
        for (size_t at = 0; at + 8 < size; at += 8)
            hash = (hash ^ Load64(p + at)) * kFold;
        hash ^= Load64(p + size - 8);
    } else if (size >= 4) {
        hash ^= (Load32(p) << 32) | Load32(p + size - 4);
    } else if (size > 0) {
        // One byte is read three times, two bytes as first, second, second, and three bytes once
        // each.
        hash ^= (static_cast<uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
                (static_cast<uint64_t>(static_cast<unsigned char>(p[size / 2])) << 8) |
                static_cast<unsigned char>(p[size - 1]);
    }
    return Mix(hash);
}

uint64_t HashOf(const std::string& name)
{
    return HashOf(name.data(), name.size());
}

uint64_t SlotValue(uint64_t hash, size_t index)
{
    // The index has only the low 32 bits, so positions must stay below 0xFFFFFFFF, the low half of
    // kEmptySlot.
    return (hash & 0xFFFFFFFF00000000u) | static_cast<uint64_t>(index);
}

size_t IndexOf(uint64_t slotValue)
{
    return static_cast<size_t>(slotValue & 0xFFFFFFFFu);
}

} // namespace

bool CNameSet::insert(std::string name)
{
    return insert(name, HashOf(name));
}

// `hash` must be Hash(name): another value would file the name where later look-ups don't search.
// A name already present keeps its count, and the fingerprint doesn't change.
bool CNameSet::insert(const std::string& name, uint64_t hash)
{
    // Growing comes first because Rehash moves the slots and FindSlot needs a table that isn't
    // empty. With 16 slots the eighth name still fits (2 * 8 = 16) and the ninth doubles the
    // table.
    if (2 * (m_names.size() + 1) > m_slots.size())
        Rehash(m_slots.empty() ? kFirstSlotCount : 2 * m_slots.size());
    const size_t slot = FindSlot(name, hash);
    if (m_slots[slot] != kEmptySlot)
        return false;
    AddNew(name, hash, slot);
    return true;
}

uint64_t CNameSet::Hash(const std::string& name)
{
    return HashOf(name);
}

void CNameSet::add(std::string name)
{
    if (2 * (m_names.size() + 1) > m_slots.size())
        Rehash(m_slots.empty() ? kFirstSlotCount : 2 * m_slots.size());
    const uint64_t hash = HashOf(name);
    const size_t slot = FindSlot(name, hash);
    if (m_slots[slot] == kEmptySlot) {
        AddNew(std::move(name), hash, slot);
        return;
    }
    ++m_counts[IndexOf(m_slots[slot])];
    ++m_additions;
    // The sum wraps modulo 2^64, so the subtraction in erase undoes it exactly, in whatever order
    // names come and go.
    m_fingerprint += Mix(hash);
}

bool CNameSet::erase(const std::string& name)
{
    // Without names the table may have no slots at all, and FindSlot's mask would be meaningless.
    if (m_names.empty())
        return false;
    const uint64_t hash = HashOf(name);
    const size_t slot = FindSlot(name, hash);
    if (m_slots[slot] == kEmptySlot)
        return false;
    const size_t index = IndexOf(m_slots[slot]);
    --m_additions;
    m_fingerprint -= Mix(hash);
    if (--m_counts[index] > 0)
        return true;
    NoteNumber(name, false);
    // FreeSlot reads hashes through the positions in the slots, so it must run before MoveLastTo
    // changes those positions.
    FreeSlot(slot);
    MoveLastTo(index);
    return true;
}

uint64_t CNameSet::Weight(const std::string& name)
{
    // Must stay the same expression as the one add, AddNew and erase apply to the fingerprint.
    return Mix(HashOf(name));
}

void CNameSet::AddNew(std::string name, uint64_t hash, size_t slot)
{
    // The size before push_back is the position the name is about to get.
    m_slots[slot] = SlotValue(hash, m_names.size());
    // Must precede the move below, which gives the name's text away.
    NoteNumber(name, true);
    m_names.push_back(std::move(name));
    m_hashes.push_back(hash);
    m_counts.push_back(1);
    ++m_additions;
    m_fingerprint += Mix(hash);
}

void CNameSet::NoteNumber(const std::string& name, bool added)
{
    // One name can count for several stems: "A12" is 12 after "A" and 2 after "A1".
    for (CNumberedStem& numbered : m_numberedStems) {
        const int32_t number = NumberAfter(name, numbered.stem);
        if (number <= 0)
            continue;
        // Numbered names mostly arrive in order: past the last, no search.
        if (added && (numbered.numbers.empty() || numbered.numbers.back() < number)) {
            numbered.numbers.push_back(number);
            continue;
        }
        auto at = std::lower_bound(numbered.numbers.begin(), numbered.numbers.end(), number);
        if (added)
            numbered.numbers.insert(at, number);
        else if (at != numbered.numbers.end() && *at == number)
            numbered.numbers.erase(at);
    }
}

void CNameSet::FreeSlot(size_t slot)
{
    const size_t mask = m_slots.size() - 1;
    size_t hole = slot;
    for (size_t next = (hole + 1) & mask; m_slots[next] != kEmptySlot; next = (next + 1) & mask) {
        // Example with the hole at 5 and an entry at 7: with home 6 the distances are 1 < 2, so it
        // stays; with home 4 they are 3 and 2, so it moves into the hole. The mask makes this hold
        // across the table's end too.
        const size_t home = static_cast<size_t>(m_hashes[IndexOf(m_slots[next])]) & mask;
        // An entry whose home lies cyclically after the hole, up to its own
        // slot, is still reached without passing the hole: it stays.
        const bool reachable = ((next - home) & mask) < ((next - hole) & mask);
        if (reachable)
            continue;
        m_slots[hole] = m_slots[next];
        // The moved entry leaves a hole of its own, and the rest of the run is checked against
        // that one.
        hole = next;
    }
    m_slots[hole] = kEmptySlot;
}

void CNameSet::MoveLastTo(size_t index)
{
    const size_t last = m_names.size() - 1;
    if (index != last) {
        const size_t mask = m_slots.size() - 1;
        size_t slot = static_cast<size_t>(m_hashes[last]) & mask;
        // Compares positions, not names; the last name surely has a slot on this run, so the
        // search ends.
        while (IndexOf(m_slots[slot]) != last)
            slot = (slot + 1) & mask;
        m_slots[slot] = SlotValue(m_hashes[last], index);
        m_names[index] = std::move(m_names[last]);
        m_hashes[index] = m_hashes[last];
        m_counts[index] = m_counts[last];
    }
    m_names.pop_back();
    m_hashes.pop_back();
    m_counts.pop_back();
}

size_t CNameSet::count(const std::string& name) const
{
    if (m_names.empty())
        return 0;
    return m_slots[FindSlot(name, HashOf(name))] == kEmptySlot ? 0 : 1;
}

void CNameSet::clear()
{
    m_numberedStems.clear();
    m_additions = 0;
    m_fingerprint = 0;
    if (m_names.empty())
        return; // no slot is taken without a name
    m_names.clear();
    m_hashes.clear();
    m_counts.clear();
    // The table keeps its size, so refilling the set needs no new growth up to the same number of
    // names.
    m_slots.assign(m_slots.size(), kEmptySlot);
}

void CNameSet::reserve(size_t names)
{
    // A kept set is asked for a little more room on every append: growing
    // by at least half keeps that from copying every name each time.
    if (names > m_names.capacity())
        names = std::max(names, m_names.capacity() + m_names.capacity() / 2);
    m_names.reserve(names);
    m_hashes.reserve(names);
    m_counts.reserve(names);
    size_t slotCount = m_slots.empty() ? kFirstSlotCount : m_slots.size();
    // Keeps the table at most half full: a capacity of 100 asked for 101 names makes room for 150,
    // and so for 512 slots.
    while (slotCount < 2 * names)
        slotCount *= 2;
    if (slotCount > m_slots.size())
        Rehash(slotCount);
}

void CNameSet::Prefetch(const std::string& name) const
{
    PrefetchHash(HashOf(name));
}

void CNameSet::PrefetchNumbered(const std::string& stem, int32_t number) const
{
    // Composed on the stack: the name is only hashed, never kept.
    char name[128];
    // The longest int32_t, -2147483648, takes 11 characters. Stems over 117 bytes simply get no
    // prefetch.
    constexpr size_t kMaxDigits = 11;
    if (stem.size() + kMaxDigits > sizeof name)
        return;
    std::memcpy(name, stem.data(), stem.size());
    const auto written = std::to_chars(name + stem.size(), name + sizeof name, number);
    PrefetchHash(HashOf(name, static_cast<size_t>(written.ptr - name)));
}

void CNameSet::PrefetchHash(uint64_t hash) const
{
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[static_cast<size_t>(hash) & (m_slots.size() - 1)]);
}

size_t CNameSet::FindSlot(const std::string& name, uint64_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    const uint64_t tag = SlotValue(hash, 0);
    for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const uint64_t value = m_slots[slot];
        // The empty test comes first, since kEmptySlot holds no valid position to read a name
        // from.
        if (value == kEmptySlot)
            return slot;
        if ((value & 0xFFFFFFFF00000000u) == tag && SameName(m_names[IndexOf(value)], name))
            return slot;
    }
}

void CNameSet::Rehash(size_t slotCount)
{
    m_slots.assign(slotCount, kEmptySlot);
    const size_t mask = slotCount - 1;
    // The names are distinct and their hashes stored, so each goes to the first free slot without
    // comparing or rehashing text. `slotCount` must be a power of two above the number of names.
    for (size_t index = 0; index < m_names.size(); ++index) {
        size_t slot = static_cast<size_t>(m_hashes[index]) & mask;
        while (m_slots[slot] != kEmptySlot)
            slot = (slot + 1) & mask;
        m_slots[slot] = SlotValue(m_hashes[index], index);
    }
}

int32_t CNameSet::NumberAfter(const std::string& name, const std::string& stem)
{
    constexpr size_t kMaxDigits = 10;
    // The length test must come first: it guarantees that a character follows the stem. "C12"
    // after "C" gives 12, while "C07" and "C1a" give 0.
    if (name.size() <= stem.size() || name.size() - stem.size() > kMaxDigits ||
        name[stem.size()] == '0' || !StartsWith(name, stem))
        return 0;
    // Ten digits can exceed int32_t, so the sum is 64 bits wide and larger values answer 0.
    int64_t number = 0;
    for (size_t i = stem.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = 10 * number + (name[i] - '0');
    }
    return number <= INT32_MAX ? static_cast<int32_t>(number) : 0;
}

// Although const, the first question for a stem adds to m_numberedStems, so simultaneous calls on
// one set need a lock. The number isn't reserved: until its name is added, the same question gets
// the same answer.
int32_t CNameSet::FirstFreeNumber(const std::string& stem, int32_t from) const
{
    auto it = std::find_if(
        m_numberedStems.begin(), m_numberedStems.end(),
        [&stem](const CNumberedStem& numbered) { return SameName(numbered.stem, stem); });
    if (it == m_numberedStems.end()) {
        CNumberedStem numbered{stem, {}};
        for (const std::string& name : m_names) {
            const int32_t number = NumberAfter(name, stem);
            if (number > 0)
                numbered.numbers.push_back(number);
        }
        std::sort(numbered.numbers.begin(), numbered.numbers.end());
        m_numberedStems.push_back(std::move(numbered));
        it = m_numberedStems.end() - 1;
    }
    const std::vector<int32_t>& numbers = it->numbers;
    int32_t number = std::max(from, 1);
    if (numbers.empty() || numbers.back() < number)
        return number;
    // With 1, 2, 3, 5 used and `from` 2, the walk passes 2 and 3, meets 5 and answers 4.
    for (auto used = std::lower_bound(numbers.begin(), numbers.end(), number);
         used != numbers.end() && *used == number; ++used)
        ++number;
    return number;
}
