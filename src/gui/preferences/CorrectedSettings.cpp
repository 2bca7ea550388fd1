/*
 * Corrects settings at two levels at once: each corrected value goes into the preferences object
 * in memory and into the store, which is synced once at the end.
 */
#include "gui/preferences/CorrectedSettings.h"

#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"

#include <set>

std::string RemoveDuplicateDirectories(const std::string& list)
{
    std::set<std::string> seen;
    std::string result;
    size_t start = 0;
    // At the last piece end equals the list size, so start becomes size + 1 and the loop stops.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string directory = list.substr(start, end - start);
        // Empty pieces are skipped and the separator precedes all but the first kept entry:
        // "a||b|a" becomes "a|b".
        if (!directory.empty() && seen.insert(directory).second)
            result += (result.empty() ? "" : "|") + directory;
        start = end + 1;
    }
    return result;
}

bool StoreCorrectedSettings(CPreferences& preferences, CSettingsStore& store)
{
    if (preferences.m_concListQuota < 1) {
        preferences.m_concListQuota = 1;
        store.WriteInt("concListQuota", 1);
    }
    if (preferences.m_jobMaxMemoryMB < 256) {
        preferences.m_jobMaxMemoryMB = 256;
        store.WriteUInt("JobMaxMemoryMB", 256);
    }
    // Written even when nothing was repeated, unlike the two numbers above.
    preferences.m_databasePaths = RemoveDuplicateDirectories(preferences.m_databasePaths);
    store.SetValue("QCDPaths2", preferences.m_databasePaths);
    preferences.m_reactionPaths = RemoveDuplicateDirectories(preferences.m_reactionPaths);
    store.SetValue("ReactionPaths2", preferences.m_reactionPaths);
    return store.Sync();
}
