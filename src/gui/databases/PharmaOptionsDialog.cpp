#include "gui/databases/PharmaOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CPharmaOptionsDialog::CPharmaOptionsDialog(uint32_t options, QWidget* pParent)
    : QDialog(pParent), m_options(options)
{
    setWindowTitle(tr("Extract Ligands"));
    auto* pLayout = new QVBoxLayout(this);
    m_pExcludedVolumes = new QCheckBox(tr("Excluded Volume Centers"), this);
    m_pExcludedVolumes->setChecked((options & kExcludedVolumeCenters) != 0);
    pLayout->addWidget(m_pExcludedVolumes);
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

uint32_t CPharmaOptionsDialog::Options() const
{
    const uint32_t others = m_options & ~kExcludedVolumeCenters;
    return others | (m_pExcludedVolumes->isChecked() ? kExcludedVolumeCenters : 0u);
}
