#pragma once

#include "core/sheet/ColumnCache.h"
#include "core/sheet/ResultCodes.h"
#include "core/sheet/RuleReadings.h"
#include "core/sheet/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CCenter;
class CEntity;
class CMolecule;
class CRegression;
class CSheetDocument;

// Evaluates a cell rule ("=" and an expression) for one row of a document
// (one molecule) and one column.  Expressions hold numbers, 'strings',
// labels (a rule of the row's molecule, else the document's column rule of
// that name), functions ("@name", looked up in one fixed table), the
// operators ?: || && == != < <= > >= + - * / ^ and unary minus, and
// parentheses.  Made per use; what holds for a whole column (the Boltzmann
// populations, the rows of entry names) is kept only in the document's
// column cache, when it has one.  A label's values over the rows and the
// column statistics of them are kept there too, else for the rest of the
// one evaluation: a label whose rule reads a column is then worked out over
// the rows once, not once for every row that reads it.  The numbers and
// functions read in the rule texts are kept in the same cache for the pass,
// so that the cells of a column do not read them again.  An evaluation reads
// the document and its molecules and changes neither.
class CFormulaEvaluator
{
public:
    // row is 1-based.  A row without a molecule gives the empty text, the
    // empty value and 0.  Answers 0 with the value's text, or a code with the
    // code's text (the value then empty); a number that is not finite keeps
    // its value and answers 9 or 10.
    int Evaluate(const CSheetDocument* pDocument, int row, int column, const std::string& label,
                 const std::string& rule, std::string& text, CValue& value);
    int EvaluateText(const CSheetDocument* pDocument, int row, int column, const std::string& label,
                     const std::string& rule, std::string& text);
    // The molecule is the single row.
    int EvaluateForMolecule(CMolecule& molecule, int column, const std::string& label,
                            const std::string& rule, std::string& text);
    // Makes the document's molecules the rows and forgets the single molecule.
    void SetDocument(const CSheetDocument* pDocument);

    // The document's regression of that name (any case); null when none or
    // without a document.
    CRegression* FindRegression(const std::string& name) const;
    // Gathers the regression's columns over the rows and fits it again; the
    // regression needs a fit until one succeeds.  0, or the code of the
    // gather or of the fit (8 without variables, 17 with too few rows).
    int RefreshRegression(CRegression& regression);

    // The text shown for a result code.
    static const char* CodeText(int code);
    // The upper-case names of the function table, in its order.
    static std::vector<std::string_view> FunctionNames();
    // How deeply expressions (parentheses, "?:" branches, function arguments
    // and label rules) may nest; deeper gives P_SYNTAX.
    static constexpr int kMaxDepth = 256;
    // The work one evaluation (one cell, or one regression's refit) may do:
    // operands read, and bytes of text made.  Past either it ends with
    // P_BREAKER, so that no rule holds the program for minutes or takes its
    // memory; a column function over a hundred thousand rows of ordinary
    // rules stays below both.  The text a cell may make is bounded well below
    // the memory: a text is copied several times on its way to the cell, so
    // each byte charged may stand for a few held at once.
    static constexpr long kMaxSteps = 5'000'000;
    static constexpr size_t kMaxTextBytes = size_t{32} << 20;

private:
    using Function = int (CFormulaEvaluator::*)(CValue& value);
    struct CFunctionEntry
    {
        std::string_view name; // upper case
        Function function;
    };
    struct CBinaryOperator
    {
        int level = 0;  // 0 none, 1 loosest ... 7 tightest
        int length = 0; // characters
        int (CValue::*apply)(const CValue& right) = nullptr;
    };
    class CDepthGuard;
    class CRowGuard;
    class CLabelStack;
    class CCursorGuard;
    class CReadRuleGuard;

    // ---- the function table (FormulaFunctionTable.cpp) ----
    static const std::vector<CFunctionEntry>& Table();
    // The entry of that upper-case name, or null; `hash` is the name's
    // FunctionHashStep over its characters from kFunctionHashStart.
    static const CFunctionEntry* FindFunction(std::string_view upperName);
    static const CFunctionEntry* FindFunction(std::string_view upperName, uint32_t hash);
    static constexpr uint32_t kFunctionHashStart = 2166136261u;
    static uint32_t FunctionHashStep(uint32_t hash, char c)
    {
        return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }

