// The regression read-outs of the formula language and the refit that
// gathers a regression's columns from the spreadsheet.
#include "core/formula/FormulaEvaluator.h"

#include "core/formula/SheetDocument.h"
#include "core/sheet/Charts.h"
#include "core/sheet/Regression.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"

// Null covers a missing document, missing charts, an unknown name and an object of another class;
// ReadRegression turns them all into P_ID.
CRegression* CFormulaEvaluator::FindRegression(const std::string& name) const
{
    CCharts* pCharts = m_pDocument != nullptr ? m_pDocument->GetSheetCharts() : nullptr;
    if (pCharts == nullptr)
        return nullptr;
    CEntity* pObject = pCharts->FindObject(name);
    // The class test has to come before the static_cast, which checks nothing itself.
    if (pObject == nullptr || !pObject->IsClass(QV_REGRESSION))
        return nullptr;
    return static_cast<CRegression*>(pObject);
}

// Refits as an evaluation of its own. ReadRegression calls RefitRegression directly instead,
// because it already runs inside one.
int CFormulaEvaluator::RefreshRegression(CRegression& regression)
{
    BeginEvaluation();
    const int code = RefitRegression(regression);
    // A spent budget overrides the fit's own code, even P_OK.
    return BudgetSpent() ? P_BREAKER : code;
}

// Gathers the variables, the dependent column and the optional error column, then fits. The first
// failure ends the work, and columns gathered before it keep their new values.
int CFormulaEvaluator::RefitRegression(CRegression& regression)
{
    // Set first and cleared only by a fit, so a regression whose columns
    // fail is gathered again at its next read-out.
    regression.m_needsFit = true;
    if (regression.m_variables.empty())
        return P_DOMAIN;
    regression.SetRowCount(RowCount());
    for (CRegressionColumn& variable : regression.m_variables) {
        const int code = GatherLabel(variable.m_name, variable.m_values);
        if (code != P_OK)
            return code;
    }
    int code = GatherLabel(regression.m_dependent.m_name, regression.m_dependent.m_values);
    if (code != P_OK)
        return code;
    // An empty name means that the regression has no error column.
    if (!regression.m_error.m_name.empty()) {
        code = GatherLabel(regression.m_error.m_name, regression.m_error.m_values);
        if (code != P_OK)
            return code;
    }
    code = regression.Compute();
    if (code == P_OK)
        regression.m_needsFit = false;
    return code;
}

// Reads the regression's name in parentheses and answers it fitted. With dependentOnly, the
// formula's column must be the dependent one, ignoring case, or the answer is P_NULL. pRegression
// stays null unless the code is P_OK.
int CFormulaEvaluator::ReadRegression(bool dependentOnly, CRegression*& pRegression)
{
    pRegression = nullptr;
    std::string name;
    int code = ParseParenName(name);
    if (code != P_OK)
        return code;
    CRegression* pFound = FindRegression(name);
    if (pFound == nullptr)
        return P_ID;
    // F, R squared and RMSD belong under the fitted column only.
    if (dependentOnly && ToUpper(m_columnLabel) != ToUpper(pFound->m_dependent.m_name))
        return P_NULL;
    // The fit is made on demand: the first read-out pays for it, and later ones reuse it until
    // m_needsFit is set again.
    if (pFound->m_needsFit) {
        code = RefitRegression(*pFound);
        if (code != P_OK)
            return code;
    }
    pRegression = pFound;
    return P_OK;
}

namespace {

// The number counts only with P_OK; otherwise value is left as it was and the code goes out.
int SetResult(int code, double number, CValue& value)
{
    return code != P_OK ? code : value.SetNumber(number);
}

} // namespace

int CFormulaEvaluator::FitF(CValue& value)
{
    CRegression* pRegression = nullptr;
    double number = 0.0;
    int code = ReadRegression(true, pRegression);
    if (code == P_OK)
        code = pRegression->FValue(number);
    return SetResult(code, number, value);
}

int CFormulaEvaluator::FitRr(CValue& value)
{
    CRegression* pRegression = nullptr;
    double number = 0.0;
    int code = ReadRegression(true, pRegression);
    if (code == P_OK)
        code = pRegression->RSquared(number);
    return SetResult(code, number, value);
}

int CFormulaEvaluator::FitRmsd(CValue& value)
{
    CRegression* pRegression = nullptr;
    double number = 0.0;
    int code = ReadRegression(true, pRegression);
    if (code == P_OK)
        code = pRegression->Rmsd(number);
    return SetResult(code, number, value);
}

// Passes false, so it may stand in any column; the current row selects the fitted value.
int CFormulaEvaluator::FitVal(CValue& value)
{
    CRegression* pRegression = nullptr;
    double number = 0.0;
    int code = ReadRegression(false, pRegression);
    if (code == P_OK)
        code = pRegression->FittedValue(m_row, number);
    return SetResult(code, number, value);
}

// The column's label selects the coefficient, so the same formula gives a different one under each
// variable's column.
int CFormulaEvaluator::FitCoef(CValue& value)
{
    CRegression* pRegression = nullptr;
    double number = 0.0;
    int code = ReadRegression(false, pRegression);
    if (code == P_OK)
        code = pRegression->Coefficient(m_columnLabel.c_str(), number);
    return SetResult(code, number, value);
}

// Selects by column label as FitCoef does, but reads the standard error of that coefficient.
int CFormulaEvaluator::FitCoefStd(CValue& value)
{
    CRegression* pRegression = nullptr;
    double number = 0.0;
    int code = ReadRegression(false, pRegression);
    if (code == P_OK)
        code = pRegression->CoefficientStdError(m_columnLabel.c_str(), number);
    return SetResult(code, number, value);
}
