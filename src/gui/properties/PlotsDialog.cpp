#include "gui/properties/PlotsDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CPlotsDialog::CPlotsDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    setObjectName("PlotsDialog");
    setWindowTitle(tr("Plots"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

void CPlotsDialog::Refresh()
{
    // The plot lists come with the plots dialog itself.
    ++m_refreshCount;
}
