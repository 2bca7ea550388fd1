// The spectra panel, offscreen: the IR tab's refresh of every animation tick
// on a 500-atom molecule with 1,494 modes beside filling a plain QTreeWidget
// with the same 1,494 rows, the goal being within 1.5x; and the NMR reference
// spectra of 100 molecules fetched from a local https server (started here
// under Debian's python3 with a certificate made by openssl) beside a plain
// QNetworkAccessManager GET loop over the same addresses, the goal being
// within 2x.  A plain main printing times and ratios.
#include "BenchHttpsServer.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/dialogs/HttpsDownload.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/SpectraIRWidget.h"
#include "gui/properties/SpectrumRetrieval.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A non-linear molecule of N atoms has 3N - 6 vibrations: 3 * 500 - 6 = 1494, so kModes has to
// follow when kAtoms changes.
constexpr int kAtoms = 500;
constexpr int kModes = 1494;
constexpr int kMolecules = 100;

// Keeps the smallest wall-clock time of the runs, since other load on the machine can only
// lengthen one. With `runs` at 0 the starting 1e30 comes back.
double BestSeconds(int runs, const std::function<void()>& call)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        call();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// A grid of carbon atoms 4 A apart (no bonds), with modes and vectors.
void FillMolecule(CMolecule& molecule)
{
    std::string xyz = std::to_string(kAtoms) + "\ngrid\n";
    // The index is split into digits: ten atoms along x, ten rows along y, then a new layer in z.
    // Atom 237 lands at (28, 12, 8), and 500 atoms fill five layers.
    for (int i = 0; i < kAtoms; ++i)
        xyz += "C " + std::to_string(4 * (i % 10)) + " " + std::to_string(4 * (i / 10 % 10)) + " " +
               std::to_string(4 * (i / 100)) + "\n";
    CStream text;
    (void)text.OpenMemory();
    (void)text.WriteText(xyz);
    // Writing leaves the stream at its end; the XYZ reader has to start at the count line.
    text.Rewind();
    CMsgStack messages;
    (void)molecule.ReadXYZ(text, messages);
    CModeList& modes = molecule.m_geometry.m_modes;
    std::vector<CVector> vectors;
    for (int a = 0; a < kAtoms; ++a) {
        double p[3];
        molecule.GetAtomPosition(a, p);
        vectors.push_back({p[0], p[1], p[2]});
    }
    // Entry 0 is the resting geometry and takes absolute positions, so the vibrations occupy 1 to
    // kModes and their vectors are shifts of 0.1 along x. Each Add comes before the setters that
    // address its entry by index.
    modes.Add("Equilibrium", "");
    modes.SetDisplacements(0, vectors);
    for (int m = 1; m <= kModes; ++m) {
        char name[32];
        // Every seventh value is negative, so both signs occur: m = 7 gives "-70.00", m = 8 gives
        // "20.00".
        std::snprintf(name, sizeof name, "%.2f", m % 7 == 0 ? -10.0 * m : 2.5 * m);
        modes.Add(name, "A");
        modes.SetIntensity(static_cast<size_t>(m), 0.01 * m);
        modes.SetDisplacements(static_cast<size_t>(m), std::vector<CVector>(kAtoms, {0.1, 0, 0}));
    }
}

// Both sides advance the same molecule's vibration inside the timed call, so that cost is in both
// figures and the ratio compares tick with tick.
void CompareTick(CQuorSession& session)
{
    CQuorDoc* pDocument = session.NewEmptyDocument();
    CMolecule& molecule = *pDocument->NewMolecule(-1, "", true);
    FillMolecule(molecule);
    // The widget below is handed neither document nor molecule, so the filled document is made
    // current before it is built.
    session.SetCurrent(pDocument);
    molecule.SetVibration(1);
    CSpectraIRWidget widget;
    widget.show();
    // This first update is left untimed, so the runs measure refreshing a panel that has already
    // been filled.
    widget.Update();
    const double tick = BestSeconds(50, [&] {
        (void)molecule.AnimateVibration(std::numeric_limits<double>::infinity());
        widget.Update();
    });
    QTreeWidget plain;
    plain.setColumnCount(3);
    plain.show();
    const double refill = BestSeconds(50, [&] {
        (void)molecule.AnimateVibration(std::numeric_limits<double>::infinity());
        // The tree owns its items and clear() deletes them; without it each run would append
        // another 1,494 rows.
        plain.clear();
        const CModeList& modes = molecule.m_geometry.m_modes;
        for (int r = 0; r < kModes; ++r) {
            auto* pItem = new QTreeWidgetItem(&plain);
            // Row r shows entry r + 1, which skips the equilibrium at index 0.
            pItem->setText(0, QString::fromStdString(modes.Name(static_cast<size_t>(r) + 1)));
            pItem->setText(1, QString::fromStdString(modes.Label(static_cast<size_t>(r) + 1)));
            pItem->setText(2, QString::number(modes.Intensity(static_cast<size_t>(r) + 1)));
        }
    });
    std::printf("animation tick, %d modes: IR tab %.3f ms, plain refill %.3f ms, ratio %.2f "
                "(goal <= 1.5)\n",
                kModes, tick * 1e3, refill * 1e3, tick / refill);
}

