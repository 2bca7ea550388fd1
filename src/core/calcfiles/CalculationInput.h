#pragma once

#include <string>
#include <vector>

class CCenter;
class CGeometry;
class CRules;
class CStream;
class CToken;

// The calculation input text ("Input" stream) the job programs read: the
// keyword block, the title, charge and multiplicity, Cartesian atoms up to
// ENDCART and keyword-bracketed sections.  Written in angstrom; read in Bohr
// when the keywords hold "UNITS=AU".  Atom numbers in the sections are serial
// numbers: ordinary atoms 1..N in atom order, ligand centres -1, -2 ...

// ---- Writers, in the order the geometry's input writer calls them; each
// answers whether the stream took the text. ----

// The keyword line without property and graphics requests, wrapped into "C"
// continuation lines.  An empty line still writes its last line (one blank),
// so that a reader never takes the title for keywords.
bool WriteKeywordLines(CGeometry& geometry, CStream& stream);
// The title cut to 78 characters, control characters made blanks.
bool WriteInputTitle(const std::string& title, CStream& stream);
// Charge line, atoms, ENDCART and the sections ATOMLABELS through
// BEGINATOMSIMILARITY.  Types the atoms (AssignSybylTypes) and sets serials.
bool WriteCartesianInput(CGeometry& geometry, CStream& stream);
bool WritePropInSection(CGeometry& geometry, CStream& stream);
bool WriteGraphInSection(CGeometry& geometry, CStream& stream);
bool WriteCFDSection(CGeometry& geometry, CStream& stream);
bool WriteAlignSection(CGeometry& geometry, CStream& stream);
bool WritePreferencesSection(CGeometry& geometry, CStream& stream);

// ---- Pieces shared with the molecule container's INPUT section ----

// Control characters (CR, LF, tab ...) become blanks, so that a name never
// adds a line to a text the job programs run.
std::string PrintableText(const std::string& text);
// Serial indices: ordinary atoms 1..N, ligand centres -1, -2 ... in atom order.
void AssignInputSerials(CGeometry& geometry);
// " %4d" per value, a line end after every 12 and after a last partial group.
void AppendNumberLines(std::string& text, const std::vector<int>& values);
// "%2d %13.9f %13.9f %13.9f" per ordinary atom, then "ENDCART".
void AppendCartesianAtoms(std::string& text, const CGeometry& geometry);
// HESSIAN: SYBYL codes of the ordinary atoms and their bonds (none without bonds).
void AppendHessianBlock(std::string& text, const CGeometry& geometry);
// LIGAND: POINT entries of the ligand centres and the bonds that touch them
// (none without centres).
void AppendLigandBlock(std::string& text, const CGeometry& geometry);
// DYNCON: the dynamic constraints (none without them).
void AppendDynamicConstraintBlock(std::string& text, const CGeometry& geometry);
// Hybrid codes of the ordinary atoms become their bond counts, then single
// bonds are made between atoms within their scaled covalent radii.
void CountBondsAndConnectByDistance(CGeometry& geometry);

// Any atom of atomic number 21-29, 39-47 or 57-79.
bool HasTransitionMetal(const CGeometry& geometry);

// ---- Reader ----

// What an input text lists of the structure it was written from, as written
// and without building anything: the ordinary atoms, the bonds among them
// (HESSIAN, by serial number), the number of ligand centres and of bonds
// touching them (the POINT and BOND entries of LIGAND) and the number of
// constraints (the lines of CONSTRAINT, BEGINCONSTRAINTS and DYNCON).
struct CInputAtom
{
    int m_element = 0;
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
};
struct CInputBond
{
    int m_a = 0;
    int m_b = 0;
    int m_type = 0;
};
struct CInputStructure
{
    std::vector<CInputAtom> m_atoms;
    std::vector<CInputBond> m_bonds;
    int m_centres = 0;
    int m_centreBonds = 0;
    int m_constraints = 0;
};
// False when the text ends before the charge line or before ENDCART.
bool ReadInputStructure(CStream& stream, CInputStructure& structure);

// Reads the text into the geometry (cell definitions into the rules, which
// may be null).  False when the text ends before the charge line or before
// ENDCART; the atoms read so far stay.
bool ReadInput(CGeometry& geometry, CStream& stream, CRules* pRules);
// A "propin" stream (BEGINPROPIN content without the keyword): its keywords
// are appended to the calculation keyword line, its isotope tokens applied.
void ReadPropInStream(CGeometry& geometry, CStream& stream);

// Names atoms by element and a per-element counter ("C1", "C2", "H1" ...).
void NameAtomsByElement(CGeometry& geometry);
// Names every bond "Bond%d" with its 1-based index.
void NameBondsByIndex(CGeometry& geometry);
// Replaces each type-0 bond between an atom and a ligand centre by making
// the centre a child of the atom.
void ConvertLigandBonds(CGeometry& geometry);
// The k-th atom (k >= 1) whose atomic number is 0; null out of range.
CCenter* LigandCentreByNumber(CGeometry& geometry, int k);
// 2 an integer, 3 a real (D or E exponents), 1 anything else.
int ClassifyNumber(const std::string& text);
// The feature-type mask of a text ("HBA_CENTER|NEG" ...); 0 for none.
int CFDTypeFromText(const std::string& text);
