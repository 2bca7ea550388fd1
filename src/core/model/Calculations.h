#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CFileHandle;
class CMsgStack;
class CStream;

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

    // Stores the line trimmed, upper-cased and padded with one blank at each
    // end, then derives the method (basis slot: basis set, force field or
    // semi-empirical method) and the method family (a theory, else "MECH" for
    // a force field, "SEMI" for a semi-empirical method, else "HF").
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
    // Appends the entry unless an equal one exists; false when it did.
    bool AddAlignEntry(const std::string& entry);

    // The job's full keyword line for the molecule's "Commands" stream.  No
    // calculation-description library is loaded in this build, so the line is
    // the keyword line with the isotope, property and initial keywords
    // appended, followed by the graphics requests (one per line).  The element
    // counts and the path only inform such a library.  Answers 1.
    int BuildKeywordLine(const std::string& path, const std::string& isotopes,
                         const std::string& elementCounts, const std::string& propertyKeywords,
                         const std::string& graphicsRequests, const std::string& initialKeywords,
                         std::string& out, CMsgStack& messages) const;

    // Records: header 0xBD0001E0, the keyword line, second text, charge and
    // multiplicity, the alignment entries when there are any, end 0xBD0002A0.
    [[nodiscard]] bool WriteRecords(CStream& stream) const;
    // The same with the keyword line reduced to tasks, theories and basis
    // sets and no alignment entries.
    [[nodiscard]] bool WriteDatabaseRecords(CStream& stream) const;
    // The keywords of the settings' keyword line that the vocabulary knows,
    // in line order.
    static void GetRecognisedKeywords(const CCalculations& settings,
                                      std::vector<std::string>& keywords);
    // The records in the stream "Calculations" of a molecule's storage;
    // false, nothing written, when the stream cannot be opened.
    [[nodiscard]] bool Write(CFileHandle* pHandle) const;
    // Reads records up to the end record or the end of the data.  A record
    // that cannot be read adds "Calculations stream is corrupted." and
    // answers false; what was read stays.  The options stay as they were.
    [[nodiscard]] bool Read(CStream& stream, CMsgStack& messages);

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
    std::string m_secondText; // stored and copied, never interpreted

private:
    void SetKeyword(const std::string& keyword, bool on);
    void ParseMethod();
    bool WriteSettingsRecords(CStream& stream, const std::string& keywords,
                              bool withAlignEntries) const;
};
