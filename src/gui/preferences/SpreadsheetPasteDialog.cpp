/*
 * Builds a small dialog with two paste buttons and a Cancel button, and reports the choice as the
 * result code of its modal run. Each paste button ends the run through its own slot, while Cancel
 * goes through QDialog::reject.
 */
#include "gui/preferences/SpreadsheetPasteDialog.h"

#include "gui/common/ButtonBoxStyle.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

CSpreadsheetPasteDialog::CSpreadsheetPasteDialog(QWidget* pParent) : QDialog(pParent, Qt::Sheet)
{
    setObjectName("SpreadsheetPasteDialog");
    setWindowTitle(tr("Sheet Paste"));
    auto* pGroup = new QGroupBox(tr("Paste Action:"), this);
    pGroup->setObjectName("m_pPasteActionGroup");
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    m_pPasteText = new QPushButton(tr("Paste Text"), pGroup);
    m_pPasteText->setObjectName("m_pPasteText");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then choose
    // a paste action by accident.
    m_pPasteText->setAutoDefault(false);
    m_pPasteMolecules = new QPushButton(tr("Paste Molecules"), pGroup);
    m_pPasteMolecules->setObjectName("m_pPasteMolecules");
    m_pPasteMolecules->setAutoDefault(false);
    pGroupLayout->addWidget(m_pPasteText);
    pGroupLayout->addWidget(m_pPasteMolecules);
    m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_pButtonBox->setObjectName("m_pButtonBox");
    ApplyButtonBoxStyle(*m_pButtonBox);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addWidget(m_pButtonBox);
    connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pPasteText, &QPushButton::clicked, this, &CSpreadsheetPasteDialog::sPasteText);
    connect(m_pPasteMolecules, &QPushButton::clicked, this,
            &CSpreadsheetPasteDialog::sPasteMolecules);
}

void CSpreadsheetPasteDialog::sPasteText()
{
    // done closes the dialog with this code, which differs from QDialog's own Rejected (0) and
    // Accepted (1).
    done(kPasteText);
}

void CSpreadsheetPasteDialog::sPasteMolecules()
{
    done(kPasteMolecules);
}
