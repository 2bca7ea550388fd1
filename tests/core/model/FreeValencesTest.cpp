/*
 * Checks how an atom's open valences are counted, how hydrogens are created to fill them, and how
 * hydrogens already bonded are moved to template positions. Small molecules are built by hand in a
 * CFragment, mostly with the studied atom at the origin, so a neighbour's position is also its
 * bond vector. A hybrid argument of 0 asks for the geometry to be perceived from the bonds, while
 * 2, 3 and 4 demand linear, trigonal and tetrahedral. The later tests go from single atoms to
 * whole-fragment passes.
 */
#include "core/model/Center.h"

#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = std::array<double, 3>;

const double kCarbonHydrogen = 1.096; // standard C-H length, trigonal and tetrahedral

Point PositionOf(const CEntity* pEntity)
{
    Point p;
    pEntity->GetPosition(p.data());
    return p;
}

Point Minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double Length(const Point& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Rounding can push the cosine of an exactly straight pair just past -1, where acos gives NaN, so
// it is clamped first. Both vectors must have a length.
double AngleDegrees(const Point& a, const Point& b)
{
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (Length(a) * Length(b));
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

TEST(CCenterDefaultValence, FollowsTheElementTable)
{
    // Pairs of atomic number and expected valence. Transition metals, lanthanides and actinides
    // sampled here expect 4, while dummy atoms, noble gases, alkali metals and the heavier
    // alkaline earths expect 0.
    const int cases[][2] = {{1, 1},  {9, 1},  {85, 1}, {4, 2},  {8, 2},   {16, 2},  {84, 2},
                            {5, 3},  {7, 3},  {31, 3}, {83, 3}, {6, 4},   {14, 4},  {82, 4},
                            {21, 4}, {30, 4}, {57, 4}, {80, 4}, {103, 4}, {110, 4}, {0, 0},
                            {2, 0},  {3, 0},  {11, 0}, {20, 0}, {54, 0},  {88, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(CCenter::DefaultValence(c[0]), c[1]);
    }
}

// Holds the return value and the three output arguments of one count. Starting at -1 keeps an
// output that was not written from passing as a genuine 0.
struct CCount
{
    int result = -1;
    int toAdd = -1;
    int excess = -1;
    int kind = -1;
};

CCount Count(CCenter* pAtom, int hybrid)
{
    CCount count;
    count.result = pAtom->CountOpenValences(count.toAdd, count.excess, count.kind, hybrid);
    return count;
}

// An atom at the origin with single bonds to hydrogens along the
// tetrahedral directions (more than four wrap round).
CCenter* AtomWithHydrogens(CFragment& fragment, int element, int hydrogens)
{
    // The vectors are not normalised: the first four are sqrt(3) long, the axis directions 1. That
    // suffices where only the number of bonds matters. Hydrogens five to seven take the axes, and
    // the directions repeat from the eighth.
    static const double kDirections[][3] = {{1, 1, 1}, {-1, -1, 1}, {1, -1, -1}, {-1, 1, -1},
                                            {1, 0, 0}, {0, 1, 0},   {0, 0, 1}};
    CCenter* pAtom = fragment.AddAtom(element, 0, 0, 0.0, 0.0, 0.0);
    for (int i = 0; i < hydrogens; ++i) {
        const double* d = kDirections[i % 7];
        fragment.AddLink(pAtom, fragment.AddAtom(1, 1, 0, d[0], d[1], d[2]), 1);
    }
    return pAtom;
}

TEST(CCenterCountOpenValences, ChargesBondOrdersAndCoordinationLimits)
{
    {
        SCOPED_TRACE("ammonium needs none");
        CFragment fragment;
        CCenter* pN = AtomWithHydrogens(fragment, 7, 4);
        // Neutral nitrogen has valence 3, so four bonds would be one too many; the charge of +1
        // raises the limit to 4 and both toAdd and excess come out 0.
        pN->m_formalCharge = CFraction(1, 1);
        const CCount c = Count(pN, 0);
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.toAdd, 0);
        EXPECT_EQ(c.excess, 0);
    }
    {
        SCOPED_TRACE("carbonyl carbon with one other single bond needs one, trigonal");
        CFragment fragment;
        CCenter* pC = fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
        // The last argument is the bond order. The double and the single bond use 3 of carbon's 4
        // valences, leaving one, and two neighbours plus one new hydrogen make three trigonal
        // positions.
        fragment.AddLink(pC, fragment.AddAtom(8, 0, 0, 1.2, 0.0, 0.0), 2);
        fragment.AddLink(pC, fragment.AddAtom(6, 4, 0, -0.75, 1.3, 0.0), 1);
        const CCount c = Count(pC, 0);
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.toAdd, 1);
        EXPECT_EQ(c.kind, CCenter::kPlaceTrigonal);
    }
    {
        SCOPED_TRACE("carbon with five single bonds has one too many");
        CFragment fragment;
        const CCount c = Count(AtomWithHydrogens(fragment, 6, 5), 0);
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.toAdd, 0);
        EXPECT_EQ(c.excess, 1);
    }
    {
        SCOPED_TRACE("linear nitrogen with one bond has room for one only");
        CFragment fragment;
        // Valence alone would allow 3 - 1 = 2 more bonds, but hybrid 2 has two positions and one
        // is taken, so toAdd is cut to 1. This is the only count expected to return 0.
        const CCount c = Count(AtomWithHydrogens(fragment, 7, 1), 2);
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.toAdd, 1);
        EXPECT_EQ(c.kind, CCenter::kPlaceLinear);
    }
    {
        SCOPED_TRACE("sulfur with two double bonds uses valence 6");
        CFragment fragment;
        CCenter* pS = fragment.AddAtom(16, 0, 0, 0.0, 0.0, 0.0);
        fragment.AddLink(pS, fragment.AddAtom(8, 0, 0, 1.45, 0.0, 0.0), 2);
        fragment.AddLink(pS, fragment.AddAtom(8, 0, 0, -0.7, 1.27, 0.0), 2);
        // The double bonds already use 4, beyond sulfur's default of 2, so the next valence, 6,
        // applies and leaves 6 - 4 = 2. Two neighbours and two additions fill four tetrahedral
        // positions.
        const CCount c = Count(pS, 0);
        EXPECT_EQ(c.toAdd, 2);
        EXPECT_EQ(c.kind, CCenter::kPlaceTetrahedral);
    }
    // Elements 0 and 11 have default valence 0. Iron lies between 21 and 30, which the table lists
    // with 4, yet a bare iron atom must gain nothing either.
    for (int element : {0, 11, 26}) {
        SCOPED_TRACE(element);
        CFragment fragment;
        const CCount c = Count(fragment.AddAtom(element, 0, 0, 0.0, 0.0, 0.0), 0);
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.toAdd, 0);
        EXPECT_EQ(c.excess, 0);
    }
}

