/*
 * Sets up a read-only text view in a fixed font and derives its preferred size from that font.
 */
#include "gui/calc/OutputTextEdit.h"

#include <QFont>
#include <QFontMetrics>
#include <QScrollBar>

namespace {
constexpr int kColumns = 80;
constexpr int kLines = 20;
constexpr int kPointSize = 11;
} // namespace

COutputTextEdit::COutputTextEdit(QWidget* pParent) : QTextEdit(pParent)
{
    QFont font("Courier");
    font.setPointSize(kPointSize);
    setFont(font);
    setLineWrapMode(QTextEdit::NoWrap);
    setReadOnly(true);
}

QSize COutputTextEdit::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The scroll bar's width is added so that it does not use up part of the 80 columns.
    const int width = metrics.horizontalAdvance(QString(kColumns, QLatin1Char('X'))) +
                      verticalScrollBar()->sizeHint().width();
    return QSize(width, kLines * metrics.lineSpacing());
}
