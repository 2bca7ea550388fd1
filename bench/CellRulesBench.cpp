// Cell rules and molecule-list directories on disk.  A plain main printing
// ratios:
// - a directory document of 10,000 molecule entries with 5 cell rules each,
//   saved (binary "Rules" and text "cell") and loaded back, beside `cp -r` of
//   the same tree (goal: within 3x);
// - ListQmolFiles over directories of 1,000 and 10,000 molecule files, beside
//   `head -n1` over files of the same directory in a shell loop, per file
//   (goals: faster than the loop, and the time per file at 10,000 within 1.5x
//   of that at 1,000).  The loop reads 100 of the files: its cost per file is
//   a process start whatever the count, and all of them took minutes.
// The best of three rounds is taken to keep one slow disk flush from deciding.
// The sizes above are the full size (--full); by default a fifth of them.

#include "BenchSize.h"
#include "BenchTempDir.h"
#include "core/sheet/Rules.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MoleculeListFiles.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 3;
constexpr int kShellLoopFiles = 100;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimeShell(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    return std::system(command.c_str()) == 0 ? Seconds(start) : -1.0;
}

CRules FiveRules(int molecule)
{
    CRules rules;
    for (int k = 0; k < 5; ++k)
        rules.SetOrRemoveRule("Column" + std::to_string(k),
                              "=@energy*" + std::to_string(molecule + k) + "+\"M" +
                                  std::to_string(molecule) + "\"");
    return rules;
}

// Saves then loads every entry's rules; -1 on failure.
double SaveThenLoadRules(const std::string& path, std::vector<CRules>& rules)
{
    const int molecules = static_cast<int>(rules.size());
    CFileHandle document;
    if (document.Open(path, "w", true) != OPEN_OK)
        return -1.0;
    CMsgStack messages;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (int m = 0; ok && m < molecules; ++m) {
        CFileHandle entry;
        ok = entry.OpenOrCreateChild("M" + std::to_string(m), &document) &&
             rules[m].Save(&entry, messages);
        entry.Detach();
    }
    for (int m = 0; ok && m < molecules; ++m) {
        CFileHandle entry;
        CRules read;
        ok = entry.OpenExistingChild("M" + std::to_string(m), &document) &&
             read.Load(&entry, messages) && read.Count() == 5;
        entry.Detach();
    }
    const double seconds = Seconds(start);
    document.Close();
    return ok ? seconds : -1.0;
}

void BenchRules(const CBenchTempDir& dir, int molecules)
{
    std::vector<CRules> rules;
    for (int m = 0; m < molecules; ++m)
        rules.push_back(FiveRules(m));
    double ours = -1.0;
    double copy = -1.0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string path = dir.Path() + "/doc" + std::to_string(round) + ".quordir";
        const double t = SaveThenLoadRules(path, rules);
        const double c = TimeShell("cp -r '" + path + "' '" + path + ".copy'");
        if (t < 0 || c < 0) {
            std::printf("rules: failed\n");
            return;
        }
        ours = ours < 0 ? t : std::min(ours, t);
        copy = copy < 0 ? c : std::min(copy, c);
    }
    std::printf("rules: %d molecules saved and loaded in %.3f s, cp -r %.3f s, ratio %.2f "
                "(goal below 3)\n",
                molecules, ours, copy, ours / copy);
}

// The seconds per file of ListQmolFiles and of the shell loop over n files.
bool BenchList(const CBenchTempDir& dir, int n, double& oursPerFile, double& shellPerFile)
{
    const std::string path = dir.Path() + "/list" + std::to_string(n);
    if (std::system(("mkdir -p '" + path + "'").c_str()) != 0)
        return false;
    for (int i = 0; i < n; ++i) {
        std::ofstream out(path + "/m" + std::to_string(i) + ".qmol");
        out << "INPUT=0~" << 100 + i << "~\nSP\ntitle\n0 1\n8 0 0 0\n";
    }
    double ours = -1.0;
    double shell = -1.0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> names;
        const auto start = std::chrono::steady_clock::now();
        ListQmolFiles(path, names);
        const double t = Seconds(start);
        if (static_cast<int>(names.size()) != n)
            return false;
        const int files = std::min(n, kShellLoopFiles);
        const double s = TimeShell("for i in $(seq 0 " + std::to_string(files - 1) +
                                   "); do head -n1 '" + path + "'/m$i.qmol >/dev/null; done") /
                         files * n;
        if (s < 0)
            return false;
        ours = ours < 0 ? t : std::min(ours, t);
        shell = shell < 0 ? s : std::min(shell, s);
    }
    oursPerFile = ours / n;
    shellPerFile = shell / n;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool full = BenchFullSize(argc, argv, "2,000 molecules; lists of 200 and 2,000 files",
                                    "10,000 molecules; lists of 1,000 and 10,000 files");
    CBenchTempDir dir;
    if (dir.Path().empty())
        return 1;
    const int molecules = full ? 10000 : 2000;
    BenchRules(dir, molecules);
    double ours[2] = {};
    double shell[2] = {};
    const int sizes[2] = {molecules / 10, molecules};
    for (int k = 0; k < 2; ++k) {
        if (!BenchList(dir, sizes[k], ours[k], shell[k])) {
            std::printf("list: failed at %d files\n", sizes[k]);
            return 1;
        }
        std::printf("list: %d files, ListQmolFiles %.2f us per file, head -n1 loop %.2f us per "
                    "file, ratio %.3f (goal below 1)\n",
                    sizes[k], ours[k] * 1e6, shell[k] * 1e6, ours[k] / shell[k]);
    }
    std::printf("list: time per file at %d over %d: %.2f (goal below 1.5)\n", sizes[1], sizes[0],
                ours[1] / ours[0]);
    return 0;
}
