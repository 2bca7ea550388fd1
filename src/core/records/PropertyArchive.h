#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CCard;
class CStream;
class CToken;

// Record ids of one archive entry: values as 8-byte doubles or as 4-byte floats.
constexpr uint32_t kPropertyRecordDoubles = 0xBD000430;
constexpr uint32_t kPropertyRecordFloats = 0xBD000460;
// The molecule header record: an archive embedded in a molecule's record
// stream ends there.
constexpr uint32_t kPropertyArchiveEndRecord = 0xBD0002C0;

// One property: a rows x cols matrix of numbers or of texts (row-major), or
// neither, with an optional label (a unit, or "BYATOM" for per-atom data).
class CPropertyEntry
{
public:
    CPropertyEntry() = default;
    // Takes the data given: at most one of values and strings, either holding
    // rows x cols elements.
    CPropertyEntry(int32_t rows, int32_t cols, std::optional<std::vector<double>> values,
                   std::optional<std::vector<std::string>> strings, std::string label);

    // Empty label, no values and no texts.
    void Clear();
    // Replaces the content; values.size() must be rows x cols.
    void SetValues(int32_t rows, int32_t cols, std::vector<double> values, std::string label);
    void SetStrings(int32_t rows, int32_t cols, std::vector<std::string> strings,
                    std::string label);

    // Element (row, col), 0-based; null when out of range or of the other kind.
    const double* ValueAt(int32_t row, int32_t col) const;
    double* ValueAt(int32_t row, int32_t col);
    const std::string* StringAt(int32_t row, int32_t col) const;

    void GetDimensions(int32_t& rows, int32_t& cols) const;
    // Sets rows and cols only for a numeric entry; returns whether it is one.
    bool GetValueDimensions(int32_t& rows, int32_t& cols) const;
    // Numeric with more than one element.
    bool IsArray() const;
    bool IsNumeric() const { return m_values.has_value(); }
    bool IsText() const { return m_strings.has_value(); }
    // The stored data, or null when the entry is not of that kind.
    std::vector<double>* Values() { return m_values ? &*m_values : nullptr; }
    const std::vector<double>* Values() const { return m_values ? &*m_values : nullptr; }
    std::vector<std::string>* Strings() { return m_strings ? &*m_strings : nullptr; }
    const std::vector<std::string>* Strings() const { return m_strings ? &*m_strings : nullptr; }
    const std::string& Label() const { return m_label; }

    // One binary record under the key, values as doubles or as floats; false
    // when the record could not be written.
    [[nodiscard]] bool WriteRecord(CStream& stream, const std::string& key) const;
    [[nodiscard]] bool WriteRecordFloats(CStream& stream, const std::string& key) const;
    // One PROP text record under the key (nothing for an entry without elements).
    [[nodiscard]] bool WriteText(CStream& stream, const std::string& key) const;

private:
    bool WriteRecordAs(CStream& stream, const std::string& key, bool floats) const;
    bool Contains(int32_t row, int32_t col) const;

    int32_t m_rows = 0;
    int32_t m_cols = 0;
    std::optional<std::vector<double>> m_values;
    std::optional<std::vector<std::string>> m_strings;
    std::string m_label;
};

// A molecule's keyed store of calculated and imported results: each key names
// one matrix of numbers or of texts.  Keys are upper-cased by every operation,
// so lookups ignore case; entries are kept and written in byte order of their
// keys.  The archive owns its entries.  Pointers returned by the setters and
// getters stay valid until the key is set again, removed or the archive cleared.
// Rows and columns of the getters are 1-based.
class CPropertyArchive
{
public:
    bool IsEmpty() const { return m_entries.empty(); }
    void Clear() { m_entries.clear(); }

