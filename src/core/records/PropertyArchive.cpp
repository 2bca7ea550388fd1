/*
 * Stores tables of numbers or texts under keys that ignore case, and converts them to and from
 * binary records. An entry holds one flat list, row after row, whose length must equal rows times
 * columns. The archive checks shapes and allocations before it touches an entry, so a refused call
 * leaves the old contents alone. Archive methods count rows and columns from 1, entry methods from
 * 0. Reading checks each record separately, so a bad body costs only that record, while a damaged
 * header ends the read.
 */
#include "core/records/PropertyArchive.h"

#include "core/records/Card.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace {

constexpr const char* kAssertSource = "VUZovu/PropertyArchive";

// Whether a flat list of `size` elements holds exactly rows x cols.
bool FitsShape(std::size_t size, int32_t rows, int32_t cols)
{
    // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which 32 bits cannot hold.
    return static_cast<int64_t>(size) == static_cast<int64_t>(rows) * cols;
}

constexpr int32_t kKindNone = 0;
constexpr int32_t kKindValues = 1;
constexpr int32_t kKindStrings = 2;

// Elements of one entry: a record stores them behind 32-bit counts.
constexpr int64_t kMaxElements = std::numeric_limits<int32_t>::max();
// Elements decoded per step, so that a record that claims more data than it
// holds is found out before much is allocated for it.
constexpr int64_t kReadChunk = 8192;

// rows x cols when both are at least 0 and the product is within kMaxElements.
std::optional<int64_t> ElementCount(int32_t rows, int32_t cols)
{
    if (rows < 0 || cols < 0)
        return std::nullopt;
    // Two non-negative 32-bit factors cannot overflow 64 bits, so the limit can be tested after
    // the multiplication. 50000 x 50000 gives 2,500,000,000, above 2,147,483,647, and is refused;
    // 0 x 5 gives a valid count of 0.
    const int64_t count = static_cast<int64_t>(rows) * cols;
    if (count > kMaxElements)
        return std::nullopt;
    return count;
}

bool ReadValues(CCard& card, int64_t count, bool floats, std::vector<double>& values)
{
    // A count of 20000 is read in steps of 8192, 8192 and 3616. When a step fails, the list
    // already has the size of that step, so the caller must discard it.
    while (static_cast<int64_t>(values.size()) < count) {
        const int64_t done = static_cast<int64_t>(values.size());
        const int32_t step = static_cast<int32_t>(std::min(kReadChunk, count - done));
        values.resize(static_cast<std::size_t>(done + step));
        // The pointer is taken after the resize, which may have moved the elements.
        double* pTarget = values.data() + done;
        if (!(floats ? card.GetFloatsAsDoubles(pTarget, step) : card.GetDoubleArray(pTarget, step)))
            return false;
    }
    return true;
}

bool ReadStrings(CCard& card, int64_t count, std::vector<std::string>& strings)
{
    // Only the reservation is capped; a longer list that really is in the record still grows past
    // it.
    strings.reserve(static_cast<std::size_t>(std::min(count, kReadChunk)));
    for (int64_t i = 0; i < count; ++i) {
        std::string text;
        if (!card.GetString(text))
            return false;
        strings.push_back(std::move(text));
    }
    return true;
}

} // namespace

CPropertyEntry::CPropertyEntry(int32_t rows, int32_t cols,
                               std::optional<std::vector<double>> values,
                               std::optional<std::vector<std::string>> strings, std::string label)
    : m_rows(rows), m_cols(cols), m_values(std::move(values)), m_strings(std::move(strings)),
      m_label(std::move(label))
{
    // The checks look at the members, because the parameters of the same content have been moved
    // from by now.
    if (m_values && m_strings)
        FailAssertion(kAssertSource, __LINE__, "!(m_values && m_strings)");
    if (m_values && !FitsShape(m_values->size(), rows, cols))
        FailAssertion(kAssertSource, __LINE__, "m_values->size() == rows * cols");
    if (m_strings && !FitsShape(m_strings->size(), rows, cols))
        FailAssertion(kAssertSource, __LINE__, "m_strings->size() == rows * cols");
}

