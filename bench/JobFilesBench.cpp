// The job files and job control beside plain tools, as ratios of one run (a
// plain main; run it under Xvfb for the viewer):
//  - a job file of 120 MB: ReadSectionIndex + ExtractSection +
//    CompactSectionFile beside `cp` of the same file (goal: within 2x).  Twelve
//    present sections of 10 MB need about 310 index characters of the 255, so
//    the 120 MB are four present sections of 30 MB and eight absent ones;
//    the functions' work depends on the bytes, not on the count;
//  - SearchFile over 100 MB beside `grep -c -F` of the same pattern (within 2x);
//  - a registry poll of 10,000 lines with 10 entries to report beside a poll of
//    a 1-line registry (printed; nothing quadratic);
//  - the output viewer following a 50 MB output that grew by 64 kB: one append
//    beside a full setPlainText of the same text (append at least 10x cheaper).
#include "BenchTempDir.h"
#include "core/jobfiles/SectionFile.h"
#include "core/jobfiles/JobTextFiles.h"
#include "core/molecule/Molecule.h"
#include "gui/calc/OutputBrowser.h"
#include "gui/calc/OutputDockWindow.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/calc/OutputView.h"
#include "gui/calc/SubmitQuorvat.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"

#include <QApplication>
#include <QDialog>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunShell(const std::string& command)
{
    return Seconds([&] {
        if (std::system(command.c_str()) != 0)
            std::printf("command failed: %s\n", command.c_str());
    });
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void SectionFileRatio(const CBenchTempDir& dir)
{
    constexpr size_t kSectionBytes = 30u * 1024 * 1024;
    constexpr int kPresent = 4;
    CSectionTable table;
    InitSectionTable(table);
    std::string body(kSectionBytes - 64, 'x');
    for (size_t i = 63; i < body.size(); i += 64)
        body[i] = '\n';
    std::ofstream out(dir.File("job"), std::ios::binary);
    // Stale bytes of an earlier run before the sections, so compaction moves them all.
    constexpr int64_t kGap = 1024 * 1024;
    out << std::string(kSectionIndexSize, ' ') << std::string(kGap, '-');
    int64_t at = kSectionIndexSize + kGap;
    for (int i = 0; i < kPresent; ++i) {
        const std::string section = std::string(SectionTag(i, true)) + "\n" + body + "\n" +
                                    SectionTag(i, false) + "\n";
        table[static_cast<size_t>(i)].m_offset = static_cast<int32_t>(at);
        table[static_cast<size_t>(i)].m_length = static_cast<int32_t>(section.size());
        out << section;
        at += static_cast<int64_t>(section.size());
    }
    out.close();
    FILE* file = std::fopen(dir.File("job").c_str(), "r+");
    if (file == nullptr || WriteSectionIndex(file, table) != 0) {
        std::printf("section file: the index does not fit\n");
        return;
    }
    std::fflush(file);
    const double ours = Seconds([&] {
        CSectionTable read;
        FILE* extract = std::fopen(dir.File("extract").c_str(), "w");
        int result = ReadSectionIndex(file, read);
        if (result == 0)
            result = ExtractSection(file, extract, 3);
        if (result == 0)
            result = CompactSectionFile(file, read);
        std::fclose(extract);
        if (result != 0)
            std::printf("section functions failed: %d\n", result);
    });
    std::fclose(file);
    const double copy = RunShell("cp '" + dir.File("job") + "' '" + dir.File("copy") + "'");
    std::printf("job file 4 x 30 MB: index+extract+compact %.3f s, cp %.3f s, ratio %.2f "
                "(goal <= 2)\n",
                ours, copy, ours / copy);
}

void SearchRatio(const CBenchTempDir& dir)
{
    const std::string path = dir.File("big.out");
    {
        std::ofstream out(path, std::ios::binary);
        const std::string line(79, 'y');
        for (int i = 0; i < 100 * 1024 * 1024 / 80; ++i)
            out << line << '\n';
        out << "NORMAL TERMINATION\n";
    }
    const double ours = Seconds([&] {
        FILE* file = std::fopen(path.c_str(), "r");
        if (SearchFile(file, "NORMAL TERMINATION") != 0)
            std::printf("SearchFile missed the pattern\n");
        std::fclose(file);
    });
    const double grep = RunShell("grep -c -F 'NORMAL TERMINATION' '" + path + "' > /dev/null");
    std::printf("search 100 MB: SearchFile %.3f s, grep -c -F %.3f s, ratio %.2f (goal <= 2)\n",
                ours, grep, ours / grep);
}

class CAcceptAll : public CModalAnswerer
{
public:
    void Answer(QDialog& dialog) override { dialog.accept(); }
    std::optional<QString> AnswerPath(const QString&) override { return std::nullopt; }
};

void PollRatio(const CBenchTempDir& dir)
{
    const std::string home = dir.File("home");
    std::system(("mkdir -p '" + home + "/.quorvatrc'").c_str());
    setenv("HOME", home.c_str(), 1);
    const std::string registry = home + "/.quorvatrc/submit_quorvat";
    const std::string uid = std::to_string(::getuid());
    const std::string pid = std::to_string(::getpid());
    CAcceptAll answers;
    SetModalAnswerer(&answers);
    auto pollOnce = [&](const std::string& text) {
        WriteText(registry, text);
        CSubmitQuorvat watcher;
        std::time_t now = 1000;
        watcher.SetClock([&] { return now; });
        watcher.SetDocumentRefresh([] {});
        now = 1001;
        return Seconds([&] { watcher.PollJobStatus(); });
    };
    auto registryText = [&](int lines, int reports) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            const bool ours = i < reports;
            text += uid + ":job" + std::to_string(i) + ":1:host:" + (ours ? pid : "1") +
                    (ours ? ":completed:\n" : ":pending:waiting\n");
        }
        return text;
    };
    const double small = pollOnce(registryText(1, 0));
    const double reportsOnly = pollOnce(registryText(10, 10));
    const double linesOnly = pollOnce(registryText(10000, 0));
    const double large = pollOnce(registryText(10000, 10));
    SetModalAnswerer(nullptr);
    std::printf("registry poll: 1 line %.4f s; 10,000 lines %.4f s (ratio %.1f); 10 reports in 10 "
                "lines %.4f s; 10 reports in 10,000 lines %.4f s (ratio %.1f to 10 lines)\n",
                small, linesOnly, linesOnly / small, reportsOnly, large, large / reportsOnly);
}

