/*
 * Reads and rewrites graphics requests as plain text, without any state of its own. Lookups by key
 * go through FindValue, which gives the span that GetKeyValue cuts out and ReplaceKeyValue swaps.
 * Orbital rewriting runs in ChangeOrbitalValues, which strips the bars, hands the bare value to
 * BraceValueOffset or RemoveValueBraces and puts the result back between them. A missing key
 * leaves the request as it was, so callers need not test for it first.
 */
#include "core/surfaces/GraphicsRequestParser.h"

#include "core/storage/StringHelpers.h"

#include <cctype>

namespace {

constexpr const char* kOrbitalKeys[] = {"VOLUME=", "SURFACE=", "PROPERTY="};
constexpr const char* kOrbitalNames[] = {"LUMO", "HOMO", "ALUM", "AHOM", "BLUM", "BHOM"};

bool IsValueEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the key's value starts and its length; npos when the key is absent.
size_t FindValue(const std::string& request, const std::string& key, size_t& length)
{
    // The offset found in the upper-cased copy is used on the original text, so ToUpper must keep
    // the length. The key is matched as a plain substring and the first match wins; it has to
    // carry its '=' or the value would start at that sign.
    const size_t at = ToUpper(request).find(ToUpper(key));
    if (at == std::string::npos)
        return at;
    const size_t start = at + key.size();
    size_t end = start;
    while (end < request.size() && !IsValueEnd(request[end]))
        ++end;
    length = end - start;
    return start;
}

bool StartsWithOrbital(const std::string& value)
{
    const std::string upper = ToUpper(value);
    // Four letters are enough for the longer names too: ALUMO+1 matches ALUM. A shorter value
    // never compares equal, and one that begins with a bar does not match.
    for (const char* name : kOrbitalNames)
        if (upper.compare(0, 4, name) == 0)
            return true;
    return false;
}

// One enclosing pair of bars taken off (an orbital property value).
std::string WithoutBars(std::string value)
{
    if (!value.empty() && value.front() == '|')
        value.erase(0, 1);
    if (!value.empty() && value.back() == '|')
        value.pop_back();
    return value;
}

// Each of the VOLUME=, SURFACE= and PROPERTY= values changed; bars around
// the property value stay where they were.
template <class TChange> std::string ChangeOrbitalValues(const std::string& request, TChange change)
{
    std::string result = request;
    for (const char* key : kOrbitalKeys) {
        const std::string raw = CGraphicsRequestParser::GetKeyValue(result, key);
        const std::string value = WithoutBars(raw);
        if (value.empty())
            continue;
        // The offset is 1 behind a leading bar and 0 without one. For |HOMO-1| the six characters
        // at 1 become HOMO{-1}, giving |HOMO{-1}|.
        const size_t at = raw.find(value);
        std::string changed = raw;
        changed.replace(at, value.size(), change(value));
        // Kept in result so that the next key is searched in the changed text, where earlier
        // braces may have moved the offsets.
        result = CGraphicsRequestParser::ReplaceKeyValue(result, key, changed);
    }
    return result;
}

} // namespace

std::string CGraphicsRequestParser::GetKeyValue(const std::string& request, const std::string& key)
{
    size_t length = 0;
    const size_t start = FindValue(request, key, length);
    return start == std::string::npos ? std::string() : request.substr(start, length);
}

std::string CGraphicsRequestParser::ReplaceKeyValue(const std::string& request,
                                                    const std::string& key,
                                                    const std::string& value)
{
    size_t length = 0;
    const size_t start = FindValue(request, key, length);
    if (start == std::string::npos)
        return request;
    // Only the first occurrence changes, and the key keeps its spelling. An empty value has length
    // 0, so the new text is inserted right after the '='.
    return request.substr(0, start) + value + request.substr(start + length);
}

std::string CGraphicsRequestParser::GetVolume(const std::string& request)
{
    return GetKeyValue(request, "VOLUME=");
}

std::string CGraphicsRequestParser::GetSurface(const std::string& request)
{
    return GetKeyValue(request, "SURFACE=");
}

std::string CGraphicsRequestParser::GetSlice(const std::string& request)
{
    return GetKeyValue(request, "SLICE=");
}

