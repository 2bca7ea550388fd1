// Reading a custom fragment library: ReadFragmentDocument of 20 and 200
// molecules of 30 to 60 atoms in both storage forms, beside opening the same
// document through the document-open path.  Prints the time per molecule of
// each; goals: per molecule at 200 within 1.5x of that at 20, and the
// fragment reader within 1.5x of the document open, measured in the same run.
// A plain main: the best of five rounds is taken, so one slow disk read does
// not decide.
#include "BenchTempDir.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A zig-zag chain of 30 to 60 carbons.
void FillChain(CMolecule& molecule, int index)
{
    const int atoms = 30 + index % 31;
    std::string text = std::to_string(atoms) + "\nchain\n";
    char line[96];
    for (int i = 0; i < atoms; ++i) {
        std::snprintf(line, sizeof line, "C %.4f %.4f 0.0\n", 1.26 * i, (i % 2) * 0.89);
        text += line;
    }
    CStream stream;
    if (!stream.OpenMemory() || !stream.WriteText(text))
        return;
    stream.Rewind();
    CMsgStack messages;
    (void)molecule.ReadXYZ(stream, messages);
}

bool WriteLibrary(const std::string& path, int molecules, bool directory)
{
    CQuorDoc document;
    for (int i = 0; i < molecules; ++i)
        FillChain(*document.NewMolecule(-1, "chain" + std::to_string(i), i == 0), i);
    const bool written = document.WriteStorage(path, directory) == 1;
    document.CloseStorage();
    return written;
}

// Best-of-rounds seconds per molecule; -1 when a read failed.
double FragmentRead(const std::string& path, int molecules)
{
    double best = -1.0;
    for (int round = 0; round < kRounds; ++round) {
        CFragmentLibrary::FragmentList list;
        const auto start = std::chrono::steady_clock::now();
        const bool read = CFragmentLibrary::ReadFragmentDocument(path, list);
        const double seconds = Seconds(start);
        if (!read || static_cast<int>(list.size()) != molecules)
            return -1.0;
        best = best < 0.0 ? seconds : std::min(best, seconds);
    }
    return best / molecules;
}

double DocumentOpen(const std::string& path, int molecules)
{
    double best = -1.0;
    for (int round = 0; round < kRounds; ++round) {
        CQuorDoc document;
        const auto start = std::chrono::steady_clock::now();
        const bool opened = document.Open(path);
        const double seconds = Seconds(start);
        const int count = document.MoleculeCount();
        document.CloseStorage();
        if (!opened || count != molecules)
            return -1.0;
        best = best < 0.0 ? seconds : std::min(best, seconds);
    }
    return best / molecules;
}

} // namespace

int main()
{
    const int sizes[2] = {20, 200};
    bool failed = false;
    for (bool directory : {false, true}) {
        const char* form = directory ? "directory" : "compound";
        double fragmentTimes[2] = {0.0, 0.0};
        for (int k = 0; k < 2; ++k) {
            CBenchTempDir dir;
            const std::string path = dir.File(directory ? "lib.quordir" : "lib.quorvat");
            if (!WriteLibrary(path, sizes[k], directory)) {
                std::printf("%s %d: the library could not be written\n", form, sizes[k]);
                failed = true;
                continue;
            }
            const double fragments = FragmentRead(path, sizes[k]);
            const double documents = DocumentOpen(path, sizes[k]);
            if (fragments < 0.0 || documents < 0.0) {
                std::printf("%s %d: a read failed\n", form, sizes[k]);
                failed = true;
                continue;
            }
            fragmentTimes[k] = fragments;
            std::printf("%-9s %3d molecules: fragments %8.1f us/molecule, document open %8.1f "
                        "us/molecule, ratio %.2f (goal < 1.5)\n",
                        form, sizes[k], fragments * 1e6, documents * 1e6, fragments / documents);
        }
        if (fragmentTimes[0] > 0.0)
            std::printf("%-9s per molecule at 200 / at 20: %.2f (goal < 1.5)\n", form,
                        fragmentTimes[1] / fragmentTimes[0]);
    }
    return failed ? 1 : 0;
}
