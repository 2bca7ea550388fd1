#include "core/sheet/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int kNull = 6;
constexpr int kHuge = 9;
constexpr int kBadNumber = 10;
constexpr int kUndefined = 15;
constexpr int kNotNumber = 18;
constexpr int kOperand = 21;

constexpr int kShownDigits = 9;

// "%#.9g" of the sign, the nine significant digits and the decimal exponent
// of the first, made in place and then given to `text` (whose own storage a
// caller showing cell after cell keeps).
void SharpNineG(bool negative, const char (&digits)[kShownDigits], int exponent,
                std::string& text)
{
    char shown[32];
    char* p = shown;
    if (negative)
        *p++ = '-';
    if (exponent < -4 || exponent >= kShownDigits) {
        *p++ = digits[0];
        *p++ = '.';
        p = std::copy(digits + 1, digits + kShownDigits, p);
        // The exponent of a finite double has at most three digits.
        int magnitude = exponent < 0 ? -exponent : exponent;
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        if (magnitude >= 100) {
            *p++ = static_cast<char>('0' + magnitude / 100);
            magnitude %= 100;
        }
        *p++ = static_cast<char>('0' + magnitude / 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent >= 0) {
        p = std::copy(digits, digits + exponent + 1, p);
        *p++ = '.';
        p = std::copy(digits + exponent + 1, digits + kShownDigits, p);
    } else {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -exponent - 1, '0');
        p = std::copy(digits, digits + kShownDigits, p);
    }
    // Cells shown one after another mostly have texts of one length: those
    // are written over in place.
    const auto length = static_cast<size_t>(p - shown);
    if (text.size() == length)
        std::memcpy(text.data(), shown, length);
    else
        text.assign(shown, length);
}

// "%#.9g" of a number of ordinary size (1e-5 up to 1e15) scaled to nine
// digits before the point: ten to the power that scales it is exact, so the
// one product or quotient is rounded once, to within half a unit in the last
// place of a number below 2^30, 6e-8, of the true value.  The whole part
// rounded is then the digits %#.9g shows wherever the scaled value lies
// further than 1e-6 from half way; false nearer, and outside that size,
// leaving those to the exact paths.
bool ScaledNineDigitsText(double number, std::string& text)
{
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
    static constexpr int kLargestTen = 14;
    char digits[kShownDigits];
    if (number == 0.0) {
        std::fill(digits, digits + kShownDigits, '0');
        SharpNineG(std::signbit(number), digits, 0, text);
        return true;
    }
    const double magnitude = std::fabs(number);
    if (!(magnitude >= 1e-5 && magnitude < 1e15))
        return false;
    // The decimal exponent of the first digit from the binary one (the
    // number is normal here), off by at most one, which the scaled value
    // puts right: 1233 / 4096 is just below log10(2).
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    const int binary = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    int exponent = binary >= 0 ? (binary * 1233) >> 12 : -((-binary * 1233 + 4095) >> 12);
    double scaled = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int shift = kShownDigits - 1 - exponent;
        if (shift > kLargestTen || -shift > kLargestTen)
            return false;
        scaled = shift >= 0 ? magnitude * kTens[shift] : magnitude / kTens[-shift];
        if (scaled < 1e8)
            --exponent;
        else if (scaled >= 1e9)
            ++exponent;
        else
            break;
    }
    if (!(scaled >= 1e8 && scaled < 1e9))
        return false;
    auto whole = static_cast<uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < 1e-6)
        return false;
    if (fraction > 0.5)
        ++whole;
    if (whole == 1000000000) {
        whole = 100000000;
        ++exponent;
    }
    // Two digits at a time.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                     "25262728293031323334353637383940414243444546474849"
                                     "50515253545556575859606162636465666768697071727374"
                                     "75767778798081828384858687888990919293949596979899";
    for (int i = kShownDigits - 2; i >= 1; i -= 2) {
        const auto pair = static_cast<size_t>(whole % 100) * 2;
        whole /= 100;
        digits[i] = kPairs[pair];
        digits[i + 1] = kPairs[pair + 1];
    }
    digits[0] = static_cast<char>('0' + whole);
    SharpNineG(number < 0.0, digits, exponent, text);
    return true;
}

