#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CBinary;

// A calculator value of the spreadsheet engine: empty, a number, a string or
// a binary (a reference to a molecule's embedded file, which the value never
// owns and which must outlive it).  A new value is the number 0.0.
//
// The binary operations change the left operand in place and answer a
// formula result code (0 success, 18 a number was required, 21 operands of
// unsuitable kinds); a failure empties the left operand.  Wherever a number
// meets a string its text is "%#.9g".
class CValue
{
public:
    static constexpr int32_t kEmpty = 0;
    static constexpr int32_t kNumber = 1;
    static constexpr int32_t kString = 2;
    static constexpr int32_t kBinary = 3;

    // Makes the value empty (kind 0); returns 0.
    int Clear();
    // Each makes its own member meaningful and resets the others; returns 0.
    int SetNumber(double number);
    int SetString(const std::string& text);
    int SetBinary(const CBinary* pBinary);

    int32_t GetType() const { return m_type; }
    double GetNumber() const { return m_number; }
    const std::string& GetString() const { return m_text; }
    const CBinary* GetBinary() const { return m_pBinary; }

    // The result-code forms.  A value that is not a number writes a NaN
    // (high word 0x7FFF0000) or 0 and answers 18; one that is not a string
    // writes the empty text and answers 6.  The integer is the number cut
    // toward zero, held inside the int range (a NaN gives 0).
    int GetNumber(double& number) const;
    int GetInteger(int& number) const;
    int GetString(std::string& text) const;

    // The display text: a number as "%#.9g", "Huge!" (9) for an infinity,
    // "Bad Number!" (10) for NaN; a string as it is; "Binary"; empty for
    // empty; "Undefined!" (15) for any other kind.
    int ToText(std::string& text) const;
    // The same into a caller's buffer of `size` bytes (size > 0), cut to fit
    // and always terminated.
    int ToText(char* pBuffer, std::size_t size) const;

    int Add(const CValue& right);
    int Subtract(const CValue& right);
    int Multiply(const CValue& right);
    int Divide(const CValue& right);
    int Scale(double factor);
    int Power(const CValue& right);
    // Comparisons give the number 1.0 or 0.0.  Two numbers compare as
    // numbers (IEEE); a string with a string or a number compares the texts
    // byte by byte, case-sensitively.
    int EqualTo(const CValue& right);
    int NotEqualTo(const CValue& right);
    int LessThan(const CValue& right);
    int LessOrEqual(const CValue& right);
    int GreaterThan(const CValue& right);
    int GreaterOrEqual(const CValue& right);
    // Numbers only; a NaN counts as non-zero.
    int Or(const CValue& right);
    int And(const CValue& right);

    // Only a corrupted value has another kind; tests make one with this.
    void SetKindForTest(int32_t kind) { m_type = kind; }

private:
    int Fail(int code);
    bool BothNumbers(const CValue& right) const
    {
        return m_type == kNumber && right.m_type == kNumber;
    }
    enum class Relation
    {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual
    };
    int Compare(const CValue& right, Relation relation);
    // The text a comparison or a concatenation uses; false for a kind that
    // takes part in neither.
    bool OperandText(std::string& text) const;

    int32_t m_type = kNumber;
    double m_number = 0.0;
    std::string m_text;
    const CBinary* m_pBinary = nullptr; // observed, never owned
};
