#pragma once

// A copy of the part of a large molecule that an edit keeps, for work that
// would otherwise copy the whole molecule and then delete all but a few
// atoms: the part, once its unpicked rest is deleted (DeletePartUnpicked),
// is what the whole copy would have become.
//
// That holds when the picks lie among the part's atoms and the part also
// holds the atoms two bonds around them (WithTwoBondShell): a bond cut by the
// deletion then leaves the same free valence, named as it would have been
// among the whole molecule's names.
#include "gui/databases/EntitySet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CEntity;
class CMolecule;

// What part copies need to know of their source, found once for many parts:
// the list positions of its atoms, bonds and groups, its atoms' positions,
// and the numbers of the names "H<n>" and "Bond<n>" in use, which a deletion
// gives new free valences and their bonds.  A large source is far larger
// than the caches, so its atoms and groups are read once, for all of that
// together.  The source must not change while the index is used, and one
// thread uses it at a time (the numbers of the other lists' names are
// gathered on first use).
class CComplexIndex
{
public:
    explicit CComplexIndex(const CMolecule& source);

    const CMolecule& Source() const { return m_source; }
    // The list position of an atom, bond or group of the source; -1 for none.
    int AtomPosition(const CEntity* pAtom) const { return m_atoms.Place(pAtom); }
    int LinkPosition(const CEntity* pLink) const { return m_links.Place(pLink); }
    int MetaPosition(const CEntity* pMeta) const { return m_metas.Place(pMeta); }
    // The positions of the groups without parents, in order.
    const std::vector<int>& ParentlessMetas() const { return m_parentlessMetas; }
    // The atoms' positions (x, y, z of each in list order) and their box
    // (min xyz, max xyz; +-2e23 without atoms).
    const std::vector<double>& AtomPoints() const { return m_points; }
    const std::array<double, 6>& AtomBounds() const { return m_bounds; }
    // Sorted numbers n, each once, of the source's names "BOND<n>" and
    // "H<n>" (upper case, atoms by their full names).  Only a deletion that
    // makes new free valences asks, so the bonds', constraints', points',
    // planes' and transitions' names are read then.
    const std::vector<int>& BondNumbers() const;
    const std::vector<int>& HydrogenNumbers() const;

private:
    const CMolecule& m_source;
    CEntitySet m_atoms; // in list order, so that an entity's place is its position
    CEntitySet m_links;
    CEntitySet m_metas;
    std::vector<int> m_parentlessMetas;
    std::vector<double> m_points;
    std::array<double, 6> m_bounds{};
    void NoteNumbers() const;
    mutable bool m_numbersNoted = false;
    mutable std::vector<int> m_bondNumbers;     // the atoms' and groups' from the start
    mutable std::vector<int> m_hydrogenNumbers; // the same
};

// A part copy, for the deletion that follows.
struct CComplexPart
{
    const CComplexIndex* pIndex = nullptr;
    // The kPurged* bits of the lists the part left entities out of: the
    // deletion of the whole copy would have purged them.
    uint64_t leftOut = 0;
};

// Adds the atoms bonded to the set's atoms (and those an atom is a parent or
// child of), and theirs in turn.
void WithTwoBondShell(CEntitySet& atoms);

// Replaces the target's geometry with the atoms of the set in the source's
// order (each with its source position as its serial index, unpicked), the
// bonds between two of them and every group whose parents are all copied;
// no constraint, point, plane or transition.  The geometry's own settings
// are copied as CMolecule::CopyGeometry copies them.  Every copied source
// entity's m_pCopy names its copy; the set gains the copied bonds and groups.
CComplexPart CopyComplexPart(const CComplexIndex& index, CEntitySet& atoms, CMolecule& target);

// Deletes what is not picked as CMolecule::DeleteUnpicked does, without its
// undo copy.  For a part copy the new free valences and their bonds get the
// names, and the molecule the change bits, the whole copy would have got.
// `pPart` is null for a molecule that is a whole copy.
void DeletePartUnpicked(CMolecule& molecule, const CComplexPart* pPart);
