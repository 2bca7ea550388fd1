// Loading a file of many models through the PDB progress dialog: a generated
// NMR-style file of 5,000 atoms per model, with 6 and with 60 models, read
// from disk into a document, beside Open Babel (`obabel file -osmi`) and
// gemmi's read_structure (in Debian's python3, timed after the import) on
// the 60-model file.  Each time is the best of several runs, as the machine
// may be shared.  Prints the times and the ratios (goals: ours within 2x of
// Open Babel; the time per model at 60 models within 1.3x of that at 6).  A
// plain main; a missing obabel or gemmi fails the run.  Then the same
// 60-model file served by the tests' loopback https server: a PDB search
// (download plus listing of the models) beside the disk load plus a plain
// QNetworkAccessManager GET of the same bytes (goal: within 1.5x).

#include "BenchHttpsServer.h"
#include "BenchPdb.h"
#include "BenchTempDir.h"
#include "core/storage/Stream.h"
#include "gui/databases/DBInterface.h"
#include "gui/databases/PDBList.h"
#include "gui/dialogs/HttpsDownload.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/PDBProgressDialog.h"
#include "gui/document/QuorDoc.h"

#include "core/storage/Preferences.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAtomsPerModel = 5000;
constexpr int kRounds = 3;

// The generated entry's atom records as `models` models, its CONECT records
// once after them, as NMR entries keep them.
std::string MakeModels(int models)
{
    std::string xyz;
    const std::string entry = MakeBenchPdb(kAtomsPerModel, xyz);
    std::istringstream lines(entry);
    std::string header, atoms, conect, line;
    while (std::getline(lines, line)) {
        if (line.rfind("HET", 0) == 0 && line.rfind("HETATM", 0) != 0)
            header += line + "\n";
        else if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0)
            atoms += line + "\n";
        else if (line.rfind("CONECT", 0) == 0)
            conect += line + "\n";
    }
    // A downloaded entry is taken for one when it opens with its HEADER record.
    std::string text = "HEADER    BENCHMARK MODELS\n" + header;
    for (int model = 1; model <= models; ++model) {
        AppendFormat(text, "MODEL     %4d\n", model);
        text += atoms + "TER\nENDMDL\n";
    }
    return text + conect + "END\n";
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The readers' warnings would wait for a person: they are printed and
// make the run fail, as the generated files should give none.
class CWarningCollector : public CModalAnswerer
{
public:
    void Answer(QDialog& dialog) override
    {
        const auto* pBox = qobject_cast<QMessageBox*>(&dialog);
        std::fprintf(stderr, "warning: %s\n",
                     pBox != nullptr ? pBox->text().toStdString().c_str() : "(a dialog)");
        m_count++;
        dialog.reject();
    }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }
    int m_count = 0;
};

// Seconds to load the file into a fresh document; negative when it failed.
double LoadOnce(const std::string& path, int models)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return -1.0;
    CQuorDoc document;
    const auto start = Clock::now();
    {
        CPDBProgressDialog dialog(document, stream, nullptr);
        dialog.RunToEnd();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return document.MoleculeCount() == models ? seconds : -1.0;
}

// Seconds a shell command took; negative when it failed.
double RunOnce(const std::string& command)
{
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? seconds : -1.0;
}

// gemmi's own time for read_structure, printed by the Python process.
double GemmiOnce(const std::string& path)
{
    const std::string command =
        "/usr/bin/python3 -c 'import sys, time, gemmi; t = time.perf_counter(); "
        "s = gemmi.read_structure(sys.argv[1]); print(time.perf_counter() - t)' '" +
        path + "'";
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return -1.0;
    double seconds = -1.0;
    if (std::fscanf(pPipe, "%lf", &seconds) != 1)
        seconds = -1.0;
    return pclose(pPipe) == 0 ? seconds : -1.0;
}

// Seconds for a PDB search of the served entry to list its models;
// negative when it failed.
double SearchOnce(int models)
{
    CPDBList list;
    bool done = false;
    QObject::connect(&list, &CPDBList::hitAdded, &list, &CPDBList::AppendHitRow);
    QObject::connect(&list, &CPDBList::complete, [&done](bool) { done = true; });
    list.m_searchText = "1ABC";
    const auto start = Clock::now();
    if (list.Search(nullptr) != 0)
        return -1.0;
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return list.rowCount() == models ? seconds : -1.0;
}

