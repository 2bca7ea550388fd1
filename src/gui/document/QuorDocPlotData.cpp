/*
 * Turns the names held by a plot's data sets into numbers and labels. UpdatePlotData drives the
 * work: it fills the filter and the curves first and passes the longest curve's length on to the
 * axes, so the order matters. GetDataValues looks a name up among the sheet's columns before it
 * turns to the focus molecule, and the magnitude and weight variants build on it, replacing NaN
 * values.
 */
#include "gui/document/QuorDoc.h"

#include "core/formula/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "gui/document/DocumentRows.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The missing value of a data set: high word 0x7FFF0000, low word 0.
double MissingValue()
{
    // These bits form a NaN, which compares unequal even to itself, so readers must test with
    // std::isnan.
    const uint64_t bits = 0x7FFF000000000000ULL;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void FillOrdinals(CDataMatrix& data, int count)
{
    double* pValues = data.SetSize(count);
    for (int i = 0; i < count; ++i)
        pValues[i] = i + 1;
}

} // namespace

void CQuorDoc::GetDataValues(CDataMatrix& data, int count)
{
    // The name is read after this call, so Clear has to leave it in place. A name that matches
    // nothing leaves the set cleared.
    data.Clear();
    const std::string name = data.m_name;
    const int molecules = MoleculeCount();
    if (name.empty() || name == "Molecule") {
        FillOrdinals(data, molecules);
        return;
    }
    const int column = m_sheet.m_titles.IndexOf(name);
    if (column >= 0) {
        const CDocumentPass pass(*this);
        const CDocumentRows& rows = pass.Rows();
        CFormulaEvaluator evaluator;
        const std::string columnRule = m_sheet.m_titles.GetRule(column);
        double* pValues = data.SetSize(molecules);
        std::string text;
        for (int i = 0; i < molecules; ++i) {
            // A molecule's own rule replaces the column's, even when it is empty, which then gives
            // a missing value. Text that evaluates but is no number becomes 0 through atof. Rows
            // count from 1.
            const char* pOwn = m_molecules[static_cast<size_t>(i)]->m_rules.FindRule(name);
            const std::string rule = pOwn != nullptr ? pOwn : columnRule;
            if (rule.empty() ||
                evaluator.EvaluateText(&rows, i + 1, column, name, rule, text) != P_OK)
                pValues[i] = MissingValue();
            else
                pValues[i] = std::atof(text.c_str());
        }
        return;
    }
    if (m_pFocus == nullptr)
        return;
    if (name == "Atom") {
        FillOrdinals(data, m_pFocus->NumberOfAtoms());
    } else if (name == "Ordinal") {
        FillOrdinals(data, count);
    } else {
        int32_t rows = 0;
        int32_t columns = 0;
        const std::vector<double>* pStored = m_pFocus->m_properties.GetValues(name, rows, columns);
        if (pStored == nullptr)
            return;
        double* pValues = data.SetSize(rows, columns);
        // The stored vector must hold at least rows times columns values.
        std::copy(pStored->begin(), pStored->begin() + data.Size(), pValues);
    }
    data.m_missing = MissingValue();
}

void CQuorDoc::GetMagnitudeValues(CDataMatrix& data)
{
    data.Clear();
    // Stops here because GetDataValues would answer an empty name with ordinals.
    if (data.m_name.empty())
        return;
    GetDataValues(data, 1);
    double smallest = std::numeric_limits<double>::max();
    bool anyNonZero = false;
    for (int i = 0; i < data.Size(); ++i) {
        double& value = *data.Data(i);
        value = std::isnan(value) ? 0.0 : std::fabs(value);
        if (value != 0.0) {
            anyNonZero = true;
            smallest = std::min(smallest, value);
        }
    }
    // Values of -2, NaN, 0.5 and 0 become 2, 0.5, 0.5 and 0.5; if all are zero or NaN, each
    // becomes 1. No zero is left.
    if (anyNonZero)
        data.m_missing = smallest;
    for (int i = 0; i < data.Size(); ++i) {
        double& value = *data.Data(i);
        if (!anyNonZero)
            value = 1.0;
        else if (value == 0.0)
            value = smallest;
    }
}

void CQuorDoc::GetWeightValues(CDataMatrix& data)
{
    data.Clear();
    if (data.m_name.empty())
        return;
    GetDataValues(data, 1);
    // Only NaN turns into weight 1; a zero stays zero.
    for (int i = 0; i < data.Size(); ++i)
        if (std::isnan(*data.Data(i)))
            *data.Data(i) = 1.0;
}

void CQuorDoc::FillAxisLabels(CPlotAxis& axis)
{
    const std::string& name = axis.m_data.m_name;
    // Paths match the one-per-molecule ordinals that an empty name yields.
    if (name.empty()) {
        axis.m_labels.clear();
        for (const auto& pMolecule : m_molecules)
            axis.m_labels.push_back(pMolecule->GetPath());
        return;
    }
    if (name != "IR_INTENS")
        return;
    axis.m_labels.clear();
    if (m_pFocus == nullptr)
        return;
    // Rows start at 1, and the first absent label ends the list.
    for (int32_t row = 1;; ++row) {
        const std::string* pLabel = m_pFocus->m_properties.GetString("FREQ_LAB", row, 1);
        if (pLabel == nullptr)
            return;
        axis.m_labels.push_back(*pLabel);
    }
}

void CQuorDoc::UpdatePlotData(CPlot& plot)
{
    GetWeightValues(plot.m_filter);
    int most = 0;
    for (CEntity* pChild : plot.Children()) {
        if (!pChild->IsClass(QV_CURVE))
            continue;
        auto* pCurve = static_cast<CPlotCurve*>(pChild);
        GetDataValues(pCurve->m_data, MoleculeCount());
        FillAxisLabels(*pCurve);
        GetMagnitudeValues(pCurve->m_errorData);
        most = std::max(most, pCurve->m_data.Size());
    }
    // An "Ordinal" axis gets as many points as the longest curve, known only after the loop.
    GetDataValues(plot.m_xAxis.m_data, most);
    FillAxisLabels(plot.m_xAxis);
    if (plot.m_plotStyle == 1) {
        GetDataValues(plot.m_yAxis.m_data, most);
        FillAxisLabels(plot.m_yAxis);
    }
    // Points count from 0 but modes from 1, so mode 3 highlights point 2.
    int highlight = FocusIndex();
    if (plot.m_xAxis.m_data.m_name == "FREQ_VAL")
        highlight = m_pFocus != nullptr ? m_pFocus->m_geometry.m_vibrationMode - 1 : -1;
    HighlightPlotPoint(plot, highlight);
}
