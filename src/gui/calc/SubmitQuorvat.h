#pragma once

// The job-status watcher: puts this GUI's process id into the environment as
// BUILDER_PID (the job programs started later write it into their registry
// entries) and polls the user's job registry, "$HOME/.quorvatrc/
// submit_quorvat", reporting each entry of this GUI once and removing it.
#include <QObject>
#include <QString>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// One registry line "uid:name:number:text:builder pid:state:message".  The
// message is the rest of the line and may hold ":".
struct CRegistryEntry
{
    long m_uid = 0;
    std::string m_uidText;
    std::string m_name;
    std::string m_number;
    std::string m_text;
    long m_builderPid = 0;
    std::string m_state;
    std::string m_message;
};

class CSubmitQuorvat : public QObject
{
    Q_OBJECT

public:
    CSubmitQuorvat();

    // Reads the registry (at most once a second, only when it changed or a
    // previous poll found it locked) and shows this GUI's entries; then every
    // open document checks whether it changed on disk.
    void PollJobStatus();
    // Hands this GUI's entries to any GUI of the user (builder pid -1), so
    // they are still reported after this one is gone.
    void ReleaseJobs();
    // 0, or -1 when the line has fewer than six ":" or a number field is not
    // a number.
    static int ParseRegistryLine(const std::string& line, CRegistryEntry& entry);

    const QString& RegistryDirectory() const { return m_registryDirectory; }
    // How often the job timer called PollJobStatus.
    int PollCount() const { return m_pollCount; }

    // For tests: the clock in seconds, and what refreshes the documents.
    // A new clock also restarts the once-a-second count from its time.
    void SetClock(std::function<std::time_t()> clock)
    {
        m_clock = std::move(clock);
        m_lastPoll = m_clock();
    }
    void SetDocumentRefresh(std::function<void()> refresh) { m_refreshDocuments = std::move(refresh); }

private:
    // False when the file is missing or cannot be examined.
    bool RegistryChanged(bool& changed);
    // Takes this GUI's entries out of the file; false when the file could not
    // be locked or read (the next poll tries again).
    bool TakeEntries(std::vector<CRegistryEntry>& selected);
    bool IsOurs(const CRegistryEntry& entry, bool anyBuilder) const;
    void Report(const std::vector<CRegistryEntry>& selected) const;

    long m_uid = 0;
    long m_pid = 0;
    std::time_t m_lastPoll = 0;
    std::time_t m_mtime = 0;
    long long m_size = 0;
    bool m_forceRead = true;
    bool m_pathBuilt = false;
    int m_pollCount = 0;
    std::string m_registryPath; // empty when HOME was unset at the first poll
    QString m_registryDirectory; // empty without HOME
    std::function<std::time_t()> m_clock;
    std::function<void()> m_refreshDocuments;
};