    // ---- rows ----
    int RowCount() const;
    // Index 0-based; null outside the rows.
    CMolecule* MoleculeAt(int index) const;
    // The 1-based row of the molecule of that entry name (any case); 0 none.
    int FindMoleculeRow(const std::string& entryName) const;
    // The row the cache's index of entry names gives (made on first use),
    // when that row still holds the name; 0 otherwise.
    int CachedMoleculeRow(CColumnCache& cache, const std::string& entryName) const;
    // The document's molecule of that entry name (any case); null without a document.
    CMolecule* FindMolecule(const std::string& entryName) const;
    void SetRow(int row);
    // The document's column cache; null without a document or cache.
    CColumnCache* Cache() const;
    // Where label columns and their statistics are kept: the document's
    // column cache, else the evaluation's own.
    CColumnCache& ColumnStore();

    // The key under which the cache remembers that a cell of this column
    // with this rule spent the whole budget.
    std::string SpentCellKey(const std::string& label, const std::string& rule) const;

    // ---- the work budget ----
    // A fresh budget, and none of the columns a former evaluation kept.
    void BeginEvaluation();
    // Charges one operand read; false once either budget is spent (and from
    // then on).
    bool SpendOperand();
    // Charges `textBytes` of text made, without an operand; false as above.
    bool SpendText(size_t textBytes);
    bool BudgetSpent() const { return m_steps > kMaxSteps || m_textBytes > kMaxTextBytes; }
    // The bytes of text a value holds.
    static size_t TextBytes(const CValue& value);
    // RefreshRegression within an evaluation, on the evaluation's budget.
    int RefitRegression(CRegression& regression);

    // ---- rules, labels and the grammar (FormulaEvaluator.cpp) ----
    // Each reads at the cursor and leaves it after what it read.
    // A rule that is one plain number is read at once, charged as the one
    // operand it is, where it would not nest too deeply; ParseRule reads any
    // other through the grammar.
    // inList: the rule is a list's, in place for the pass (see ReadRule).
    int EvaluateRule(const std::string& rule, bool inList, CValue& value);
    // pRead is the rule's entry in the pass's readings, or null.
    int EvaluateRule(const char* pRule, CRuleReadings::CRule* pRead, CValue& value);
    int ParseRule(const char* pRule, CRuleReadings::CRule* pRead, CValue& value);
    // The readings of the pass: the document's column cache's, else those of
    // the evaluation's own column store once a column made it; null without
    // either, when the rule is read as it stands.
    CRuleReadings* Readings() const;
    // The rule's entry in the readings; null without readings.  A list's
    // rule (inList) is found by its place, any other by its text.
    CRuleReadings::CRule* ReadRule(const std::string& rule, bool inList) const;
    // IsNumberRule, told once per text of the pass when pRead is not null.
    static bool NumberRule(const char* pRule, CRuleReadings::CRule* pRead, double& number);
    // The reading at the cursor in the rule being read; null when the rule
    // has no entry in the readings.
    CRuleReadings::CReading* ReadingAtCursor() const;
    // The number read as an operand: charged, then the value.
    int NumberOperand(double number, CValue& value);
    // The label names a text that lives while its rule is evaluated.
    int EvaluateLabel(std::string_view label, CValue& value);
    int ParseExpression(CValue& value);
    // "?" A [":" B] after the condition, which value holds; the chosen value
    // goes to value.
    int ParseConditional(CValue& value);
    // The binary operators of `minimumLevel` and tighter (1 "||" ... 7 "^").
    int ParseBinary(CValue& value, int minimumLevel);
    // The operator at the cursor, one of level 0 for none; P_SYNTAX for a
    // lone "=", "!", "&" or "|".
    int ReadOperator(const CBinaryOperator*& pOp) const;
    int ParseUnary(CValue& value);
    // An operand, charged to the budget; ReadPrimary reads it.
    int ParsePrimary(CValue& value);
    int ReadPrimary(CValue& value);
    int ParseFunctionCall(CValue& value);
    int ParseNumber(CValue& value);
    int ParseInteger(long& number);
    int ParseQuoted(char quote, std::string& text);
    int ParseName(std::string& name);
    // "(" expression ")" and "(" name ")".
    int ParseParenExpression(CValue& value);
    int ParseParenName(std::string& name);
    // The character c at the cursor, consumed: 0, else 2 at the end, 1 otherwise.
    int Expect(char c);
    // An argument "(" A ")" read as a number.
    int ParseNumberArgument(double& number);

