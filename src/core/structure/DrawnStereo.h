#pragma once

#include <vector>

class CCenter;
class CFragment;

// The configurations a flat drawing shows: the handedness of every atom at
// the narrow end of a wedge (from that atom's own wedges) and the cis/trans
// relation of every double bond (from the drawn positions).  Taken from the
// drawing before a 3-D placement of the same atoms, which keeps them as it
// keeps the configuration marks of a text.
class CDrawnStereo
{
public:
    // A drawn double bond A=B and the side of one neighbour of each atom.
    struct CDoubleBond
    {
        CCenter* pA = nullptr;
        CCenter* pB = nullptr;
        CCenter* pNextToA = nullptr; // a neighbour of A other than B
        CCenter* pNextToB = nullptr; // a neighbour of B other than A
        bool cis = false;
    };

    // Reads the fragment as it stands: x and y the drawing, and the wedge
    // codes of its bonds.  Atoms and bonds must outlive the object.
    void Take(const CFragment& fragment);
    // The double bonds whose drawing shows a side at both atoms.
    const std::vector<CDoubleBond>& DoubleBonds() const { return m_doubleBonds; }
    // The atoms taken as centres, in the order their wedges come.
    std::vector<CCenter*> Centres() const;
    // The sign of the volume the tetrahedron of the drawn centre's four
    // neighbours spans in the order given (+1 or -1).  The order may name
    // one atom the drawing did not bond to a centre of three neighbours (a
    // hydrogen added since, or null for a lone pair): it stands where the
    // three drawn bonds leave room.  0 for an atom taken as no centre or an
    // order of other atoms.
    int DrawnSense(const CCenter& atom, const std::vector<const CCenter*>& order) const;

private:
    struct CCentre
    {
        CCenter* pAtom = nullptr;
        std::vector<CCenter*> neighbours; // three or four, in bond order
        bool positive = false;            // sign of their spanned volume
    };
    void TakeCentre(CCenter& atom);
    void TakeDoubleBond(CCenter& atomA, CCenter& atomB);

    std::vector<CCentre> m_centres;
    std::vector<CDoubleBond> m_doubleBonds;
};
