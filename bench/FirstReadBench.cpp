// The first read in a fresh process, which is the one a user meets: a file
// is opened once.  Two files of this run, each read as the document's import
// reads it (one entity arena scope for the whole file):
// - an SD file of 2,000 3-D records with hydrogens, record by record into
//   molecules of their own;
// - 10,000 drug-like SMILES texts, each read to its connection table with
//   hydrogens and aromaticity (the work RDKit's MolFromSmiles does; the 3-D
//   placement, which RDKit leaves to its embedding, is left out).
// Each file is read by a fresh process of this program ("--read sd|smiles
// <file>"), which times its first read and then a warm one right after it,
// the first read's molecules freed in between.  The peers read the same file
// in a fresh process too: Open Babel (`obabel <file> -onul`, which reads
// every record and writes nothing) less the same run on a one-record file
// (its start and its format plugins), and RDKit's MolFromSmiles over the
// texts in a fresh Python, timed after the import.  Ours and the peer take
// turns, three runs each, and the medians are printed with the goals:
// - the first read within 1.5x of the warm one;
// - our first read ahead of the peer's first read (at most 1x).
// Each figure is printed in wall-clock and processor time (the process's
// own, or the peer's children's), with the load average at each of our
// runs: on a busy machine the wall clock also counts the waits for a core, and with the bytes a
// molecule of the first read holds (the memory it faults in fresh).  "--write <directory>"
// only writes the two files there (records.sdf, texts.smi), for profiling a read.  A plain main; a
// missing obabel or RDKit fails the run.

#include "core/formats/Molfile.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "BenchTempDir.h"
#include "SmilesSamples.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSdRecords = 2000;
constexpr int kSmilesTexts = 10000;
constexpr int kRuns = 3;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// This process's processor time: on a busy machine the wall clock also
// counts the waits for a core.
double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time of the children waited for so far.
double ChildrenProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The molecules of one read, kept until the next read starts, as a document
// keeps what it opened.
using Molecules = std::vector<std::unique_ptr<CMolecule>>;
using Fragments = std::vector<std::unique_ptr<CFragment>>;