    // ---- column gathers: one number per row, NaN where a row has none ----
    int GatherExpression(std::vector<double>& values);
    int GatherRule(const std::string& rule, std::vector<double>& values);
    int GatherLabel(const std::string& label, std::vector<double>& values);
    int GatherRows(std::vector<double>& values, const std::function<int(CValue&)>& evaluate);
    // "(" A ")" gathered over the rows, or without "(" the column label;
    // pColumn points into the column store or at own.
    int GatherArgumentOrColumn(CKeptColumn& own, const CKeptColumn*& pColumn);
    // The label's column, kept in the column store.
    int GatherKeptLabel(const std::string& label, CKeptColumn& own, const CKeptColumn*& pColumn);

    // ---- kept columns ----
    // Keys are built in one buffer of the evaluator, whose room stays from
    // cell to cell: a cell that reads a kept column many times over makes
    // no key text of its own.  The buffer, emptied.
    std::string& ClearedKeyBuffer()
    {
        m_keyBuffer.clear();
        return m_keyBuffer;
    }
    // Appends the key under which the column store keeps what is worked out
    // at the cursor for a label's column: "(" A ")" with A a label's name,
    // or without "(" the column label; false, nothing appended, for any
    // other argument.
    bool AppendArgumentKey(std::string& key);
    // Appends the key of a kept result of that kind and name: it holds
    // everything besides the document that the result depends on.
    void AppendColumnKey(std::string& key, char kind, std::string_view name);
    // The column kept under the key (its cursor advance applied), else
    // `compute` run at the cursor and kept unless it spent the budget;
    // pColumn points into the column store or at own.  The key is taken
    // (left empty) when it is computed, so that the key buffer may be it.
    int KeptOrComputed(std::string& key, const std::function<int(std::vector<double>&)>& compute,
                       CKeptColumn& own, const CKeptColumn*& pColumn);

    // ---- functions of the table (FormulaFunctions.cpp) ----
    template <const double& kValue> int Constant(CValue& value) { return value.SetNumber(kValue); }
    int Abs(CValue& value);
    int Ln(CValue& value);
    int Log(CValue& value);
    int Exp(CValue& value);
    int Sqrt(CValue& value);
    int Sin(CValue& value);
    int Cos(CValue& value);
    int Tan(CValue& value);
    int Asin(CValue& value);
    int Acos(CValue& value);
    int Atan(CValue& value);
    int Row(CValue& value);
    int Col(CValue& value);
    int Ref(CValue& value);
    int Stor(CValue& value);
    int LastRc(CValue& value);
    int Sum(CValue& value);
    int Avg(CValue& value);
    int Min(CValue& value);
    int Max(CValue& value);
    int Num(CValue& value);
    int Stdev(CValue& value);
    enum class Statistic;
    // The statistic over the values that are not NaN.
    static int ComputeStatistic(const std::vector<double>& values, Statistic statistic,
                                double& result);
    // The statistic of "(" A ")" or of the column label, kept with the column.
    int ColumnStatistic(Statistic statistic, CValue& value);
    int Corr(CValue& value);
    int FitF(CValue& value);
    int FitRr(CValue& value);
    int FitRmsd(CValue& value);
    int FitVal(CValue& value);
    int FitCoef(CValue& value);
    int FitCoefStd(CValue& value);
    // "(" name ")" of a regression, refitted when it needs it.  With
    // dependentOnly, a column other than the regression's dependent one
    // gives P_NULL.
    int ReadRegression(bool dependentOnly, CRegression*& pRegression);

    // ---- calculation results of the row's molecule (FormulaResults.cpp) ----
    // Energies in hartree; archive entries as stored.  None writes to the
    // molecule or its archive.
    int Energy(CValue& value);
    int EnergyAq(CValue& value);
    int Heat(CValue& value);
    int Homo(CValue& value);
    int Lumo(CValue& value);
    int HomoBeta(CValue& value);
    int LumoBeta(CValue& value);
    int Dipole(CValue& value);
    int Am1Hd(CValue& value);
    int Am1Oct(CValue& value);
    int Am1Sm2(CValue& value);
    int Entropy(CValue& value);
    int FreeEnergy(CValue& value);
    int ZeroPoint(CValue& value);
    int LogPc(CValue& value);
    int LogPh(CValue& value);
    int LogPv(CValue& value);
    int LogP(CValue& value);
    int Lipinski(CValue& value);
    int Prop(CValue& value);
    int PropRows(CValue& value);
    int PropCols(CValue& value);
    struct COrbitalKeys;
    // Without "(" the stored frontier energy; with "(" k ")" the orbital
    // counted k from the frontier in the row's orbital energies.
    int Orbital(const COrbitalKeys& keys, CValue& value);
    // "," and an integer when a "," follows; index untouched otherwise.
    int ReadOptionalIndex(long& index);

