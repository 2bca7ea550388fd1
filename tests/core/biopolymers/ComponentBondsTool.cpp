// Prints the bond lists the component dictionary reader stores for every
// block of a component file: one line "code first second order" per entry.
#include "core/biopolymers/PDBDictionary.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: component_bonds_tool <file.cif>\n");
        return 2;
    }
    CPDBDictionary dictionary;
    CStream codes;
    if (!codes.OpenFile(argv[1], "r"))
        return 1;
    std::string line;
    while (codes.ReadLine(line)) {
        TrimRight(line);
        if (line.compare(0, 5, "data_") == 0)
            dictionary.m_hetNames[line.substr(5)] = "";
    }
    codes.Close();
    CMsgStack messages;
    if (!dictionary.LoadComponentBondsFrom(argv[1], messages))
        return 1;
    for (const auto& [code, list] : dictionary.m_bondTable.m_hetBonds) {
        int order = 0;
        char kind = ' ';
        std::string first, second;
        for (int i = 0; CResidueBondTable::GetBond(list.m_entries.data(), i, order, kind, first, second); ++i)
            std::printf("%s %s %s %d\n", code.c_str(), first.c_str(), second.c_str(), order);
    }
    return 0;
}
