// The formula functions that read no molecule results: mathematics, rows
// and columns, and column statistics.  Each starts with the cursor just past
// its name, reads its own arguments and answers a result code.
#include "core/formula/FormulaEvaluator.h"

#include "core/molecule/Molecule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// The degree factors are these short literals, not pi/180 and 180/pi in
// full precision: results keep the last digits that existing sheets show.
constexpr double kDegreesToRadians = 0.0174532925199;
// Turns the results of the inverse functions into degrees: asin(1) is 1.5707963 radians, which
// gives 90 to the digits a sheet shows.
constexpr double kRadiansToDegrees = 57.29577951308;

// What starts a name: an ASCII letter or a double quote.
bool IsNameStart(char c)
{
    // REF uses this to tell a molecule name from a row expression, so a row argument that begins
    // with a letter is taken as a name, even if a function has that name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '"';
}

} // namespace

// The numeric value becomes one digit of the key in ColumnStatistic, so the values must stay
// distinct and should stay below ten.
enum class CFormulaEvaluator::Statistic
{
    Sum,
    Average,
    Minimum,
    Maximum,
    Count,
    Deviation
};

// NaN marks a row without a number and is left out of both sum and count. For 2, NaN, 4, 6 the sum
// is 12, the count 3, the average 4 and the deviation sqrt(8 / 2) = 2. Without any number, Sum and
// Count still succeed with 0, while the others answer P_DOMAIN; result then has no meaning, so
// callers must go by the code.
int CFormulaEvaluator::ComputeStatistic(const std::vector<double>& values, Statistic statistic,
                                        double& result)
{
    double sum = 0.0;
    double low = 0.0;
    double high = 0.0;
    int count = 0;
    for (const double x : values) {
        if (std::isnan(x))
            continue;
        // The first number replaces the starting 0.0, which would otherwise win as the minimum of
        // 5 and 7.
        low = count == 0 ? x : std::fmin(low, x);
        high = count == 0 ? x : std::fmax(high, x);
        sum += x;
        ++count;
    }
    switch (statistic) {
    case Statistic::Sum:
        result = sum;
        return P_OK;
    case Statistic::Count:
        result = count;
        return P_OK;
    case Statistic::Average:
        result = sum / count;
        return count == 0 ? P_DOMAIN : P_OK;
    case Statistic::Minimum:
        result = low;
        return count == 0 ? P_DOMAIN : P_OK;
    case Statistic::Maximum:
        result = high;
        return count == 0 ? P_DOMAIN : P_OK;
    case Statistic::Deviation:
        break;
    }
    // The deviation divides by count - 1, so a single number has none.
    if (count < 2)
        return P_DOMAIN;
    const double mean = sum / count;
    double squares = 0.0;
    for (const double x : values)
        if (!std::isnan(x))
            squares += (x - mean) * (x - mean);
    result = std::sqrt(squares / (count - 1));
    return P_OK;
}

namespace {

// Pearson's correlation over the rows where both values are numbers, with
// the deviations divided by n.
int ComputeCorrelation(const std::vector<double>& xs, const std::vector<double>& ys, double& result)
{
    double sumX = 0.0;
    double sumY = 0.0;
    int count = 0;
    // Columns of unequal length are compared over the rows they share.
    const size_t rows = std::min(xs.size(), ys.size());
    for (size_t i = 0; i < rows; ++i) {
        if (std::isnan(xs[i]) || std::isnan(ys[i]))
            continue;
        sumX += xs[i];
        sumY += ys[i];
        ++count;
    }
    // One pair has no spread to correlate.
    if (count < 2)
        return P_DOMAIN;
    const double meanX = sumX / count;
    const double meanY = sumY / count;
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
    // Must skip the same rows as the first pass, since the means and count were taken over those
    // alone.
    for (size_t i = 0; i < rows; ++i) {
        if (std::isnan(xs[i]) || std::isnan(ys[i]))
            continue;
        const double dx = xs[i] - meanX;
        const double dy = ys[i] - meanY;
        xx += dx * dx;
        yy += dy * dy;
        xy += dx * dy;
    }
    // The count cancels out in the quotient, leaving xy / sqrt(xx * yy). For 1, 2, 3 against 2, 4,
    // 6: xx = 2, yy = 8, xy = 4, and 4 / sqrt(16) = 1.
    const double sigmaX = std::sqrt(xx / count);
    const double sigmaY = std::sqrt(yy / count);
    // A column without spread divides by zero; the caller shows what that gives.
    result = xy / (count * sigmaX * sigmaY);
    return P_OK;
}

} // namespace

