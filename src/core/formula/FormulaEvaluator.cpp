#include "core/formula/FormulaEvaluator.h"

#include "core/formula/SheetDocument.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/ColumnCache.h"
#include "core/sheet/RuleNumber.h"
#include "core/sheet/Sheet.h"
#include "core/storage/StringHelpers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

namespace {

// Names are plain ASCII whatever the locale says is a letter.
constexpr bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Read for every character of every name: one lookup, not three tests.
bool IsNameChar(char c)
{
    static constexpr auto kNameChars = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[static_cast<size_t>(c)] =
                IsLetter(static_cast<char>(c)) || IsDigit(static_cast<char>(c)) || c == '_';
        return table;
    }();
    return kNameChars[static_cast<unsigned char>(c)];
}

void MakeAsciiUpper(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// Reads a number as strtod does and answers the end of what it read (the
// start when it read nothing).  Short decimals are read directly; strtod
// reads the rest: a leading "+", long or far-scaled numbers, hexadecimal.
const char* ReadDouble(const char* pText, double& value)
{
    const char* pEnd = nullptr;
    if (ReadShortDecimal(pText, value, pEnd))
        return pEnd;
    char* pRead = nullptr;
    value = std::strtod(pText, &pRead);
    return pRead;
}

// Whether an operator, or one of the lone characters refused as one, may
// start at c; ReadOperator tells which.
bool StartsOperator(char c)
{
    switch (c) {
    case '|':
    case '&':
    case '=':
    case '!':
    case '<':
    case '>':
    case '+':
    case '-':
    case '*':
    case '/':
    case '^':
        return true;
    default:
        return false;
    }
}

bool StartsNumber(char c)
{
    return c == '.' || c == '-' || c == '+' || IsDigit(c);
}

// The length of a name (plain or in double quotes) that a ")" follows at
// pText; 0 for anything else.
size_t LabelArgumentLength(const char* pText)
{
    const char* p = pText;
    if (*p == '"') {
        for (++p; *p != '"'; ++p) {
            if (*p == '\0')
                return 0;
            if (*p == '\\' && *++p == '\0')
                return 0;
        }
        ++p;
    } else {
        if (!IsLetter(*p))
            return 0;
        while (IsNameChar(*p))
            ++p;
    }
    return *p == ')' ? static_cast<size_t>(p - pText) : 0;
}

// Appends the number's decimal digits; a key is made for every kept column
// a cell reads, so it takes no text of its own.
void AppendKeyNumber(std::string& key, long number)
{
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    key.append(digits, static_cast<size_t>(result.ptr - digits));
}

// Appends the part with its length first, so that no two lists of parts
// make the same key.
void AppendKeyPart(std::string& key, std::string_view part)
{
    AppendKeyNumber(key, static_cast<long>(part.size()));
    key += ':';
    key += part;
}

// Pops the label pushed for a nested rule on every path.
template <class Stack> class CLabelGuard
{
public:
    CLabelGuard(Stack& stack, std::string_view label) : m_rStack(stack)
    {
        m_rStack.push_back(label);
    }
    ~CLabelGuard() { m_rStack.pop_back(); }
    CLabelGuard(const CLabelGuard&) = delete;
    CLabelGuard& operator=(const CLabelGuard&) = delete;

private:
    Stack& m_rStack;
};

} // namespace

