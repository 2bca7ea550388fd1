#include "SlurmJob.h"

#include "ServerOptions.h"

#include "core/jobfiles/JobDirectory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long Slurm may fail to answer for the job before the watch gives up.
constexpr int kSilenceLimitSeconds = 60;

std::string FieldValue(const std::string& text, const std::string& key)
{
    size_t at = 0;
    while ((at = text.find(key + "=", at)) != std::string::npos) {
        // The key must start a word: "JobState=" and not "OldJobState=".
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n' || text[at - 1] == '\t')
            break;
        at += key.size();
    }
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size() + 1;
    const size_t end = text.find_first_of(" \t\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool IsStillActive(const std::string& state)
{
    static const char* const kActive[] = {"PENDING",   "RUNNING",     "CONFIGURING", "COMPLETING",
                                           "SUSPENDED", "REQUEUED",    "REQUEUE_FED", "REQUEUE_HOLD",
                                           "RESIZING",  "SIGNALING",   "STAGE_OUT",   "STOPPED",
                                           "RESV_DEL_HOLD", "SPECIAL_EXIT"};
    for (const char* active : kActive)
        if (state == active)
            return true;
    return false;
}

// The text with "%" doubled: sbatch expands "%j" and the like in file names.
std::string LiteralFilePattern(const std::string& text)
{
    std::string literal;
    for (char c : text) {
        literal += c;
        if (c == '%')
            literal += '%';
    }
    return literal;
}

// The remote name as Slurm's job name: characters other than letters, digits,
// ".", "_" and "-" become "_".  The job name is the only text of the caller's
// that `scontrol show job` prints before JobState and ExitCode, so a name
// like "x JobState=COMPLETED" must not reach it.
std::string SlurmJobName(const std::string& remoteName)
{
    std::string name = remoteName;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    return name;
}

bool WriteAll(int descriptor, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t got = ::write(descriptor, text.data() + written, text.size() - written);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        written += static_cast<size_t>(got);
    }
    return true;
}

// The script in a new private file of the job directory; its path, or empty.
std::string WriteBatchScript(const std::string& text, std::string& error)
{
    std::string directory;
    std::string message;
    const int result = EnsureTmpDirectory(directory, &message);
    if (result != 0) {
        error = message.empty() ? std::strerror(result) : message;
        return std::string();
    }
    std::string path = directory + "/quorvatd.XXXXXX";
    const int descriptor = ::mkstemp(path.data()); // mode 0600
    if (descriptor < 0) {
        error = "cannot create a batch script in " + directory + ": " + std::strerror(errno);
        return std::string();
    }
    const bool written = WriteAll(descriptor, text);
    ::close(descriptor);
    if (!written) {
        ::unlink(path.c_str());
        error = "cannot write the batch script " + path;
        return std::string();
    }
    return path;
}

std::string Trimmed(const std::string& text)
{
    const size_t end = text.find_last_not_of(" \t\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

} // namespace

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string BatchScriptText(const std::vector<std::string>& command)
{
    std::string text = "#!/bin/sh\nexec";
    for (const std::string& word : command)
        text += " " + ShellQuoted(word);
    return text + "\n";
}

CSlurmJobState ParseJobState(const std::string& scontrolOutput)
{
    CSlurmJobState state;
    state.m_state = FieldValue(scontrolOutput, "JobState");
    state.m_exitCode = FieldValue(scontrolOutput, "ExitCode");
    return state;
}

std::string EndedRegistryState(const CSlurmJobState& state)
{
    if (state.m_state.empty() || IsStillActive(state.m_state))
        return std::string();
    if (state.m_state == "COMPLETED")
        return "completed:";
    return "error:" + state.m_state + " ExitCode=" + state.m_exitCode;
}

std::string ParseSubmittedJobId(const std::string& sbatchOutput)
{
    const std::string line = Trimmed(sbatchOutput);
    const std::string id = line.substr(0, line.find(';'));
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return std::string();
    return id;
}

bool RunCapturing(const std::vector<std::string>& argv, std::string& output, int& exitStatus,
                  bool quiet)
{
    output.clear();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (quiet)
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::string SubmitToSlurm(const CSlurmSubmission& submission, std::string& error)
{
    const std::string script = WriteBatchScript(BatchScriptText(submission.m_command), error);
    if (script.empty())
        return std::string();
    const std::string directory = DirectoryOfPath(submission.m_document);
    const std::string output = directory + "/" + LiteralFilePattern(submission.m_remoteName) + ".out";
    const std::vector<std::string> sbatch = {"sbatch",
                                             "--parsable",
                                             "--job-name=" + SlurmJobName(submission.m_remoteName),
                                             "--nodelist=" + submission.m_host,
                                             "--chdir=" + directory,
                                             "--output=" + output,
                                             script};
    std::string printed;
    int status = 0;
    const bool ran = RunCapturing(sbatch, printed, status);
    ::unlink(script.c_str());
    if (!ran) {
        error = "cannot run sbatch";
        return std::string();
    }
    const std::string id = ParseSubmittedJobId(printed);
    if (status != 0 || id.empty())
        error = "sbatch refused the job (exit status " + std::to_string(status) + ")";
    return status == 0 ? id : std::string();
}

std::string WatchSlurmJob(const std::string& jobId, int firstIntervalMs, int longestIntervalMs)
{
    using Clock = std::chrono::steady_clock;
    int intervalMs = firstIntervalMs;
    Clock::time_point lastAnswer = Clock::now();
    for (;;) {
        // The job has only just been handed over: the first look waits too.
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        intervalMs = std::min(intervalMs * 2, longestIntervalMs);
        std::string printed;
        int status = 0;
        const bool ran = RunCapturing({"scontrol", "show", "job", jobId}, printed, status, true);
        const CSlurmJobState state = ParseJobState(printed);
        if (ran && status == 0 && !state.m_state.empty()) {
            lastAnswer = Clock::now();
            const std::string ended = EndedRegistryState(state);
            if (!ended.empty())
                return ended;
        } else if (Clock::now() - lastAnswer > std::chrono::seconds(kSilenceLimitSeconds)) {
            return "error:Slurm no longer reports job " + jobId;
        }
    }
}
