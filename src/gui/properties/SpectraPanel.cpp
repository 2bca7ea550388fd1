/*
 * Builds the dock whose one tab shows the IR widget, passes each refresh on to all three spectra
 * widgets, and turns Qt's show and hide events into signals. A free function lets code deep inside
 * a panel attach a message box to it.
 */
#include "gui/properties/SpectraPanel.h"

#include "gui/dialogs/MsgBox.h"
#include "gui/properties/SpectraIRWidget.h"
#include "gui/properties/SpectraNMRWidget.h"
#include "gui/properties/SpectraUVvisWidget.h"

#include <QTabWidget>
#include <QVBoxLayout>

CSpectraPanel::CSpectraPanel(QWidget* pMainWindow)
    : QDockWidget(tr("Spectra"), pMainWindow), m_pIRWidget(new CSpectraIRWidget),
      m_pUVvisWidget(std::make_unique<CSpectraUVvisWidget>()),
      m_pNMRWidget(std::make_unique<CSpectraNMRWidget>())
{
    setObjectName("SpectraPanel");
    auto* pContents = new QWidget(this);
    m_pTabs = new QTabWidget(pContents);
    // The tab widget becomes the IR widget's parent and deletes it. The other two get no parent,
    // so the unique_ptr members own them.
    m_pTabs->addTab(m_pIRWidget, tr("IR"));
    auto* pLayout = new QVBoxLayout(pContents);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pTabs);
    setWidget(pContents);
}

// Defined here because the unique_ptr members need the complete widget types.
CSpectraPanel::~CSpectraPanel() = default;

void CSpectraPanel::UpdateSpectra()
{
    ++m_updateCount;
    m_pIRWidget->Update();
    m_pUVvisWidget->Update();
    m_pNMRWidget->Update();
}

void CSpectraPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    emit shown();
}

void CSpectraPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}

void SetMessageBoxParent(QWidget* pWidget, CMsgBox& box)
{
    // The search starts with the widget itself.
    for (QWidget* pAncestor = pWidget; pAncestor != nullptr;
         pAncestor = pAncestor->parentWidget()) {
        if (auto* pPanel = qobject_cast<CSpectraPanel*>(pAncestor)) {
            box.m_pParent = pPanel;
            return;
        }
    }
}
