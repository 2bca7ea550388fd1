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
//   read_structure in one Python process that waits for a word before each
//   read, so that its reads and ours alternate in the same minutes: the
//   first read in each process apart, then the medians of the alternated
//   reads, wall and processor time (goal: at most 1.5x), with the memory our
//   read holds (the lines and the models) beside what gemmi's read adds to
//   its process's peak, and where our held bytes go;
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
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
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
constexpr int kModelRounds = 5; // each size of the one-atom series
// Reads of the 60-model entry on each side before the alternated ones: the
// first ones grow the process's heap (and ours fill fresh arena blocks).
constexpr int kNmrWarmUps = 3;
constexpr int kNmrRounds = 9;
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

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// One read of every model, kept until it is dropped.
struct CModelsRead
{
    std::unique_ptr<CPDBLines> pLines;
    std::vector<std::unique_ptr<CFragment>> models;
    std::size_t atoms = 0;
    double seconds = 0.0;
    double processSeconds = 0.0;
    double heldBytes = 0.0;  // the lines and every model
    double linesBytes = 0.0; // the lines alone
};

// Reads every model as the PDB progress dialog does and keeps them all; the
// number of atoms read, the seconds, and the memory held at the end of the
// read (the file's lines and every model).  The freeing is left out of the
// times, as gemmi's side leaves it out.
CModelsRead ReadModels(const std::string& path)
{
    CModelsRead read;
    const double before = HeldBytes();
    const auto start = Clock::now();
    const double startProcess = ProcessSeconds();
    CStream stream;
    read.pLines = std::make_unique<CPDBLines>();
    if (!stream.OpenFile(path, "r") || !read.pLines->Read(stream))
        return read;
    read.linesBytes = HeldBytes() - before;
    for (int model = 1, count = 1; model <= count; ++model) {
        CPDBDictionary dictionary;
        CMsgStack messages;
        read.models.push_back(std::make_unique<CFragment>());
        const int highest = ReadPDB(dictionary, *read.pLines, model, *read.models.back(), messages);
        count = model == 1 ? highest : count;
        read.atoms += read.models.back()->m_atoms.size();
    }
    read.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    read.processSeconds = ProcessSeconds() - startProcess;
    read.heldBytes = HeldBytes() - before;
    return read;
}

// The median time of several reads of all models, and the largest memory held.
CSide TimeOurModels(const std::string& path, double& peakBytes)
{
    CSide side;
    std::vector<double> times;
    peakBytes = 0.0;
    for (int round = 0; round < kModelRounds; ++round) {
        const CModelsRead read = ReadModels(path);
        side.atoms = static_cast<long>(read.atoms);
        times.push_back(read.seconds);
        peakBytes = std::max(peakBytes, read.heldBytes);
    }
    side.warm = Median(times);
    return side;
}

// gemmi's read_structure in a Python process of its own that reads the file
// each time it is sent a line, and answers with the wall and processor
// seconds of the read, the atoms read and the memory its reads have added to
// the process's peak so far (from its own high-water mark: getrusage would
// start from this process's peak).
class CGemmiModels
{
public:
    struct CRead
    {
        double seconds = -1.0;
        double processSeconds = -1.0;
        long atoms = -1;
        double peakBytes = -1.0;
    };

    explicit CGemmiModels(const std::string& path)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0)
            return;
        if (pipe(fromChild) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string script = "import gemmi, sys, time\n"
                                   "def peak():\n"
                                   "    for line in open('/proc/self/status'):\n"
                                   "        if line.startswith('VmHWM:'):\n"
                                   "            return 1024 * int(line.split()[1])\n"
                                   "m = peak()\n"
                                   "for request in sys.stdin:\n"
                                   "    t = time.perf_counter()\n"
                                   "    c = time.process_time()\n"
                                   "    s = gemmi.read_structure(sys.argv[1])\n"
                                   "    t = time.perf_counter() - t\n"
                                   "    c = time.process_time() - c\n"
                                   "    atoms = sum(model.count_atom_sites() for model in s)\n"
                                   "    del s\n"
                                   "    print(t, c, atoms, peak() - m, flush=True)\n";
        std::vector<std::string> argv = {kPython, "-c", script, path};
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        const bool spawned =
            posix_spawn(&m_pid, kPython, &actions, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_pRequests = fdopen(toChild[1], "w");
        m_pAnswers = fdopen(fromChild[0], "r");
        if (!spawned)
            m_pid = -1;
    }
    CGemmiModels(const CGemmiModels&) = delete;
    CGemmiModels& operator=(const CGemmiModels&) = delete;
    // Ends the process: its input ends, so does its loop.
    ~CGemmiModels()
    {
        if (m_pRequests != nullptr)
            std::fclose(m_pRequests);
        if (m_pAnswers != nullptr)
            std::fclose(m_pAnswers);
        int status = 0;
        if (m_pid > 0)
            (void)waitpid(m_pid, &status, 0);
    }

    // One read; negative fields when the process failed.
    CRead Read()
    {
        CRead read;
        if (m_pid <= 0 || m_pRequests == nullptr || m_pAnswers == nullptr)
            return read;
        if (std::fputs("read\n", m_pRequests) < 0 || std::fflush(m_pRequests) != 0)
            return read;
        if (std::fscanf(m_pAnswers, "%lf %lf %ld %lf", &read.seconds, &read.processSeconds,
                        &read.atoms, &read.peakBytes) != 4)
            return CRead();
        return read;
    }

private:
    pid_t m_pid = -1;
    std::FILE* m_pRequests = nullptr;
    std::FILE* m_pAnswers = nullptr;
};

