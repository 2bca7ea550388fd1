#include "gui/calc/StateSpinBox.h"

#include "gui/calc/SpinBoxWords.h"

namespace {

const std::pair<int, const char*> kWords[] = {
    {0, "Ground"},
    {1, "First Excited"},
};

constexpr int kExtraWidth = 30;

} // namespace

CStateSpinBox::CStateSpinBox(int minimum, int maximum, int step, QWidget* pParent)
    : QSpinBox(pParent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setRange(minimum, maximum);
    setSingleStep(step);
}

int CStateSpinBox::StateFromText(const QString& text)
{
    return ValueFromSpinWords(text, kWords, 0);
}

QSize CStateSpinBox::sizeHint() const
{
    const QSize size = QSpinBox::sizeHint();
    return QSize(size.width() + kExtraWidth, size.height());
}

int CStateSpinBox::valueFromText(const QString& text) const
{
    return StateFromText(text);
}

QString CStateSpinBox::textFromValue(int value) const
{
    return TextFromSpinWords(value, kWords);
}

QValidator::State CStateSpinBox::validate(QString& text, int& /*position*/) const
{
    // Every text reads as some value, so typing a word is never blocked; only
    // a value outside the range waits for more input.
    const int value = StateFromText(text);
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}
