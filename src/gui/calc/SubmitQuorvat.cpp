/*
 * Watches the registry file "submit_quorvat" under HOME, whose lines describe jobs, and tells the
 * user what became of theirs. PollJobStatus compares the file's time and size with those last
 * seen; on a change TakeEntries removes this user's entries from the file and Report shows them
 * one by one. The documents are then refreshed, even when the file had not changed. ReleaseJobs
 * gives the entries of this process the builder id -1, so that another builder of the same user
 * can take them.
 */
#include "gui/calc/SubmitQuorvat.h"

#include "core/jobfiles/ReplaceLockedFile.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kReleaseLockTries = 202;
constexpr int kMaxMessageLength = 1023;
constexpr int kFieldSeparators = 6;

// Set while a poll runs: the boxes it shows run their own event loops, in
// which the job timer keeps firing.
bool g_polling = false;

// Clears the flag on each way out of PollJobStatus, early returns included; a flag left set would
// stop the polling for good.
class CPollingScope
{
public:
    CPollingScope() { g_polling = true; }
    ~CPollingScope() { g_polling = false; }
    CPollingScope(const CPollingScope&) = delete;
    CPollingScope& operator=(const CPollingScope&) = delete;
};

bool ParseLong(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so an old error would look like a
    // new one. "12x" is refused because end stops at the x.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// The file's lines, each with its line feed; a last line without one is kept
// as it is.
std::vector<std::string> SplitLines(const std::vector<char>& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            // The length includes the line feed, so no line is ever empty and callers can use
            // line.back() unchecked. JoinLines over all the lines gives the original bytes back.
            lines.emplace_back(bytes.data() + start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < bytes.size())
        lines.emplace_back(bytes.data() + start, bytes.size() - start);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

bool IsComment(const std::string& line)
{
    return !line.empty() && line[0] == '#';
}

// The state is compared in any letter case. Whatever is not one of the first three reads as
// failed; for entries that passed IsKnownState that is "error".
std::string StatusText(const CRegistryEntry& entry)
{
    const char* state = entry.m_state.c_str();
    std::string text;
    if (strcasecmp(state, "pending") == 0)
        text = "Job " + entry.m_name + " has been submitted";
    else if (strcasecmp(state, "mesg") == 0)
        text = entry.m_message;
    else if (strcasecmp(state, "completed") == 0)
        text = "Job " + entry.m_name + " has completed";
    else
        text = "Job " + entry.m_name + " has failed\n\n" + entry.m_message;
    if (text.size() > static_cast<size_t>(kMaxMessageLength))
        text.resize(kMaxMessageLength);
    return text;
}

// TakeEntries leaves entries with any other state in the file, since StatusText would call them
// failed.
bool IsKnownState(const std::string& state)
{
    for (const char* known : {"pending", "error", "completed", "mesg"})
        if (strcasecmp(state.c_str(), known) == 0)
            return true;
    return false;
}

void RefreshAllDocuments()
{
    for (int i = 0; i < CQuorSession::DocumentCount(); ++i)
        if (CQuorDoc* pDocument = CQuorSession::GetDocumentAt(i))
            pDocument->UpdateDocument();
}

} // namespace

CSubmitQuorvat::CSubmitQuorvat()
    : m_uid(static_cast<long>(::getuid())), m_pid(static_cast<long>(::getpid())),
      m_clock([] { return std::time(nullptr); }), m_refreshDocuments(&RefreshAllDocuments)
{
    // Polls do nothing until the clock has moved past this second.
    m_lastPoll = m_clock();
    qputenv("BUILDER_PID", QByteArray::number(static_cast<qint64>(m_pid)));
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        std::fputs("quorvat/builder: \n", stderr);
        QApplication::beep();
        CMsgBox box;
        box.ShowMessage(0,
                        "Error, HOME environment variable undefined\n\n"
                        "Program will not be able to monitor submitted jobs",
                        "", 0);
        return;
    }
    m_registryDirectory = QDir(QString::fromUtf8(home)).filePath(".quorvatrc");
    struct stat info = {};
    const std::string path = m_registryDirectory.toStdString() + "/submit_quorvat";
    // The file as found now is the baseline: its entries are not read until its time or size
    // changes, unless m_forceRead is set.
    if (::stat(path.c_str(), &info) == 0) {
        m_mtime = info.st_mtime;
        m_size = static_cast<long long>(info.st_size);
    }
}

int CSubmitQuorvat::ParseRegistryLine(const std::string& line, CRegistryEntry& entry)
{
    std::string body = line;
    if (!body.empty() && body.back() == '\n')
        body.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    // Only the first six colons separate fields, so the message may contain more:
    // "501:water:12:x:4321:error:Disk full: /tmp" has the message "Disk full: /tmp". A line with
    // fewer than six is refused.
    while (static_cast<int>(fields.size()) < kFieldSeparators) {
        const size_t colon = body.find(':', start);
        if (colon == std::string::npos)
            return -1;
        fields.push_back(body.substr(start, colon - start));
        start = colon + 1;
    }
    fields.push_back(body.substr(start));
    if (!ParseLong(fields[0], entry.m_uid) || !ParseLong(fields[4], entry.m_builderPid))
        return -1;
    entry.m_uidText = fields[0];
    entry.m_name = fields[1];
    entry.m_number = fields[2];
    entry.m_text = fields[3];
    entry.m_state = fields[5];
    entry.m_message = fields[6];
    return 0;
}

