#include "gui/calc/OutputTextEdit.h"

COutputTextEdit::COutputTextEdit(QWidget* pParent) : QTextEdit(pParent)
{
    setReadOnly(true);
    setLineWrapMode(QTextEdit::NoWrap);
}