TEST(CCenterCountOpenValences, AmineOnAnAromaticCarbonGoesTrigonalInTheRingPlane)
{
    // The ring carbon's plane is the x-z plane; its normal is -y.
    CFragment fragment;
    CCenter* pC = fragment.AddAtom(6, 3, 0, 0.0, 0.0, 0.0);
    fragment.AddLink(pC, fragment.AddAtom(6, 3, 0, -0.7, 0.0, 1.212), 5);
    fragment.AddLink(pC, fragment.AddAtom(6, 3, 0, -0.7, 0.0, -1.212), 5);
    CCenter* pN = fragment.AddAtom(7, 0, 0, 1.4, 0.0, 0.0);
    // One single bond leaves nitrogen 3 - 1 = 2 to add. Three positions on a nitrogen would pass
    // for a tetrahedral amine; the aromatic neighbour is what makes it trigonal here.
    CLink* pLink = fragment.AddLink(pC, pN, 1);

    const CCount c = Count(pN, 0);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.toAdd, 2);
    EXPECT_EQ(c.kind, CCenter::kPlaceTrigonal);
    // Frame rows p = unit(x × normal), q = unit(p × x), x the bond axis.
    const double expected[12] = {0, 0, -1, 0, 0, -1, 0, 0, 1, 0, 0, 0};
    // The twelve numbers are three rows of four: p = (0, 0, -1), q = (0, -1, 0), then x = (1, 0,
    // 0), each followed by 0. With x along the C-N bond and normal (0, -1, 0), x × normal gives p
    // and p × x gives q.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(pLink->Frame()[i], expected[i], 1e-9) << "element " << i;
}

