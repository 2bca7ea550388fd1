#pragma once

// The job-status watcher: knows this GUI's process and the user's job
// registry, and is polled by the main window's job timer.
#include <QObject>
#include <QString>

class CSubmitQuorvat : public QObject
{
    Q_OBJECT

public:
    CSubmitQuorvat();

    // Reads the job states recorded for this GUI and tells the user of changes.
    void PollJobStatus();

    const QString& RegistryDirectory() const { return m_registryDirectory; }
    int PollCount() const { return m_pollCount; }

private:
    qint64 m_processId = 0;
    QString m_registryDirectory; // empty without HOME
    int m_pollCount = 0;
};
