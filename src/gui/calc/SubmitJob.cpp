#include "gui/calc/SubmitJob.h"

#include "gui/shell/QuorSession.h"

#include <cstdlib>

CSubmitJob::CSubmitJob()
{
    // TODO: start "%s/qv_submit" with its two pipes once job control exists;
    // until then no helper runs and the object stays idle.
    m_running = false;
}

bool CSubmitJob::RunMac(int /*port*/)
{
    const char* submitDir = std::getenv("QUOR_SUBMIT");
    if (!m_running || submitDir == nullptr || CQuorSession::CurrentDocument() == nullptr)
        return false;
    return false;
}
