/*
 * Checks how BuildPharmacophoreModel turns a feature list and a ligand selection into new metas of
 * a molecule, and what it returns and reports when it cannot. The fixture builds one small complex
 * by hand, a ligand of four atoms beside a peptide residue, and its tests adjust that complex or
 * the global preferences before they run the build. Results are read back as the metas added since
 * SetUp, along with the partner list and the message. MarkConnectedAtoms and
 * ThinExcludedVolumeCandidates are also called directly, the latter being compared with a slow
 * recount written here.
 */
#include "gui/databases/PharmacophoreModel.h"

#include "core/model/CFD.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
constexpr uint32_t kAcceptor = 0x80000001;
constexpr uint32_t kHydrophobe = 0x8000FF00;
constexpr uint32_t kPositive = 0x80040000;

// A het ligand C1-C2 (with a hydrogen and a zinc on C2) beside a peptide
// residue holding two oxygens and a nitrogen.
class PharmacophoreModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A full copy, because tests change the distance limit and the option bits in the global
        // object itself. TearDown writes it back, so that no change reaches the next test.
        m_savedPreferences = GetPreferences();
        CGeometry& g = m_molecule.m_geometry;
        m_pC1 = g.AddAtom(6, 4, 0, 0, 0, 0);
        m_pC2 = g.AddAtom(6, 4, 0, 1.5, 0, 0);
        m_pH = g.AddAtom(1, 1, 0, 1.5, 1.0, 0);
        m_pZn = g.AddAtom(30, 0, 0, 1.5, -2.0, 0);
        m_pBond = g.AddLink(m_pC1, m_pC2, 1);
        g.AddLink(m_pC2, m_pH, 1);
        g.AddLink(m_pC2, m_pZn, 1);
        auto pHet = std::make_unique<CHet>("LIG", 0, 1, "LIG", ' ', "LIG");
        // The raw pointer is taken before the move. The molecule owns the het from the next line
        // on, while the object stays at the same address.
        m_pHet = pHet.get();
        g.m_metas.push_back(std::move(pHet));
        for (CCenter* pAtom : {m_pC1, m_pC2, m_pH, m_pZn})
            pAtom->AddChild(m_pHet);

        // Distances matter here: both oxygens lie 3.0 from C1 at the origin and about 3.35 from
        // C2, while the nitrogen is 9.0 from C1. Tests set the ligand distance below 3.0 to put
        // both oxygens out of reach.
        m_pO1 = g.AddAtom(8, 2, 0, 0, 3.0, 0);
        m_pO2 = g.AddAtom(8, 2, 0, 0, -3.0, 0);
        m_pN = g.AddAtom(7, 3, 0, 0, 0, 9.0);
        m_pPeptide = g.AddPeptide("SER");
        for (CCenter* pAtom : {m_pO1, m_pO2, m_pN})
            pAtom->AddChild(m_pPeptide);
        // Counted after the het and the peptide are in place, so that Feature(0) is the first meta
        // a build appends.
        m_metasBefore = m_molecule.NumberOfMetas();
    }
    void TearDown() override { GetPreferences() = m_savedPreferences; }

    const CCFD& Feature(int k) const
    {
        // The cast is unchecked, so k must lie in 0 to AddedFeatures() - 1 and the meta must be a
        // feature. Tests therefore assert the count before they read an index.
        return static_cast<const CCFD&>(*m_molecule.GetMeta(m_metasBefore + k));
    }
    int AddedFeatures() const { return m_molecule.NumberOfMetas() - m_metasBefore; }

    int Run(const CCFDList& features, std::vector<CEntity*> selection)
    {
        m_selection = std::move(selection);
        return BuildPharmacophoreModel(m_molecule, features, m_selection, m_partners, m_message);
    }

    CPreferences m_savedPreferences;
    CMolecule m_molecule{"", "complex"};
    CCenter *m_pC1 = nullptr, *m_pC2 = nullptr, *m_pH = nullptr, *m_pZn = nullptr;
    CCenter *m_pO1 = nullptr, *m_pO2 = nullptr, *m_pN = nullptr;
    CLink* m_pBond = nullptr;
    CHet* m_pHet = nullptr;
    CEntity* m_pPeptide = nullptr;
    int m_metasBefore = 0;
    std::vector<CEntity*> m_selection;
    std::vector<CEntity*> m_partners;
    std::string m_message;
};
} // namespace

