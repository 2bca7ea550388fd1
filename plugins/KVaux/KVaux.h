#pragma once

// The conformer and topology library "KVaux.dll" (libKVaux.so).  Plain C entry
// points; atoms, bonds, constraints and arrows count from 0, -1 stands for
// no atom, coordinates are angstrom.  A molecule is an integer handle from
// C_createMolecule, valid until C_freeMolecule.
//
// Element codes of C_setAtom: a plain atomic number, or atomic number x 256 +
// mass number (isotopes rank above the natural mixture in the R/S labels).
//
// C_getRS writes one label per atom: 0 none, 1 R, 2 S.
//
// Reactions.  C_startReaction reads the transition-state file it is given and
// matches the molecule's arrows against its classes.  The file is text, one
// statement a line, '#' starts a comment:
//   reaction <name ...>        starts a class
//   refine <0|1>               whether C_finishReaction asks for a second refinement
//   arrow <tail> -> <head> [form <length>] [break <length>]
//       tail: atom <E> | bond <E> <E>; head: atom <E> | bond <E> <E> | pair <E> <E>
//       (E an element symbol); "form" is the transition-state length of the
//       bond that the head pair forms, "break" that of the tail bond.
// A class matches when its arrows and the molecule's pair off one to one with
// the same kinds and elements.  A match moves the atoms to the class's
// lengths; the lengths then follow the molecule's own constraints as distance
// constraints (C_getConstraint).  A missing or malformed file matches nothing
// and writes one message naming the file and line to the standard error.

extern "C" {
int C_createMolecule(int atoms, int bonds, int constraints, int zero);
void C_freeMolecule(int handle);
void C_setAtom(int handle, int atom, int element, int frozen, int zero, double x, double y,
               double z);
int C_getAtom(int handle, int atom, int* pValue, int* pFrozen, const char** pName, double* pX,
              double* pY, double* pZ);
void C_setBond(int handle, int bond, int atomA, int atomB, int type);
int C_getBond(int handle, int bond, int* pAtomA, int* pAtomB, int* pType);
void C_setConstraint(int handle, int constraint, int a, int b, int c, int d, double value,
                     double second);
int C_getConstraint(int handle, int constraint, int* pA, int* pB, int* pC, int* pD,
                    double* pValue, double* pSecond);
void C_setTransition(int handle, int arrow, int tailA, int tailB, int headA, int headB);
int C_getRS(int handle, int* pLabels);
int C_startReaction(int handle, const char* pDatabasePath);
int C_finishReaction(int handle);
int C_getName(int handle, const char** pName);
}
