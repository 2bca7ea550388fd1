// For each SMILES argument writes <dir>/<n>.mol (a V2000 molfile of the
// molecule the SMILES reader builds, hydrogens included, no stereo flags) and
// <dir>/<n>.labels (per atom the label the conformer library gives: 0 none,
// 1 R, 2 S), n counting from 0.  The cross-check script labels the molfile's
// 3-D structure with RDKit and compares.
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"
#include "core/tools/ConformerLibrary.h"
#include "core/tools/StereoLabels.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Indexed by atomic number, with "*" for 0: entry 6 is "C" and entry 35, the last, is "Br". A
// longer table needs the range check in WriteFiles raised with it.
const char* const kSymbols[] = {"*", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne",
                                "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar", "K", "Ca",
                                "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
                                "Ga", "Ge", "As", "Se", "Br"};

bool WriteFiles(CFragment& fragment, const std::string& stem, CConformerLibrary& library)
{
    // Labelling comes first, so neither file is created when the library cannot be used.
    if (!AssignRSLabels(fragment, library))
        return false;
    std::ofstream mol(stem + ".mol");
    mol << "\n  cipcheck\n\n";
    char line[128];
    // The molfile format has fixed columns, three characters for each count, hence the padded
    // widths here and below.
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n",
                  fragment.m_atoms.size(), fragment.m_links.size());
    mol << line;
    for (const auto& pAtom : fragment.m_atoms) {
        // Keeps the index into kSymbols within its 36 entries.
        if (pAtom->m_element < 0 || pAtom->m_element > 35)
            return false;
        double p[3];
        pAtom->GetPosition(p);
        std::snprintf(line, sizeof line,
                      "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", p[0], p[1],
                      p[2], kSymbols[pAtom->m_element]);
        mol << line;
    }
    for (const auto& pLink : fragment.m_links) {
        // A molfile writes an aromatic bond as 4. Other bond types pass through unchanged, so
        // their values must already be the molfile's.
        const int type = pLink->m_bondType == CLink::kAromatic ? 4 : pLink->m_bondType;
        // m_serial counts from 0 and the molfile from 1, so a bond between serials 0 and 1 is
        // written as 1 and 2.
        std::snprintf(line, sizeof line, "%3d%3d%3d  0\n", pLink->AtomA()->m_serial + 1,
                      pLink->AtomB()->m_serial + 1, type);
        mol << line;
    }
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_massNumber != 0) {
            // One line per isotope, each with a count of 1: mass 13 on serial 3 gives "M  ISO  1
            // 4  13". Mass number 0 means that none was set.
            std::snprintf(line, sizeof line, "M  ISO  1 %3d %3d\n", pAtom->m_serial + 1,
                          pAtom->m_massNumber);
            mol << line;
        }
    mol << "M  END\n";
    std::ofstream out(stem + ".labels");
    for (const auto& pAtom : fragment.m_atoms)
        out << pAtom->m_stereoCenter << "\n";
    // A stream that failed to open or to write keeps its error state, so one test at the end is
    // enough.
    return static_cast<bool>(mol) && static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <dir> <smiles>...\n", argv[0]);
        return 2;
    }
    CConformerLibrary library(QUORVAT_AUX_LIBRARY);
    for (int i = 2; i < argc; ++i) {
        CFragment fragment;
        CSmilesReader reader;
        // The order matters: files are written only after both the return code and m_error show a
        // clean read. The first SMILES is argv[2], so i - 2 numbers the files from 0. The first
        // failure ends the run with 1, leaving later arguments unprocessed.
        if (reader.ReadSmiles(fragment, argv[i]) != 0 || !reader.m_error.empty() ||
            !WriteFiles(fragment, std::string(argv[1]) + "/" + std::to_string(i - 2), library)) {
            std::fprintf(stderr, "cannot process %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