TEST_F(PharmacophoreModelTest, BadSelectionsChangeNothing)
{
    CCFDList features;
    features.Add(kHydrophobe, 0, nullptr, 1, 1, 5, 5);
    // A selection holding only a bond gives 3, which keeps it apart from an empty selection, which
    // gives 2.
    EXPECT_EQ(Run(features, {m_pBond}), 3);
    EXPECT_EQ(m_message, "No Atom Selected");
    EXPECT_EQ(Run(features, {}), 2);
    EXPECT_EQ(m_message, "Nothing is selected");
    EXPECT_EQ(AddedFeatures(), 0);

    CMolecule empty("", "empty");
    // The selection was last set to the empty one, yet the result is 1 and not 2: the check for a
    // molecule without atoms comes first.
    EXPECT_EQ(BuildPharmacophoreModel(empty, features, m_selection, m_partners, m_message), 1);
    EXPECT_EQ(m_message, "No atoms in molecule?");
}

TEST_F(PharmacophoreModelTest, HydrophobesStayWithoutPartners)
{
    CCFDList features;
    const double p[] = {0.5, 0, 0};
    features.Add(kHydrophobe, 0, p, 1, 1, 5, 5);
    features.Add(kPositive, 0, p, 1, 1, 5, 5); // neither hydrophobe nor donor/acceptor: dropped
    features.Add(0x80000100, 0, p, 1, 1, 5, 5);
    m_message = "untouched";
    EXPECT_EQ(Run(features, {m_pC1, m_pC2}), 0);
    EXPECT_EQ(m_message, "untouched");
    ASSERT_EQ(AddedFeatures(), 2);
    EXPECT_EQ(Feature(0).m_name, "cfd1");
    // Names number the features that are kept, not those passed in: the third input becomes cfd2
    // because the dropped one uses up no number. The attribute counts the same way from 0.
    EXPECT_EQ(Feature(1).m_name, "cfd2");
    EXPECT_EQ(Feature(1).m_kind, 0x80000100u);
    EXPECT_EQ(Feature(1).m_attribute, 1);
    EXPECT_DOUBLE_EQ(Feature(1).m_radius, 1.2);
    EXPECT_TRUE(m_partners.empty());
}

TEST_F(PharmacophoreModelTest, AcceptorNearTwoOxygensMakesOneCentreAndTwoPartners)
{
    CCFDList features;
    const double p[] = {0, 0, 0};
    features.Add(kAcceptor, 0, p, 1, 1, 5, 5);
    features.Add(kHydrophobe, 0, p, 1, 1, 5, 5);
    EXPECT_EQ(Run(features, {m_pC1, m_pC2}), 0);
    ASSERT_EQ(AddedFeatures(), 2);
    // The acceptor went in as 0x80000001 and comes out with the bits 0x000C0010 added, so the kind
    // of an added feature need not equal the kind in the list.
    EXPECT_EQ(Feature(0).m_kind, 0x800C0011u);
    EXPECT_EQ(Feature(0).m_attribute, 0);
    EXPECT_EQ(Feature(1).m_name, "cfd2");
    // One entry per partner atom, not per residue: both oxygens belong to the same peptide, which
    // is therefore listed twice.
    EXPECT_EQ(m_partners, (std::vector<CEntity*>{m_pPeptide, m_pPeptide}));
}

TEST_F(PharmacophoreModelTest, PartnersBeyondTheLigandDistanceDoNotCount)
{
    // Just under the 3.0 between the acceptor and either oxygen, so neither can be a partner.
    GetPreferences().m_maxLigandDist = 2.9;
    CCFDList features;
    const double p[] = {0, 0, 0};
    features.Add(kAcceptor, 0, p, 1, 1, 5, 5);
    features.Add(kHydrophobe, 0, p, 1, 1, 5, 5);
    // Code 11 does not mean that nothing was added. The acceptor is left out, but the hydrophobe
    // still goes into the molecule, and callers must expect it there.
    EXPECT_EQ(Run(features, {m_pC1, m_pC2}), 11);
    EXPECT_EQ(m_message, "No potential hydrogen bond pairs found");
    ASSERT_EQ(AddedFeatures(), 1);
    EXPECT_EQ(Feature(0).m_kind, kHydrophobe);
    EXPECT_TRUE(m_partners.empty());
}

TEST_F(PharmacophoreModelTest, OneAtomSelectsItsLigandButNotHydrogenOrMetal)
{
    std::vector<CEntity*> selection{m_pC1};
    MarkConnectedAtoms(m_molecule, m_pC1, selection, m_pHet);
    // C1 appears twice because the walk appends its starting atom to a selection that already
    // holds it.
    EXPECT_EQ(selection, (std::vector<CEntity*>{m_pC1, m_pC1, m_pC2}));
    EXPECT_EQ(m_pH->m_mark, 0);
    EXPECT_EQ(m_pZn->m_mark, 0);

    // A bonded atom of another residue ends the walk too.
    m_pC2->RemoveChild(m_pHet);
    // Clears the marks left by the first walk. Otherwise C2 could stay out because of an old mark
    // and not because it has left the ligand's residue.
    for (CCenter* pAtom : {m_pC1, m_pC2})
        pAtom->m_mark = 0;
    selection = {m_pC1};
    MarkConnectedAtoms(m_molecule, m_pC1, selection, m_pHet);
    EXPECT_EQ(selection, (std::vector<CEntity*>{m_pC1, m_pC1}));
}

