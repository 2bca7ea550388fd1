/*
 * Lets the user edit the free option text of a calculation and puts it back on OK. EditFreeOptions
 * runs the exchange: it fills the dialog, runs it modally and, when accepted, stores the text,
 * rebuilds the keyword line and parses it again. After Cancel the parser is left untouched.
 */
#include "gui/calc/CalculationsOptionsDialog.h"

#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/CalcParser.h"
#include "gui/dialogs/ModalAnswerer.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kColumns = 70;
constexpr int kLines = 20;

} // namespace

CCalculationsOptionsDialog::CCalculationsOptionsDialog(QWidget* pParent) : QDialog(pParent)
{
    m_pEditor = new QTextEdit(this);
    QFont font("Courier");
    font.setPointSize(11);
    m_pEditor->setFont(font);
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(pButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CCalculationsOptionsDialog::okClicked);
    connect(pButtons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CCalculationsOptionsDialog::cancelClicked);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pEditor);
    pLayout->addWidget(pButtons);
    setWindowTitle("Options Preview");
    // Sized for 70 columns and 20 lines of the editor's font, measured after the font is set.
    const QFontMetrics metrics(m_pEditor->font());
    resize(metrics.horizontalAdvance(QString(kColumns, 'X')) +
               m_pEditor->verticalScrollBar()->sizeHint().width(),
           kLines * metrics.lineSpacing());
    ApplyButtonBoxStyle(*pButtons);
}

void CCalculationsOptionsDialog::SetText(const std::string& text)
{
    m_pEditor->setPlainText(QString::fromLatin1(text.c_str()));
}

std::string CCalculationsOptionsDialog::Text() const
{
    // Latin-1 is used both ways, so a typed character outside it does not survive.
    return m_pEditor->toPlainText().toLatin1().toStdString();
}

void CCalculationsOptionsDialog::okClicked()
{
    accept();
}

void CCalculationsOptionsDialog::cancelClicked()
{
    reject();
}

bool EditFreeOptions(CCalcParser& parser, QWidget* pParent)
{
    CCalculationsOptionsDialog dialog(pParent);
    dialog.SetText(parser.m_extraOptions);
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    parser.m_extraOptions = dialog.Text();
    // The line must be rebuilt before ParseKeywords, so that the new options are in it when it is
    // parsed.
    parser.m_keywords = parser.BuildKeywords();
    parser.ParseKeywords();
    return true;
}
