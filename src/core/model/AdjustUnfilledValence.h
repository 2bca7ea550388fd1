#pragma once

class CCenter;
class CLink;

// Sets a bond's length by moving one end along the bond direction.  The end
// that moves is pMove when given (one of the bond's two atoms), else the first
// of: atom A a free valence, atom B a free valence, A terminal (hybrid 1), B
// terminal; when none applies nothing moves.  A length of 0 takes the bond's
// ideal length.  The frame is refreshed, except for coincident atoms, which
// are left alone.  The two atoms must differ.
void AdjustUnfilledValence(CLink* pLink, const CCenter* pMove, double lengthAngstrom);
