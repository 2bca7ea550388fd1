// Opening SMILES lists and SD files as documents: a plain main printing the
// time per molecule and two ratios for each format, each against a baseline
// of this run, so the ratios hold on any machine.
//   10,000 molecules against 1,000: within 1.5x per molecule (the names the
//   document makes unique stay cheap however many there are)
//   the document's import against the format reader alone on the same file:
//   within 1.3x
#include "BenchTempDir.h"
#include "core/formats/Molfile.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Small drug-like pieces; the names repeat every 500 lines, so half of a
// large file's names need a "[n]" of their own.
const char* const kSmiles[] = {"CCO",     "CC(=O)O",   "c1ccccc1O", "CCN(CC)CC", "C1CCCCC1N",
                               "CC(C)CO", "OC(=O)CCl", "c1ccncc1",  "CCOC(=O)C", "NCC(=O)O"};

std::string SmilesList(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::string(kSmiles[i % 10]) + " name" + std::to_string(i % 500) + "\n";
    return text;
}

bool WriteText(const std::string& path, const std::string& text)
{
    CStream stream;
    return stream.OpenFile(path, "w") && stream.WriteText(text);
}

bool WriteSDFile(const std::string& path, int records)
{
    std::vector<std::unique_ptr<CMolecule>> templates;
    for (const char* smiles : kSmiles) {
        templates.push_back(std::make_unique<CMolecule>("", ""));
        templates.back()->ReadSmiles(smiles, "");
    }
    CStream stream;
    if (!stream.OpenMemory())
        return false;
    for (int i = 0; i < records; ++i) {
        CMolfile molfile;
        if (!molfile.WriteSdRecord(stream, templates[i % 10]->m_geometry,
                                   "name" + std::to_string(i % 500)))
            return false;
    }
    CStream file;
    return file.OpenFile(path, "w") &&
           file.Write(stream.GetData(), static_cast<uint32_t>(stream.GetSize()));
}

// Seconds per molecule of the run, best of three.
double PerMolecule(int molecules, const std::function<int()>& run)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const Clock::time_point start = Clock::now();
        const int read = run();
        const double seconds = Seconds(start);
        if (read != molecules) {
            std::printf("expected %d molecules, read %d\n", molecules, read);
            return -1;
        }
        best = std::min(best, seconds / molecules);
    }
    return best;
}

int ImportSmilesDocument(const std::string& path)
{
    CQuorDoc document;
    return document.ImportSmiles(path) ? document.MoleculeCount() : 0;
}

int ImportSDDocument(const std::string& path)
{
    CQuorDoc document;
    return document.ImportSD(path) ? document.MoleculeCount() : 0;
}

// The reader alone: the same lines into molecules of their own.
int ReadSmilesAlone(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return 0;
    std::vector<std::unique_ptr<CMolecule>> molecules;
    std::string line;
    while (stream.ReadLine(line)) {
        const size_t blank = line.find(' ');
        auto pMolecule = std::make_unique<CMolecule>(line.substr(blank + 1), "");
        pMolecule->ReadSmiles(line.substr(0, blank), "");
        molecules.push_back(std::move(pMolecule));
    }
    return static_cast<int>(molecules.size());
}

int ReadSDAlone(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return 0;
    std::vector<std::unique_ptr<CMolecule>> molecules;
    for (;;) {
        auto pMolecule = std::make_unique<CMolecule>("", "");
        int dimension = 3;
        CMsgStack messages;
        if (!pMolecule->ReadMolfile(stream, dimension, messages))
            break;
        molecules.push_back(std::move(pMolecule));
    }
    return static_cast<int>(molecules.size());
}

void Report(const char* format, double small, double large, double alone)
{
    std::printf("%s: %.1f us per molecule at 1,000, %.1f us at 10,000 (%.2fx, goal 1.5x); "
                "reader alone %.1f us (%.2fx, goal 1.3x)\n",
                format, small * 1e6, large * 1e6, large / small, alone * 1e6, large / alone);
}

} // namespace

int main()
{
    CBenchTempDir directory;
    if (directory.Path().empty())
        return 1;
    const std::string smallSmiles = directory.File("small.smi");
    const std::string largeSmiles = directory.File("large.smi");
    const std::string smallSD = directory.File("small.sdf");
    const std::string largeSD = directory.File("large.sdf");
    if (!WriteText(smallSmiles, SmilesList(1000)) || !WriteText(largeSmiles, SmilesList(10000)) ||
        !WriteSDFile(smallSD, 1000) || !WriteSDFile(largeSD, 10000))
        return 1;

    Report("SMILES", PerMolecule(1000, [&] { return ImportSmilesDocument(smallSmiles); }),
           PerMolecule(10000, [&] { return ImportSmilesDocument(largeSmiles); }),
           PerMolecule(10000, [&] { return ReadSmilesAlone(largeSmiles); }));
    Report("SD", PerMolecule(1000, [&] { return ImportSDDocument(smallSD); }),
           PerMolecule(10000, [&] { return ImportSDDocument(largeSD); }),
           PerMolecule(10000, [&] { return ReadSDAlone(largeSD); }));
    return 0;
}