void CPropertyEntry::Clear()
{
    m_rows = 0;
    m_cols = 0;
    m_values.reset();
    m_strings.reset();
    m_label.clear();
}

void CPropertyEntry::SetValues(int32_t rows, int32_t cols, std::vector<double> values,
                               std::string label)
{
    // The shape is checked before Clear, while the old contents are still in place.
    if (!FitsShape(values.size(), rows, cols))
        FailAssertion(kAssertSource, __LINE__, "values.size() == rows * cols");
    // Clear also drops a list of texts, which keeps the rule that an entry never holds both kinds.
    Clear();
    m_rows = rows;
    m_cols = cols;
    m_values = std::move(values);
    m_label = std::move(label);
}

void CPropertyEntry::SetStrings(int32_t rows, int32_t cols, std::vector<std::string> strings,
                                std::string label)
{
    if (!FitsShape(strings.size(), rows, cols))
        FailAssertion(kAssertSource, __LINE__, "strings.size() == rows * cols");
    Clear();
    m_rows = rows;
    m_cols = cols;
    m_strings = std::move(strings);
    m_label = std::move(label);
}

bool CPropertyEntry::Contains(int32_t row, int32_t col) const
{
    return row >= 0 && col >= 0 && row < m_rows && col < m_cols;
}

const double* CPropertyEntry::ValueAt(int32_t row, int32_t col) const
{
    if (!m_values || !Contains(row, col))
        return nullptr;
    // In a table of 3 columns, row 1 and column 2 give index 1 * 3 + 2 = 5. The factors are
    // widened first, so the product is not formed in 32 bits.
    return &(*m_values)[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) +
                        static_cast<std::size_t>(col)];
}

double* CPropertyEntry::ValueAt(int32_t row, int32_t col)
{
    // as_const picks the const overload; without it this method would call itself without end.
    // Casting the const away is allowed because this object is not const.
    return const_cast<double*>(std::as_const(*this).ValueAt(row, col));
}

const std::string* CPropertyEntry::StringAt(int32_t row, int32_t col) const
{
    if (!m_strings || !Contains(row, col))
        return nullptr;
    return &(*m_strings)[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) +
                         static_cast<std::size_t>(col)];
}

void CPropertyEntry::GetDimensions(int32_t& rows, int32_t& cols) const
{
    rows = m_rows;
    cols = m_cols;
}

bool CPropertyEntry::GetValueDimensions(int32_t& rows, int32_t& cols) const
{
    if (!m_values)
        return false;
    rows = m_rows;
    cols = m_cols;
    return true;
}

bool CPropertyEntry::IsArray() const
{
    // A single number, an empty table and an entry of texts all give false.
    return m_values && m_values->size() > 1;
}

bool CPropertyEntry::WriteRecord(CStream& stream, const std::string& key) const
{
    return WriteRecordAs(stream, key, false);
}

bool CPropertyEntry::WriteRecordFloats(CStream& stream, const std::string& key) const
{
    return WriteRecordAs(stream, key, true);
}

