// Writes a fragment library document from a list of SMILES lines, at build
// time: "make_library_document LIST.smi DOCUMENT.quorvat".
//
// Each line holds a SMILES string whose first atom, "[H]", marks where the
// fragment attaches, then blanks and the fragment's name; empty lines and
// lines starting with "#" are skipped.  A line the SMILES reader refuses (or
// that does not start with the attachment hydrogen) stops the program with
// the reader's message and the line number, so the build fails.
//
// A list whose name ends in ".types" holds the one-atom substituents of the
// hybridisation families instead: each line an atom-type number of the
// builder's templates, then the name; the template, attached through its
// first free valence, is the fragment.  An unknown number stops the program
// the same way.
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CLibraryLine
{
    int m_number = 0;
    std::string m_smiles;
    std::string m_name;
};

bool ReadLines(const std::string& path, std::vector<CLibraryLine>& lines)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        std::istringstream fields(text);
        CLibraryLine line{number, {}, {}};
        fields >> line.m_smiles;
        std::getline(fields >> std::ws, line.m_name);
        if (line.m_smiles.empty() || line.m_smiles[0] == '#')
            continue;
        lines.push_back(line);
    }
    return true;
}

// The fragment of the line with its first atom as the attachment's free
// valence; the problem, empty when none.
std::string ReadFragment(const CLibraryLine& line, CMolecule& molecule)
{
    if (line.m_name.empty())
        return "the line names no fragment";
    if (line.m_smiles.rfind("[H]", 0) != 0)
        return "the SMILES does not start with the attachment \"[H]\"";
    std::string message = molecule.ReadSmiles(line.m_smiles, std::string());
    if (!message.empty())
        return message;
    CCenter* pAttachment = molecule.GetAtom(0);
    if (pAttachment == nullptr || pAttachment->m_element != 1)
        return "the SMILES does not start with the attachment \"[H]\"";
    pAttachment->m_freeValence = 1;
    if (!molecule.SetAttachment(std::string()))
        return "the attachment hydrogen is bonded to nothing";
    return std::string();
}

// The atom-type template of the line as the fragment; the problem, empty
// when none.
std::string ReadAtomType(const CLibraryLine& line, CMolecule& molecule)
{
    if (line.m_name.empty())
        return "the line names no fragment";
    size_t used = 0;
    int type = -1;
    try {
        type = std::stoi(line.m_smiles, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    const CFragmentLibrary::FragmentList& types = CFragmentLibrary::Instance().m_atomTypes;
    if (used == 0 || used != line.m_smiles.size() || type < 0 ||
        static_cast<size_t>(type) >= types.size() || !types[static_cast<size_t>(type)] ||
        types[static_cast<size_t>(type)]->m_atoms.empty())
        return "\"" + line.m_smiles + "\" is no atom-type template";
    molecule.SetFragment(*types[static_cast<size_t>(type)]);
    if (!molecule.SetAttachment(std::string()))
        return "the atom-type template has no free valence";
    return std::string();
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool WriteEntry(CFileHandle& list, const std::string& entryName, CMolecule& molecule)
{
    CFileHandle child;
    if (!child.OpenOrCreateChild(entryName, &list) || !child.WriteMarkerFile() ||
        !molecule.m_geometry.Write(&child, molecule.GetPath()))
        return false;
    CStream stream;
    const bool written = stream.Open("Molecule", "w", &child) && molecule.WriteStream(stream);
    stream.Close();
    child.Detach();
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LIST.smi DOCUMENT.quorvat\n", argv[0]);
        return 2;
    }
    std::vector<CLibraryLine> lines;
    if (!ReadLines(argv[1], lines)) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const bool atomTypes = EndsWith(argv[1], ".types");
    CFileHandle document;
    std::remove(argv[2]);
    if (document.Open(argv[2], "w+", false) != OPEN_OK) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    int index = 0;
    for (const CLibraryLine& line : lines) {
        CMolecule molecule(line.m_name, line.m_name);
        const std::string problem =
            atomTypes ? ReadAtomType(line, molecule) : ReadFragment(line, molecule);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], line.m_number, problem.c_str());
            document.Close();
            std::remove(argv[2]);
            return 1;
        }
        molecule.m_entryIndex = index;
        char entryName[32];
        std::snprintf(entryName, sizeof entryName, "Fragment%04d", ++index);
        if (pList == nullptr || !WriteEntry(*pList, entryName, molecule)) {
            std::fprintf(stderr, "%s: the fragment of line %d cannot be written\n", argv[2],
                         line.m_number);
            document.Close();
            std::remove(argv[2]);
            return 1;
        }
    }
    listHandle.Detach();
    document.Close();
    return 0;
}
