// Places molecules in 3-D the two ways a user gets them and prints each
// placement as a V2000 molfile block, one JSON object per line:
//   placement_check_tool smiles <file>    one SMILES text a line, read and
//                                         placed as the SMILES entry does
//   placement_check_tool drawings <file>  one molfile path a line, each a
//                                         flat drawing, read and converted to
//                                         3-D as the import's convert does
// The cross-check script judges the placements; the tool judges nothing.
#include "core/formats/Molfile.h"
#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string MolBlock(CFragment& fragment)
{
    CStream stream;
    if (!stream.OpenMemory())
        return std::string();
    stream.SetLineEnd(1);
    CMolfile writer;
    if (!writer.Write(stream, fragment, "placed"))
        return std::string();
    return MemoryBytes(stream);
}

std::string Line(const std::string& input, const std::string& error, CFragment& fragment)
{
    return "{\"input\": " + JsonString(input) + ", \"error\": " + JsonString(error) +
           ", \"molblock\": " + JsonString(MolBlock(fragment)) + "}";
}

std::string PlaceSmiles(const std::string& text)
{
    CFragment fragment;
    CSmilesReader reader;
    reader.ReadSmiles(fragment, text);
    return Line(text, reader.m_error, fragment);
}

std::string ConvertDrawing(const std::string& path)
{
    CFragment fragment;
    CStream stream;
    if (!stream.OpenFile(path, "r")) {
        return Line(path, "cannot open", fragment);
    }
    CMolfile molfile;
    std::string name;
    CMsgStack messages;
    if (!molfile.ReadMolecule(stream, fragment, name, messages))
        return Line(path, "cannot read", fragment);
    CSmilesReader reader;
    reader.ConvertDrawing(fragment);
    return Line(path, reader.m_error, fragment);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "smiles" && mode != "drawings") {
        std::cerr << "usage: placement_check_tool smiles|drawings <file>\n";
        return 2;
    }
    std::ifstream file(argv[2]);
    if (!file) {
        std::cerr << "cannot open \"" << argv[2] << "\"\n";
        return 2;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::cout << (mode == "smiles" ? PlaceSmiles(line) : ConvertDrawing(line)) << '\n';
    }
    return 0;
}
