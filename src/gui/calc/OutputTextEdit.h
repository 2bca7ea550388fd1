#pragma once

// The text view of an output window; the File menu prints its text and the
// Edit menu copies its selection when it has the keyboard focus.
#include <QTextEdit>

class COutputTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit COutputTextEdit(QWidget* pParent = nullptr);
};
