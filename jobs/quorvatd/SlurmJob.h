#pragma once

// A document's list run as a Slurm batch job on one named node: the batch
// script, its submission with sbatch, the registry lines and the watch of
// the job with scontrol until it ends.
#include <string>
#include <vector>

// The text as one word of a POSIX shell: single-quoted, each quote written
// as '\'' so that no character of it (quotes, newlines, "$") is interpreted.
std::string ShellQuoted(const std::string& text);

// "#!/bin/sh" and one line running the command, every word quoted.
std::string BatchScriptText(const std::vector<std::string>& command);

// The state a job is in, from `scontrol show job` output: the first
// "JobState" and "ExitCode" values (they come before any path the output
// shows); both empty when the output names no job.
struct CSlurmJobState
{
    std::string m_state;
    std::string m_exitCode;
};
CSlurmJobState ParseJobState(const std::string& scontrolOutput);

// The registry state of a job that has ended: "completed:" for COMPLETED,
// "error:<state> ExitCode=<code>" for any other end; empty while it may still
// run (pending, running, completing, suspended, requeued ...).
std::string EndedRegistryState(const CSlurmJobState& state);

// The job id that `sbatch --parsable` printed ("<id>" or "<id>;<cluster>");
// empty when it is not one.
std::string ParseSubmittedJobId(const std::string& sbatchOutput);

struct CSlurmSubmission
{
    std::string m_document;
    std::string m_host;
    std::string m_remoteName;
    std::vector<std::string> m_command; // the list runner and its arguments
};

// Writes the batch script (0600) in the private job directory, submits it with
// sbatch and removes it (Slurm keeps its own copy).  The job id, or empty
// with the reason in error.
std::string SubmitToSlurm(const CSlurmSubmission& submission, std::string& error);

// Polls `scontrol show job <id>` until the job has ended and answers the
// registry state to write (see EndedRegistryState).  The wait between looks
// starts at the first interval and doubles up to the longest, so that many
// long jobs do not keep the controller busy.  A job Slurm no longer knows,
// or a controller that stays unreachable for a minute, ends the watch with an
// error.
std::string WatchSlurmJob(const std::string& jobId, int firstIntervalMs, int longestIntervalMs);

// Runs the program (searched on PATH, no shell) and collects its standard
// output; false when it cannot start.  Its standard error stays the caller's,
// or is dropped when quiet.
bool RunCapturing(const std::vector<std::string>& argv, std::string& output, int& exitStatus,
                  bool quiet = false);
