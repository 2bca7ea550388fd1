/*
 * Checks how bonds and hydrogen bonds are found from atom positions. Small fragments with
 * distances just inside and just outside a limit pin the covalent rule, and random clouds compare
 * ConnectAtomsByDistance with a plain loop over all pairs. The hydrogen bond tests share one water
 * and carbonyl model, whose distance and angle are set by its constructor, and run perception or
 * refresh on it. The bonding scales live in the global preferences, so a test that changes them
 * must hold a guard that puts them back.
 */
#include "core/model/BondPerception.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/storage/Preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<int, int>;

// Restores the bonding scales a test changes.
class CBondingScaleGuard
{
public:
    // Both scales are saved here, before the test assigns its own, so the guard has to be
    // constructed ahead of the first change.
    CBondingScaleGuard()
        : m_scale(GetPreferences().m_bondingScale),
          m_metalScale(GetPreferences().m_metalBondingScale)
    {}
    // Running in the destructor, the restore also happens when a failed ASSERT returns from the
    // test early; otherwise later tests would bond with the changed scales.
    ~CBondingScaleGuard()
    {
        GetPreferences().m_bondingScale = m_scale;
        GetPreferences().m_metalBondingScale = m_metalScale;
    }
    // A copy would write the saved scales back a second time, at the end of its own life.
    CBondingScaleGuard(const CBondingScaleGuard&) = delete;
    CBondingScaleGuard& operator=(const CBondingScaleGuard&) = delete;

private:
    double m_scale;
    double m_metalScale;
};

// Compares addresses, not atom data, and gives -1 for an entity that is not among the fragment's
// atoms.
int IndexOf(const CFragment& fragment, const CEntity* pAtom)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        if (fragment.m_atoms[i].get() == pAtom)
            return static_cast<int>(i);
    return -1;
}

// Keeps both the order of the created bonds and the order of the two parents in each, so a
// comparison of the result checks order as well as content.
std::vector<Pair> BondedPairs(const CFragment& fragment, const CreatedEntities& created)
{
    std::vector<Pair> pairs;
    for (const auto& pEntity : created)
        pairs.emplace_back(IndexOf(fragment, pEntity->FirstParent()),
                           IndexOf(fragment, pEntity->SecondParent()));
    return pairs;
}

// Builds a fresh two-atom fragment on the x axis for each call, so the result is 1 or 0 and no
// earlier bond can affect it.
int ConnectPair(int elementA, int elementB, double distance)
{
    CFragment fragment;
    fragment.AddAtom(elementA, 4, 0, 0.0, 0.0, 0.0);
    fragment.AddAtom(elementB, 4, 0, distance, 0.0, 0.0);
    CreatedEntities created;
    return ConnectAtomsByDistance(fragment, created);
}

