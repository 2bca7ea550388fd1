// Boltzmann populations of the document's molecules from their energies,
// and averages weighted by them.
#include "core/formula/FormulaEvaluator.h"

#include "core/molecule/Molecule.h"
#include "core/sheet/ColumnCache.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr double kHartreeToKj = 2625.50184;
constexpr double kGasConstant = 8.31504041816; // J/(mol K)
constexpr double kRoomTemperature = 298.15;    // K

// The molecule's energy in kJ/mol, with its solvation energy when asked;
// false when either is missing.
bool EnergyInKj(const CMolecule& molecule, bool withSolvation, double& energy)
{
    double hartree = 0.0;
    if (!molecule.GetEnergy(&hartree, 0))
        return false;
    if (withSolvation) {
        double solvation = 0.0;
        if (!molecule.GetSolvationEnergy(&solvation))
            return false;
        // Added before the conversion below, so the solvation energy is taken to be in hartree as
        // well.
        hartree += solvation;
    }
    energy = hartree * kHartreeToKj;
    return true;
}

// The cache key of the populations without grouping: the energies used and
// the temperature to its last bit.
std::string PopulationKey(bool withSolvation, double temperature)
{
    char text[64];
    // "%a" writes a double exactly in hexadecimal, so two temperatures share a key only when they
    // are the same double; a rounded decimal could hand one temperature the populations of
    // another.
    std::snprintf(text, sizeof text, "population %d %a", withSolvation ? 1 : 0, temperature);
    return text;
}

} // namespace

int CFormulaEvaluator::BoltzDist(CValue& value)
{
    return Population(false, value);
}

int CFormulaEvaluator::BoltzDistAq(CValue& value)
{
    return Population(true, value);
}

int CFormulaEvaluator::BoltzAvg(CValue& value)
{
    return Average(false, value);
}

int CFormulaEvaluator::BoltzAvgAq(CValue& value)
{
    return Average(true, value);
}

int CFormulaEvaluator::Population(bool withSolvation, CValue& value)
{
    value.Clear();
    double temperature = kRoomTemperature;
    const char* pGrouping = nullptr;
    CValue rowGroup;
    if (*m_pCursor == '(') {
        ++m_pCursor;
        if (*m_pCursor == '\0')
            return P_TRUNC;
        CValue argument;
        // Evaluated for the current row, so a temperature taken from a label may differ from cell
        // to cell.
        int code = ParseExpression(argument);
        if (code == P_OK)
            code = argument.GetNumber(temperature);
        if (code != P_OK)
            return code;
        // Also refuses a NaN.
        if (!(temperature > 0.0))
            return P_DOMAIN;
        if (*m_pCursor == ',') {
            ++m_pCursor;
            if (*m_pCursor == '\0')
                return P_TRUNC;
            // The start of the grouping text is kept because InGroup parses it again for other
            // rows. Parsing it here gives this row's own group and moves the cursor on to the ")".
            pGrouping = m_pCursor;
            code = ParseExpression(rowGroup);
            if (code != P_OK)
                return code;
        }
        code = Expect(')');
        if (code != P_OK)
            return code;
    }
    std::vector<double> own;
    const std::vector<double>* pPopulations = nullptr;
    const int code =
        Populations(withSolvation, temperature, pGrouping, rowGroup, own, pPopulations);
    if (code != P_OK)
        return code;
    const std::vector<double>& populations = *pPopulations;
    // Rows count from 1 and the populations from 0. A row of 0 wraps to a huge index, but the test
    // of m_row below refuses it first.
    const size_t index = static_cast<size_t>(m_row - 1);
    if (m_row < 1 || index >= populations.size())
        return P_DOMAIN;
    value.SetNumber(populations[index]);
    return std::isnan(populations[index]) ? P_NAN : P_OK;
}

// Sums quantity times population over the rows. The quantities come from the argument, or from the
// cell's own column when there is none; they are gathered first because that reads the argument at
// the cursor.
int CFormulaEvaluator::Average(bool withSolvation, CValue& value)
{
    value.SetNumber(0.0);
    CKeptColumn ownQuantities;
    const CKeptColumn* pQuantities = nullptr;
    int code = GatherArgumentOrColumn(ownQuantities, pQuantities);
    if (code != P_OK)
        return code;
    const std::vector<double>& quantities = pQuantities->numbers;
    // Always the populations at room temperature without grouping, whatever
    // a population column of the sheet uses.
    std::vector<double> own;
    const std::vector<double>* pWeights = nullptr;
    code = Populations(withSolvation, kRoomTemperature, nullptr, CValue(), own, pWeights);
    if (code != P_OK)
        return code;
    const std::vector<double>& weights = *pWeights;
    for (const double weight : weights) {
        if (std::isnan(weight))
            return P_NAN;
        if (std::isinf(weight))
            return P_HUGE;
    }
    // A molecule whose quantity is not a number drops out and the others
    // keep their full weights: the sum is not renormalised.
    double sum = 0.0;
    // Both columns are indexed by row. With weights 0.6 and 0.4 and quantities 10 and NaN, the
    // result is 6, not 10.
    for (size_t i = 0; i < quantities.size() && i < weights.size(); ++i)
        if (!std::isnan(quantities[i]))
            sum += quantities[i] * weights[i];
    return value.SetNumber(sum);
}

