// The cost of a launch through the submit helper and of a remote submission
// through the job server.  First 1,000 launches of a no-op program through a
// copy of "qv_submit" beside 1,000 direct posix_spawns of it (goal: within
// 1.5x).  Then, on a private single-node Slurm cluster started here (root
// only), 50 submissions of a document without molecules through "quorvatd",
// each timed until its "pending" line is in the job registry, beside 50 bare
// "sbatch --wrap true", the two taken in turns (goal: within 1.5x).  A plain main printing ratios.
#include "BenchTempDir.h"
#include "SlurmTestCluster.h"

#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLaunches = 1000;
constexpr int kSubmissions = 50;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

pid_t Spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* pActions = nullptr)
{
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, arguments[0], pActions, nullptr, arguments.data(), environ) != 0)
        return -1;
    return child;
}

int RunAndWait(const std::vector<std::string>& argv)
{
    const pid_t child = Spawn(argv);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double DirectLaunches(const std::string& program)
{
    std::vector<pid_t> children;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kLaunches; ++i)
        children.push_back(Spawn({program}));
    for (pid_t child : children)
        ::waitpid(child, nullptr, 0);
    return Seconds(start);
}

// All launches written to the helper; timed until it has read and started
// every one and ended with its closed pipe.
double HelperLaunches(const std::string& helper, const std::string& program)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    const Clock::time_point start = Clock::now();
    const pid_t child = Spawn({helper, "0", "1"}, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    std::string request = program;
    request += '\0';
    request += '\0';
    for (int i = 0; i < kLaunches; ++i)
        if (::write(pipeEnds[1], request.data(), request.size()) !=
            static_cast<ssize_t>(request.size()))
            return -1.0;
    ::close(pipeEnds[1]);
    ::waitpid(child, nullptr, 0);
    return Seconds(start);
}

void LaunchBenchmark()
{
    CBenchTempDir directory;
    const std::string helper = directory.Path() + "/qv_submit";
    const std::string program = directory.Path() + "/noop";
    std::filesystem::copy_file(QUORVAT_SUBMIT_HELPER, helper);
    std::filesystem::copy_file("/bin/true", program);
    const double direct = DirectLaunches(program);
    const double through = HelperLaunches(helper, program);
    std::printf("%d launches: direct posix_spawn %.3f s, through the helper %.3f s, ratio %.2f "
                "(goal <= 1.5)\n",
                kLaunches, direct, through, through / direct);
    std::fflush(stdout);
}

bool WriteEmptyDocument(const std::string& path)
{
    CFileHandle document;
    if (document.Open(path, "w+", false) != OPEN_OK)
        return false;
    CFileHandle list;
    std::vector<std::string> names;
    const bool made = document.OpenOrCreateMoleculeList(list, names) != nullptr;
    list.Detach();
    document.Close();
    return made;
}

int SubmitBenchmark()
{
    slurmtest::CSlurmTestCluster cluster;
    const std::string error = cluster.Start();
    if (!error.empty()) {
        std::fprintf(stderr, "the test cluster did not start: %s\n", error.c_str());
        return 1;
    }
    CBenchTempDir directory;
    const std::string home = directory.Path() + "/home";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(directory.Path() + "/runtime");
    ::chmod((directory.Path() + "/runtime").c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (directory.Path() + "/runtime").c_str(), 1);
    const std::string document = directory.Path() + "/empty.quorvat";
    if (!WriteEmptyDocument(document)) {
        std::fprintf(stderr, "cannot write %s\n", document.c_str());
        return 1;
    }
    // Taken in turns, so that both meet the same queue and the same watchers.
    double bare = 0.0;
    double served = 0.0;
    for (int i = 0; i < kSubmissions; ++i) {
        Clock::time_point start = Clock::now();
        if (RunAndWait({"/usr/bin/sbatch", "--parsable", "--quiet", "--output=/dev/null", "--wrap",
                        "true"}) != 0)
            return 1;
        bare += Seconds(start);
        start = Clock::now();
        // quorvatd ends once the registry notes the job as pending.
        if (RunAndWait({QUORVAT_JOB_SERVER, document, "--host", "qvnode", "--remote-name",
                        "empty.KV" + std::to_string(i) + ".quorvat"}) != 0)
            return 1;
        served += Seconds(start);
    }
    std::printf("%d submissions: bare sbatch %.3f s, through quorvatd %.3f s, ratio %.2f "
                "(goal <= 1.5)\n",
                kSubmissions, bare, served, served / bare);
    std::fflush(stdout);
    // The queue is dropped (running it is not what is measured) and every
    // watcher writes its job's end before the cluster goes.
    slurmtest::Capture({"scancel", "--user=" + std::to_string(::getuid())});
    const std::string registry = home + "/.quorvatrc/submit_quorvat";
    const bool ended = slurmtest::WaitFor(
        [&] {
            const std::string text = slurmtest::ReadText(registry);
            int lines = 0;
            for (const char* end : {":completed:", ":error:"})
                for (size_t at = 0; (at = text.find(end, at)) != std::string::npos; ++at)
                    ++lines;
            return lines >= kSubmissions;
        },
        std::chrono::seconds(120));
    if (!ended)
        std::fprintf(stderr, "not every watcher saw its job end:\n%s", slurmtest::ReadText(registry).c_str());
    return ended ? 0 : 1;
}

} // namespace

int main()
{
    LaunchBenchmark();
    return SubmitBenchmark();
}
