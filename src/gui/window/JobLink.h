#pragma once

// The main window's link to calculation jobs: the server the jobs and the
// job monitor report to, the helper that launches a saved job here or on a
// remote host, the watcher of the submit status file and the timer that
// polls it.  Made once as the window is built and kept to the end of the
// process, since jobs may report until the last moment.
#include <memory>
#include <string>

class CGUIMessageServer;
class CSubmitJob;
class CSubmitQuorvat;
class QObject;
class QTimer;

class CJobLink
{
public:
    // The poll timer is a child of the owner and starts stopped.
    explicit CJobLink(QObject& owner);
    ~CJobLink();
    CJobLink(const CJobLink&) = delete;
    CJobLink& operator=(const CJobLink&) = delete;

    CSubmitQuorvat& SubmitQuorvat() const { return *m_pSubmitQuorvat; }
    QTimer* PollTimer() const { return m_pPollTimer; }
    // Runs the poll timer every three seconds.
    void StartPolling();

    // The remote host the next launch goes to; empty: this machine.
    void SetSubmitHost(std::string host) { m_submitHost = std::move(host); }
    // Launches the job just saved on the host chosen last, which is then
    // forgotten; true when the launch started.
    bool LaunchSaved();

private:
    QTimer* m_pPollTimer = nullptr; // a child of the owner
    std::unique_ptr<CGUIMessageServer> m_pMessageServer;
    std::unique_ptr<CSubmitJob> m_pSubmitJob;
    std::string m_submitHost;
    std::unique_ptr<CSubmitQuorvat> m_pSubmitQuorvat;
};
