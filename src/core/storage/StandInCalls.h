#pragma once

#include <string>
#include <vector>

// Handlers of subsystems that are not built yet stand in with a body that
// does nothing but note its name here, so that callers (the pick dispatch)
// can be checked to reach the right one.  GUI thread only.
void RecordStandInCall(const char* handler);
// The names noted since the last clear (the latest 64), oldest first.
const std::vector<std::string>& StandInCalls();
void ClearStandInCalls();
