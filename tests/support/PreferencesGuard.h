#pragma once

#include "core/storage/Preferences.h"

// Every preference a test changes comes back on the way out.
class CPreferencesGuard
{
public:
    CPreferencesGuard() : m_saved(GetPreferences()) {}
    ~CPreferencesGuard() { GetPreferences() = m_saved; }
    CPreferencesGuard(const CPreferencesGuard&) = delete;
    CPreferencesGuard& operator=(const CPreferencesGuard&) = delete;

private:
    CPreferences m_saved;
};
