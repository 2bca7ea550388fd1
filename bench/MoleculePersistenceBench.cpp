// Save then load of a molecule entry with residues, at 10,000 and 100,000
// atoms, into a fresh document of each storage form.  Prints the time per atom
// of each run, the ratio of the larger size to the smaller (goal: below 1.5)
// and of the compound form to the directory form (goal: below 2).  A plain
// main: a document is saved and opened once, as a user does; the best of
// five rounds is taken to keep one slow disk flush from deciding, the two
// sizes taking turns.  The processor time per atom, printed beside, tells
// growth of the work from waits for a core on a busy machine.

#include "BenchPdb.h"
#include "BenchTempDir.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr int kRounds = 5;

// Wall-clock and processor seconds of one run: on a shared machine the
// wall clock also counts the waits for a core, which the processor time
// leaves out.
struct CRunTime
{
    double m_wall = -1.0; // -1 on failure
    double m_processor = 0.0;
};

double ProcessorSeconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One save of the molecule into a new document and one load back.
CRunTime SaveThenLoad(CMolecule& molecule, const std::string& path, bool directory)
{
    CFileHandle document;
    if (document.Open(path, "w", directory) != OPEN_OK)
        return {};
    CFileHandle entry;
    if (!entry.OpenOrCreateChild("M0001", &document))
        return {};
    CMsgStack messages;
    const double processorStart = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    molecule.m_geometry.SetModified(1, 0); // everything is written
    const int saved = molecule.Save(entry, messages);
    molecule.ReleaseStorage();
    CMolecule loaded("M0001", "M0001");
    const int read = loaded.Load(entry, messages);
    loaded.ReleaseStorage();
    const CRunTime time = {
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        ProcessorSeconds() - processorStart};
    const bool same = loaded.NumberOfAtoms() == molecule.NumberOfAtoms() &&
                      loaded.NumberOfMetas() == molecule.NumberOfMetas();
    entry.Detach();
    document.Close();
    return saved != 0 && read == 1 && same ? time : CRunTime{};
}

// The molecule of a made-up protein PDB text of `atoms` atoms.
std::unique_ptr<CMolecule> BenchMolecule(int atoms)
{
    std::string xyz;
    std::string pdb = MakeBenchPdb(atoms, xyz);
    auto pMolecule = std::make_unique<CMolecule>("Peptides", "M0001");
    CStream stream;
    CMsgStack messages;
    if (!stream.AttachBuffer(pdb.data(), "r", static_cast<uint32_t>(pdb.size())))
        return nullptr;
    (void)pMolecule->ReadPDB(stream, 1, messages);
    return pMolecule;
}

} // namespace

int main()
{
    constexpr int kSizes = 2;
    constexpr int kForms = 2;
    const int sizes[kSizes] = {10000, 100000};
    const char* forms[kForms] = {"directory", "compound"};
    CBenchTempDir dir;
    if (dir.Path().empty())
        return 1;
    std::unique_ptr<CMolecule> molecules[kSizes];
    for (int k = 0; k < kSizes; ++k)
        if ((molecules[k] = BenchMolecule(sizes[k])) == nullptr)
            return 1;
    // The sizes take turns round by round, so that a busy spell of a shared
    // machine slows both rather than deciding their ratio alone.
    CRunTime best[kSizes][kForms] = {};
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kSizes; ++k) {
            for (int form = 0; form < kForms; ++form) {
                const std::string path = dir.Path() + "/doc" + std::to_string(k) +
                                         std::to_string(form) + std::to_string(round) +
                                         (form == 0 ? ".qvd" : ".qvt");
                const CRunTime time = SaveThenLoad(*molecules[k], path, form == 0);
                if (time.m_wall < 0) {
                    std::printf("%s form, %d atoms: save or load failed\n", forms[form],
                                molecules[k]->NumberOfAtoms());
                    return 1;
                }
                CRunTime& kept = best[k][form];
                kept.m_wall = round == 0 ? time.m_wall : std::min(kept.m_wall, time.m_wall);
                kept.m_processor =
                    round == 0 ? time.m_processor : std::min(kept.m_processor, time.m_processor);
            }
        }
    }
    double perAtom[kSizes][kForms] = {};
    double processorPerAtom[kSizes][kForms] = {};
    for (int k = 0; k < kSizes; ++k) {
        const CMolecule& molecule = *molecules[k];
        for (int form = 0; form < kForms; ++form) {
            perAtom[k][form] = best[k][form].m_wall / molecule.NumberOfAtoms();
            processorPerAtom[k][form] = best[k][form].m_processor / molecule.NumberOfAtoms();
            std::printf("%s form, %d atoms, %d residues: save + load %.3f s, %.3f us/atom "
                        "(processor %.3f us/atom)\n",
                        forms[form], molecule.NumberOfAtoms(), molecule.NumberOfMetas(),
                        best[k][form].m_wall, perAtom[k][form] * 1e6,
                        processorPerAtom[k][form] * 1e6);
        }
    }
    std::printf("per-atom time 100,000 / 10,000: directory %.2f, compound %.2f (goal: below 1.5)\n",
                perAtom[1][0] / perAtom[0][0], perAtom[1][1] / perAtom[0][1]);
    std::printf("processor time per atom 100,000 / 10,000: directory %.2f, compound %.2f\n",
                processorPerAtom[1][0] / processorPerAtom[0][0],
                processorPerAtom[1][1] / processorPerAtom[0][1]);
    std::printf("compound / directory: 10,000 atoms %.2f, 100,000 atoms %.2f (goal: below 2)\n",
                perAtom[0][1] / perAtom[0][0], perAtom[1][1] / perAtom[1][0]);
    return 0;
}
