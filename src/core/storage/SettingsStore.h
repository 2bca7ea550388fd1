#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The persistent key/value store behind the preferences, colours and radii.
// The core only sees this interface; the GUI implements it on the platform's
// settings store, and tests use CMemorySettingsStore.  Values are kept as text
// in the C locale; the typed readers below parse them.
class CSettingsStore
{
public:
    virtual ~CSettingsStore() = default;

    // The stored text of a key, or nothing when the key is absent.
    virtual std::optional<std::string> Value(const std::string& key) const = 0;
    virtual void SetValue(const std::string& key, const std::string& value) = 0;
    virtual void Remove(const std::string& key) = 0;
    // Writes pending changes to permanent storage; false when that failed.
    [[nodiscard]] virtual bool Sync() = 0;

    // Typed readers: nothing when the key is absent or its whole text is not a
    // number of the type (decimal, C locale; doubles finite).
    std::optional<int32_t> ReadInt(const std::string& key) const;
    std::optional<uint32_t> ReadUInt(const std::string& key) const;
    std::optional<uint64_t> ReadUInt64(const std::string& key) const;
    std::optional<double> ReadDouble(const std::string& key) const;
    // Typed writers, C locale; a double in the shortest text that reads back
    // as the same value.
    void WriteInt(const std::string& key, int32_t value);
    void WriteUInt(const std::string& key, uint32_t value);
    void WriteUInt64(const std::string& key, uint64_t value);
    void WriteDouble(const std::string& key, double value);
};

// An in-memory store, for tests and for runs without a settings file.
class CMemorySettingsStore : public CSettingsStore
{
public:
    std::optional<std::string> Value(const std::string& key) const override
    {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return it->second;
    }
    void SetValue(const std::string& key, const std::string& value) override
    {
        m_values[key] = value;
    }
    void Remove(const std::string& key) override { m_values.erase(key); }
    [[nodiscard]] bool Sync() override { return true; }

    const std::map<std::string, std::string>& Values() const { return m_values; }

private:
    std::map<std::string, std::string> m_values;
};
