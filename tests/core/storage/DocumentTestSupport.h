#pragma once

// Helpers for the document-storage tests: a temporary directory removed with
// everything in it, a child process kept alive until the test ends, and small
// file-system readers.

#include "FileContents.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// A child process that does nothing but wait until the guard goes: it blocks
// reading a pipe whose write end only the parent holds, so it lives exactly as
// long as the guard, without any timing.
class CLiveChild
{
public:
    CLiveChild()
    {
        int fds[2] = {-1, -1};
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[1]);
            char byte = 0;
            while (::read(fds[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        m_writeEnd = fds[1];
    }
    ~CLiveChild()
    {
        if (m_writeEnd >= 0)
            ::close(m_writeEnd);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    CLiveChild(const CLiveChild&) = delete;
    CLiveChild& operator=(const CLiveChild&) = delete;

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_writeEnd = -1;
};

// The id of a process that has ended and been reaped.
inline pid_t DeadProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

inline bool IsFile(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

inline bool IsDir(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline bool Exists(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Short text stands for itself, longer text for its size and a hash, so that
// a failed comparison of whole trees prints little.
inline std::string Digest(const std::string& text)
{
    if (text.size() <= 64)
        return text;
    return std::to_string(text.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>()(text));
}

// Every file below root (relative path to the Digest of its contents;
// directories end in "/"), to compare whole trees.
inline std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = Digest(ReadFileText(it->path().string()));
    }
    return tree;
}

// Open file descriptors of this process, to show that nothing stays open.
inline int CountOpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Sets the process's file-creation mask for one scope.
class CUmaskScope
{
public:
    explicit CUmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~CUmaskScope() { ::umask(m_old); }
    CUmaskScope(const CUmaskScope&) = delete;
    CUmaskScope& operator=(const CUmaskScope&) = delete;

private:
    mode_t m_old;
};
