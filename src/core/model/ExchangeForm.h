#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>

class CCenter;
class CFragment;
class CLink;

// The bonds and charges a molecule is handed to other programs with (files,
// the force-field library), which read single, double and triple bonds and
// whole-number charges.  The model keeps some groups as delocalised bonds
// that such readers refuse; those are written in one Kekule form here, with
// the charges that form needs:
// - a carboxylate, phosphate or sulfonate written with aromatic bonds to
//   its terminal oxygens: one oxygen double bonded (an uncharged one when
//   the model charged some), the others single and -1 unless charged
//   already; a nitrogen that ends with four bonds (nitro) +1;
// - a five-membered aromatic ring bound to a metal through a ligand centre
//   (cyclopentadienyl): alternating bonds with -1 on the carbon left over,
//   and +1 on the metal for each such ring, the ionic form readers know.
// Everything else is written as the model holds it.  The form is computed
// once from the fragment as it stands; the fragment must outlive it.
class CExchangeForm
{
public:
    explicit CExchangeForm(const CFragment& fragment);

    // The model bond type to write: the link's own, or 1 or 2 where an
    // aromatic bond was resolved.
    int BondType(const CLink& link) const;
    // The whole-number formal charge to write; none for an atom without a
    // charge (or with a fractional one) that the form does not charge.
    std::optional<int> Charge(const CCenter& atom) const;
    // Whether the atom is a terminal oxygen (or sulfur) of a delocalised
    // group resolved above, one that shares the group's charge.
    bool SharesCharge(const CCenter& atom) const;

private:
    void ResolveTerminalGroup(const CCenter& centre);
    void ResolveLigandRing(const CCenter& ligandCentre);
    int ChargeOr(const CCenter& atom, int otherwise) const;

    std::unordered_map<const CLink*, int> m_bondTypes;
    std::unordered_map<const CCenter*, int> m_charges;
    std::unordered_set<const CCenter*> m_sharing;
};
