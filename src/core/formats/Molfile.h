#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCellList;
class CFragment;
class CMsgStack;
class CStream;

// Reads and writes MDL molfiles (V2000 fixed columns and V3000 keyword lines)
// and the SD record around one.  One object serves one record: it keeps the
// working state of the read or write and reports the dimension read.
//
// The fragment given is a molecule's geometry; header line 3 travels in
// m_comment, which the caller copies to and from the geometry's comment text.
// Atoms of element 0 (dummy atoms) and the bonds touching them are never
// written: MDL has no such atom.  Writing sets each written atom's serial
// index to its number in the file (0 for a dummy atom).
class CMolfile
{
public:
    // Header, atom numbering, then V3000 from 1000 atoms or bonds, else V2000.
    // The header says "2D" for a drawing (every z 0 and not read from a
    // record that calls itself 3-D), else "3D".  A drawing's bonds carry their
    // wedge marks (V2000 stereo 1 and 6, V3000 CFG=1 and 3).  False when a
    // write failed.
    [[nodiscard]] bool Write(CStream& stream, CFragment& fragment, const std::string& name);
    // Write, then the data items of the cells that hold a value (a number or
    // a text, see RuleValue; a formula is not a data item): "> <key>", the
    // value's lines, a blank line; then "$$$$".
    [[nodiscard]] bool WriteSdRecord(CStream& stream, CFragment& fragment, const std::string& name,
                                     const CCellList* pItems = nullptr);

    // Appends the molecule of one molfile to the fragment; "V3000" anywhere
    // on the counts line selects that version, whose lines may begin
    // "M  V30 " or "M V30 ".  Wedges (V2000 stereo 1 and 6, V3000 CFG=1 and
    // 3) become the bonds' wedge marks.  Radicals ("M  RAD", "RAD=") go to the atoms'
    // radical codes.  A missing header, counts, atom, bond or "M  END" line,
    // a count or coordinate that is not a number, a V3000 block that cannot
    // be read or that holds fewer atoms or bonds than its COUNTS line
    // announces, or no atom where the counts line announces some is a
    // failure: false with a message; what was read up to there stays in the
    // fragment.  A charge or property value that is not a number is passed
    // over with a warning.  The symbols "D" and "T" are hydrogen of mass 2
    // and 3.  A non-empty header line 1 becomes the name.
    // Each atom's hydrogen count is set to the implicit hydrogens of the MDL
    // valence model (from its bonds, charge, radical and valence field), which
    // the conversion of a drawing to 3-D adds as atoms.
    [[nodiscard]] bool ReadMolecule(CStream& stream, CFragment& fragment, std::string& name,
                                    CMsgStack& messages);
    // The first SD record: the molecule, then its data items as cell rules
    // (ValueRule: a number as a number, any other value as a quoted text,
    // the lines of a multi-line value joined by LF).  Dimension 2 when every
    // z is 0 under a header that does not say "3D"; the header's title
    // becomes the fragment's name, and a blank one is taken from the items
    // "product_name", "name" or "idnumber" for `name` alone.  False only
    // when the molecule part failed (nothing after it is read then).
    [[nodiscard]] bool ReadSdRecord(CStream& stream, CFragment& fragment, CCellList& rules,
                                    std::string& name, CMsgStack& messages);
    // Data items up to and including "$$$$" (or the end of the data).  An
    // item without a name or without a value is left out with a warning; a
    // line starting ">" inside an item that names no item ("<...>") is value.
    void ReadDataItems(CStream& stream, CCellList& rules, CMsgStack& messages);

    // The value as a quoted text constant of the formula language: ='...'
    // with a backslash before every "'" and backslash.
    static std::string QuoteValue(const std::string& text);
    // The inverse of QuoteValue; null for a rule not of that form.
    static std::optional<std::string> UnquoteValue(const std::string& rule);
    // Scales a flat drawing about the origin so that its first C=C bond (else
    // its first bond) takes its ideal length; nothing without such a bond.
    static void ScaleToBondLength(CFragment& fragment);

    // 2 when the header says "2D", or names no dimension and every z is 0:
    // a flat record whose header says "3D" is a real planar geometry.
    int m_dimension = 3;
    std::string m_comment; // header line 3

private:
    bool m_header3D = false; // the header's dimension code is "3D"

    // Writing.
    void WriteHeader(std::string& out, const CFragment& fragment, const std::string& name) const;
    void WriteV2000(std::string& out, const CFragment& fragment);
    void WriteV3000(std::string& out, const CFragment& fragment) const;
    void BeginPropertyLines(const std::string& propertyName, int entriesPerLine);
    void AddPropertyEntry(std::string& out, int atomNumber, int value);
    void FlushPropertyLine(std::string& out);
    int NumberAtoms(CFragment& fragment);

    // Reading.
    bool NextLine(CStream& stream, std::string& line);
    bool Fail(CMsgStack& messages, const std::string& text) const;
    void Warn(CMsgStack& messages, const std::string& text) const;
    bool ReadHeader(CStream& stream, std::string& name, CMsgStack& messages);
    bool ReadV2000(CStream& stream, const std::string& countsLine, CFragment& fragment,
                   CMsgStack& messages);
    bool ReadV2000Atom(const std::string& line, CFragment& fragment, CMsgStack& messages);
    void ReadV2000Bond(const std::string& line, CFragment& fragment);
    bool ReadPropertyBlock(CStream& stream, CFragment& fragment, CMsgStack& messages);
    void ReadChargeLine(const std::string& line, CFragment& fragment, CMsgStack& messages) const;
    void ReadIsotopeLine(const std::string& line, CFragment& fragment, CMsgStack& messages) const;
    void ReadRadicalLine(const std::string& line, CFragment& fragment, CMsgStack& messages) const;
    void SetImplicitHydrogens(CFragment& fragment) const;
    bool ReadV3000(CStream& stream, CFragment& fragment, CMsgStack& messages);
    // True when the line goes on in the next "M  V30 " line.  The tokens
    // start at the given column (0-based), after the line's prefix.
    bool TokenizeV3000Line(const std::string& line, std::size_t start);
    bool InterpretV3000Line(CFragment& fragment, CMsgStack& messages);
    bool ReadV3000Atom(CFragment& fragment, CMsgStack& messages);
    bool ReadV3000Bond(CFragment& fragment, CMsgStack& messages);
    void ResetTokens();
    void AddBond(CFragment& fragment, int first, int second, int mdlType, int stereo) const;
    int AtomsRead(const CFragment& fragment) const;

    // V3000 tokenizer.
    std::vector<std::string> m_tokens;
    std::string m_token;
    int m_tokenizerState = 0; // 0 outside quotes, 1 inside, 2 just after a closing quote
    // Property lines being written.
    int m_entryCount = 0;
    int m_entriesPerLine = 0;
    std::string m_propertyPrefix;
    std::string m_entries;
    // V3000 blocks.
    bool m_inAtomBlock = false;
    bool m_inBondBlock = false;
    int m_announcedAtoms = -1; // from "COUNTS"; -1 without one
    int m_announcedBonds = -1;
    int32_t m_countsLineNumber = 0; // the line of "COUNTS"
    int m_bondsRead = 0;
    // Per atom of the record: the valence field.
    std::vector<int> m_valenceFields;
    // Reading position.
    std::size_t m_firstAtom = 0; // atoms of the fragment before this read
    int32_t m_lineNumber = 0;
};