// "%#.9g" from the shortest digits that read back as the number (to_chars'
// fast path), rounded to nine.  That is the rounding of the number itself
// unless those digits are ten and end in 5, where the number may lie on
// either side of the half way: false then, and for zero and numbers below
// the normal range, whose few bits the shortest digits may not stand for.
bool ShortestRoundedText(double number, std::string& text)
{
    if (!(std::fabs(number) >= std::numeric_limits<double>::min()))
        return false;
    char buffer[40];
    const char* pEnd =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific).ptr;
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // "d" or "d.ddd", then "e" and the exponent.
    const auto* pE = static_cast<const char*>(std::memchr(p, 'e', static_cast<size_t>(pEnd - p)));
    if (pE == nullptr || pE == p || *p == '0')
        return false;
    char read[20];
    read[0] = *p;
    int count = 1;
    if (pE - p > 2) {
        const size_t fraction = std::min(static_cast<size_t>(pE - p - 2), sizeof read - 1);
        std::memcpy(read + 1, p + 2, fraction);
        count += static_cast<int>(fraction);
    }
    p = pE;
    int exponent = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), pEnd, exponent);
    if (count == kShownDigits + 1 && read[kShownDigits] == '5')
        return false;
    char digits[kShownDigits];
    const int kept = std::min(count, kShownDigits);
    std::memcpy(digits, read, static_cast<size_t>(kept));
    std::fill(digits + kept, digits + kShownDigits, '0');
    if (count > kShownDigits && read[kShownDigits] >= '5') {
        int i = kShownDigits - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            ++exponent;
        }
    }
    SharpNineG(negative, digits, exponent, text);
    return true;
}

// "%#.9g" of a finite number: nine significant digits, the point always
// there and the trailing zeros kept.  Mostly from the shortest digits; else
// to_chars gives "%.9g" faster than snprintf, and the point and the zeros it
// drops are put back here.
void NumberText(double number, std::string& shown)
{
    if (ScaledNineDigitsText(number, shown) || ShortestRoundedText(number, shown))
        return;
    constexpr int kDigits = kShownDigits;
    char buffer[64];
    const char* const pBegin = buffer;
    const char* pEnd =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, kDigits)
            .ptr;
    const char* pExponent = std::find(pBegin, pEnd, 'e');
    std::string text(pBegin, pExponent);
    if (text.find('.') == std::string::npos)
        text += '.';
    int significant = 0;
    for (const char c : text) {
        if (c >= '1' && c <= '9')
            ++significant;
        else if (c == '0' && significant > 0)
            ++significant;
    }
    // The zero of a zero value is its one significant digit.
    if (number == 0.0)
        significant = 1;
    text.append(static_cast<size_t>(std::max(kDigits - significant, 0)), '0');
    text.append(pExponent, pEnd);
    shown = std::move(text);
}

