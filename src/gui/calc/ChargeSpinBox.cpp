/*
 * Converts between charges and spin box text through one table of five names, with decimal numbers
 * for other values. The Qt conversion overrides forward to static functions, which work without a
 * widget. Validation reads the same table, so a name it accepts also converts.
 */
#include "gui/calc/ChargeSpinBox.h"

#include <utility>

namespace {

// In the order in which a typed text is compared with them.
const std::pair<int, const char*> kNames[] = {
    {-2, "Dianion"}, {-1, "Anion"}, {0, "Neutral"}, {1, "Cation"}, {2, "Dication"},
};

} // namespace

CChargeSpinBox::CChargeSpinBox(int minimum, int maximum, int step, QWidget* pParent)
    : QSpinBox(pParent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setRange(minimum, maximum);
    setSingleStep(step);
}

int CChargeSpinBox::ChargeFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const auto& name : kNames)
        if (trimmed.startsWith(QLatin1String(name.second), Qt::CaseSensitive))
            return name.first;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    // Text that is no number, or one too large for int, gives 0, just as "Neutral" does.
    return ok ? value : 0;
}

QString CChargeSpinBox::TextFromCharge(int value)
{
    for (const auto& name : kNames)
        if (name.first == value)
            return QString::fromLatin1(name.second);
    return QString("%1").arg(value);
}

int CChargeSpinBox::valueFromText(const QString& text) const
{
    return ChargeFromText(text);
}

QString CChargeSpinBox::textFromValue(int value) const
{
    return TextFromCharge(value);
}

QValidator::State CChargeSpinBox::validate(QString& input, int& pos) const
{
    const QString trimmed = input.trimmed();
    for (const auto& name : kNames) {
        // With a minimum of 0, "Anion" (-1) is refused here.
        if (trimmed.startsWith(QLatin1String(name.second), Qt::CaseSensitive))
            return name.first >= minimum() && name.first <= maximum() ? QValidator::Acceptable
                                                                       : QValidator::Invalid;
    }
    // An empty text would begin every name, so the base class judges it; "Di" begins "Dianion" and
    // may be typed further.
    if (!trimmed.isEmpty()) {
        for (const auto& name : kNames)
            if (QLatin1String(name.second).startsWith(trimmed, Qt::CaseSensitive))
                return QValidator::Intermediate;
    }
    return QSpinBox::validate(input, pos);
}
