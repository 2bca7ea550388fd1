#pragma once

#include <cstdint>
#include <string>

// A calculator value of the spreadsheet engine: empty, a number or a string.
// The binary operations change the left operand in place and answer a
// formula result code (0 success, 18 a number was required, 21 operands of
// unsuitable kinds); a failure empties the left operand.
class CValue
{
public:
    static constexpr int32_t kEmpty = 0;
    static constexpr int32_t kNumber = 1;
    static constexpr int32_t kString = 2;

    // Makes the value empty (type 0).
    void Clear();
    // Makes the value a number (type 1); returns 0.
    int SetNumber(double number);
    // Makes the value a string (type 2); returns 0.
    int SetString(const std::string& text);

    int32_t GetType() const { return m_type; }
    double GetNumber() const { return m_number; }
    const std::string& GetString() const { return m_text; }

    // The display text: a number as "%#.9g", "Huge!" (9) for an infinity,
    // "Bad Number!" (10) for NaN; a string as it is; empty for empty;
    // "Undefined!" (15) for any other kind.
    int ToText(std::string& text) const;

    int Add(const CValue& right);
    int Subtract(const CValue& right);
    int Multiply(const CValue& right);
    int Divide(const CValue& right);
    int Scale(double factor);
    int Power(const CValue& right);

private:
    int Fail(int code);
    bool BothNumbers(const CValue& right) const
    {
        return m_type == kNumber && right.m_type == kNumber;
    }

    int32_t m_type = kEmpty;
    double m_number = 0.0;
    std::string m_text;
};
