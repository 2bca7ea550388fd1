/*
 * Builds short peptide chains, caps their open ends with TerminatePeptides and checks the
 * chemistry and geometry that result. The second argument picks the cap of the carboxyl end (1
 * acid, 0 carboxylate) and the third that of the amino end (1 amine, 0 ammonium); the other values
 * tried leave the end open. The fixture builds each chain and then clears the structure-change
 * flag, so a flag found set later comes from the capping. Bonded atoms are looked up again after
 * the call, since capping changes what is attached to the ends.
 */
#include "core/builder/TerminatePeptides.h"

#include "ResidueFixture.h"
#include "core/builder/AddPeptide.h"
#include "core/model/ChangeBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The ideal tetrahedral angle in degrees, arccos(-1/3).
constexpr double kTetrahedral = 109.4712;

// m_state is declared before m_geometry, so it is constructed first and destroyed last; keep that
// order when adding members.
class CTerminatePeptidesTest : public ::testing::Test
{
protected:
    // A chain built from the sequence in empty space; its residues.
    std::vector<CPeptide*> Chain(const std::string& sequence, const double* pPlace = nullptr)
    {
        // EXPECT is used because a fatal ASSERT cannot appear in a function that returns a value;
        // a failed build is recorded and the test goes on.
        CMsgStack messages;
        EXPECT_EQ(AddPeptideSequence(m_geometry, nullptr, nullptr, pPlace, sequence, messages), 1);
        // Building a chain changes the structure too; without this reset the later checks of
        // CHANGE_STRUCTURE could not tell whether capping did anything.
        m_geometry.ClearModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        return Peptides(m_geometry);
    }

    // The atoms bonded to the atom, free valences included.
    static std::vector<CCenter*> Neighbours(const CCenter& atom)
    {
        std::vector<CCenter*> neighbours;
        atom.GetNeighbors(neighbours);
        return neighbours;
    }

    static CCenter* CarbonylOxygen(const CPeptide& residue) { return residue.m_carbonylOxygen; }

    // The atom bonded to the carbonyl carbon that is neither CA nor O.
    static CCenter* CarboxylEnd(const CPeptide& residue)
    {
        // Found by elimination, so the same search works whatever the end carries: the free
        // valence of an open chain or the oxygen of a capped one. The result is null if the carbon
        // has no further neighbour.
        for (CCenter* pAtom : Neighbours(*residue.m_carbonylCarbon)) {
            if (pAtom != residue.m_alphaCarbon && pAtom != residue.m_carbonylOxygen)
                return pAtom;
        }
        return nullptr;
    }

    static std::vector<CCenter*> HydrogensOf(const CCenter& atom)
    {
        std::vector<CCenter*> hydrogens;
        for (CCenter* pAtom : Neighbours(atom)) {
            // The element alone is not enough, because an atom of element 1 can be marked as a
            // free valence, as a later test does by setting m_freeValence.
            if (pAtom->m_element == 1 && !pAtom->IsFreeValence())
                hydrogens.push_back(pAtom);
        }
        return hydrogens;
    }

    CResidueStateScope m_state;
    CGeometry m_geometry;
};

