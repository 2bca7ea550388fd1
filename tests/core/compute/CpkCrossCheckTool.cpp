// For each SMILES argument writes <dir>/<n>.mol (a V2000 molfile of the
// molecule the SMILES reader builds, hydrogens included) and <dir>/<n>.areas
// (per atom: the radius used and the CPK library's exposed area), n counting
// from 0.  The cross-check script recomputes the areas with FreeSASA.
#include "core/compute/CPKLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/RadiusSet.h"
#include "core/smiles/SmilesReader.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each SMILES argument is read, passed to the library and written out before the next one starts,
// and the first failure ends the program with exit code 1, leaving the files of earlier molecules
// in place. WriteFiles copies positions and element numbers into flat arrays, so the library call
// and both output files work from the same values. The symbol table is indexed by element number,
// from 0 for the dummy atom to 18 for argon.
const char* const kSymbols[] = {"*", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne",
                                "Na", "Mg", "Al", "Si", "P", "S", "Cl", "Ar"};

bool WriteFiles(const CFragment& fragment, const std::string& stem, const CCPKLibrary& library)
{
    const size_t n = fragment.m_atoms.size();
    std::vector<double> coordinates(3 * n);
    std::vector<int32_t> elements(n);
    for (size_t i = 0; i < n; ++i) {
        fragment.m_atoms[i]->GetPosition(&coordinates[3 * i]);
        elements[i] = fragment.m_atoms[i]->m_element;
        // Keeps the later lookup in kSymbols inside its 19 entries; one heavier atom rejects the
        // whole molecule.
        if (elements[i] < 0 || elements[i] > 18)
            return false;
    }
    const int count = static_cast<int>(n);
    double volume = 0.0, area = 0.0;
    std::vector<double> areas(n);
    // Zero means failure. The call comes before either file is opened, so a refused molecule
    // leaves no files behind.
    if (library.GetVolumeArea(&count, coordinates.data(), elements.data(), &volume, &area,
                              areas.data()) == 0)
        return false;
    std::ofstream mol(stem + ".mol");
    mol << "\n  cpkcheck\n\n";
    char line[128];
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", n,
                  fragment.m_links.size());
    mol << line;
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                      coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2],
                      kSymbols[elements[i]]);
        mol << line;
    }
    // Links know their atoms but not their positions, so each atom's serial is set to its index
    // before the links are written. The bond lines add 1 because molfile atoms count from 1.
    for (size_t i = 0; i < n; ++i)
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    for (const auto& pLink : fragment.m_links) {
        // The type is 1 for every link, so the file carries the connectivity but not the bond
        // orders.
        std::snprintf(line, sizeof line, "%3d%3d%3d  0\n", pLink->AtomA()->m_serial + 1,
                      pLink->AtomB()->m_serial + 1, 1);
        mol << line;
    }
    mol << "M  END\n";
    std::ofstream out(stem + ".areas");
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "%.6f %.6f\n", g_radiusSet.Radius(elements[i]), areas[i]);
        out << line;
    }
    // A stream that failed to open or write keeps its error state, so one test at the end covers
    // all the writes above.
    return static_cast<bool>(mol) && static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <dir> <smiles>...\n", argv[0]);
        return 2;
    }
    const CCPKLibrary library(QUORVAT_CPK_LIBRARY);
    if (!library.IsLoaded()) {
        std::fprintf(stderr, "the CPK library does not load\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        CFragment fragment;
        CSmilesReader reader;
        // Arguments start at index 2, so argv[2] gives the stem <dir>/0.
        if (reader.ReadSmiles(fragment, argv[i]) != 0 || !reader.m_error.empty() ||
            !WriteFiles(fragment, std::string(argv[1]) + "/" + std::to_string(i - 2), library)) {
            std::fprintf(stderr, "cannot process %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
