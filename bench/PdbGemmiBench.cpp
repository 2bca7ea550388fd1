// PDB reading beside gemmi on the same generated entry: 22,000 atoms, and
// four copies of it one after another (88,000 atoms).  Each time covers
// reading the file into a structure and freeing it again.
// Each is the best of several runs, as the machine may be shared.
// - Warm: repeated reads in one process (ours here, gemmi's
//   read_structure in one Python process), ours with and without the
//   bonding (gemmi bonds nothing: the read without it is the one to compare,
//   goal at most 2x), and for the entry ours with it beside RDKit's
//   MolFromPDBFile, which bonds by distance and residue templates (goal: at
//   most 0.3x; the copies lie on one another, which RDKit refuses).
// - Cold: the first read in a fresh process, timed inside that process: ours
//   is this program run with "--read-once <file>", gemmi's a fresh
//   `python3 -c 'import gemmi; ...'` that times read_structure after the
//   import.
// - Process: a fresh process from spawn to exit, ours beside the `gemmi
//   contents` program (which also sums up what it read).
// Prints the times and the ratios ours / gemmi (goal: at most 2 for the warm
// read without bonds and the cold read).
// Files of many models, read as the PDB progress dialog reads them (the lines
// once, then each model into a fragment of its own, all kept):
// - an NMR-style entry of 60 models of 5,000 atoms beside gemmi's
//   read_structure in one Python process (medians; goal: at most 1.5x), with
//   the memory our read holds (the lines and the models) beside what gemmi's
//   read adds to its process's peak;
// - 2,000 to 16,000 one-atom models: the growth of time and memory per
//   doubling of the model count (goal: at most 2.2); "--models-up-to N" ends
//   the series at N models.
// A plain main; gemmi is /usr/bin/gemmi and Debian's /usr/bin/python3 with its
// gemmi and rdkit modules.  A missing gemmi or RDKit fails the run.

#include "BenchPdb.h"
#include "BenchTempDir.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/PDBLines.h"
#include "core/formats/ReadPDB.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEntryAtoms = 22000;
constexpr int kCopies = 4;
constexpr int kWarmRounds = 7;
constexpr int kColdRounds = 7;
constexpr int kModelRounds = 5;
constexpr int kNmrModels = 60;
constexpr int kNmrModelAtoms = 5000;
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kGemmi = "/usr/bin/gemmi";

// The best of several runs, as load on a shared machine only adds time;
// negative when any run failed.
double Best(const std::vector<double>& values)
{
    if (std::any_of(values.begin(), values.end(), [](double v) { return v < 0.0; }))
        return -1.0;
    return *std::min_element(values.begin(), values.end());
}

struct CCounts
{
    long atoms = -1;
    long bonds = -1;
};

// Reads the file as the document import does (or without the bonding); the
// numbers of atoms and bonds read.
CCounts ReadOnce(const std::string& path, PDBBonds bonds = PDBBonds::Perceive)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return {};
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    (void)ReadPDB(dictionary, stream, 1, fragment, messages, bonds);
    return {static_cast<long>(fragment.m_atoms.size()), static_cast<long>(fragment.m_links.size())};
}

