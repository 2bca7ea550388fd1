/*
 * Takes a typed SMILES string and hands it to the fragment library, which answers with a message.
 * setupUi creates the widgets and wires the button box to QDialog's accept and reject; these are
 * virtual, so the calls land in CSmilesDialog's overrides. accept reads an empty message as
 * success and closes; otherwise it shows the message and waits for the next try.
 */
#include "gui/builderpanel/SmilesDialog.h"

#include "core/builder/FragmentLibrary.h"
#include "gui/common/ButtonBoxStyle.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QTextEdit>
#include <QVBoxLayout>

void SmilesDialogClass::setupUi(QDialog* pDialog)
{
    pDialog->setObjectName("SmilesDialogClass");
    pDialog->resize(441, 279);
    vboxLayout = new QVBoxLayout(pDialog);
    vboxLayout->setObjectName("vboxLayout");
    // The inner layouts start without a parent; each gets its owner when addLayout puts it into an
    // outer one.
    vboxLayout1 = new QVBoxLayout;
    vboxLayout1->setObjectName("vboxLayout1");
    vboxLayout2 = new QVBoxLayout;
    vboxLayout2->setObjectName("vboxLayout2");
    hboxLayout = new QHBoxLayout;
    hboxLayout->setObjectName("hboxLayout");
    label = new QLabel(pDialog);
    label->setObjectName("label");
    hboxLayout->addWidget(label);
    spacerItem = new QSpacerItem(171, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hboxLayout->addItem(spacerItem);
    vboxLayout2->addLayout(hboxLayout);
    m_pSmilesInput = new QLineEdit(pDialog);
    m_pSmilesInput->setObjectName("m_pSmilesInput");
    vboxLayout2->addWidget(m_pSmilesInput);
    vboxLayout1->addLayout(vboxLayout2);
    groupBox = new QGroupBox(pDialog);
    groupBox->setObjectName("groupBox");
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setContentsMargins(4, 4, 4, 4);
    m_pErrorText = new QTextEdit(groupBox);
    m_pErrorText->setObjectName("m_pErrorText");
    m_pErrorText->setReadOnly(true);
    gridLayout->addWidget(m_pErrorText, 0, 0);
    vboxLayout1->addWidget(groupBox);
    vboxLayout->addLayout(vboxLayout1);
    m_pButtonBox = new QDialogButtonBox(pDialog);
    m_pButtonBox->setObjectName("m_pButtonBox");
    m_pButtonBox->setOrientation(Qt::Horizontal);
    m_pButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    vboxLayout->addWidget(m_pButtonBox);

    pDialog->setWindowTitle(QDialog::tr("Dialog"));
    label->setText(QDialog::tr("Enter SMILES descriptor:"));
    groupBox->setTitle(QDialog::tr("Errors"));
    QObject::connect(m_pButtonBox, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(m_pButtonBox, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    QMetaObject::connectSlotsByName(pDialog);
}

CSmilesDialog::CSmilesDialog(QWidget* pParent) : QDialog(pParent)
{
    // Must come first: m_pButtonBox is null until setupUi has created it, and the next line
    // dereferences it.
    setupUi(this);
    ApplyButtonBoxStyle(*m_pButtonBox);
}

void CSmilesDialog::accept()
{
    // Blanks are the reader's to judge: the string goes as typed.
    const std::string smiles = m_pSmilesInput->text().toLatin1().toStdString();
    const std::string message =
        CFragmentLibrary::Instance().SetSmilesFragment(smiles, std::string());
    if (!message.empty()) {
        // Replaces the message of an earlier try; set as plain text, so angle brackets in it are
        // shown and not read as markup.
        m_pErrorText->setPlainText(QString::fromStdString(message));
        QApplication::beep();
        return;
    }
    // Closes with the Accepted code; calling accept() here would run this override again.
    done(QDialog::Accepted);
}

void CSmilesDialog::reject()
{
    QDialog::reject();
}
