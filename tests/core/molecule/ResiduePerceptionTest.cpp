/*
 * Grows residues over a hand-built triglycine and checks that GrowPeptides finds three glycines,
 * ties them to the right atoms, adds nothing on a second run and leaves a water molecule alone.
 * BuildTriglycine returns the backbone atoms in chain order, which the first test compares with
 * the residues in m_metas by index.
 */
#include "core/molecule/ResiduePerception.h"

#include "../model/GeometryFixture.h"
#include "core/model/Peptide.h"

#include <gtest/gtest.h>

namespace {

struct CBackbone
{
    CCenter* pN = nullptr;
    CCenter* pCA = nullptr;
    CCenter* pC = nullptr;
};

// H-(NH-CH2-CO)3-OH: three glycine units, each with explicit hydrogens.
std::vector<CBackbone> BuildTriglycine(CGeometry& g)
{
    std::vector<CBackbone> units;
    CCenter* pPreviousC = nullptr;
    for (int k = 0; k < 3; ++k) {
        // Units stand 4 apart along x, so the last carbonyl carbon is at 4 * 2 + 2 = 10 and the
        // closing hydroxyl oxygen follows at 11.
        const double x = 4.0 * k;
        CBackbone unit;
        unit.pN = AddTestAtom(g, "N", 7, x);
        AddTestBond(g, unit.pN, AddTestAtom(g, "H", 1, x, 1.0));
        unit.pCA = AddTestAtom(g, "CA", 6, x + 1.0);
        AddTestBond(g, unit.pN, unit.pCA);
        AddTestBond(g, unit.pCA, AddTestAtom(g, "HA", 1, x + 1.0, -1.0));
        AddTestBond(g, unit.pCA, AddTestAtom(g, "HA2", 1, x + 1.0, 1.0));
        unit.pC = AddTestAtom(g, "C", 6, x + 2.0);
        AddTestBond(g, unit.pCA, unit.pC);
        AddTestBond(g, unit.pC, AddTestAtom(g, "O", 8, x + 2.0, 1.2), CLink::kDouble);
        // Joins the unit to the one before; the first has none, so its nitrogen takes a second
        // hydrogen instead.
        if (pPreviousC)
            AddTestBond(g, pPreviousC, unit.pN);
        else
            AddTestBond(g, unit.pN, AddTestAtom(g, "H", 1, x - 1.0));
        pPreviousC = unit.pC;
        units.push_back(unit);
    }
    CCenter* pO = AddTestAtom(g, "O", 8, 11.0);
    AddTestBond(g, pPreviousC, pO);
    AddTestBond(g, pO, AddTestAtom(g, "H", 1, 12.0));
    g.RenumberSegments();
    return units;
}

} // namespace

TEST(GrowPeptides, EachGlycineUnitGetsOneNumberedResidue)
{
    CGeometry g;
    const std::vector<CBackbone> units = BuildTriglycine(g);

    ASSERT_EQ(GrowPeptides(g), 3);

    ASSERT_EQ(g.m_metas.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(g.m_metas[k]->IsClass(QV_PEPTIDE));
        auto* pPeptide = static_cast<CPeptide*>(g.m_metas[k].get());
        EXPECT_EQ(pPeptide->m_name, "GLY" + std::to_string(k + 1));
        EXPECT_EQ(pPeptide->m_residueName, "GLY");
        EXPECT_EQ(pPeptide->m_nitrogen, units[k].pN);
        EXPECT_EQ(pPeptide->m_alphaCarbon, units[k].pCA);
        EXPECT_EQ(pPeptide->m_carbonylCarbon, units[k].pC);
        EXPECT_EQ(pPeptide->NumberOfChildren(), 0u);
        // N, H, CA, HA, HA2, C and O make seven. The count also holds at both ends, so the extra
        // hydrogen of the first unit and the closing OH of the last are not part of a residue.
        EXPECT_EQ(pPeptide->NumberOfParents(), 7u);
        for (const CCenter* pAtom : {units[k].pN, units[k].pCA, units[k].pC}) {
            EXPECT_TRUE(pPeptide->IsChildOf(pAtom));
            EXPECT_EQ(pAtom->FindChildOfClass(static_cast<uint32_t>(QV_PEPTIDE), 0), pPeptide);
        }
    }
}

TEST(GrowPeptides, ASecondRunAddsNothing)
{
    CGeometry g;
    BuildTriglycine(g);
    ASSERT_EQ(GrowPeptides(g), 3);
    // Units that already carry a residue must not be counted or added again.
    EXPECT_EQ(GrowPeptides(g), 0);
    EXPECT_EQ(g.m_metas.size(), 3u);
}

TEST(GrowPeptides, NoTemplateMatchLeavesTheStructureAlone)
{
    CGeometry g;
    CCenter* pO = AddTestAtom(g, "O1", 8, 0.0);
    AddTestBond(g, pO, AddTestAtom(g, "H1", 1, 1.0));
    AddTestBond(g, pO, AddTestAtom(g, "H2", 1, -0.3, 0.9));
    g.RenumberSegments();
    EXPECT_EQ(GrowPeptides(g), 0);
    EXPECT_EQ(GrowNucleotides(g), 0);
    EXPECT_TRUE(g.m_metas.empty());
}
