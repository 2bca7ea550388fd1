/*
 * Fits a dependent column as a constant plus a linear combination of variable columns, by least
 * squares with optional weights from an error column. Compute turns the errors into variances,
 * numbers the usable rows and calls Solve, which builds the normal equations, factors them and
 * derives coefficients and standard errors. The statistics and lookups then work from those
 * coefficients and the row numbering, and answer P_NULL when there is no fit. Columns must be
 * filled before Compute and stay unchanged while results are read, because predictions are
 * calculated anew from them. Only the names are stored in a record, so a loaded regression has to
 * be fitted again.
 */
#include "core/sheet/Regression.h"

#include "core/records/Card.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr uint32_t kRegressionRecord = 0xBD000190;
// A pivot this small beside the largest entry of its row leaves the normal
// matrix singular to working precision: the variable is (nearly) a linear
// combination of the others and its coefficient would be noise.
constexpr double kNegligiblePivot = 1e-13;

bool SameName(const std::string& a, const char* pB)
{
    return ToUpper(a) == ToUpper(pB);
}

// A column shorter than the dependent one counts as missing in the rows it lacks, so those rows
// are left out of the fit instead of being read past the end.
double ValueOrNaN(const std::vector<double>& values, size_t row)
{
    return row < values.size() ? values[row] : std::nan("");
}

} // namespace

CRegression::CRegression(const std::string& name, int32_t pick) : CEntity(name, pick)
{
    m_class = QV_REGRESSION;
}

// Names are compared without regard to case, and a duplicate is refused with 0. The new column has
// no values yet; until it is filled, MarkUsedRows finds no usable row.
int CRegression::AddVariable(const std::string& name)
{
    for (const CRegressionColumn& variable : m_variables)
        if (SameName(variable.m_name, name.c_str()))
            return 0;
    m_variables.push_back(CRegressionColumn{name, {}});
    return 1;
}

int CRegression::RemoveVariable(const std::string& name)
{
    for (auto it = m_variables.begin(); it != m_variables.end(); ++it)
        if (SameName(it->m_name, name.c_str())) {
            m_variables.erase(it);
            return 1;
        }
    return 0;
}

void CRegression::SetRowCount(int rows)
{
    const size_t count = static_cast<size_t>(std::max(rows, 0));
    for (CRegressionColumn& variable : m_variables)
        variable.m_values.resize(count, 0.0);
    m_dependent.m_values.resize(count, 0.0);
    m_error.m_values.resize(count, 0.0);
    m_rowIndex.resize(count, 0);
}

// Overwrites the errors with variances, so they must be loaded afresh before another Compute, or
// they would be squared twice. Errors of 0, -2 and 4 become 2, 2 and 4 and then 4, 4 and 16.
// Without an error column every variance is 1 and the fit is unweighted.
void CRegression::PrepareErrors()
{
    std::vector<double>& errors = m_error.m_values;
    errors.resize(m_dependent.m_values.size(), 0.0);
    if (m_error.m_name.empty()) {
        std::fill(errors.begin(), errors.end(), 1.0);
        return;
    }
    double smallest = DBL_MAX;
    bool found = false;
    for (double& error : errors) {
        error = std::isnan(error) ? 0.0 : std::fabs(error);
        if (error != 0.0 && error < smallest) {
            smallest = error;
            found = true;
        }
    }
    // A missing or zero error takes the column's smallest, so the row is
    // weighted like the most certain one rather than infinitely.
    const double fill = found ? smallest : 1.0;
    for (double& error : errors) {
        if (!found || error == 0.0)
            error = fill;
        error *= error;
    }
}

void CRegression::ReleaseFit()
{
    m_pCoefficients.reset();
    m_pStdErrors.reset();
}

// Gives each complete row a running number and each other row -1. Rows 0 to 3 with a NaN in row 1
// get 0, -1, 1, 2 and m_count 3. The fit needs at least one degree of freedom: with 2 variables, 3
// rows leave 3 - 2 - 1 = 0 and are refused, while 4 are enough.
bool CRegression::MarkUsedRows()
{
    const size_t rows = m_dependent.m_values.size();
    m_rowIndex.assign(rows, -1);
    m_count = 0;
    for (size_t i = 0; i < rows; ++i) {
        bool used = !std::isnan(m_dependent.m_values[i]);
        for (size_t j = 0; used && j < m_variables.size(); ++j)
            used = !std::isnan(ValueOrNaN(m_variables[j].m_values, i));
        if (used)
            m_rowIndex[i] = m_count++;
    }
    return m_count - static_cast<int>(m_variables.size()) - 1 > 0;
}

