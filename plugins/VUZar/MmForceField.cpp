/*
 * Builds an RDKit force field for a molecule record and minimises the record's geometry with it.
 * Build makes the RDKit molecule, chooses MMFF or falls back to UFF, then adds frozen atoms and
 * constraints; it must succeed before energies, gradients or Minimize are asked for, as these use
 * the field it leaves behind. The field works on the positions of the molecule's one conformer, so
 * a minimisation shows up there, and Coordinates copies them back into record order.
 * MakeRdkitMolecule and CrippenLogP need no field and share just the conversion step.
 */
#include "MmForceField.h"

#include "MmMolecule.h"

#include <ForceField/Contrib.h>
#include <ForceField/ForceField.h>
#include <ForceField/MMFF/AngleConstraint.h>
#include <ForceField/MMFF/DistanceConstraint.h>
#include <ForceField/MMFF/TorsionConstraint.h>
#include <ForceField/UFF/AngleConstraint.h>
#include <ForceField/UFF/DistanceConstraint.h>
#include <ForceField/UFF/TorsionConstraint.h>
#include <GraphMol/Conformer.h>
#include <GraphMol/Descriptors/Crippen.h>
#include <GraphMol/ForceFieldHelpers/MMFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/MMFF/Builder.h>
#include <GraphMol/ForceFieldHelpers/UFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/UFF/Builder.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/Trajectory/Snapshot.h>
#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

// Restraint force constants: distances in kcal/mol/A^2, angles and
// dihedrals in kcal/mol/deg^2.  Stiff, so that a constrained value yields
// only thousandths to the bonded terms.
constexpr double kDistanceForce = 1.0e5;
constexpr double kAngleForce = 1.0e3;
// Pairs farther apart than this multiple of their minimum-energy distance
// get no non-bonded term, as RDKit's own field makers do by default.
constexpr double kNonBondedThreshold = 100.0;
// Separate molecules of one record (a ligand and its pocket, a dimer) feel
// each other.
constexpr bool kIgnoreInterfragment = false;
constexpr double kForceTolerance = 1e-4;
constexpr double kEnergyTolerance = 1e-6;

// A type outside 2 to 5, 1 included, becomes a single bond. Types of 0 or less do not get here, as
// Joins filters them out.
RDKit::Bond::BondType RdkitBondType(int type)
{
    switch (type) {
    case 2:
        return RDKit::Bond::DOUBLE;
    case 3:
        return RDKit::Bond::TRIPLE;
    case 4:
        return RDKit::Bond::QUADRUPLE;
    case 5:
        return RDKit::Bond::AROMATIC;
    default:
        return RDKit::Bond::SINGLE;
    }
}

// Twice the bond order, so that aromatic bonds count 3.
int DoubledOrder(int type)
{
    // A benzene carbon has two aromatic bonds and one single bond: 3 + 3 + 2 = 8, a valence of 4,
    // with no fractions on the way.
    return type == 5 ? 3 : 2 * type;
}

// The charge an unset nitrogen or oxygen has by its bonds; aromatic atoms,
// whose lone pairs the bonds do not show, and all others stay neutral.
int ChargeFromValence(int element, int doubledOrders, bool aromatic)
{
    if (aromatic || doubledOrders % 2 != 0)
        return 0;
    // Exact, since odd sums have returned above. An ammonium nitrogen with four single bonds has
    // the sum 8, valence 4 and charge +1; a carboxylate oxygen with one single bond has the sum 2,
    // valence 1 and charge -1; a carbonyl oxygen has the sum 4, valence 2 and stays neutral.
    const int valence = doubledOrders / 2;
    if (element == 7)
        return valence == 4 ? 1 : valence == 2 ? -1 : 0;
    if (element == 8)
        return valence == 3 ? 1 : valence == 1 ? -1 : 0;
    return 0;
}

bool Joins(const CMmMolecule::CBond& bond, const std::vector<int>& fieldIndex)
{
    // The valid flag is tested first because the atom numbers, which count from 1, are used as
    // indexes right after. Both ends must already have a field index, so this works only once the
    // atoms have been added.
    return bond.m_valid && bond.m_type > 0 && fieldIndex[bond.m_atomA - 1] >= 0 &&
           fieldIndex[bond.m_atomB - 1] >= 0;
}

