// Reads a PDB file as the program opens one and writes it back as the ".PDB"
// export does, for a cross-check with other readers.  The component
// dictionary is the one of the support directory.
#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/formats/StructureExport.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pdb_export_tool <in.pdb> <out.pdb>\n");
        return 2;
    }
    CStream in;
    if (!in.OpenFile(argv[1], "r")) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    ReadPDB(dictionary, in, 1, fragment, messages);
    if (messages.Count() != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], messages.Text(0).c_str());
        return 1;
    }
    CStream out;
    if (!out.OpenFile(argv[2], "w")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    out.SetLineEnd(1);
    CPDBDictionary unused;
    const bool written = WritePDBExport(unused, out, "export", fragment);
    out.Close();
    return written ? 0 : 1;
}
