/*
 * Converts numbers to and from the text that a CSettingsStore keeps. The typed readers fetch the
 * text through the virtual Value and pass it to ParseWhole; the writers format the number and pass
 * it to the virtual SetValue, so each implementation of the store shares the same number format.
 */
#include "core/storage/SettingsStore.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

template <typename T> std::optional<T> ParseWhole(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    T value{};
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // The number must fill the text: "12 " stops before the end, and "70000000000" is out of range
    // for 32 bits.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

template <typename T> std::string Format(T value)
{
    // Long enough for the 20 digits of the largest 64-bit value and the 24 characters of the
    // longest shortest-form double.
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

} // namespace

std::optional<int32_t> CSettingsStore::ReadInt(const std::string& key) const
{
    return ParseWhole<int32_t>(Value(key));
}

std::optional<uint32_t> CSettingsStore::ReadUInt(const std::string& key) const
{
    return ParseWhole<uint32_t>(Value(key));
}

std::optional<uint64_t> CSettingsStore::ReadUInt64(const std::string& key) const
{
    return ParseWhole<uint64_t>(Value(key));
}

std::optional<double> CSettingsStore::ReadDouble(const std::string& key) const
{
    std::optional<double> value = ParseWhole<double>(Value(key));
    // from_chars also accepts "inf" and "nan".
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

void CSettingsStore::WriteInt(const std::string& key, int32_t value)
{
    SetValue(key, Format(value));
}

void CSettingsStore::WriteUInt(const std::string& key, uint32_t value)
{
    SetValue(key, Format(value));
}

void CSettingsStore::WriteUInt64(const std::string& key, uint64_t value)
{
    SetValue(key, Format(value));
}

void CSettingsStore::WriteDouble(const std::string& key, double value)
{
    SetValue(key, Format(value));
}
