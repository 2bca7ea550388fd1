/*
 * Stores and checks what the caller hands over for one molecule. Atom and bond numbers start at 1
 * and are shifted to vector indices here. Bad input is dropped without an error, except that a bad
 * bond still takes its place in the list. Coordinates go in and out as one flat array, which lets
 * a run work on a copy and write it back at the end.
 */
#include "MmMolecule.h"

#include <charconv>
#include <cstring>

// All atoms exist from the start with default values, so SetAtom can fill them in any order.
// Negative counts become 0 before the cast, which would otherwise make them huge.
CMmMolecule::CMmMolecule(int atoms, int constraints, std::string fixedKeys)
    : m_atoms(static_cast<size_t>(atoms > 0 ? atoms : 0)),
      m_constraintLimit(static_cast<size_t>(constraints > 0 ? constraints : 0)),
      m_fixedKeys(std::move(fixedKeys))
{
}

std::optional<CMmMolecule::CChargeText> CMmMolecule::ParseCharge(const char* text)
{
    const char* pEnd = text + std::strlen(text);
    const char* p = text;
    // from_chars accepts '-' but not '+', so the plus sign is skipped by hand.
    if (p != pEnd && *p == '+')
        ++p;
    int numerator = 0;
    auto [afterNumerator, error] = std::from_chars(p, pEnd, numerator);
    if (error != std::errc() || afterNumerator == p)
        return std::nullopt;
    if (afterNumerator == pEnd)
        return CChargeText{numerator, false};
    if (*afterNumerator != '/')
        return std::nullopt;
    int denominator = 0;
    auto [afterDenominator, error2] = std::from_chars(afterNumerator + 1, pEnd, denominator);
    if (error2 != std::errc() || afterDenominator != pEnd || denominator == 0)
        return std::nullopt;
    // A zero denominator has been turned away above, as the remainder needs. "-4/2" gives the
    // whole charge -2, while "-1/2" leaves a remainder and is marked fractional with value 0.
    if (numerator % denominator == 0)
        return CChargeText{numerator / denominator, false};
    return CChargeText{0, true};
}

void CMmMolecule::SetAtom(int atom, int element, const char* name, const char* charge,
                          const double* xyz, bool frozen)
{
    if (!IsAtomNumber(atom) || xyz == nullptr || element < 0 || element > 118)
        return;
    CAtom& record = m_atoms[static_cast<size_t>(atom - 1)];
    record.m_element = element;
    record.m_name = name != nullptr ? name : "";
    // The charge is reset first, so a second call leaves nothing of the old one. A null or
    // unreadable text keeps m_chargeSet false, unlike "+0", which sets a charge of 0.
    record.m_chargeSet = false;
    record.m_charge = 0;
    record.m_fractionalCharge = false;
    if (charge != nullptr) {
        if (const auto parsed = ParseCharge(charge)) {
            record.m_chargeSet = true;
            record.m_charge = parsed->m_value;
            record.m_fractionalCharge = parsed->m_fractional;
        }
    }
    for (size_t k = 0; k < 3; ++k)
        record.m_xyz[k] = xyz[k];
    record.m_frozen = frozen;
}

void CMmMolecule::AddBond(int atomA, int atomB, int type)
{
    const bool valid = IsAtomNumber(atomA) && IsAtomNumber(atomB) && atomA != atomB && type >= 0;
    // Readers must check m_valid. If the second bond is bad, the third still sits at index 2,
    // where SetBondFold looks for bond 3.
    m_bonds.push_back({atomA, atomB, type, 0, valid});
}

void CMmMolecule::AddConstraint(int a, int b, int c, int d, double value)
{
    if (m_constraints.size() >= m_constraintLimit || !IsAtomNumber(a) || !IsAtomNumber(b))
        return;
    // A fourth atom without a third is neither distance, angle nor torsion.
    if (d != 0 && c == 0)
        return;
    if ((c != 0 && !IsAtomNumber(c)) || (d != 0 && !IsAtomNumber(d)))
        return;
    CConstraint constraint;
    constraint.m_atoms[0] = a;
    constraint.m_atoms[1] = b;
    constraint.m_atoms[2] = c;
    constraint.m_atoms[3] = d;
    constraint.m_value = value;
    m_constraints.push_back(constraint);
}

void CMmMolecule::SetAtomFold(int atom, int fold)
{
    if (IsAtomNumber(atom))
        m_atoms[static_cast<size_t>(atom - 1)].m_fold = fold;
}

void CMmMolecule::SetBondFold(int bond, int fold)
{
    // The check is against the bonds added so far, so a bond must be added before its fold is set.
    if (bond >= 1 && static_cast<size_t>(bond) <= m_bonds.size())
        m_bonds[static_cast<size_t>(bond - 1)].m_fold = fold;
}

std::vector<double> CMmMolecule::Coordinates() const
{
    std::vector<double> xyz;
    xyz.reserve(3 * m_atoms.size());
    for (const CAtom& atom : m_atoms)
        xyz.insert(xyz.end(), atom.m_xyz.begin(), atom.m_xyz.end());
    return xyz;
}

void CMmMolecule::SetCoordinates(const std::vector<double>& xyz)
{
    // An array of the wrong length changes nothing, rather than moving some of the atoms. In the
    // loop below, y of atom 2 comes from xyz[4].
    if (xyz.size() != 3 * m_atoms.size())
        return;
    for (size_t i = 0; i < m_atoms.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            m_atoms[i].m_xyz[k] = xyz[3 * i + k];
}