TEST_F(CTerminatePeptidesTest, AnAcidAndAnAmineCapTheChainEnds)
{
    const std::vector<CPeptide*> chain = Chain("gly-ala");
    const size_t atoms = m_geometry.m_atoms.size();
    const CVec3 innerNitrogen = PositionOf(*chain[1]->m_nitrogen);
    TerminatePeptides(m_geometry, 1, 1);

    EXPECT_EQ(CountFreeValences(m_geometry), 0);
    // The open valence at each end gives way to an oxygen or a hydrogen one for one, so the total
    // grows only by the hydrogen placed on the new oxygen.
    EXPECT_EQ(m_geometry.m_atoms.size(), atoms + 1) << "only the acid's hydrogen is new";
    const CPeptide& last = *chain[1];
    CCenter* pHydroxyl = CarboxylEnd(last);
    ASSERT_NE(pHydroxyl, nullptr);
    EXPECT_EQ(pHydroxyl->m_element, 8);
    EXPECT_EQ(pHydroxyl->m_hybrid, 4);
    EXPECT_EQ(last.m_carbonylCarbon->FindLinkTo(pHydroxyl)->m_bondType, CLink::kSingle);
    const std::vector<CCenter*> acidHydrogens = HydrogensOf(*pHydroxyl);
    ASSERT_EQ(acidHydrogens.size(), 1u);
    const CCenter& acidHydrogen = *acidHydrogens.front();
    EXPECT_NEAR(AngleDegrees(*last.m_carbonylCarbon, *pHydroxyl, acidHydrogen), kTetrahedral, 1e-3);
    // A torsion of 0 puts the acid hydrogen on the same side of the C-O bond as the carbonyl
    // oxygen.
    EXPECT_NEAR(TorsionDegrees(*CarbonylOxygen(last), *last.m_carbonylCarbon, *pHydroxyl,
                               acidHydrogen),
                0.0, 1e-3);
    EXPECT_EQ(acidHydrogen.m_segment, pHydroxyl->m_segment);

    const CPeptide& first = *chain[0];
    EXPECT_EQ(first.m_nitrogen->m_hybrid, 4);
    // The amide hydrogen that the residue already had, plus the one that closes the open valence.
    EXPECT_EQ(HydrogensOf(*first.m_nitrogen).size(), 2u);
    // The inner residues are untouched.
    EXPECT_NEAR(Length(PositionOf(*chain[1]->m_nitrogen) - innerNitrogen), 0.0, 1e-12);
    EXPECT_NE(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}

TEST_F(CTerminatePeptidesTest, ACarboxylateAndAnAmmoniumCapTheChainEnds)
{
    const std::vector<CPeptide*> chain = Chain("ala-gly");
    // Remembered before capping, so that the old hydrogen can be told apart from the two new ones
    // afterwards.
    const CCenter* pAmide = BondedOfElement(*chain[0]->m_nitrogen, 1);
    ASSERT_NE(pAmide, nullptr);
    TerminatePeptides(m_geometry, 0, 0);

    const CPeptide& last = *chain[1];
    CCenter* pOxygen = CarboxylEnd(last);
    ASSERT_NE(pOxygen, nullptr);
    EXPECT_EQ(pOxygen->m_element, 8);
    // Both carbon-oxygen bonds must become aromatic and equally long: the old double bond changes
    // along with the new one, so neither oxygen stands out.
    EXPECT_EQ(last.m_carbonylCarbon->FindLinkTo(pOxygen)->m_bondType, CLink::kAromatic);
    EXPECT_EQ(last.m_carbonylCarbon->FindLinkTo(CarbonylOxygen(last))->m_bondType,
              CLink::kAromatic);
    EXPECT_TRUE(HydrogensOf(*pOxygen).empty());
    EXPECT_NEAR(Distance(*pOxygen, *last.m_carbonylCarbon),
                Distance(*CarbonylOxygen(last), *last.m_carbonylCarbon), 1e-9);

    const CCenter& nitrogen = *chain[0]->m_nitrogen;
    std::vector<CCenter*> hydrogens = HydrogensOf(nitrogen);
    ASSERT_EQ(hydrogens.size(), 3u);
    EXPECT_EQ(nitrogen.m_hybrid, 4);
    // The two new hydrogens lie on either side of the plane of the
    // nitrogen's two other neighbours, equally far from the nitrogen.
    hydrogens.erase(std::find(hydrogens.begin(), hydrogens.end(), pAmide));
    // Puts the old amide hydrogen at index 0, so that indices 1 and 2 below are the two new
    // hydrogens whatever order the neighbours came in.
    hydrogens.insert(hydrogens.begin(), const_cast<CCenter*>(pAmide));
    // The normal of the plane through the amide hydrogen, the nitrogen and CA. The sign of a dot
    // product with it tells the side of the plane, so hydrogens on opposite sides, say 0.8 and
    // -0.8, give a negative product.
    const CVec3 normal = Cross(PositionOf(*pAmide) - PositionOf(nitrogen),
                               PositionOf(*chain[0]->m_alphaCarbon) - PositionOf(nitrogen));
    const double side1 = Dot(PositionOf(*hydrogens[1]) - PositionOf(nitrogen), normal);
    const double side2 = Dot(PositionOf(*hydrogens[2]) - PositionOf(nitrogen), normal);
    EXPECT_LT(side1 * side2, 0.0);
    EXPECT_NEAR(Distance(*hydrogens[1], nitrogen), Distance(*hydrogens[2], nitrogen), 1e-9);
    EXPECT_NEAR(AngleDegrees(*hydrogens[1], nitrogen, *hydrogens[2]), kTetrahedral, 1e-3);
    // The ammonium nitrogen carries +1 and the carboxylate's new oxygen -1;
    // the hydrogens and the old carbonyl oxygen stay uncharged.
    for (const CCenter* pHydrogen : hydrogens)
        EXPECT_FALSE(pHydrogen->IsFormalChargeSet());
    EXPECT_EQ(nitrogen.FormalChargeValue(), 1.0);
    EXPECT_EQ(pOxygen->FormalChargeValue(), -1.0);
    EXPECT_FALSE(CarbonylOxygen(last)->IsFormalChargeSet());
    // With those charges the ends are complete: filling the valences, as
    // the minimiser does first, adds nothing.
    EXPECT_EQ(m_geometry.FillValences(false), 0);
}

TEST_F(CTerminatePeptidesTest, OtherChoicesLeaveTheirEndsOpen)
{
    // Only 0 and 1 select a cap. The first two rows leave one end open each, the third leaves both
    // open.
    const struct
    {
        int c;
        int n;
        bool carboxylOpen;
        bool aminoOpen;
    } cases[] = {{2, 1, true, false}, {1, -1, false, true}, {7, 2, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c << ", " << c.n);
        // Drops the chain of the previous row, so that front() and back() are the ends of the one
        // chain just built.
        m_geometry.Clear();
        const std::vector<CPeptide*> chain = Chain("gly-gly");
        TerminatePeptides(m_geometry, c.c, c.n);
        EXPECT_EQ(FreeValencesOf(*chain.back()->m_carbonylCarbon).size(), c.carboxylOpen ? 1u : 0u);
        EXPECT_EQ(FreeValencesOf(*chain.front()->m_nitrogen).size(), c.aminoOpen ? 1u : 0u);
        // One capped end is enough to raise the flag; only the last row, where nothing is capped,
        // must leave it clear.
        EXPECT_EQ((m_geometry.GetModified() & CHANGE_STRUCTURE) != 0,
                  !(c.carboxylOpen && c.aminoOpen));
    }
}

TEST_F(CTerminatePeptidesTest, AnEndWithFewerThanTwoOtherNeighboursStaysOpen)
{
    const std::vector<CPeptide*> chain = Chain("ala");
    // The amide hydrogen made a second free valence.
    BondedOfElement(*chain[0]->m_nitrogen, 1)->m_freeValence = 1;
    ASSERT_EQ(FreeValencesOf(*chain[0]->m_nitrogen).size(), 2u);
    // With two free valences the nitrogen has just CA as a real neighbour, too few to place a cap
    // from. The -1 keeps the carboxyl end out of it, so the whole call must change nothing.
    TerminatePeptides(m_geometry, -1, 1);
    EXPECT_EQ(FreeValencesOf(*chain[0]->m_nitrogen).size(), 2u);
    EXPECT_NE(chain[0]->m_nitrogen->m_hybrid, 4);
    EXPECT_EQ(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}

TEST_F(CTerminatePeptidesTest, CappedEndsAreSkippedAndEveryChainIsCapped)
{
    Chain("gly-ser");
    const double away[3] = {20.0, 0.0, 0.0};
    Chain("ala", away);
    // Two separate chains with two open ends each; the second was placed 20 units away along x.
    EXPECT_EQ(CountFreeValences(m_geometry), 4);
    EXPECT_EQ(TerminatePeptides(m_geometry, 1, 0), static_cast<int>(m_geometry.m_metas.size()));
    EXPECT_EQ(CountFreeValences(m_geometry), 0);

    // A second call finds nothing open and changes nothing.
    m_geometry.ClearModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    // The choices are swapped against the first call, so an end wrongly capped again would turn
    // acid into carboxylate or ammonium into amine and show up in the written bytes.
    TerminatePeptides(m_geometry, 0, 1);
    EXPECT_EQ(WrittenForm(m_geometry), before);
    EXPECT_EQ(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}

} // namespace
