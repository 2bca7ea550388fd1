/*
 * Shows two side-by-side groups of picture radio buttons, one for each kind of chain end, above an
 * OK and Cancel box. The constructor wires the box to accept and reject and checks a default in
 * each group; the choices are then read as 0 or 1 through CTerminus and NTerminus.
 */
#include "gui/builderpanel/TerminateDialog.h"

#include "gui/common/ButtonBoxStyle.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kStretch = 10;

QRadioButton* CapButton(const char* picture)
{
    auto* pButton = new QRadioButton;
    pButton->setIcon(QIcon(QString::fromLatin1(picture)));
    pButton->setIconSize(QSize(40, 20));
    return pButton;
}

// A group of two exclusive choices, the first above the second.
QGroupBox* ChoiceGroup(const QString& title, QRadioButton* pFirst, QRadioButton* pSecond)
{
    // Radio buttons exclude only siblings under the same parent, and the layout makes this group
    // box their parent, so the C and N choices stay independent.
    auto* pGroup = new QGroupBox(title);
    auto* pLayout = new QVBoxLayout(pGroup);
    pLayout->addWidget(pFirst);
    pLayout->addWidget(pSecond);
    return pGroup;
}

} // namespace

CTerminateDialog::CTerminateDialog(QWidget* pParent) : QDialog(pParent)
{
    m_pCO2MinusButton = CapButton(":/images/peptides/terminate/co2minus.png");
    m_pCO2HButton = CapButton(":/images/peptides/terminate/co2h.png");
    m_pNH3PlusButton = CapButton(":/images/peptides/terminate/nh3plus.png");
    m_pNH2Button = CapButton(":/images/peptides/terminate/nh2.png");
    m_pCGroup = ChoiceGroup(tr("C:"), m_pCO2MinusButton, m_pCO2HButton);
    m_pNGroup = ChoiceGroup(tr("N:"), m_pNH3PlusButton, m_pNH2Button);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(m_pCGroup, kStretch);
    pRow->addWidget(m_pNGroup, kStretch);

    m_pButtonBox =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &QDialog::accept);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pRow);
    pLayout->addWidget(m_pButtonBox);

    // One button of each group has to start checked: with none checked, both getters would return
    // 1.
    m_pCO2MinusButton->setChecked(true);
    m_pNH3PlusButton->setChecked(true);
}

void CTerminateDialog::ApplyStyle()
{
    ApplyButtonBoxStyle(*m_pButtonBox);
}

int CTerminateDialog::CTerminus() const
{
    // The pair is exclusive, so testing one button is enough.
    return m_pCO2MinusButton->isChecked() ? 0 : 1;
}

int CTerminateDialog::NTerminus() const
{
    return m_pNH3PlusButton->isChecked() ? 0 : 1;
}
