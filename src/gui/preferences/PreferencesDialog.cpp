#include "gui/preferences/PreferencesDialog.h"

#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CPreferencesDialog::CPreferencesDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    setObjectName("PreferencesDialog");
    setWindowTitle(tr("Preferences"));
    auto* pLayout = new QVBoxLayout(this);
    m_pTestMode = new QCheckBox(tr("Test Mode"), this);
    pLayout->addWidget(m_pTestMode);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ApplyButtonBoxStyle(*pButtons);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CPreferencesDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CPreferencesDialog::reject);
}

void CPreferencesDialog::Load(bool showTestOption)
{
    const CPreferences& preferences = GetPreferences();
    m_pTestMode->setChecked(preferences.m_testMode != 0);
    m_pTestMode->setVisible(preferences.m_testMode != 0 || showTestOption);
}

void CPreferencesDialog::accept()
{
    CPreferences& preferences = GetPreferences();
    preferences.m_testMode = m_pTestMode->isChecked() ? 1 : 0;
    (void)SaveProgramPreferences();
    QDialog::accept();
}
