/*
 * Lets the user type or pick one host name and derives its protocol from the text. Each change of
 * the combo's text runs hostEditTextChanged, which stores the name, sets the protocol and its
 * label, and enables OK only for a usable name. The caller reads both results once the dialog is
 * accepted.
 */
#include "gui/preferences/NewEditHostDialog.h"

#include "gui/common/ButtonBoxStyle.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CNewEditHostDialog::CNewEditHostDialog(QWidget* pParent, const QString& hostText)
    : QDialog(pParent, Qt::Sheet)
{
    BuildForm();
    ApplyButtonBoxStyle(*m_pButtonBox);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &QDialog::accept);
    // The combo's default completer fills in a matching item during typing, so "lo" would turn
    // into "localhost".
    m_pHostCombo->setCompleter(nullptr);
    connect(m_pHostCombo, &QComboBox::editTextChanged, this,
            &CNewEditHostDialog::hostEditTextChanged);
    // Classified even when setting the text does not change it, so that the
    // label, the OK button and the results match the field from the start.
    m_pHostCombo->setEditText(hostText);
    hostEditTextChanged(m_pHostCombo->currentText());
}

void CNewEditHostDialog::BuildForm()
{
    setObjectName("NewEditHostDialog");
    setWindowTitle(tr("Hosts"));
    m_pHostLabel = new QLabel(tr("Host:"), this);
    m_pHostLabel->setObjectName("m_pHostLabel");
    m_pProtocolLabel = new QLabel(tr("Protocol:"), this);
    m_pProtocolLabel->setObjectName("m_pProtocolLabel");
    m_pHostCombo = new QComboBox(this);
    m_pHostCombo->setObjectName("m_pHostCombo");
    m_pHostCombo->setEditable(true);
    m_pHostCombo->addItems({"localhost", "<enter new host>"});
    m_pProtocolStatic = new QLabel("<local>", this);
    m_pProtocolStatic->setObjectName("m_pProtocolStatic");
    // As plain text the label shows "<local>" with its brackets instead of taking it for a markup
    // tag.
    m_pProtocolStatic->setTextFormat(Qt::PlainText);
    m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    m_pButtonBox->setObjectName("m_pButtonBox");
    auto* pGrid = new QGridLayout;
    pGrid->addWidget(m_pHostLabel, 0, 0);
    pGrid->addWidget(m_pHostCombo, 0, 1);
    pGrid->addWidget(m_pProtocolLabel, 1, 0);
    pGrid->addWidget(m_pProtocolStatic, 1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addWidget(m_pButtonBox);
}

void CNewEditHostDialog::hostEditTextChanged(const QString& text)
{
    // Stored first: clearing the field below runs this slot again with "".
    m_hostText = text.toStdString();
    // Trimming and upper case serve the comparison only: " LocalHost " gives LOCALHOST and so
    // "<local>", while m_hostText keeps the blanks.
    const QString word = text.trimmed().toUpper();
    QPushButton* pOk = m_pButtonBox->button(QDialogButtonBox::Ok);
    if (word.isEmpty() || word == "<ENTER NEW HOST>") {
        m_protocol.clear();
        m_pProtocolStatic->clear();
        pOk->setEnabled(false);
        // This test ends the recursion: choosing "<enter new host>" empties the field, which runs
        // this slot with "", and that inner call sets no text again.
        if (!text.isEmpty())
            m_pHostCombo->setEditText(QString());
        return;
    }
    m_protocol = word == "LOCALHOST" ? "<local>" : "ssh/scp";
    m_pProtocolStatic->setText(QString::fromStdString(m_protocol));
    pOk->setEnabled(true);
}
