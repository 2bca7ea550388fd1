#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A calculator value of the spreadsheet engine: empty, a number, or a text with
// an optional binary part.  Only the empty and number forms are used so far.
class CValue
{
public:
    static constexpr int32_t kEmpty = 0;
    static constexpr int32_t kNumber = 1;

    // Makes the value empty (type 0).
    void Clear();
    // Makes the value a number (type 1) and empties its text and binary parts; returns 0.
    int SetNumber(double number);

    int32_t GetType() const { return m_type; }
    double GetNumber() const { return m_number; }
    const std::string& GetString() const { return m_string; }

private:
    int32_t m_type = kEmpty;
    double m_number = 0.0;
    std::string m_string;
    std::vector<unsigned char> m_binary;
};
