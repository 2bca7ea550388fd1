#include "gui/calc/CalculationsDialog.h"

#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CCalculationsDialog::CCalculationsDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    setObjectName("CalculationsDialog");
    setWindowTitle(tr("Calculations"));
    auto* pLayout = new QVBoxLayout(this);
    m_pDocument = new QLabel(this);
    pLayout->addWidget(m_pDocument);
    auto* pButtons = new QDialogButtonBox(this);
    pButtons->addButton(QDialogButtonBox::Cancel);
    m_pSubmit = pButtons->addButton(tr("Submit"), QDialogButtonBox::ActionRole);
    m_pOk = pButtons->addButton(QDialogButtonBox::Ok);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pSubmit, &QPushButton::clicked, this, [this] { done(kSubmitResult); });
}

void CCalculationsDialog::Load()
{
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    m_pDocument->setText(pDocument != nullptr ? QString::fromStdString(pDocument->m_name)
                                              : QString());
}
