/*
 * Fills the record the mode bar and status bar are drawn from. The page setters go through
 * SetTyped, which writes the type, the label and a zero constraint class, and then assign the
 * fields their page uses. Fields a setter does not assign keep what an earlier call left, so a new
 * page must set each field it relies on. The prompt in m_text is independent of the page: SetText
 * leaves the type alone, and the page setters leave the prompt.
 */
#include "core/model/StatusMessage.h"

#include "core/storage/Preferences.h"

#include <cstdio>
#include <limits>

std::string CStatusMessage::DefaultInfo()
{
    // The title is read at each call, so a changed preference reaches only records built or reset
    // afterwards. QUORVAT_VERSION must be a string literal, as it is joined to " " at compile
    // time.
    return GetPreferences().m_productTitle + " " QUORVAT_VERSION;
}

CStatusMessage::CStatusMessage() : m_info(DefaultInfo()) {}

void CStatusMessage::Reset()
{
    *this = CStatusMessage();
    // Must follow the assignment, which replaces every field, m_text and m_mode included.
    m_text = "Ready.";
}

void CStatusMessage::SetText(const std::string& text)
{
    m_text = text;
    m_constraintClass = 0;
}

void CStatusMessage::SetTyped(int32_t type, const std::string& info)
{
    m_type = type;
    m_info = info;
    m_constraintClass = 0;
}

void CStatusMessage::SetInfo(const std::string& text)
{
    SetTyped(kTypeInfo, text);
}

void CStatusMessage::SetReadout(const std::string& label, const std::string& value, bool readOnly)
{
    SetTyped(kTypeReadout, label);
    m_value = value;
    m_readOnly = readOnly;
}

void CStatusMessage::SetConstraint(const std::string& label, const std::string& value,
                                   bool readOnly, bool locked, bool lockDisabled,
                                   uint64_t constraintClass, const std::string& formula)
{
    SetTyped(kTypeConstraint, label);
    m_value = value;
    m_readOnly = readOnly;
    m_locked = locked;
    m_lockDisabled = lockDisabled;
    // Stored after SetTyped, which would zero it again.
    m_constraintClass = constraintClass;
    m_formula = formula;
}

void CStatusMessage::SetMinimizer(double energy, int32_t counter, double value2, bool active)
{
    SetTyped(kTypeMinimizer, "Energy() = ");
    char text[100];
    // Rounds for display only: -12.34567 shows as "-12.3457 kcal/mol", while m_number keeps the
    // full value. snprintf cuts a longer text to 99 characters.
    std::snprintf(text, sizeof text, "%.4f kcal/mol", energy);
    m_value = text;
    m_number = energy;
    m_readOnly = true;
    m_locked = false;
    m_lockDisabled = !active;
    m_count = counter;
    m_number2 = value2;
}

void CStatusMessage::SetMinimizerFailed()
{
    SetTyped(kTypeMinimizer, "Energy() = ");
    // SetTyped leaves the value alone, so the last energy would otherwise stay on show.
    m_value.clear();
    // NaN equals nothing, itself included: test for it with std::isnan, not ==.
    m_number = std::numeric_limits<double>::quiet_NaN();
    m_readOnly = true;
    m_locked = false;
    m_lockDisabled = true;
    m_count = 0;
    m_number2 = 0.0;
}

void CStatusMessage::SetSurface(const std::string& text, int32_t index)
{
    SetTyped(kTypeSurface, text);
    m_index = index;
}

void CStatusMessage::SetProperty(const std::string& text, int32_t index)
{
    SetTyped(kTypeProperty, text);
    m_index = index;
}

void CStatusMessage::SetReaction(const std::string& text, bool flag)
{
    SetTyped(kTypeReaction, text);
    m_lockDisabled = flag;
}

void CStatusMessage::SetFold(const std::string& label, const std::string& value, bool readOnly)
{
    SetTyped(kTypeFold, label);
    m_value = value;
    m_readOnly = readOnly;
    // Set explicitly, since the default and several other pages leave the switch disabled.
    m_lockDisabled = false;
}

void CStatusMessage::SetAdd(const std::string& text, bool flag)
{
    SetTyped(kTypeAdd, text);
    m_locked = flag;
    m_lockDisabled = false;
}

void CStatusMessage::SetAlign(const std::string& text, int32_t index, bool flag)
{
    SetTyped(kTypeAlign, text);
    m_index = index;
    m_lockDisabled = flag;
}

void CStatusMessage::SetMeasure(const std::string& label, const std::string& value, bool readOnly,
                                const std::string& formula)
{
    SetTyped(kTypeMeasure, label);
    m_value = value;
    m_readOnly = readOnly;
    m_formula = formula;
    m_lockDisabled = formula.empty();
}

void CStatusMessage::SetFreeze(const std::string& text)
{
    SetTyped(kTypeFreeze, text);
}

void CStatusMessage::SetLigands(const std::string& text, bool flag)
{
    SetTyped(kTypeLigand, text);
    m_lockDisabled = flag;
}

void CStatusMessage::SetTautomers(const std::string& text)
{
    SetTyped(kTypeTautomer, text);
}

void CStatusMessage::SetSimilarity(const std::string& text, int32_t index, bool flag)
{
    SetTyped(kTypeSimilarity, text);
    m_index = index;
    m_lockDisabled = flag;
}