    // ---- Boltzmann populations and averages (FormulaBoltzmann.cpp) ----
    int BoltzDist(CValue& value);
    int BoltzDistAq(CValue& value);
    int BoltzAvg(CValue& value);
    int BoltzAvgAq(CValue& value);
    int Population(bool withSolvation, CValue& value);
    int Average(bool withSolvation, CValue& value);
    // The population of every row's molecule at the temperature (kelvin),
    // computed once for all rows: with a grouping expression (its text at
    // pGrouping, or null for none), only the molecules whose value of it
    // equals rowGroup take part; the others get 0, or NaN (0 / 0) when none
    // takes part.  P_PENDING when one that takes part has no energy.  Puts
    // back the cursor, row and molecule.
    int ComputePopulations(bool withSolvation, double temperature, const char* pGrouping,
                           const CValue& rowGroup, std::vector<double>& populations);
    // ComputePopulations through the document's column cache, which keeps
    // the populations without grouping (they read nothing but the rows'
    // energies); pPopulations points into the cache or at own.
    int Populations(bool withSolvation, double temperature, const char* pGrouping,
                    const CValue& rowGroup, std::vector<double>& own,
                    const std::vector<double>*& pPopulations);
    // Whether the molecule of row index+1 gives the grouping expression the
    // value rowGroup; a failed evaluation takes no part, a failed comparison
    // is the answer.
    int InGroup(int index, const char* pGrouping, const CValue& rowGroup, bool& inGroup);

    // ---- structure, charges and surfaces of the row's molecule (FormulaStructure.cpp) ----
    // Labels name entities of the molecule, surfaces name its graphics.  None
    // changes the structure; the CPK and surface results may be cached.
    int Distance(CValue& value);
    int Angle(CValue& value);
    int Dihedral(CValue& value);
    int Length(CValue& value);
    int Area(CValue& value);
    int Constraint(CValue& value);
    int Electrostatic(CValue& value);
    int Mulliken(CValue& value);
    int Natural(CValue& value);
    int ChemShift(CValue& value);
    int Isotope(CValue& value);
    int Weight(CValue& value);
    int CpkVolume(CValue& value);
    int CpkArea(CValue& value);
    int PArea(CValue& value);
    int PVolume(CValue& value);
    int SArea(CValue& value);
    int SVolume(CValue& value);
    int BArea(CValue& value);
    int EArea(CValue& value);
    int PropMin(CValue& value);
    int PropMax(CValue& value);
    struct CElementItem;
    // A name at the cursor; P_TRUNC at the end of the text.
    int ReadName(std::string& name);
    // A name read and looked up as an entity of the row's molecule; P_ID for none.
    int ReadEntity(const CEntity*& pEntity);
    // "(" then one to `most` entities separated by ",", then ")"; those not
    // given stay null.
    int ReadEntities(size_t most, const CEntity* entities[4]);
    // "(" label ")" resolved with the molecule's label search: its class and index.
    int ReadLabel(uint64_t& classWord, int& index);
    // The charge of the kind of an atom named by "(" label ")".
    int AtomCharge(double (CMolecule::*charge)(int) const, CValue& value);
    // The atom named by "(" label ")" (any entity of that name that is not an atom: P_DOMAIN).
    int ReadAtom(const CCenter*& pAtom);
    // "(" element [":"] {"," element [":"]} ")" summed by `add`, the running sum in value.
    int SumElements(const std::function<int(const CElementItem&, double&)>& add, CValue& value);
    int ReadElementItem(CElementItem& item);
    // "(" name ")" of a surface: its area and volume.
    int SurfaceAreaVolume(bool volume, CValue& value);
    int SurfaceLimit(bool maximum, CValue& value);

