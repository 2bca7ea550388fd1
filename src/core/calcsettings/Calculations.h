#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CFileHandle;
class CMsgStack;
class CStream;

// A molecule's calculation description: the keyword line (task, theory,
// basis and options), the theory and basis derived from it, the total charge
// and spin multiplicity, the capability word, the options group that travels
// beside the line and the alignment entries.  A plain value: copying copies
// everything.
class CCalculations
{
public:
    // The options group: six option texts, in this order, and the restart number.
    static constexpr int kOptionCount = 6;
    static constexpr int kWaveOption = 0;     // "WF=", "DEFAULT" meaning none
    static constexpr int kHessianOption = 1;  // "HESSIAN="
    static constexpr int kJobTypeOption = 2;  // "JOBTYPE="
    static constexpr int kFrequencyOption = 3; // "FREQ="
    static constexpr int kMethodOption = 4;   // "METHOD="
    static constexpr int kSecondaryBasisOption = 5; // "SBASIS="
    // The capability word before constraints (4) and frozen atoms (8) add theirs.
    static constexpr uint32_t kBaseAvailability = 0x1FF0;
    static constexpr uint32_t kUVVisAvailable = 0x2000;
    static constexpr uint32_t kNMRAvailable = 0x4000;

    // The default description (SetDefaults).
    CCalculations();

    // The preferences' default keyword line, charge 0, multiplicity 1, no
    // second text, no alignment entries, capabilities 0, options cleared.
    void SetDefaults();
    // Empties the six option texts and zeroes the restart number.
    void ClearOptions();

    // Stores the line trimmed, upper-cased and with one blank at each end,
    // then derives the theory and basis (ParseTheoryAndBasis).
    void SetKeywordLine(const std::string& line);
    const std::string& KeywordLine() const { return m_keywords; }
    // The last theory and basis (basis slot: basis set, force field or
    // semi-empirical method, MERCK as "MMFF") of the line; without a theory
    // "MECH" for a force field, "SEMI" for a semi-empirical method, else "HF".
    void ParseTheoryAndBasis();

    // Appends the entry unless an equal one exists; false when it did.
    bool AddAlignEntry(const std::string& entry);
    // Removes the first equal entry, if any.
    void RemoveAlignEntry(const std::string& entry);
    // Multiplicity other than 1, or "UHF" or "SCF=UNRESTRICTED" anywhere in the line.
    bool IsUnrestricted() const;

    // The job command list through the calculation library: the line's
    // property keywords and `extraKeywords` (isotope tokens) as properties,
    // its graphics keywords as graphics, the rest as job keywords.  1, 2 or
    // 16 as CCalcLib::CommandList.
    int BuildCommandList(const std::string& moleculeName, const std::string& extraKeywords,
                         const std::string& elementCounts, const std::string& previousProperties,
                         const std::string& graphicsRequests, const std::string& initialKeywords,
                         std::string& commands, CMsgStack& messages) const;

    // Records: header 0xBD0001E0, the keyword line, second text, charge and
    // multiplicity (0xBD0000B0), the alignment entries when there are any
    // (0xBD000380), end 0xBD0002A0.
    [[nodiscard]] bool WriteRecords(CStream& stream) const;
    // The same with the keyword line reduced to tasks, theories and basis
    // sets and no alignment entries.
    [[nodiscard]] bool WriteCoreRecords(CStream& stream) const;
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

    std::string m_keywords;
    std::string m_secondText; // stored and copied, never interpreted
    std::vector<std::string> m_alignEntries;
    std::string m_basis;
    std::string m_theory;
    int32_t m_charge = 0;
    int32_t m_multiplicity = 1;
    uint32_t m_availability = 0;
    // Indexed by the option constants above.
    std::array<std::string, kOptionCount> m_options;
    int32_t m_headerNumber = 0; // the restart number

private:
    bool WriteSettingsRecords(CStream& stream, const std::string& keywords,
                              bool withAlignEntries) const;
};
