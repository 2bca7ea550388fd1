#pragma once

// The calculation hosts: each with the protocol by which jobs reach it (empty
// for the local machine, "ssh/scp" for another), one of them the default.
#include <memory>
#include <string>
#include <vector>

struct CHostPrefs
{
    CHostPrefs(std::string name, std::string protocol)
        : m_name(std::move(name)), m_protocol(std::move(protocol))
    {}

    std::string m_name;
    std::string m_protocol;
};

class CHostsPrefs
{
public:
    int Count() const { return static_cast<int>(m_hosts.size()); }
    // Null outside 0 .. Count() - 1.
    CHostPrefs* GetHost(int index) const;
    CHostPrefs* Append(std::unique_ptr<CHostPrefs> pHost);
    // At index, clamped to 0 .. Count().
    CHostPrefs* Insert(int index, std::unique_ptr<CHostPrefs> pHost);
    // Deletes the host at index (nothing outside the list); the default goes
    // with it.
    void Remove(int index);
    // The position of the default host; Count() when there is none.
    int DefaultIndex() const;
    // Null, or a host of this list.
    CHostPrefs* GetDefault() const { return m_pDefault; }
    void SetDefault(CHostPrefs* pHost) { m_pDefault = pHost; }
    // Every host goes; pointers to them become invalid.
    void Clear();
    // Each later "localhost" (any case) moves to the front in turn, so the
    // last one found ends first; the others keep their order.
    void MoveLocalhostFirst();
    // Same names and protocols in the same order, and the default at the same
    // position.
    bool SameAs(const CHostsPrefs& other) const;
    // For the program-wide list: becomes a copy of other (new records, the
    // default at the same place) and writes the hosts file; false, after the
    // user was warned, when the file could not be written.
    [[nodiscard]] bool AssignAndSave(const CHostsPrefs& other);

private:
    std::vector<std::unique_ptr<CHostPrefs>> m_hosts;
    CHostPrefs* m_pDefault = nullptr;
};

// The program-wide host list, empty until the hosts file is read.
CHostsPrefs& GetHostsPrefs();
