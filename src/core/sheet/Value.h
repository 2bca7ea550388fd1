#pragma once

#include <cstdint>

// A calculator value of the spreadsheet engine.  Only the empty and number
// forms are used so far.
class CValue
{
public:
    static constexpr int32_t kEmpty = 0;
    static constexpr int32_t kNumber = 1;

    // Makes the value empty (type 0).
    void Clear();
    // Makes the value a number (type 1); returns 0.
    int SetNumber(double number);

    int32_t GetType() const { return m_type; }
    double GetNumber() const { return m_number; }

private:
    int32_t m_type = kEmpty;
    double m_number = 0.0;
};
