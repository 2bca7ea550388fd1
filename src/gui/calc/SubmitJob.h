#pragma once

// The submission object: hands calculation requests to the long-lived submit
// helper "qv_submit" in the directory named by QUOR_SUBMIT.  The helper reads
// the requests on its standard input and may answer on its standard output
// (the two descriptors it is given as arguments: "0" and "1").  Without that
// helper it stays idle and every launch fails quietly.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QProcess;
class CQuorDoc;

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
    // argument text can split or extend it.  A helper that has died is
    // started again, once, and the launch answers false.
    bool RunMac(int port);
    // Hands the current document to the job server "quorvatd" of the
    // QUOR_SUBMIT directory for the host ("user@host" names the user too;
    // empty: this machine) under a remote name that no other submission
    // shares.  1 when the request was written, else 0.
    int Submit(const QString& host);
    // The helper changes to HOME: -1 when HOME is unset (nothing is sent).
    int ChangeToHomeDirectory();
    // The helper changes to this process's working directory: -1 when that
    // cannot be read.
    int ChangeToCurrentDirectory();
    // The helper runs the command, one program of its directory without
    // arguments, from HOME; 0 without a helper, else 1.
    int RunCommand(const QString& command);

    // Looks up the real user's login name into the text; 0, or the system's
    // error number.  Replaceable so that a missing name can be tried.
    using UserNameLookup = std::function<int(std::string&)>;
    static void SetUserNameLookup(UserNameLookup lookup);

private:
    bool StartHelper();
    // Closes the document's storage and writes its in-use marker; false
    // (after the error box) when the marker cannot be written.
    bool MarkDocument(CQuorDoc& document);
    // Writes one request; on a dead helper the helper is started again once.
    bool SendRequest(const QStringList& arguments);
    // The marked document goes back to its unsubmitted state on disk.
    void ReleaseDocument(CQuorDoc& document);

    QProcess* m_pHelper = nullptr; // child of this object; null without QUOR_SUBMIT
    bool m_started = false;        // the helper started once: requests may be sent
    bool m_running = false;
};
