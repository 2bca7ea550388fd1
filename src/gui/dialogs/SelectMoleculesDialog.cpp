#include "gui/dialogs/SelectMoleculesDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kStretch = 10;

// The layout between two stretches, so that it stays centred.
QHBoxLayout* Centred(QLayout* pInner)
{
    auto* pRow = new QHBoxLayout;
    pRow->addStretch(kStretch);
    pRow->addLayout(pInner);
    pRow->addStretch(kStretch);
    return pRow;
}

} // namespace

CSelectMoleculesDialog::CSelectMoleculesDialog(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(tr("Select molecules"));
    m_pAll = new QRadioButton(tr("Write all molecules"), this);
    m_pCurrent = new QRadioButton(tr("Write current molecule"), this);
    m_pAll->setChecked(true);
    auto* pOk = new QPushButton(tr("OK"), this);
    auto* pCancel = new QPushButton(tr("Cancel"), this);
    pOk->setDefault(true);
    connect(pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* pChoices = new QVBoxLayout;
    pChoices->addWidget(m_pAll);
    pChoices->addWidget(m_pCurrent);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(Centred(pChoices));
    pLayout->addLayout(Centred(pButtons));
}

bool CSelectMoleculesDialog::WriteAll() const
{
    return m_pAll->isChecked();
}
