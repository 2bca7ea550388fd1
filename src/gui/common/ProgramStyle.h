#pragma once

// The program's style for the whole application: the platform's own, with
// drop-down lists that open below their box and show at most the number of
// entries each box asks for.  Set once, right after the application object
// exists.
void ApplyProgramStyle();
