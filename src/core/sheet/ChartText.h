#pragma once

#include <cstdio>
#include <string>

// One double printf-formatted into a string of whatever length it needs.
inline std::string FormatDouble(const char* format, double value)
{
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<size_t>(length));
    return text;
}
