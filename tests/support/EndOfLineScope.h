#pragma once

// Sets the line end of the process-wide preferences for one scope.

#include "core/storage/Preferences.h"

class CEndOfLineScope
{
public:
    explicit CEndOfLineScope(int type) : m_old(GetPreferences().m_endOfLine)
    {
        GetPreferences().m_endOfLine = type;
    }
    ~CEndOfLineScope() { GetPreferences().m_endOfLine = m_old; }
    CEndOfLineScope(const CEndOfLineScope&) = delete;
    CEndOfLineScope& operator=(const CEndOfLineScope&) = delete;

private:
    int m_old;
};