TEST(CCenterFillFreeValences, PerceivedFillSetsTheHybridToTheBondCount)
{
    CFragment fragment;
    CCenter* pC = fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
    CreatedEntities created;
    EXPECT_EQ(pC->FillFreeValences(created, 0), 4);
    // Each hydrogen contributes its atom and then its bond, so four give eight entries. The
    // assertion is fatal because the loop below reads entries in pairs.
    ASSERT_EQ(created.size(), 8u);
    for (size_t i = 0; i < created.size(); i += 2) {
        EXPECT_TRUE(created[i]->IsClass(QV_ATOM));
        EXPECT_TRUE(created[i + 1]->IsClass(QV_BOND));
        EXPECT_NEAR(Length(PositionOf(created[i].get())), kCarbonHydrogen, 1e-9);
    }
    EXPECT_EQ(pC->m_hybrid, 4);

    // Seven bonds: nothing to add, and the code for more than six.
    CFragment crowded;
    CCenter* pCrowded = AtomWithHydrogens(crowded, 6, 7);
    EXPECT_EQ(pCrowded->FillFreeValences(created, 0), 0);
    EXPECT_EQ(pCrowded->m_hybrid, 50);

    // A given hybrid code stays.
    CFragment given;
    CCenter* pGiven = given.AddAtom(6, 3, 0, 0.0, 0.0, 0.0);
    CreatedEntities more;
    // Bare carbon has four open valences, but trigonal geometry offers three positions, so three
    // hydrogens are made.
    EXPECT_EQ(pGiven->FillFreeValences(more, 3), 3);
    EXPECT_EQ(pGiven->m_hybrid, 3);
}

TEST(CCenterFillFreeValences, AnswersWhatWasCreatedAndSparesCentroids)
{
    // Two bonds in one line leave the tetrahedral template nothing to place.
    CFragment fragment;
    CCenter* pC = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    fragment.AddLink(pC, fragment.AddAtom(6, 4, 0, 1.5, 0.0, 0.0), 1);
    fragment.AddLink(pC, fragment.AddAtom(6, 4, 0, -1.5, 0.0, 0.0), 1);
    CreatedEntities created;
    // By valence two hydrogens are still due, 4 - 2. The return value counts what was really
    // created, not what was wanted, so callers can rely on it matching the list.
    EXPECT_EQ(pC->FillFreeValences(created, 4), 0);
    EXPECT_TRUE(created.empty());

    // A perceived fill rewrites the hybrid code of an ordinary atom; a centroid must come through
    // it still reporting itself as one.
    CCenter* pCentroid = fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    EXPECT_EQ(pCentroid->FillFreeValences(created, 0), 0);
    EXPECT_TRUE(pCentroid->IsCentroid());
}

