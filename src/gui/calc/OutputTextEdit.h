#pragma once

// The text view of an output window: fixed pitch, no wrapping, read-only,
// sized for 80 columns and 20 lines.  The File menu prints its text and the
// Edit menu copies its selection when it has the keyboard focus.
#include <QTextEdit>

class COutputTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit COutputTextEdit(QWidget* pParent = nullptr);

    QSize sizeHint() const override;
};