// The leading 1 makes the constant an ordinary coefficient at index 0, so variable j is found at j
// + 1 throughout. There must be room for one value more than there are variables.
void CRegression::RowValues(size_t row, double* pX) const
{
    pX[0] = 1.0;
    for (size_t j = 0; j < m_variables.size(); ++j)
        pX[j + 1] = m_variables[j].m_values[row];
}

// Needs coefficients computed for the present list of variables, as it reads one for each of them
// after the constant.
double CRegression::Predicted(size_t row) const
{
    double value = m_pCoefficients[0];
    for (size_t j = 0; j < m_variables.size(); ++j)
        value += m_pCoefficients[j + 1] * m_variables[j].m_values[row];
    return value;
}

int CRegression::Compute()
{
    ReleaseFit();
    m_count = 0;
    if (m_variables.empty())
        return P_DOMAIN;
    PrepareErrors();
    if (!MarkUsedRows())
        return kFitTooFewRows;
    // A failed solution is released as well, so the statistics report P_NULL rather than values
    // from a half-finished or earlier fit.
    const int result = Solve();
    if (result != P_OK)
        ReleaseFit();
    return result;
}

int CRegression::Solve()
{
    const int p = static_cast<int>(m_variables.size()) + 1;
    const size_t pp = static_cast<size_t>(p) * p;
    // The normal matrix is symmetric: only its upper triangle is summed.
    // The standard errors need sum(x x' / v^2) beside sum(x x' / v), the
    // same matrix when every variance is 1.
    const bool weighted = std::any_of(m_error.m_values.begin(), m_error.m_values.end(),
                                      [](double v) { return v != 1.0; });
    // The second matrix is allocated only for a weighted fit; otherwise b is empty and must not be
    // indexed, which is why each use is guarded by the flag.
    std::vector<double> a(pp, 0.0), b(weighted ? pp : 0, 0.0), x(p);
    auto pCoefficients = std::make_unique<double[]>(p); // the right-hand side first
    std::fill(pCoefficients.get(), pCoefficients.get() + p, 0.0);
    for (size_t i = 0; i < m_rowIndex.size(); ++i) {
        if (m_rowIndex[i] < 0)
            continue;
        RowValues(i, x.data());
        const double w = 1.0 / m_error.m_values[i];
        const double y = m_dependent.m_values[i];
        for (int j = 0; j < p; ++j) {
            const double xw = x[j] * w;
            double* pRow = &a[static_cast<size_t>(j) * p];
            for (int k = j; k < p; ++k)
                pRow[k] += xw * x[k];
            pCoefficients[j] += xw * y;
            if (weighted) {
                double* pRowB = &b[static_cast<size_t>(j) * p];
                for (int k = j; k < p; ++k)
                    pRowB[k] += xw * x[k] * w;
            }
        }
    }
    for (int j = 0; j < p; ++j)
        for (int k = 0; k < j; ++k) {
            a[static_cast<size_t>(j) * p + k] = a[static_cast<size_t>(k) * p + j];
            if (weighted)
                b[static_cast<size_t>(j) * p + k] = b[static_cast<size_t>(k) * p + j];
        }

    std::vector<int> pivots(p, 0);
    if (Decompose(a.data(), p, pivots.data()) != 0)
        return P_DOMAIN;
    BackSubstitute(a.data(), p, pivots.data(), pCoefficients.get());
    // Must be stored before the residuals are summed, because ResidualSumOfSquares reaches the
    // coefficients through Predicted.
    m_pCoefficients = std::move(pCoefficients);

    double residual = 0.0;
    ResidualSumOfSquares(residual);
    // The residuals are summed without weights and divided by the degrees of freedom. Ten rows and
    // two variables give p = 3 and a divisor of 7; MarkUsedRows has made sure that it is at least
    // 1.
    const double s2 = residual / (m_count - p);

    // Column k of the inverse normal matrix; the variance of coefficient k
    // is s2 (A^-1 B A^-1)kk, s2 (A^-1)kk when B is A.
    std::vector<double> inverse(pp, 0.0);
    // Solving for each unit vector reuses the factors now held in a. The columns are stored one
    // after another, which does no harm as the inverse of a symmetric matrix is symmetric.
    for (int k = 0; k < p; ++k) {
        double* pColumn = &inverse[static_cast<size_t>(k) * p];
        pColumn[k] = 1.0;
        BackSubstitute(a.data(), p, pivots.data(), pColumn);
    }
    m_pStdErrors = std::make_unique<double[]>(p);
    for (int k = 0; k < p; ++k) {
        const double* pInverseK = &inverse[static_cast<size_t>(k) * p];
        double variance = pInverseK[k];
        if (weighted) {
            variance = 0.0;
            for (int r = 0; r < p; ++r) {
                double row = 0.0;
                for (int c = 0; c < p; ++c)
                    row += b[static_cast<size_t>(r) * p + c] * pInverseK[c];
                variance += pInverseK[r] * row;
            }
        }
        // Rounding can push a variance that should be zero slightly below it, and the square root
        // would then be NaN.
        m_pStdErrors[k] = std::sqrt(std::max(variance * s2, 0.0));
    }
    return P_OK;
}