// Answers every question with its default button.
class COkAnswerer : public CModalAnswerer
{
public:
    // Clicking the button lets the message box report that button as its result; other dialogs,
    // and boxes without a default button, are simply accepted.
    void Answer(QDialog& dialog) override
    {
        if (auto* pBox = qobject_cast<QMessageBox*>(&dialog); pBox && pBox->defaultButton())
            pBox->defaultButton()->click();
        else
            dialog.accept();
    }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }
};

void CompareRetrieval(CQuorSession& session)
{
    CBenchHttpsServer server(QUORVAT_SOURCE_DIR "/tests/support/https_test_server.py");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first request.
    std::ofstream(server.Root().toStdString() + "/files/nmr.xml")
        << "<cml><spectrum type='1H'><peak xValue='1.2'/><peak xValue='3.6'/></spectrum></cml>";
    if (server.Port() == 0) {
        std::printf("the https test server did not start\n");
        return;
    }
    GetPreferences().m_nmrUrl = "https://127.0.0.1:" + std::to_string(server.Port()) +
                                "/files/nmr.xml?inchi=%inchi&spectrumtype=%type";
    CQuorDoc* pDocument = session.NewEmptyDocument();
    // Ethanol and ethane alternate, 50 of each.
    for (int i = 0; i < kMolecules; ++i) {
        CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
        (void)pMolecule->ReadSmiles(i % 2 == 0 ? "CCO" : "CC", "");
    }
    session.SetCurrent(pDocument);
    // The type is the same for every molecule and is filled in once; %inchi stays for the loop,
    // which builds the addresses outside the plain side's timing.
    const std::string urlTemplate = SpectrumAddress(NMRSource(1).m_template, "%type", "1H");
    std::vector<std::string> addresses;
    for (int i = 0; i < kMolecules; ++i)
        addresses.push_back(
            SpectrumAddress(urlTemplate, "%inchi", pDocument->GetMolecule(i)->GetInChI()));
    QWidget caller;
    const double ours =
        BestSeconds(3, [&] { (void)RetrieveReferenceSpectra(NMRSource(1), caller); });
    // One manager serves all three runs, so connections Qt keeps open can be used again.
    QNetworkAccessManager manager;
    const double plain = BestSeconds(3, [&] {
        for (const std::string& address : addresses) {
            QNetworkReply* pReply =
                manager.get(MakeHttpsRequest(QUrl(QString::fromStdString(address))));
            // Waiting here for each reply keeps the plain loop strictly sequential: one request in
            // flight at a time.
            QEventLoop loop;
            QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            (void)pReply->readAll();
            // The reply is the caller's to delete. The deletion is carried out in the next
            // request's event loop; the last reply goes at the latest with the manager, its
            // parent.
            pReply->deleteLater();
        }
    });
    std::printf("retrieval, %d molecules: spectra %.1f ms, plain GET loop %.1f ms, ratio %.2f "
                "(goal <= 2)\n",
                kMolecules, ours * 1e3, plain * 1e3, ours / plain);
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform when constructed, so this comes first; the final 0 leaves a
    // value already set in the environment in force.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // Questions (a molecule without data) take their default answer.
    COkAnswerer answerer;
    SetModalAnswerer(&answerer);
    CQuorSession session;
    // The global points at a local object, hence the reset before main returns and the session is
    // destroyed.
    g_pSession = &session;
    CompareTick(session);
    CompareRetrieval(session);
    // The documents are left unsaved: the session goes with the program.
    g_pSession = nullptr;
    // The exit status does not depend on the ratios; they are only printed beside their goals.
    return 0;
}
