#pragma once

// The force-field library the program loads as "VUZar.dll" (libVUZar.so):
// molecular mechanics on RDKit's force fields, and the builder's choice of
// default folds.  Every entry point has C linkage, catches every exception of
// its own and checks handles, atom numbers and counts against its molecule:
// bad input gives a non-zero result or is ignored.
//
// Minimiser molecules (handles from createMmMolecule) number atoms from 1.
// A run builds an RDKit molecule from the record: every hydrogen explicit,
// bond types 1 to 4 as single to quadruple and 5 aromatic; a charge text
// ("+1", "-1", "+0") sets the formal charge, and an unset charge follows the
// valence of nitrogen and oxygen (four bonds on nitrogen give +1, three on
// oxygen +1, one on oxygen -1, two on nitrogen -1).  Dummy atoms (element 0)
// and bonds of type 0 stay outside the force field; their coordinates are
// kept.  Separate molecules of one record interact with each other.
//
// Keywords (any case; the later of two force-field words wins):
//   MMFF, MMFF94, MERCK   RDKit's MMFF94
//   MMFF94S               MMFF94s
//   MMFFAQ                MMFF94 with a dielectric constant of 80
//   SYBYL, MM2, MM3, CHARMM   RDKit's UFF
//   DO_PROPARC            evaluate the energy without moving atoms
//   MAXCYCLE=n            iterations at most (default 2000)
//   PRINT=n               a summary line every n iterations to the output callback
// A molecule MMFF cannot type (metals, fractional charges) falls back to UFF.
//
// Conformer searches (SLCONFANAL with USEPHARMACAPHORE=1 or USESTRUCTTEMPLATE=1)
// embed distance-geometry conformers of the molecule (fixed seed, NCONF=n,
// default 10), minimise them with MMFF94 and fit each onto the pharmacophore
// points (through the CFD terms' feature positions) or onto the template
// centres (through each template map).  A score is the mean of
// exp(-d^2 / r^2) over the points (d the fitted distance, r the point's
// radius; template centres weighted).  Fits at MINSCORE or above are kept,
// best first, up to MAXMATCHES (0: all); under MATCHENANTIOMER the mirror
// image of every conformer is fitted too.  "@PROP(PHARM_MATCH_COUNT)" is
// their number; getAlignRotxConf hands out score, RMS distance, points
// matched, the 4 x 4 transform (column-major, moving the conformer onto
// the points), the conformer's number, the aligned coordinates and whether
// it is the mirror image.
//
// A conformer analysis (CONFANAL, with NCONF=n and CONFSKEPT=k) embeds n
// distance-geometry conformers of the molecule (fixed seeds, 50 at a time),
// minimises each with MMFF94 (UFF for a molecule MMFF cannot type) and keeps
// the k lowest (0 or none: all), lowest first, one of each energy (minima
// within 0.001 kcal/mol count as one); it reports a step after every batch
// embedded and every conformer minimised.
// "@PROP(CONFORMER_COUNT)" is their number; getAlignRotxConf hands out
// conformer i: its energy (kcal/mol) as the score, its number, its
// coordinates.  The molecule takes the lowest conformer's coordinates and
// energy, which the step callback gets once.
//
// Results of startMmMinimize: 0 converged, 1 the iteration limit reached,
// 2 stopped by MM_set_soft_kill, 3 unknown handle, 4 a molecule RDKit can
// neither read nor type; 5 a conformer search without conformers or terms.
//
// Builder molecules (handles from BR_createMolecule) number atoms and bonds
// from 0.  BR_selectBR2 fills the default folds by this rule:
//   bonds: 3 for an acyclic single bond between two tetrahedral atoms that
//          each have a further heavy neighbour; 2 for such a bond where one
//          end or both are trigonal instead; 0 for every other bond;
//   atoms: 0, except that under rule 2 (the default) a tetrahedral atom of a
//          ring of 5 to 7 tetrahedral atoms gets 2.
//   An atom is tetrahedral when all its bonds are single and it has at least
//   two neighbours, trigonal when exactly one of its bonds is double or
//   aromatic and none is triple.

#define VUZAR_EXPORT extern "C" __attribute__((visibility("default")))

using VuzarStepCallback = void (*)(const double* pCoordinates, const double* pEnergy,
                                   const double* pRmsGradient, const int* pIterations);
using VuzarOutputCallback = void (*)(const char* pText);

VUZAR_EXPORT void MM_SetMinimizeCB(VuzarStepCallback pCallback);
VUZAR_EXPORT void MMSetOutputCB(VuzarOutputCallback pCallback);
VUZAR_EXPORT int createMmMolecule(int atomsPlusOne, int constraintsPlusOne, const char* fixedKeys,
                                  int* pReturnCode);
VUZAR_EXPORT int setMmKeys(int handle, const char* keys);
VUZAR_EXPORT void setMmAtom(int handle, int atom, int element, const char* name,
                            const char* charge, const double* xyz, int frozen);
VUZAR_EXPORT void setMmBond(int handle, int atomA, int atomB, int type);
VUZAR_EXPORT void setMmCons(int handle, int a, int b, int c, int d, double value, int unused);
VUZAR_EXPORT void setMmAtomFold(int handle, int atom, int fold);
VUZAR_EXPORT void setMmBondFold(int handle, int bond, int fold);
VUZAR_EXPORT void convertMmFolds(int handle);
VUZAR_EXPORT void MM_set_soft_kill(int on);
VUZAR_EXPORT int startMmMinimize(int handle, int mode, int, int, int, int, int, int, int);
VUZAR_EXPORT void finishMmMinimize(int handle);
VUZAR_EXPORT void freeMmMolecule(int handle);
VUZAR_EXPORT void freeFFstatics();
// Keys "@PROP(ENERGY)" and "@PROP(LOGP_MMFF94_PRED)" (Wildman-Crippen logP),
// with or without a leading "=", any case; the bare names too.  The text, when
// both it and the format are given, gets at most 64 bytes.
VUZAR_EXPORT int getMmProp(int handle, const char* key, char* text, const char* format,
                           double* pValue);
VUZAR_EXPORT void setMmCfdT(int handle, int group, unsigned kind, int mode, int count,
                            const int* atoms, double value);
VUZAR_EXPORT void setMmPharm(int handle, int attribute, unsigned kind, const double* position,
                             double radius, double second, int mark);
VUZAR_EXPORT int getAlignRotxConf(int handle, int match, double* pScore, double* pSecond,
                                  int* pMatched, double* transform, int zero, double* pFurther,
                                  double* coordinates, int* pReflected);
VUZAR_EXPORT void setMmStructureTemplateCenter(int handle, const double* position, double radius,
                                               double weight, int mark);
VUZAR_EXPORT void setMmStructureTemplateSegment(int handle, int count, const int* atoms);
VUZAR_EXPORT void setMmStructureTemplateMap(int handle, int count, const int* atoms);

VUZAR_EXPORT int BR_createMolecule(int atoms, int bonds, int constraints);
VUZAR_EXPORT void BR_freeMolecule(int handle);
VUZAR_EXPORT void BR_setAtom(int handle, int atom, int element, int frozen, int zero, double x,
                             double y, double z);
VUZAR_EXPORT void BR_setBond(int handle, int bond, int atomA, int atomB, int type);
VUZAR_EXPORT void BR_setConstraint(int handle, int constraint, int a, int b, int c, int d,
                                   double target, double second);
VUZAR_EXPORT void BR_selectBR2(int handle, int* bondFolds, int* atomFolds, int* scratch, int rule);
