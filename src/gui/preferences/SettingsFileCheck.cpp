/*
 * Checks the settings file line by line before it is parsed and repairs it on disk when lines are
 * damaged. Each line is classified, sound lines are gathered into a new text and damaged ones are
 * recorded by number. The balance of damaged lines against sound settings then decides whether the
 * file is rewritten without the damage or moved aside whole. Either way the caller gets a message
 * for the user, and a sound file is left untouched with no message.
 */
#include "gui/preferences/SettingsFileCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view line)
{
    size_t i = 0;
    while (i < line.size()) {
        const auto lead = static_cast<unsigned char>(line[i]);
        size_t length = 1;
        // The narrowed bounds apply to the second byte only; later bytes use 0x80 to 0xBF. The
        // bytes ED A0 80 would encode the surrogate U+D800 and fail because A0 is above the limit
        // 9F. Leads C0 and C1 match no branch, as they could only start overlong forms.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        // A sequence cut short by the line's end is rejected here, before the loop could read past
        // the view.
        if (i + length > line.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(line[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

bool HasControlCharacters(std::string_view line)
{
    for (const char c : line) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed and
        // would count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

// Quotes and backslash escapes as the reader follows them: true when every
// quote is closed and no backslash escapes the line's end.  Also finds
// whether a "=" stands outside quotes.
bool QuotesAndEscapesClose(std::string_view line, bool& hasEquals)
{
    bool inQuotes = false;
    hasEquals = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Steps over the escaped character, so an escaped quote does not toggle the quoting
            // and an escaped "=" does not count.
            if (++i == line.size())
                return false;
        } else if (line[i] == '"') {
            inQuotes = !inQuotes;
        } else if (line[i] == '=' && !inQuotes) {
            hasEquals = true;
        }
    }
    return !inQuotes;
}

// What a line contributes to the check: Blank, Group and Setting lines are kept, but only Setting
// lines are weighed against Damaged ones.
enum class LineKind
{
    Blank, // or a comment
    Group,
    Setting,
    Damaged,
};

LineKind Classify(std::string_view line)
{
    // The carriage return of a CRLF ending would otherwise count as a control character and damage
    // every such line. Only this local view is shortened.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return LineKind::Blank;
    // Runs before the line's kind is looked at, so a comment or group header with broken bytes is
    // damaged too.
    if (!IsUtf8(line) || HasControlCharacters(line))
        return LineKind::Damaged;
    bool hasEquals = false;
    if (!QuotesAndEscapesClose(line, hasEquals))
        return LineKind::Damaged;
    const std::string_view text = line.substr(first);
    if (text.front() == ';')
        return LineKind::Blank;
    if (text.front() == '[')
        return text.find(']') != std::string_view::npos ? LineKind::Group : LineKind::Damaged;
    // A setting needs a name before its "=": a=1 is a setting, while =1, a bare word and "a=1"
    // wholly in quotes are damaged.
    return hasEquals && text.front() != '=' ? LineKind::Setting : LineKind::Damaged;
}

std::string LineList(const std::vector<size_t>& lines)
{
    std::string text;
    for (const size_t line : lines)
        text += (text.empty() ? "" : ", ") + std::to_string(line);
    return text;
}

bool WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so a write that fails only at the end still shows in the result.
    file.close();
    return !file.fail();
}

std::string MendDamaged(const std::string& path, const CSettingsTextCheck& check)
{
    const std::string kept = path + ".damaged";
    const std::string mended = path + ".mended";
    std::error_code error;
    // Each step runs only if the one before succeeded: the mended text is written beside the
    // original, the original is copied, and the rename comes last. Until that rename the file at
    // path is unchanged, so a failure earlier on loses nothing.
    const bool done = WriteWhole(mended, check.m_soundText) &&
                      std::filesystem::copy_file(
                          path, kept, std::filesystem::copy_options::overwrite_existing, error) &&
                      (std::filesystem::rename(mended, path, error), !error);
    const std::string lines = check.m_damagedLines.size() == 1 ? "line " : "lines ";
    if (!done) {
        // Clears away the partial or unused new file; the outcome of the removal does not change
        // the message.
        std::filesystem::remove(mended, error);
        return "The settings file " + path + " has damaged " + lines +
               LineList(check.m_damagedLines) + ", and it could not be mended: " +
               "settings after the damage may be lost.";
    }
    return "The settings file " + path + " had damaged " + lines +
           LineList(check.m_damagedLines) + ", which were left out; the other settings are " +
           "kept. The file as it was is kept as " + kept + ".";
}

std::string SetAsideUnreadable(const std::string& path)
{
    const std::string kept = path + ".unreadable";
    std::error_code error;
    // After the move nothing is left at path, which is why the settings start from their defaults.
    std::filesystem::rename(path, kept, error);
    if (error)
        return "The settings file " + path + " could not be read, and it could not be set " +
               "aside: " + error.message() + ".";
    return "The settings file " + path + " could not be read; it is kept as " + kept +
           " and the settings start from their defaults.";
}

} // namespace

CSettingsTextCheck CheckSettingsText(std::string_view text)
{
    CSettingsTextCheck check;
    size_t settings = 0;
    size_t lineNumber = 0;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // A leading byte order mark is copied to the sound text but kept out of the first line, where
    // it would hide an opening "[" from Classify.
    size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    check.m_soundText.append(text.substr(0, start));
    while (start < text.size()) {
        // With no newline left, find gives npos and the minimum makes the text's end the line's
        // end; start then passes the size and the loop stops.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted from 1 and before the damage test, so the reported numbers match the lines of
        // the original file.
        ++lineNumber;
        const LineKind kind = Classify(line);
        if (kind == LineKind::Damaged) {
            check.m_damagedLines.push_back(lineNumber);
            continue;
        }
        settings += kind == LineKind::Setting ? 1 : 0;
        check.m_soundText.append(line);
        // The view still holds any carriage return, so line endings survive; a last line without a
        // newline gains one.
        check.m_soundText += '\n';
    }
    const size_t damaged = check.m_damagedLines.size();
    // One damaged line beside one sound setting is mended; two beside one, or one beside none,
    // make the file unreadable.
    check.m_unreadable = damaged > 0 && (settings == 0 || damaged > settings);
    return check;
}

std::optional<std::string> MendSettingsFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened, as when none exists yet, gives nothing to check and no
    // message.
    if (!file)
        return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Closed before the file is renamed or replaced, which Windows can refuse while it is open.
    file.close();
    const CSettingsTextCheck check = CheckSettingsText(text);
    if (check.m_damagedLines.empty())
        return std::nullopt;
    return check.m_unreadable ? SetAsideUnreadable(path) : MendDamaged(path, check);
}
