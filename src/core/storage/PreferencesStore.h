#pragma once

#include <string>
#include <vector>

class CPreferences;
class CSettingsStore;

// Reads every preference that has a settings key into preferences.  A key that
// is absent, or whose text is not a valid value, leaves the field as it was;
// the keys of the invalid values are returned so that the caller can report them.
std::vector<std::string> LoadPreferences(CPreferences& preferences, const CSettingsStore& store);

// Writes every preference that has a settings key (numbers in the C locale) and
// syncs the store; false when the store could not be written.
[[nodiscard]] bool SavePreferences(const CPreferences& preferences, CSettingsStore& store);
