#include "gui/surfaces/AddSurfacesDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

CAddSurfacesDialog::CAddSurfacesDialog(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle("Add Surfaces");
    setModal(true);
    auto* pLayout = new QVBoxLayout(this);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