// The NaN a number request writes for a value of another kind.
double MissingNumber()
{
    const uint64_t bits = 0x7FFF000000000000ULL;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Byte order as unsigned characters; a prefix is the smaller.
int CompareBytes(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (order != 0)
        return order < 0 ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

int CValue::Clear()
{
    m_type = kEmpty;
    m_number = 0.0;
    m_text.clear();
    m_pBinary = nullptr;
    return 0;
}

int CValue::SetNumber(double number)
{
    Clear();
    m_type = kNumber;
    m_number = number;
    return 0;
}

int CValue::SetString(const std::string& text)
{
    // The text may be this value's own.
    std::string copy = text;
    Clear();
    m_type = kString;
    m_text = std::move(copy);
    return 0;
}

int CValue::SetBinary(const CBinary* pBinary)
{
    Clear();
    m_type = kBinary;
    m_pBinary = pBinary;
    return 0;
}

int CValue::GetNumber(double& number) const
{
    if (m_type != kNumber) {
        number = MissingNumber();
        return kNotNumber;
    }
    number = m_number;
    return 0;
}

int CValue::GetInteger(int& number) const
{
    number = 0;
    if (m_type != kNumber)
        return kNotNumber;
    // Casting a NaN or an out-of-range double to int is undefined.
    if (std::isnan(m_number))
        return 0;
    const double low = std::numeric_limits<int>::min();
    const double high = std::numeric_limits<int>::max();
    number = static_cast<int>(std::clamp(std::trunc(m_number), low, high));
    return 0;
}

int CValue::GetString(std::string& text) const
{
    if (m_type != kString) {
        text.clear();
        return kNull;
    }
    text = m_text;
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
    case kBinary:
        text = "Binary";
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
        NumberText(m_number, text);
        return 0;
    default:
        text = "Undefined!";
        return kUndefined;
    }
}

int CValue::ToText(char* pBuffer, std::size_t size) const
{
    std::string text;
    const int code = ToText(text);
    if (pBuffer == nullptr || size == 0)
        return code;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(pBuffer, text.data(), length);
    pBuffer[length] = '\0';
    return code;
}

int CValue::Fail(int code)
{
    Clear();
    return code;
}

bool CValue::OperandText(std::string& text) const
{
    if (m_type == kString)
        text = m_text;
    else if (m_type == kNumber)
        NumberText(m_number, text);
    else
        return false;
    return true;
}

int CValue::Add(const CValue& right)
{
    if (BothNumbers(right))
        return SetNumber(m_number + right.m_number);
    std::string left;
    std::string other;
    if (!OperandText(left) || !right.OperandText(other))
        return Fail(kOperand);
    return SetString(left + other);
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

int CValue::Compare(const CValue& right, Relation relation)
{
    bool holds = false;
    if (BothNumbers(right)) {
        // The built-in operators give IEEE answers for NaN.
        const double a = m_number;
        const double b = right.m_number;
        switch (relation) {
        case Relation::Equal:
            holds = a == b;
            break;
        case Relation::NotEqual:
            holds = a != b;
            break;
        case Relation::Less:
            holds = a < b;
            break;
        case Relation::LessOrEqual:
            holds = a <= b;
            break;
        case Relation::Greater:
            holds = a > b;
            break;
        case Relation::GreaterOrEqual:
            holds = a >= b;
            break;
        }
        return SetNumber(holds ? 1.0 : 0.0);
    }
    std::string left;
    std::string other;
    if (!OperandText(left) || !right.OperandText(other))
        return Fail(kOperand);
    const int order = CompareBytes(left, other);
    switch (relation) {
    case Relation::Equal:
        holds = order == 0;
        break;
    case Relation::NotEqual:
        holds = order != 0;
        break;
    case Relation::Less:
        holds = order < 0;
        break;
    case Relation::LessOrEqual:
        holds = order <= 0;
        break;
    case Relation::Greater:
        holds = order > 0;
        break;
    case Relation::GreaterOrEqual:
        holds = order >= 0;
        break;
    }
    return SetNumber(holds ? 1.0 : 0.0);
}

int CValue::EqualTo(const CValue& right)
{
    return Compare(right, Relation::Equal);
}

int CValue::NotEqualTo(const CValue& right)
{
    return Compare(right, Relation::NotEqual);
}

int CValue::LessThan(const CValue& right)
{
    return Compare(right, Relation::Less);
}

int CValue::LessOrEqual(const CValue& right)
{
    return Compare(right, Relation::LessOrEqual);
}

int CValue::GreaterThan(const CValue& right)
{
    return Compare(right, Relation::Greater);
}

int CValue::GreaterOrEqual(const CValue& right)
{
    return Compare(right, Relation::GreaterOrEqual);
}

int CValue::Or(const CValue& right)
{
    // A NaN is not zero, so it counts as true.
    if (!BothNumbers(right))
        return Fail(kNotNumber);
    return SetNumber(m_number != 0.0 || right.m_number != 0.0 ? 1.0 : 0.0);
}

int CValue::And(const CValue& right)
{
    if (!BothNumbers(right))
        return Fail(kNotNumber);
    return SetNumber(m_number != 0.0 && right.m_number != 0.0 ? 1.0 : 0.0);
}