// Runs the program with its arguments, its output to `outPath` (or
// discarded); the wall time from spawn to exit, or a negative value when it
// did not run or failed.
double TimeChild(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null")
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CSide
{
    double warm = -1.0;
    double warmWithoutBonds = -1.0; // ours only
    double cold = -1.0;
    double process = -1.0;
    long atoms = -1;
    long bonds = -1; // ours and RDKit's
};

// The best of kWarmRounds reads.
double BestWarmRead(const std::string& path, PDBBonds bonds, CCounts& counts)
{
    std::vector<double> warm;
    for (int i = 0; i < kWarmRounds; ++i) {
        const auto start = Clock::now();
        counts = ReadOnce(path, bonds);
        warm.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return Best(warm);
}

// The child's run time and the seconds it printed; negative when it failed.
std::pair<double, double> TimeReporting(const std::vector<std::string>& argv,
                                        const std::string& outPath)
{
    const double process = TimeChild(argv, outPath);
    double reported = -1.0;
    if (process >= 0.0)
        std::istringstream(ReadText(outPath)) >> reported;
    return {process, reported};
}

CSide TimeOurs(const CBenchTempDir& dir, const std::string& self, const std::string& path)
{
    CSide side;
    CCounts counts;
    side.warmWithoutBonds = BestWarmRead(path, PDBBonds::Skip, counts);
    side.warm = BestWarmRead(path, PDBBonds::Perceive, counts);
    side.atoms = counts.atoms;
    side.bonds = counts.bonds;
    std::vector<double> cold;
    std::vector<double> process;
    for (int i = 0; i < kColdRounds; ++i) {
        const auto [run, read] = TimeReporting({self, "--read-once", path}, dir.File("ours.out"));
        process.push_back(run);
        cold.push_back(read);
    }
    side.cold = Best(cold);
    side.process = Best(process);
    return side;
}

CSide TimeGemmi(const CBenchTempDir& dir, const std::string& path)
{
    CSide side;
    const std::string output = dir.File("gemmi.out");
    const std::string warmScript = "import gemmi, sys, time\n"
                                   "times = []\n"
                                   "for i in range(" +
                                   std::to_string(kWarmRounds) +
                                   "):\n"
                                   "    t = time.perf_counter()\n"
                                   "    s = gemmi.read_structure(sys.argv[1])\n"
                                   "    atoms = s[0].count_atom_sites()\n"
                                   "    del s\n"
                                   "    times.append(time.perf_counter() - t)\n"
                                   "print(min(times), atoms)\n";
    const std::string coldScript = "import gemmi, sys, time\n"
                                   "t = time.perf_counter()\n"
                                   "s = gemmi.read_structure(sys.argv[1])\n"
                                   "del s\n"
                                   "print(time.perf_counter() - t)\n";
    if (TimeChild({kPython, "-c", warmScript, path}, output) < 0.0)
        return side;
    std::istringstream(ReadText(output)) >> side.warm >> side.atoms;
    std::vector<double> cold;
    std::vector<double> program;
    for (int i = 0; i < kColdRounds; ++i) {
        cold.push_back(TimeReporting({kPython, "-c", coldScript, path}, output).second);
        program.push_back(TimeChild({kGemmi, "contents", path}));
    }
    side.cold = Best(cold);
    side.process = Best(program);
    return side;
}

// The entry, and the copies one after another with one END at the end.
void WriteEntries(const std::string& onePath, const std::string& fourPath)
{
    std::string xyz;
    const std::string entry = MakeBenchPdb(kEntryAtoms, xyz);
    std::ofstream(onePath) << entry;
    const std::string body = entry.substr(0, entry.rfind("END\n"));
    std::string copies;
    for (int i = 0; i < kCopies; ++i)
        copies += body;
    std::ofstream(fourPath) << copies << "END\n";
}

// RDKit's best MolFromPDBFile time in one Python process, with its atom and
// bond counts.
CSide TimeRdkit(const CBenchTempDir& dir, const std::string& path)
{
    CSide side;
    const std::string output = dir.File("rdkit.out");
    const std::string script = "from rdkit import Chem\n"
                               "import sys, time\n"
                               "times = []\n"
                               "for i in range(" +
                               std::to_string(kWarmRounds) +
                               "):\n"
                               "    t = time.perf_counter()\n"
                               "    m = Chem.MolFromPDBFile(sys.argv[1])\n"
                               "    counts = (m.GetNumAtoms(), m.GetNumBonds())\n"
                               "    del m\n"
                               "    times.append(time.perf_counter() - t)\n"
                               "print(min(times), *counts)\n";
    if (TimeChild({kPython, "-c", script, path}, output) >= 0.0)
        std::istringstream(ReadText(output)) >> side.warm >> side.atoms >> side.bonds;
    return side;
}

void PrintRatio(const char* kind, double our, const char* peer, double their, const char* goal)
{
    std::printf("  %-9s ours %8.1f ms, %-5s %8.1f ms, ratio %.2f%s\n", kind, our * 1e3, peer,
                their * 1e3, our / their, goal);
}

// Ours beside gemmi, and beside RDKit when `pRdkit` is given.
bool Report(const char* what, const CSide& ours, const CSide& gemmi, const CSide* pRdkit)
{
    std::printf("%s: atoms ours %ld, gemmi %ld; bonds ours %ld\n", what, ours.atoms, gemmi.atoms,
                ours.bonds);
    PrintRatio("warm", ours.warm, "gemmi", gemmi.warm, "");
    PrintRatio("no bonds", ours.warmWithoutBonds, "gemmi", gemmi.warm, " (goal at most 2)");
    PrintRatio("cold", ours.cold, "gemmi", gemmi.cold, " (goal at most 2)");
    PrintRatio("process", ours.process, "gemmi", gemmi.process, "");
    bool complete = ours.warm > 0.0 && gemmi.warm > 0.0 && ours.warmWithoutBonds > 0.0 &&
                    ours.cold > 0.0 && gemmi.cold > 0.0 && ours.process > 0.0 &&
                    gemmi.process > 0.0 && ours.atoms == gemmi.atoms;
    if (pRdkit != nullptr) {
        std::printf("  RDKit: atoms %ld, bonds %ld\n", pRdkit->atoms, pRdkit->bonds);
        PrintRatio("bonded", ours.warm, "RDKit", pRdkit->warm, " (goal at most 0.3)");
        complete = complete && pRdkit->warm > 0.0 && pRdkit->atoms == ours.atoms;
    }
    return complete;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes the heap has handed out and not taken back (mapped blocks included),
// and the entity arenas' blocks, which come straight from the system.
double HeldBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd + CEntityArena::BlockBytesHeld());
}

// Reads every model as the PDB progress dialog does and keeps them all; the
// number of atoms read, the seconds, and the memory held at the end of the
// read (the file's lines and every model).
std::size_t ReadModels(const std::string& path, double& seconds, double& heldBytes)
{
    const double before = HeldBytes();
    const auto start = Clock::now();
    CStream stream;
    CPDBLines lines;
    if (!stream.OpenFile(path, "r") || !lines.Read(stream))
        return 0;
    std::vector<std::unique_ptr<CFragment>> models;
    std::size_t atoms = 0;
    for (int model = 1, count = 1; model <= count; ++model) {
        CPDBDictionary dictionary;
        CMsgStack messages;
        models.push_back(std::make_unique<CFragment>());
        const int highest = ReadPDB(dictionary, lines, model, *models.back(), messages);
        count = model == 1 ? highest : count;
        atoms += models.back()->m_atoms.size();
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    heldBytes = HeldBytes() - before;
    return atoms;
}

// The median time of several reads of all models, and the largest peak.
CSide TimeOurModels(const std::string& path, double& peakBytes)
{
    CSide side;
    std::vector<double> times;
    peakBytes = 0.0;
    for (int round = 0; round < kModelRounds; ++round) {
        double seconds = 0.0;
        double peak = 0.0;
        side.atoms = static_cast<long>(ReadModels(path, seconds, peak));
        times.push_back(seconds);
        peakBytes = std::max(peakBytes, peak);
    }
    side.warm = Median(times);
    return side;
}

// gemmi's median read_structure time in one Python process, its atom count,
// and the memory the reads added to the process's peak (from its own
// high-water mark: getrusage would start from this process's peak).
CSide TimeGemmiModels(const CBenchTempDir& dir, const std::string& path, double& peakBytes)
{
    CSide side;
    const std::string output = dir.File("gemmi-models.out");
    const std::string script = "import gemmi, sys, time\n"
                               "def peak():\n"
                               "    for line in open('/proc/self/status'):\n"
                               "        if line.startswith('VmHWM:'):\n"
                               "            return 1024 * int(line.split()[1])\n"
                               "m = peak()\n"
                               "times = []\n"
                               "for i in range(" +
                               std::to_string(kModelRounds) +
                               "):\n"
                               "    t = time.perf_counter()\n"
                               "    s = gemmi.read_structure(sys.argv[1])\n"
                               "    times.append(time.perf_counter() - t)\n"
                               "    atoms = sum(model.count_atom_sites() for model in s)\n"
                               "    del s\n"
                               "times.sort()\n"
                               "print(times[len(times) // 2], atoms, peak() - m)\n";
    peakBytes = -1.0;
    if (TimeChild({kPython, "-c", script, path}, output) >= 0.0)
        std::istringstream(ReadText(output)) >> side.warm >> side.atoms >> peakBytes;
    return side;
}

// The generated entry as `models` models, its CONECT records once after
// them, as NMR entries keep them.
std::string MakeModelFile(int models)
{
    std::string xyz;
    std::istringstream entry(MakeBenchPdb(kNmrModelAtoms, xyz));
    std::string header = "HEADER    BENCHMARK MODELS\n";
    std::string atoms;
    std::string conect;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("HETATM", 0) == 0 || line.rfind("ATOM", 0) == 0)
            atoms += line + "\n";
        else if (line.rfind("HET", 0) == 0)
            header += line + "\n";
        else if (line.rfind("CONECT", 0) == 0)
            conect += line + "\n";
    }
    std::string text = header;
    for (int model = 1; model <= models; ++model)
        text += "MODEL     " + std::to_string(model) + "\n" + atoms + "TER\nENDMDL\n";
    return text + conect + "END\n";
}