// The molecule of the record's real atoms and bonds, sanitised, with its
// coordinates as the one conformer.  Throws RDKit's exceptions.
std::unique_ptr<RDKit::RWMol> MakeMolecule(const CMmMolecule& record, std::vector<int>& fieldIndex,
                                           bool& fractional)
{
    const auto& atoms = record.Atoms();
    // Sized to the record, with -1 for atoms that have no counterpart in the RDKit molecule. Field
    // indexes skip dummies: with a dummy as atom 2, atoms 1 and 3 get 0 and 1.
    fieldIndex.assign(atoms.size(), -1);
    fractional = false;
    std::vector<int> doubledOrders(atoms.size(), 0);
    std::vector<bool> aromatic(atoms.size(), false);
    // A separate pass before the atoms are made, because an unset charge depends on the sum of all
    // bonds at the atom. Bonds to dummies count here although they are not added later, so a
    // nitrogen keeps its valence when one neighbour is a dummy.
    for (const auto& bond : record.Bonds()) {
        if (!bond.m_valid || bond.m_type <= 0)
            continue;
        for (int atom : {bond.m_atomA, bond.m_atomB}) {
            doubledOrders[atom - 1] += DoubledOrder(bond.m_type);
            if (bond.m_type == 5)
                aromatic[atom - 1] = true;
        }
    }
    auto pMolecule = std::make_unique<RDKit::RWMol>();
    auto pConformer = std::make_unique<RDKit::Conformer>();
    for (size_t i = 0; i < atoms.size(); ++i) {
        const CMmMolecule::CAtom& atom = atoms[i];
        if (atom.m_element == 0)
            continue;
        auto pAtom = std::make_unique<RDKit::Atom>(atom.m_element);
        // No hydrogens are filled in, so open valences stay as the record has them.
        pAtom->setNoImplicit(true);
        pAtom->setFormalCharge(atom.m_chargeSet ? atom.m_charge
                                                : ChargeFromValence(atom.m_element,
                                                                    doubledOrders[i], aromatic[i]));
        // One such atom is enough to mark the whole molecule; MakeField then passes over MMFF.
        fractional = fractional || atom.m_fractionalCharge;
        // The last argument gives the molecule ownership of the atom, hence the release.
        fieldIndex[i] = static_cast<int>(pMolecule->addAtom(pAtom.release(), true, true));
        pConformer->setAtomPos(static_cast<unsigned>(fieldIndex[i]),
                               RDGeom::Point3D(atom.m_xyz[0], atom.m_xyz[1], atom.m_xyz[2]));
    }
    for (const auto& bond : record.Bonds()) {
        if (!Joins(bond, fieldIndex))
            continue;
        const auto a = static_cast<unsigned>(fieldIndex[bond.m_atomA - 1]);
        const auto b = static_cast<unsigned>(fieldIndex[bond.m_atomB - 1]);
        // RDKit refuses a second bond between the same two atoms, so of repeated bonds the first
        // one counts.
        if (pMolecule->getBondBetweenAtoms(a, b) != nullptr)
            continue;
        pMolecule->addBond(a, b, RdkitBondType(bond.m_type));
        if (bond.m_type == 5) {
            // Sanitising looks for a Kekulé structure among the atoms and bonds flagged aromatic;
            // the bond type by itself is not enough.
            pMolecule->getBondBetweenAtoms(a, b)->setIsAromatic(true);
            pMolecule->getAtomWithIdx(a)->setIsAromatic(true);
            pMolecule->getAtomWithIdx(b)->setIsAromatic(true);
        }
    }
    pMolecule->addConformer(pConformer.release(), true);
    // Comes last, when all atoms, charges and bonds are in place: it checks the valences, throwing
    // on impossible ones, and works out the rings and aromaticity that atom typing relies on.
    RDKit::MolOps::sanitizeMol(*pMolecule);
    return pMolecule;
}

// A term of no energy, put last in the field for one run.  The minimiser
// asks for the gradient once at the start and once at the end of every
// step, so the run is watched step by step as one run: cut into pieces,
// each piece would start its quasi-Newton curvature anew and allocate a
// (3n)^2 matrix anew.  Ending the run, it hands back a zero gradient, which
// the minimiser takes for convergence at the current positions.
class CStepWatch : public ForceFields::ForceFieldContrib
{
public:
    // The step just ended, the positions and the gradient of the other
    // terms there; answers false to end the run.
    using Observe = std::function<bool(int step, double* positions, const double* gradient)>;

    CStepWatch(ForceFields::ForceField* pField, Observe observe)
        : ForceFieldContrib(pField), m_observe(std::move(observe))
    {}

