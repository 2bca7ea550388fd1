#pragma once

class CCenter;
class CLink;

// Sets a bond's length by moving one end along the bond direction: the end
// that is not pFixed when pFixed is given, else the free-valence or hydrogen
// end (B when neither is).  A length of 0 takes the bond's ideal length.
// Refreshes the bond's frame.  The two atoms must differ.
void AdjustUnfilledValence(CLink* pLink, const CCenter* pFixed, double lengthAngstrom);
