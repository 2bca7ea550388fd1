#pragma once

// The submission object: hands calculation requests to the long-lived submit
// helper "qv_submit" in the directory named by QUOR_SUBMIT.  Without that
// helper it stays idle and every launch fails quietly.
#include <QObject>

class CSubmitJob : public QObject
{
    Q_OBJECT

public:
    CSubmitJob();

    bool IsRunning() const { return m_running; }
    // Launches the current document's calculation; false when the helper is
    // not running, QUOR_SUBMIT is unset or there is no current document.
    bool RunMac(int port);

private:
    bool m_running = false;
};
