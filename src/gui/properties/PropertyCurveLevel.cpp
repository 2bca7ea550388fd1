/*
 * Puts a curve pane and an axis pane into two tabs; Update refills both before it chooses the one
 * in front.
 */
#include "gui/properties/PropertyCurveLevel.h"

#include "gui/properties/PropertyAxisPane.h"
#include "gui/properties/PropertyCurvePane.h"

#include <QTabWidget>
#include <QVBoxLayout>

CPropertyCurveLevel::CPropertyCurveLevel()
{
    m_pTabs = new QTabWidget(this);
    m_pCurvePane = new CPropertyCurvePane(this);
    m_pAxisPane = new CPropertyAxisPane("Curve", this);
    m_pTabs->addTab(m_pCurvePane, tr("Curve"));
    m_pTabs->addTab(m_pAxisPane, tr("Scale"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pTabs);
}

void CPropertyCurveLevel::Update()
{
    m_pCurvePane->Update();
    m_pAxisPane->Update();
    // The cast gives the conditional a common type, since the two pane pointers have none that the
    // compiler would find itself.
    m_pTabs->setCurrentWidget(m_pAxisPane->EditDepth() != 0 ? static_cast<QWidget*>(m_pAxisPane)
                                                            : m_pCurvePane);
}
