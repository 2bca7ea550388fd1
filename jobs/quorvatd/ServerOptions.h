#pragma once

// The job server's command line, "quorvatd <document> [--host H [--user U]
// --remote-name N]", and the checks made before anything reaches Slurm.
#include <string>

struct CServerOptions
{
    std::string m_document;
    std::string m_host;       // empty: run here
    std::string m_user;       // empty: the submitting user
    std::string m_remoteName; // the Slurm job's name and its output file's stem
};

// False (with a one-line reason) when the arguments do not have the form
// above: the document first, each option once with its value, "--user" and
// "--remote-name" only beside "--host", and "--host" only with a remote name.
bool ParseServerOptions(int argc, const char* const* argv, CServerOptions& options,
                        std::string& error);

// The refusal texts of the checks below.
inline constexpr const char* kInvalidHostMessage = "quorvatd: invalid host name";
inline constexpr const char* kOtherUserMessage = "quorvatd: jobs run only as the submitting user";

// Empty when the options may run; otherwise why not.  The document path must
// be absolute and name an existing document; a host consists of letters,
// digits, ".", "_" and "-"; a user, when given, is the login user (running
// as another needs credentials the server does not take); the remote name
// names a file in the document's directory.
std::string CheckServerOptions(const CServerOptions& options, const std::string& loginUser);

// The user name of the real user id; empty when it cannot be found.
std::string LoginUserName();

// The directory part of a path ("/" for a file at the root).
std::string DirectoryOfPath(const std::string& path);