// ---- mathematics ----

int CFormulaEvaluator::Abs(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    // A failing argument passes its code on and leaves value untouched; the other mathematics
    // functions do the same.
    return code != P_OK ? code : value.SetNumber(std::fabs(x));
}

int CFormulaEvaluator::Ln(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    if (code != P_OK)
        return code;
    // Zero is refused as well as negative numbers, so the minus infinity of log(0) does not reach
    // a cell.
    if (x <= 0.0)
        return P_DOMAIN;
    const double result = std::log(x);
    value.SetNumber(result);
    return result > DBL_MAX ? P_HUGE : P_OK;
}

int CFormulaEvaluator::Log(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    if (code != P_OK)
        return code;
    if (x <= 0.0)
        return P_DOMAIN;
    const double result = std::log10(x);
    value.SetNumber(result);
    return result > DBL_MAX ? P_HUGE : P_OK;
}

int CFormulaEvaluator::Exp(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    if (code != P_OK)
        return code;
    // Overflows to infinity for arguments above about 709.78. The infinity is stored all the same,
    // and P_HUGE reports it.
    const double result = std::exp(x);
    value.SetNumber(result);
    return result > DBL_MAX ? P_HUGE : P_OK;
}

int CFormulaEvaluator::Sqrt(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    if (code != P_OK)
        return code;
    // Zero is allowed here, unlike in the logarithms.
    return x < 0.0 ? P_DOMAIN : value.SetNumber(std::sqrt(x));
}

int CFormulaEvaluator::Sin(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    return code != P_OK ? code : value.SetNumber(std::sin(x * kDegreesToRadians));
}

int CFormulaEvaluator::Cos(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    return code != P_OK ? code : value.SetNumber(std::cos(x * kDegreesToRadians));
}

int CFormulaEvaluator::Tan(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    // Has no P_DOMAIN case for 90 degrees: the shortened factor lands just below pi/2, where
    // std::tan gives about 2.57e11.
    return code != P_OK ? code : value.SetNumber(std::tan(x * kDegreesToRadians));
}

int CFormulaEvaluator::Asin(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    if (code != P_OK)
        return code;
    return std::fabs(x) > 1.0 ? P_DOMAIN : value.SetNumber(std::asin(x) * kRadiansToDegrees);
}

int CFormulaEvaluator::Acos(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    if (code != P_OK)
        return code;
    // Answers lie between 0 and 180 degrees, so ACOS(0.5) is 60. ASIN and ATAN answer between -90
    // and 90.
    return std::fabs(x) > 1.0 ? P_DOMAIN : value.SetNumber(std::acos(x) * kRadiansToDegrees);
}

int CFormulaEvaluator::Atan(CValue& value)
{
    double x = 0.0;
    const int code = ParseNumberArgument(x);
    return code != P_OK ? code : value.SetNumber(std::atan(x) * kRadiansToDegrees);
}

// ---- rows and columns ----

int CFormulaEvaluator::Row(CValue& value)
{
    // ROW alone is the row being evaluated; ROW(name) is the row of the named molecule.
    if (*m_pCursor != '(')
        return value.SetNumber(m_row);
    std::string name;
    const int code = ParseParenName(name);
    if (code != P_OK)
        return code;
    const int row = FindMoleculeRow(name);
    // Rows count from 1, so 0 is free to mean that no molecule has this name.
    return row == 0 ? P_DOMAIN : value.SetNumber(row);
}

int CFormulaEvaluator::Col(CValue& value)
{
    return value.SetNumber(m_column);
}

// Evaluates the second argument as if the cell stood in the row given by the first, which is a
// molecule name or an integer expression. An unknown name gives P_ID, a row number outside the
// sheet P_DOMAIN.
int CFormulaEvaluator::Ref(CValue& value)
{
    int code = Expect('(');
    if (code != P_OK)
        return code;
    int row = 0;
    if (IsNameStart(*m_pCursor)) {
        std::string name;
        code = ParseName(name);
        if (code != P_OK)
            return code;
        row = FindMoleculeRow(name);
        if (row == 0)
            return P_ID;
    } else {
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue first;
        code = ParseExpression(first);
        if (code == P_OK)
            code = first.GetInteger(row);
        if (code != P_OK)
            return code;
    }
    // Checked before the second argument is read, since SetRow below needs an existing row.
    if (row < 1 || row > RowCount())
        return P_DOMAIN;
    code = Expect(',');
    if (code != P_OK)
        return code;
    if (*m_pCursor == '\0')
        return P_TRUNC;
    CValue second;
    {
        // The guard lives for this block only, so the other row applies to the second argument and
        // not to the text after it.
        CRowGuard restore(*this);
        SetRow(row);
        code = ParseExpression(second);
    }
    if (code == P_OK)
        code = Expect(')');
    if (code != P_OK)
        return code;
    // Only the number read from the second argument is passed on, not its value as a whole.
    double number = 0.0;
    code = second.GetNumber(number);
    return code != P_OK ? code : value.SetNumber(number);
}

