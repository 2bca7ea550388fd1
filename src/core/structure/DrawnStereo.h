#pragma once

#include <vector>

class CCenter;
class CFragment;

// The configurations a flat drawing shows: the handedness of every atom at
// the narrow end of a wedge (from the depths the wedges give) and the
// cis/trans relation of every double bond outside rings (from the drawn
// positions).  Taken from the drawing before a 3-D placement of the same
// atoms and laid back on that placement afterwards, by turning one side of a
// double bond and by exchanging the places of a centre's substituents.
class CDrawnStereo
{
public:
    // Reads the fragment as it stands: x and y the drawing, z the wedge
    // depths.  Atoms and bonds must outlive the object.
    void Take(const CFragment& fragment);
    // Turns and inverts the placed fragment where it differs from what was
    // taken.  Configurations that no turn of an open chain reaches (ring
    // fusions, bonds inside rings) stay as placed.
    void Restore(CFragment& fragment) const;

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
