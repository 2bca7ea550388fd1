#pragma once

// The front end's end of the job monitor link.  The server listens on
// 127.0.0.1 on a port the system picks; the job monitor connects to it, one
// message per connection, to report a finished list, have a list opened,
// point a molecule's output at a file or ask the monitor window to refresh.
// When built it finds the user's running monitor or starts one, learns its
// port and registers with a monitor it found already running.
#include <QTcpServer>
#include <QTcpSocket>

#include <string>
#include <sys/types.h>

class CGUIMessageServer : public QTcpServer
{
public:
    explicit CGUIMessageServer(QObject* pParent = nullptr);

    // The monitor's port; while unknown the search (and launch) runs again.
    // -1 when it stays unknown.
    int GetMonitorPort();
    // Finds or starts the monitor and learns its port: 0, -43 when the port
    // could not be learnt or its file rewritten, the registration's result
    // after registering, or the wait's result after a launch.
    int EstablishMonitorConnection();
    // Sends "GUIPID" with this process's id and the server's port; 0 when sent.
    int RegisterFEWithMonitor();

    int GuiPort() const { return guiPort; }

    // The argument-line handlers of the monitor's commands.
    static void unlockList(const std::string& argument);
    static void openList(const std::string& argument);
    static void outputPath(const std::string& argument);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // A running monitor of this user serving our job directory: its pid, or 0.
    int findOrLaunchMonitor();
    // 0 with the found monitor's pid, 1 with the started process's pid, or 0
    // with pid 0 when none was found and the start failed.
    int LaunchMonitor(const std::string& programDirectory, pid_t& pid);
    // The port file's number, or the port of the monitor's listening socket
    // (the file then written anew); -43 on failure.
    int LearnPort(pid_t monitorPid);

    int guiPort = -1;
    int monitorPort = -1;
    // The user whose peers are served, learnt once rather than per message.
    int ownUid = -1;
};

// One connection from the monitor whose message had not all arrived when it
// was accepted: collects the lines until the argument line has ended, then
// acts on them once.
class GUIMessageServerSocket : public QTcpSocket
{
    Q_OBJECT

public:
    // `received`: what the server already read from the connection.
    GUIMessageServerSocket(QObject* pParent, QByteArray received);

public slots:
    void readClient();

private:
    QByteArray m_received;
    bool m_handled = false;
};
