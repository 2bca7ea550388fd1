#include "EngineErrors.h"

#include <cctype>
#include <sstream>

namespace {

// An engine that prints many reasons gives its first few: enough for a
// message, never a flood.
constexpr size_t kMostLines = 4;
constexpr size_t kShortestRule = 60;

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The text with its runs of blanks made one space and none at either end.
std::string Squeezed(const std::string& text)
{
    std::string squeezed;
    for (const char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank && (squeezed.empty() || squeezed.back() == ' '))
            continue;
        squeezed += blank ? ' ' : c;
    }
    if (!squeezed.empty() && squeezed.back() == ' ')
        squeezed.pop_back();
    return squeezed;
}

bool IsRule(const std::string& line, char mark, size_t shortest)
{
    const std::string text = Squeezed(line);
    return text.size() >= shortest && text.find_first_not_of(mark) == std::string::npos;
}

// NWChem prints its error value after the text, far to the right.
std::string WithoutErrorValue(const std::string& line)
{
    size_t end = line.find_last_not_of(" \t");
    if (end == std::string::npos)
        return std::string();
    size_t start = end + 1;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(line[start - 1])) != 0 ||
                         line[start - 1] == '-'))
        --start;
    if (start <= end && start >= 3 && line.compare(start - 3, 3, "   ") == 0)
        return line.substr(0, start);
    return line;
}

std::vector<std::string> NwchemErrorLines(const std::vector<std::string>& lines)
{
    // The banner is one line between rules, and the next banner (where the
    // error was raised, or its kind) follows at once: a table's heading
    // between rules is followed by its rows.
    std::vector<std::string> found;
    for (size_t i = 0; i + 3 < lines.size() && found.empty(); ++i) {
        if (!IsRule(lines[i], '-', kShortestRule) || !IsRule(lines[i + 2], '-', kShortestRule) ||
            !IsRule(lines[i + 3], '-', kShortestRule))
            continue;
        const std::string text = Squeezed(WithoutErrorValue(lines[i + 1]));
        if (!text.empty() && !IsRule(text, '-', 1))
            found.push_back(text);
    }
    return found;
}

std::vector<std::string> MopacErrorLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> found;
    size_t i = 0;
    while (i < lines.size() &&
           lines[i].find("Error and normal termination messages") == std::string::npos)
        ++i;
    for (++i; i < lines.size() && found.size() < kMostLines; ++i) {
        std::string text = Squeezed(lines[i]);
        if (text.empty() || text[0] != '*' || IsRule(text, '*', 2))
            break;
        text = Squeezed(text.substr(1, text.size() - (text.back() == '*' ? 2 : 1)));
        if (!text.empty() && text != "JOB ENDED NORMALLY")
            found.push_back(text);
    }
    return found;
}

} // namespace

std::vector<std::string> EngineErrorLines(const std::string& output, bool mopac)
{
    const std::vector<std::string> lines = SplitLines(output);
    std::vector<std::string> found = mopac ? MopacErrorLines(lines) : NwchemErrorLines(lines);
    if (found.size() > kMostLines)
        found.resize(kMostLines);
    return found;
}

std::string JoinErrorLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

bool IsWholeMopacOutput(const std::string& output)
{
    return output.find("== MOPAC DONE ==") != std::string::npos;
}
