#pragma once

#include <string>
#include <vector>

class CCenter;
class CGeometry;
class CMsgStack;
class CStream;

// Reads one molecule of a Tripos MOL2 file.
class CSybylMol2Reader
{
public:
    // With an empty name reads the file's first molecule and answers its name
    // in `name`; otherwise the first molecule whose name equals `name`
    // without regard to case.  True once the molecule and its count line were
    // found; a truncated atom or bond block leaves what was read, with a
    // warning naming what is missing; no molecule or no count line is a
    // failure with a message.  Bonds
    // naming atoms outside the atom block are skipped.  An atom whose type is
    // no SYBYL type takes its element from its name; when the name names
    // none, the atom and its bonds are left out with a warning.
    bool Read(CStream& stream, std::string& name, CGeometry& geometry, CMsgStack& messages);

private:
    // The next line (at most 127 characters) into m_line; false at the end.
    bool NextLine();
    bool FindMolecule(const std::string& wanted, std::string& name);
    // Reads lines up to the section marker; false at the end of the data or
    // at the next molecule.
    bool FindSection(const char* marker);
    bool IsNextMolecule() const;
    // False when the block ended early.
    bool ReadAtoms(int count, CGeometry& geometry, CMsgStack& messages);
    // The bond lines read, up to count.
    int ReadBonds(int count, CGeometry& geometry);
    static void FinishAtoms(CGeometry& geometry);

    CStream* m_pStream = nullptr;
    std::string m_line;
    // The geometry's index of each atom line of the block, -1 for an atom left out.
    std::vector<int> m_atomIndex;
};
