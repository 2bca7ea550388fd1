/*
 * Does exact arithmetic on fractions whose numerator and denominator are 32 bits each. Sums,
 * differences and quotients are formed in 64 bits and go through Assign, which reduces them, moves
 * the sign to the numerator and asserts when the result no longer fits. Comparison relies on that
 * reduced form, so code that writes m_fraction directly must store a reduced pair with a positive
 * denominator. Text takes its own path: FromString reduces and checks the number itself and
 * answers false where Assign would assert.
 */
#include "core/model/Fraction.h"

#include "core/model/ModelHelpers.h"
#include "platform/Assert.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr const char* kAssertSource = "VUZovu/Fraction";

// Euclid's algorithm on the sizes of a and b: 12 and 18 pass through (18, 12), (12, 6) and (6, 0)
// and give 6. The result is at least 1, even for a zero argument, so callers can divide by it.
int64_t WideGcd(int64_t a, int64_t b)
{
    a = std::llabs(a);
    b = std::llabs(b);
    if (a <= 1 || b <= 1)
        return 1;
    while (b != 0) {
        const int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool FitsInt32(int64_t value)
{
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

// Reduces n/d in place with the rules of CFraction::Normalize.
void Reduce(int64_t& n, int64_t& d)
{
    // The sign belongs to the numerator: -6/-4 becomes 6/4 here and 3/2 below.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // WideGcd answers 1 for a zero and would leave 0/5 as it stands; storing 0/1 gives zero a
    // single form.
    if (n == 0) {
        d = 1;
        return;
    }
    const int64_t g = WideGcd(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
}

} // namespace

CFraction& CFraction::operator=(int32_t n)
{
    m_fraction[0] = n;
    m_fraction[1] = 1;
    return *this;
}

// Comparing part by part is enough because equal values share one reduced pair: 2/4 is held as
// 1/2.
bool CFraction::operator==(const CFraction& other) const
{
    return m_fraction[0] == other.m_fraction[0] && m_fraction[1] == other.m_fraction[1];
}

bool CFraction::operator<(const CFraction& other) const
{
    if (m_fraction[1] == other.m_fraction[1])
        return m_fraction[0] < other.m_fraction[0];
    // Both denominators are positive, so cross-multiplying keeps the order.
    return int64_t{m_fraction[0]} * other.m_fraction[1] <
           int64_t{other.m_fraction[0]} * m_fraction[1];
}

// 1/2 + 1/3 becomes (3 + 2)/6 = 5/6; with equal denominators 1/4 + 1/4 passes 2/4 to Assign, which
// stores 1/2. Each product stays below 2^62 in size, so the sum of two still fits 64 bits.
CFraction& CFraction::operator+=(const CFraction& other)
{
    if (m_fraction[1] == other.m_fraction[1])
        Assign(int64_t{m_fraction[0]} + other.m_fraction[0], m_fraction[1]);
    else
        Assign(int64_t{m_fraction[0]} * other.m_fraction[1] +
                   int64_t{other.m_fraction[0]} * m_fraction[1],
               int64_t{m_fraction[1]} * other.m_fraction[1]);
    return *this;
}

CFraction& CFraction::operator-=(const CFraction& other)
{
    if (m_fraction[1] == other.m_fraction[1])
        Assign(int64_t{m_fraction[0]} - other.m_fraction[0], m_fraction[1]);
    else
        Assign(int64_t{m_fraction[0]} * other.m_fraction[1] -
                   int64_t{other.m_fraction[0]} * m_fraction[1],
               int64_t{m_fraction[1]} * other.m_fraction[1]);
    return *this;
}

CFraction CFraction::operator+(const CFraction& other) const
{
    CFraction sum = *this;
    sum += other;
    return sum;
}

CFraction CFraction::operator-(const CFraction& other) const
{
    CFraction difference = *this;
    difference -= other;
    return difference;
}

// Adding one whole means adding the denominator to the numerator: 1/2 becomes 3/2.
CFraction& CFraction::operator++()
{
    Assign(int64_t{m_fraction[0]} + m_fraction[1], m_fraction[1]);
    return *this;
}

CFraction& CFraction::operator--()
{
    Assign(int64_t{m_fraction[0]} - m_fraction[1], m_fraction[1]);
    return *this;
}

CFraction CFraction::operator++(int)
{
    const CFraction old = *this;
    ++*this;
    return old;
}

CFraction CFraction::operator--(int)
{
    const CFraction old = *this;
    --*this;
    return old;
}

void CFraction::Normalize()
{
    if (m_fraction[1] == 0)
        FailAssertion(kAssertSource, __LINE__, "m_fraction[1] != 0");
    Assign(m_fraction[0], m_fraction[1]);
}

int32_t CFraction::Gcd(int32_t a, int32_t b)
{
    const int64_t g = WideGcd(a, b);
    // The one result that does not fit is 2^31, when both arguments are the smallest 32-bit
    // integer.
    if (!FitsInt32(g))
        FailAssertion(kAssertSource, __LINE__, "FitsInt32(gcd)");
    return static_cast<int32_t>(g);
}

int32_t CFraction::Lcm(int32_t a, int32_t b)
{
    const int64_t g = WideGcd(a, b);
    // Dividing by g first keeps the product within 2^62, so the range check below sees the true
    // value. For 4 and 6 this is 2 * 2 * 3 = 12; a zero argument gives 0.
    const int64_t lcm = g * (a / g) * (b / g);
    if (!FitsInt32(lcm))
        FailAssertion(kAssertSource, __LINE__, "FitsInt32(lcm)");
    return static_cast<int32_t>(lcm);
}

std::string CFraction::ToString() const
{
    if (m_fraction[1] == 1)
        return std::to_string(m_fraction[0]);
    return std::to_string(m_fraction[0]) + "/" + std::to_string(m_fraction[1]);
}

bool CFraction::FromString(std::string_view text, std::string* pError)
{
    enum class State
    {
        Start,
        Sign,
        Integer,
        Slash,
        Denominator,
        Decimal
    };
    // Digits beyond this would overflow the 64-bit accumulators; such a
    // number can never reduce to 32 bits in any case we need.
    constexpr int64_t kMaxAccumulated = 100000000000000000; // 1e17

    auto fail = [&](const std::string& why) {
        if (pError)
            *pError = "fraction \"" + Clip(text) + "\" " + why;
        return false;
    };

    State state = State::Start;
    bool negative = false;
    int64_t integer = 0;
    int64_t denominator = 0;
    int64_t scale = 1;
    // Decimals go into the same accumulator as the whole part while scale counts their places:
    // "1.50" ends with integer 150 and scale 100, which reduces to 3/2.
    for (char c : text) {
        if (c == '-' || c == '+') {
            // The first sign counts if it stands before any digit or point; a later one is skipped
            // like other characters.
            if (state == State::Start) {
                negative = c == '-';
                state = State::Sign;
            }
        } else if (c == '.') {
            if (state == State::Start || state == State::Sign || state == State::Integer)
                state = State::Decimal;
        } else if (c == '/') {
            if (state == State::Integer)
                state = State::Slash;
        } else if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            if (state == State::Slash || state == State::Denominator) {
                // Tested before multiplying: a value below 1e17 grows to less than 1e18, well
                // inside 64 bits.
                if (denominator >= kMaxAccumulated)
                    return fail("has too many digits");
                denominator = denominator * 10 + digit;
                state = State::Denominator;
            } else {
                if (integer >= kMaxAccumulated ||
                    (state == State::Decimal && scale >= kMaxAccumulated))
                    return fail("has too many digits");
                integer = integer * 10 + digit;
                if (state == State::Decimal)
                    scale *= 10;
                else
                    state = State::Integer;
            }
        }
    }

    int64_t n = 0;
    int64_t d = 1;
    switch (state) {
    case State::Integer:
        n = integer;
        break;
    case State::Denominator:
        if (denominator == 0)
            return fail("has a zero denominator");
        n = integer;
        d = denominator;
        break;
    case State::Decimal:
        n = integer;
        d = scale;
        break;
    default:
        break;
    }
    if (negative)
        n = -n;
    // Reducing before the range check accepts 5000000000/10000000000 as 1/2.
    Reduce(n, d);
    if (!FitsInt32(n) || !FitsInt32(d))
        return fail("does not fit in 32 bits");
    // Stored after the last check, so a failed parse leaves the old value in place.
    m_fraction[0] = static_cast<int32_t>(n);
    m_fraction[1] = static_cast<int32_t>(d);
    return true;
}

CFraction CFraction::DivRemainder(int32_t k) const
{
    if (k == 0)
        FailAssertion(kAssertSource, __LINE__, "k != 0");
    CFraction r;
    // Dividing by k multiplies the denominator. With k = 4, a count of 6 becomes 3/2 and leaves
    // 1/2, as 4n + 2 counts do; 8 becomes 2/1 and leaves 0/1; -7 leaves -3/4.
    r.Assign(m_fraction[0], int64_t{k} * m_fraction[1]);
    r.m_fraction[0] %= r.m_fraction[1];
    return r;
}

void CFraction::Assign(int64_t numerator, int64_t denominator)
{
    if (denominator == 0)
        FailAssertion(kAssertSource, __LINE__, "m_fraction[1] != 0");
    // Whole numbers, the usual charges and electron counts, are reduced already.
    if (denominator != 1)
        Reduce(numerator, denominator);
    // Results beyond 32 bits come only from our own arithmetic: text from
    // outside is checked by FromString before it gets here.
    if (!FitsInt32(numerator) || !FitsInt32(denominator))
        FailAssertion(kAssertSource, __LINE__, "FitsInt32(numerator) && FitsInt32(denominator)");
    m_fraction[0] = static_cast<int32_t>(numerator);
    m_fraction[1] = static_cast<int32_t>(denominator);
}
