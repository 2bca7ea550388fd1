// Builds a peptide from a residue sequence as the builder's sequence entry
// does, caps its ends and writes it as the ".PDB", ".sdf" or ".mol2" export
// does, or as the SMILES list export writes it (".smi"), by the file's
// extension, for a cross-check with other readers.
// Prints the number of atoms built and the sum of their formal charges.
#include "core/biopolymers/PDBDictionary.h"
#include "core/builder/AddPeptide.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/TerminatePeptides.h"
#include "core/formats/Molfile.h"
#include "core/formats/StructureExport.h"
#include "core/formats/SybylMol.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: peptide_export_tool <out.pdb|.sdf|.mol2> <sequence> "
                             "<C terminus 0|1|2> <N terminus 0|1|2>\n");
        return 2;
    }
    // The angles the peptide page sets when it is built: L residues in an
    // alpha helix, trans peptide bonds.
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_stereo = 1;
    library.m_omega = 180.0;
    library.m_psi = -57.0;
    library.m_phi = -48.0;
    CGeometry geometry;
    CMsgStack messages;
    if (AddPeptideSequence(geometry, nullptr, nullptr, nullptr, argv[2], messages) != 1) {
        std::fprintf(stderr, "the sequence %s was not built\n", argv[2]);
        return 1;
    }
    (void)TerminatePeptides(geometry, std::atoi(argv[3]), std::atoi(argv[4]));
    CStream out;
    if (!out.OpenFile(argv[1], "w")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    out.SetLineEnd(1);
    const std::string path = argv[1];
    const auto endsWith = [&path](const std::string& end) {
        return path.size() >= end.size() &&
               path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    bool written = false;
    if (endsWith(".sdf")) {
        CMolfile molfile;
        written = molfile.WriteSdRecord(out, geometry, "peptide");
    } else if (endsWith(".smi")) {
        std::string smiles;
        std::string arrows;
        CSmilesWriter(SmilesDialect::Standard).WriteSmiles(geometry, smiles, arrows);
        written = out.WriteText(smiles + " peptide\n");
    } else if (endsWith(".mol2")) {
        written = WriteSybylMol2(out, "peptide", geometry);
    } else {
        CPDBDictionary unused;
        written = WritePDBExport(unused, out, "peptide", geometry);
    }
    out.Close();
    double charge = 0.0;
    for (const auto& pAtom : geometry.m_atoms)
        charge += pAtom->IsFormalChargeSet() ? pAtom->FormalChargeValue() : 0.0;
    std::printf("%d %d\n", static_cast<int>(geometry.m_atoms.size()), static_cast<int>(charge));
    return written ? 0 : 1;
}