bool CSubmitQuorvat::IsOurs(const CRegistryEntry& entry, bool anyBuilder) const
{
    // The id -1 marks an entry let go by ReleaseJobs. A poll takes those as well, while
    // ReleaseJobs itself asks only for the entries of this process.
    return entry.m_uid == m_uid &&
           (entry.m_builderPid == m_pid || (anyBuilder && entry.m_builderPid == -1));
}

bool CSubmitQuorvat::RegistryChanged(bool& changed)
{
    struct stat info = {};
    if (m_registryPath.empty() || ::stat(m_registryPath.c_str(), &info) != 0)
        return false;
    // The size is compared too, because two writes within the same second leave the same st_mtime.
    changed = m_forceRead || info.st_mtime != m_mtime ||
              static_cast<long long>(info.st_size) != m_size;
    return true;
}

bool CSubmitQuorvat::TakeEntries(std::vector<CRegistryEntry>& selected)
{
    CLockedFile file;
    // A failed opening leaves m_forceRead and the remembered time and size as they were, so a
    // change is still seen as one by the next poll.
    if (file.Open(m_registryPath, false, false) != 0)
        return false;
    m_forceRead = false;
    m_mtime = file.Status().st_mtime;
    m_size = static_cast<long long>(file.Status().st_size);
    std::vector<char> bytes;
    if (file.ReadAll(bytes) != 0)
        return false;
    std::vector<std::string> kept;
    for (const std::string& line : SplitLines(bytes)) {
        CRegistryEntry entry;
        // A last line without its line feed may be only partly written, so it stays in the file.
        // Comments, malformed lines and other users' entries are kept byte for byte as well.
        if (!IsComment(line) && line.back() == '\n' && ParseRegistryLine(line, entry) == 0 &&
            IsOurs(entry, true) && IsKnownState(entry.m_state))
            selected.push_back(entry);
        else
            kept.push_back(line);
    }
    // With nothing taken out, the file is not rewritten.
    if (selected.empty())
        return true;
    const std::string text = JoinLines(kept);
    if (file.Replace(text.data(), text.size()) != 0) {
        // The entries may still be in the file, so they are not handed on to be reported.
        selected.clear();
        return false;
    }
    return true;
}

void CSubmitQuorvat::Report(const std::vector<CRegistryEntry>& selected) const
{
    for (const CRegistryEntry& entry : selected) {
        QApplication::beep();
        QMessageBox box(QMessageBox::Information, "Job Status",
                        QString::fromUtf8(StatusText(entry).c_str()), QMessageBox::NoButton,
                        CQuorSession::MainWindow());
        box.addButton(QMessageBox::Ok);
        RunModal(box);
    }
}

void CSubmitQuorvat::PollJobStatus()
{
    // Counts the calls, including those that return without polling.
    ++m_pollCount;
    if (g_polling)
        return;
    CPollingScope scope;
    const std::time_t now = m_clock();
    // Allows one poll per second of the clock. If the clock is set back, polling pauses until it
    // has passed the last poll's time again.
    if (now <= m_lastPoll)
        return;
    m_lastPoll = now;
    // The path is built once. Without HOME it stays empty, and RegistryChanged then ends each poll
    // early.
    if (!m_pathBuilt) {
        m_pathBuilt = true;
        if (const char* home = std::getenv("HOME"))
            m_registryPath = std::string(home) + "/.quorvatrc/submit_quorvat";
    }
    bool changed = false;
    if (!RegistryChanged(changed))
        return;
    if (changed) {
        std::vector<CRegistryEntry> selected;
        if (!TakeEntries(selected))
            return;
        Report(selected);
    }
    if (m_refreshDocuments)
        m_refreshDocuments();
}

void CSubmitQuorvat::ReleaseJobs()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr)
        return;
    const std::string path = std::string(home) + "/.quorvatrc/submit_quorvat";
    CLockedFile file;
    // Any value but 0 would do to enter the loop. The loop itself does not pause between attempts,
    // and after 202 failures the registry is left as it is.
    int result = EAGAIN;
    for (int attempt = 0; attempt < kReleaseLockTries && result != 0; ++attempt)
        result = file.Open(path, false, false);
    std::vector<char> bytes;
    if (result != 0 || file.ReadAll(bytes) != 0)
        return;
    std::string text;
    bool released = false;
    for (const std::string& line : SplitLines(bytes)) {
        CRegistryEntry entry;
        // The state is not checked here, so entries with an unknown state are released too.
        if (IsComment(line) || line.back() != '\n' || ParseRegistryLine(line, entry) != 0 ||
            !IsOurs(entry, false)) {
            text += line;
            continue;
        }
        // Only the fifth field changes: "501:water:12:x:4321:pending:" becomes
        // "501:water:12:x:-1:pending:". The user id is written back as the text that was read.
        text += entry.m_uidText + ":" + entry.m_name + ":" + entry.m_number + ":" + entry.m_text +
                ":-1:" + entry.m_state + ":" + entry.m_message + "\n";
        released = true;
    }
    if (released)
        (void)file.Replace(text.data(), text.size());
}
