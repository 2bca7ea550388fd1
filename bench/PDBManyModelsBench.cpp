// A PDB file of many one-atom models loaded through the progress dialog into
// a document, at doublings of the number of models: the seconds, the
// molecules kept and the heap memory the document holds afterwards per
// model.  A file numbers up to kPDBModelLimit models that are read; beyond
// that the load keeps that many and warns once, so the memory stops growing
// with the file (goal: the memory of the largest file within 1.2x of that at
// the limit).  A plain main; the full size adds files of 200,000 and
// 1,000,000 models (about 110 MB), as many as the download limit admits.

#include "BenchSize.h"
#include "BenchTempDir.h"
#include "core/formats/ReadPDB.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/PDBProgressDialog.h"
#include "gui/document/QuorDoc.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string MakeModels(int models)
{
    std::string text = "HEADER    BENCHMARK ONE-ATOM MODELS\n";
    for (int model = 1; model <= models; ++model) {
        AppendFormat(text, "MODEL     %d\n", model);
        text += "HETATM    1  C   LIG A   1       0.000   0.000   0.000  1.00  0.00           C\n"
                "ENDMDL\n";
    }
    return text + "END\n";
}

// Counts the readers' warnings and says them; they are answered at once.
class CWarningCounter : public CModalAnswerer
{
public:
    void Answer(QDialog& dialog) override
    {
        const auto* pBox = qobject_cast<QMessageBox*>(&dialog);
        std::printf("    warning: %s\n",
                    pBox != nullptr ? pBox->text().toStdString().c_str() : "(a dialog)");
        ++m_count;
        dialog.reject();
    }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }
    int m_count = 0;
};

struct CLoad
{
    double seconds = -1.0;
    int molecules = 0;
    long kiB = 0; // resident growth while the document holds the models
};

// The heap's bytes in use: unlike the resident size, untouched by what
// earlier loads freed and the allocator keeps.
std::size_t HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

CLoad Load(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return {};
    const std::size_t before = HeapBytes();
    CQuorDoc document;
    const auto start = std::chrono::steady_clock::now();
    {
        CPDBProgressDialog dialog(document, stream, nullptr);
        dialog.RunToEnd();
    }
    CLoad load;
    load.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    load.molecules = document.MoleculeCount();
    load.kiB = static_cast<long>((HeapBytes() - before) / 1024);
    return load;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool full = BenchFullSize(argc, argv, "up to 40,000 models",
                                    "up to 1,000,000 models, about 110 MB");
    QApplication application(argc, argv);
    CWarningCounter warnings;
    SetModalAnswerer(&warnings);
    CBenchTempDir directory;
    std::vector<int> sizes = {2500, 5000, kPDBModelLimit, 2 * kPDBModelLimit, 4 * kPDBModelLimit};
    if (full) {
        sizes.push_back(200000);
        sizes.push_back(1000000);
    }
    std::printf("%10s %10s %10s %12s %14s\n", "models", "kept", "seconds", "memory MB",
                "KB per model");
    double atLimit = 0.0;
    double largest = 0.0;
    for (const int models : sizes) {
        const std::string path = directory.File("models.pdb");
        if (directory.Path().empty() || !(std::ofstream(path) << MakeModels(models))) {
            std::fprintf(stderr, "cannot write the generated file\n");
            return 1;
        }
        const CLoad load = Load(path);
        if (load.seconds < 0.0 || load.molecules != std::min(models, kPDBModelLimit)) {
            std::fprintf(stderr, "the load of %d models kept %d\n", models, load.molecules);
            return 1;
        }
        std::printf("%10d %10d %10.3f %12.1f %14.2f\n", models, load.molecules, load.seconds,
                    load.kiB / 1024.0, static_cast<double>(load.kiB) / load.molecules);
        std::fflush(stdout);
        if (models == kPDBModelLimit)
            atLimit = static_cast<double>(load.kiB);
        largest = static_cast<double>(load.kiB);
    }
    SetModalAnswerer(nullptr);
    std::printf("memory of the largest file / at the limit: %.2f (goal at most 1.2)\n",
                atLimit > 0.0 ? largest / atLimit : 0.0);
    return 0;
}
