/*
 * Evaluates cell rules by recursive descent directly on the rule's characters. Evaluate picks the
 * row's molecule, and EvaluateRule sets the shared cursor behind the "=" and starts at
 * ParseExpression, from which sums, products, powers, signs and primaries call each other in order
 * of binding strength. Each parser leaves the cursor behind what it consumed and returns a result
 * code; a code other than P_OK ends the evaluation and becomes the cell's text. A label in an
 * expression leads back into EvaluateRule with another rule, while the label stack detects cycles.
 */
#include "core/molecule/FormulaEvaluator.h"

#include "core/molecule/Molecule.h"
#include "core/molecule/SheetDocument.h"
#include "core/sheet/Sheet.h"
#include "core/storage/StringHelpers.h"

#include <cctype>
#include <cstdlib>

namespace {

// Longest name or string in characters. ParseQuoted answers P_SYNTAX for more, while ParseName
// stops there and leaves the rest at the cursor.
constexpr size_t kMaxName = 1023;

bool IsLetter(char c)
{
    // The cast is required: the <cctype> functions are undefined for negative values, which a
    // plain char above 127 can have.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Restores the cursor on every path out of a nested evaluation.
class CCursorGuard
{
public:
    // Holds a reference to the cursor itself and a copy of its present value, which the destructor
    // writes back.
    explicit CCursorGuard(const char*& pCursor) : m_rCursor(pCursor), m_pSaved(pCursor) {}
    ~CCursorGuard() { m_rCursor = m_pSaved; }
    // A copy would write the saved position back a second time, at the end of its own life.
    CCursorGuard(const CCursorGuard&) = delete;
    CCursorGuard& operator=(const CCursorGuard&) = delete;

private:
    const char*& m_rCursor;
    const char* m_pSaved;
};

} // namespace

const char* CFormulaEvaluator::CodeText(int code)
{
    // Indexed by the result code, so the order must follow the codes' values: code 7 gives
    // "Recursive!". The last index is 24; a code outside the table gives "Unknown".
    static const char* const kTexts[] = {"",
                                         "Bad formula",
                                         "Bad formula",
                                         "Function?",
                                         "Pending",
                                         "Label?",
                                         " ",
                                         "Recursive!",
                                         "Domain!",
                                         "Huge!",
                                         "Bad Number!",
                                         "Failed!",
                                         "Not Displayed",
                                         "N/A",
                                         "Under Construction",
                                         "Undefined!",
                                         "Truncated",
                                         "DOF!",
                                         "Type Conflict!",
                                         "Element?",
                                         "Unknown",
                                         "Operand Type?",
                                         "Parent",
                                         "Breaker!",
                                         "Memory!"};
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return "Unknown";
    return kTexts[code];
}

CMolecule* CFormulaEvaluator::MoleculeAt(int index) const
{
    // With a document the single molecule is ignored. Without one only index 0, which is row 1,
    // has a molecule.
    if (m_pDocument != nullptr)
        return m_pDocument->SheetRowMolecule(index);
    return index == 0 ? m_pSingleMolecule : nullptr;
}

int CFormulaEvaluator::Evaluate(const CSheetDocument* pDocument, int row, int column,
                                const std::string& label, const std::string& rule,
                                std::string& text, CValue& value)
{
    m_pDocument = pDocument;
    m_row = row;
    m_column = column;
    m_columnLabel = label;
    m_pMolecule = MoleculeAt(row - 1);
    if (m_pMolecule == nullptr) {
        text.clear();
        value.Clear();
        return P_OK;
    }
    // Starts each evaluation with no open labels. The cell's own label is not entered, so a rule
    // that names itself is caught one level later, when its label is met again.
    m_labelStack.clear();
    const int code = EvaluateRule(rule, value);
    // Converting the value to text can give a code of its own, which is then the answer.
    if (code == P_OK)
        return value.ToText(text);
    text = CodeText(code);
    // A failed evaluation may have left a partial result, which must not reach the caller beside
    // an error code.
    value.Clear();
    return code;
}

int CFormulaEvaluator::EvaluateText(const CSheetDocument* pDocument, int row, int column,
                                    const std::string& label, const std::string& rule,
                                    std::string& text)
{
    CValue value;
    return Evaluate(pDocument, row, column, label, rule, text, value);
}

int CFormulaEvaluator::EvaluateForMolecule(CMolecule& molecule, int column,
                                           const std::string& label, const std::string& rule,
                                           std::string& text)
{
    // The pointer stays set after the call and is used again by an evaluation without a document,
    // so the molecule must still exist then.
    m_pSingleMolecule = &molecule;
    return EvaluateText(nullptr, 1, column, label, rule, text);
}

int CFormulaEvaluator::EvaluateRule(const std::string& rule, CValue& value)
{
    // A nested rule moves the cursor into another string, which EvaluateLabel destroys on return.
    // The guard puts it back into the outer rule, where parsing goes on behind the label.
    CCursorGuard guard(m_pCursor);
    value.Clear();
    if (rule.empty() || rule == "=")
        return P_NULL;
    if (rule[0] != '=')
        return P_SYNTAX;
    m_pCursor = rule.c_str() + 1;
    const int code = ParseExpression(value);
    if (code != P_OK)
        return code;
    // The expression must use up the whole rule. Blanks are not skipped between parts, so "=1 +2"
    // stops behind the 1 and gives P_SYNTAX.
    return *m_pCursor != '\0' ? P_SYNTAX : P_OK;
}

int CFormulaEvaluator::EvaluateLabel(const std::string& label, CValue& value)
{
    // Labels are compared without regard to case, so A calling B calling a is a cycle. Without
    // this check such rules would recurse without end.
    for (const std::string& open : m_labelStack)
        if (EqualsNoCase(open, label))
            return P_RECURSIVE;
    // A rule of the molecule hides the document's column rule of the same name. P_ID means that
    // neither has one.
    const char* pRule = m_pMolecule->m_rules.FindRule(label);
    if (pRule == nullptr && m_pDocument != nullptr)
        pRule = m_pDocument->GetSheet().m_titles.FindRule(label);
    if (pRule == nullptr)
        return P_ID;
    // A copy: the nested evaluation must not depend on the list staying put.
    const std::string rule = pRule;
    // The label is open only while its own rule runs, so "=A+A" may use A twice without counting
    // as recursive.
    m_labelStack.push_back(label);
    const int code = EvaluateRule(rule, value);
    m_labelStack.pop_back();
    return code;
}

int CFormulaEvaluator::ParseExpression(CValue& value)
{
    int code = ParseProduct(value);
    // The loop groups from the left: 7-2-1 gives 5, then 4. An operator with nothing behind it is
    // P_TRUNC, not P_SYNTAX.
    while (code == P_OK && (*m_pCursor == '+' || *m_pCursor == '-')) {
        const char op = *m_pCursor++;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue right;
        code = ParseProduct(right);
        if (code == P_OK)
            code = op == '+' ? value.Add(right) : value.Subtract(right);
    }
    return code;
}

int CFormulaEvaluator::ParseProduct(CValue& value)
{
    // Operands come from ParsePower, so powers are complete before a product uses them: in 2*3^2
    // the right operand is 3^2.
    int code = ParsePower(value);
    while (code == P_OK && (*m_pCursor == '*' || *m_pCursor == '/')) {
        const char op = *m_pCursor++;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue right;
        code = ParsePower(right);
        if (code == P_OK)
            code = op == '*' ? value.Multiply(right) : value.Divide(right);
    }
    return code;
}

int CFormulaEvaluator::ParsePower(CValue& value)
{
    int code = ParseUnary(value);
    // Powers also group from the left, so 2^3^2 is (2^3)^2. Both operands are read by ParseUnary,
    // so a sign binds tighter than the power: -2^2 is (-2)^2, and 2^-1 is accepted.
    while (code == P_OK && *m_pCursor == '^') {
        ++m_pCursor;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue right;
        code = ParseUnary(right);
        if (code == P_OK)
            code = value.Power(right);
    }
    return code;
}

int CFormulaEvaluator::ParseUnary(CValue& value)
{
    if (*m_pCursor != '-')
        return ParsePrimary(value);
    // One minus is taken here. A second one reaches ParseNumber as the sign of a number, so --2
    // gives 2, but --A is P_SYNTAX.
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    const int code = ParsePrimary(value);
    return code == P_OK ? value.Scale(-1.0) : code;
}

int CFormulaEvaluator::ParsePrimary(CValue& value)
{
    const char c = *m_pCursor;
    if (c == '@') {
        ++m_pCursor;
        std::string name;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        // The name is read only to choose the code: a rule ending right after it, as "=@f", gives
        // P_TRUNC, and "=@f(1)" gives P_FUNC.
        const int code = ParseName(name);
        if (code != P_OK)
            return code;
        // No function is known yet.
        return *m_pCursor == '\0' ? P_TRUNC : P_FUNC;
    }
    if (c == '.' || c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) != 0)
        return ParseNumber(value);
    // Double quotes enclose a label, for names with characters a bare name cannot have; single
    // quotes enclose a string value.
    if (IsLetter(c) || c == '"') {
        std::string name;
        const int code = ParseName(name);
        return code == P_OK ? EvaluateLabel(name, value) : code;
    }
    if (c == '\'') {
        std::string text;
        const int code = ParseQuoted('\'', text);
        return code == P_OK ? value.SetString(text) : code;
    }
    if (c == '(') {
        ++m_pCursor;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        // Parentheses restart at the lowest binding strength. If the rule ends before the closing
        // one the answer is P_TRUNC; another character in its place is P_SYNTAX.
        const int code = ParseExpression(value);
        if (code != P_OK)
            return code;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        if (*m_pCursor != ')')
            return P_SYNTAX;
        ++m_pCursor;
        return P_OK;
    }
    return P_SYNTAX;
}