void ViewerRatio(const CBenchTempDir& dir)
{
    const std::string path = dir.File("job.output");
    std::string text;
    const std::string line = std::string(79, 'z') + "\n";
    while (text.size() < 50u * 1024 * 1024)
        text += line;
    WriteText(path, text);
    CQuorDoc document;
    CMolecule* pMolecule = document.NewMolecule(-1, "M0001", true);
    pMolecule->m_output.SetLocation(path, 0, static_cast<int32_t>(text.size()));
    auto* pWindow = new COutputDockWindow(&document, nullptr);
    pWindow->show();
    // A first growth of one line, untimed, ends the view's lazy first layout,
    // as the job's earlier growths would have done.
    std::string grown = text + line;
    WriteText(path, grown);
    pWindow->View()->CheckForNewOutput();
    QScrollBar* pBar = pWindow->TextEdit()->verticalScrollBar();
    QApplication::processEvents();
    while (grown.size() < text.size() + line.size() + 64 * 1024)
        grown += line;
    WriteText(path, grown);
    const double append = Seconds([&] {
        pWindow->View()->CheckForNewOutput();
        (void)pBar->maximum();
    });
    const QString whole = QString::fromLatin1(grown.data(), static_cast<int>(grown.size()));
    const double replace = Seconds([&] {
        pWindow->TextEdit()->setPlainText(whole);
        (void)pWindow->TextEdit()->document()->size();
        (void)pBar->maximum();
    });
    std::printf("viewer, 50 MB + 64 kB: append %.4f s, setPlainText %.4f s, ratio %.1f "
                "(goal >= 10)\n",
                append, replace, replace / append);
    delete pWindow;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CBenchTempDir dir;
    if (dir.Path().empty())
        return 1;
    SectionFileRatio(dir);
    SearchRatio(dir);
    PollRatio(dir);
    ViewerRatio(dir);
    return 0;
}
