#pragma once

// A spin box of spin multiplicities that shows 1 to 4 as "Singlet" to
// "Quartet" and reads those words back (by prefix, in any letter case).
#include <QSpinBox>

class CMultiplicitySpinBox : public QSpinBox
{
    Q_OBJECT

public:
    CMultiplicitySpinBox(int minimum, int maximum, int step, QWidget* pParent);

    // The value of a typed text: a multiplicity word, else a decimal
    // integer, else 1.
    static int MultiplicityFromText(const QString& text);

protected:
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    // Lets through every text the conversion reads.
    QValidator::State validate(QString& text, int& position) const override;
};
