#pragma once

// The builder's text preview: the residue or base sequence in sequence mode,
// editable, so what the user types becomes the sequence the next add uses.
#include <QTextEdit>

class CBuildPanelFragmentText : public QTextEdit
{
    Q_OBJECT

public:
    explicit CBuildPanelFragmentText(QWidget* pParent = nullptr);

    QSize sizeHint() const override;
};
