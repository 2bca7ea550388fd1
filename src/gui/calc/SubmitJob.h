#pragma once

// The submission object: hands calculation requests to the long-lived submit
// helper "qv_submit" in the directory named by QUOR_SUBMIT.  The helper reads
// the requests on its standard input and may answer on its standard output
// (the two descriptors it is given as arguments: "0" and "1").  Without that
// helper it stays idle and every launch fails quietly.
#include <QObject>

class QProcess;

class CSubmitJob : public QObject
{
    Q_OBJECT

public:
    CSubmitJob();
    // Closes the helper's input, so that it ends, and waits a moment for it.
    ~CSubmitJob() override;

    bool IsRunning() const { return m_running; }
    // Launches the current document's calculation; false when the helper is
    // not running, QUOR_SUBMIT is unset or there is no current document.
    // The request is the program "DodEziDaza" of the QUOR_SUBMIT directory
    // and its arguments (document path, this process's id, the port), each
    // ended by a NUL byte, with an empty argument ending the request: no
    // argument text can split or extend it.
    bool RunMac(int port);

private:
    QProcess* m_pHelper = nullptr; // child of this object; null without QUOR_SUBMIT
    bool m_running = false;
};
