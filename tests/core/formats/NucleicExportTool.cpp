// Builds a nucleic-acid duplex from a base sequence as the builder's
// nucleotide page does, with the page's rise and twist of the helix form,
// and writes it as the ".PDB" export does, for a cross-check with other
// readers.
#include "core/biopolymers/PDBDictionary.h"
#include "core/builder/AddNucleotide.h"
#include "core/builder/FragmentLibrary.h"
#include "core/formats/StructureExport.h"
#include "core/model/Geometry.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: nucleic_export_tool <out.pdb> <sequence> <strand type 0..5> "
                             "<helix 1 A | 2 B>\n");
        return 2;
    }
    const int helix = std::atoi(argv[4]);
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_nucleotideSequenceMode = 1;
    library.m_strandType = std::atoi(argv[3]);
    const double rise = helix == 2 ? 3.375 : 2.548;
    const double twist = helix == 2 ? 36.0 : 32.7;
    CGeometry geometry;
    CMsgStack messages;
    if (AddNucleotide(geometry, nullptr, nullptr, nullptr, 1, argv[2], helix, rise, twist,
                      messages) == 0 ||
        messages.Count() != 0) {
        std::fprintf(stderr, "the sequence %s was not built\n", argv[2]);
        return 1;
    }
    CStream out;
    if (!out.OpenFile(argv[1], "w")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    out.SetLineEnd(1);
    CPDBDictionary unused;
    const bool written = WritePDBExport(unused, out, "duplex", geometry);
    out.Close();
    return written ? 0 : 1;
}
