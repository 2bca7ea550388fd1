#pragma once

#include "core/model/Entity.h"
#include "core/sheet/FormulaEvaluator.h"

#include <memory>
#include <string>
#include <vector>

class CCard;
class CStream;

// One spreadsheet column copied into a regression: its name and one value per
// spreadsheet row.
struct CRegressionColumn
{
    std::string m_name;
    std::vector<double> m_values;
};

// A weighted multiple linear least-squares fit of the dependent column on the
// independent variables, the rows weighted by the inverse squares of an
// optional error column.  Only the column names are stored; the fit run copies
// the values in from the spreadsheet each time (SetRowCount, then the value
// arrays, then Compute).  Owned by the document's chart definitions.
//
// Results are formula result codes: P_OK, P_NULL (no fit, an excluded row or
// an unknown name), P_DOMAIN, or kFitTooFewRows.
class CRegression : public CEntity
{
public:
    CRegression(const std::string& name, int32_t pick);

    // 0 when a variable of that name (compared upper-cased) exists already.
    int AddVariable(const std::string& name);
    // Removes the first variable of that name; 0 when none matches.
    int RemoveVariable(const std::string& name);
    // Every column and the row index get `rows` entries; new values are 0.
    void SetRowCount(int rows);

    // Turns the error values into variances; see Compute.
    void PrepareErrors();
    // Fits the used rows (no NaN in the dependent column or any variable).
    // P_DOMAIN without a variable or for a singular normal matrix (a
    // variable 0 or constant in every used row, collinear variables): no
    // coefficients are left then.  kFitTooFewRows with fewer than n + 2 used
    // rows.
    int Compute();
    bool HasFit() const { return m_pCoefficients != nullptr; }

    // The statistics and lookups answer P_NULL while there is no fit.
    int TotalSumOfSquares(double& out) const;
    int ResidualSumOfSquares(double& out) const;
    // P_DOMAIN when the total sum of squares is 0.
    int RSquared(double& out) const;
    // The regression F statistic; P_DOMAIN when the residual is 0.
    int FValue(double& out) const;
    int Rmsd(double& out) const;
    // row counts from 1: P_DOMAIN outside the rows, P_NULL on an excluded row.
    int FittedValue(int row, double& out) const;
    // A variable's name gives its coefficient, the dependent column's name
    // the intercept; P_NULL for any other name.
    int Coefficient(const char* pName, double& out) const;
    int CoefficientStdError(const char* pName, double& out) const;

    // Record 0xBD000190: the names only.  False when the write fails.
    [[nodiscard]] bool Write(CStream& stream) const;
    // Reads the payload of a record 0xBD000190 just read into the card; the
    // regression then needs a fit.  False when the variable count does not
    // fit the record (nothing is read then).
    bool GetFields(CCard& card);

    // Crout LU decomposition of the row-major p x p matrix in place, with
    // partial pivoting and implicit scaling.  Answers 1 when the matrix is
    // singular: at once for a row of zeros, else after decomposing when a
    // pivot is negligible beside its row's largest entry; 0 otherwise.
    static int Decompose(double* pA, int p, int* pPivots);
    // Solves with a decomposed matrix; b holds the solution.
    static void BackSubstitute(const double* pA, int p, const int* pPivots, double* pB);

    bool m_needsFit = true;
    std::vector<int> m_rowIndex; // per spreadsheet row: -1 unused, else its number among the used
    CRegressionColumn m_error;   // an empty name: no error column
    CRegressionColumn m_dependent;
    std::vector<CRegressionColumn> m_variables;
    std::unique_ptr<double[]> m_pCoefficients; // n + 1: the intercept, then the variables'
    std::unique_ptr<double[]> m_pStdErrors;    // the same indexing
    int m_count = 0;                           // used rows of the last fit

private:
    // The used row's values: 1, then the variables', into x.
    void RowValues(size_t row, double* pX) const;
    double Predicted(size_t row) const;
    // The index into the coefficient arrays for a name; -1 when none matches.
    int CoefficientIndex(const char* pName) const;
    void ReleaseFit();
    bool MarkUsedRows();
    int Solve();
};
