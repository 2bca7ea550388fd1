/*
 * Creates the labels, the combo and the layouts of the peptide page on a host widget, then gives
 * them their texts. The widgets are children of the host, which therefore deletes them; the form's
 * pointers own nothing. setupUi has to run before anything reads those pointers, and it ends by
 * calling retranslateUi, which can also be called again by itself.
 */
#include "gui/properties/PropertyPeptideLevelForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

void PropertyPeptideLevel::setupUi(QWidget* pHost)
{
    // A name the host already has is kept.
    if (pHost->objectName().isEmpty())
        pHost->setObjectName("PropertyPeptideLevel");
    pHost->resize(400, 300);
    vboxLayout = new QVBoxLayout(pHost);
    vboxLayout->setObjectName("vboxLayout");
    m_pTypeStatic = new QLabel(pHost);
    m_pTypeStatic->setObjectName("m_pTypeStatic");
    vboxLayout->addWidget(m_pTypeStatic);
    m_pAlphaCarbonStatic = new QLabel(pHost);
    m_pAlphaCarbonStatic->setObjectName("m_pAlphaCarbonStatic");
    vboxLayout->addWidget(m_pAlphaCarbonStatic);
    // This expanding spacer and its twin below the combo row share the spare height, which keeps
    // the row between them.
    vboxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The row is made without a parent; addLayout further down hands it to the vertical layout.
    hboxLayout = new QHBoxLayout();
    hboxLayout->setContentsMargins(0, 0, 0, 0);
    hboxLayout->setObjectName("hboxLayout");
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pSecondaryLabel = new QLabel(pHost);
    m_pSecondaryLabel->setObjectName("m_pSecondaryLabel");
    m_pSecondaryLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    hboxLayout->addWidget(m_pSecondaryLabel);
    m_pSecondaryCombo = new QComboBox(pHost);
    m_pSecondaryCombo->setObjectName("m_pSecondaryCombo");
    hboxLayout->addWidget(m_pSecondaryCombo);
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vboxLayout->addLayout(hboxLayout);
    vboxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // This comes last because it writes to the labels and the combo created above.
    retranslateUi(pHost);
}

void PropertyPeptideLevel::retranslateUi(QWidget* pHost)
{
    pHost->setWindowTitle(QCoreApplication::translate("PropertyPeptideLevel", "Form"));
    m_pTypeStatic->setText(QCoreApplication::translate("PropertyPeptideLevel", "Type:"));
    m_pAlphaCarbonStatic->setText(
        QCoreApplication::translate("PropertyPeptideLevel", "Alpha Carbon:"));
    m_pSecondaryLabel->setText(QCoreApplication::translate("PropertyPeptideLevel", "Secondary"));
    // Clearing first keeps a repeated call from doubling the items. It also loses the current
    // choice, which the page's next Update sets again.
    m_pSecondaryCombo->clear();
    // The order is part of the data: the page stores the row as the residue's code, so "helix"
    // must stay 1 and "turn" 3.
    for (const char* item : {"<none>", "helix", "beta sheet", "turn"})
        m_pSecondaryCombo->addItem(QCoreApplication::translate("PropertyPeptideLevel", item));
}

} // namespace Ui