// Counts an open expression; nesting beyond kMaxDepth would only end in a
// stack overflow, so it is refused as a malformed rule.
class CFormulaEvaluator::CDepthGuard
{
public:
    explicit CDepthGuard(int& depth) : m_rDepth(depth) { ++m_rDepth; }
    ~CDepthGuard() { --m_rDepth; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;
    bool TooDeep() const { return m_rDepth > kMaxDepth; }

private:
    int& m_rDepth;
};

// Makes a rule the one being read, and puts back the one before on every
// path out of it.
class CFormulaEvaluator::CReadRuleGuard
{
public:
    CReadRuleGuard(CFormulaEvaluator& evaluator, const char* pText, CRuleReadings::CRule* pRead)
        : m_rEvaluator(evaluator), m_pText(evaluator.m_pReadText), m_pRead(evaluator.m_pReadRule)
    {
        evaluator.m_pReadText = pText;
        evaluator.m_pReadRule = pRead;
    }
    ~CReadRuleGuard()
    {
        m_rEvaluator.m_pReadText = m_pText;
        m_rEvaluator.m_pReadRule = m_pRead;
    }
    CReadRuleGuard(const CReadRuleGuard&) = delete;
    CReadRuleGuard& operator=(const CReadRuleGuard&) = delete;

private:
    CFormulaEvaluator& m_rEvaluator;
    const char* m_pText;
    CRuleReadings::CRule* m_pRead;
};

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
    if (code < 0 || code >= static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return "Unknown";
    return kTexts[code];
}

// ---- rows ----

int CFormulaEvaluator::RowCount() const
{
    if (m_pDocument != nullptr)
        return m_pDocument->SheetRowCount();
    return m_pSingleMolecule != nullptr ? 1 : 0;
}

CMolecule* CFormulaEvaluator::MoleculeAt(int index) const
{
    if (m_pDocument != nullptr)
        return index >= 0 && index < m_pDocument->SheetRowCount()
                   ? m_pDocument->SheetRowMolecule(index)
                   : nullptr;
    return index == 0 ? m_pSingleMolecule : nullptr;
}

int CFormulaEvaluator::CachedMoleculeRow(CColumnCache& cache, const std::string& entryName) const
{
    if (!cache.HasRowIndex()) {
        std::unordered_map<std::string, int> rows;
        for (int index = 0; index < RowCount(); ++index)
            if (const CMolecule* pMolecule = MoleculeAt(index))
                rows.emplace(ToUpper(pMolecule->GetPath()), index + 1);
        cache.KeepRowIndex(std::move(rows));
    }
    const int row = cache.FindRow(ToUpper(entryName));
    const CMolecule* pMolecule = row > 0 ? MoleculeAt(row - 1) : nullptr;
    return pMolecule != nullptr && EqualsNoCase(pMolecule->GetPath(), entryName) ? row : 0;
}

int CFormulaEvaluator::FindMoleculeRow(const std::string& entryName) const
{
    // A name the cache's index misses, or a row that no longer holds it, is
    // looked for in the rows themselves.
    if (CColumnCache* pCache = Cache())
        if (const int row = CachedMoleculeRow(*pCache, entryName); row > 0)
            return row;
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
    const int row = FindMoleculeRow(entryName);
    return row > 0 ? MoleculeAt(row - 1) : nullptr;
}

CColumnCache* CFormulaEvaluator::Cache() const
{
    return m_pDocument != nullptr ? m_pDocument->SheetCache() : nullptr;
}

CColumnCache& CFormulaEvaluator::ColumnStore()
{
    CColumnCache* pCache = Cache();
    if (pCache != nullptr)
        return *pCache;
    if (m_pEvaluationColumns == nullptr)
        m_pEvaluationColumns = std::make_unique<CColumnCache>();
    return *m_pEvaluationColumns;
}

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
    SetRow(row);
    if (m_pMolecule == nullptr) {
        text.clear();
        value.Clear();
        return P_OK;
    }
    m_labelStack.clear();
    m_depth = 0;
    BeginEvaluation();
    CColumnCache* pCache = Cache();
    int code = pCache != nullptr && pCache->HasSpentCells() &&
                       pCache->IsSpentCell(SpentCellKey(label, rule))
                   ? P_BREAKER
                   : EvaluateRule(rule, false, value);
    // Some callers go on past a failed operand (a row that takes no part);
    // whatever they made of a spent budget is not shown as a result.
    if (BudgetSpent()) {
        code = P_BREAKER;
        if (pCache != nullptr)
            pCache->KeepSpentCell(SpentCellKey(label, rule));
    }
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
    m_pSingleMolecule = &molecule;
    return EvaluateText(nullptr, 1, column, label, rule, text);
}

void CFormulaEvaluator::SetDocument(const CSheetDocument* pDocument)
{
    m_pDocument = pDocument;
    m_pSingleMolecule = nullptr;
}

