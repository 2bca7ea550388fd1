#include "gui/calc/MultiplicitySpinBox.h"

#include "gui/calc/SpinBoxWords.h"

namespace {

const std::pair<int, const char*> kWords[] = {
    {1, "Singlet"},
    {2, "Doublet"},
    {3, "Triplet"},
    {4, "Quartet"},
};

} // namespace

CMultiplicitySpinBox::CMultiplicitySpinBox(int minimum, int maximum, int step, QWidget* pParent)
    : QSpinBox(pParent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setRange(minimum, maximum);
    setSingleStep(step);
}

int CMultiplicitySpinBox::MultiplicityFromText(const QString& text)
{
    return ValueFromSpinWords(text, kWords, 1);
}

int CMultiplicitySpinBox::valueFromText(const QString& text) const
{
    return MultiplicityFromText(text);
}

QString CMultiplicitySpinBox::textFromValue(int value) const
{
    return TextFromSpinWords(value, kWords);
}

QValidator::State CMultiplicitySpinBox::validate(QString& text, int& /*position*/) const
{
    // Every text reads as some value, so typing a word is never blocked; only
    // a value outside the range waits for more input.
    const int value = MultiplicityFromText(text);
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}
