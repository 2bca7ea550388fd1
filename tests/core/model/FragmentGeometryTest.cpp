/*
 * Checks the geometry of fragments: centroids and radii, rigid transforms, rotation about an axis,
 * inversion of a centre and the helpers that align one direction with another. Fragments are built
 * atom by atom from coordinates whose results can be worked out by hand. The fragment owns its
 * atoms and the tests hold plain pointers to them, so positions are read again after each
 * operation. Inversions are judged by the sign of Handedness or by where single atoms land; where
 * nothing may move, snapshots from AllPositions must be exactly equal.
 */
#include "core/model/Fragment.h"

#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/FragmentGeometry.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = std::array<double, 3>;

Point PositionOf(const CEntity* pEntity)
{
    Point p;
    pEntity->GetPosition(p.data());
    return p;
}

void ExpectAt(const CEntity* pEntity, const Point& expected, double tolerance = 1e-9)
{
    const Point p = PositionOf(pEntity);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], expected[k], tolerance) << "component " << k;
}

// Positions come in the order of m_atoms, so the same index in two snapshots means the same atom
// as long as none was added or removed in between.
std::vector<Point> AllPositions(const CFragment& fragment)
{
    std::vector<Point> positions;
    for (const auto& pAtom : fragment.m_atoms)
        positions.push_back(PositionOf(pAtom.get()));
    return positions;
}

// Signed volume of the three vectors from the centre to a, b, c: its sign
// is the handedness of the arrangement.
double Handedness(const CCenter* pCentre, const CCenter* pA, const CCenter* pB, const CCenter* pC)
{
    const Point o = PositionOf(pCentre);
    Point v[3];
    const CCenter* ends[3] = {pA, pB, pC};
    for (int i = 0; i < 3; ++i) {
        const Point p = PositionOf(ends[i]);
        v[i] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    }
    // The 3 x 3 determinant of the vectors. Swapping two of them reverses its sign, while moving
    // or turning the whole arrangement keeps it.
    return v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
           v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
           v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
}

TEST(CFragmentCentroid, EmptyFragmentGivesZero)
{
    CFragment fragment;
    // Preset to 7 so that the zeros found afterwards must have been written by the call, even
    // though it counts nothing.
    double out[3] = {7.0, 7.0, 7.0};
    EXPECT_EQ(fragment.GetCentroid(out), 0);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
    double atoms[3] = {7.0, 7.0, 7.0};
    EXPECT_EQ(fragment.GetAtomCentroid(atoms), 0);
    EXPECT_EQ(atoms[0], 0.0);
}

TEST(CFragmentCentroid, FeaturesCountWithAtomsButNotInTheAtomCentroid)
{
    CFragment fragment;
    fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    fragment.AddAtom(6, 4, 0, 2.0, 0.0, 0.0);
    const double featureAt[3] = {4.0, 3.0, 0.0};
    fragment.AddCFD(1)->SetPosition(featureAt);

    double all[3];
    // Three points count here: x is (0 + 2 + 4) / 3 = 2 and y is (0 + 0 + 3) / 3 = 1. Without the
    // feature the two atoms give (1, 0, 0).
    EXPECT_EQ(fragment.GetCentroid(all), 3);
    EXPECT_NEAR(all[0], 2.0, 1e-12);
    EXPECT_NEAR(all[1], 1.0, 1e-12);
    double atoms[3];
    EXPECT_EQ(fragment.GetAtomCentroid(atoms), 2);
    EXPECT_NEAR(atoms[0], 1.0, 1e-12);
    EXPECT_NEAR(atoms[1], 0.0, 1e-12);
}

TEST(CFragmentBoundingRadius, SingleAtomAndFeatureEdge)
{
    CFragment single;
    single.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    EXPECT_NEAR(single.GetBoundingRadius(), 2.75, 1e-12);

    // Centroid (1, 0, 0): the atom is 1 away, the feature's edge 1 + 1.
    CFragment withFeature;
    withFeature.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    const double featureAt[3] = {2.0, 0.0, 0.0};
    withFeature.AddCFD(1)->SetPosition(featureAt);
    // Both expected radii fit 1.1 x (reach + 2.5), with reach measured from the centroid: 0 for
    // the single atom gives 2.75, and 2 for the feature's edge gives 4.95.
    EXPECT_NEAR(withFeature.GetBoundingRadius(), 4.95, 1e-12);
}

