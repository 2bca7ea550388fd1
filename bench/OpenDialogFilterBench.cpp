// The open dialog's kind filter over a folder of 10,000 files against the
// work the dialog does for each entry without it (its file information, type
// and icon).  A plain main printing the ratio per kind; the goal is at most 2.
#include "BenchTempDir.h"
#include "gui/dialogs/QuorFileIconProvider.h"
#include "gui/document/NativeOpenDialog.h"

#include <QApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kRounds = 5;

std::vector<std::string> MakeFolder(const CBenchTempDir& dir)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        const char* extension = i % 10 == 0 ? ".qxf" : (i % 10 == 1 ? ".quorvat" : ".txt");
        const std::string path = dir.Path() + "/file" + std::to_string(i) + extension;
        // The temporary stream closes at the end of the statement, so the text is flushed before a
        // pass looks at the file.
        std::ofstream(path) << (i % 7 == 0 ? "MULTIPLE=2\n" : "3\nwater\n");
        paths.push_back(path);
    }
    return paths;
}

// Seconds for the best of the rounds.
template <typename Pass> double Best(Pass pass)
{
    // Larger than a pass can take, so the first round replaces it; keeping the minimum drops
    // rounds slowed by cold caches or other processes.
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform as it is built; the 0 keeps a
    // value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const CBenchTempDir dir;
    const std::vector<std::string> paths = MakeFolder(dir);
    const CQuorFileIconProvider provider;
    // Volatile, so that the compiler cannot drop the calls whose results are added here.
    volatile long sink = 0;
    auto listing = [&] {
        for (const std::string& path : paths) {
            // Built anew in each pass, because a QFileInfo caches what it has read.
            const QFileInfo info(QString::fromStdString(path));
            sink = sink + info.size() + provider.type(info).size() + provider.icon(info).isNull();
        }
    };
    const double plain = Best(listing);
    std::printf("listing of %d files: %.3f ms\n", kFiles, plain * 1e3);
    const struct
    {
        const char* label;
        uint32_t code;
    } kinds[] = {{"Quorvat List", KindCode("QLST")},
                 {"Quorvat '04/Macintosh", KindCode("Qlst")},
                 {"QUORVAT Exchange", KindCode("Qani")},
                 {"All TEXT files", KindCode("TEXT")}};
    for (const auto& kind : kinds) {
        // The listing runs again inside the timed pass, so the ratio is (listing + filter) /
        // listing: 40 ms alone and 50 ms together give 1.25, and 2 means the filter costs as much
        // as the listing.
        const double filtered = Best([&] {
            listing();
            for (const std::string& path : paths)
                sink = sink + NativeOpenFilterProc(path, false, kind.code);
        });
        std::printf("%-24s %.3f ms  ratio %.2f (goal <= 2)\n", kind.label, filtered * 1e3,
                    filtered / plain);
    }
    return 0;
}
