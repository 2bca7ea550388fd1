/*
 * Lets the user choose where retrieved models go while working on a private copy of the preference
 * word. The constructor takes the copy and checks the matching radio button, the two click slots
 * change the lowest bit of the copy, and accept writes it back. Cancel goes to QDialog::reject, so
 * the copy is dropped and the preference keeps its value.
 */
#include "gui/databases/PDBRetrieveOptionsDialog.h"

#include "core/storage/Preferences.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/preferences/ProgramSettings.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CPDBRetrieveOptionsDialog::CPDBRetrieveOptionsDialog(QWidget* pParent)
    : QDialog(pParent, Qt::Sheet), m_pRetrieveToGroup(new QGroupBox(tr("Retrieve to:"), this)),
      m_pNewDocument(new QRadioButton(tr("New Document"), m_pRetrieveToGroup)),
      m_pCurrentDocument(new QRadioButton(tr("Current Document"), m_pRetrieveToGroup)),
      m_pButtonBox(new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this)),
      m_postFilters(GetPreferences().m_pdbPostFilters)
{
    setWindowTitle(tr("Retrieve Options"));
    m_pRetrieveToGroup->setObjectName("m_pRetrieveToGroup");
    m_pNewDocument->setObjectName("m_pNewDocument");
    m_pCurrentDocument->setObjectName("m_pCurrentDocument");
    m_pButtonBox->setObjectName("m_pButtonBox");
    auto* pGroupLayout = new QVBoxLayout(m_pRetrieveToGroup);
    pGroupLayout->addWidget(m_pNewDocument);
    pGroupLayout->addWidget(m_pCurrentDocument);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pRetrieveToGroup);
    pLayout->addWidget(m_pButtonBox);
    ApplyButtonBoxStyle(*m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CPDBRetrieveOptionsDialog::accept);
    connect(m_pNewDocument, &QRadioButton::clicked, this,
            &CPDBRetrieveOptionsDialog::NewDocumentClicked);
    connect(m_pCurrentDocument, &QRadioButton::clicked, this,
            &CPDBRetrieveOptionsDialog::CurrentDocumentClicked);
    // setChecked does not emit clicked, so showing the starting choice runs neither slot and
    // leaves m_postFilters as read.
    if ((m_postFilters & 1u) != 0)
        m_pNewDocument->setChecked(true);
    else
        m_pCurrentDocument->setChecked(true);
}

// Sets bit 0 and leaves the others alone: 6 becomes 7, and 7 stays 7.
void CPDBRetrieveOptionsDialog::NewDocumentClicked(bool checked)
{
    if (checked)
        m_postFilters |= 1u;
}

// The inverted mask clears bit 0 and keeps the higher bits: 7 becomes 6.
void CPDBRetrieveOptionsDialog::CurrentDocumentClicked(bool checked)
{
    if (checked)
        m_postFilters &= ~1u;
}

void CPDBRetrieveOptionsDialog::accept()
{
    CPreferences& preferences = GetPreferences();
    // Switching to the other button and back restores the word, so that counts as unchanged.
    if (m_postFilters != preferences.m_pdbPostFilters) {
        preferences.m_pdbPostFilters = m_postFilters;
        (void)SaveProgramPreferences(); // reports a failure itself
    }
    QDialog::accept();
}
