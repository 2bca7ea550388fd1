#pragma once

#include <vector>

class CCenter;
class CFragment;

// The configurations a flat drawing shows: the handedness of every atom at
// the narrow end of a wedge (from that atom's own wedges) and the
// cis/trans relation of every double bond outside rings (from the drawn
// positions).  Taken from the drawing before a 3-D placement of the same
// atoms.  The centres become configuration marks that the placement keeps;
// the double bonds are laid back on the placement by turning one side.
class CDrawnStereo
{
public:
    // Reads the fragment as it stands: x and y the drawing, and the wedge
    // codes of its bonds.  Atoms and bonds must outlive the object.
    void Take(const CFragment& fragment);
    // Turns the placed fragment about each double bond placed on the other
    // side than drawn.  Bonds inside rings stay as placed.
    void RestoreDoubleBonds(CFragment& fragment) const;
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
    struct CDoubleBond
    {
        CCenter* pA = nullptr;
        CCenter* pB = nullptr;
        CCenter* pNextToA = nullptr; // a neighbour of A other than B
        CCenter* pNextToB = nullptr; // a neighbour of B other than A
        bool cis = false;
    };

    void TakeCentre(CCenter& atom);
    void TakeDoubleBond(CCenter& atomA, CCenter& atomB);

    std::vector<CCentre> m_centres;
    std::vector<CDoubleBond> m_doubleBonds;
};
