#pragma once

#include <cstdint>
#include <string>

// The prompt record the main window shows under the 3-D view: the tool's
// prompt or result line, a second line whose presentation the type code
// chooses, and the values of the mode bar.  Every setter also resets the
// entity class word (the class of constraint an entered value applies to).
class CStatusMessage
{
public:
    // Message type codes of the second text.
    static constexpr int32_t kTypeInfo = 2;
    static constexpr int32_t kTypeMinimizer = 4;
    static constexpr int32_t kTypeSurface = 5;
    static constexpr int32_t kTypeProperty = 6;
    static constexpr int32_t kTypeAdd = 9;
    static constexpr int32_t kTypeSecondText = 12;
    static constexpr int32_t kTypeLigand = 13;
    static constexpr int32_t kTypeTautomer = 14;

    // Main text; zeroes the two minimiser values.
    void SetText(const std::string& text);
    void SetInfo(const std::string& text);
    void SetSurfaceInfo(const std::string& text, int32_t style);
    void SetPropertyInfo(const std::string& text, int32_t style);
    void SetAddInfo(const std::string& text, bool location);
    void SetLigandInfo(const std::string& text, bool flag);
    void SetTautomerInfo(const std::string& text);
    // Second text with type 12; zeroes the two minimiser values.
    void SetSecondText(const std::string& text);
    // The minimiser's page (type 4): label "Energy() = ", the energy as
    // "%.4f kcal/mol" and in m_value, the step count and the convergence
    // measure (m_minimizerEnergy); disabled (m_ligandFlag) when not running.
    void SetMinimizer(double energy, int32_t count, double convergence, bool running);

    std::string m_text;
    std::string m_secondText;
    std::string m_editText; // the value typed into the mode bar's edit field
    double m_value = 0.0;
    uint8_t m_flag1 = 1;
    uint8_t m_locationFlag = 0; // the add tool's location flag
    uint8_t m_ligandFlag = 1;   // set by SetLigandInfo
    int32_t m_minimizerSteps = 0;
    double m_minimizerEnergy = 0.0;
    int32_t m_type = 0;
    int32_t m_style = 0;
    uint64_t m_mode = 0; // the tool mode whose prompt is wanted
    std::string m_fourthText;
    uint64_t m_entityClass = 0;

private:
    void SetSecond(const std::string& text, int32_t type);
};
