#include "gui/calc/GUIMessageServer.h"

#include "core/storage/DebugLog.h"

#include <QHostAddress>

#include <cstdio>

CGUIMessageServer::CGUIMessageServer()
{
    // Jobs of this user on this machine report here; nobody else may.
    if (!listen(QHostAddress::LocalHost, 0))
        std::fprintf(stderr, "CGUIMessageServer: cannot listen: %s\n",
                     errorString().toUtf8().constData());
    DebugLog("CGUIMessageServer: port allocated to the GUI was %d\n", int(serverPort()));
    ConnectToMonitor();
}

int CGUIMessageServer::GetMonitorPort()
{
    if (m_monitorPort <= 0) {
        DebugLog("GetMonitorPort: port is invalid, looking for valid port\n");
        ConnectToMonitor();
    }
    return m_monitorPort;
}

void CGUIMessageServer::ConnectToMonitor()
{
    // TODO: register with the job monitor daemon once job control exists; until
    // then the port the monitor would be told is our own.
    m_monitorPort = isListening() ? int(serverPort()) : 0;
}