// `models` models of one sodium ion each.
std::string MakeOneAtomModels(int models)
{
    std::string text = "HEADER    BENCHMARK ONE-ATOM MODELS\n";
    for (int model = 1; model <= models; ++model) {
        AppendFormat(text, "MODEL     %4d\n", model);
        AppendFormat(text,
                     "HETATM    1 NA    NA A   1    %8.3f%8.3f%8.3f  1.00  0.00          NA\n",
                     0.001 * (model % 1000), 1.0, 2.0);
        text += "ENDMDL\n";
    }
    return text + "END\n";
}

bool CompareNmrModels(const CBenchTempDir& dir)
{
    const std::string path = dir.File("models.pdb");
    std::ofstream(path) << MakeModelFile(kNmrModels);
    double ourPeak = 0.0;
    double gemmiPeak = 0.0;
    const CSide ours = TimeOurModels(path, ourPeak);
    const CSide gemmi = TimeGemmiModels(dir, path, gemmiPeak);
    const double atoms = static_cast<double>(ours.atoms);
    std::printf("%d models of %d atoms: atoms ours %ld, gemmi %ld\n", kNmrModels, kNmrModelAtoms,
                ours.atoms, gemmi.atoms);
    std::printf("  read     ours %8.1f ms, gemmi %8.1f ms, ratio %.2f (goal at most 1.5)\n",
                ours.warm * 1e3, gemmi.warm * 1e3, ours.warm / gemmi.warm);
    std::printf("  memory   ours %8.1f MiB held, gemmi %8.1f MiB added at its peak (%.0f and %.0f "
                "bytes an atom)\n",
                ourPeak / (1 << 20), gemmiPeak / (1 << 20), ourPeak / atoms, gemmiPeak / atoms);
    return ours.warm > 0.0 && gemmi.warm > 0.0 && ours.atoms == gemmi.atoms;
}