// Replaces the matrix by its triangular factors, the lower one with an implied diagonal of 1, and
// records the row swaps in pPivots. For rows (2, 4) and (4, 20) the scaled pivots are 2/4 and
// 4/20, so row 0 stays, and the result is (2, 4) and (2, 12). A result of 1 means singular, and
// the factors must then not be used.
int CRegression::Decompose(double* pA, int p, int* pPivots)
{
    auto at = [pA, p](int i, int j) -> double& { return pA[static_cast<size_t>(i) * p + j]; };
    std::vector<double> scale(p);
    for (int i = 0; i < p; ++i) {
        double largest = 0.0;
        for (int j = 0; j < p; ++j)
            largest = std::max(largest, std::fabs(at(i, j)));
        if (largest == 0.0)
            return 1;
        scale[i] = 1.0 / largest;
    }
    bool singular = false;
    for (int j = 0; j < p; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < i; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        double best = 0.0;
        int pivotRow = j;
        for (int i = j; i < p; ++i) {
            double sum = at(i, j);
            for (int k = 0; k < j; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            const double measure = scale[i] * std::fabs(sum);
            if (measure >= best) {
                best = measure;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            for (int k = 0; k < p; ++k)
                std::swap(at(pivotRow, k), at(j, k));
            // Row j is finished, so its scale is not needed again; only the row that moved down
            // must keep the right one.
            scale[pivotRow] = scale[j];
        }
        pPivots[j] = pivotRow;
        // best is the pivot relative to the largest entry of its own row.
        if (best <= kNegligiblePivot)
            singular = true;
        // Keeps the division below defined when the pivot is exactly zero. The result is not used,
        // since such a matrix has already been marked singular.
        if (at(j, j) == 0.0)
            at(j, j) = 1e-20;
        if (j != p - 1) {
            const double inverse = 1.0 / at(j, j);
            for (int i = j + 1; i < p; ++i)
                at(i, j) *= inverse;
        }
    }
    return singular ? 1 : 0;
}

// Solves in place: pB enters as the right-hand side and leaves as the solution. With the factors
// (2, 4) and (2, 12) and no swaps, (10, 44) first becomes (10, 24), and the backward pass then
// gives 24 / 12 = 2 and (10 - 4 * 2) / 2 = 1.
void CRegression::BackSubstitute(const double* pA, int p, const int* pPivots, double* pB)
{
    auto at = [pA, p](int i, int j) { return pA[static_cast<size_t>(i) * p + j]; };
    // Index of the first nonzero value met so far. Products before it would be zero, which saves
    // work for the unit vectors used to build the inverse.
    int first = -1;
    for (int i = 0; i < p; ++i) {
        const int pivot = pPivots[i];
        double sum = pB[pivot];
        pB[pivot] = pB[i];
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                sum -= at(i, j) * pB[j];
        } else if (sum != 0.0) {
            first = i;
        }
        pB[i] = sum;
    }
    for (int i = p - 1; i >= 0; --i) {
        double sum = pB[i];
        for (int j = i + 1; j < p; ++j)
            sum -= at(i, j) * pB[j];
        pB[i] = sum / at(i, i);
    }
}

// The mean and the squares cover only the rows used in the fit and carry no weights, to match
// ResidualSumOfSquares.
int CRegression::TotalSumOfSquares(double& out) const
{
    out = 0.0;
    if (!HasFit())
        return P_NULL;
    double sum = 0.0;
    for (size_t i = 0; i < m_rowIndex.size(); ++i)
        if (m_rowIndex[i] >= 0)
            sum += m_dependent.m_values[i];
    const double mean = sum / m_count;
    for (size_t i = 0; i < m_rowIndex.size(); ++i)
        if (m_rowIndex[i] >= 0) {
            const double d = m_dependent.m_values[i] - mean;
            out += d * d;
        }
    return P_OK;
}

int CRegression::ResidualSumOfSquares(double& out) const
{
    out = 0.0;
    if (!HasFit())
        return P_NULL;
    for (size_t i = 0; i < m_rowIndex.size(); ++i)
        if (m_rowIndex[i] >= 0) {
            const double d = m_dependent.m_values[i] - Predicted(i);
            out += d * d;
        }
    return P_OK;
}

int CRegression::RSquared(double& out) const
{
    double total = 0.0, residual = 0.0;
    out = 0.0;
    if (TotalSumOfSquares(total) != P_OK || ResidualSumOfSquares(residual) != P_OK)
        return P_NULL;
    // A dependent column with one constant value has no variation to explain, and the quotient
    // would be undefined. After a weighted fit the result can be negative, because the sums here
    // are unweighted.
    if (total == 0.0)
        return P_DOMAIN;
    const double value = 1.0 - residual / total;
    if (!std::isfinite(value))
        return P_DOMAIN;
    out = value;
    return P_OK;
}

int CRegression::FValue(double& out) const
{
    double total = 0.0, residual = 0.0;
    out = 0.0;
    if (TotalSumOfSquares(total) != P_OK || ResidualSumOfSquares(residual) != P_OK)
        return P_NULL;
    if (residual == 0.0)
        return P_DOMAIN;
    const double n = static_cast<double>(m_variables.size());
    const double freedom = m_count - n - 1.0;
    // Explained variation per variable over residual variation per degree of freedom. Sums of 100
    // and 20 with 2 variables and 13 rows give (80 / 2) / (20 / 10) = 20.
    const double value = ((total - residual) / n) / (residual / freedom);
    if (!std::isfinite(value))
        return P_DOMAIN;
    out = value;
    return P_OK;
}

int CRegression::Rmsd(double& out) const
{
    out = 0.0;
    double residual = 0.0;
    if (ResidualSumOfSquares(residual) != P_OK)
        return P_NULL;
    const int freedom = m_count - static_cast<int>(m_variables.size()) - 1;
    if (freedom <= 0)
        return P_DOMAIN;
    // Divides by the degrees of freedom, not by the row count: a residual sum of 8 from 5 rows and
    // 2 variables gives sqrt(8 / 2) = 2.
    out = std::sqrt(residual / freedom);
    return P_OK;
}

int CRegression::FittedValue(int row, double& out) const
{
    out = 0.0;
    if (!HasFit())
        return P_NULL;
    // Rows are counted from 1 here and from 0 in the columns. A row outside the table gives
    // P_DOMAIN, while a row left out of the fit gives P_NULL.
    if (row < 1 || row > static_cast<int>(m_rowIndex.size()))
        return P_DOMAIN;
    const size_t index = static_cast<size_t>(row - 1);
    if (m_rowIndex[index] < 0)
        return P_NULL;
    out = Predicted(index);
    return P_OK;
}

// The dependent column's name stands for the constant term at index 0. Variables are searched
// first, so a variable with the same name as the dependent column wins.
int CRegression::CoefficientIndex(const char* pName) const
{
    if (pName == nullptr)
        return -1;
    for (size_t j = 0; j < m_variables.size(); ++j)
        if (SameName(m_variables[j].m_name, pName))
            return static_cast<int>(j) + 1;
    return SameName(m_dependent.m_name, pName) ? 0 : -1;
}

int CRegression::Coefficient(const char* pName, double& out) const
{
    out = 0.0;
    const int index = CoefficientIndex(pName);
    if (!HasFit() || index < 0)
        return P_NULL;
    out = m_pCoefficients[index];
    return P_OK;
}

int CRegression::CoefficientStdError(const char* pName, double& out) const
{
    out = 0.0;
    const int index = CoefficientIndex(pName);
    if (!HasFit() || index < 0)
        return P_NULL;
    out = m_pStdErrors[index];
    return P_OK;
}

// The order of the fields must match GetFields. Values, coefficients and row numbers are not
// written.
bool CRegression::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kRegressionRecord);
    card.PutString(m_name);
    card.PutString(m_dependent.m_name);
    card.PutInt(static_cast<int32_t>(m_variables.size()));
    for (const CRegressionColumn& variable : m_variables)
        card.PutString(variable.m_name);
    card.PutString(m_error.m_name);
    return card.WriteRecord(&stream);
}

bool CRegression::GetFields(CCard& card)
{
    std::string name, dependent, error;
    int32_t count = 0;
    card.GetString(name);
    card.GetString(dependent);
    card.GetInt(count);
    // Each name takes at least its NUL byte.
    if (count < 0 || count > card.RemainingBytes())
        return false;
    // Everything is read into locals first, so a record refused for its count leaves the object as
    // it was.
    std::vector<CRegressionColumn> variables(static_cast<size_t>(count));
    for (CRegressionColumn& variable : variables)
        card.GetString(variable.m_name);
    card.GetString(error);

    m_name = std::move(name);
    m_dependent = CRegressionColumn{std::move(dependent), {}};
    m_variables = std::move(variables);
    m_error = CRegressionColumn{std::move(error), {}};
    // The old row numbers and coefficients belong to the replaced columns, so they are dropped and
    // the object is marked as needing a new fit.
    m_rowIndex.clear();
    ReleaseFit();
    m_count = 0;
    m_needsFit = true;
    return true;
}