TEST_F(PharmacophoreModelTest, OneAtomSelectionKeepsTheLigandOutOfThePartners)
{
    // A ligand oxygen beside the acceptor must not count as its partner.
    CCenter* pLigandO = m_molecule.m_geometry.AddAtom(8, 2, 0, -1.0, 0, 0);
    m_molecule.m_geometry.AddLink(m_pC1, pLigandO, 1);
    pLigandO->AddChild(m_pHet);
    pLigandO->AddChild(m_pPeptide);
    // At 2.0 the peptide oxygens, 3.0 away, are out of range and only the new oxygen at 1.0 could
    // pair. Code 11 thus shows that it was passed over, and its mark that the walk from C1 reached
    // it.
    GetPreferences().m_maxLigandDist = 2.0;
    CCFDList features;
    const double p[] = {0, 0, 0};
    features.Add(kAcceptor, 0, p, 1, 1, 5, 5);
    features.Add(kHydrophobe, 0, p, 1, 1, 5, 5);
    EXPECT_EQ(Run(features, {m_pC1}), 11);
    EXPECT_EQ(pLigandO->m_mark, 1);
}

TEST_F(PharmacophoreModelTest, ExcludedVolumesThinATightCluster)
{
    GetPreferences().m_pharmaOptions = 0x10;
    // Four receptor carbons in a row 1 A apart near the ligand, one far apart.
    CGeometry& g = m_molecule.m_geometry;
    std::vector<CCenter*> row;
    for (int i = 0; i < 4; ++i)
        row.push_back(g.AddAtom(6, 4, 0, -1.0 + i, 2.0, 1.0));
    for (CCenter* pAtom : row)
        pAtom->AddChild(m_pPeptide);
    CCFDList features;
    const double p[] = {0, 0, 0};
    features.Add(kHydrophobe, 0, p, 1, 1, 5, 5);
    features.Add(kHydrophobe, 0, p, 1, 1, 5, 5);
    EXPECT_EQ(Run(features, {m_pC1, m_pC2}), 0);
    // Candidates: O1, O2 (within 5 A of C1) and the row.  O1 (0,3,0) lies 1.41 A
    // from row atoms 1 (0,2,1): the most crowded atoms go first, one by one.
    std::vector<const CCFD*> volumes;
    // Starts at 2 because the two hydrophobes are added before the excluded volumes.
    for (int k = 2; k < AddedFeatures(); ++k)
        volumes.push_back(&Feature(k));
    ASSERT_FALSE(volumes.empty());
    for (const CCFD* pVolume : volumes) {
        EXPECT_EQ(pVolume->m_kind, 0xC0000000u);
        EXPECT_DOUBLE_EQ(pVolume->m_radius, 1.5);
        EXPECT_EQ(pVolume->m_alignState, 1);
    }
    for (size_t a = 0; a < volumes.size(); ++a)
        for (size_t b = a + 1; b < volumes.size(); ++b) {
            double pa[3], pb[3];
            volumes[a]->GetOwnPosition(pa);
            volumes[b]->GetOwnPosition(pb);
            const double d2 = (pa[0] - pb[0]) * (pa[0] - pb[0]) +
                              (pa[1] - pb[1]) * (pa[1] - pb[1]) + (pa[2] - pb[2]) * (pa[2] - pb[2]);
            // The limit is 1.65 squared. Direct neighbours in the row have a squared distance of 1
            // and are too close, while every second atom has 4 and may stay.
            EXPECT_GE(d2, 2.7225);
        }
    // The middle row atom (three close neighbours) goes first, then the row's
    // end atom that the grid walk meets before its neighbour.  What is left
    // keeps the walk's order: cells by z, y, x, the last filed atom first.
    const double expected[][3] = {{0, -3, 0}, {1, 2, 1}, {-1, 2, 1}, {0, 3, 0}};
    // Six candidates less two removals. The row atom at x = 0 has three close neighbours, two in
    // the row and O1 at a squared distance of 2, and goes first. Only the pair at x = 1 and x = 2
    // is then too close, and the latter goes.
    ASSERT_EQ(volumes.size(), 4u);
    for (size_t k = 0; k < volumes.size(); ++k) {
        double q[3];
        volumes[k]->GetOwnPosition(q);
        EXPECT_EQ(q[0], expected[k][0]) << k;
        EXPECT_EQ(q[1], expected[k][1]) << k;
        EXPECT_EQ(q[2], expected[k][2]) << k;
    }
    // Numbering runs on from the hydrophobes, which took cfd1 and cfd2 with attributes 0 and 1.
    EXPECT_EQ(volumes.front()->m_name, "cfd3");
    EXPECT_EQ(volumes.front()->m_attribute, 2);
    EXPECT_EQ(volumes.back()->m_name, "cfd6");
    EXPECT_EQ(volumes.back()->m_attribute, 5);
}

