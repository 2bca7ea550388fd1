#pragma once

// A spin box of total charges that shows -2 to 2 by name ("Dianion" to
// "Dication") and reads those names back.
#include <QSpinBox>

class CChargeSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    CChargeSpinBox(int minimum, int maximum, int step, QWidget* pParent);

    // The value of a typed text: the first name it starts with (exact
    // letter case), else a decimal integer, else 0.
    static int ChargeFromText(const QString& text);
    static QString TextFromCharge(int value);

protected:
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    // Names and their beginnings can be typed as well as numbers (the
    // spin box's own check takes digits only).
    QValidator::State validate(QString& input, int& pos) const override;
};
