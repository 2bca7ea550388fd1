/*
 * Evaluates the text rule of a sheet cell by recursive descent, computing values while it reads,
 * with no syntax tree in between. Evaluate sets the document and row, EvaluateRule puts m_pCursor
 * behind the leading '=', and one Parse method per precedence level moves that shared cursor on; a
 * code other than P_OK stops the levels above. A name in a rule leads through EvaluateLabel to
 * another rule, with m_labelStack catching cycles and m_depth limiting nesting. The Gather methods
 * repeat a rule or expression over the rows to collect one number per row.
 */
#include "core/sheet/FormulaEvaluator.h"

#include "core/model/Molecule.h"
#include "core/sheet/Sheet.h"
#include "core/sheet/SheetDocument.h"
#include "core/storage/StringHelpers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The cast matters because isalpha is undefined for negative char values, which bytes above 127
// can be.
bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Digits and underscores may continue a bare name but not start one; ParseName tests its first
// character with IsLetter.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// ParseUnary takes a first '-' itself, so a minus gets here only as the second of two: "--3"
// negates the number -3 and gives 3. A '+' has no operator level of its own, so "+3" reads as a
// number while "+A" is a syntax error.
bool StartsNumber(char c)
{
    return c == '.' || c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Restores the cursor on every path out of a nested evaluation.
class CCursorGuard
{
public:
    // Keeps a reference to the cursor itself, so the destructor can write the saved position back
    // into the evaluator.
    explicit CCursorGuard(const char*& pCursor) : m_rCursor(pCursor), m_pSaved(pCursor) {}
    ~CCursorGuard() { m_rCursor = m_pSaved; }
    CCursorGuard(const CCursorGuard&) = delete;
    CCursorGuard& operator=(const CCursorGuard&) = delete;

private:
    const char*& m_rCursor;
    const char* m_pSaved;
};

// Pops the label pushed for a nested rule on every path.
class CLabelGuard
{
public:
    CLabelGuard(std::vector<std::string>& stack, const std::string& label) : m_rStack(stack)
    {
        // Guards nest like the calls that make them, so the destructor's pop_back removes exactly
        // this label.
        m_rStack.push_back(label);
    }
    ~CLabelGuard() { m_rStack.pop_back(); }
    CLabelGuard(const CLabelGuard&) = delete;
    CLabelGuard& operator=(const CLabelGuard&) = delete;

private:
    std::vector<std::string>& m_rStack;
};

} // namespace

