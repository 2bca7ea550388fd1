/*
 * Builds the nucleotide page's one label in a vertical layout. The pointers are null until setupUi
 * has run, so it must come before any use of the label.
 */
#include "gui/properties/PropertyNucleotideLevelForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace Ui {

void PropertyNucleotideLevel::setupUi(QWidget* pHost)
{
    if (pHost->objectName().isEmpty())
        pHost->setObjectName("PropertyNucleotideLevel");
    pHost->resize(429, 86);
    vboxLayout = new QVBoxLayout(pHost);
    vboxLayout->setObjectName("vboxLayout");
    m_pTypeStatic = new QLabel(pHost);
    m_pTypeStatic->setObjectName("m_pTypeStatic");
    vboxLayout->addWidget(m_pTypeStatic);
    // The expanding spacer takes the spare height, which keeps the label at the top.
    vboxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Comes last because it writes to the label created above.
    retranslateUi(pHost);
}

void PropertyNucleotideLevel::retranslateUi(QWidget* pHost)
{
    pHost->setWindowTitle(QCoreApplication::translate("PropertyNucleotideLevel", "Form"));
    m_pTypeStatic->setText(QCoreApplication::translate("PropertyNucleotideLevel", "Type:"));
}

} // namespace Ui
