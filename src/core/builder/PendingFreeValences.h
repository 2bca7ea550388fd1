#pragma once

class CFragment;

// Gives every atom of a freshly read structure the free valences its reader
// left pending in m_valenceCode: code % 10 of them, in linear (code below
// 21), trigonal (21 to 30) or tetrahedral (31 and above) geometry; code 0
// adds none.  The new atoms and bonds join the fragment under unused
// default names and the codes are cleared.  Answers the number added.
int AddPendingFreeValences(CFragment& fragment);
