/*
 * Lets a finite number in the request win over the keyword defaults, which are tried in turn until
 * one matches.
 */
#include "core/surfaces/DefaultIsoValue.h"

#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"

#include <charconv>
#include <cmath>

namespace {

bool HasAny(const std::string& text, std::initializer_list<const char*> parts)
{
    for (const char* pPart : parts)
        if (text.find(pPart) != std::string::npos)
            return true;
    return false;
}

} // namespace

float DefaultIsoValue(const std::string& surfaceText)
{
    const std::string request = "Surface=" + surfaceText;
    const std::string value = CGraphicsRequestParser::GetValue(request);
    if (!value.empty()) {
        double number = 0.0;
        const auto result = std::from_chars(value.data(), value.data() + value.size(), number);
        // Parsing stops at the first unusable character, so a value of "0.05x" gives 0.05; a
        // leading plus sign, inf or nan falls through to the keywords.
        if (result.ec == std::errc() && std::isfinite(number))
            return static_cast<float>(number);
    }
    const std::string upper = ToUpper(request);
    if (HasAny(upper, {"SURFACE=VDW", "SURFACE=SASA"}))
        return 0.0f;
    // Must precede POTENTIAL, or "ionization potential" would give -20 instead of 20.
    if (HasAny(upper, {"IONIZATION"}))
        return 20.0f;
    // Text naming both HOMO and density stops here with 0.002, not 0.032.
    if (HasAny(upper, {"DENSITY", "SPIN"}))
        return 0.002f;
    if (HasAny(upper, {"POTENTIAL", "ELPOT"}))
        return -20.0f;
    if (HasAny(upper, {"HOMO", "LUMO", "SOMO"}))
        return 0.032f;
    return 0.0f;
}