    // Zero, so that the watch does not disturb the line search or the energies reported.
    double getEnergy(double*) const override { return 0.0; }
    // The terms add to one gradient array in the order they stand in the field. In last place the
    // watch sees the sum of all the others, and can blank it without a later term adding to it
    // again.
    void getGrad(double* positions, double* gradient) const override
    {
        // The first call is the gradient at the starting positions, before any step, so it is
        // counted but not reported.
        const int step = m_gradients++;
        // Once the observer has answered false it is not called again, and further gradients are
        // zeroed as well.
        if (!m_stopped && step > 0)
            m_stopped = !m_observe(step, positions, gradient);
        if (m_stopped)
            std::fill(gradient, gradient + 3 * dp_forceField->numPoints(), 0.0);
    }
    ForceFieldContrib* copy() const override { return new CStepWatch(*this); }
    bool Stopped() const { return m_stopped; }

private:
    Observe m_observe;
    // The state has to change inside the const functions that the interface prescribes.
    mutable int m_gradients = 0;
    mutable bool m_stopped = false;
};

// The watch is the field's last term for the run, and gone afterwards.
class CWatchedRun
{
public:
    // Appended at the end, the place CStepWatch depends on.
    CWatchedRun(ForceFields::ForceField& field, ForceFields::ContribPtr pWatch) : m_field(field)
    {
        m_field.contribs().push_back(std::move(pWatch));
    }
    // A copy would remove a second term from the field when destroyed.
    CWatchedRun(const CWatchedRun&) = delete;
    CWatchedRun& operator=(const CWatchedRun&) = delete;
    // Takes off whatever is last, so nothing else may be appended while this object lives. As a
    // destructor it also runs when the minimiser throws, so the field does not keep the watch.
    ~CWatchedRun() { m_field.contribs().pop_back(); }

private:
    ForceFields::ForceField& m_field;
};

} // namespace

CMmForceField::CMmForceField() = default;
CMmForceField::~CMmForceField() = default;

// On false the reason is in m_error. Two try blocks keep a molecule that RDKit cannot read apart
// from a field that cannot be set up.
bool CMmForceField::Build(const CMmMolecule& record, const CMmKeywords& keys, const Log& log)
{
    try {
        m_pMolecule = MakeMolecule(record, m_fieldIndex, m_fractionalCharge);
    } catch (const std::exception& error) {
        m_error = std::string("RDKit cannot read the molecule: ") + error.what();
        return false;
    }
    if (m_pMolecule->getNumAtoms() == 0) {
        m_error = "The molecule has no atoms but dummies.";
        return false;
    }
    try {
        if (!MakeField(keys, log))
            return false;
        // Indexed by field atom, not by record atom, so that it lines up with the gradient in
        // RmsOf.
        m_fixed.assign(m_pMolecule->getNumAtoms(), false);
        for (size_t i = 0; i < record.Atoms().size(); ++i)
            if (m_fieldIndex[i] >= 0 && record.Atoms()[i].m_frozen) {
                m_fixed[static_cast<size_t>(m_fieldIndex[i])] = true;
                // RDKit holds the atoms in this list still; m_fixed repeats the information for
                // RmsOf.
                m_pField->fixedPoints().push_back(m_fieldIndex[i]);
            }
        // After MakeField, because the kind of constraint term depends on which field was chosen,
        // and before initialize, so that the terms are part of the finished field.
        AddConstraints(record);
        m_pField->initialize();
    } catch (const std::exception& error) {
        // A field that is only partly set up is discarded, so that it cannot be used by mistake.
        m_pField.reset();
        m_error = std::string("RDKit cannot set up the force field: ") + error.what();
        return false;
    }
    return true;
}