bool CPropertyEntry::WriteRecordAs(CStream& stream, const std::string& key, bool floats) const
{
    CCard card;
    // The id tells the reader the width of the numbers. What follows is key, label, kind, rows,
    // columns and then the data, the order ReadRecord takes them in.
    card.BeginRecord(floats ? kPropertyRecordFloats : kPropertyRecordDoubles);
    card.PutString(key);
    card.PutString(m_label);
    if (m_values) {
        card.PutInt(kKindValues);
        card.PutInt(m_rows);
        card.PutInt(m_cols);
        const int64_t width = floats ? 4 : 8;
        // The limit is 268,435,455 doubles or 536,870,911 floats. It also makes the narrowing of
        // the count below lossless. Returning here leaves the stream untouched, since only the
        // final WriteRecord writes to it.
        if (static_cast<int64_t>(m_values->size()) * width > std::numeric_limits<int32_t>::max())
            return false; // beyond what a record length can state
        const auto count = static_cast<int32_t>(m_values->size());
        if (floats)
            card.PutDoublesAsFloats(m_values->data(), count);
        else
            card.PutDoubleArray(m_values->data(), count);
    } else if (m_strings) {
        card.PutInt(kKindStrings);
        card.PutInt(m_rows);
        card.PutInt(m_cols);
        card.PutStringList(*m_strings);
    } else {
        // An entry without data still gets a record with its shape, but ReadRecord stores nothing
        // for it.
        card.PutInt(kKindNone);
        card.PutInt(m_rows);
        card.PutInt(m_cols);
    }
    return card.WriteRecord(&stream);
}

CPropertyEntry* CPropertyArchive::Find(const std::string& key)
{
    return const_cast<CPropertyEntry*>(std::as_const(*this).Find(key));
}