// Gives the name stored with the molecule, whereas NAME looks one up by structure.
int CFormulaEvaluator::Stor(CValue& value)
{
    return value.SetString(m_pMolecule->m_name);
}

int CFormulaEvaluator::LastRc(CValue& value)
{
    const CMolecule* pMolecule = m_pMolecule;
    if (*m_pCursor == '(') {
        std::string name;
        const int code = ParseParenName(name);
        if (code != P_OK)
            return code;
        pMolecule = FindMolecule(name);
        if (pMolecule == nullptr)
            return P_DOMAIN;
    }
    char text[16];
    // The cast makes a negative code print as its bit pattern: -1 gives 0xffffffff. With eight
    // digits the text takes 11 of the 16 bytes, terminator included.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(pMolecule->m_lastReturnCode));
    return value.SetString(text);
}

// ---- column statistics ----

int CFormulaEvaluator::ColumnStatistic(Statistic statistic, CValue& value)
{
    // Gathers the numbers and reduces them to one. That one goes into a vector because results are
    // kept in the same CKeptColumn form as columns.
    const auto compute = [this, statistic](std::vector<double>& result) {
        CKeptColumn own;
        const CKeptColumn* pColumn = nullptr;
        int code = GatherArgumentOrColumn(own, pColumn);
        double number = 0.0;
        if (code == P_OK)
            code = ComputeStatistic(pColumn->numbers, statistic, number);
        result.assign(1, number);
        return code;
    };
    // The statistic of a kept column is kept beside it: every cell of a
    // column that divides by a sum reads it.
    std::string& key = ClearedKeyBuffer();
    // The key is 'S', the digit of the statistic and the argument's key, so SUM starts with S0 and
    // STDEV with S5, and statistics of one column stay apart.
    key += 'S';
    key += static_cast<char>('0' + static_cast<int>(statistic));
    CKeptColumn own;
    // Points at own from the start, so the path without a key finds its number there after compute
    // has filled it.
    const CKeptColumn* pResult = &own;
    const int code =
        AppendArgumentKey(key) ? KeptOrComputed(key, compute, own, pResult) : compute(own.numbers);
    // front() relies on compute having assigned exactly one number.
    return code != P_OK ? code : value.SetNumber(pResult->numbers.front());
}

int CFormulaEvaluator::Sum(CValue& value)
{
    return ColumnStatistic(Statistic::Sum, value);
}

int CFormulaEvaluator::Avg(CValue& value)
{
    return ColumnStatistic(Statistic::Average, value);
}

int CFormulaEvaluator::Min(CValue& value)
{
    return ColumnStatistic(Statistic::Minimum, value);
}

int CFormulaEvaluator::Max(CValue& value)
{
    return ColumnStatistic(Statistic::Maximum, value);
}

int CFormulaEvaluator::Num(CValue& value)
{
    return ColumnStatistic(Statistic::Count, value);
}

int CFormulaEvaluator::Stdev(CValue& value)
{
    return ColumnStatistic(Statistic::Deviation, value);
}

// Correlates the argument with the column the formula stands in, found by m_columnLabel.
int CFormulaEvaluator::Corr(CValue& value)
{
    // The argument is required here: without "(" it is an error, not the column.
    if (*m_pCursor != '(')
        return Expect('(');
    // The own columns are declared at function level because pXs and pYs may point at them until
    // the correlation is done.
    CKeptColumn ownXs;
    const CKeptColumn* pXs = nullptr;
    int code = GatherArgumentOrColumn(ownXs, pXs);
    CKeptColumn ownYs;
    const CKeptColumn* pYs = nullptr;
    if (code == P_OK)
        code = GatherKeptLabel(m_columnLabel, ownYs, pYs);
    if (code != P_OK)
        return code;
    double result = 0.0;
    code = ComputeCorrelation(pXs->numbers, pYs->numbers, result);
    return code != P_OK ? code : value.SetNumber(result);
}