int CFormulaEvaluator::ParseNumber(CValue& value)
{
    char* pEnd = nullptr;
    // strtod takes the longest number it can, including an exponent, so 1e3 is one number and not
    // 1 followed by a name.
    const double number = std::strtod(m_pCursor, &pEnd);
    if (pEnd == m_pCursor) {
        // A sign without a number: P_TRUNC when the rule ends behind it, otherwise P_SYNTAX.
        if (*m_pCursor == '+' || *m_pCursor == '-') {
            ++m_pCursor;
            return *m_pCursor == '\0' ? P_TRUNC : P_SYNTAX;
        }
        return P_SYNTAX;
    }
    m_pCursor = pEnd;
    return value.SetNumber(number);
}

int CFormulaEvaluator::ParseQuoted(char quote, std::string& text)
{
    if (*m_pCursor != quote)
        return P_SYNTAX;
    ++m_pCursor;
    text.clear();
    while (*m_pCursor != quote) {
        char c = *m_pCursor;
        if (c == '\0')
            return P_TRUNC;
        // A backslash may stand only before the enclosing quote or another backslash, and only the
        // second character is stored: 'it\'s' gives it's.
        if (c == '\\') {
            c = *++m_pCursor;
            if (c == '\0')
                return P_TRUNC;
            if (c != quote && c != '\\')
                return P_SYNTAX;
        }
        if (text.size() >= kMaxName)
            return P_SYNTAX;
        text += c;
        ++m_pCursor;
    }
    ++m_pCursor;
    return P_OK;
}

int CFormulaEvaluator::ParseName(std::string& name)
{
    if (*m_pCursor == '"')
        return ParseQuoted('"', name);
    if (!IsLetter(*m_pCursor))
        return P_SYNTAX;
    name.clear();
    // Digits and underscores may follow the first letter. The cursor stops at the first other
    // character, which the caller then checks.
    while (IsNameChar(*m_pCursor) && name.size() < kMaxName)
        name += *m_pCursor++;
    return P_OK;
}
