#pragma once

// What the job monitor link and window tests share: a stand-in main window
// that keeps the job-status events posted to it, a debug log of the test's
// own, a private job directory, and pumping the event loop until a condition
// holds.
#include "NullDocumentWindow.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/storage/DebugLog.h"
#include "core/storage/SettingsStore.h"
#include "gui/calc/JobStatusEvent.h"
#include "gui/common/DocumentWindow.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QImage>
#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

class CStatusWindow : public CNullDocumentWindow
{
public:
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Type(kJobStatusEventType)) {
            m_messages << static_cast<JobStatusEvent*>(pEvent)->m_message;
            return true;
        }
        return CDocumentWindow::event(pEvent);
    }
    void UpdateGL() override { ++m_repaints; }

    QStringList m_messages;
    int m_repaints = 0;
};

// Runs the event loop until the condition holds or a generous limit passes.
inline bool PumpUntil(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A private job directory and a debug log, both the test's own.  The debug
// log stays open for the rest of the process (each test runs in its own).
class CJobEnvironment
{
public:
    CJobEnvironment() : m_runtime("XDG_RUNTIME_DIR", m_directory.Path().c_str())
    {
        std::string jobDirectory;
        EnsureTmpDirectory(jobDirectory);
        m_jobDirectory = jobDirectory;
        // The log opens once per process; each environment reads its own part.
        static CTempDir s_logDirectory;
        m_log = s_logDirectory / "debug.log";
        CMemorySettingsStore settings;
        settings.SetValue("VEZevurerDebug", m_log);
        OpenDebugLog(settings);
        m_logStart = ReadFileText(m_log).size();
    }

    const std::string& JobDirectory() const { return m_jobDirectory; }
    std::string Log() const { return ReadFileText(m_log).substr(m_logStart); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

private:
    CTempDir m_directory;
    CEnvironmentGuard m_runtime;
    std::string m_jobDirectory;
    std::string m_log;
    size_t m_logStart = 0;
};
