/*
 * Keeps an ordered list of hosts, each owned through a unique_ptr, and a plain pointer that marks
 * one of them as the default. Since a host is a heap object of its own, inserting or moving others
 * leaves its address valid, so the default mark survives a reordering. A caller can edit a
 * separate list and hand it to the program-wide one with AssignAndSave, which also writes the
 * file.
 */
#include "gui/preferences/HostsPrefs.h"

#include "gui/preferences/HostsIO.h"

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

CHostPrefs* CHostsPrefs::Insert(int index, std::unique_ptr<CHostPrefs> pHost)
{
    const int at = std::clamp(index, 0, Count());
    return m_hosts.insert(m_hosts.begin() + at, std::move(pHost))->get();
}

void CHostsPrefs::Remove(int index)
{
    CHostPrefs* pHost = GetHost(index);
    if (pHost == nullptr)
        return;
    // Cleared before the erase frees the host, or the default would point at deleted memory.
    if (m_pDefault == pHost)
        m_pDefault = nullptr;
    m_hosts.erase(m_hosts.begin() + index);
}

int CHostsPrefs::DefaultIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (m_hosts[static_cast<size_t>(i)].get() == m_pDefault)
            return i;
    return Count();
}

bool CHostsPrefs::SameAs(const CHostsPrefs& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const CHostPrefs& mine = *GetHost(i);
        const CHostPrefs& theirs = *other.GetHost(i);
        if (mine.m_name != theirs.m_name || mine.m_protocol != theirs.m_protocol)
            return false;
    }
    // Positions are compared because two equal lists own different objects and so hold different
    // pointers.
    return DefaultIndex() == other.DefaultIndex();
}

bool CHostsPrefs::AssignAndSave(const CHostsPrefs& other)
{
    // other must be a different list, because this one is emptied before other is read.
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        const CHostPrefs* pHost = other.GetHost(i);
        CHostPrefs* pCopy = Append(std::make_unique<CHostPrefs>(pHost->m_name, pHost->m_protocol));
        if (pHost == other.GetDefault())
            SetDefault(pCopy);
    }
    return CHostsIO::Write();
}

void CHostsPrefs::Clear()
{
    m_pDefault = nullptr;
    m_hosts.clear();
}

void CHostsPrefs::MoveLocalhostFirst()
{
    // Rotating 0 .. i brings element i to the front: a, localhost, b, LOCALHOST ends as LOCALHOST,
    // localhost, a, b.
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
