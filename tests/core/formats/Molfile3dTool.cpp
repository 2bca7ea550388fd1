// Reads flat molfiles (the files named as arguments), turns each into 3-D as
// a 2-D drawing is turned on import, and prints one JSON object per file:
// the file, the 3-D molecule as a V2000 molfile block, the atoms' names and
// the conversion's message (empty when every wedged centre was reached), or
// an error.  The
// cross-check script judges the result with an established toolkit.
#include "core/formats/Molfile.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <iostream>
#include <string>

namespace {

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out + "\"";
}

std::string Convert(const std::string& path)
{
    CStream in;
    if (!in.OpenFile(path, "r"))
        return "{\"file\": " + JsonString(path) + ", \"error\": \"cannot open\"}";
    CFragment fragment;
    CMolfile reader;
    std::string name;
    CMsgStack messages;
    if (!reader.ReadMolecule(in, fragment, name, messages))
        return "{\"file\": " + JsonString(path) + ", \"error\": \"cannot read\"}";
    CSmilesReader converter;
    converter.ConvertDrawing(fragment);
    CStream out;
    if (!out.OpenMemory())
        return "{\"file\": " + JsonString(path) + ", \"error\": \"no memory stream\"}";
    out.SetLineEnd(1);
    CMolfile writer;
    if (!writer.Write(out, fragment, name))
        return "{\"file\": " + JsonString(path) + ", \"error\": \"cannot write\"}";
    std::string names;
    for (const auto& pAtom : fragment.m_atoms)
        names += (names.empty() ? "" : ", ") + JsonString(pAtom->m_name);
    return "{\"file\": " + JsonString(path) + ", \"molblock\": " + JsonString(MemoryBytes(out)) +
           ", \"names\": [" + names + "], \"message\": " + JsonString(converter.m_error) + "}";
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        std::cout << Convert(argv[i]) << '\n';
    return argc > 1 ? 0 : 2;
}