TEST(CFragmentAddMissingFreeValences, FillsEveryAtomByPerceivedOrStoredHybrid)
{
    // Ethane's carbons: perceived tetrahedral, three each.
    CFragment ethane;
    CCenter* pC1 = ethane.AddAtom(6, 3, 0, 0.0, 0.0, 0.0);
    CCenter* pC2 = ethane.AddAtom(6, 3, 0, 1.54, 0.0, 0.0);
    ethane.AddLink(pC1, pC2, 1);
    CreatedEntities created;
    // With false the stored code 3 is ignored: each carbon gets 4 - 1 = 3 hydrogens, hence 6 atoms
    // and 6 bonds in the list, and its hybrid is rewritten to 4.
    EXPECT_EQ(ethane.AddMissingFreeValences(created, false), 6);
    EXPECT_EQ(created.size(), 12u);
    EXPECT_EQ(pC1->m_hybrid, 4);

    // With the stored trigonal codes: three positions less one bond each.
    CFragment stored;
    CCenter* pS1 = stored.AddAtom(6, 3, 0, 0.0, 0.0, 0.0);
    stored.AddLink(pS1, stored.AddAtom(6, 3, 0, 1.34, 0.0, 0.0), 1);
    CreatedEntities trigonal;
    EXPECT_EQ(stored.AddMissingFreeValences(trigonal, true), 4);
    EXPECT_EQ(pS1->m_hybrid, 3);
}

// A carbon with its hydrogens put anywhere, and one heavy neighbour.
struct CDistortedCarbon
{
    // Takes at most two heavy atoms and three hydrogens, the sizes of the tables. Heavy atoms are
    // linked first, an order the angle test depends on. For hybrid 3 the first heavy bond is
    // double, so that with two hydrogens the orders add up to 2 + 1 + 1 = 4.
    CDistortedCarbon(int hybrid, int hydrogens, int heavy)
    {
        // The two heavy bonds meet at the tetrahedral angle.
        static const double kHeavy[][3] = {{-1.5, 0.0, 0.0}, {0.5, 1.41421356, 0.0}};
        // None of these points is 1.096 from the origin (the first is about 0.97), so a hydrogen
        // left where it was fails the length checks.
        static const double kAnywhere[][3] = {{0.3, 0.9, 0.2}, {0.1, -0.4, 0.8}, {0.5, 0.5, -0.5}};
        pC = fragment.AddAtom(6, hybrid, 0, 0.0, 0.0, 0.0);
        for (int i = 0; i < heavy; ++i)
            fragment.AddLink(pC, fragment.AddAtom(6, 4, 0, kHeavy[i][0], kHeavy[i][1], 0.0),
                             hybrid == 3 && i == 0 ? 2 : 1);
        for (int i = 0; i < hydrogens; ++i) {
            const double* p = kAnywhere[i];
            hydrogenAtoms.push_back(fragment.AddAtom(1, 1, 0, p[0], p[1], p[2]));
            fragment.AddLink(pC, hydrogenAtoms.back(), 1);
        }
    }

    // Every direction from the carbon to a bonded atom.
    std::vector<Point> BondDirections() const
    {
        std::vector<Point> directions;
        std::vector<CCenter*> neighbors;
        pC->GetNeighbors(neighbors);
        for (const CCenter* pNeighbor : neighbors)
            directions.push_back(Minus(PositionOf(pNeighbor), PositionOf(pC)));
        return directions;
    }

    // The raw pointers below refer to atoms added to this fragment, so use them only while it
    // lives.
    CFragment fragment;
    CCenter* pC = nullptr;
    std::vector<CCenter*> hydrogenAtoms;
};

