#include "core/storage/Preferences.h"

CPreferences& GetPreferences()
{
    static CPreferences preferences;
    return preferences;
}
