/*
 * Edits keywords in a line kept in one form: upper case, with one blank at each end. Searches
 * include the blanks around a keyword, so only whole words match; SetKeyword changes a copy and
 * passes it through SetKeywordLine, which restores that form.
 */
#include "core/compute/Calculations.h"

#include "core/storage/StringHelpers.h"

namespace {

constexpr const char* kConstrain = " CONSTRAIN ";
constexpr const char* kPartial = " PARTIAL ";

} // namespace

void CCalculations::SetKeywordLine(const std::string& line)
{
    // TODO: parsing the line into method and method family needs the
    // calculation vocabulary, which comes with the computation settings.
    std::string trimmed = line;
    Trim(trimmed);
    m_keywordLine = " " + ToUpper(trimmed) + " ";
}

bool CCalculations::HasConstrain(const std::string& keywordLine)
{
    return keywordLine.find(kConstrain) != std::string::npos;
}

bool CCalculations::TestPartial(const std::string& keywordLine)
{
    return keywordLine.find(kPartial) != std::string::npos;
}

void CCalculations::SetConstrain(bool on)
{
    SetKeyword(kConstrain, on);
}

void CCalculations::SetPartial(bool on)
{
    SetKeyword(kPartial, on);
}

void CCalculations::SetKeyword(const std::string& keyword, bool on)
{
    std::string line = m_keywordLine;
    // One blank replaces the keyword and both its blanks, so " OPT CONSTRAIN HF " becomes " OPT HF
    // ". Removing before adding keeps a keyword from standing twice.
    for (size_t at = line.find(keyword); at != std::string::npos; at = line.find(keyword))
        line.replace(at, keyword.size(), " ");
    if (on)
        line += keyword;
    SetKeywordLine(line);
}

void CCalculations::ClearOptions()
{
    for (std::string& option : m_options)
        option.clear();
    m_headerNumber = 0;
}
