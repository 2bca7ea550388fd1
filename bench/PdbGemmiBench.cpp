// PDB reading beside gemmi on the same generated entry: 22,000 atoms, and
// four copies of it one after another (88,000 atoms).  Each time covers
// reading the file into a structure and freeing it again.
// Each is the best of several runs, as the machine may be shared.
// - Warm: repeated reads in one process (ours here, gemmi's
//   read_structure in one Python process).
// - Cold: the first read in a fresh process, timed inside that process: ours
//   is this program run with "--read-once <file>", gemmi's a fresh
//   `python3 -c 'import gemmi; ...'` that times read_structure after the
//   import.
// - Process: a fresh process from spawn to exit, ours beside the `gemmi
//   contents` program (which also sums up what it read).
// Prints the times and the ratios ours / gemmi (goal: at most 2 for warm and
// cold).  A plain main; gemmi is /usr/bin/gemmi and Debian's /usr/bin/python3
// with its gemmi module.  A missing gemmi fails the run.

#include "BenchPdb.h"
#include "BenchTempDir.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Fragment.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Reads the file as the document import does; the number of atoms read.
std::size_t ReadOnce(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return 0;
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    (void)ReadPDB(dictionary, stream, 1, fragment, messages);
    return fragment.m_atoms.size();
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
    double cold = -1.0;
    double process = -1.0;
    long atoms = -1;
};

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
    std::vector<double> warm;
    for (int i = 0; i < kWarmRounds; ++i) {
        const auto start = Clock::now();
        side.atoms = static_cast<long>(ReadOnce(path));
        warm.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    side.warm = Best(warm);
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
                                   "times.sort()\n"
                                   "print(times[len(times) // 2], atoms)\n";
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

bool Report(const char* what, const CSide& ours, const CSide& gemmi)
{
    const auto line = [](const char* kind, double our, double their) {
        std::printf("  %-8s ours %8.1f ms, gemmi %8.1f ms, ratio %.2f\n", kind, our * 1e3,
                    their * 1e3, our / their);
    };
    std::printf("%s: atoms ours %ld, gemmi %ld\n", what, ours.atoms, gemmi.atoms);
    line("warm", ours.warm, gemmi.warm);
    line("cold", ours.cold, gemmi.cold);
    line("process", ours.process, gemmi.process);
    return ours.warm > 0.0 && gemmi.warm > 0.0 && ours.cold > 0.0 && gemmi.cold > 0.0 &&
           ours.process > 0.0 && gemmi.process > 0.0 && ours.atoms == gemmi.atoms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read-once") {
        const auto start = Clock::now();
        const std::size_t atoms = ReadOnce(argv[2]);
        std::printf("%.9f\n", std::chrono::duration<double>(Clock::now() - start).count());
        return atoms > 0 ? 0 : 1;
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
    complete =
        Report("22,000-atom entry", TimeOurs(dir, program, one), TimeGemmi(dir, one)) && complete;
    complete =
        Report("four copies", TimeOurs(dir, program, four), TimeGemmi(dir, four)) && complete;
    if (!complete) {
        std::fprintf(stderr, "a run failed: is gemmi (/usr/bin/gemmi, python3-gemmi) installed?\n");
        return 1;
    }
    return 0;
}