// Seconds for a plain GET of the address to finish; negative when it failed.
double GetOnce(QNetworkAccessManager& manager, const QString& address)
{
    const auto start = Clock::now();
    QNetworkReply* pReply = manager.get(MakeHttpsRequest(QUrl(address)));
    QEventLoop loop;
    QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = pReply->error() == QNetworkReply::NoError && !pReply->readAll().isEmpty();
    pReply->deleteLater();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1.0;
}

template <typename Run> double Best(Run run)
{
    double best = -1.0;
    for (int round = 0; round < kRounds; ++round) {
        const double seconds = run();
        if (seconds < 0.0)
            return -1.0;
        best = best < 0.0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// The 60-model file served from the loopback server: a search beside the
// disk load plus a plain GET of the same bytes.
bool CompareDownload(const std::string& file, double diskLoad)
{
    RegisterSearchHitType();
    CBenchHttpsServer server(QUORVAT_SOURCE_DIR "/tests/support/https_test_server.py");
    const QString served = server.Root() + "/files/1ABC.pdb";
    if (server.Port() == 0 || !QFile::copy(QString::fromStdString(file), served)) {
        std::fprintf(stderr, "the https test server did not start\n");
        return false;
    }
    const QString address = QString("https://127.0.0.1:%1/files/").arg(server.Port());
    GetPreferences().m_pdbUrl = (address + "%s.pdb").toStdString();
    const double search = Best([] { return SearchOnce(60); });
    QNetworkAccessManager manager;
    const double get = Best([&] { return GetOnce(manager, address + "1ABC.pdb"); });
    if (search < 0.0 || get < 0.0) {
        std::fprintf(stderr, "a download failed (search %.3f, GET %.3f)\n", search, get);
        return false;
    }
    std::printf("served: search and listing %.3f s, disk load %.3f s + plain GET %.3f s; ratio "
                "%.2f (goal at most 1.5)\n",
                search, diskLoad, get, search / (diskLoad + get));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The component dictionary of this build's support directory.
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 0);
    QApplication application(argc, argv);
    CWarningCollector warnings;
    SetModalAnswerer(&warnings);
    CBenchTempDir directory;
    const std::string few = directory.File("six.pdb");
    const std::string many = directory.File("sixty.pdb");
    if (directory.Path().empty() || !WriteFile(few, MakeModels(6)) ||
        !WriteFile(many, MakeModels(60))) {
        std::fprintf(stderr, "cannot write the generated files\n");
        return 1;
    }
    const double ours6 = Best([&] { return LoadOnce(few, 6); });
    const double ours60 = Best([&] { return LoadOnce(many, 60); });
    const double obabel =
        Best([&] { return RunOnce("obabel '" + many + "' -osmi -O /dev/null 2>/dev/null"); });
    const double gemmi = Best([&] { return GemmiOnce(many); });
    if (warnings.m_count > 0)
        return 1;
    if (ours6 < 0.0 || ours60 < 0.0 || obabel < 0.0 || gemmi < 0.0) {
        std::fprintf(stderr, "a run failed (ours %.3f %.3f, obabel %.3f, gemmi %.3f)\n", ours6,
                     ours60, obabel, gemmi);
        return 1;
    }
    std::printf("60 models of %d atoms: ours %.3f s, obabel %.3f s, gemmi %.3f s\n", kAtomsPerModel,
                ours60, obabel, gemmi);
    std::printf("ours / obabel: %.2f (goal at most 2)\n", ours60 / obabel);
    std::printf("ours / gemmi: %.2f (goal at most 1.5)\n", ours60 / gemmi);
    std::printf("per model: %.1f ms at 6 models, %.1f ms at 60; ratio %.2f (goal at most 1.3)\n",
                1000.0 * ours6 / 6, 1000.0 * ours60 / 60, (ours60 / 60) / (ours6 / 6));
    const bool compared = CompareDownload(many, ours60);
    SetModalAnswerer(nullptr);
    return compared && warnings.m_count == 0 ? 0 : 1;
}
