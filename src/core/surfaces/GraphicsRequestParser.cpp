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
    for (const char* name : kOrbitalNames)
        if (upper.compare(0, 4, name) == 0)
            return true;
    return false;
}

// HOMO-1 -> HOMO{-1} inside one value.
std::string BraceValue(const std::string& value)
{
    std::string out;
    const std::string upper = ToUpper(value);
    size_t i = 0;
    while (i < value.size()) {
        bool braced = false;
        for (const char* name : kOrbitalNames) {
            if (upper.compare(i, 4, name) != 0)
                continue;
            size_t j = i + 4;
            if (j < value.size() && (value[j] == '+' || value[j] == '-') && j + 1 < value.size() &&
                std::isdigit(static_cast<unsigned char>(value[j + 1]))) {
                size_t k = j + 1;
                while (k < value.size() && std::isdigit(static_cast<unsigned char>(value[k])))
                    ++k;
                out += value.substr(i, 4) + "{" + value.substr(j, k - j) + "}";
                i = k;
                braced = true;
            }
            break;
        }
        if (!braced)
            out += value[i++];
    }
    return out;
}

template <class TChange> std::string ChangeOrbitalValues(const std::string& request, TChange change)
{
    std::string result = request;
    for (const char* key : kOrbitalKeys) {
        const std::string value = CGraphicsRequestParser::GetKeyValue(result, key);
        if (!value.empty())
            result = CGraphicsRequestParser::ReplaceKeyValue(result, key, change(value));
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
    return GetKeyValue(request, "PROPERTY=");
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

bool CGraphicsRequestParser::IsDependent(const std::string& request)
{
    return ToUpper(request).find("DEPENDENT") != std::string::npos;
}

std::string CGraphicsRequestParser::BraceOrbitalOffsets(const std::string& request)
{
    return ChangeOrbitalValues(request, BraceValue);
}

std::string CGraphicsRequestParser::UnbraceOrbitalOffsets(const std::string& request)
{
    return ChangeOrbitalValues(request, [](std::string value) {
        RemoveChar(value, '{');
        RemoveChar(value, '}');
        return value;
    });
}

std::string CGraphicsRequestParser::MarkPropertyOrbital(const std::string& request)
{
    const std::string value = GetProperty(request);
    if (!StartsWithOrbital(value))
        return request;
    return ReplaceKeyValue(request, "PROPERTY=", "|" + ToUpper(value) + "|");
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