TEST(CFragmentSegments, CentroidAndRadiusOfOneSegment)
{
    CFragment fragment;
    fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0)->m_segment = 1;
    fragment.AddAtom(6, 4, 0, 2.0, 0.0, 0.0)->m_segment = 1;
    fragment.AddAtom(8, 4, 0, 10.0, 0.0, 0.0)->m_segment = 2;
    // The count is set by hand because the segment functions check their argument against it;
    // labelling the atoms alone does not raise it here.
    fragment.m_numberOfSegments = 2;

    double centre[3];
    EXPECT_EQ(fragment.GetSegmentCentroid(centre, 1), 2);
    EXPECT_NEAR(centre[0], 1.0, 1e-12);
    EXPECT_NEAR(fragment.GetSegmentRadius(1), 1.0 + 1.92, 1e-12); // carbon sphere 1.92
    // Segment 0 is a valid argument although no atom carries it. An empty segment gives a count of
    // 0 and a radius of 0, not an error.
    EXPECT_EQ(fragment.GetSegmentCentroid(centre, 0), 0);
    EXPECT_EQ(fragment.GetSegmentRadius(0), 0.0);
}

TEST(CFragmentSegmentsDeathTest, SegmentOutsideTheCountIsAnInternalError)
{
    CFragment fragment;
    fragment.m_numberOfSegments = 2;
    double centre[3];
    // The accepted range runs from 0 up to and including the count, so with two segments 3 is the
    // first value too high.
    EXPECT_DEATH(fragment.GetSegmentCentroid(centre, 3),
                 "Fragment.*segment <= m_numberOfSegments && segment >= 0");
    EXPECT_DEATH(fragment.GetSegmentRadius(-1), "segment <= m_numberOfSegments");
}

TEST(CFragmentTransform, MovesAtomsFeaturesAndRefreshesBondFrames)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 1.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 2.5, 0.0, 0.0);
    CLink* pLink = fragment.AddLink(pA, pB, 1);
    const double featureAt[3] = {0.0, 1.0, 0.0};
    CCFD* pFeature = fragment.AddCFD(1);
    pFeature->SetPosition(featureAt);

    // Row vectors: a quarter turn about z taking x to y, then (0, 0, 5) on.
    const double matrix[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    // With row vectors, row 0 is the image of x and row 3 the shift. A at (1, 0, 0) goes to (0, 1,
    // 0) and then to (0, 1, 5); the feature at (0, 1, 0) takes row 1 and ends at (-1, 0, 5).
    fragment.Transform(matrix);
    ExpectAt(pA, {0.0, 1.0, 5.0});
    ExpectAt(pB, {0.0, 2.5, 5.0});
    ExpectAt(pFeature, {-1.0, 0.0, 5.0});
    // The test never updates the link itself, so its length and frame show that Transform did. A
    // rigid motion keeps the length at 2.5 - 1.0 = 1.5.
    EXPECT_NEAR(pLink->m_length, 1.5, 1e-12);
    EXPECT_NEAR(pLink->Frame()[9], 1.0, 1e-12); // the bond axis now runs along y
}

TEST(CFragmentRotateAtoms, QuarterTurnAboutZIsCounterclockwise)
{
    CFragment fragment;
    CCenter* pOrigin = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pTop = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 1.0);
    CCenter* pMoving = fragment.AddAtom(1, 1, 0, 1.0, 0.0, 0.0);
    CLink* pLink = fragment.AddLink(pOrigin, pMoving, 1);

    // The axis runs from the first atom to the second, the angle is in degrees, and the atoms to
    // move are given as a list. Turning +x about +z by 90 degrees gives +y; the opposite sense
    // would give -y.
    EXPECT_EQ(fragment.RotateAtoms(pOrigin, pTop, 90.0, {pMoving}), 1);
    ExpectAt(pMoving, {0.0, 1.0, 0.0});
    EXPECT_NEAR(pLink->Frame()[9], 1.0, 1e-12); // frames follow

    // Coincident axis ends: nothing moves.
    CCenter* pTwin = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    // Two ends at the same place define no direction, so the call returns 0 and leaves the listed
    // atom where the first turn put it.
    EXPECT_EQ(fragment.RotateAtoms(pOrigin, pTwin, 90.0, {pMoving}), 0);
    ExpectAt(pMoving, {0.0, 1.0, 0.0});
}