// Counts an open expression; nesting beyond kMaxDepth would only end in a
// stack overflow, so it is refused as a malformed rule.
class CFormulaEvaluator::CDepthGuard
{
public:
    // Counts even when the expression is then refused, so the destructor's decrement always
    // balances.
    explicit CDepthGuard(int& depth) : m_rDepth(depth) { ++m_rDepth; }
    ~CDepthGuard() { --m_rDepth; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;
    // kMaxDepth open expressions still pass; the next one is refused.
    bool TooDeep() const { return m_rDepth > kMaxDepth; }

private:
    int& m_rDepth;
};

// The code is the index into the table, so a new code needs its text at the matching position.
const char* CFormulaEvaluator::CodeText(int code)
{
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
    // The table's own size sets the limit, so an added text is covered without a change here.
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return "Unknown";
    return kTexts[code];
}

// ---- rows ----

int CFormulaEvaluator::RowCount() const
{
    // A document takes precedence; the single molecule counts only without one.
    if (m_pDocument != nullptr)
        return m_pDocument->SheetRowCount();
    return m_pSingleMolecule != nullptr ? 1 : 0;
}

// The index starts at 0 while sheet rows start at 1, hence the row - 1 in the callers.
CMolecule* CFormulaEvaluator::MoleculeAt(int index) const
{
    if (m_pDocument != nullptr)
        return index >= 0 && index < m_pDocument->SheetRowCount()
                   ? m_pDocument->SheetRowMolecule(index)
                   : nullptr;
    return index == 0 ? m_pSingleMolecule : nullptr;
}

// Answers a row counted from 1, with 0 for not found, in both modes.
int CFormulaEvaluator::FindMoleculeRow(const std::string& entryName) const
{
    if (m_pDocument != nullptr)
        return m_pDocument->FindSheetRow(entryName);
    if (m_pSingleMolecule != nullptr && EqualsNoCase(m_pSingleMolecule->GetPath(), entryName))
        return 1;
    return 0;
}

CMolecule* CFormulaEvaluator::FindMolecule(const std::string& entryName) const
{
    if (m_pDocument == nullptr)
        return nullptr;
    const int row = m_pDocument->FindSheetRow(entryName);
    return row > 0 ? MoleculeAt(row - 1) : nullptr;
}

// Moves m_row and m_pMolecule together. A row outside the sheet leaves m_pMolecule null, which
// callers must test.
void CFormulaEvaluator::SetRow(int row)
{
    m_row = row;
    m_pMolecule = MoleculeAt(row - 1);
}

// ---- entry points ----

int CFormulaEvaluator::Evaluate(const CSheetDocument* pDocument, int row, int column,
                                const std::string& label, const std::string& rule,
                                std::string& text, CValue& value)
{
    m_pDocument = pDocument;
    m_column = column;
    m_columnLabel = label;
    // Must follow the assignment of m_pDocument, since MoleculeAt looks the row up there.
    SetRow(row);
    // A row without a molecule is an empty cell, not an error.
    if (m_pMolecule == nullptr) {
        text.clear();
        value.Clear();
        return P_OK;
    }
    // Fresh for each cell, but not for the rules it refers to: those nest within the same stack
    // and depth count.
    m_labelStack.clear();
    m_depth = 0;
    const int code = EvaluateRule(rule, value);
    // Turning the value into text can fail too, so ToText's code becomes the result.
    if (code == P_OK)
        return value.ToText(text);
    text = CodeText(code);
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
    // Only the address is kept, and it stays set after the call until SetDocument clears it or
    // another molecule replaces it. The null document passed below makes MoleculeAt(0) answer this
    // molecule.
    m_pSingleMolecule = &molecule;
    return EvaluateText(nullptr, 1, column, label, rule, text);
}

void CFormulaEvaluator::SetDocument(const CSheetDocument* pDocument)
{
    m_pDocument = pDocument;
    m_pSingleMolecule = nullptr;
}

// ---- rules and labels ----

int CFormulaEvaluator::EvaluateRule(const std::string& rule, CValue& value)
{
    // A rule can be evaluated in the middle of another one, through a label. The guard puts the
    // cursor back into the outer text on success and failure alike.
    CCursorGuard guard(m_pCursor);
    value.Clear();
    // An empty rule has its own code, so GatherRows can skip such a row instead of failing the
    // column.
    if (rule.empty() || rule == "=")
        return P_NULL;
    if (rule[0] != '=')
        return P_SYNTAX;
    // The cursor points into the rule's own buffer, so the string must stay alive and unchanged
    // until this returns.
    m_pCursor = rule.c_str() + 1;
    const int code = ParseExpression(value);
    if (code != P_OK)
        return code;
    // Anything left over is an error: "=1 2" stops at the blank after 1 and is refused.
    return *m_pCursor != '\0' ? P_SYNTAX : P_OK;
}

// Finds the rule behind a label and evaluates it for the current row. Evaluate does not push the
// cell's own label, so for a column A with the rule "=A" the first lookup pushes A and the second
// finds it open and answers P_RECURSIVE.
int CFormulaEvaluator::EvaluateLabel(const std::string& label, CValue& value)
{
    for (const std::string& open : m_labelStack)
        if (EqualsNoCase(open, label))
            return P_RECURSIVE;
    // The molecule's own rule wins over the sheet's rule of the same label.
    const char* pRule = m_pMolecule != nullptr ? m_pMolecule->m_rules.FindRule(label) : nullptr;
    if (pRule == nullptr && m_pDocument != nullptr)
        pRule = m_pDocument->GetSheet().m_titles.FindRule(label);
    if (pRule == nullptr)
        return P_ID;
    // A copy: the nested evaluation must not depend on the list staying put.
    const std::string rule = pRule;
    CLabelGuard pushed(m_labelStack, label);
    return EvaluateRule(rule, value);
}

// ---- the grammar, loosest binding first ----

int CFormulaEvaluator::Expect(char c)
{
    // The end of the text is told apart from a wrong character, so an unfinished rule reports
    // P_TRUNC and a mistaken one P_SYNTAX. The parsers below make the same distinction after each
    // operator.
    if (*m_pCursor == '\0')
        return P_TRUNC;
    if (*m_pCursor != c)
        return P_SYNTAX;
    ++m_pCursor;
    return P_OK;
}

// The entry for whole rules, parentheses and both branches of a conditional, so each of these adds
// one to the depth. Chains such as 1+2+3 loop in their own level and add none.
int CFormulaEvaluator::ParseExpression(CValue& value)
{
    CDepthGuard depth(m_depth);
    if (depth.TooDeep())
        return P_SYNTAX;
    return ParseConditional(value);
}

// Each branch is a full expression, so conditionals nest to the right: "0?1:0?2:3" reads as
// 0?1:(0?2:3) and gives 3. An error in either branch fails the whole expression, even when the
// other one would be chosen.
int CFormulaEvaluator::ParseConditional(CValue& value)
{
    int code = ParseOr(value);
    if (code != P_OK || *m_pCursor != '?')
        return code;
    double condition = 0.0;
    // The condition must give a number; any failure to get one is reported as P_TYPE.
    if (value.GetNumber(condition) != P_OK)
        return P_TYPE;
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    // Both branches are read and computed whatever the condition says.
    CValue chosen;
    code = ParseExpression(chosen);
    if (code != P_OK)
        return code;
    // Stays empty when there is no ':' part, so a false condition then gives an empty value.
    CValue otherwise;
    if (*m_pCursor == ':') {
        ++m_pCursor;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        code = ParseExpression(otherwise);
        if (code != P_OK)
            return code;
    }
    // A NaN is not zero, so it chooses the first branch.
    value = condition != 0.0 ? chosen : otherwise;
    return P_OK;
}

// Operands are joined from left to right, with the result so far kept in value. There is no short
// circuit: the right side is computed, and can fail, even when the left side already decides.
int CFormulaEvaluator::ParseOr(CValue& value)
{
    int code = ParseAnd(value);
    while (code == P_OK && *m_pCursor == '|') {
        // Looking one character ahead stays inside the text, because the current character is not
        // the terminator.
        if (m_pCursor[1] != '|')
            return P_SYNTAX;
        m_pCursor += 2;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue right;
        code = ParseAnd(right);
        if (code == P_OK)
            code = value.Or(right);
    }
    return code;
}

// Binds tighter than "||", since ParseOr takes its operands from here: a||b&&c is a||(b&&c).
int CFormulaEvaluator::ParseAnd(CValue& value)
{
    int code = ParseEquality(value);
    while (code == P_OK && *m_pCursor == '&') {
        if (m_pCursor[1] != '&')
            return P_SYNTAX;
        m_pCursor += 2;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue right;
        code = ParseEquality(right);
        if (code == P_OK)
            code = value.And(right);
    }
    return code;
}

int CFormulaEvaluator::ParseEquality(CValue& value)
{
    int code = ParseRelation(value);
    while (code == P_OK && (*m_pCursor == '=' || *m_pCursor == '!')) {
        const bool equal = *m_pCursor == '=';
        // A single '=' or '!' is not an operator, so "=A=1" is a syntax error and "=A==1" a
        // comparison.
        if (m_pCursor[1] != '=')
            return P_SYNTAX;
        m_pCursor += 2;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue right;
        code = ParseRelation(right);
        if (code == P_OK)
            code = equal ? value.EqualTo(right) : value.NotEqualTo(right);
    }
    return code;
}

int CFormulaEvaluator::ParseRelation(CValue& value)
{
    int code = ParseSum(value);
    while (code == P_OK && (*m_pCursor == '<' || *m_pCursor == '>')) {
        const bool less = *m_pCursor == '<';
        // Decided before the cursor moves, so "<=" is taken whole and its '=' never reaches the
        // right operand.
        const bool orEqual = m_pCursor[1] == '=';
        m_pCursor += orEqual ? 2 : 1;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue right;
        code = ParseSum(right);
        // The right value is unusable after a failure; leaving the loop hands its code on.
        if (code != P_OK)
            break;
        if (less)
            code = orEqual ? value.LessOrEqual(right) : value.LessThan(right);
        else
            code = orEqual ? value.GreaterOrEqual(right) : value.GreaterThan(right);
    }
    return code;
}

// Works from left to right, which matters for subtraction: 7-2-1 becomes 5-1 = 4. The right
// operand is a whole product, so 1+2*3 adds 6.
int CFormulaEvaluator::ParseSum(CValue& value)
{
    int code = ParseProduct(value);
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

// Also from left to right: 8/4/2 is 2/2 = 1.
int CFormulaEvaluator::ParseProduct(CValue& value)
{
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

// Powers group from the left as well, unlike in usual notation: 2^3^2 is 8^2 = 64, not 2^9. The
// operands come from ParseUnary, so a sign binds tighter than the power: -2^2 is (-2)^2 = 4, and
// 2^-1 needs no parentheses.
int CFormulaEvaluator::ParsePower(CValue& value)
{
    int code = ParseUnary(value);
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
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    const int code = ParsePrimary(value);
    return code == P_OK ? value.Scale(-1.0) : code;
}

// The first character alone decides the kind of operand. Double quotes enclose a label, evaluated
// like a bare name, while single quotes enclose literal text. A blank matches no case, so spaces
// outside quotes are not accepted before an operand.
int CFormulaEvaluator::ParsePrimary(CValue& value)
{
    const char c = *m_pCursor;
    if (c == '@')
        return ParseFunctionCall(value);
    if (StartsNumber(c))
        return ParseNumber(value);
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
    if (c == '(')
        return ParseParenExpression(value);
    return P_SYNTAX;
}

// Reads '@' and the name, then hands over with the cursor just behind the name; the function found
// reads its own arguments from there. The name is put in upper case first, so the case typed in
// the rule does not matter.
int CFormulaEvaluator::ParseFunctionCall(CValue& value)
{
    value.Clear();
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    std::string name;
    const int code = ParseName(name);
    if (code != P_OK)
        return code;
    MakeUpper(name);
    const CFunctionEntry* pEntry = FindFunction(name);
    // An unknown name at the very end of the text counts as not fully typed and gives P_TRUNC.
    if (pEntry == nullptr)
        return *m_pCursor == '\0' ? P_TRUNC : P_FUNC;
    return (this->*(pEntry->function))(value);
}

// ---- readers ----

int CFormulaEvaluator::ParseParenExpression(CValue& value)
{
    // Parentheses restart at the loosest level through ParseExpression, so they may hold a
    // conditional.
    int code = Expect('(');
    if (code != P_OK)
        return code;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    code = ParseExpression(value);
    return code != P_OK ? code : Expect(')');
}

int CFormulaEvaluator::ParseParenName(std::string& name)
{
    name.clear();
    int code = Expect('(');
    if (code != P_OK)
        return code;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    // Read into a local first, so name stays empty unless the closing parenthesis is there too.
    std::string read;
    code = ParseName(read);
    if (code == P_OK)
        code = Expect(')');
    if (code == P_OK)
        name = std::move(read);
    return code;
}

int CFormulaEvaluator::ParseNumberArgument(double& number)
{
    CValue argument;
    const int code = ParseParenExpression(argument);
    return code != P_OK ? code : argument.GetNumber(number);
}

int CFormulaEvaluator::ParseNumber(CValue& value)
{
    char* pEnd = nullptr;
    // strtod finds the end of the number itself, exponent included: in "1.5e3*2" it stops at '*'.
    // The unary minus has been taken off before, so it does not belong to the number.
    const double number = std::strtod(m_pCursor, &pEnd);
    if (pEnd == m_pCursor) {
        // A sign without digits is stepped over, to tell a text that ends there from one that goes
        // on wrongly.
        if (*m_pCursor == '+' || *m_pCursor == '-') {
            ++m_pCursor;
            return *m_pCursor == '\0' ? P_TRUNC : P_SYNTAX;
        }
        return P_SYNTAX;
    }
    m_pCursor = pEnd;
    return value.SetNumber(number);
}

int CFormulaEvaluator::ParseInteger(long& number)
{
    char* pEnd = nullptr;
    // Base 10 keeps leading zeros harmless: "010" is 10. Reading stops at the first non-digit, so
    // "2.5" gives 2 and leaves ".5" for the caller.
    number = std::strtol(m_pCursor, &pEnd, 10);
    if (pEnd == m_pCursor) {
        if (*m_pCursor == '+' || *m_pCursor == '-') {
            ++m_pCursor;
            return *m_pCursor == '\0' ? P_TRUNC : P_SYNTAX;
        }
        return P_SYNTAX;
    }
    m_pCursor = pEnd;
    return P_OK;
}

// Reads up to the matching quote and leaves the cursor behind it. A backslash may come only before
// the quote in use or another backslash: 'it\'s' gives it's, while '\n' is a syntax error.
int CFormulaEvaluator::ParseQuoted(char quote, std::string& text)
{
    if (*m_pCursor != quote)
        return P_SYNTAX;
    ++m_pCursor;
    text.clear();
    // The text grows as long as the literal is; nothing is cut.
    while (*m_pCursor != quote) {
        char c = *m_pCursor;
        if (c == '\0')
            return P_TRUNC;
        if (c == '\\') {
            c = *++m_pCursor;
            if (c == '\0')
                return P_TRUNC;
            if (c != quote && c != '\\')
                return P_SYNTAX;
        }
        text += c;
        ++m_pCursor;
    }
    ++m_pCursor;
    return P_OK;
}

// A quoted name may hold characters a bare one cannot, such as blanks. A bare name ends at the
// first character outside letters, digits and '_', which stays unread.
int CFormulaEvaluator::ParseName(std::string& name)
{
    if (*m_pCursor == '"')
        return ParseQuoted('"', name);
    if (!IsLetter(*m_pCursor))
        return P_SYNTAX;
    const char* pStart = m_pCursor;
    while (IsNameChar(*m_pCursor))
        ++m_pCursor;
    name.assign(pStart, m_pCursor);
    return P_OK;
}

// ---- column gathers ----

int CFormulaEvaluator::GatherRows(std::vector<double>& values,
                                  const std::function<int(CValue&)>& evaluate)
{
    // Rows skipped below keep this NaN, so the array still has one entry per row and positions
    // match rows.
    const double missing = std::numeric_limits<double>::quiet_NaN();
    // Must exist before the loop, because SetRow changes the row the surrounding evaluation works
    // on.
    CRowGuard restore(*this);
    const int rows = RowCount();
    values.assign(static_cast<size_t>(rows), missing);
    for (int row = 1; row <= rows; ++row) {
        SetRow(row);
        if (m_pMolecule == nullptr)
            continue;
        CValue value;
        const int code = evaluate(value);
        // Empty cells and P_PARENT leave a gap; any other error ends the gather, with the rows
        // done so far still in values.
        if (code == P_NULL || code == P_PARENT)
            continue;
        if (code != P_OK)
            return code;
        double number = 0.0;
        // A value that is not a number, such as text, also leaves a gap.
        if (value.GetNumber(number) != P_OK)
            continue;
        // One row that is not finite spoils the whole column.
        if (std::isinf(number))
            return P_HUGE;
        if (std::isnan(number))
            return P_NAN;
        values[static_cast<size_t>(row - 1)] = number;
    }
    return P_OK;
}

// Evaluates the expression under the cursor once per row, reading the same text again each time,
// because the values are computed during parsing.
int CFormulaEvaluator::GatherExpression(std::vector<double>& values)
{
    const char* pStart = m_pCursor;
    const char* pEnd = nullptr;
    const int code = GatherRows(values, [&](CValue& value) {
        // The previous row has moved the cursor to the end of the expression or to where it
        // failed.
        m_pCursor = pStart;
        const int rowCode = ParseExpression(value);
        if (rowCode == P_OK)
            pEnd = m_pCursor;
        return rowCode;
    });
    // A row that failed stopped inside the expression; every row that read
    // it whole ended at the same place, where the caller goes on.
    if (pEnd != nullptr)
        m_pCursor = pEnd;
    return code;
}

int CFormulaEvaluator::GatherRule(const std::string& rule, std::vector<double>& values)
{
    return GatherRows(values, [&](CValue& value) { return EvaluateRule(rule, value); });
}

// The label is looked up anew for each row, so a molecule with its own rule for it uses that one.
int CFormulaEvaluator::GatherLabel(const std::string& label, std::vector<double>& values)
{
    return GatherRows(values, [&](CValue& value) { return EvaluateLabel(label, value); });
}

// Lets a column function stand without an argument: with no '(' it works on the rule of its own
// column, otherwise on the expression in the parentheses. The closing one is checked once, after
// all rows.
int CFormulaEvaluator::GatherArgumentOrColumn(std::vector<double>& values)
{
    if (*m_pCursor != '(')
        return GatherLabel(m_columnLabel, values);
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    const int code = GatherExpression(values);
    return code != P_OK ? code : Expect(')');
}