bool GrowModelCounts(const CBenchTempDir& dir, int upTo)
{
    double previousSeconds = 0.0;
    double previousBytes = 0.0;
    double firstSeconds = 0.0;
    int doublings = 0;
    for (int models = 2000; models <= upTo; models *= 2) {
        const std::string path = dir.File("one-atom.pdb");
        std::ofstream(path) << MakeOneAtomModels(models);
        double peakBytes = 0.0;
        const CSide ours = TimeOurModels(path, peakBytes);
        if (ours.atoms != models)
            return false;
        std::printf("%6d one-atom models: %7.1f ms, %6.1f MiB held", models, ours.warm * 1e3,
                    peakBytes / (1 << 20));
        if (previousSeconds > 0.0)
            std::printf("; per doubling: time %.2f, memory %.2f", ours.warm / previousSeconds,
                        peakBytes / previousBytes);
        std::printf("\n");
        firstSeconds = previousSeconds > 0.0 ? firstSeconds : ours.warm;
        doublings += previousSeconds > 0.0 ? 1 : 0;
        previousSeconds = ours.warm;
        previousBytes = peakBytes;
    }
    if (doublings > 0)
        std::printf("  time per doubling over the series: %.2f (goal at most 2.2)\n",
                    std::pow(previousSeconds / firstSeconds, 1.0 / doublings));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read-once") {
        const auto start = Clock::now();
        const CCounts counts = ReadOnce(argv[2]);
        std::printf("%.9f\n", std::chrono::duration<double>(Clock::now() - start).count());
        return counts.atoms > 0 ? 0 : 1;
    }

    CBenchTempDir dir;
    if (dir.Path().empty()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    const std::string self = "/proc/self/exe";
    std::array<char, 4096> selfPath{};
    const ssize_t length = readlink(self.c_str(), selfPath.data(), selfPath.size() - 1);
    if (length <= 0) {
        std::fprintf(stderr, "cannot find this program\n");
        return 1;
    }
    const std::string program(selfPath.data(), static_cast<std::size_t>(length));
    const std::string one = dir.File("entry.pdb");
    const std::string four = dir.File("four.pdb");
    WriteEntries(one, four);
    bool complete = true;
    const CSide rdkit = TimeRdkit(dir, one);
    complete =
        Report("22,000-atom entry", TimeOurs(dir, program, one), TimeGemmi(dir, one), &rdkit) &&
        complete;
    complete = Report("four copies", TimeOurs(dir, program, four), TimeGemmi(dir, four), nullptr) &&
               complete;
    complete = CompareNmrModels(dir) && complete;
    int modelsUpTo = 16000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--models-up-to")
            modelsUpTo = std::atoi(argv[i + 1]);
    complete = GrowModelCounts(dir, modelsUpTo) && complete;
    if (!complete) {
        std::fprintf(stderr, "a run failed: are gemmi (/usr/bin/gemmi, python3-gemmi) and "
                             "python3-rdkit installed?\n");
        return 1;
    }
    return 0;
}