// A carbon with four acyclic substituents, one of them a methyl group.
struct CStereoCentre
{
    CStereoCentre()
    {
        // The centre is at the origin, so the position of a substituent is also its bond vector;
        // the length checks in the tests use this. The order of the calls fixes the snapshot
        // indexes: centre 0, F 1, Cl 2, Br 3, methyl carbon 4, then its hydrogens.
        pCentre = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        pF = fragment.AddAtom(9, 1, 0, 0.0, 0.0, 1.35);
        pCl = fragment.AddAtom(17, 1, 0, 1.66, 0.0, -0.59);
        pBr = fragment.AddAtom(35, 1, 0, -0.9, 1.6, -0.6);
        pMethyl = fragment.AddAtom(6, 4, 0, -0.75, -1.3, -0.5);
        for (CCenter* pEnd : {pF, pCl, pBr, pMethyl})
            fragment.AddLink(pCentre, pEnd, 1);
        const double hydrogens[3][3] = {{-1.8, -1.3, -0.2}, {-0.3, -2.2, -0.1}, {-0.7, -1.4, -1.6}};
        for (const auto& h : hydrogens)
            fragment.AddLink(pMethyl, fragment.AddAtom(1, 1, 0, h[0], h[1], h[2]), 1);
        // Without this flag InvertCenter leaves a carbon like this one alone and returns 0.
        pCentre->m_stereoCenter = 1;
    }

    // The pointers below refer to atoms owned by this member, so they are valid only as long as it
    // lives.
    CFragment fragment;
    CCenter* pCentre = nullptr;
    CCenter* pF = nullptr;
    CCenter* pCl = nullptr;
    CCenter* pBr = nullptr;
    CCenter* pMethyl = nullptr;
};