// ---- the work budget ----

void CFormulaEvaluator::BeginEvaluation()
{
    m_steps = 0;
    m_keyPrefixReady = false;
    m_textBytes = 0;
    CColumnCache* pCache = Cache();
    m_pPassReadings = pCache != nullptr ? &pCache->Readings() : nullptr;
    // The document may have changed since.
    if (m_pEvaluationColumns != nullptr && !m_pEvaluationColumns->IsEmpty())
        m_pEvaluationColumns->Clear();
}

bool CFormulaEvaluator::SpendOperand()
{
    // Once spent the budget stays spent, so that a caller that goes on after
    // a failed operand (the next row, the other branch) fails at once too.
    if (BudgetSpent())
        return false;
    ++m_steps;
    return !BudgetSpent();
}

bool CFormulaEvaluator::SpendText(size_t textBytes)
{
    if (BudgetSpent())
        return false;
    m_textBytes += textBytes;
    return !BudgetSpent();
}

size_t CFormulaEvaluator::TextBytes(const CValue& value)
{
    return value.GetType() == CValue::kString ? value.GetString().size() : 0;
}

// ---- rules and labels ----

int CFormulaEvaluator::EvaluateRule(const std::string& rule, bool inList, CValue& value)
{
    return EvaluateRule(rule.c_str(), ReadRule(rule, inList), value);
}

int CFormulaEvaluator::EvaluateRule(const char* pRule, CRuleReadings::CRule* pRead, CValue& value)
{
    double number = 0.0;
    if (m_depth < kMaxDepth && NumberRule(pRule, pRead, number))
        return NumberOperand(number, value);
    return ParseRule(pRule, pRead, value);
}

CRuleReadings* CFormulaEvaluator::Readings() const
{
    if (m_pPassReadings != nullptr)
        return m_pPassReadings;
    return m_pEvaluationColumns != nullptr ? &m_pEvaluationColumns->Readings() : nullptr;
}

CRuleReadings::CRule* CFormulaEvaluator::ReadRule(const std::string& rule, bool inList) const
{
    CRuleReadings* pReadings = Readings();
    if (pReadings == nullptr)
        return nullptr;
    return inList ? pReadings->FindAt(rule.c_str(), rule.size()) : pReadings->Find(rule);
}

bool CFormulaEvaluator::NumberRule(const char* pRule, CRuleReadings::CRule* pRead, double& number)
{
    using Told = CRuleReadings::NumberRule;
    if (pRead == nullptr)
        return IsNumberRule(pRule, number);
    if (pRead->m_numberRule == Told::Untold) {
        pRead->m_numberRule = IsNumberRule(pRule, pRead->m_number) ? Told::Yes : Told::No;
    }
    number = pRead->m_number;
    return pRead->m_numberRule == Told::Yes;
}

CRuleReadings::CReading* CFormulaEvaluator::ReadingAtCursor() const
{
    if (m_pReadRule == nullptr)
        return nullptr;
    // Offsets as plain integers: a cursor anywhere else is merely outside.
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(m_pCursor) - reinterpret_cast<uintptr_t>(m_pReadText);
    return m_pReadRule->At(offset);
}

int CFormulaEvaluator::NumberOperand(double number, CValue& value)
{
    if (!SpendOperand()) {
        value.Clear();
        return P_BREAKER;
    }
    return value.SetNumber(number);
}

int CFormulaEvaluator::ParseRule(const char* pRule, CRuleReadings::CRule* pRead, CValue& value)
{
    CCursorGuard guard(m_pCursor);
    CReadRuleGuard readRule(*this, pRule, pRead);
    value.Clear();
    if (pRule[0] == '\0' || (pRule[0] == '=' && pRule[1] == '\0'))
        return P_NULL;
    if (pRule[0] != '=')
        return P_SYNTAX;
    m_pCursor = pRule + 1;
    const int code = ParseExpression(value);
    if (code != P_OK)
        return code;
    return *m_pCursor != '\0' ? P_SYNTAX : P_OK;
}