    // Stores rows x cols doubles under the key (copied from pSource row-major,
    // or zeros when it is null), replacing an entry of either kind, and returns
    // them for the caller to fill.  Null, and the archive unchanged, for an
    // empty key, negative or too large dimensions, or a failed allocation.
    std::vector<double>* SetValues(const std::string& key, int32_t rows, int32_t cols,
                                   const double* pSource, const std::string& label = {});
    // Stores rows x cols texts (a copy of pSource, or empty texts).  Null, and
    // the archive unchanged, when there are fewer than one element, a dimension
    // is negative or pSource does not hold rows x cols texts.
    std::vector<std::string>* SetStrings(const std::string& key, int32_t rows, int32_t cols,
                                         const std::vector<std::string>* pSource,
                                         const std::string& label = {});
    // A 1 x n text entry; nothing for an empty list.
    void SetStringList(const std::string& key, const std::vector<std::string>& strings);

    // One stored double, writable in place; null when the key is absent, the
    // entry is not numeric, or row or col is outside 1..rows, 1..cols.
    double* GetValue(const std::string& key, int32_t row, int32_t col);
    const double* GetValue(const std::string& key, int32_t row, int32_t col) const;
    // The stored doubles with the entry's dimensions; null with rows and cols
    // 0 when the key is absent or the entry is textual.
    std::vector<double>* GetValues(const std::string& key, int32_t& rows, int32_t& cols);
    const std::vector<double>* GetValues(const std::string& key, int32_t& rows,
                                         int32_t& cols) const;
    // The dimensions of an entry of either kind; false with both 0 when absent.
    bool GetDimensions(const std::string& key, int32_t& rows, int32_t& cols) const;
    // One stored text; null as for GetValue, for text entries.
    const std::string* GetString(const std::string& key, int32_t row, int32_t col) const;
    // The texts of row 1, each followed by one blank; empty when absent.
    std::string GetStringRow(const std::string& key) const;
    // Clears keys, then lists in key order every numeric entry of at least 2 elements.
    void ListArrayKeys(std::vector<std::string>& keys) const;
    void Remove(const std::string& key);

    // Binary record form: every entry in key order as a double record.
    [[nodiscard]] bool WriteBinary(CStream& stream) const;
    // One entry as a double (float) record; false when the key is absent or
    // the write fails.
    [[nodiscard]] bool WriteKeyBinary(CStream& stream, const std::string& key) const;
    [[nodiscard]] bool WriteKeyBinaryFloats(CStream& stream, const std::string& key) const;
    // Reads records into the archive until the end of the data or the molecule
    // header record; other ids are skipped, keys read replace theirs.  False
    // when a record was damaged; the entries read stay and reading goes on
    // after a record whose content is inconsistent.
    // Each record left out, and a stream that ends inside a record, is
    // named in `pProblems` when given (one line each).
    [[nodiscard]] bool ReadBinary(CStream& stream, std::vector<std::string>* pProblems = nullptr);
    // Decodes one record whose header was read into the card and stores it;
    // false when the record's dimensions do not fit its payload (nothing
    // stored), and then `pProblem`, when given, names the entry and what the
    // record lacks.
    [[nodiscard]] bool ReadDoubleRecord(CCard& card, std::string* pProblem = nullptr);
    [[nodiscard]] bool ReadFloatRecord(CCard& card, std::string* pProblem = nullptr);

    // PROP text form: "\n\n", then every entry in key order.
    [[nodiscard]] bool WriteAllText(CStream& stream) const;
    // One entry; false when the key is empty or absent or the write fails.
    [[nodiscard]] bool WriteKeyText(CStream& stream, const std::string& key) const;
    // Parses every PROP record of the stream; a bad record is skipped.  Always true.
    bool ReadText(CStream& stream);
    // Parses one record starting at the current "PROP" token.  Leaves the
    // position after the last item (on END for BEGIN records) or on the token
    // where the record broke off; entries stored before stay.
    void ParseTextRecord(CToken& tokens);

private:
    CPropertyEntry* Find(const std::string& key);
    const CPropertyEntry* Find(const std::string& key) const;
    bool ReadRecord(CCard& card, bool floats, std::string* pProblem);

    std::map<std::string, CPropertyEntry> m_entries;
};
