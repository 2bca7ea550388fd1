// Aligning every molecule of a document to its focus molecule: the progress
// dialog with its worker beside the same alignments run in a plain loop (a
// plain main printing both times and their ratio; goal within 1.2x).
//   500 molecules of 30 atoms; the matcher stands in for the library with one
//   centroid-to-centroid match per molecule.
#include "core/molecule/Alignment.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/document/AlignProgressDialog.h"
#include "gui/document/QuorDoc.h"
#include "util/MatrixMath.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMolecules = 500;
constexpr int kAtoms = 30;
constexpr int kRounds = 20;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ChainXyz(int shift)
{
    std::string text = std::to_string(kAtoms) + "\nchain\n";
    for (int i = 0; i < kAtoms; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "C %.3f %.3f %.3f\n", 1.25 * i, (i % 2) * 0.85,
                      0.01 * shift);
        text += line;
    }
    return text;
}

bool Match(const CMolecule& templateMolecule, const CMolecule& molecule, uint32_t,
           CMatchList& matches)
{
    double a[3] = {0, 0, 0};
    double b[3] = {0, 0, 0};
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        double xyz[3];
        molecule.GetAtomPosition(i, xyz);
        for (int k = 0; k < 3; ++k)
            a[k] += xyz[k] / molecule.NumberOfAtoms();
    }
    for (int i = 0; i < templateMolecule.NumberOfAtoms(); ++i) {
        double xyz[3];
        templateMolecule.GetAtomPosition(i, xyz);
        for (int k = 0; k < 3; ++k)
            b[k] += xyz[k] / templateMolecule.NumberOfAtoms();
    }
    CMatch match;
    match.m_score = 0.9;
    identityMatrix4d(match.m_transform);
    for (int k = 0; k < 3; ++k)
        match.m_transform[12 + k] = b[k] - a[k];
    matches.Add(match);
    return true;
}

void Fill(CQuorDoc& document)
{
    for (int i = 0; i < kMolecules; ++i) {
        CMolecule* pMolecule = document.NewMolecule(-1, "", i == 0);
        CStream text;
        CMsgStack messages;
        if (!text.OpenMemory() || !text.WriteText(ChainXyz(i)))
            return;
        text.Rewind();
        pMolecule->ReadXYZ(text, messages);
    }
}

// The worker's steps without the dialog, the thread and the events.
double PlainRun(CQuorDoc& document)
{
    const Clock::time_point start = Clock::now();
    CMolecule* pFocus = document.GetFocus();
    CMolecule templateMolecule("", "");
    templateMolecule.CopyGeometry(*pFocus);
    templateMolecule.PerceiveAromaticity();
    CAlignment alignment;
    CStream log;
    (void)log.OpenMemory();
    CMatchList matches;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule* pMolecule = document.GetMolecule(i);
        if (pMolecule == pFocus)
            continue;
        alignment.SetMolecule(*pMolecule, "", -1, 0);
        matches.Clear();
        if (!alignment.Run(templateMolecule, matches, log) || matches.Count() == 0)
            continue;
        pMolecule->m_rules.SetOrRemoveRule("Align Scores", "=0.90");
        double view[16];
        pFocus->GetViewMatrix(view);
        multiplyMatrix4d(view, matches.GetAt(0)->m_transform);
        pMolecule->SetViewMatrix(view);
    }
    return Seconds(start);
}

// As the align command runs it: the dialog is shown modally, its progress
// painted, until the worker's end closes it.
double DialogRun(CQuorDoc& document)
{
    const Clock::time_point start = Clock::now();
    CAlignProgressDialog dialog(document, nullptr);
    dialog.exec();
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CAlignment::SetMatcher(Match);
    CQuorDoc plainDocument;
    Fill(plainDocument);
    CQuorDoc dialogDocument;
    Fill(dialogDocument);
    // The best of several rounds, taken in turns, so that neither side pays
    // alone for a busy machine or for cold caches; a run lasts milliseconds,
    // so enough rounds are taken for the best to be a quiet one.
    double plain = 1e9;
    double dialog = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        plain = std::min(plain, PlainRun(plainDocument));
        dialog = std::min(dialog, DialogRun(dialogDocument));
    }
    std::printf("align %d molecules of %d atoms: plain %.4f s, dialog %.4f s, ratio %.2f "
                "(goal <= 1.2)\n",
                kMolecules, kAtoms, plain, dialog, dialog / plain);
    CAlignment::SetMatcher({});
    return 0;
}
