#pragma once

#include <cstdint>

class CEntity;
class CGeometry;
class CMsgStack;
class CPickStack;
class CStatusMessage;

// Joins two atoms by consuming their free valences: A and B are atoms or
// free valences.  An existing bond between the two atoms gains the order of
// the join (up to quadruple), otherwise a new bond is made and two fragments
// that become one share one fragment number.  With equivalentOnly, free
// valences of different bond types are refused.  Refusals add a warning and
// answer 0; a join answers CHANGE_STRUCTURE with the selected-bond bit when
// the selected bond changed.
// A caller that knows the geometry's name set holds exactly its entities'
// names (AppendFragment leaves it so) says so: the new bond's name is then
// looked up there instead of searched for among every entity.
enum class NameSetState
{
    Unknown,
    Current
};
uint64_t MakeLink(CGeometry& geometry, CEntity* pA, CEntity* pB, bool equivalentOnly,
                  CMsgStack& messages, NameSetState names = NameSetState::Unknown);

// The make-bond tool's prompt: keeps at most two atoms on the stack (only
// free valences once two or more were picked).
void MakeLinkPrompt(CStatusMessage& status, CPickStack& stack);
