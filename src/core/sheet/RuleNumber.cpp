#include "core/sheet/RuleNumber.h"

#include <cstddef>
#include <cstdint>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// The digits and the power of ten are exact doubles, so one multiplication
// or division rounds once, to what strtod gives.
bool ReadShortDecimal(const char* pText, double& value, const char*& pEnd)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = pText;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // The digits before the point, then after it, each run read in one
    // loop; zeros before the first other digit are not significant.  Too
    // many digits wrap the mantissa, which is then not used.
    uint64_t mantissa = 0;
    int scale = 0;
    const char* const pWhole = p;
    while (*p == '0')
        ++p;
    const char* pSignificant = p;
    while (IsDigit(*p))
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    ptrdiff_t significant = p - pSignificant;
    bool anyDigit = p != pWhole;
    if (*p == '.') {
        const char* const pFraction = ++p;
        if (significant == 0)
            while (*p == '0')
                ++p;
        pSignificant = p;
        // Two digits a step where two follow: a second digit is read only
        // after a first, so never past the end of the text.
        while (IsDigit(p[0]) && IsDigit(p[1])) {
            mantissa = mantissa * 100 + static_cast<uint64_t>((p[0] - '0') * 10 + (p[1] - '0'));
            p += 2;
        }
        if (IsDigit(*p))
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
        significant += p - pSignificant;
        scale = -static_cast<int>(p - pFraction);
        anyDigit = anyDigit || p != pFraction;
    }
    if (significant > 15)
        return false;
    // strtod reads "0x" as the start of a hexadecimal number.
    if (!anyDigit || *p == 'x' || *p == 'X')
        return false;
    if (*p == 'e' || *p == 'E') {
        const char* pExponent = p + 1;
        const bool negativeExponent = *pExponent == '-';
        if (*pExponent == '+' || *pExponent == '-')
            ++pExponent;
        if (IsDigit(*pExponent)) {
            int exponent = 0;
            for (; IsDigit(*pExponent); ++pExponent)
                if (exponent < 1000)
                    exponent = exponent * 10 + (*pExponent - '0');
            scale += negativeExponent ? -exponent : exponent;
            p = pExponent;
        }
    }
    if (scale > 22 || scale < -22) {
        if (mantissa != 0)
            return false;
        scale = 0; // zero at any scale
    }
    const double digits = static_cast<double>(mantissa);
    value = scale >= 0 ? digits * kPowers[scale] : digits / kPowers[-scale];
    if (negative)
        value = -value;
    pEnd = p;
    return true;
}

bool IsNumberRule(const char* pRule, double& number)
{
    if (pRule[0] != '=')
        return false;
    const bool negative = pRule[1] == '-';
    const char* pDigits = negative ? pRule + 2 : pRule + 1;
    const char* pEnd = nullptr;
    if (!(IsDigit(*pDigits) || *pDigits == '.') || !ReadShortDecimal(pDigits, number, pEnd) ||
        *pEnd != '\0')
        return false;
    if (negative)
        number = -number;
    return true;
}
