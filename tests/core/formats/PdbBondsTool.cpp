// Prints the links ReadPDB makes for a PDB file, one line per link: the two
// atoms' PDB serial numbers and the bond type.  The component dictionary is
// the one of the support directory.
#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdb_bonds_tool <file.pdb>\n");
        return 2;
    }
    CStream stream;
    if (!stream.OpenFile(argv[1], "r")) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    ReadPDB(dictionary, stream, 1, fragment, messages);
    for (const auto& pLink : fragment.m_links)
        std::printf("%d %d %d\n", static_cast<int>(pLink->AtomA()->m_pdbSerial),
                    static_cast<int>(pLink->AtomB()->m_pdbSerial),
                    static_cast<int>(pLink->m_bondType));
    return messages.Count() == 0 ? 0 : 1;
}