TEST(CCenterPlaceHydrogens, TemplatesGiveStandardLengthsAndAngles)
{
    struct Case
    {
        int hybrid;
        int hydrogens;
        int heavy;
        double angle;
    };
    const Case cases[] = {{4, 3, 1, 109.5}, {4, 2, 2, 109.5}, {3, 2, 1, 120.0}, {2, 1, 1, 180.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hybrid * 10 + c.hydrogens);
        CDistortedCarbon molecule(c.hybrid, c.hydrogens, c.heavy);
        EXPECT_EQ(molecule.pC->PlaceHydrogens(), 0);
        for (const CCenter* pH : molecule.hydrogenAtoms)
            EXPECT_NEAR(Length(PositionOf(pH)), kCarbonHydrogen, 1e-9);
        const std::vector<Point> directions = molecule.BondDirections();
        const size_t first = c.heavy; // hydrogens come after the heavy bonds
        // Starting at the first hydrogen skips the heavy-heavy pair, whose angle the fixture sets
        // itself. With two of each, five pairs remain. The 0.5 degree tolerance absorbs 109.47
        // against 109.5.
        for (size_t i = first; i < directions.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_NEAR(AngleDegrees(directions[i], directions[j]), c.angle, 0.5)
                    << i << ", " << j;
    }
}

TEST(CCenterPlaceHydrogens, OtherHybridCodesMoveNothing)
{
    for (int hybrid : {0, 1, 5, 6}) {
        SCOPED_TRACE(hybrid);
        CDistortedCarbon molecule(hybrid, 3, 1);
        EXPECT_EQ(molecule.pC->PlaceHydrogens(), 0);
        // The return value is 0 after a successful placement too, so only the coordinates show
        // that nothing moved. Exact comparison is right for untouched values.
        const Point h = PositionOf(molecule.hydrogenAtoms[0]);
        EXPECT_EQ(h[0], 0.3);
        EXPECT_EQ(h[1], 0.9);
    }
}

TEST(CCenterPlaceHydrogens, SymmetricTrigonalCentreDoesNotDependOnWhereTheMoleculeIs)
{
    // The carbon is the midpoint of its two heavy neighbours: the hydrogen
    // goes across the bond, wherever the molecule sits.
    for (const Point shift : {Point{0.0, 0.0, 0.0}, Point{5.0, 7.0, 9.0}}) {
        // The two bond directions cancel, so their sum cannot tell where the hydrogen goes and a
        // perpendicular is needed. Away from the origin, rounding can leave a tiny residue in
        // place of an exact zero, which must not be taken for a direction.
        SCOPED_TRACE(shift[0]);
        CFragment fragment;
        CCenter* pC = fragment.AddAtom(6, 3, 0, shift[0], shift[1], shift[2]);
        fragment.AddLink(pC, fragment.AddAtom(6, 4, 0, shift[0] + 1.4, shift[1], shift[2]), 1);
        fragment.AddLink(pC, fragment.AddAtom(6, 4, 0, shift[0] - 1.4, shift[1], shift[2]), 1);
        CCenter* pH = fragment.AddAtom(1, 1, 0, shift[0] + 0.5, shift[1] + 0.5, shift[2]);
        fragment.AddLink(pC, pH, 1);
        pC->PlaceHydrogens();
        const Point offset = Minus(PositionOf(pH), shift);
        // perp((1, 0, 0)) is unit((1, 0, 0) x (0, 1, 0)) = (0, 0, 1).
        EXPECT_NEAR(offset[0], 0.0, 1e-9);
        EXPECT_NEAR(offset[1], 0.0, 1e-9);
        // Either side of the bond is acceptable, hence the absolute value.
        EXPECT_NEAR(std::fabs(offset[2]), kCarbonHydrogen, 1e-9);
    }
}

TEST(CFragmentRegularizeAtoms, RepositionsEveryAtomsHydrogensAndRefreshesFrames)
{
    CDistortedCarbon molecule(4, 3, 1);
    molecule.fragment.RegularizeAtoms();
    for (const CCenter* pH : molecule.hydrogenAtoms)
        EXPECT_NEAR(Length(PositionOf(pH)), kCarbonHydrogen, 1e-9);
    // Moving the hydrogens changes their bond lengths, so a length stored when the link was made
    // would now be stale.
    for (const auto& pLink : molecule.fragment.m_links)
        EXPECT_NEAR(pLink->m_length, pLink->CurrentLength(), 1e-12);
}

} // namespace
