#pragma once

// What the job program tests share: a loopback listener standing in for the
// job monitor, documents of small molecules with a keyword line each, a way
// to read them back, and a child program run with its own environment.
#include "core/calcsettings/EngineKeywords.h"
#include "core/molecule/MolList.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Directory.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include "FileContents.h"
#include "XyzText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jobtest {

using namespace std::chrono_literals;

struct CMessage
{
    std::string m_command;
    std::string m_payload;
};

// Collects the messages sent to its port, one per connection, in the job
// monitor's form ("%s|%ld\n" and the payload) or in the form the monitor
// relays to a front end (a command line and an argument line).
class CMonitorListener
{
public:
    CMonitorListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 64);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CMonitorListener()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    CMonitorListener(const CMonitorListener&) = delete;
    CMonitorListener& operator=(const CMonitorListener&) = delete;

    int Port() const { return m_port; }

    // Runs on each message before its connection is closed: the sender is
    // still waiting for that close, so whatever this does happens before the
    // sender's next step, as the front end's answer to a message may.
    void BeforeClosing(std::function<void(const CMessage&)> action)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_beforeClosing = std::move(action);
    }

    // Forgets what has been received.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
        m_raw.clear();
    }

    std::vector<CMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<std::string> Payloads(const std::string& command)
    {
        std::vector<std::string> payloads;
        for (const CMessage& message : Messages())
            if (message.m_command == command)
                payloads.push_back(message.m_payload);
        return payloads;
    }
    // The monitor rows sent, one a line of a "SETROW" message, in order.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (const std::string& payload : Payloads("SETROW")) {
            std::istringstream lines(payload);
            for (std::string row; std::getline(lines, row);)
                rows.push_back(row);
        }
        return rows;
    }
    // Everything received, one text per connection, as it came.
    std::vector<std::string> Raw()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_raw;
    }
    // Waits (bounded) for a connection that sent exactly the text.
    bool WaitForRaw(const std::string& text, std::chrono::seconds limit = 60s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const std::string& received : Raw())
                if (received == text)
                    return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Waits (bounded) for a message of the command.
    bool WaitFor(const std::string& command, std::chrono::seconds limit = 60s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, limit, [&] {
            for (const CMessage& message : m_messages)
                if (message.m_command == command)
                    return true;
            return false;
        });
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd entry = {m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string bytes;
            char buffer[4096];
            for (;;) {
                pollfd in = {connection, POLLIN, 0};
                if (::poll(&in, 1, 2000) <= 0)
                    break;
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                bytes.append(buffer, static_cast<size_t>(got));
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_raw.push_back(bytes);
            }
            const size_t bar = bytes.find('|');
            const size_t end = bytes.find('\n');
            if (end == std::string::npos) {
                ::close(connection);
                continue;
            }
            // The monitor's form ("%s|%ld\n" and the payload), or the form
            // the monitor relays to a front end: the command line, then its
            // argument line.
            CMessage message{bytes.substr(0, end), bytes.substr(end + 1)};
            if (bar != std::string::npos && bar < end) {
                message.m_command = bytes.substr(0, bar);
                if (std::stol(bytes.substr(bar + 1, end - bar - 1)) !=
                    static_cast<long>(message.m_payload.size()))
                    message.m_command = "BADLENGTH:" + message.m_command;
            }
            std::function<void(const CMessage&)> beforeClosing;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                beforeClosing = m_beforeClosing;
            }
            if (beforeClosing)
                beforeClosing(message);
            ::close(connection);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_messages.push_back(message);
            }
            m_arrived.notify_all();
        }
    }

    int m_listener = -1;
    int m_port = 0;
    bool m_stop = false;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<CMessage> m_messages;
    std::vector<std::string> m_raw;
    std::function<void(const CMessage&)> m_beforeClosing;
};

// One molecule of a test document.
struct CMoleculeFixture
{
    std::string m_name;
    std::string m_xyz;
    std::string m_keywords;
    int m_charge = 0;
    int m_multiplicity = 1;
    // An output text left by an earlier run (empty: none).
    std::string m_earlierOutput;
    // The reason an earlier run failed, its job log (empty: no log).
    std::string m_earlierError;
    // Graphics requests the molecule holds ("VOLUME=DENSITY ... pending").
    std::vector<std::string> m_graphics;
    // The libraries a similarity calculation searches.
    std::vector<std::string> m_alignEntries{};
};

inline const char* const kH2Xyz = "2\nh2\nH 0 0 0\nH 0 0 0.74\n";
inline const char* const kWaterXyz = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

inline void WriteMolecule(CFileHandle& list, const CMoleculeFixture& fixture)
{
    CFileHandle child;
    ASSERT_TRUE(child.OpenOrCreateChild(fixture.m_name, &list));
    CMolecule molecule(fixture.m_name, fixture.m_name);
    ReadXyz(molecule, fixture.m_xyz);
    molecule.m_geometry.m_calculations.SetKeywordLine(fixture.m_keywords);
    molecule.m_geometry.m_calculations.m_charge = fixture.m_charge;
    molecule.m_geometry.m_calculations.m_multiplicity = fixture.m_multiplicity;
    molecule.m_geometry.m_calculations.m_alignEntries = fixture.m_alignEntries;
    constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (size_t i = 0; i < fixture.m_graphics.size(); ++i)
        molecule.m_graphics.AddRequest(fixture.m_graphics[i], "Graphic" + std::to_string(i + 1),
                                       kIdentity);
    if (!fixture.m_earlierOutput.empty()) {
        CMallocPtr<char> pText(static_cast<char*>(std::malloc(fixture.m_earlierOutput.size() + 1)));
        std::memcpy(pText.get(), fixture.m_earlierOutput.c_str(),
                    fixture.m_earlierOutput.size() + 1);
        molecule.m_output.SetData(std::move(pText));
        molecule.m_modified |= 0x20000000; // the output text is to be written
    }
    if (!fixture.m_earlierError.empty())
        molecule.m_jobLog.Add(kJobEngineFailed, fixture.m_earlierError);
    CMsgStack messages;
    ASSERT_NE(molecule.Save(child, messages), 0);
    molecule.ReleaseStorage();
    child.Detach();
}

