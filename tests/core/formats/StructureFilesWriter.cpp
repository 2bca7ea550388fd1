// The files our structure writers make, for the cross-check with other
// programs (structure_files_crosscheck.py).
//
//   write <folder>     for each "name SMILES" line of standard input, writes
//                      <folder>/name.mol2, name.sybylmol (SYBYL MOL) and
//                      name.mol (MDL molfile), and prints "name counts" with
//                      the element counts of the molecule written
//   molfiles <folder>  for each "name molfile" line of standard input, reads
//                      the molfile (its bonds as written) and writes
//                      <folder>/name.mol2
//   read-mol2 <file>   reads the first molecule of a MOL2 file and prints
//                      its element counts, then every message of the read
//   convert            for each "input output" line of standard input, reads
//                      the input as a user opens it (an XYZ file as its first
//                      frame, any other through the import by content) and
//                      writes the molecule as a user exports it: ".sdf" the
//                      SD record, ".mdl" the MDL molfile, ".xyz" the XYZ
//                      file, any other through the export by extension
//                      (".mol" SYBYL MOL, ".mol2", ".pdb", ".mac"); prints
//                      "output ok" or "output failed", then the messages
//
// Counts are "C:2 H:6 O:1", elements in order of atomic number.  Any message
// a writer gives is printed as "message: <text>"; the exit code is 0 unless
// something could not be read or written.
#include "core/fileio/ImportFile.h"
#include "core/formats/Molfile.h"
#include "core/formats/SybylMol.h"
#include "core/formats/SybylMol2Reader.h"
#include "core/formats/XyzFile.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string ElementCounts(const CGeometry& geometry)
{
    std::map<int, int> counts;
    for (const auto& pAtom : geometry.m_atoms)
        ++counts[pAtom->m_element];
    std::string text;
    for (const auto& [element, count] : counts)
        text += (text.empty() ? "" : " ") + g_colorTable.ElementSymbol(element) + ":" +
                std::to_string(count);
    return text;
}

void PrintMessages(const CMsgStack& messages)
{
    for (std::size_t i = 0; i < messages.Count(); ++i) {
        std::string text = messages.Text(i);
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        std::cout << "message: " << text << "\n";
    }
}

bool WriteFile(const std::string& path, const std::function<bool(CStream&)>& write)
{
    CStream stream;
    if (!stream.OpenFile(path, "w"))
        return false;
    stream.SetLineEnd(1);
    const bool written = write(stream);
    stream.Flush();
    return written && stream.HasError() == 0;
}

bool WriteMolecule(const std::string& folder, const std::string& name, const std::string& smiles)
{
    CMolecule molecule(name, name);
    if (const std::string problem = molecule.ReadSmiles(smiles, ""); !problem.empty()) {
        std::cerr << name << ": " << problem << "\n";
        return false;
    }
    CGeometry& geometry = molecule.m_geometry;
    CMsgStack messages;
    const std::string base = folder + "/" + name;
    const bool written =
        WriteFile(base + ".mol2", [&](CStream& s) { return WriteSybylMol2(s, name, geometry); }) &&
        WriteFile(base + ".sybylmol",
                  [&](CStream& s) { return WriteSybylMol(s, name, geometry, messages); }) &&
        WriteFile(base + ".mol", [&](CStream& s) { return CMolfile().Write(s, geometry, name); });
    std::cout << name << " " << ElementCounts(geometry) << "\n";
    PrintMessages(messages);
    return written;
}

int WriteAll(const std::string& folder)
{
    int failures = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string smiles;
        if (fields >> name >> smiles && !WriteMolecule(folder, name, smiles))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

// "name molfile" lines: each molfile (its bonds as written, a ring in a
// Kekule form included) read into a geometry and written as name.mol2.
int WriteMolfilesAsMol2(const std::string& folder)
{
    int failures = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string path;
        if (!(fields >> name >> path))
            continue;
        CStream in;
        CGeometry geometry;
        std::string title;
        CMsgStack messages;
        const bool read =
            in.OpenFile(path, "r") && CMolfile().ReadMolecule(in, geometry, title, messages);
        if (!read || !WriteFile(folder + "/" + name + ".mol2",
                                [&](CStream& s) { return WriteSybylMol2(s, name, geometry); })) {
            std::cerr << name << ": not read or not written\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int ReadMol2(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return 1;
    CGeometry geometry;
    std::string name;
    CMsgStack messages;
    CSybylMol2Reader reader;
    if (!reader.Read(stream, name, geometry, messages))
        return 1;
    std::cout << ElementCounts(geometry) << "\n";
    PrintMessages(messages);
    return 0;
}

bool ReadAsUser(CMolecule& molecule, const std::string& path, CMsgStack& messages)
{
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".xyz") == 0) {
        CStream stream;
        return stream.OpenFile(path, "r") && molecule.ReadXYZ(stream, messages);
    }
    std::string name;
    return ImportMoleculeFile(molecule, path, name, messages) == 1;
}

bool WriteAsUser(CMolecule& molecule, const std::string& path, CMsgStack& messages)
{
    const auto endsWith = [&path](const std::string& end) {
        return path.size() > end.size() &&
               path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(".sdf"))
        return WriteFile(path, [&](CStream& s) { return molecule.WriteSdRecord(s); });
    if (endsWith(".mdl"))
        return WriteFile(path, [&](CStream& s) { return molecule.WriteMolfile(s); });
    if (endsWith(".xyz"))
        return WriteFile(path, [&](CStream& s) { return molecule.WriteXYZ(s); });
    return ExportMoleculeFile(molecule, path, messages);
}

int Convert()
{
    int failures = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string input;
        std::string output;
        if (!(fields >> input >> output))
            continue;
        CMolecule molecule("M", "M");
        CMsgStack messages;
        const bool done =
            ReadAsUser(molecule, input, messages) && WriteAsUser(molecule, output, messages);
        std::cout << output << (done ? " ok" : " failed") << "\n";
        PrintMessages(messages);
        failures += done ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "write")
        return WriteAll(argv[2]);
    if (mode == "read-mol2")
        return ReadMol2(argv[2]);
    if (mode == "molfiles")
        return WriteMolfilesAsMol2(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "convert")
        return Convert();
    std::cerr << "usage: structure_files_writer write <folder> | molfiles <folder> | read-mol2 "
                 "<file> | convert\n";
    return 2;
}