TEST(CFragmentInvert, StereoCentreSwapsTwoSubstituentsAndTwiceRestores)
{
    CStereoCentre molecule;
    const std::vector<Point> before = AllPositions(molecule.fragment);
    const double handedness = Handedness(molecule.pCentre, molecule.pF, molecule.pCl, molecule.pBr);

    EXPECT_EQ(molecule.fragment.InvertCenter(molecule.pCentre), 1);
    // F and Cl exchange their directions; Br and the methyl group stay.
    const Point f = PositionOf(molecule.pF);
    const Point cl = PositionOf(molecule.pCl);
    const double lengthF = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // Only the directions are exchanged. F keeps its own distance of 1.35, and Cl, at whatever
    // length it has, now points along +z where F was.
    EXPECT_NEAR(lengthF, 1.35, 1e-9);
    EXPECT_NEAR(cl[2] / std::sqrt(cl[0] * cl[0] + cl[1] * cl[1] + cl[2] * cl[2]), 1.0, 1e-9);
    ExpectAt(molecule.pBr, before[3]);
    // A negative product means that the two signs differ, so the check does not depend on which
    // handedness the fixture started with.
    EXPECT_LT(Handedness(molecule.pCentre, molecule.pF, molecule.pCl, molecule.pBr) * handedness,
              0.0);

    EXPECT_EQ(molecule.fragment.InvertCenter(molecule.pCentre), 1);
    const std::vector<Point> after = AllPositions(molecule.fragment);
    // This covers the hydrogens as well, so a methyl group that was moved and not brought back
    // would show up here.
    for (size_t i = 0; i < before.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(after[i][k], before[i][k], 1e-9) << "atom " << i;
}

TEST(CFragmentInvert, UnflaggedStereoCentreIsLeftAlone)
{
    CStereoCentre molecule;
    molecule.pCentre->m_stereoCenter = 0;
    const std::vector<Point> before = AllPositions(molecule.fragment);
    EXPECT_EQ(molecule.fragment.InvertCenter(molecule.pCentre), 0);
    EXPECT_EQ(AllPositions(molecule.fragment), before);
}

TEST(CFragmentInvert, PyramidalNitrogenIgnoresTheFlagAndKeepsBondLengths)
{
    CFragment fragment;
    // Three equal bonds about the z axis: the lone pair points straight up.
    const double side = 1.4 * std::sqrt(3.0) / 2.0;
    // The carbons stand 120 degrees apart, since side is 1.4 x sin 60 = 1.212. Their horizontal
    // parts cancel, 1.4 - 0.7 - 0.7 = 0, so the bond vectors add up to (0, 0, -1.5) and the free
    // direction opposite to them is exactly +z.
    CCenter* pN = fragment.AddAtom(7, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pC1 = fragment.AddAtom(6, 4, 0, 1.4, 0.0, -0.5);
    CCenter* pC2 = fragment.AddAtom(6, 4, 0, -0.7, side, -0.5);
    CCenter* pC3 = fragment.AddAtom(6, 4, 0, -0.7, -side, -0.5);
    for (CCenter* pEnd : {pC1, pC2, pC3})
        fragment.AddLink(pN, pEnd, 1);
    // The point of the test rests on this: the inversion below has to work although the flag is
    // not set.
    ASSERT_EQ(pN->m_stereoCenter, 0);
    const double handedness = Handedness(pN, pC1, pC2, pC3);

    EXPECT_EQ(fragment.InvertCenter(pN), 1);
    EXPECT_LT(Handedness(pN, pC1, pC2, pC3) * handedness, 0.0);
    // The first substituent went to the lone pair, straight up.
    const Point c1 = PositionOf(pC1);
    // The first carbon keeps its bond length, the square root of 1.96 + 0.25, about 1.487. Since
    // it now lies on the z axis, that length is its whole z coordinate.
    const double length = std::sqrt(1.4 * 1.4 + 0.5 * 0.5);
    EXPECT_NEAR(c1[2], length, 1e-9);
    ExpectAt(pC2, {-0.7, side, -0.5});
}

TEST(CFragmentInvert, NitrogenWithAllBondsInRingsIsNotInverted)
{
    // N in two fused rings: every neighbour's side reaches the nitrogen.
    CFragment fragment;
    CCenter* pN = fragment.AddAtom(7, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pC1 = fragment.AddAtom(6, 4, 0, 1.4, 0.0, -0.5);
    CCenter* pC2 = fragment.AddAtom(6, 4, 0, -0.7, 1.2, -0.5);
    CCenter* pC3 = fragment.AddAtom(6, 4, 0, -0.7, -1.2, -0.5);
    for (CCenter* pEnd : {pC1, pC2, pC3})
        fragment.AddLink(pN, pEnd, 1);
    // These bonds close the rings N-C1-C2 and N-C2-C3. No carbon is left that could be turned on
    // its own bond without the others being tied to it.
    fragment.AddLink(pC1, pC2, 1);
    fragment.AddLink(pC2, pC3, 1);
    const std::vector<Point> before = AllPositions(fragment);
    EXPECT_EQ(fragment.InvertCenter(pN), 0);
    EXPECT_EQ(AllPositions(fragment), before);
}

TEST(CFragmentInvert, BridgeheadMirrorsTheCentreAndTurnsItsSubstituent)
{
    // Three ring neighbours in a base triangle about an axis parallel to z,
    // one hydrogen on top.  The mirror point is 0.3333 times the sum of the
    // ring neighbours, which shows once the molecule is off the origin.
    struct Case
    {
        double shift;
        double expectedX;
    };
    // For a shift of 3 the ring neighbours have x of 4, 2.5 and 2.5, in sum 9, and 0.3333 x 9 =
    // 2.9997. Mirroring the centre through that point gives 2 x 2.9997 - 3 = 2.9994. The tolerance
    // of 1e-9 tells this from 3, so a factor of exactly one third would fail here.
    const Case cases[] = {{0.0, 0.0}, {3.0, 2.9994}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        const double x = c.shift;
        CFragment fragment;
        CCenter* pCentre = fragment.AddAtom(6, 4, 0, x, 0.0, 0.5);
        CCenter* pR1 = fragment.AddAtom(6, 4, 0, x + 1.0, 0.0, 0.0);
        CCenter* pR2 = fragment.AddAtom(6, 4, 0, x - 0.5, 0.866, 0.0);
        CCenter* pR3 = fragment.AddAtom(6, 4, 0, x - 0.5, -0.866, 0.0);
        CCenter* pH = fragment.AddAtom(1, 1, 0, x, 0.0, 1.5);
        for (CCenter* pEnd : {pR1, pR2, pR3, pH})
            fragment.AddLink(pCentre, pEnd, 1);
        // Two bonds are enough to put all three neighbours into rings with the centre; the
        // hydrogen remains the only substituent outside them.
        fragment.AddLink(pR1, pR2, 1);
        fragment.AddLink(pR2, pR3, 1);
        pCentre->m_stereoCenter = 1;

        EXPECT_EQ(fragment.InvertCenter(pCentre), 1);
        // The ring neighbours lie at z = 0, so the centre goes from 0.5 to -0.5. The hydrogen
        // stays 1 away from it on the outer side and goes from 1.5 to -1.5, while the ring atoms
        // keep their places.
        ExpectAt(pCentre, {c.expectedX, 0.0, -0.5});
        ExpectAt(pH, {c.expectedX, 0.0, -1.5});
        ExpectAt(pR1, {x + 1.0, 0.0, 0.0});
    }
}

// A spiro centre: ring N0-X-N1 and ring N2-Y-N3 meet at the centre.
struct CSpiro
{
    // With joinRings an extra bond between X and Y ties the two rings into one system. Everything
    // else is the same, so the two spiro tests differ in that bond alone.
    explicit CSpiro(bool joinRings)
    {
        pCentre = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        // Alternate corners of a cube, which is a regular tetrahedron. The first pair lies above
        // the centre and the second below, and the z axis halves the angle within each pair.
        const double at[4][3] = {
            {1.0, 1.0, 1.0}, {-1.0, -1.0, 1.0}, {1.0, -1.0, -1.0}, {-1.0, 1.0, -1.0}};
        for (int i = 0; i < 4; ++i) {
            neighbors[i] = fragment.AddAtom(6, 4, 0, at[i][0], at[i][1], at[i][2]);
            fragment.AddLink(pCentre, neighbors[i], 1);
        }
        pX = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 2.0);
        fragment.AddLink(neighbors[0], pX, 1);
        fragment.AddLink(pX, neighbors[1], 1);
        CCenter* pY = fragment.AddAtom(6, 4, 0, 0.0, 0.0, -2.0);
        fragment.AddLink(neighbors[2], pY, 1);
        fragment.AddLink(pY, neighbors[3], 1);
        if (joinRings)
            fragment.AddLink(pX, pY, 1);
        pCentre->m_stereoCenter = 1;
    }

    CFragment fragment;
    CCenter* pCentre = nullptr;
    CCenter* neighbors[4] = {};
    CCenter* pX = nullptr;
};

TEST(CFragmentInvert, SpiroCentreTurnsTheFirstRingHalfRound)
{
    CSpiro spiro(false);
    EXPECT_EQ(spiro.fragment.InvertCenter(spiro.pCentre), 1);
    // A turn of 3.1415 rather than pi: N0 lands next to N1's old place.
    ExpectAt(spiro.neighbors[0], {-1.0, -1.0, 1.0}, 1e-3);
    ExpectAt(spiro.neighbors[1], {1.0, 1.0, 1.0}, 1e-3);
    // X lies on the axis of the turn and stays in place. The second ring is checked with the tight
    // default tolerance because it must not move at all.
    ExpectAt(spiro.pX, {0.0, 0.0, 2.0}, 1e-3);
    ExpectAt(spiro.neighbors[2], {1.0, -1.0, -1.0});
    // 3.1415 falls short of pi by about 0.00009, and N0 misses the exact place by about that much
    // in x. The 1e-3 above lets this pass, while this line fails if the turn is made with full pi.
    EXPECT_GT(std::fabs(PositionOf(spiro.neighbors[0])[0] + 1.0), 1e-6);
}

TEST(CFragmentInvert, OneRingSystemThroughAllFourNeighboursIsNotSpiro)
{
    CSpiro joined(true);
    const std::vector<Point> before = AllPositions(joined.fragment);
    // Turning one pair would pull at the X-Y bond. The centre is flagged as in the other test, so
    // the 0 comes from the ring structure and not from the flag.
    EXPECT_EQ(joined.fragment.InvertCenter(joined.pCentre), 0);
    EXPECT_EQ(AllPositions(joined.fragment), before);
}

TEST(RotateLastAtoms, TurnsTheSourceDirectionOntoTheTarget)
{
    CFragment fragment;
    CCenter* pTail = fragment.AddAtom(6, 4, 0, 5.0, 5.0, 0.0);
    CCenter* pHead = fragment.AddAtom(6, 4, 0, 5.0, 5.0, 2.0);
    CCenter* pCentre = fragment.AddAtom(6, 4, 0, 1.0, 0.0, 0.0);
    CCenter* pSource = fragment.AddAtom(6, 4, 0, 2.0, 0.0, 0.0);
    CCenter* pBeyond = fragment.AddAtom(6, 4, 0, 3.0, 1.0, 0.0);

    // The target direction runs from tail to head, here +z, and the source direction from centre
    // to source, here +x. The 2 selects the last two atoms added, source and beyond, so the order
    // of the AddAtom calls above matters.
    RotateLastAtoms(fragment, pHead, pTail, pCentre, pSource, 2);
    ExpectAt(pSource, {1.0, 0.0, 1.0});
    const Point beyond = PositionOf(pBeyond);
    // Measured from the centre this atom was at (2, 1, 0). The part along the source direction
    // becomes height, 2, and the part across it stays 1 from the axis. Where it stands around the
    // axis is left open.
    EXPECT_NEAR(beyond[2], 2.0, 1e-9);
    EXPECT_NEAR(std::hypot(beyond[0] - 1.0, beyond[1]), 1.0, 1e-9);
    ExpectAt(pCentre, {1.0, 0.0, 0.0}); // not among the last two
}

TEST(RotateLastAtoms, ParallelMovesNothingAndOppositeTurnsHalfRound)
{
    struct Case
    {
        Point head;
        Point expectedSource;
        Point expectedOther;
    };
    // Source head at +x from the centre; the other atom at (1, 1, 0).
    const Case cases[] = {
        {{2.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}},    // same direction
        {{-2.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {-1.0, 1.0, 0.0}}, // opposite along x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head[0]);
        CFragment fragment;
        CCenter* pTail = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pHead = fragment.AddAtom(6, 4, 0, c.head[0], c.head[1], c.head[2]);
        CCenter* pCentre = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pSource = fragment.AddAtom(6, 4, 0, 1.0, 0.0, 0.0);
        CCenter* pOther = fragment.AddAtom(6, 4, 0, 1.0, 1.0, 0.0);
        // Parallel and opposite directions have a zero cross product, which gives no axis to turn
        // about, so neither case can follow the general path.
        RotateLastAtoms(fragment, pHead, pTail, pCentre, pSource, 2);
        ExpectAt(pSource, c.expectedSource);
        const Point other = PositionOf(pOther);
        EXPECT_NEAR(std::hypot(other[0], other[1], other[2]), std::sqrt(2.0), 1e-9);
        // A half turn about any axis perpendicular to x reverses x, while y and z depend on which
        // axis is chosen. For the second atom only x and its distance from the centre are
        // therefore compared.
        EXPECT_NEAR(other[0], c.expectedOther[0], 1e-9);
    }
}

// Applies a matrix in row vector order: elements 0 to 2, 4 to 6 and 8 to 10 are the images of x, y
// and z, and 12 to 14 hold the shift.
Point ThroughMatrix(const double m[16], const Point& p)
{
    Point out;
    for (int i = 0; i < 3; ++i)
        out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
    return out;
}

TEST(AxisFrameMatrix, CarriesPToTheOriginAndQOntoPlusZ)
{
    struct Case
    {
        Point q;
        double distance;
    };
    const Point p = {1.0, 2.0, 3.0};
    // Along x (the x rotation is skipped), along -x, and a general direction.
    const Case cases[] = {{{2.0, 2.0, 3.0}, 1.0}, {{-1.0, 2.0, 3.0}, 2.0}, {{2.0, 4.0, 5.0}, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q[0]);
        // The matrix depends on two positions only, so the atoms are made directly, without a
        // fragment to own them.
        CCenter atomP("P", 6, 4, 0, 0, 0, 0, -1, p[0], p[1], p[2]);
        CCenter atomQ("Q", 6, 4, 0, 0, 0, 0, -1, c.q[0], c.q[1], c.q[2]);
        double m[16];
        AxisFrameMatrix(&atomP, &atomQ, m);
        const Point origin = ThroughMatrix(m, p);
        const Point onZ = ThroughMatrix(m, c.q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(origin[k], 0.0, 1e-12);
        EXPECT_NEAR(onZ[0], 0.0, 1e-12);
        EXPECT_NEAR(onZ[1], 0.0, 1e-12);
        // Q must land on the positive side of z at its distance from P. In the general row Q - P
        // is (1, 2, 2), with length 3.
        EXPECT_NEAR(onZ[2], c.distance, 1e-12);
        // A rigid motion: a third point keeps its distance from P.
        const Point r = ThroughMatrix(m, {1.0, 2.0, 7.0});
        // The third point is (0, 0, 4) from P. Since P goes to the origin, its distance from there
        // must still be 4; a matrix that scaled would change it.
        EXPECT_NEAR(std::hypot(r[0], r[1], r[2]), 4.0, 1e-12);
    }
}

} // namespace