    // ---- names, identifiers and features (FormulaIdentity.cpp) ----
    int Name(CValue& value);
    int Smiles(CValue& value);
    int InChI(CValue& value);
    int Cas(CValue& value);
    int Formula(CValue& value);
    int Sym(CValue& value);
    int Profile(CValue& value);
    int Cfd(CValue& value);
    int Sn(CValue& value);
    int Image(CValue& value);
    int Score(CValue& value);
    // With "(" entry ")" the document's molecule of that entry name (none:
    // P_DOMAIN), else the row's molecule.
    int ChooseMolecule(CMolecule*& pMolecule);

    // Labels being evaluated, outermost first; each names a text that lives
    // while its rule is evaluated.  A few are held in place: every cell makes
    // a fresh evaluator, and most read labels only a few deep.
    class CLabelStack
    {
    public:
        const std::string_view* begin() const { return m_spill.empty() ? m_held : m_spill.data(); }
        const std::string_view* end() const { return begin() + m_count; }
        void push_back(std::string_view label)
        {
            if (m_spill.empty() && m_count < kHeld) {
                m_held[m_count++] = label;
                return;
            }
            if (m_spill.empty())
                m_spill.assign(m_held, m_held + m_count);
            m_spill.push_back(label);
            ++m_count;
        }
        void pop_back()
        {
            --m_count;
            if (!m_spill.empty())
                m_spill.pop_back();
        }
        void clear()
        {
            m_count = 0;
            m_spill.clear();
        }

    private:
        static constexpr size_t kHeld = 8;
        std::string_view m_held[kHeld];
        std::vector<std::string_view> m_spill; // all of them once more than kHeld
        size_t m_count = 0;
    };
    CLabelStack m_labelStack;
    const char* m_pCursor = nullptr; // into the rule being read, NUL-terminated
    // The rule being read, where the cursor moves, and its entry in the
    // pass's readings (null when none).
    const char* m_pReadText = nullptr;
    CRuleReadings::CRule* m_pReadRule = nullptr;
    const CSheetDocument* m_pDocument = nullptr;
    CMolecule* m_pMolecule = nullptr;       // the current row's
    CMolecule* m_pSingleMolecule = nullptr; // the only row without a document
    int m_row = 1;
    int m_column = 0;
    std::string m_columnLabel;
    int m_depth = 0;        // expressions open at the cursor
    long m_steps = 0;       // operands read in this evaluation
    size_t m_textBytes = 0; // bytes of text made in this evaluation
    // The readings of the document's column cache, found by BeginEvaluation.
    CRuleReadings* m_pPassReadings = nullptr;
    // The label columns of this evaluation when the document has no cache.
    // Made on first use: most cells read no column, and every cell makes a
    // fresh evaluator.
    std::unique_ptr<CColumnCache> m_pEvaluationColumns;
    std::string m_keyBuffer; // see ClearedKeyBuffer
    // The part of every column key that holds for the whole evaluation: the
    // rows, the column and its label; made on the first key.
    std::string m_keyPrefix;
    bool m_keyPrefixReady = false;
};

// Puts the current row and its molecule back on every path out of a
// function that evaluates something for other rows.
class CFormulaEvaluator::CRowGuard
{
public:
    explicit CRowGuard(CFormulaEvaluator& evaluator)
        : m_rEvaluator(evaluator), m_row(evaluator.m_row), m_pMolecule(evaluator.m_pMolecule)
    {}
    ~CRowGuard()
    {
        m_rEvaluator.m_row = m_row;
        m_rEvaluator.m_pMolecule = m_pMolecule;
    }
    CRowGuard(const CRowGuard&) = delete;
    CRowGuard& operator=(const CRowGuard&) = delete;

private:
    CFormulaEvaluator& m_rEvaluator;
    int m_row;
    CMolecule* m_pMolecule;
};

// Puts the cursor back on every path out of a nested evaluation.
class CFormulaEvaluator::CCursorGuard
{
public:
    explicit CCursorGuard(const char*& pCursor) : m_rCursor(pCursor), m_pSaved(pCursor) {}
    ~CCursorGuard() { m_rCursor = m_pSaved; }
    CCursorGuard(const CCursorGuard&) = delete;
    CCursorGuard& operator=(const CCursorGuard&) = delete;

private:
    const char*& m_rCursor;
    const char* m_pSaved;
};