int CFormulaEvaluator::InGroup(int index, const char* pGrouping, const CValue& rowGroup,
                               bool& inGroup)
{
    inGroup = false;
    CValue group;
    int code = P_OK;
    {
        // Ends with this block, so that the comparison and the caller find the asking cell's row
        // again. The cursor is put back by ComputePopulations, not here.
        CRowGuard restore(*this);
        SetRow(index + 1);
        m_pCursor = pGrouping;
        // A spent work budget also ends up as "not in the group" below; Evaluate still reports it,
        // as it tests the budget again at the end.
        code = ParseExpression(group);
    }
    // A molecule whose group cannot be told takes no part.
    if (code != P_OK)
        return P_OK;
    // NotEqualTo leaves its result in its left operand, so it works on a copy: rowGroup is needed
    // unchanged for the next rows. A result of 0 means the groups are equal.
    CValue differs = rowGroup;
    code = differs.NotEqualTo(group);
    if (code != P_OK)
        return code;
    inGroup = differs.GetNumber() == 0.0;
    return P_OK;
}

// On success pPopulations points either into the document's cache or at own, so own must live as
// long as the pointer is used.
int CFormulaEvaluator::Populations(bool withSolvation, double temperature, const char* pGrouping,
                                   const CValue& rowGroup, std::vector<double>& own,
                                   const std::vector<double>*& pPopulations)
{
    // Grouped populations depend on the asking row's group, which the key does not hold, so they
    // bypass the cache and are computed for each request.
    CColumnCache* pCache = pGrouping == nullptr ? Cache() : nullptr;
    const std::string key = pCache != nullptr ? PopulationKey(withSolvation, temperature) : "";
    pPopulations = pCache != nullptr ? pCache->FindNumbers(key) : nullptr;
    // Kept for as many rows as there are now, else worked out again.
    if (pPopulations != nullptr && pPopulations->size() == static_cast<size_t>(RowCount()))
        return P_OK;
    const int code = ComputePopulations(withSolvation, temperature, pGrouping, rowGroup, own);
    if (code != P_OK)
        return code;
    if (pCache != nullptr) {
        pCache->KeepNumbers(key, own);
        pPopulations = pCache->FindNumbers(key);
    } else {
        pPopulations = &own;
    }
    return P_OK;
}

// Works in two passes: the first collects the energies of the molecules taking part and finds the
// lowest, the second turns them into weights and divides by their sum. Rows without a molecule or
// outside the group keep 0.
int CFormulaEvaluator::ComputePopulations(bool withSolvation, double temperature,
                                          const char* pGrouping, const CValue& rowGroup,
                                          std::vector<double>& populations)
{
    // InGroup moves the cursor into the grouping text, while Population has already read past the
    // ")" and must go on from there.
    CCursorGuard restoreCursor(m_pCursor);
    const int rows = RowCount();
    std::vector<double> energies(static_cast<size_t>(rows), 0.0);
    std::vector<bool> takesPart(static_cast<size_t>(rows), false);
    populations.assign(static_cast<size_t>(rows), 0.0);
    double lowest = std::numeric_limits<double>::infinity();
    bool anyTakesPart = false;
    for (int i = 0; i < rows; ++i) {
        const CMolecule* pMolecule = MoleculeAt(i);
        if (pMolecule == nullptr)
            continue;
        if (pGrouping != nullptr) {
            bool inGroup = false;
            // Tested before the energy is asked for, so a molecule of another group that has no
            // energy yet does not hold up this one.
            const int code = InGroup(i, pGrouping, rowGroup, inGroup);
            if (code != P_OK)
                return code;
            if (!inGroup)
                continue;
        }
        double energy = 0.0;
        // One missing energy leaves the whole set pending, since the sum would lack that
        // molecule's share.
        if (!EnergyInKj(*pMolecule, withSolvation, energy))
            return P_PENDING;
        energies[static_cast<size_t>(i)] = energy;
        takesPart[static_cast<size_t>(i)] = true;
        anyTakesPart = true;
        if (energy < lowest)
            lowest = energy;
    }
    // The lowest energy is subtracted so that no weight overflows.
    const double factor = 1000.0 / (kGasConstant * temperature);
    double sum = 0.0;
    for (size_t i = 0; i < populations.size(); ++i) {
        if (!takesPart[i])
            continue;
        // The factor's 1000 turns kJ into J to match the gas constant. At 298.15 K it is about
        // 0.403 per kJ/mol: energies of 0 and 2 kJ/mol above the lowest weigh 1 and 0.446, which
        // gives populations of about 0.69 and 0.31.
        populations[i] = std::exp((lowest - energies[i]) * factor);
        sum += populations[i];
    }
    // With finite energies the lowest one weighs exp(0) = 1, so the sum is at least 1 and the
    // division is sound. When no molecule takes part, the rows that hold one get NaN, which
    // Population answers as P_NAN.
    for (size_t i = 0; i < populations.size(); ++i) {
        if (takesPart[i])
            populations[i] /= sum;
        else if (!anyTakesPart && MoleculeAt(static_cast<int>(i)) != nullptr)
            populations[i] = std::numeric_limits<double>::quiet_NaN(); // 0 / 0
    }
    return P_OK;
}
