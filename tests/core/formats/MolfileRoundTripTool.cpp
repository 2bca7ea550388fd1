// Reads molfiles (the files named as arguments) and writes each back, once as
// it is (V2000) and once padded with 1000 unbonded helium atoms (in the
// drawing's plane for a drawing), which the writer puts in the V3000 form.
// Prints one JSON object per file: the file and both written blocks, or an
// error.  The cross-check scripts read them with an established toolkit.
#include "core/formats/Molfile.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <iostream>
#include <string>

namespace {

constexpr int kPaddingAtoms = 1000;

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

bool WriteBlock(CFragment& fragment, const std::string& name, std::string& block)
{
    CStream out;
    if (!out.OpenMemory())
        return false;
    out.SetLineEnd(1);
    CMolfile writer;
    if (!writer.Write(out, fragment, name))
        return false;
    block = MemoryBytes(out);
    return true;
}

std::string RoundTrip(const std::string& path)
{
    const std::string file = "{\"file\": " + JsonString(path);
    CStream in;
    if (!in.OpenFile(path, "r"))
        return file + ", \"error\": \"cannot open\"}";
    CFragment fragment;
    CMolfile reader;
    std::string name;
    CMsgStack messages;
    if (!reader.ReadMolecule(in, fragment, name, messages) || messages.Count() != 0)
        return file + ", \"error\": \"cannot read cleanly\"}";
    std::string v2000;
    if (!WriteBlock(fragment, name, v2000))
        return file + ", \"error\": \"cannot write\"}";
    // The padding lies in the molecule's own plane when it is a drawing, so
    // that the V3000 block is a drawing too.
    const double z = fragment.m_atoms.empty() ? 0.0 : fragment.m_atoms.front()->GetZ();
    for (int i = 0; i < kPaddingAtoms; ++i)
        fragment.AddAtom(2, 0, 0, 100.0 + 3.0 * i, 100.0, z);
    std::string v3000;
    if (!WriteBlock(fragment, name, v3000))
        return file + ", \"error\": \"cannot write\"}";
    return file + ", \"v2000\": " + JsonString(v2000) + ", \"v3000\": " + JsonString(v3000) + "}";
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        std::cout << RoundTrip(argv[i]) << '\n';
    return 0;
}
