#pragma once

#include "MmKeywords.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMmMolecule;
namespace RDKit {
class RWMol;
namespace MMFF {
class MMFFMolProperties;
}
} // namespace RDKit
namespace ForceFields {
class ForceField;
}

// One run's RDKit side: the molecule made from a minimiser record and the
// force field on it.  Dummy atoms and bonds of type 0 stay outside; frozen
// atoms are fixed points; constraints become restraint terms stiff enough to
// hold their value within a few thousandths.  The record is only read.
class CMmForceField
{
public:
    using Log = std::function<void(const std::string&)>;

    CMmForceField();
    ~CMmForceField();
    CMmForceField(const CMmForceField&) = delete;
    CMmForceField& operator=(const CMmForceField&) = delete;

    // Makes the molecule and the field the keywords ask for, falling back to
    // UFF (told to the log) when MMFF cannot type the molecule.  False, with
    // the reason in Error(), when RDKit can neither read nor type it.
    [[nodiscard]] bool Build(const CMmMolecule& record, const CMmKeywords& keys, const Log& log);
    const std::string& Error() const { return m_error; }
    // "MMFF94", "MMFF94s" or "UFF".
    const std::string& FieldName() const { return m_fieldName; }

    // At the current positions: kcal/mol, and the root mean square of the
    // gradient's components over the free atoms (kcal/mol/angstrom).
    double Energy() const;
    double RmsGradient() const;
    // A step reported during a run: the steps done, the energy and the RMS
    // gradient there (the field's positions already moved there); answers
    // false to end the run at that step.
    using StepReport = std::function<bool(int done, double energy, double rmsGradient)>;
    // One minimiser run of at most `iterations` steps, reporting after every
    // `every`-th step; `done` gets the steps taken.  True when the field
    // reports convergence (a run a report ended has not converged).
    bool Minimize(int iterations, int every, const StepReport& report, int& done);
    // The record's coordinates with the field's atoms at their current
    // positions; dummy and frozen atoms keep the record's values exactly.
    std::vector<double> Coordinates(const CMmMolecule& record) const;

    // The record's real atoms and bonds as a sanitised RDKit molecule with
    // the record's coordinates; per record atom its index there (-1 for a
    // dummy).  Throws RDKit's exceptions.
    static std::unique_ptr<RDKit::RWMol> MakeRdkitMolecule(const CMmMolecule& record,
                                                           std::vector<int>& fieldIndex);
    // The Wildman-Crippen logP of the record's molecule.
    static std::optional<double> CrippenLogP(const CMmMolecule& record, std::string& error);

private:
    bool MakeField(const CMmKeywords& keys, const Log& log);
    void AddConstraints(const CMmMolecule& record);
    double RmsOf(const double* gradient) const;
    void MoveTo(const double* positions);

    std::unique_ptr<RDKit::RWMol> m_pMolecule;
    std::unique_ptr<RDKit::MMFF::MMFFMolProperties> m_pProperties;
    std::unique_ptr<ForceFields::ForceField> m_pField;
    std::vector<int> m_fieldIndex; // per record atom: its index in the field, -1 outside
    std::vector<bool> m_fixed;     // per field atom
    bool m_mmff = false;
    bool m_fractionalCharge = false;
    std::string m_fieldName;
    std::string m_error;
};