namespace {
// The thinning as a plain recount of every close pair each round.
std::vector<int> RecountThinning(const std::vector<std::array<double, 3>>& points)
{
    // Holds indices into points, not the points. Erasing keeps the order, so the result is always
    // ascending.
    std::vector<int> kept(points.size());
    for (size_t k = 0; k < kept.size(); ++k)
        kept[k] = static_cast<int>(k);
    while (kept.size() > 1) {
        std::vector<int> counts(kept.size(), 0);
        int chosen = -1, most = 0;
        for (size_t i = 0; i < kept.size(); ++i)
            for (size_t j = i + 1; j < kept.size(); ++j) {
                const auto& a = points[kept[i]];
                const auto& b = points[kept[j]];
                const double d2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                  (a[2] - b[2]) * (a[2] - b[2]);
                if (d2 >= 2.7225)
                    continue;
                // Only a strictly higher count replaces the choice, so among equals the first to
                // reach the top count in this scan wins. For a lone close pair that is the point
                // with the lower index. Counting i before j is part of this tie rule.
                if (++counts[i] > most) {
                    most = counts[i];
                    chosen = static_cast<int>(i);
                }
                if (++counts[j] > most) {
                    most = counts[j];
                    chosen = static_cast<int>(j);
                }
            }
        // No close pair is left. Since every other round erases one point, the loop must end.
        if (chosen < 0)
            break;
        kept.erase(kept.begin() + chosen);
    }
    return kept;
}
} // namespace

TEST_F(PharmacophoreModelTest, GivenGridBoundsDecideWhichCellsAreSearched)
{
    GetPreferences().m_pharmaOptions = 0x10;
    // A receptor carbon 4.5 A from C1, within the excluded-volume reach: on
    // the atoms' own grid its cell is next to C1's; on the grid of a box from
    // x = -7.62 (cells from x = -8.25 once padded) it lies two cells away and
    // is not searched.
    CCenter* pAside = m_molecule.m_geometry.AddAtom(6, 4, 0, -4.5, 0, 0);
    pAside->AddChild(m_pPeptide);
    CCFDList features;
    const double p[] = {0, 0, 0};
    features.Add(kHydrophobe, 0, p, 1, 1, 5, 5);
    auto volumesAside = [this] {
        int count = 0;
        for (int k = 0; k < AddedFeatures(); ++k) {
            double q[3];
            Feature(k).GetOwnPosition(q);
            // The aside carbon is known by its exact x of -4.5, which no other atom here has.
            // Features of both builds are counted, so the 1 expected at the end comes from the
            // second build alone.
            count += Feature(k).m_kind == 0xC0000000u && q[0] == -4.5 ? 1 : 0;
        }
        return count;
    };
    // The box still contains the aside carbon, so it is missed because of its cell and not because
    // it lies outside.
    const double bounds[] = {-7.62, -5, -5, 5, 5, 10};
    m_selection = {m_pC1, m_pC2};
    (void)BuildPharmacophoreModel(m_molecule, features, m_selection, m_partners, m_message, bounds);
    EXPECT_EQ(volumesAside(), 0);
    m_selection = {m_pC1, m_pC2};
    (void)BuildPharmacophoreModel(m_molecule, features, m_selection, m_partners, m_message);
    EXPECT_EQ(volumesAside(), 1);
}

TEST(ThinExcludedVolumeCandidates, KeepsWhatARecountOfEveryRoundKeeps)
{
    // Clusters of several densities, on a lattice (many equal counts and ties)
    // and at random.
    uint32_t seed = 12345;
    // A fixed seed gives the same points on every run. The unsigned product wraps modulo 2^32, and
    // the upper 24 bits divided by 2^24 give values from 0 up to but not including 1.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<std::array<double, 3>> points;
        const int n = 2 + trial * 3;
        const double extent = 1.0 + (trial % 5);
        for (int k = 0; k < n; ++k) {
            // Even trials fill a lattice of spacing 1, four by four per layer, where squared
            // distances 1 and 2 are close and 3 is not. Odd trials scatter points in a cube with
            // an edge of 1 to 5, from dense to loose.
            if (trial % 2 == 0)
                points.push_back({double(k % 4), double((k / 4) % 4), double(k / 16)});
            else
                points.push_back({extent * next(), extent * next(), extent * next()});
        }
        EXPECT_EQ(ThinExcludedVolumeCandidates(points), RecountThinning(points))
            << "trial " << trial;
    }
}
