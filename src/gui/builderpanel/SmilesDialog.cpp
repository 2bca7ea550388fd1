#include "gui/builderpanel/SmilesDialog.h"

#include "core/builder/FragmentLibrary.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CSmilesDialog::CSmilesDialog(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(tr("SMILES"));
    m_pText = new QPlainTextEdit(this);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CSmilesDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CSmilesDialog::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pText);
    pLayout->addWidget(pButtons);
}

void CSmilesDialog::accept()
{
    const std::string smiles = m_pText->toPlainText().trimmed().toStdString();
    const std::string message =
        CFragmentLibrary::Instance().SetSmilesFragment(smiles, std::string());
    if (message.empty()) {
        QDialog::accept();
        return;
    }
    m_pText->setPlainText(QString::fromStdString(message));
    QApplication::beep();
}
