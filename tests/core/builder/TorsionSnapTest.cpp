/*
 * Checks the torsion moves on a small model: one selected bond along the x axis with neighbours
 * placed around it at chosen angles. Build makes the model, the code under test turns part of it,
 * and Dihedral and AngleGap compare the result with the expected angle in degrees, treating -180
 * and 180 as equal. The cases cover snapping to a preferred torsion, setting a given one, and
 * moving the current segment as a whole, along with the situations in which nothing may move.
 */
#include "core/builder/TorsionSnap.h"

#include "core/builder/SegmentMoves.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Degrees in one radian, 180/pi; multiplying gives degrees, dividing gives radians.
constexpr double kDegrees = 57.29577951308232;

double Dihedral(const CCenter* pA, const CCenter* pB, const CCenter* pC, const CCenter* pD)
{
    double a[3];
    double b[3];
    double c[3];
    double d[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    pD->GetPosition(d);
    return dihedralAngle3d(a, b, c, d) * kDegrees;
}

// The difference of two angles in degrees, in (-180, 180].
double AngleGap(double x, double y)
{
    // fmod leaves a value between -360 and 360, so a single correction by a full turn is enough:
    // 170 against -170 gives 340, which becomes -20.
    double gap = std::fmod(x - y, 360.0);
    if (gap > 180.0)
        gap -= 360.0;
    if (gap <= -180.0)
        gap += 360.0;
    return gap;
}

// With alongAxis set the atom goes to a fixed place on the bond axis and its angle is not used.
// Such an atom has no defined dihedral around the bond, so it cannot serve as the reference.
struct CNeighbour
{
    int element;
    int bondType;
    double angle;           // on A's side the azimuth, on B's the dihedral to A's reference
    bool alongAxis = false; // on A's side: straight behind A, on the bond axis
};

// Bond A-B along +x (the selected bond); A's neighbours behind A, B's beyond
// B, each B neighbour at its given dihedral to A's neighbour `reference`.
struct CBondModel
{
    // The pointers refer to atoms in geometry, so they are of use only as long as the model itself
    // lives.
    CGeometry geometry;
    CCenter* pA = nullptr;
    CCenter* pB = nullptr;
    std::vector<CCenter*> aSide;
    std::vector<CCenter*> bSide;
};

// Places an atom at height x on a circle around the bond axis: azimuth 0 lies along +y and 90
// along +z.
CCenter* AddAt(CGeometry& geometry, int element, int hybrid, double x, double azimuth,
               double radius = 1.0)
{
    const double t = azimuth / kDegrees;
    return geometry.AddNamedAtom("", element, hybrid, 0, x, radius * std::cos(t),
                                 radius * std::sin(t));
}

void Build(CBondModel& m, int elementA, int hybridA, int elementB, int hybridB,
           const std::vector<CNeighbour>& aSide, const std::vector<CNeighbour>& bSide,
           size_t reference)
{
    m.pA = m.geometry.AddNamedAtom("A", elementA, hybridA, 0, 0.0, 0.0, 0.0);
    m.pB = m.geometry.AddNamedAtom("B", elementB, hybridB, 0, 1.5, 0.0, 0.0);
    CLink* pBond = m.geometry.AddNamedLink("", m.pA, m.pB, 1);
    for (const CNeighbour& n : aSide) {
        CCenter* pAtom = n.alongAxis ? m.geometry.AddNamedAtom("", n.element, 1, 0, -1.2, 0.0, 0.0)
                                     : AddAt(m.geometry, n.element, 1, -0.5, n.angle);
        m.geometry.AddNamedLink("", m.pA, pAtom, n.bondType);
        m.aSide.push_back(pAtom);
    }
    // Which way the azimuth turns the dihedral is measured, not assumed.
    const double reference0 = aSide[reference].angle;
    // A temporary atom 30 degrees past the reference shows by the sign of its dihedral whether a
    // growing azimuth means a growing dihedral. The B neighbours are then placed with that sign,
    // so their angles come out as the test asked.
    CCenter* pProbe = AddAt(m.geometry, 1, 1, 2.0, reference0 + 30.0);
    const double sense = Dihedral(pProbe, m.pB, m.pA, m.aSide[reference]) > 0 ? 1.0 : -1.0;
    for (const CNeighbour& n : bSide) {
        CCenter* pAtom = AddAt(m.geometry, n.element, 1, 2.0, reference0 + sense * n.angle);
        m.geometry.AddNamedLink("", m.pB, pAtom, n.bondType);
        m.bSide.push_back(pAtom);
    }
    // Removes the probe, which has no bond. A and B take indices 0 and 1 and the A neighbours
    // follow, so with one neighbour the probe sits at index 3. Adding atoms before the probe would
    // break this index.
    m.geometry.m_atoms.erase(m.geometry.m_atoms.begin() + 2 + static_cast<long>(aSide.size()));
    m.geometry.RenumberSegments();
    // Selection comes last, when all atoms and bonds are in place.
    m.geometry.SelectLinkAndUpdate(pBond);
}

} // namespace

