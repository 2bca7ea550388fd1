#pragma once

// The job-status message travelling to the main window (event 1012): a
// message and its informative text, shown in one application-wide box.
#include <QEvent>
#include <QString>

constexpr int kJobStatusEventType = 1012;

class JobStatusEvent : public QEvent
{
public:
    JobStatusEvent(const QString& message, const QString& informativeText)
        : QEvent(static_cast<QEvent::Type>(kJobStatusEventType)), m_message(message),
          m_informativeText(informativeText)
    {}

    QString m_message;
    QString m_informativeText;
};

// Shows the job-status box (nothing for an empty message); while it is open a
// further message only replaces its texts.
void ShowJobStatusMessage(const QString& message, const QString& informativeText);
