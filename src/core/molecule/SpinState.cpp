/*
 * Counts electrons, unpaired electrons and charge from a fragment's atoms and tests whether a
 * charge and multiplicity are possible together. StartSpinStateFromAtoms writes the values derived
 * from the atoms into a geometry's calculation settings. SpinMismatch goes the other way: it takes
 * the settings as given, checks them against the electron count and words the reason when they
 * disagree.
 */
#include "core/molecule/SpinState.h"

#include "core/calcsettings/Calculations.h"
#include "core/calcsettings/EngineKeywords.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/molecule/Molecule.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// The unpaired electrons of an MDL radical code.
int UnpairedElectrons(int radicalCode)
{
    constexpr int kDoublet = 2;
    constexpr int kTriplet = 3;
    if (radicalCode == kDoublet)
        return 1;
    return radicalCode == kTriplet ? 2 : 0;
}

} // namespace

int ElectronCount(const CFragment& fragment, int charge)
{
    // A positive charge removes electrons: water at charge 1 gives -1 + 8 + 1 + 1 = 9.
    int electrons = -charge;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element > 0)
            electrons += pAtom->m_element;
    return electrons;
}

bool SpinStateFits(int electrons, int multiplicity)
{
    // With 9 electrons, multiplicity 2 leaves 8 to pair and fits, while multiplicity 1 leaves 9
    // and does not. Multiplicity 0 gives -1 unpaired and is rejected.
    const int unpaired = multiplicity - 1;
    return electrons >= 0 && unpaired >= 0 && unpaired <= electrons &&
           (electrons - unpaired) % 2 == 0;
}

int RadicalMultiplicity(const CFragment& fragment)
{
    // Unpaired electrons of all centres are added as if parallel, so two doublet centres give
    // multiplicity 3.
    int unpaired = 0;
    for (const auto& pAtom : fragment.m_atoms)
        unpaired += UnpairedElectrons(pAtom->m_radical);
    return unpaired + 1;
}

int FormalChargeSum(const CFragment& fragment)
{
    // Rounded only after summing: two atoms at -0.5 give -1, where rounding each first would give
    // -2.
    double sum = 0.0;
    for (const auto& pAtom : fragment.m_atoms)
        sum += pAtom->FormalChargeValue();
    return static_cast<int>(std::lround(sum));
}

void StartSpinStateFromAtoms(CGeometry& geometry)
{
    geometry.m_calculations.m_charge = FormalChargeSum(geometry);
    geometry.m_calculations.m_multiplicity = RadicalMultiplicity(geometry);
}

std::string SpinMismatch(const CCalculations& calculations, const CMolecule& molecule)
{
    CEngineJob job;
    std::string ignored;
    // The order matters: job.m_engine is read only once the translation has returned 0.
    if (IsSimilarityCalculation(calculations) ||
        TranslateCalculation(calculations, job, ignored) != 0 ||
        job.m_engine == EEngine::ForceField)
        return std::string();
    const int electrons = ElectronCount(molecule.m_geometry, calculations.m_charge);
    if (SpinStateFits(electrons, calculations.m_multiplicity))
        return std::string();
    std::string reason;
    FormatString(
        reason, "Multiplicity %d does not fit the %d electrons of molecule \"%s\" at charge %d",
        calculations.m_multiplicity, electrons, molecule.GetPath().c_str(), calculations.m_charge);
    const auto& atoms = molecule.m_geometry.m_atoms;
    // Tested apart from the sum, because charges of +1 and -1 add up to 0 yet still deserve the
    // hint.
    const bool charged = std::any_of(atoms.begin(), atoms.end(), [](const auto& pAtom) {
        return pAtom->FormalChargeValue() != 0.0;
    });
    if (const int formal = FormalChargeSum(molecule.m_geometry);
        charged && formal != calculations.m_charge)
        AppendFormat(reason, " (its atoms carry formal charges: their sum is %d)", formal);
    return reason;
}
