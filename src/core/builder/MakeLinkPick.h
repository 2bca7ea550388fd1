#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CMsgStack;

// The make-bond tool's click: collects two atoms on the pick stack and joins
// them with MakeLink (first pick as A).  With freeValencesOnly (a single
// click) an ordinary atom is refused; a double click accepts it.  Answers 0
// when nothing changed, 1024 when only the picks changed, else MakeLink's
// flags with 1024.
uint64_t MakeLinkPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                      bool freeValencesOnly, CMsgStack& messages);
