// Prints the RMSD of the superposition of the second XYZ file's atoms onto
// the first's, atom i onto atom i, as the symmetry library of the support
// directory computes it (every atom alike, and the atom records alone).
#include "core/tools/SymLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Bytes per record; passed to the library as the stride between atoms.
constexpr int kRecordSize = 80;

// Appends x, y and z of each atom to xyz. Fails on an unreadable file, a malformed atom line, too
// few atom lines or a count that is not positive; xyz may then hold part of the atoms.
bool ReadXyz(const char* pPath, std::vector<double>& xyz)
{
    std::ifstream in(pPath);
    int count = 0;
    std::string line;
    if (!std::getline(in, line))
        return false;
    // Text that is no number leaves count at 0, which the last line of the function rejects.
    std::istringstream(line) >> count;
    // The second line of an XYZ file is free text and is skipped.
    std::getline(in, line);
    for (int i = 0; i < count && std::getline(in, line); ++i) {
        std::istringstream fields(line);
        std::string symbol;
        double p[3];
        if (!(fields >> symbol >> p[0] >> p[1] >> p[2]))
            return false;
        xyz.insert(xyz.end(), p, p + 3);
    }
    // A file that ends early is caught here: a count of 3 with two atom lines gives 6 numbers
    // instead of 9.
    return static_cast<int>(xyz.size()) == 3 * count && count > 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<double> reference;
    std::vector<double> probe;
    if (argc != 3 || !ReadXyz(argv[1], reference) || !ReadXyz(argv[2], probe) ||
        reference.size() != probe.size()) {
        std::fprintf(stderr, "usage: %s reference.xyz probe.xyz (same atoms)\n", argv[0]);
        return 2;
    }
    CSymLibrary library(QUORVAT_SYM_LIBRARY);
    const int count = static_cast<int>(reference.size() / 3);
    // Zero-filled, because the loop sets only the first 56 bytes of each record.
    std::vector<unsigned char> records(static_cast<size_t>(count) * kRecordSize, 0);
    for (int i = 0; i < count; ++i) {
        unsigned char* pRecord = &records[static_cast<size_t>(i) * kRecordSize];
        // The same kind for each atom, so the element symbols read from the files play no part.
        const int32_t kind = 6;
        const int32_t fit = 1;
        std::memcpy(pRecord, &kind, 4);
        std::memcpy(pRecord + 4, &fit, 4);
        std::memcpy(pRecord + 8, &reference[3 * static_cast<size_t>(i)], 24);
        std::memcpy(pRecord + 32, &probe[3 * static_cast<size_t>(i)], 24);
    }
    double first = 0;
    double rmsd = 0;
    double squares = 0;
    double transform[16];
    int matched = 0;
    // Mode 3 gives an RMSD in the second result but mode 1 a sum of squares, hence the division
    // and root when printing: 0.12 over 3 atoms becomes 0.2.
    if (library.AlignCoordinates(count, records.data(), kRecordSize, 3, &first, &rmsd, transform,
                                 &matched, 0) != 0 ||
        library.AlignCoordinates(count, records.data(), kRecordSize, 1, &first, &squares,
                                 transform, &matched, 0) != 0) {
        std::fprintf(stderr, "the symmetry library refused the records\n");
        return 1;
    }
    std::printf("%.12f %.12f\n", rmsd, std::sqrt(squares / count));
    return 0;
}
