// The calculations dialog, as ratios measured in one run (a plain main; runs
// offscreen):
// - opening the dialog and OK under Global Calculations on a document of
//   1,000 waters beside 100, per molecule (goal: within 1.5x);
// - 1,000 task and theory switches through the refresh cascade beside 1,000
//   repopulations of plain combo boxes with the same entries (goal: within 2x).
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/calc/CalculationsDialog.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr const char* kWater = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
constexpr int kSwitches = 1000;

// Closing the changed documents at the end drops their changes unasked.
class CDiscardAnswers : public CModalAnswerer
{
public:
    void Answer(QDialog& dialog) override
    {
        auto* pBox = qobject_cast<QMessageBox*>(&dialog);
        if (pBox != nullptr && pBox->button(QMessageBox::Discard) != nullptr)
            pBox->button(QMessageBox::Discard)->click();
        else
            dialog.reject();
    }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }
};

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

CQuorDoc* WaterDocument(CQuorSession& session, int molecules)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    for (int i = 0; i < molecules; ++i) {
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
        CStream text;
        (void)text.OpenMemory();
        (void)text.WriteText(kWater);
        text.Rewind();
        CMsgStack messages;
        (void)pMolecule->ReadXYZ(text, messages);
    }
    pDocument->m_globalCalc = 1;
    return pDocument;
}

// Seconds per molecule of loading the dialog and OK with an edit, so that
// every molecule takes the description.
double OpenAndOkPerMolecule(CQuorSession& session, int molecules)
{
    CQuorDoc* pDocument = WaterDocument(session, molecules);
    CQuorSession::MakeCurrent(pDocument);
    CCalculationsDialog dialog(nullptr);
    const double seconds = Seconds([&dialog] {
        dialog.Load();
        dialog.Edited().m_frequencies = 1;
        dialog.OkButton()->click();
    });
    return seconds / molecules;
}

double CascadeSwitches(CQuorSession& session)
{
    CQuorSession::MakeCurrent(WaterDocument(session, 1));
    CCalculationsDialog dialog(nullptr);
    dialog.Load();
    return Seconds([&dialog] {
        for (int i = 0; i < kSwitches; ++i) {
            if (i % 2 == 0)
                dialog.taskActivated(i % 6);
            else
                dialog.theoryActivated(i % 3);
        }
    });
}

// What one switch refills at least: the task, theory, level and source lists.
double PlainRepopulations()
{
    QComboBox task;
    QComboBox theory;
    QComboBox level;
    QComboBox source;
    const QStringList tasks = {"Energy",
                               "Equilibrium Geometry",
                               "Transition State Geometry",
                               "Equilibrium Conformer",
                               "Conformer Distribution",
                               "Energy Profile"};
    const QStringList theories = {"Molecular Mechanics", "Semi-Empirical", "Hartree-Fock"};
    const QStringList levels = {"STO-3G",  "3-21G",   "6-31G*",   "6-31G**",
                                "6-31+G*", "6-311G*", "6-311+G**"};
    const QStringList sources = {"Initial", "MMFF",           "AM1",
                                 "PM3",     "MMFF Conformer", "MMFFaq Conformer"};
    const auto fill = [](QComboBox& combo, const QStringList& texts) {
        combo.clear();
        for (const QString& text : texts)
            combo.addItem(text, text);
        combo.setCurrentIndex(0);
    };
    return Seconds([&] {
        for (int i = 0; i < kSwitches; ++i) {
            if (i % 2 == 0)
                fill(task, tasks);
            fill(theory, theories);
            fill(level, levels);
            fill(source, sources);
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    CDiscardAnswers answers;
    SetModalAnswerer(&answers);
    CQuorSession session;
    g_pSession = &session;
    (void)OpenAndOkPerMolecule(session, 100); // warms the library and the widgets
    const double small = OpenAndOkPerMolecule(session, 100);
    const double large = OpenAndOkPerMolecule(session, 1000);
    std::printf("open and OK per molecule: %.2f us at 100, %.2f us at 1000, ratio %.2f "
                "(goal within 1.5)\n",
                small * 1e6, large * 1e6, large / small);
    const double cascade = CascadeSwitches(session);
    const double plain = PlainRepopulations();
    std::printf("1000 switches: cascade %.2f ms, plain combo boxes %.2f ms, ratio %.2f "
                "(goal within 2)\n",
                cascade * 1e3, plain * 1e3, cascade / plain);
    session.CloseAll();
    g_pSession = nullptr;
    SetModalAnswerer(nullptr);
    return 0;
}
