#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The calculation settings of a geometry: the keyword line, the method, the
// total charge and spin multiplicity, the availability word of the
// calculation menu, the option strings of the last archive and the alignment
// entries.  A plain value: copying copies everything.
class CCalculations
{
public:
    static constexpr int kOptionCount = 6;
    // The availability word before constraints (4) and frozen atoms (8) add theirs.
    static constexpr uint32_t kBaseAvailability = 0x1FF0;

    // Stores the line trimmed, upper-cased and padded with one blank at each end.
    void SetKeywordLine(const std::string& line);
    const std::string& KeywordLine() const { return m_keywordLine; }
    // Whether a keyword line holds " CONSTRAIN " or " PARTIAL ".
    static bool HasConstrain(const std::string& keywordLine);
    static bool TestPartial(const std::string& keywordLine);
    // Add or remove the keyword in the keyword line.
    void SetConstrain(bool on);
    void SetPartial(bool on);
    // Empties the six option strings (among them the archived method and
    // basis) and zeroes the header number.
    void ClearOptions();

    std::string m_keywordLine = "  ";
    std::string m_method;       // method keyword
    std::string m_methodFamily; // "MECH", "SEMI", ...
    int32_t m_charge = 0;
    int32_t m_multiplicity = 1;
    uint32_t m_availability = kBaseAvailability;
    // 1 wave-function choice, 2 Hessian choice, 3 to 6 the archive header texts
    // (archived method and basis among them).
    std::array<std::string, kOptionCount> m_options;
    int32_t m_headerNumber = 0;
    std::vector<std::string> m_alignEntries;

private:
    void SetKeyword(const std::string& keyword, bool on);
};
