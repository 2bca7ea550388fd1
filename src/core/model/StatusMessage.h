#pragma once

#include <cstdint>
#include <string>

// What the main window shows about the current tool of the focus molecule:
// the prompt in the status bar and, for the mode bar, the page chosen by the
// type code with its label, value, switches and spreadsheet formula.  Texts
// are 8-bit Latin-1 (the angstrom sign is byte 0xC5, the degree sign 0xB0);
// the shell converts them once when it shows them.  Every setter, SetText
// included, clears m_constraintClass; only SetConstraint then stores one.
class CStatusMessage
{
public:
    // Type codes: the mode bar's page.
    static constexpr int32_t kTypeNone = 0;
    static constexpr int32_t kTypeReadout = 1;
    static constexpr int32_t kTypeInfo = 2;
    static constexpr int32_t kTypeConstraint = 3;
    static constexpr int32_t kTypeMinimizer = 4;
    static constexpr int32_t kTypeSurface = 5;
    static constexpr int32_t kTypeProperty = 6;
    static constexpr int32_t kTypeReaction = 7;
    static constexpr int32_t kTypeFold = 8;
    static constexpr int32_t kTypeAdd = 9;
    static constexpr int32_t kTypeAlign = 10;
    static constexpr int32_t kTypeMeasure = 11;
    static constexpr int32_t kTypeFreeze = 12;
    static constexpr int32_t kTypeLigand = 13;
    static constexpr int32_t kTypeTautomer = 14;
    static constexpr int32_t kTypeSimilarity = 15;

    // The program's name and version: the information line of a record that
    // was never filled.
    static std::string DefaultInfo();

    CStatusMessage();

    // The record as it stands without a document: "Ready." and the default line.
    void Reset();

    void SetText(const std::string& text);
    void SetInfo(const std::string& text);
    void SetReadout(const std::string& label, const std::string& value, bool readOnly);
    void SetConstraint(const std::string& label, const std::string& value, bool readOnly,
                       bool locked, bool lockDisabled, uint64_t constraintClass,
                       const std::string& formula);
    // Label "Energy() = ", the energy as "%.4f kcal/mol"; the lock switch
    // marks a finished run.
    void SetMinimizer(double energy, int32_t counter, double value2, bool active);
    // The minimiser's record of a failed run: no energy (the number is NaN,
    // the value empty).
    void SetMinimizerFailed();
    void SetSurface(const std::string& text, int32_t index);
    void SetProperty(const std::string& text, int32_t index);
    void SetReaction(const std::string& text, bool flag);
    void SetFold(const std::string& label, const std::string& value, bool readOnly);
    void SetAdd(const std::string& text, bool flag);
    void SetAlign(const std::string& text, int32_t index, bool flag);
    // An empty formula also disables the lock (nothing to post).
    void SetMeasure(const std::string& label, const std::string& value, bool readOnly,
                    const std::string& formula);
    void SetFreeze(const std::string& text);
    void SetLigands(const std::string& text, bool flag);
    void SetTautomers(const std::string& text);
    void SetSimilarity(const std::string& text, int32_t index, bool flag);

    std::string m_text;         // the prompt of the status bar
    std::string m_info;         // the mode bar's label, or an information line
    std::string m_value;        // the value as shown
    double m_number = 0.0;      // the minimiser's energy (kcal/mol)
    bool m_readOnly = true;     // the value can be neither edited nor posted
    bool m_locked = false;      // the constraint is in force; the add tool's location prompt
    bool m_lockDisabled = true; // the lock is disabled; a page's own switch
    int32_t m_count = 0;        // the minimiser's step counter
    double m_number2 = 0.0;     // the minimiser's convergence reading
    int32_t m_type = kTypeInfo;
    int32_t m_index = 0;   // the selector entry of types 5, 6, 10 and 15
    uint64_t m_mode = 0;   // the tool mode the record was filled for; 0 without a document
    std::string m_formula; // what the Post button adds as a spreadsheet column
    // The class of the constraint a constraint page refers to; 0 lets the
    // number of picked entities decide.
    uint64_t m_constraintClass = 0;

private:
    void SetTyped(int32_t type, const std::string& info);
};
