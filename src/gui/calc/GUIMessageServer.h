#pragma once

// The local server through which the job monitor reports to the GUI.  It
// listens on the loopback address only, on a port the system chooses.
#include <QTcpServer>

class CGUIMessageServer : public QTcpServer
{
    Q_OBJECT

public:
    CGUIMessageServer();

    // The port registered with the job monitor; 0 when listening failed.
    int GetMonitorPort();

private:
    void ConnectToMonitor();

    int m_monitorPort = 0;
};