// glibc's room for a heap block of `bytes` on a 64-bit system: its size
// and a word, in 16-byte steps, at least 32.
double HeapChunk(std::size_t bytes)
{
    return bytes == 0 ? 0.0
                      : static_cast<double>(std::max<std::size_t>(32, (bytes + 8 + 15) / 16 * 16));
}

// Where the bytes of a read of all models go.
struct CHeldBytes
{
    struct CKind
    {
        const char* name;
        std::size_t count = 0;
        double bytes = 0.0;
    };
    std::array<CKind, 4> entities{{{"atoms"}, {"bonds"}, {"residues"}, {"other entities"}}};
    double arenaRoom = 0.0;    // the arena room of the entities
    double heapEntities = 0.0; // entities on the heap
    std::size_t names = 0;     // names beyond the holder's own room
    double nameBytes = 0.0;
    double arenaNameRoom = 0.0; // of those, cut from the arena's blocks
    std::size_t lists = 0; // relation lists on the heap
    double listBytes = 0.0;
    std::size_t frames = 0; // bond frames with axes of their own
    double frameBytes = 0.0;
    double fragmentBytes = 0.0;  // the fragments and their lists of entities
    double unusedCapacity = 0.0; // of those lists

    void Add(std::size_t kind, const CEntity& entity)
    {
        const double room = static_cast<double>(CEntityArena::RoomOf(&entity));
        ++entities[kind].count;
        entities[kind].bytes += room;
        (CEntityArena::IsInBlock(&entity) ? arenaRoom : heapEntities) += room;
        if (entity.m_name.InBlock()) {
            ++names;
            nameBytes += static_cast<double>(entity.m_name.BlockRoom());
            if (entity.m_name.BlockInArena())
                arenaNameRoom += static_cast<double>(entity.m_name.BlockRoom());
        }
        for (const CRelationList* pList : {&entity.Parents(), &entity.Children()})
            if (pList->OnHeap()) {
                ++lists;
                listBytes += HeapChunk(pList->capacity() * sizeof(CEntity*));
            }
    }
    template <class TList> void AddList(const TList& list)
    {
        fragmentBytes += HeapChunk(list.capacity() * sizeof(list[0]));
        unusedCapacity += static_cast<double>((list.capacity() - list.size()) * sizeof(list[0]));
    }
    void Add(const CFragment& fragment)
    {
        fragmentBytes += HeapChunk(sizeof(CFragment));
        AddList(fragment.m_atoms);
        AddList(fragment.m_links);
        AddList(fragment.m_metas);
        for (const auto& pAtom : fragment.m_atoms)
            Add(0, *pAtom);
        for (const auto& pLink : fragment.m_links) {
            Add(1, *pLink);
            const CLinkFrame::Kind kind = pLink->FrameKind();
            if (kind != CLinkFrame::Kind::Plain && kind != CLinkFrame::Kind::Identity) {
                ++frames;
                frameBytes +=
                    HeapChunk((kind == CLinkFrame::Kind::Explicit ? 6 : 3) * sizeof(double));
            }
        }
        for (const auto& pMeta : fragment.m_metas) {
            const bool residue = pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE) ||
                                 pMeta->IsClass(QV_HET);
            Add(residue ? 2 : 3, *pMeta);
        }
    }
};

void PrintBytesAnAtom(const char* what, double bytes, double atoms, const char* note = "")
{
    std::printf("    %-34s %8.1f MiB  %6.1f bytes an atom%s\n", what, bytes / (1 << 20),
                bytes / atoms, note);
}

