// Reading the builder's embedded template tables into library lists.
#include "core/builder/TemplateTable.h"

#include "core/model/Fragment.h"
#include "platform/Assert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr const char* kAssertSource = "TemplateTable.cpp";

// The blank-separated fields of one line, at most kMaxFields of them (an
// extra field makes the count too large to match any line kind).  A plain
// split without a stream or an allocation per line: the tables are read at
// every start-up.
constexpr size_t kMaxFields = 8;

// The fields are views into the table text, valid only as long as that text. The spare slot lets a
// ninth field be counted without writing past the array.
struct CFields
{
    std::array<std::string_view, kMaxFields + 1> field;
    size_t count = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::string_view operator[](size_t i) const { return field[i]; }
};

CFields Fields(std::string_view line)
{
    CFields fields;
    size_t start = 0;
    // Stops once nine fields are stored, however long the line is.
    while (start < line.size() && fields.count <= kMaxFields) {
        const size_t end = std::min(line.find(' ', start), line.size());
        // Two blanks in a row make end equal to start, and the empty stretch is dropped.
        if (end > start)
            fields.field[fields.count++] = line.substr(start, end - start);
        start = end + 1;
    }
    return fields;
}

// A whole field as a number; stops the program otherwise.
template <typename T>
T Number(std::string_view field)
{
    T value{};
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character it cannot use, so the end is checked too: "12x"
    // gives 12 without an error but leaves the x unread. A value out of range for T sets ec.
    if (result.ec != std::errc() || result.ptr != field.data() + field.size())
        FailAssertion(kAssertSource, __LINE__, "number field");
    return value;
}

// Atom numbers count from 0 within the entry. Only atoms already added are accepted, so atom lines
// must come before the link and ligand lines that use them.
int Index(const CFragment& fragment, std::string_view field)
{
    const int i = Number<int>(field);
    if (i < 0 || static_cast<size_t>(i) >= fragment.m_atoms.size())
        FailAssertion(kAssertSource, __LINE__, "atom index");
    return i;
}

void ReadEntry(const CFields& f, CFragmentLibrary::FragmentList& list)
{
    // The number is compared before the append, so entries must run 0, 1, 2 without gap or repeat.
    // The name in the third field is not stored.
    if (f.size() != 3 || Number<size_t>(f[1]) != list.size())
        FailAssertion(kAssertSource, __LINE__, "entry number == list size");
    list.push_back(std::make_unique<CFragment>());
}

void ReadAtom(const CFields& f, CFragment& fragment)
{
    // Tested before any field is read, because CFields does not check its index.
    if (f.size() != 8)
        FailAssertion(kAssertSource, __LINE__, "atom line");
    const int element = Number<int>(f[2]);
    const int hybrid = Number<int>(f[3]);
    const int freeValence = Number<int>(f[4]);
    const double x = Number<double>(f[5]);
    const double y = Number<double>(f[6]);
    const double z = Number<double>(f[7]);
    if (f[1] == "-")
        fragment.AddAtom(element, hybrid, freeValence, x, y, z);
    else
        fragment.AddNamedAtom(std::string(f[1]), element, hybrid, freeValence, x, y, z);
}

void ReadLink(const CFields& f, CFragment& fragment)
{
    if (f.size() != 4)
        FailAssertion(kAssertSource, __LINE__, "link line");
    fragment.AddLinkByIndex(Index(fragment, f[1]), Index(fragment, f[2]), Number<int>(f[3]));
}

void ReadLigandPoint(const CFields& f, CFragment& fragment)
{
    if (f.size() != 3)
        FailAssertion(kAssertSource, __LINE__, "ligand line");
    fragment.LinkCentroidAtom(Index(fragment, f[1]), Index(fragment, f[2]));
}

void ReadLine(std::string_view line, CFragmentLibrary::FragmentList& list)
{
    const CFields f = Fields(line);
    // A line of blanks alone gets this far and is skipped here.
    if (f.empty())
        return;
    if (f[0] == "entry") {
        ReadEntry(f, list);
        return;
    }
    // The other line kinds all add to the last entry, so one must exist before list.back() is
    // used.
    if (list.empty())
        FailAssertion(kAssertSource, __LINE__, "table starts with an entry");
    CFragment& fragment = *list.back();
    if (f[0] == "atom")
        ReadAtom(f, fragment);
    else if (f[0] == "link")
        ReadLink(f, fragment);
    else if (f[0] == "ligand")
        ReadLigandPoint(f, fragment);
    else
        FailAssertion(kAssertSource, __LINE__, "table line");
}

} // namespace

void ReadTemplateTable(const char* text, CFragmentLibrary::FragmentList& list)
{
    if (!list.empty())
        FailAssertion(kAssertSource, __LINE__, "list.empty()");
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        // The last line may lack a newline; end is then the size of rest, and end + 1 must be
        // capped because remove_prefix may not go past the end.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // The '#' counts only in the first column; after a leading blank the line would reach
        // ReadLine and stop the program.
        if (!line.empty() && line[0] != '#')
            ReadLine(line, list);
    }
}