// Tries the MMFF variant the keywords ask for. If the molecule has a fractional charge or an atom
// MMFF cannot type, control leaves the first block and goes on to UFF, the same path as when the
// keywords choose UFF directly.
bool CMmForceField::MakeField(const CMmKeywords& keys, const Log& log)
{
    if (keys.m_field != CMmKeywords::Field::Uff) {
        const std::string variant = keys.m_field == CMmKeywords::Field::Mmff94s ? "MMFF94s" : "MMFF94";
        m_pProperties = std::make_unique<RDKit::MMFF::MMFFMolProperties>(*m_pMolecule, variant);
        if (!m_fractionalCharge && m_pProperties->isValid()) {
            // Has to be set before the field is constructed, since the electrostatic terms take
            // their constants from the properties at that moment. The UFF branch makes no use of
            // the dielectric constant.
            m_pProperties->setMMFFDielectricConstant(keys.m_dielectric);
            // Conformer -1 is RDKit's default conformer, here the one that MakeMolecule added.
            m_pField.reset(RDKit::MMFF::constructForceField(*m_pMolecule, m_pProperties.get(),
                                                            kNonBondedThreshold, -1, kIgnoreInterfragment));
            m_mmff = true;
            m_fieldName = variant;
            if (!keys.m_aqueous.empty())
                log(keys.m_aqueous + ": " + variant + " with a dielectric constant of 80.");
            return true;
        }
        log(variant + " cannot type this molecule (" +
            (m_fractionalCharge ? "fractional charge" : "no MMFF atom type") + "); using UFF.");
    } else {
        log(keys.m_substituted + ": using UFF.");
    }
    const auto types = RDKit::UFF::getAtomTypes(*m_pMolecule);
    // False when an atom has no UFF parameters. No third field is tried, so Build fails with this
    // message.
    if (!types.second) {
        m_error = "Neither MMFF94 nor UFF can type this molecule.";
        return false;
    }
    m_pField.reset(
        RDKit::UFF::constructForceField(*m_pMolecule, types.first, kNonBondedThreshold, -1, kIgnoreInterfragment));
    m_mmff = false;
    m_fieldName = "UFF";
    return true;
}

void CMmForceField::AddConstraints(const CMmMolecule& record)
{
    ForceFields::ForceField* pField = m_pField.get();
    for (const auto& constraint : record.Constraints()) {
        unsigned index[4] = {0, 0, 0, 0};
        int count = 0;
        bool inside = true;
        // Atom numbers count from 1 and a 0 ends the list, so the number of entries before it
        // tells the kind: two for a distance, three for an angle, four for a dihedral.
        for (int atom : constraint.m_atoms) {
            if (atom == 0)
                break;
            // A constraint that touches a dummy has no meaning in the field and is skipped as a
            // whole. Once one atom fails, the lookups for the rest are short-circuited.
            inside = inside && m_fieldIndex[atom - 1] >= 0;
            index[count++] = inside ? static_cast<unsigned>(m_fieldIndex[atom - 1]) : 0;
        }
        if (!inside)
            continue;
        const double v = constraint.m_value;
        ForceFields::ForceFieldContrib* pTerm = nullptr;
        // The value is passed as both lower and upper limit, which shrinks the allowed range to
        // one point, so a deviation to either side costs energy. MMFF and UFF each have their own
        // constraint classes; the cast gives the two branches a common type.
        if (count == 2)
            pTerm = m_mmff ? static_cast<ForceFields::ForceFieldContrib*>(
                                 new ForceFields::MMFF::DistanceConstraintContrib(
                                     pField, index[0], index[1], v, v, kDistanceForce))
                           : new ForceFields::UFF::DistanceConstraintContrib(
                                 pField, index[0], index[1], v, v, kDistanceForce);
        else if (count == 3)
            pTerm = m_mmff ? static_cast<ForceFields::ForceFieldContrib*>(
                                 new ForceFields::MMFF::AngleConstraintContrib(
                                     pField, index[0], index[1], index[2], v, v, kAngleForce))
                           : new ForceFields::UFF::AngleConstraintContrib(
                                 pField, index[0], index[1], index[2], v, v, kAngleForce);
        else
            pTerm = m_mmff ? static_cast<ForceFields::ForceFieldContrib*>(
                                 new ForceFields::MMFF::TorsionConstraintContrib(
                                     pField, index[0], index[1], index[2], index[3], v, v,
                                     kAngleForce))
                           : new ForceFields::UFF::TorsionConstraintContrib(
                                 pField, index[0], index[1], index[2], index[3], v, v,
                                 kAngleForce);
        // The shared pointer takes over the raw term, which is deleted with the field.
        pField->contribs().push_back(ForceFields::ContribPtr(pTerm));
    }
}

// The constraints are ordinary terms of the field, so any strain left in them is part of this
// energy.
double CMmForceField::Energy() const
{
    return m_pField->calcEnergy();
}

double CMmForceField::RmsGradient() const
{
    // Must start at zero, because calcGrad adds to what the array holds.
    std::vector<double> gradient(3 * m_pField->numPoints(), 0.0);
    m_pField->calcGrad(gradient.data());
    return RmsOf(gradient.data());
}