int CFormulaEvaluator::EvaluateLabel(std::string_view label, CValue& value)
{
    for (const std::string_view open : m_labelStack)
        if (open.size() == label.size() && EqualsNoCase(open, label))
            return P_RECURSIVE;
    // The lists tell a rule that is one plain number as they take it.
    const double* pNumber = nullptr;
    const std::string* pRule =
        m_pMolecule != nullptr ? m_pMolecule->m_rules.FindRuleText(label, pNumber) : nullptr;
    if (pRule == nullptr && m_pDocument != nullptr)
        pRule = m_pDocument->GetSheet().m_titles.FindRuleText(label, pNumber);
    if (pRule == nullptr)
        return P_ID;
    // A number reads no label, so it is read without this one open.
    if (pNumber != nullptr && m_depth < kMaxDepth)
        return NumberOperand(*pNumber, value);
    // An evaluation changes no rule, so the list keeps the text in place.
    CLabelGuard pushed(m_labelStack, label);
    return EvaluateRule(*pRule, true, value);
}

// ---- the grammar, loosest binding first ----

int CFormulaEvaluator::Expect(char c)
{
    if (*m_pCursor == '\0')
        return P_TRUNC;
    if (*m_pCursor != c)
        return P_SYNTAX;
    ++m_pCursor;
    return P_OK;
}

int CFormulaEvaluator::ParseExpression(CValue& value)
{
    CDepthGuard depth(m_depth);
    if (depth.TooDeep())
        return P_SYNTAX;
    // Most expressions have no "?": the branches are read apart.
    const int code = ParseBinary(value, 1);
    if (code != P_OK || *m_pCursor != '?')
        return code;
    return ParseConditional(value);
}

