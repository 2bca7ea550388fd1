#include "gui/document/DocumentWorkers.h"

void CDocumentWorkers::HoldForMinimizer()
{
    if (m_minimizerHeld)
        return;
    Begin();
    m_minimizerHeld = true;
}

void CDocumentWorkers::ReleaseMinimizer(bool minimizerActive)
{
    if (!m_minimizerHeld || minimizerActive)
        return;
    m_minimizerHeld = false;
    End();
}
