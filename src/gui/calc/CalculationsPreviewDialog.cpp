/*
 * Shows two texts in read-only panes stacked above a centred Ok button. One helper makes both
 * panes in the constructor, so the setters and getters can count on the editors. The texts live
 * only in those editors, and the getters read them back from there.
 */
#include "gui/calc/CalculationsPreviewDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kColumns = 70;
constexpr int kLines = 40;

// A titled group holding one read-only, unwrapped editor.
QTextEdit* AddPane(const char* title, QWidget* pParent, QVBoxLayout* pLayout)
{
    // Qt parent ownership runs from dialog to group to editor, so the returned pointer is valid
    // while the dialog lives and needs no delete.
    auto* pGroup = new QGroupBox(title, pParent);
    auto* pEditor = new QTextEdit(pGroup);
    QFont font("Courier");
    font.setPointSize(11);
    pEditor->setFont(font);
    pEditor->setReadOnly(true);
    pEditor->setLineWrapMode(QTextEdit::NoWrap);
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    pGroupLayout->addWidget(pEditor);
    pLayout->addWidget(pGroup);
    return pEditor;
}

} // namespace

CCalculationsPreviewDialog::CCalculationsPreviewDialog(QWidget* pParent) : QDialog(pParent)
{
    auto* pLayout = new QVBoxLayout(this);
    m_pModelState = AddPane("Model State:", this, pLayout);
    m_pCommandList = AddPane("Command List:", this, pLayout);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    pButtons->setCenterButtons(true);
    connect(pButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CCalculationsPreviewDialog::okClicked);
    pLayout->addWidget(pButtons);
    setWindowTitle("Options Preview");
    const QFontMetrics metrics(m_pModelState->font());
    // The width fits 70 "X" and a scroll bar; the 40 lines of height are for the whole dialog,
    // shared by both panes, their titles and the button.
    resize(metrics.horizontalAdvance(QString(kColumns, 'X')) +
               m_pModelState->verticalScrollBar()->sizeHint().width(),
           kLines * metrics.lineSpacing());
}

void CCalculationsPreviewDialog::SetModelState(const std::string& text)
{
    // Each byte becomes one character, and the text ends at the first zero byte.
    m_pModelState->setPlainText(QString::fromLatin1(text.c_str()));
}

void CCalculationsPreviewDialog::SetCommandList(const std::string& text)
{
    m_pCommandList->setPlainText(QString::fromLatin1(text.c_str()));
}

std::string CCalculationsPreviewDialog::ModelState() const
{
    return m_pModelState->toPlainText().toLatin1().toStdString();
}

std::string CCalculationsPreviewDialog::CommandList() const
{
    return m_pCommandList->toPlainText().toLatin1().toStdString();
}

void CCalculationsPreviewDialog::okClicked()
{
    accept();
}