TEST(SnapTorsion, TurnsToThePreferredTorsionOfTheBondAtoms)
{
    const int C = 6;
    const int N = 7;
    const int O = 8;
    const int H = 1;
    const CNeighbour h0{H, 1, 0.0};
    const CNeighbour o0{O, 2, 0.0};
    const CNeighbour c120{C, 1, 120.0};
    const CNeighbour axial{C, 1, 0.0, true};
    struct Case
    {
        std::string name;
        int elementA, hybridA, elementB, hybridB;
        std::vector<CNeighbour> aSide, bSide;
        size_t q; // A's reference neighbour
        // Dihedral of B's first neighbour against A's reference neighbour, before and after the
        // snap.
        double before, after;
    };
    // Hybrids 4-4 go to the nearest of 60, 180 and -60 (100 is 40 from 60 but 80 from 180), 3-3 to
    // 0 or 180, 6-6 to the odd multiples of 45 (80 goes to 45, not 135), and a mixed 4-3 pair
    // stays put. An amide whose nitrogen has exactly one hydrogen overrides the nearest choice:
    // oxygen and hydrogen end up at 180 even from 30, whichever end of the bond the nitrogen is.
    // With no hydrogen or two, the planar rule holds and 30 goes to 0.
    const Case cases[] = {
        {"staggered 30", C, 4, C, 4, {h0}, {{H, 1, 30.0}}, 0, 30.0, 60.0},
        {"staggered -30", C, 4, C, 4, {h0}, {{H, 1, -30.0}}, 0, -30.0, -60.0},
        {"staggered 100", C, 4, C, 4, {h0}, {{H, 1, 100.0}}, 0, 100.0, 60.0},
        {"staggered 150", C, 4, C, 4, {h0}, {{H, 1, 150.0}}, 0, 150.0, 180.0},
        {"staggered -130", C, 4, C, 4, {h0}, {{H, 1, -130.0}}, 0, -130.0, -180.0},
        {"planar 40", C, 3, C, 3, {h0}, {{H, 1, 40.0}}, 0, 40.0, 0.0},
        {"planar -100", C, 3, C, 3, {h0}, {{H, 1, -100.0}}, 0, -100.0, -180.0},
        {"planar 100", C, 3, C, 3, {h0}, {{H, 1, 100.0}}, 0, 100.0, 180.0},
        {"secondary amide trans", C, 3, N, 3, {o0, c120}, {{H, 1, 30.0}, {C, 1, -150.0}}, 0,
         30.0, 180.0},
        {"amide nitrogen reversed", N, 3, C, 3, {h0, c120}, {{O, 2, -40.0}, {C, 1, 140.0}}, 0,
         -40.0, 180.0},
        {"amide without hydrogen", C, 3, N, 3, {o0, c120}, {{C, 1, 30.0}, {C, 1, -150.0}}, 0,
         30.0, 0.0},
        {"amide with two hydrogens", C, 3, N, 3, {o0, c120}, {{H, 1, 30.0}, {H, 1, -120.0}}, 0,
         30.0, 0.0},
        {"octahedral 30 past an axial neighbour", 26, 6, 26, 6, {axial, h0}, {{H, 1, 30.0}}, 1,
         30.0, 45.0},
        {"octahedral -100", 26, 6, 26, 6, {h0}, {{H, 1, -100.0}}, 0, -100.0, -135.0},
        {"octahedral 80", 26, 6, 26, 6, {h0}, {{H, 1, 80.0}}, 0, 80.0, 45.0},
        {"tetrahedral beside trigonal", C, 4, C, 3, {h0}, {{H, 1, 30.0}}, 0, 30.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBondModel m;
        Build(m, c.elementA, c.hybridA, c.elementB, c.hybridB, c.aSide, c.bSide, c.q);
        ASSERT_GE(m.geometry.m_rotatingSide.size(), 2u);
        const CCenter* pQ = m.aSide[c.q];
        const CCenter* pR = m.bSide[0];
        // Confirms that Build really produced the starting angle, so that a failure after the snap
        // can be blamed on the snap.
        ASSERT_NEAR(AngleGap(Dihedral(pR, m.pB, m.pA, pQ), c.before), 0.0, 1e-9);
        // Turning around the bond must not stretch it, so its length is kept for comparison.
        const double bond = std::hypot(m.pB->GetX() - m.pA->GetX(), m.pB->GetY() - m.pA->GetY(),
                                       m.pB->GetZ() - m.pA->GetZ());
        SnapTorsion(m.geometry);
        EXPECT_NEAR(AngleGap(Dihedral(pR, m.pB, m.pA, pQ), c.after), 0.0, 1e-6);
        EXPECT_NEAR(std::hypot(m.pB->GetX() - m.pA->GetX(), m.pB->GetY() - m.pA->GetY(),
                               m.pB->GetZ() - m.pA->GetZ()),
                    bond, 1e-9);

        // The frames left to the caller: the same places, and once the
        // caller refreshes them the same frames.
        CBondModel spared;
        Build(spared, c.elementA, c.hybridA, c.elementB, c.hybridB, c.aSide, c.bSide, c.q);
        SnapTorsion(spared.geometry, BondFrames::CallerRefreshes);
        spared.geometry.UpdateLinks();
        ASSERT_EQ(spared.geometry.m_atoms.size(), m.geometry.m_atoms.size());
        // Compared exactly, without a tolerance: both models go through the same arithmetic, so
        // the choice of who refreshes the frames may not alter a single coordinate.
        for (size_t i = 0; i < m.geometry.m_atoms.size(); ++i) {
            EXPECT_EQ(spared.geometry.m_atoms[i]->GetX(), m.geometry.m_atoms[i]->GetX());
            EXPECT_EQ(spared.geometry.m_atoms[i]->GetY(), m.geometry.m_atoms[i]->GetY());
            EXPECT_EQ(spared.geometry.m_atoms[i]->GetZ(), m.geometry.m_atoms[i]->GetZ());
        }
        for (size_t i = 0; i < m.geometry.m_links.size(); ++i)
            EXPECT_EQ(spared.geometry.m_links[i]->Frame(), m.geometry.m_links[i]->Frame());
    }
}

TEST(SnapTorsion, WithoutASelectedBondNothingMoves)
{
    CBondModel m;
    Build(m, 6, 4, 6, 4, {{1, 1, 0.0}}, {{1, 1, 30.0}}, 0);
    // Both the selected link and the rotating side are cleared. The model is a 4-4 bond at 30
    // degrees, which a snap would take to 60, so an unchanged 30 shows that nothing turned.
    m.geometry.SetSelectedLink(nullptr);
    m.geometry.m_rotatingSide.clear();
    SnapTorsion(m.geometry);
    EXPECT_NEAR(Dihedral(m.bSide[0], m.pB, m.pA, m.aSide[0]), 30.0, 1e-9);
}

TEST(SetTorsion, TakesTheShortWayAcrossTheSeam)
{
    struct Case
    {
        double before, target;
    };
    // The first two pairs cross the seam at 180: from -170 to 180 is a turn of 10 degrees, not
    // 350, and from 170 to -170 one of 20. The last is a half turn, equally long both ways.
    const Case cases[] = {{-170.0, 180.0}, {170.0, -170.0}, {10.0, -60.0}, {-90.0, 90.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        CBondModel m;
        Build(m, 6, 4, 6, 4, {{1, 1, 0.0}}, {{1, 1, c.before}}, 0);
        const CCenter* pD = m.bSide[0];
        const CCenter* pA = m.aSide[0];
        SetTorsion(m.geometry, pA, m.pA, m.pB, pD, c.target);
        // Read from A's side to B's, the reverse of the snap test; a dihedral is the same in
        // either direction.
        EXPECT_NEAR(AngleGap(Dihedral(pA, m.pA, m.pB, pD), c.target), 0.0, 1e-6);
    }
}

TEST(TransformCurrentSegment, PureRotationKeepsTheCentroid)
{
    CBondModel m;
    Build(m, 6, 4, 6, 4, {{1, 1, 0.0}}, {{1, 1, 60.0}}, 0);
    m.geometry.m_currentSegment = 1;
    double before[3];
    m.geometry.GetSegmentCentroid(before, 1);
    const double c = std::cos(0.7);
    const double s = std::sin(0.7);
    // A turn of 0.7 radians around z with no translation part, so the centroid may stay put only
    // if the turn is made about it.
    const double turn[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double aBefore[3] = {m.pA->GetX(), m.pA->GetY(), m.pA->GetZ()};
    EXPECT_EQ(TransformCurrentSegment(m.geometry, turn), 1);
    double after[3];
    m.geometry.GetSegmentCentroid(after, 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-12);
    // A starts at the origin, where a turn about the origin would leave it. Its move shows that
    // the segment turned about its own centroid.
    EXPECT_GT(std::fabs(m.pA->GetX() - aBefore[0]) + std::fabs(m.pA->GetY() - aBefore[1]), 0.1);

    // A segment closed up by a deletion: nothing moves.
    m.geometry.m_currentSegment = 2;
    // The model is a single bonded segment with number 1, so number 2 matches no atom and both
    // moves must report 0.
    EXPECT_EQ(TransformCurrentSegment(m.geometry, turn), 0);
    EXPECT_EQ(TranslateCurrentSegment(m.geometry, 1.0, 0.0, 0.0), 0);
    // The same while atoms still carry the number of a segment no longer counted.
    m.geometry.m_currentSegment = 1;
    // The atoms still carry number 1, so a search for matching atoms would find them; the number
    // has to be checked against the count of segments as well.
    m.geometry.m_numberOfSegments = 0;
    const double x = m.pA->GetX();
    EXPECT_EQ(TransformCurrentSegment(m.geometry, turn), 0);
    EXPECT_EQ(TranslateCurrentSegment(m.geometry, 1.0, 0.0, 0.0), 0);
    EXPECT_EQ(m.pA->GetX(), x);
}
