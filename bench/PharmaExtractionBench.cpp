// Pharmacophore extraction of 5 ligands from a 10,000-atom complex through the
// progress dialog and its worker, beside the same models built on the GUI
// thread without the dialog and beside the model builder alone on the same
// ligands and features.  A plain main printing seconds and ratios.  The
// builder alone is handed the features; the extraction must perceive them
// first (each ligand cut out of the complex, its hydrogens completed, its
// CPK areas computed), which is timed beside it as well: the goal for the
// dialog is within 1.2x of the builder and that perception together.
#include "BenchPdb.h"
#include "core/model/Meta.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/databases/PharmaExtraction.h"
#include "gui/databases/PharmaProgressDialog.h"
#include "gui/databases/PharmacophoreModel.h"
#include "gui/document/QuorDoc.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Best of many: a round lasts milliseconds, and on a shared machine one
// descheduled thread can double it.
constexpr int kRounds = 20;
constexpr int kLigands = 5;
constexpr uint32_t kOptions = 0x1 | 0x2 | 0x4 | 0x8 | 0x10;

// Each pass runs once untimed first: a process's first run also pays for what
// it does once (the first dialog shown, the CPK library loaded, the feature
// patterns read), which would otherwise fall on whichever pass runs first.
template <typename Pass> double Best(Pass pass)
{
    pass();
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

std::vector<int> HetGroups(const CMolecule& molecule)
{
    std::vector<int> positions;
    for (int i = 0; i < molecule.NumberOfMetas() && positions.size() < kLigands; ++i)
        if (molecule.GetMeta(i)->IsClass(QV_HET))
            positions.push_back(i);
    return positions;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 0);
    QApplication application(argc, argv);
    RegisterGeometryServices();
    GetPreferences().m_pharmaOptions = kOptions;
    std::string xyz;
    std::string pdb = MakeBenchPdb(10000, xyz);
    CStream stream;
    if (!stream.AttachBuffer(pdb.data(), "r", static_cast<uint32_t>(pdb.size())))
        return 1;
    CMolecule complex("", "complex");
    CMsgStack messages;
    (void)complex.ReadPDB(stream, 1, messages);
    const std::vector<int> ligands = HetGroups(complex);
    std::printf("complex: %d atoms, %zu ligands\n", complex.NumberOfAtoms(), ligands.size());

    const double dialog = Best([&] {
        CQuorDoc document;
        CPharmaProgressDialog progress(&document, &complex, ligands, nullptr);
        progress.RunToEnd();
    });
    // The dialog's own cost: shown, run and closed without a ligand.
    const double empty = Best([&] {
        CQuorDoc document;
        CPharmaProgressDialog progress(&document, &complex, {}, nullptr);
        progress.RunToEnd();
    });
    const double models = Best([&] {
        for (int ligand : ligands)
            (void)BuildLigandModel(complex, ligand, kOptions);
    });
    // The perception the builder is handed the results of, as the extraction
    // does it: one builder for the run, so the complex is indexed once.
    const double perception = Best([&] {
        CLigandModelBuilder perceiver(complex);
        for (int ligand : ligands)
            (void)perceiver.Features(ligand);
    });
    // The builder alone: the features and the working copies are made outside the timing.
    std::vector<CCFDList> features;
    for (int ligand : ligands)
        features.push_back(LigandFeatures(complex, ligand));
    double builder = 1e30;
    for (int round = -1; round < kRounds; ++round) { // round -1 untimed, as in Best
        std::vector<std::unique_ptr<CMolecule>> copies;
        for (size_t i = 0; i < ligands.size(); ++i) {
            copies.push_back(std::make_unique<CMolecule>("", ""));
            copies.back()->CopyGeometry(complex);
        }
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < ligands.size(); ++i) {
            CMolecule& copy = *copies[i];
            std::vector<CEntity*> selection{copy.GetMeta(ligands[i])->Parents().front()};
            std::vector<CEntity*> partners;
            std::string message;
            (void)BuildPharmacophoreModel(copy, features[i], selection, partners, message);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (round >= 0)
            builder = std::min(builder, took.count());
    }
    std::printf("extraction through the dialog: %.4f s\n", dialog);
    std::printf("the dialog without ligands: %.4f s\n", empty);
    std::printf("models built on the GUI thread: %.4f s\n", models);
    std::printf("model builder alone: %.4f s\n", builder);
    std::printf("feature perception of the ligands: %.4f s\n", perception);
    std::printf("ratio dialog/models: %.2f\n", dialog / models);
    std::printf("ratio dialog/builder: %.2f (the builder is handed the features)\n",
                dialog / builder);
    std::printf("ratio dialog/(builder + feature perception): %.2f (goal within 1.2x)\n",
                dialog / (builder + perception));
    return 0;
}