// Where the bytes the read holds go: the objects by kind, the heap blocks
// they hold, the lists, and what holds no object (the arena's room no live
// object takes, the lists' unused capacity).
void PrintHeldBytes(const CModelsRead& read)
{
    CHeldBytes held;
    for (const auto& pModel : read.models)
        held.Add(*pModel);
    const double atoms = static_cast<double>(read.atoms);
    std::printf("  where our held bytes go:\n");
    PrintBytesAnAtom("the file's lines (text, index)", read.linesBytes, atoms);
    for (const CHeldBytes::CKind& kind : held.entities) {
        std::string what = std::to_string(kind.count) + " " + kind.name;
        const double each = kind.count > 0 ? kind.bytes / static_cast<double>(kind.count) : 0.0;
        char note[64];
        std::snprintf(note, sizeof note, " (%.0f bytes each)", each);
        PrintBytesAnAtom(what.c_str(), kind.bytes, atoms, note);
    }
    PrintBytesAnAtom((std::to_string(held.names) + " names' blocks").c_str(), held.nameBytes,
                     atoms);
    PrintBytesAnAtom((std::to_string(held.lists) + " relation lists' heap blocks").c_str(),
                     held.listBytes, atoms);
    PrintBytesAnAtom((std::to_string(held.frames) + " bond frames' heap blocks").c_str(),
                     held.frameBytes, atoms);
    PrintBytesAnAtom("fragments and their entity lists", held.fragmentBytes, atoms);
    PrintBytesAnAtom("  of which unused list capacity", held.unusedCapacity, atoms);
    const double blocks = static_cast<double>(CEntityArena::BlockBytesHeld());
    PrintBytesAnAtom("arena room no live entity takes",
                     blocks - held.arenaRoom - held.arenaNameRoom, atoms);
    const double accounted = read.linesBytes + blocks + held.heapEntities + held.nameBytes -
                             held.arenaNameRoom +
                             held.listBytes + held.frameBytes + held.fragmentBytes;
    PrintBytesAnAtom("the rest of the heap", read.heldBytes - accounted, atoms);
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

// The times of one side: wall and processor seconds of each read.
struct CModelTimes
{
    double first = -1.0; // the first read in the process
    std::vector<double> seconds;
    std::vector<double> processSeconds;
};

void PrintModelTimes(const char* kind, double our, double their, const char* goal = "")
{
    std::printf("  %-15s ours %8.1f ms, gemmi %8.1f ms, ratio %.2f%s\n", kind, our * 1e3,
                their * 1e3, our / their, goal);
}

// Our reads and gemmi's alternate, gemmi's first in every other round, so
// that a spell of load on the machine falls on both sides and neither always
// reads right after the other.  The first reads of each process grow its
// heap; they are printed apart, the medians are of the reads after them.
bool CompareNmrModels(const CBenchTempDir& dir)
{
    const std::string path = dir.File("models.pdb");
    std::ofstream(path) << MakeModelFile(kNmrModels);
    CGemmiModels gemmi(path);
    CModelTimes ours;
    CModelTimes theirs;
    std::vector<double> ratios;
    CModelsRead last;
    double ourPeak = 0.0;
    double gemmiPeak = 0.0;
    long gemmiAtoms = -1;
    bool complete = true;
    for (int round = 0; round < kNmrWarmUps + kNmrRounds; ++round) {
        CGemmiModels::CRead their;
        if (round % 2 == 1)
            their = gemmi.Read();
        CModelsRead read = ReadModels(path);
        if (round % 2 == 0)
            their = gemmi.Read();
        complete = complete && their.seconds > 0.0 && read.seconds > 0.0 &&
                   static_cast<long>(read.atoms) == their.atoms;
        gemmiAtoms = their.atoms;
        ourPeak = std::max(ourPeak, read.heldBytes);
        gemmiPeak = std::max(gemmiPeak, their.peakBytes);
        if (round == 0) {
            ours.first = read.seconds;
            theirs.first = their.seconds;
        } else if (round >= kNmrWarmUps) {
            ours.seconds.push_back(read.seconds);
            ours.processSeconds.push_back(read.processSeconds);
            theirs.seconds.push_back(their.seconds);
            theirs.processSeconds.push_back(their.processSeconds);
            ratios.push_back(read.seconds / their.seconds);
        }
        // The last read is kept for the account of its bytes; the others
        // are freed here, outside the times.
        if (round + 1 == kNmrWarmUps + kNmrRounds)
            last = std::move(read);
    }
    const double atoms = static_cast<double>(last.atoms);
    std::printf("%d models of %d atoms: atoms ours %zu, gemmi %ld\n", kNmrModels, kNmrModelAtoms,
                last.atoms, gemmiAtoms);
    if (!complete || ours.seconds.empty())
        return false;
    PrintModelTimes("first read", ours.first, theirs.first, " (each process's first)");
    std::printf("  medians of %d reads each, alternated, after %d each:\n", kNmrRounds,
                kNmrWarmUps);
    PrintModelTimes("read", Median(ours.seconds), Median(theirs.seconds), " (goal at most 1.5)");
    PrintModelTimes("processor time", Median(ours.processSeconds), Median(theirs.processSeconds));
    std::printf("  ratio of each pair: lowest %.2f, median %.2f, highest %.2f\n",
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("  memory          ours %8.1f MiB held, gemmi %8.1f MiB added at its peak (%.0f "
                "and %.0f bytes an atom)\n",
                ourPeak / (1 << 20), gemmiPeak / (1 << 20), ourPeak / atoms, gemmiPeak / atoms);
    PrintHeldBytes(last);
    return true;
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

    // A gemmi process that dies leaves its pipe without a reader: the write
    // then fails and is reported, rather than ending this program.
    std::signal(SIGPIPE, SIG_IGN);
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
