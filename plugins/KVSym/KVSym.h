#pragma once

// The symmetry, alignment and pharmacophore library "KVSym.dll"
// (libKVSym.so).  Every entry point checks its arguments: a record size other
// than the documented one, a negative or oversized count, a null buffer it
// needs or a coordinate that is not finite is refused with a non-zero result
// (or an empty answer), and nothing is written past the caller's buffers.
// Records are packed little-endian.
//
// symaxs_: the point group of the atoms (all arguments by reference, then a
//   trailing int by value, which is not looked at).  Mass centre from the
//   atomic numbers; candidate axes and planes from the principal axes of
//   inertia and from the atoms, pair midpoints, pair normals and the faces
//   (rings) of the smallest and the small sets of atoms alike, each refined to
//   the exact operation of the atoms it maps; an element counts when it maps every atom
//   onto one of its element within 0.01 angstrom (the tolerance argument
//   cannot make it stricter, so built and minimised structures get their
//   group).  The name is written in capitals ("C2V", "D*H"), at most 8
//   characters, with its length; the second coordinate array receives the
//   coordinates about the mass centre, the 9 doubles the principal axes
//   (rows, smallest moment first).  At most 700 atoms; more, none, or bad
//   coordinates give the empty name and length 0.
// prettygroup_: rewrites a name in place to its printed form ("C2v", "D*h",
//   "Td"), letters after the first in lower case; the length is by value.
// alignCoords4: the weighted least-squares superposition of the atom
//   positions (offset 32) of the 80-byte records onto their partner
//   positions (offset 8), returned as a column-major 4 x 4 transform.
//   Records whose kind (offset 0) is 200 or more are segment records
//   (weight: their radius at offset 56 in mode 4); the others atom records
//   (weight 1).  Mode 4 uses every record, mode 3 every record with weight 1,
//   mode 1 the atom records alone.  First result RMSD / (1 + RMSD), smaller
//   better; second the RMSD (mode 1: the sum of squared deviations).  The
//   matched count is the number of records used that end within 1.5
//   angstrom of their partner (segment records: within their radius when
//   that is larger).  0 on success; 1 bad arguments; 2 nothing to fit.
// SetAlignOutputCB: the text callback for log lines (print level 2 or more).
// getPharm: a pharmacophore from the 52-byte records whose mark (offset 48)
//   is 1 or 4 (selected for similarity or alignment) and whose kind is not
//   the excluded volume; a handle, 0 (with the reason in the 1024-byte
//   message buffer) when there is nothing to hold or an argument is bad.
// getCfdMatches: assigns every pharmacophore feature to a distinct record of
//   the other molecule of compatible kind (feature kinds sharing a bit
//   besides bit 31; atom records, whose kind lacks bit 31, only pair with
//   atom records of the same atomic number), every pairwise distance
//   agreeing within 1.5 angstrom; with the direction flag set, the other
//   molecule's DIR_EMPTY features take no part.  Each assignment is
//   superposed (the other molecule onto the pharmacophore) and scored by
//   the mean Gaussian overlap exp(-d^2 / 2) of its points, in 0 to 1,
//   higher better; the matches are kept best first (at most 64).  0 with the
//   count; 8 no match; 1 bad arguments; 2 unknown handle.
// getAlignRotx3: match `index` of the last getCfdMatches of the handle:
//   score, RMSD, matched count, the transform (column-major 4 x 4), the
//   further value (the number of features of the pharmacophore); the
//   coordinate and flag pointers may be null.  0, or 1 for a bad index.
// releasePharm: forgets the handle.
// getCFDcode / getCFDstring: a feature type text and its mask.

extern "C" {
typedef void (*SymOutputCallback)(const char* pText);

void symaxs_(int* pCount, int* pElements, double* pCoordinates, double* pCentred,
             double* pAxes, char* pName, int* pLength, double* pTolerance, int* pFirst,
             int* pSecond, int unused);
void prettygroup_(char* pName, int length);
int alignCoords4(int count, const void* pRecords, int recordSize, int mode, double* pFirst,
                 double* pSecond, double* pTransform, int* pMatched, int printLevel);
void SetAlignOutputCB(SymOutputCallback callback);
int getPharm(int count, const void* pRecords, int printLevel, char* pMessage);
int getCfdMatches(int pharmacophore, int count, const void* pRecords, int reserved, int direction,
                  int reserved2, int* pMatchCount, char* pMessage);
int getAlignRotx3(int pharmacophore, int index, double* pScore, double* pSecond, int* pCount,
                  double* pTransform, double* pCoordinates, double* pFurther, int* pFlag);
void releasePharm(int pharmacophore);
unsigned int getCFDcode(const char* pText);
int getCFDstring(unsigned int mask, char* pBuffer, int size);
}
