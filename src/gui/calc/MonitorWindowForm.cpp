/*
 * Builds the label and the tree view in a vertical layout on the host widget, which owns them as
 * its children, and gives them placeholder texts.
 */
#include "gui/calc/MonitorWindowForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

void MonitorWindowClass::setupUi(QWidget* pHost)
{
    if (pHost->objectName().isEmpty())
        pHost->setObjectName("MonitorWindowClass");
    pHost->resize(722, 238);
    vboxLayout = new QVBoxLayout(pHost);
    vboxLayout->setObjectName("vboxLayout");
    m_pStatusLabel = new QLabel(pHost);
    m_pStatusLabel->setObjectName("m_pStatusLabel");
    vboxLayout->addWidget(m_pStatusLabel);
    m_pTreeView = new QTreeView(pHost);
    m_pTreeView->setObjectName("m_pTreeView");
    vboxLayout->addWidget(m_pTreeView);
    // Sets the label's text, so the label must exist by now.
    retranslateUi(pHost);
    // Matches slots to children by object name, so it comes after the names are set.
    QMetaObject::connectSlotsByName(pHost);
}

void MonitorWindowClass::retranslateUi(QWidget* pHost)
{
    pHost->setWindowTitle(QCoreApplication::translate("MonitorWindowClass", "Form"));
    m_pStatusLabel->setText(QCoreApplication::translate("MonitorWindowClass", "TextLabel"));
}

} // namespace Ui
