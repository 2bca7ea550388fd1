/*
 * Builds the two labels of the het page side by side in the host widget, which owns them as their
 * parent.
 */
#include "gui/properties/PropertyHetLevelForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace Ui {

void PropertyHetLevel::setupUi(QWidget* pHost)
{
    if (pHost->objectName().isEmpty())
        pHost->setObjectName("PropertyHetLevel");
    pHost->resize(437, 300);
    hboxLayout = new QHBoxLayout(pHost);
    hboxLayout->setObjectName("hboxLayout");
    m_pNameLabel = new QLabel(pHost);
    m_pNameLabel->setObjectName("m_pNameLabel");
    // The caption keeps its natural width, which leaves the spare width to the name.
    m_pNameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_pNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hboxLayout->addWidget(m_pNameLabel);
    m_pNameStatic = new QLabel(pHost);
    m_pNameStatic->setObjectName("m_pNameStatic");
    m_pNameStatic->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hboxLayout->addWidget(m_pNameStatic);
    // Comes last because it writes to the caption, which must exist by then.
    retranslateUi(pHost);
}

// Can be called again after a language change; it leaves the het name untouched.
void PropertyHetLevel::retranslateUi(QWidget* pHost)
{
    pHost->setWindowTitle(QCoreApplication::translate("PropertyHetLevel", "Form"));
    m_pNameLabel->setText(QCoreApplication::translate("PropertyHetLevel", "Name:"));
}

} // namespace Ui
