#pragma once

// A spin box of electronic states that shows 0 as "Ground" and 1 as
// "First Excited" and reads those words back.  30 pixels wider than a plain
// spin box, to hold the words.
#include <QSpinBox>

class CStateSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    CStateSpinBox(int minimum, int maximum, int step, QWidget* pParent);

    // The value of a typed text: a state word, else a decimal integer, else 0.
    static int StateFromText(const QString& text);
    QSize sizeHint() const override;

protected:
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    QValidator::State validate(QString& text, int& position) const override;
};