int CFormulaEvaluator::ParseConditional(CValue& value)
{
    int code = P_OK;
    double condition = 0.0;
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

int CFormulaEvaluator::ParseBinary(CValue& value, int minimumLevel)
{
    int code = ParseUnary(value);
    while (code == P_OK) {
        // Most operands end the expression: no operator to read then.
        if (!StartsOperator(*m_pCursor))
            break;
        const CBinaryOperator* pOp = nullptr;
        code = ReadOperator(pOp);
        if (code != P_OK || pOp->level == 0 || pOp->level < minimumLevel)
            break;
        m_pCursor += pOp->length;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        // Every level is left-associative: the right operand binds tighter.
        CValue right;
        code = ParseBinary(right, pOp->level + 1);
        // A concatenation is paid for before its text is made.
        if (code == P_OK && pOp->apply == &CValue::Add &&
            !SpendText(TextBytes(value) + TextBytes(right)))
            code = P_BREAKER;
        if (code == P_OK)
            code = (value.*(pOp->apply))(right);
    }
    return code;
}

int CFormulaEvaluator::ReadOperator(const CBinaryOperator*& pOp) const
{
    // Loosest first: || && (== !=) (< <= > >=) (+ -) (* /) ^.  Each is one
    // entry pointed at: an operand is followed by one, or by none.
    static constexpr CBinaryOperator kNone{};
    static constexpr CBinaryOperator kOr{1, 2, &CValue::Or};
    static constexpr CBinaryOperator kAnd{2, 2, &CValue::And};
    static constexpr CBinaryOperator kEqual{3, 2, &CValue::EqualTo};
    static constexpr CBinaryOperator kNotEqual{3, 2, &CValue::NotEqualTo};
    static constexpr CBinaryOperator kLessOrEqual{4, 2, &CValue::LessOrEqual};
    static constexpr CBinaryOperator kLess{4, 1, &CValue::LessThan};
    static constexpr CBinaryOperator kGreaterOrEqual{4, 2, &CValue::GreaterOrEqual};
    static constexpr CBinaryOperator kGreater{4, 1, &CValue::GreaterThan};
    static constexpr CBinaryOperator kAdd{5, 1, &CValue::Add};
    static constexpr CBinaryOperator kSubtract{5, 1, &CValue::Subtract};
    static constexpr CBinaryOperator kMultiply{6, 1, &CValue::Multiply};
    static constexpr CBinaryOperator kDivide{6, 1, &CValue::Divide};
    static constexpr CBinaryOperator kPower{7, 1, &CValue::Power};
    // What each first character starts: an operator alone, one with a
    // second character (that character), or both, as "<" and "<=".  A
    // first character of a pair alone is refused.
    struct CStart
    {
        const CBinaryOperator* pSingle = nullptr;
        const CBinaryOperator* pPaired = nullptr;
        char second = '\0';
    };
    static constexpr auto kStarts = [] {
        std::array<CStart, 128> starts{};
        starts['|'] = {nullptr, &kOr, '|'};
        starts['&'] = {nullptr, &kAnd, '&'};
        starts['='] = {nullptr, &kEqual, '='};
        starts['!'] = {nullptr, &kNotEqual, '='};
        starts['<'] = {&kLess, &kLessOrEqual, '='};
        starts['>'] = {&kGreater, &kGreaterOrEqual, '='};
        starts['+'] = {&kAdd, nullptr, '\0'};
        starts['-'] = {&kSubtract, nullptr, '\0'};
        starts['*'] = {&kMultiply, nullptr, '\0'};
        starts['/'] = {&kDivide, nullptr, '\0'};
        starts['^'] = {&kPower, nullptr, '\0'};
        return starts;
    }();
    const auto c = static_cast<unsigned char>(m_pCursor[0]);
    pOp = &kNone;
    if (c >= kStarts.size())
        return P_OK;
    const CStart& start = kStarts[c];
    // The character after the end of the text is not there to read.
    if (start.pPaired != nullptr && m_pCursor[1] == start.second) {
        pOp = start.pPaired;
        return P_OK;
    }
    if (start.pSingle != nullptr) {
        pOp = start.pSingle;
        return P_OK;
    }
    return start.pPaired != nullptr ? P_SYNTAX : P_OK;
}

inline int CFormulaEvaluator::ParseUnary(CValue& value)
{
    if (*m_pCursor != '-')
        return ParsePrimary(value);
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    const int code = ParsePrimary(value);
    return code == P_OK ? value.Scale(-1.0) : code;
}

inline int CFormulaEvaluator::ParsePrimary(CValue& value)
{
    if (!SpendOperand())
        return P_BREAKER;
    const int code = ReadPrimary(value);
    // Text an operand brings (a literal, a label's or a function's) is paid
    // for too: copies of one long text could otherwise fill the memory.  A
    // number brings none, and is refused only when the budget is spent.
    if (code != P_OK)
        return code;
    const bool spent =
        value.GetType() == CValue::kString ? !SpendText(TextBytes(value)) : BudgetSpent();
    return spent ? P_BREAKER : P_OK;
}

int CFormulaEvaluator::ReadPrimary(CValue& value)
{
    const char c = *m_pCursor;
    if (c == '@')
        return ParseFunctionCall(value);
    if (StartsNumber(c))
        return ParseNumber(value);
    if (IsLetter(c)) {
        // A plain name is read in place: the rule outlives its evaluation.
        const char* pStart = m_pCursor;
        while (IsNameChar(*m_pCursor))
            ++m_pCursor;
        return EvaluateLabel(std::string_view(pStart, static_cast<size_t>(m_pCursor - pStart)),
                             value);
    }
    if (c == '"') {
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

int CFormulaEvaluator::ParseFunctionCall(CValue& value)
{
    value.Clear();
    CRuleReadings::CReading* pReading = ReadingAtCursor();
    if (pReading != nullptr && pReading->kind == CRuleReadings::Kind::Function) {
        m_pCursor = m_pReadText + pReading->end;
        return (this->*(Table()[static_cast<size_t>(pReading->function)].function))(value);
    }
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    // Function names are short: a plain one is folded on the stack and
    // hashed as it is read, and one too long for any function is no function.
    const CFunctionEntry* pEntry = nullptr;
    if (*m_pCursor == '"') {
        std::string quoted;
        const int code = ParseName(quoted);
        if (code != P_OK)
            return code;
        MakeAsciiUpper(quoted);
        if (!quoted.empty())
            pEntry = FindFunction(quoted);
    } else {
        if (!IsLetter(*m_pCursor))
            return P_SYNTAX;
        char upper[32];
        size_t length = 0;
        uint32_t hash = kFunctionHashStart;
        for (char c = *m_pCursor; IsNameChar(c); c = *++m_pCursor) {
            if (length < sizeof upper) {
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                upper[length] = c;
                hash = FunctionHashStep(hash, c);
            }
            ++length;
        }
        if (length <= sizeof upper)
            pEntry = FindFunction(std::string_view(upper, length), hash);
    }
    if (pEntry == nullptr)
        return *m_pCursor == '\0' ? P_TRUNC : P_FUNC;
    if (pReading != nullptr)
        *pReading = {CRuleReadings::Kind::Function, static_cast<uint32_t>(m_pCursor - m_pReadText),
                     static_cast<int32_t>(pEntry - Table().data()), 0.0};
    return (this->*(pEntry->function))(value);
}

// ---- readers ----

int CFormulaEvaluator::ParseParenExpression(CValue& value)
{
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
    CRuleReadings::CReading* pReading = ReadingAtCursor();
    if (pReading != nullptr && pReading->kind == CRuleReadings::Kind::Number) {
        m_pCursor = m_pReadText + pReading->end;
        return value.SetNumber(pReading->number);
    }
    double number = 0.0;
    const char* pEnd = ReadDouble(m_pCursor, number);
    if (pEnd == m_pCursor) {
        if (*m_pCursor == '+' || *m_pCursor == '-') {
            ++m_pCursor;
            return *m_pCursor == '\0' ? P_TRUNC : P_SYNTAX;
        }
        return P_SYNTAX;
    }
    m_pCursor = pEnd;
    if (pReading != nullptr)
        *pReading = {CRuleReadings::Kind::Number, static_cast<uint32_t>(pEnd - m_pReadText), 0,
                     number};
    return value.SetNumber(number);
}

int CFormulaEvaluator::ParseInteger(long& number)
{
    number = 0;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    // strtol would skip blanks, which end an expression everywhere else.
    if (!StartsNumber(*m_pCursor) || *m_pCursor == '.')
        return P_SYNTAX;
    char* pEnd = nullptr;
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

int CFormulaEvaluator::ParseQuoted(char quote, std::string& text)
{
    if (*m_pCursor != quote)
        return P_SYNTAX;
    ++m_pCursor;
    text.clear();
    // The text grows as long as the literal is; nothing is cut.  Plain
    // characters are taken a run at a time: a long literal is read often.
    const char stops[] = {quote, '\\', '\0'};
    for (;;) {
        const size_t run = std::strcspn(m_pCursor, stops);
        text.append(m_pCursor, run);
        m_pCursor += run;
        char c = *m_pCursor;
        if (c == quote)
            break;
        if (c == '\0')
            return P_TRUNC;
        c = *++m_pCursor; // after a backslash
        if (c == '\0')
            return P_TRUNC;
        if (c != quote && c != '\\')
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
    const double missing = std::numeric_limits<double>::quiet_NaN();
    CRowGuard restore(*this);
    const int rows = RowCount();
    values.assign(static_cast<size_t>(rows), missing);
    for (int row = 1; row <= rows; ++row) {
        SetRow(row);
        if (m_pMolecule == nullptr)
            continue;
        CValue value;
        const int code = evaluate(value);
        if (code == P_NULL || code == P_PARENT)
            continue;
        if (code != P_OK)
            return code;
        double number = 0.0;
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

int CFormulaEvaluator::GatherExpression(std::vector<double>& values)
{
    const char* pStart = m_pCursor;
    const char* pEnd = nullptr;
    const int code = GatherRows(values, [&](CValue& value) {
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
    return GatherRows(values, [&](CValue& value) { return EvaluateRule(rule, false, value); });
}

int CFormulaEvaluator::GatherLabel(const std::string& label, std::vector<double>& values)
{
    CKeptColumn own;
    const CKeptColumn* pColumn = nullptr;
    const int code = GatherKeptLabel(label, own, pColumn);
    if (code == P_OK)
        values = pColumn->numbers;
    else
        values.assign(static_cast<size_t>(RowCount()), std::numeric_limits<double>::quiet_NaN());
    return code;
}

int CFormulaEvaluator::GatherKeptLabel(const std::string& label, CKeptColumn& own,
                                       const CKeptColumn*& pColumn)
{
    const auto gather = [&](std::vector<double>& values) {
        return GatherRows(values, [&](CValue& value) { return EvaluateLabel(label, value); });
    };
    std::string& key = ClearedKeyBuffer();
    AppendColumnKey(key, 'L', label);
    return KeptOrComputed(key, gather, own, pColumn);
}

int CFormulaEvaluator::GatherArgumentOrColumn(CKeptColumn& own, const CKeptColumn*& pColumn)
{
    pColumn = &own;
    if (*m_pCursor != '(')
        return GatherKeptLabel(m_columnLabel, own, pColumn);
    std::string& key = ClearedKeyBuffer();
    const bool kept = AppendArgumentKey(key);
    ++m_pCursor;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    const auto gather = [this](std::vector<double>& values) { return GatherExpression(values); };
    // Any other expression is gathered afresh: what it costs is its own.
    const int code = kept ? KeptOrComputed(key, gather, own, pColumn) : gather(own.numbers);
    return code != P_OK ? code : Expect(')');
}

// ---- kept columns ----

std::string CFormulaEvaluator::SpentCellKey(const std::string& label, const std::string& rule) const
{
    std::string key = std::to_string(m_column);
    AppendKeyPart(key, label);
    AppendKeyPart(key, rule);
    return key;
}

bool CFormulaEvaluator::AppendArgumentKey(std::string& key)
{
    if (*m_pCursor != '(') {
        AppendColumnKey(key, 'L', m_columnLabel);
        return true;
    }
    const size_t length = LabelArgumentLength(m_pCursor + 1);
    if (length == 0)
        return false;
    AppendColumnKey(key, 'A', std::string_view(m_pCursor + 1, length));
    return true;
}

void CFormulaEvaluator::AppendColumnKey(std::string& key, char kind, std::string_view name)
{
    // Besides the document's rows and rules, a label's column depends on
    // the labels open (one of them met again is recursive), how deeply the
    // expressions are nested already, and the column it is evaluated for
    // (@col, a statistic without argument); the row it starts from it does
    // not, as it visits every row.  What holds for the whole evaluation is
    // put together once.
    if (!m_keyPrefixReady) {
        m_keyPrefix.clear();
        AppendKeyNumber(m_keyPrefix, RowCount());
        m_keyPrefix += ' ';
        AppendKeyNumber(m_keyPrefix, m_column);
        m_keyPrefix += ' ';
        AppendKeyPart(m_keyPrefix, m_columnLabel);
        m_keyPrefixReady = true;
    }
    key += kind;
    key += m_keyPrefix;
    AppendKeyNumber(key, m_depth);
    key += ' ';
    AppendKeyPart(key, name);
    for (const std::string_view open : m_labelStack)
        AppendKeyPart(key, open);
}

int CFormulaEvaluator::KeptOrComputed(std::string& key,
                                      const std::function<int(std::vector<double>&)>& compute,
                                      CKeptColumn& own, const CKeptColumn*& pColumn)
{
    CColumnCache& store = ColumnStore();
    pColumn = store.FindColumn(key);
    if (pColumn != nullptr) {
        m_pCursor += pColumn->read;
        return pColumn->code;
    }
    // The key is taken before the computation, which may build keys of its
    // own in the same buffer.
    const std::string ownKey = std::move(key);
    const char* pStart = m_pCursor;
    own.code = compute(own.numbers);
    own.read = static_cast<size_t>(m_pCursor - pStart);
    // A failure is read by its code alone.
    if (own.code != P_OK)
        own.numbers = std::vector<double>();
    // What a spent budget cut short is no answer: the next evaluation, on a
    // budget of its own, may finish it.
    pColumn = BudgetSpent() ? nullptr : store.KeepColumn(ownKey, std::move(own));
    if (pColumn == nullptr)
        pColumn = &own;
    return pColumn->code;
}
