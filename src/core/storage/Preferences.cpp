#include "core/storage/Preferences.h"

#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/BundlePath.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kAtomicNumberKey = "ATNUM";
constexpr int kLastElement = 103;

// The leading integer of text as atoi reads it (blanks, a sign, digits), 0
// without one; beyond 32 bits it saturates rather than leave atoi's undefined result.
int LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const std::optional<CLeadingInt> number = ParseLeadingInt(text.substr(i));
    return number ? number->value : 0;
}

// Sets the entry of every "ATNUM <n>" line of the file; false when it cannot be opened.
bool MarkElements(const std::string& path, CPreferences::ElementTable& table)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return false;
    std::string line;
    while (stream.ReadLine(line)) {
        Trim(line);
        if (line.size() < kAtomicNumberKey.size() ||
            ToUpper(line.substr(0, kAtomicNumberKey.size())) != kAtomicNumberKey)
            continue;
        const int atomicNumber =
            LeadingInteger(std::string_view(line).substr(kAtomicNumberKey.size()));
        if (atomicNumber >= 1 && atomicNumber <= kLastElement)
            table[static_cast<size_t>(atomicNumber)] = 1;
    }
    return true;
}

std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "/";
}

} // namespace

CPreferences::CPreferences() : m_defaultDirectory(HomeDirectory()) {}

void CPreferences::ReadSemiEmpiricalElements()
{
    ReadSemiEmpiricalElements(GetBundlePath() + "/Contents/SharedSupport/params");
}

void CPreferences::ReadSemiEmpiricalElements(const std::string& directory)
{
    // A missing file only leaves its method's table empty.
    (void)MarkElements(directory + "/params.AM1", m_am1Elements);
    (void)MarkElements(directory + "/params.PM3", m_pm3Elements);
    (void)MarkElements(directory + "/params.PM3D", m_pm3Elements);
    (void)MarkElements(directory + "/params.MNDO", m_mndoElements);
}

CPreferences& GetPreferences()
{
    static CPreferences preferences;
    return preferences;
}
