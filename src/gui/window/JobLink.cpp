#include "gui/window/JobLink.h"

#include "core/storage/DebugLog.h"
#include "gui/calc/GUIMessageServer.h"
#include "gui/calc/SubmitJob.h"
#include "gui/calc/SubmitQuorvat.h"

#include <QString>
#include <QTimer>

namespace {
constexpr int kPollIntervalMs = 3000;
}

CJobLink::CJobLink(QObject& owner) : m_pPollTimer(new QTimer(&owner))
{
    // Made in this order and let go in the order the members are declared:
    // the helper goes before the server it reports through.
    m_pMessageServer = std::make_unique<CGUIMessageServer>();
    m_pSubmitQuorvat = std::make_unique<CSubmitQuorvat>();
    m_pSubmitJob = std::make_unique<CSubmitJob>();
}

CJobLink::~CJobLink() = default;

void CJobLink::StartPolling()
{
    m_pPollTimer->start(kPollIntervalMs);
}

bool CJobLink::LaunchSaved()
{
    const std::string host = std::move(m_submitHost);
    m_submitHost.clear();
    if (host.empty()) {
        DebugLog("HandleSubmitLaunch: launching here\n");
        return m_pSubmitJob->RunMac(m_pMessageServer->GetMonitorPort());
    }
    DebugLog("HandleSubmitLaunch: launching on %s\n", host.c_str());
    return m_pSubmitJob->Submit(QString::fromStdString(host)) == 1;
}
