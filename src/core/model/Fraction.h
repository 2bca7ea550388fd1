#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// An exact rational number, kept reduced with a positive denominator (0 is
// 0/1).  Formal charges use 32767/1 (kUnset) to mean "no charge set";
// electron counts use it for the 4n + 2 test of aromaticity.
class CFraction
{
public:
    static constexpr int32_t kUnset = 32767;

    CFraction() = default;
    // Asserts on a zero denominator: callers pass checked values.  A whole
    // number is already reduced, so charges and counts skip the reduction.
    CFraction(int32_t numerator, int32_t denominator = 1) : m_fraction{numerator, denominator}
    {
        if (denominator != 1)
            Normalize();
    }

    CFraction& operator=(int32_t n);

    int32_t Numerator() const { return m_fraction[0]; }
    int32_t Denominator() const { return m_fraction[1]; }

    bool operator==(const CFraction& other) const;
    bool operator!=(const CFraction& other) const { return !(*this == other); }
    bool operator<(const CFraction& other) const;
    bool operator>(const CFraction& other) const { return other < *this; }

    CFraction& operator+=(const CFraction& other);
    CFraction& operator-=(const CFraction& other);
    CFraction operator+(const CFraction& other) const;
    CFraction operator-(const CFraction& other) const;
    CFraction& operator++();
    CFraction& operator--();
    CFraction operator++(int);
    CFraction operator--(int);

    void Normalize();

    // Greatest common divisor of |a| and |b|; 1 when either is at most 1 in size.
    static int32_t Gcd(int32_t a, int32_t b);
    static int32_t Lcm(int32_t a, int32_t b);

    // "n" when the denominator is 1, else "n/d".
    std::string ToString() const;
    // Parses "3", "-1/2", "+2", "1.50" and the like; characters other than
    // sign, digits, ",", "." and "/" are skipped, and a text that ends early
    // ("", "-", "3/") reads as 0.  Text from outside may hold a zero
    // denominator or a number beyond 32 bits: then nothing changes, the
    // message goes to pError when given, and the answer is false.
    [[nodiscard]] bool FromString(std::string_view text, std::string* pError = nullptr);

    // The fractional part of this / k, its sign following the numerator; not
    // reduced afterwards.  k must not be 0.
    CFraction DivRemainder(int32_t k) const;

private:
    // Reduces a 64-bit pair and stores it; asserts that it fits.
    void Assign(int64_t numerator, int64_t denominator);

    int32_t m_fraction[2] = {0, 1}; // numerator, denominator
};
