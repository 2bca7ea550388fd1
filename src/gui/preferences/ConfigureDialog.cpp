#include "gui/preferences/ConfigureDialog.h"

#include "core/molecule/Molecule.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CConfigureDialog::CConfigureDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    setObjectName("ConfigureDialog");
    setWindowTitle(tr("Configure Labels"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ApplyButtonBoxStyle(*pButtons);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CConfigureDialog::LoadFromDocument()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return;
    m_modelWord = pDocument->GetFocus()->TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
}
