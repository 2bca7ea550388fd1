#include "core/molecule/SpinState.h"

#include "core/calcsettings/Calculations.h"
#include "core/calcsettings/EngineKeywords.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/molecule/Molecule.h"
#include "core/storage/StringHelpers.h"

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
    int electrons = -charge;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element > 0)
            electrons += pAtom->m_element;
    return electrons;
}

bool SpinStateFits(int electrons, int multiplicity)
{
    const int unpaired = multiplicity - 1;
    return electrons >= 0 && unpaired >= 0 && unpaired <= electrons &&
           (electrons - unpaired) % 2 == 0;
}

int RadicalMultiplicity(const CFragment& fragment)
{
    int unpaired = 0;
    for (const auto& pAtom : fragment.m_atoms)
        unpaired += UnpairedElectrons(pAtom->m_radical);
    return unpaired + 1;
}

std::string SpinMismatch(const CCalculations& calculations, const CMolecule& molecule)
{
    CEngineJob job;
    std::string ignored;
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
    return reason;
}