const CPropertyEntry* CPropertyArchive::Find(const std::string& key) const
{
    if (key.empty())
        return nullptr;
    // Keys are stored in upper case, so "Mass" and "mass" reach the same entry. Code that uses
    // m_entries directly must convert the key in the same way.
    const auto it = m_entries.find(ToUpper(key));
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<double>* CPropertyArchive::SetValues(const std::string& key, int32_t rows, int32_t cols,
                                                 const double* pSource, const std::string& label)
{
    const std::optional<int64_t> count = ElementCount(rows, cols);
    if (key.empty() || !count)
        return nullptr;
    // The new list is built aside. If memory runs out the old entry survives, and pSource may even
    // point into the values about to be replaced.
    std::vector<double> values;
    try {
        // The source must hold rows x cols numbers, as its length cannot be checked here. Without
        // a source the table starts as zeros, to be filled through the returned pointer.
        if (pSource != nullptr)
            values.assign(pSource, pSource + *count);
        else
            values.resize(static_cast<std::size_t>(*count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    CPropertyEntry& entry = m_entries[ToUpper(key)];
    entry.SetValues(rows, cols, std::move(values), label);
    // The pointer leads into the stored entry, so it must not be used after the entry is removed.
    return entry.Values();
}

std::vector<std::string>* CPropertyArchive::SetStrings(const std::string& key, int32_t rows,
                                                       int32_t cols,
                                                       const std::vector<std::string>* pSource,
                                                       const std::string& label)
{
    const std::optional<int64_t> count = ElementCount(rows, cols);
    // Unlike SetValues, a table of texts needs at least one element: 0 x 5 is refused here and
    // accepted there.
    if (key.empty() || !count || *count < 1)
        return nullptr;
    // A source of the wrong length is refused here, before the entry's own shape check could fail
    // an assertion.
    if (pSource != nullptr && static_cast<int64_t>(pSource->size()) != *count)
        return nullptr;
    std::vector<std::string> strings;
    try {
        if (pSource != nullptr)
            strings = *pSource;
        else
            strings.resize(static_cast<std::size_t>(*count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    CPropertyEntry& entry = m_entries[ToUpper(key)];
    entry.SetStrings(rows, cols, std::move(strings), label);
    return entry.Strings();
}

void CPropertyArchive::SetStringList(const std::string& key,
                                     const std::vector<std::string>& strings)
{
    // The size is tested before it is narrowed to 32 bits. An empty list does not clear the key:
    // an entry already there stays.
    if (strings.empty() || strings.size() > static_cast<std::size_t>(kMaxElements))
        return;
    SetStrings(key, 1, static_cast<int32_t>(strings.size()), &strings);
}

double* CPropertyArchive::GetValue(const std::string& key, int32_t row, int32_t col)
{
    return const_cast<double*>(std::as_const(*this).GetValue(key, row, col));
}

const double* CPropertyArchive::GetValue(const std::string& key, int32_t row, int32_t col) const
{
    const CPropertyEntry* pEntry = Find(key);
    // The test comes before the subtraction, which would overflow for the smallest integer.
    if (pEntry == nullptr || row < 1 || col < 1)
        return nullptr;
    // Row 1, column 1 here is row 0, column 0 of the entry. An upper bound passed or an entry of
    // texts gives null from ValueAt.
    return pEntry->ValueAt(row - 1, col - 1);
}

std::vector<double>* CPropertyArchive::GetValues(const std::string& key, int32_t& rows,
                                                 int32_t& cols)
{
    return const_cast<std::vector<double>*>(std::as_const(*this).GetValues(key, rows, cols));
}

const std::vector<double>* CPropertyArchive::GetValues(const std::string& key, int32_t& rows,
                                                       int32_t& cols) const
{
    const CPropertyEntry* pEntry = Find(key);
    // An entry of texts ends up here as well, with both dimensions set to 0. GetDimensions, in
    // contrast, reports the shape of either kind.
    if (pEntry == nullptr || !pEntry->GetValueDimensions(rows, cols)) {
        rows = 0;
        cols = 0;
        return nullptr;
    }
    return pEntry->Values();
}

bool CPropertyArchive::GetDimensions(const std::string& key, int32_t& rows, int32_t& cols) const
{
    const CPropertyEntry* pEntry = Find(key);
    if (pEntry == nullptr) {
        rows = 0;
        cols = 0;
        return false;
    }
    pEntry->GetDimensions(rows, cols);
    return true;
}

const std::string* CPropertyArchive::GetString(const std::string& key, int32_t row,
                                               int32_t col) const
{
    const CPropertyEntry* pEntry = Find(key);
    if (pEntry == nullptr || row < 1 || col < 1)
        return nullptr;
    return pEntry->StringAt(row - 1, col - 1);
}

std::string CPropertyArchive::GetStringRow(const std::string& key) const
{
    std::string row;
    // The loop needs no column count: GetString gives null past the last column, for an absent key
    // and for an entry of numbers. The texts "a" and "b" give "a b " with a space at the end; an
    // absent key gives an empty string.
    for (int32_t col = 1;; ++col) {
        const std::string* pText = GetString(key, 1, col);
        if (pText == nullptr)
            break;
        row += *pText;
        row += ' ';
    }
    return row;
}

void CPropertyArchive::ListArrayKeys(std::vector<std::string>& keys) const
{
    keys.clear();
    for (const auto& [key, entry] : m_entries) {
        if (entry.IsArray())
            keys.push_back(key);
    }
}

void CPropertyArchive::Remove(const std::string& key)
{
    if (!key.empty())
        m_entries.erase(ToUpper(key));
}

bool CPropertyArchive::WriteBinary(CStream& stream) const
{
    // No end record is written here. ReadBinary accepts either the archive's end record or the end
    // of the data, so a caller that appends other records has to mark the end itself.
    for (const auto& [key, entry] : m_entries) {
        if (!entry.WriteRecord(stream, key))
            return false;
    }
    return true;
}

bool CPropertyArchive::WriteKeyBinary(CStream& stream, const std::string& key) const
{
    const CPropertyEntry* pEntry = Find(key);
    // The key is written in upper case, as WriteBinary writes it from the map.
    return pEntry != nullptr && pEntry->WriteRecord(stream, ToUpper(key));
}

bool CPropertyArchive::WriteKeyBinaryFloats(CStream& stream, const std::string& key) const
{
    const CPropertyEntry* pEntry = Find(key);
    return pEntry != nullptr && pEntry->WriteRecordFloats(stream, ToUpper(key));
}

bool CPropertyArchive::ReadBinary(CStream& stream, std::vector<std::string>* pProblems)
{
    // The archive is not cleared first: entries read are added to those present, and one with the
    // same key replaces the old one.
    CCard card;
    bool intact = true;
    int entries = 0;
    for (;;) {
        uint32_t id = 0;
        // Without a sound header the start of the next record is unknown, so reading cannot go on.
        // The entries stored up to here stay.
        if (!card.ReadRecord(&stream, id)) {
            if (pProblems != nullptr)
                pProblems->push_back(
                    "the property archive ends inside a record, after " + std::to_string(entries) +
                    (entries == 1 ? " entry" : " entries") + "; the entries after it are missing");
            return false;
        }
        // Reaching the end is not enough for success: the result is false if any record was left
        // out on the way.
        if (id == kRecordEnd || id == kPropertyArchiveEndRecord)
            return intact;
        std::string problem;
        bool read = true;
        if (id == kPropertyRecordDoubles)
            read = ReadDoubleRecord(card, &problem);
        else if (id == kPropertyRecordFloats)
            read = ReadFloatRecord(card, &problem);
        else
            continue;
        entries += read ? 1 : 0;
        if (!read && pProblems != nullptr)
            pProblems->push_back(problem);
        // Once false, this stays false, yet the loop continues so that the good records after a
        // bad one are still loaded.
        intact = read && intact;
    }
}

bool CPropertyArchive::ReadDoubleRecord(CCard& card, std::string* pProblem)
{
    return ReadRecord(card, false, pProblem);
}

bool CPropertyArchive::ReadFloatRecord(CCard& card, std::string* pProblem)
{
    return ReadRecord(card, true, pProblem);
}

bool CPropertyArchive::ReadRecord(CCard& card, bool floats, std::string* pProblem)
{
    std::string key;
    std::string label;
    int32_t kind = 0;
    int32_t rows = 0;
    int32_t cols = 0;
    card.GetString(key);
    card.GetString(label);
    card.GetInt(kind);
    card.GetInt(rows);
    card.GetInt(cols);
    // A kind other than 1 or 2 is not reported as a problem, and an entry already stored under the
    // key is kept.
    if (kind != kKindValues && kind != kKindStrings)
        return true; // an entry without data stores nothing
    // Besides filling in the message it returns false, so each check below can report and leave in
    // one statement.
    auto leaveOut = [&](const std::string& why) {
        if (pProblem != nullptr)
            *pProblem = "property \"" + key + "\": " + why + "; left out";
        return false;
    };
    const std::string shape = std::to_string(rows) + " rows of " + std::to_string(cols);
    // The data is decoded aside in steps, so that dimensions that are negative,
    // overflow or claim more than the record holds store and allocate nothing.
    const std::optional<int64_t> count = ElementCount(rows, cols);
    if (key.empty())
        return leaveOut("a record without a key");
    if (!count)
        return leaveOut("the record announces " + shape + ", which no entry can hold");
    if (kind == kKindValues) {
        std::vector<double> values;
        // The width comes from the record id: floats are widened to doubles, so an entry looks the
        // same whichever form it was stored in.
        if (!ReadValues(card, *count, floats, values))
            return leaveOut("the record announces " + shape + " values and holds fewer");
        // Indexing the map creates a missing entry, so it waits until all data has been read. A
        // failed record thus neither leaves an empty entry behind nor harms an older one with the
        // same key.
        m_entries[ToUpper(key)].SetValues(rows, cols, std::move(values), label);
        return true;
    }
    // This comes after the branch for numbers, because a table of numbers may be empty: 0 x 4
    // values are stored, 0 x 4 texts are not.
    if (*count < 1)
        return true; // a text entry holds at least one text: nothing to store
    std::vector<std::string> strings;
    if (!ReadStrings(card, *count, strings))
        return leaveOut("the record announces " + shape + " texts and holds fewer");
    m_entries[ToUpper(key)].SetStrings(rows, cols, std::move(strings), label);
    return true;
}
