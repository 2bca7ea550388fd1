#include "core/sheet/Value.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kHuge = 9;
constexpr int kBadNumber = 10;
constexpr int kUndefined = 15;
constexpr int kNotNumber = 18;
constexpr int kOperand = 21;

std::string NumberText(double number)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%#.9g", number);
    return buffer;
}

} // namespace

void CValue::Clear()
{
    m_type = kEmpty;
    m_number = 0.0;
    m_text.clear();
}

int CValue::SetNumber(double number)
{
    m_type = kNumber;
    m_number = number;
    m_text.clear();
    return 0;
}

int CValue::SetString(const std::string& text)
{
    m_type = kString;
    m_number = 0.0;
    m_text = text;
    return 0;
}

int CValue::ToText(std::string& text) const
{
    switch (m_type) {
    case kEmpty:
        text.clear();
        return 0;
    case kString:
        text = m_text;
        return 0;
    case kNumber:
        if (std::isnan(m_number)) {
            text = "Bad Number!";
            return kBadNumber;
        }
        if (std::isinf(m_number)) {
            text = "Huge!";
            return kHuge;
        }
        text = NumberText(m_number);
        return 0;
    default:
        text = "Undefined!";
        return kUndefined;
    }
}

int CValue::Fail(int code)
{
    Clear();
    return code;
}

int CValue::Add(const CValue& right)
{
    if (BothNumbers(right))
        return SetNumber(m_number + right.m_number);
    const bool leftText = m_type == kString || m_type == kNumber;
    const bool rightText = right.m_type == kString || right.m_type == kNumber;
    if (!leftText || !rightText)
        return Fail(kOperand);
    const std::string left = m_type == kString ? m_text : NumberText(m_number);
    return SetString(left + (right.m_type == kString ? right.m_text : NumberText(right.m_number)));
}

int CValue::Subtract(const CValue& right)
{
    return BothNumbers(right) ? SetNumber(m_number - right.m_number) : Fail(kOperand);
}

int CValue::Multiply(const CValue& right)
{
    return BothNumbers(right) ? SetNumber(m_number * right.m_number) : Fail(kOperand);
}

int CValue::Divide(const CValue& right)
{
    return BothNumbers(right) ? SetNumber(m_number / right.m_number) : Fail(kOperand);
}

int CValue::Scale(double factor)
{
    return m_type == kNumber ? SetNumber(m_number * factor) : Fail(kOperand);
}

int CValue::Power(const CValue& right)
{
    return BothNumbers(right) ? SetNumber(std::pow(m_number, right.m_number)) : Fail(kNotNumber);
}