std::string CGraphicsRequestParser::GetProperty(const std::string& request)
{
    return WithoutBars(GetKeyValue(request, "PROPERTY="));
}

std::string CGraphicsRequestParser::GetValue(const std::string& request)
{
    return GetKeyValue(request, "VALUE=");
}

std::string CGraphicsRequestParser::GetResolution(const std::string& request)
{
    const std::string value = ToUpper(GetKeyValue(request, "RESOLUTION="));
    return value.empty() || value == "MEDIUM" ? std::string("med") : value;
}

bool CGraphicsRequestParser::IsCompleted(const std::string& request)
{
    return ToUpper(request).find("COMPLETED") != std::string::npos;
}

bool CGraphicsRequestParser::IsPending(const std::string& request)
{
    return ToUpper(request).find("PENDING") != std::string::npos;
}

bool CGraphicsRequestParser::IsDependent(const std::string& request)
{
    return ToUpper(request).find("DEPENDENT") != std::string::npos;
}

std::string CGraphicsRequestParser::BraceOrbitalOffsets(const std::string& request)
{
    return ChangeOrbitalValues(request, [](std::string value) {
        BraceValueOffset(value);
        return value;
    });
}

std::string CGraphicsRequestParser::RemoveOrbitalBraces(const std::string& request)
{
    return ChangeOrbitalValues(request, [](std::string value) {
        RemoveValueBraces(value);
        return value;
    });
}

std::string CGraphicsRequestParser::MarkPropertyOrbital(const std::string& request)
{
    // GetProperty drops existing bars and ReplaceKeyValue overwrites them, so a second run does
    // not double them: homo{-1} and |HOMO{-1}| both end as |HOMO{-1}|.
    std::string value = GetProperty(request);
    if (value.empty())
        return request;
    MarkOrbitalValue(value);
    return ReplaceKeyValue(request, "PROPERTY=", ToUpper(value));
}

void CGraphicsRequestParser::BraceValueOffset(std::string& value)
{
    static const char* const kFour[] = {"LUMO-", "LUMO+", "HOMO-", "HOMO+"};
    static const char* const kFive[] = {"ALUMO-", "ALUMO+", "AHOMO-", "AHOMO+",
                                        "BLUMO-", "BLUMO+", "BHOMO-", "BHOMO+"};
    auto brace = [&value](size_t nameLength) {
        value = value.substr(0, nameLength) + "{" + value.substr(nameLength) + "}";
    };
    // The sign is part of the comparison: HOMO-1 has the head HOMO- and is cut at 4 into HOMO{-1},
    // while HOMO{-1} has the head HOMO{ and falls through. Bars must be off already, since a
    // leading one would shift the head.
    const std::string head5 = ToUpper(value.substr(0, 5));
    for (const char* prefix : kFour)
        if (head5 == prefix)
            return brace(4);
    // Names of five letters need a head of six: BLUMO+3 is cut at 5 into BLUMO{+3}.
    const std::string head6 = ToUpper(value.substr(0, 6));
    for (const char* prefix : kFive)
        if (head6 == prefix)
            return brace(5);
}

void CGraphicsRequestParser::MarkOrbitalValue(std::string& value)
{
    if (StartsWithOrbital(value))
        value = "|" + value + "|";
}

void CGraphicsRequestParser::RemoveValueBraces(std::string& value)
{
    RemoveChar(value, '{');
    RemoveChar(value, '}');
}

void CGraphicsRequestParser::ReplaceRange(std::string& text, const std::string& replacement,
                                          size_t position, size_t length)
{
    // std::string::replace throws for a position past the end, so such a position is moved to the
    // end and the text appended; replace itself clips a length that runs too far.
    if (position > text.size())
        position = text.size();
    text.replace(position, length, replacement);
}

std::string CGraphicsRequestParser::RemoveBars(const std::string& request)
{
    std::string result = request;
    RemoveChar(result, '|');
    return result;
}

std::string CGraphicsRequestParser::NormalizeResolution(const std::string& request)
{
    if (!EqualsNoCase(GetKeyValue(request, "RESOLUTION="), "MEDIUM"))
        return request;
    return ReplaceKeyValue(request, "RESOLUTION=", "med");
}