int ReadSD(const std::string& path, Molecules& molecules)
{
    molecules.clear();
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return 0;
    CEntityArenaScope arenaScope;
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

int ReadSmilesFile(const std::string& path, Fragments& fragments)
{
    fragments.clear();
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return 0;
    CEntityArenaScope arenaScope;
    std::string line;
    while (stream.ReadLine(line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        auto pFragment = std::make_unique<CFragment>();
        CSmilesReader reader;
        if (const int code = reader.ReadConnectivity(*pFragment, line); code != 0) {
            std::fprintf(stderr, "\"%s\" refused (%d)\n", line.c_str(), code);
            return 0;
        }
        fragments.push_back(std::move(pFragment));
    }
    return static_cast<int>(fragments.size());
}

// The bytes the heap has given out.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The child's part: the first read of the file and a warm one right after,
// in seconds, wall clock then processor, and the bytes a molecule of the
// first read holds, in the arena's blocks and on the heap: what a first read
// must fault in fresh.
int ReadTwice(const std::string& kind, const std::string& path)
{
    Molecules molecules;
    Fragments fragments;
    double wall[2] = {0.0, 0.0};
    double processor[2] = {0.0, 0.0};
    double blockBytes = 0.0;
    double heapBytes = 0.0;
    for (int round = 0; round < 2; ++round) {
        const double heapBefore = HeapBytes();
        const Clock::time_point start = Clock::now();
        const double processorStart = ProcessorSeconds();
        const int read = kind == "sd" ? ReadSD(path, molecules) : ReadSmilesFile(path, fragments);
        wall[round] = SecondsSince(start);
        processor[round] = ProcessorSeconds() - processorStart;
        if (read == 0) {
            std::fprintf(stderr, "%s: nothing read\n", path.c_str());
            return 1;
        }
        if (round == 0) {
            blockBytes = static_cast<double>(CEntityArena::BlockBytesHeld()) / read;
            heapBytes = (HeapBytes() - heapBefore) / read;
        }
    }
    std::printf("%.6f %.6f %.6f %.6f %.0f %.0f\n", wall[0], wall[1], processor[0], processor[1],
                blockBytes, heapBytes);
    return 0;
}

// The standard output of a shell command; empty on failure.
std::string Output(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    return pclose(pipe) == 0 ? text : std::string();
}

// Wall-clock and processor seconds of a shell command from spawn to exit.
struct STimes
{
    double wall = -1.0; // -1 on failure
    double processor = 0.0;
};

STimes CommandTimes(const std::string& command)
{
    const Clock::time_point start = Clock::now();
    const double processorStart = ChildrenProcessorSeconds();
    const int status = std::system(command.c_str());
    STimes times;
    if (status == 0)
        times = {SecondsSince(start), ChildrenProcessorSeconds() - processorStart};
    return times;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one.empty() ? "unknown" : one;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

// 3-D records with hydrogens: the drug-like texts placed by our reader.
bool WriteSDFile(const std::string& path, const std::string& firstOnly,
                 const std::vector<std::string>& smiles)
{
    CStream stream;
    if (!stream.OpenMemory())
        return false;
    std::string first;
    for (size_t i = 0; i < smiles.size(); ++i) {
        CMolecule molecule("", "");
        molecule.ReadSmiles(smiles[i], "");
        CMolfile molfile;
        if (!molfile.WriteSdRecord(stream, molecule.m_geometry, "m" + std::to_string(i + 1)))
            return false;
        if (i == 0)
            first.assign(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    }
    const std::string all(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    return WriteText(path, all) && WriteText(firstOnly, first);
}

// Each figure in wall-clock and processor seconds, one value a run.
struct SSide
{
    std::vector<double> first[2];
    std::vector<double> warm[2];
    std::vector<double> peer[2];
    std::vector<std::string> loads;
    double blockBytes = 0.0; // a molecule's, after the first read
    double heapBytes = 0.0;
};

bool RunOurs(const std::string& self, const char* kind, const std::string& path, SSide& side)
{
    std::istringstream text(Output("'" + self + "' --read " + kind + " '" + path + "'"));
    double values[4] = {-1.0, -1.0, -1.0, -1.0};
    if (!(text >> values[0] >> values[1] >> values[2] >> values[3] >> side.blockBytes >>
          side.heapBytes))
        return false;
    for (int clock = 0; clock < 2; ++clock) {
        side.first[clock].push_back(values[2 * clock]);
        side.warm[clock].push_back(values[2 * clock + 1]);
    }
    side.loads.push_back(LoadAverage());
    return true;
}

void Report(const char* what, const char* peer, const SSide& side)
{
    std::string loads;
    for (const std::string& load : side.loads)
        loads += (loads.empty() ? "" : " ") + load;
    std::printf("%s (load average %s):\n", what, loads.c_str());
    const char* clocks[2] = {"wall clock", "processor"};
    for (int clock = 0; clock < 2; ++clock) {
        const double first = Median(side.first[clock]);
        const double warm = Median(side.warm[clock]);
        const double theirs = Median(side.peer[clock]);
        std::printf("  %s: first read %.3f s, warm %.3f s, %s first read %.3f s; first / warm "
                    "%.2f (goal at most 1.5), ours / %s %.2f (goal at most 1)\n",
                    clocks[clock], first, warm, peer, theirs, first / warm, peer, first / theirs);
    }
    std::printf("  held after the first read: %.1f kB a molecule (%.1f kB in the arena's blocks, "
                "%.1f kB on the heap)\n",
                (side.blockBytes + side.heapBytes) / 1024.0, side.blockBytes / 1024.0,
                side.heapBytes / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0)
        return ReadTwice(argv[2], argv[3]);
    if (argc != 1 && !(argc == 3 && std::strcmp(argv[1], "--write") == 0)) {
        std::fprintf(stderr, "usage: %s [--read sd|smiles <file> | --write <directory>]\n",
                     argv[0]);
        return 2;
    }
    CBenchTempDir temporary;
    const bool keepFiles = argc == 3 && std::strcmp(argv[1], "--write") == 0;
    const std::string directory = keepFiles ? std::string(argv[2]) : temporary.Path();
    if (directory.empty())
        return 1;
    const std::string self = "/proc/self/exe";
    const std::string sdPath = directory + "/records.sdf";
    const std::string sdOne = directory + "/one.sdf";
    const std::string smilesPath = directory + "/texts.smi";
    const std::vector<std::string> texts = bench_smiles::MakeDrugLikeSmiles(kSmilesTexts);
    std::string smilesText;
    for (const std::string& text : texts)
        smilesText += text + "\n";
    if (!WriteText(smilesPath, smilesText) ||
        !WriteSDFile(sdPath, sdOne,
                     std::vector<std::string>(texts.begin(), texts.begin() + kSdRecords))) {
        std::fprintf(stderr, "the input files could not be written\n");
        return 1;
    }
    if (keepFiles)
        return 0;
    // The program's own path, as children are spawned through the shell.
    char exe[4096] = {};
    const ssize_t length = readlink(self.c_str(), exe, sizeof exe - 1);
    if (length <= 0)
        return 1;
    const std::string program(exe, static_cast<size_t>(length));

    // RDKit's own clock: the whole process's processor time would count
    // the import of its modules.
    const std::string rdkit = "/usr/bin/python3 -c 'import sys, time\n"
                              "from rdkit import Chem\n"
                              "texts = open(sys.argv[1]).read().split()\n"
                              "start = (time.perf_counter(), time.process_time())\n"
                              "mols = [Chem.MolFromSmiles(t) for t in texts]\n"
                              "end = (time.perf_counter(), time.process_time())\n"
                              "assert all(m is not None for m in mols)\n"
                              "print(end[0] - start[0], end[1] - start[1])' '" +
                              smilesPath + "'";
    SSide sd;
    SSide smiles;
    for (int run = 0; run < kRuns; ++run) {
        if (!RunOurs(program, "sd", sdPath, sd)) {
            std::fprintf(stderr, "our SD read failed\n");
            return 1;
        }
        const STimes all = CommandTimes("obabel '" + sdPath + "' -onul 2>/dev/null");
        const STimes one = CommandTimes("obabel '" + sdOne + "' -onul 2>/dev/null");
        if (all.wall < 0.0 || one.wall < 0.0) {
            std::fprintf(stderr, "obabel failed\n");
            return 1;
        }
        sd.peer[0].push_back(all.wall - one.wall);
        sd.peer[1].push_back(all.processor - one.processor);
        if (!RunOurs(program, "smiles", smilesPath, smiles)) {
            std::fprintf(stderr, "our SMILES read failed\n");
            return 1;
        }
        std::istringstream theirs(Output(rdkit));
        double wall = -1.0;
        double processor = -1.0;
        if (!(theirs >> wall >> processor)) {
            std::fprintf(stderr, "RDKit's read failed\n");
            return 1;
        }
        smiles.peer[0].push_back(wall);
        smiles.peer[1].push_back(processor);
    }
    Report("SD, 2,000 3-D records", "Open Babel", sd);
    Report("SMILES, 10,000 drug-like texts", "RDKit", smiles);
    return 0;
}