TEST(BondingRadius, TableEndsAndOutsideValues)
{
    // 0 and 111 are the ends of the table; -1 and 112 lie just outside it and must give radius 0
    // rather than read past it.
    const std::pair<int, double> cases[] = {{0, 0.0},  {1, 0.35},  {6, 0.65},  {8, 0.6},
                                            {11, 1.8}, {29, 1.16}, {38, 2.35}, {111, 2.0},
                                            {-1, 0.0}, {112, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(BondingRadius(c.first), c.second);
    }
}

TEST(ConnectAtomsByDistance, BondsWithinTheScaledRadii)
{
    struct Case
    {
        int elementA;
        int elementB;
        double distance;
        int bonds;
    };
    // The rows come in pairs that bracket the reach from both sides. The last pair shows that the
    // limit itself counts: two atoms of radius 0 at distance 0 have reach 0 and are bonded.
    const Case cases[] = {
        {6, 6, 1.68, 1},   {6, 6, 1.70, 0},   // (0.65 + 0.65) x 1.3 = 1.69
        {6, 1, 1.299, 1},  {6, 1, 1.301, 0},  // (0.65 + 0.35) x 1.3 = 1.30
        {11, 8, 2.219, 1}, {11, 8, 2.221, 0}, // 1.8 x 0.8 + 0.6 x 1.3 = 2.22
        {0, 6, 0.84, 1},   {0, 6, 0.85, 0},   // radius 0: the carbon's 0.845 alone
        {0, 0, 0.0, 1},    {0, 0, 0.01, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.elementA << "-" << c.elementB << " " << c.distance);
        EXPECT_EQ(ConnectPair(c.elementA, c.elementB, c.distance), c.bonds);
    }
}

TEST(ConnectAtomsByDistance, ScalesComeFromThePreferences)
{
    CBondingScaleGuard guard;
    // The reach of two carbons becomes (0.65 + 0.65) x 1.5 = 1.95, so 1.9 bonds; with the scale of
    // 1.3 it would end at 1.69.
    GetPreferences().m_bondingScale = 1.5;
    EXPECT_EQ(ConnectPair(6, 6, 1.9), 1);
    // Two sodiums now reach 1.8 + 1.8 = 3.6, just over 3.59. With the metal scale of 0.8 they
    // would reach only 2.88.
    GetPreferences().m_metalBondingScale = 1.0;
    EXPECT_EQ(ConnectPair(11, 11, 3.59), 1);
}

TEST(ConnectAtomsByDistance, NewBondsAreSinglesWithFramesAndExistingOnesStay)
{
    // B and C are 1.5 x sqrt(2) = 2.12 apart, beyond the carbon reach of 1.69, so A-C is the one
    // bond left to find.
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC = fragment.AddAtom(6, 4, 0, 0.0, 1.5, 0.0);
    fragment.AddLink(pA, pB, 2);
    CreatedEntities created;
    EXPECT_EQ(ConnectAtomsByDistance(fragment, created), 1);
    ASSERT_EQ(created.size(), 1u);
    const auto* pLink = static_cast<const CLink*>(created[0].get());
    EXPECT_EQ(pLink->AtomA(), pA);
    EXPECT_EQ(pLink->AtomB(), pC);
    EXPECT_EQ(pLink->m_bondType, 1);
    EXPECT_EQ(pLink->Fold(), -1);
    EXPECT_TRUE(pLink->m_name.empty());
    EXPECT_NEAR(pLink->m_length, 1.5, 1e-12);
    // The bond runs from A along +y, and this element of its frame is 1 for that direction.
    EXPECT_NEAR(pLink->Frame()[9], 1.0, 1e-12);
    EXPECT_EQ(pA->CountLinksOfTypes(255), 2); // the double bond was not doubled

    EXPECT_EQ(ConnectAtomsByDistance(fragment, created), 0); // run again: nothing new
}

// The plain rule: every pair in list order.
std::vector<Pair> AllPairsRule(const CFragment& fragment)
{
    const CPreferences& preferences = GetPreferences();
    std::vector<Pair> pairs;
    const auto& atoms = fragment.m_atoms;
    // The scale is chosen for each atom, not for the pair, so a metal and a non-metal each bring
    // their own: sodium gives 1.8 x 0.8 = 1.44, oxygen 0.6 x 1.3 = 0.78.
    auto radius = [&](const CCenter& atom) {
        return BondingRadius(atom.m_element) *
               (atom.IsMetal() ? preferences.m_metalBondingScale : preferences.m_bondingScale);
    };
    for (size_t i = 0; i + 1 < atoms.size(); ++i)
        for (size_t j = i + 1; j < atoms.size(); ++j) {
            double a[3];
            double b[3];
            atoms[i]->GetPosition(a);
            atoms[j]->GetPosition(b);
            const double dx = a[0] - b[0];
            const double dy = a[1] - b[1];
            const double dz = a[2] - b[2];
            const double reach = radius(*atoms[i]) + radius(*atoms[j]);
            // Squares are compared to spare the root, and equality counts as bonded.
            if (dx * dx + dy * dy + dz * dz <= reach * reach &&
                !atoms[i]->IsBondedTo(atoms[j].get()))
                pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
        }
    return pairs;
}

TEST(ConnectAtomsByDistance, GridEqualsTheAllPairsRuleOnRandomClouds)
{
    // Eleven entries match the picker's range 0 to 10. Repeated entries make hydrogen and carbon
    // more frequent, while 11 and 26 bring in metals and 0 an atom without a radius.
    const int elements[] = {1, 1, 1, 6, 6, 7, 8, 16, 11, 26, 0};
    // A fixed seed gives the same cloud on each run, so a failure can be repeated.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> pickElement(0, 10);
    // The same 600 atoms fill a cube of side 12 and then one of side 28, a crowded and a thin
    // cloud.
    for (double box : {6.0, 14.0}) {
        SCOPED_TRACE(box);
        std::uniform_real_distribution<double> coordinate(-box, box);
        CFragment fragment;
        for (int i = 0; i < 600; ++i)
            fragment.AddAtom(elements[pickElement(random)], 4, 0, coordinate(random),
                             coordinate(random), coordinate(random));
        // Pairs far beyond the grid's index range, and one straddling it.
        fragment.AddAtom(6, 4, 0, 1e9, 0.0, 0.0);
        // This atom is 1.5 from the one before it, within the carbon reach of 1.69, so the pair
        // must be bonded even at such coordinates.
        fragment.AddAtom(6, 4, 0, 1e9 + 1.5, 0.0, 0.0);
        fragment.AddAtom(6, 4, 0, -1e12, 5.0, 5.0);
        fragment.AddAtom(6, 4, 0, -1e12, 5.0, 6.5);
        // An existing bond has to be left out of both results, however far apart these two atoms
        // happen to lie.
        fragment.AddLink(fragment.m_atoms[0].get(), fragment.m_atoms[1].get(), 1);

        const std::vector<Pair> expected = AllPairsRule(fragment);
        CreatedEntities created;
        EXPECT_EQ(ConnectAtomsByDistance(fragment, created), static_cast<int>(expected.size()));
        // The bonds must also come in list order, lower index first, whatever order the grid
        // visits its cells in.
        EXPECT_EQ(BondedPairs(fragment, created), expected);
        // Two empty lists would be equal too; this makes sure the comparison had real work to do.
        EXPECT_GT(expected.size(), 100u);
    }
}

// A carbonyl oxygen at the origin and a water whose hydrogen lies at a
// distance along +x, its O-H bond turned so that O...H-O makes the angle.
struct CWaterAndCarbonyl
{
    CWaterAndCarbonyl(double distance, double angleDegrees)
    {
        pAcceptor = fragment.AddAtom(8, 3, 0, 0.0, 0.0, 0.0);
        fragment.AddLink(pAcceptor, fragment.AddAtom(6, 3, 0, -1.2, 0.0, 0.0), 2);
        pHydrogen = fragment.AddAtom(1, 1, 0, distance, 0.0, 0.0);
        // The turn is measured from the +x axis, so a straight O...H-O has turn 0. For 165 degrees
        // the turn is 15, which puts the oxygen 0.927 further along x and 0.248 up in y.
        const double turn = (180.0 - angleDegrees) * M_PI / 180.0;
        pWaterOxygen =
            fragment.AddAtom(8, 4, 0, distance + 0.96 * std::cos(turn), 0.96 * std::sin(turn), 0.0);
        fragment.AddLink(pWaterOxygen, pHydrogen, 1);
        // The second hydrogen completes the water but lies about 3 angstrom or more from the
        // acceptor in the cases used, too far to form a bond of its own and disturb the counts.
        fragment.AddLink(pWaterOxygen, fragment.AddAtom(1, 1, 0, distance + 1.2, -0.9, 0.0), 1);
    }

    size_t HydrogenBondCount() const
    {
        size_t count = 0;
        for (const auto& pMeta : fragment.m_metas)
            if (pMeta->IsClass(QV_HBOND))
                ++count;
        return count;
    }

    CFragment fragment;
    CCenter* pAcceptor = nullptr;
    CCenter* pHydrogen = nullptr;
    CCenter* pWaterOxygen = nullptr;
};

TEST(PerceiveHydrogenBonds, DistanceAndAngleWindow)
{
    struct Case
    {
        double distance;
        double angle;
        int bonds;
    };
    // The first row is the good geometry. The next three spoil one thing each: too long, too bent,
    // too short. The last is short and bent together but still inside, so the lower distance limit
    // lies between 1.6 and 1.65 and the angle limit between 115 and 125.
    const Case cases[] = {
        {1.9, 165.0, 1}, {2.1, 165.0, 0}, {1.9, 115.0, 0}, {1.6, 165.0, 0}, {1.65, 125.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distance << " A, " << c.angle << " degrees");
        CWaterAndCarbonyl model(c.distance, c.angle);
        EXPECT_EQ(PerceiveHydrogenBonds(model.fragment), c.bonds);
        ASSERT_EQ(model.HydrogenBondCount(), static_cast<size_t>(c.bonds));
        if (c.bonds == 1) {
            const auto* pBond = static_cast<const CHydrogenBond*>(model.fragment.m_metas[0].get());
            EXPECT_EQ(pBond->FirstParent(), model.pAcceptor);
            EXPECT_EQ(pBond->SecondParent(), model.pHydrogen);
        }
        EXPECT_EQ(PerceiveHydrogenBonds(model.fragment), 0); // the hydrogen is taken
    }
}

TEST(PerceiveHydrogenBonds, AcceptorCapacityByElement)
{
    struct Case
    {
        int acceptorElement;
        int held;
        int bonds;
    };
    // O takes bonds while it holds at most one, N only while it holds none.
    const Case cases[] = {{8, 1, 1}, {8, 2, 0}, {7, 0, 1}, {7, 1, 0}, {9, 2, 1}, {6, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.acceptorElement << " holding " << c.held);
        CWaterAndCarbonyl model(1.9, 165.0);
        // Only the element changes after the model is built, so geometry and links are the same in
        // each case and the result depends on element and held bonds alone.
        model.pAcceptor->m_element = c.acceptorElement;
        for (int i = 0; i < c.held; ++i) {
            // The fillers have no covalent bond and stand over 10 angstrom away. They use up the
            // acceptor's capacity without offering a hydrogen bond themselves.
            CCenter* pFar = model.fragment.AddAtom(1, 1, 0, -10.0 - i, 10.0, 0.0);
            model.fragment.AddHydrogenBond(model.pAcceptor, pFar);
        }
        // The result counts new bonds only, so the ones added by hand do not show in it.
        EXPECT_EQ(PerceiveHydrogenBonds(model.fragment), c.bonds);
    }
}

TEST(RefreshHydrogenBonds, DropsStretchedBondsAndKeepsThoseOfUnbondedHydrogens)
{
    CWaterAndCarbonyl model(1.9, 165.0);
    ASSERT_EQ(PerceiveHydrogenBonds(model.fragment), 1);
    // A hydrogen bond to a lone hydrogen is not examined.
    CCenter* pLone = model.fragment.AddAtom(1, 1, 0, 30.0, 0.0, 0.0);
    CCenter* pFarOxygen = model.fragment.AddAtom(8, 4, 0, 40.0, 0.0, 0.0);
    model.fragment.AddLink(pFarOxygen, model.fragment.AddAtom(6, 4, 0, 41.4, 0.0, 0.0), 1);
    // The two are 10 angstrom apart, far outside the window, so this bond can only survive because
    // the hydrogen has no covalent partner.
    model.fragment.AddHydrogenBond(pFarOxygen, pLone);

    // Move the water out: its hydrogen ends 2.3 angstrom from the acceptor.
    for (CCenter* pAtom : {model.pHydrogen, model.pWaterOxygen}) {
        double p[3];
        pAtom->GetPosition(p);
        // Hydrogen and oxygen shift by the same amount along x, so the O-H length and the 165
        // degree angle stay and the distance, 1.9 + 0.4 = 2.3, is what fails.
        p[0] += 0.4;
        pAtom->SetPosition(p);
    }
    // One bond is dropped here and the result is still 0, so removals are not what it counts.
    EXPECT_EQ(RefreshHydrogenBonds(model.fragment), 0);
    ASSERT_EQ(model.HydrogenBondCount(), 1u);
    EXPECT_EQ(model.fragment.m_metas[0]->SecondParent(), pLone);
    // Removing the bond must also take it off both of its parents; a leftover entry would keep
    // using up the acceptor's capacity.
    EXPECT_EQ(model.pAcceptor->CountHydrogenBonds(), 0);
    EXPECT_EQ(model.pHydrogen->CountHydrogenBonds(), 0);
}

} // namespace
