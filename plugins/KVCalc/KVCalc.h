#pragma once

// The calculation-description library "KVCalc.dll" (libKVCalc.so): the
// vocabulary of the calculation keyword line and the job command list of a
// molecule.  Plain C entry points; texts are NUL-terminated 8-bit strings.
//
// Vocabulary.  Method codes of IsMethod, with the family text it writes:
//   1 molecular mechanics  SYBYL MMFF MMFF94 MMFF94S MM2 MM3 CHARMM MMFFAQ
//   2 semi-empirical       AM1 AM1D PM3 PM3D MNDO MNDOD
//   3 "Hartree-Fock"       HF T:HF
//   4 "Density-Functional" SVWN BP BLYP EDF1 B3LYP and their T: forms
//   5 "Moller Plesset"     MP2 MP3 MP4 LMP2 RIMP2 T:LMP2
//   6 "Coupled Cluster"    CCSD CCSD(T) OD OD(T)
//   8 "Composite"          G2 G3
//   9 "Config. Interaction" CIS CIS(D)
// UV-vis spectra come with CIS, CIS(D) and the functionals, NMR shifts with
// Hartree-Fock and the functionals.  Names are compared exactly (upper case).
//
// Command list (CmdList5).  One item per line, KEY=VALUE, in this order:
//   PROGRAM=MOPAC | NWCHEM | MECHANICS | NONE   the job program that runs it
//                                                (semi-empirical methods by
//                                                MOPAC, HF and DFT by NWChem)
//   TASK=<task>                                  SP when the line names none
//   THEORY=<theory>                              MECH, SEMI or the theory
//   BASIS=<basis slot>                           basis set, force field or method
//   CHARGE=<n>
//   MULTIPLICITY=<n>
//   RESTART=<n>                                  only when not 0
//   HESSIAN=<text>, WF=<text>                    only when not empty
//   ELEMENT=<atomic number>:<count>              one per element present
//   OPTION=<token>                               each other job keyword
//   PROPERTY=<token>                             each property keyword
//   PREVIOUS_PROPERTY=<token>                    each previous property keyword
//   INITIAL=<token>                              each initial keyword
//   GRAPHICS=<request>                           each graphics request line
// The success flag is 0, with an error text, when the molecule has no atoms
// or the list does not fit its buffer.

extern "C" {
int IsBasis(const char* name);
int IsProp(const char* name);
int IsMethod(const char* name, char* family); // family: null or 1024 bytes
const char* ListProp(int index);              // null after the last
int IsUVAvailable(const char* theory);
int IsNMRAvailable(const char* theory);
void CmdList5(const char* jobKeywords, const char* initialKeywords, const char* propertyKeywords,
              const char* previousProperties, int one, const char* graphicsRequests, int zero,
              const char* hessian, const char* waveOption, const int* elements, int charge,
              int multiplicity, int restart, int charge2, int multiplicity2, int one2,
              int productCode, int* success, char* error, int errorSize, char* commands,
              int commandSize);
}