// Fixed atoms are left out of both the sum and the count, so a large frozen part does not make the
// rest look converged. With one free atom of gradient (3, 4, 0) the result is the square root of
// 25/3, about 2.89, however many atoms are fixed. It is 0 when none is free.
double CMmForceField::RmsOf(const double* gradient) const
{
    double squares = 0.0;
    size_t components = 0;
    for (size_t i = 0; i < m_fixed.size(); ++i) {
        if (m_fixed[i])
            continue;
        for (size_t k = 0; k < 3; ++k)
            squares += gradient[3 * i + k] * gradient[3 * i + k];
        components += 3;
    }
    return components > 0 ? std::sqrt(squares / static_cast<double>(components)) : 0.0;
}

// The field's points are the conformer's own atom positions, so writing through them updates the
// molecule as well. That is also why the cast to Point3D holds.
void CMmForceField::MoveTo(const double* positions)
{
    RDGeom::PointPtrVect& points = m_pField->positions();
    for (size_t i = 0; i < points.size(); ++i) {
        auto* pPoint = static_cast<RDGeom::Point3D*>(points[i]);
        pPoint->x = positions[3 * i];
        pPoint->y = positions[3 * i + 1];
        pPoint->z = positions[3 * i + 2];
    }
}

bool CMmForceField::Minimize(int iterations, int every, const StepReport& report, int& done)
{
    ForceFields::ForceField& field = *m_pField;
    auto observe = [&](int step, double* positions, const double* gradient) {
        // With `every` at 10 the reports come at steps 10, 20, 30 and so on; at 0 or below there
        // are none and the run simply goes on.
        if (every <= 0 || step % every != 0)
            return true;
        // During a run the minimiser works on an array of its own. Copying it into the conformer
        // first lets the report's receiver call Coordinates and get this step's geometry.
        MoveTo(positions);
        return report(step, field.calcEnergy(positions), RmsOf(gradient));
    };
    // Held here as well as in the field, so that Stopped can still be asked after the run.
    const auto pWatch = boost::make_shared<CStepWatch>(&field, observe);
    CWatchedRun watched(field, pWatch);
    RDKit::SnapshotVect steps;
    // A snapshot interval of 1 records one snapshot per step, which is how the number of steps
    // done is obtained below.
    const int result = field.minimize(1, &steps, static_cast<unsigned>(iterations),
                                      kForceTolerance, kEnergyTolerance);
    done = static_cast<int>(steps.size());
    // Zero is the minimiser's sign of convergence, but a run ended by the watch returns it too
    // because of its blanked gradient. The second test tells the two apart, so true means real
    // convergence.
    return result == 0 && !pWatch->Stopped();
}

// The record has to be the one given to Build, as m_fieldIndex follows its atom order.
std::vector<double> CMmForceField::Coordinates(const CMmMolecule& record) const
{
    std::vector<double> xyz = record.Coordinates();
    const RDKit::Conformer& conformer = m_pMolecule->getConformer();
    for (size_t i = 0; i < m_fieldIndex.size(); ++i) {
        // Dummies and frozen atoms keep the record's numbers exactly, without a round trip through
        // the field.
        if (m_fieldIndex[i] < 0 || record.Atoms()[i].m_frozen)
            continue;
        const RDGeom::Point3D& p = conformer.getAtomPos(static_cast<unsigned>(m_fieldIndex[i]));
        xyz[3 * i] = p.x;
        xyz[3 * i + 1] = p.y;
        xyz[3 * i + 2] = p.z;
    }
    return xyz;
}

// Lets RDKit's exceptions through; the caller has to catch them.
std::unique_ptr<RDKit::RWMol> CMmForceField::MakeRdkitMolecule(const CMmMolecule& record,
                                                               std::vector<int>& fieldIndex)
{
    bool fractional = false;
    return MakeMolecule(record, fieldIndex, fractional);
}

std::optional<double> CMmForceField::CrippenLogP(const CMmMolecule& record, std::string& error)
{
    try {
        std::vector<int> fieldIndex;
        bool fractional = false;
        const auto pMolecule = MakeMolecule(record, fieldIndex, fractional);
        double logP = 0.0;
        double refractivity = 0.0;
        // The two flags ask for hydrogens to be included and for a fresh calculation instead of
        // values cached on the molecule.
        RDKit::Descriptors::calcCrippenDescriptors(*pMolecule, logP, refractivity, true, true);
        return logP;
    } catch (const std::exception& exception) {
        // Set on failure only; after a success `error` is as the caller left it.
        error = std::string("RDKit cannot read the molecule: ") + exception.what();
        return std::nullopt;
    }
}