// The two forms a document is stored in: one compound file, or a folder
// with a sub-folder for each molecule.
enum class EDocumentForm
{
    Compound,
    Folder
};

// A document of the molecules, a compound file unless the folder form is
// asked for, with the in-use marker the front end writes at submission.
inline void WriteListDocument(const std::string& path,
                              const std::vector<CMoleculeFixture>& molecules, bool inUse = true,
                              EDocumentForm form = EDocumentForm::Compound)
{
    {
        CFileHandle document;
        ASSERT_EQ(document.Open(path, "w+", form == EDocumentForm::Folder), OPEN_OK);
        CFileHandle listHandle;
        std::vector<std::string> names;
        CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
        ASSERT_NE(pList, nullptr);
        for (const CMoleculeFixture& fixture : molecules)
            WriteMolecule(*pList, fixture);
        listHandle.Detach();
        if (inUse) {
            CStream marker;
            ASSERT_TRUE(marker.Open("_inuse", "w", &document));
            ASSERT_TRUE(marker.WriteText("Molecule Submitted\n"));
            marker.Close();
        }
        document.Close();
    }
}

// The document's molecules as the front end's reload reads them.
class CLoadedDocument
{
public:
    explicit CLoadedDocument(const std::string& path)
    {
        m_opened = m_list.Open(path, "r");
        CMsgStack messages;
        m_loaded = m_opened && m_list.LoadAll(messages);
    }
    bool IsLoaded() const { return m_loaded; }
    int Count() const { return m_list.Count(); }
    CMolecule* Find(const std::string& name) const
    {
        for (int i = 0; i < m_list.Count(); ++i)
            if (m_list.GetMolecule(i)->m_name == name)
                return m_list.GetMolecule(i);
        return nullptr;
    }
    std::string Output(const std::string& name) const
    {
        CMolecule* pMolecule = Find(name);
        if (pMolecule == nullptr)
            return std::string();
        std::string section = "OUTPUT";
        const char* pText = pMolecule->GetSectionText(section);
        return pText != nullptr ? std::string(pText) : std::string();
    }

private:
    CMolList m_list;
    bool m_opened = false;
    bool m_loaded = false;
};

// The document holds the in-use marker.
inline bool HasInUseMarker(const std::string& path)
{
    // A folder opened for reading tells nothing of the marker.
    if (IsDirectoryDocument(path))
        return CDirectory::IsInUse(path);
    CFileHandle document;
    const int32_t opened = document.Open(path, "r", false);
    document.Close();
    return opened == OPEN_IN_USE;
}

// A program run with the given environment additions (NAME=value); standard
// error goes to `stderrPath`.
class CProgramRun
{
public:
    CProgramRun(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const std::string& stderrPath)
    {
        std::vector<std::string> variables = environment;
        for (char** p = environ; *p != nullptr; ++p) {
            const std::string entry = *p;
            bool replaced = false;
            for (const std::string& added : environment)
                replaced = replaced || entry.compare(0, added.find('=') + 1, added, 0,
                                                     added.find('=') + 1) == 0;
            if (!replaced)
                variables.push_back(entry);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : variables)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        m_spawned =
            ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~CProgramRun()
    {
        if (m_spawned && !m_waited) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    CProgramRun(const CProgramRun&) = delete;
    CProgramRun& operator=(const CProgramRun&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit status; -1 when not started or ended by a signal.
    int Wait()
    {
        if (!m_spawned)
            return -1;
        if (!m_waited) {
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
            m_waited = true;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    // As Wait, but false when the program is still running after limit.
    bool WaitAtMost(std::chrono::seconds limit, int& status)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_spawned && !m_waited && std::chrono::steady_clock::now() < end) {
            if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
                m_waited = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_spawned && !m_waited)
            return false;
        status = Wait();
        return true;
    }

private:
    pid_t m_pid = 0;
    bool m_spawned = false;
    bool m_waited = false;
    int m_status = 0;
};

// Lets the program go on for a moment while `held` keeps its document open
// (a program that gives up on the document at once has ended by then, one
// that waits for it has not), closes the document and waits for the end.
// The exit status; -1 when the program has not ended a minute later.
inline int EndWithTheDocumentLetGo(CProgramRun& run, CFileHandle& held)
{
    int status = -1;
    const bool endedWhileHeld = run.WaitAtMost(1s, status);
    held.Close();
    if (!endedWhileHeld && !run.WaitAtMost(60s, status))
        return -1;
    return status;
}

// Whether an engine program is installed where the runner looks for it.
inline bool EngineInstalled(const char* name)
{
    for (const char* directory : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (::access((std::string(directory) + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The home and runtime directories a runner's run gets below root.
inline void MakeRunDirectories(const std::string& root)
{
    for (const char* sub : {"/home", "/runtime"})
        std::filesystem::create_directories(root + sub);
    ::chmod((root + "/runtime").c_str(), 0700);
}

} // namespace jobtest
