#include "gui/preferences/HostsPrefs.h"

#include <algorithm>
#include <cctype>

namespace {
bool IsLocalhost(const std::string& name)
{
    static const std::string kLocal = "localhost";
    return name.size() == kLocal.size() &&
           std::equal(name.begin(), name.end(), kLocal.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}
} // namespace

CHostPrefs* CHostsPrefs::GetHost(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_hosts[static_cast<size_t>(index)].get();
}

CHostPrefs* CHostsPrefs::Append(std::unique_ptr<CHostPrefs> pHost)
{
    m_hosts.push_back(std::move(pHost));
    return m_hosts.back().get();
}

void CHostsPrefs::Clear()
{
    m_pDefault = nullptr;
    m_hosts.clear();
}

void CHostsPrefs::MoveLocalhostFirst()
{
    for (size_t i = 1; i < m_hosts.size(); ++i)
        if (IsLocalhost(m_hosts[i]->m_name))
            std::rotate(m_hosts.begin(), m_hosts.begin() + static_cast<std::ptrdiff_t>(i),
                        m_hosts.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

CHostsPrefs& GetHostsPrefs()
{
    static CHostsPrefs hosts;
    return hosts;
}
