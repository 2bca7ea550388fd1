#include "core/tools/ToolPicks.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/ToolModes.h"
#include "core/model/Vector.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/IsoSurface.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

class CViewPickTest : public ::testing::Test
{
protected:
    CViewPickTest()
    {
        CGeometry& g = m_molecule.m_geometry;
        m_pC1 = AddTestAtom(g, "C1", 6, 0.0);
        m_pC2 = AddTestAtom(g, "C2", 6, 1.5);
        m_pC3 = AddTestAtom(g, "C3", 6, 6.0);
        m_pBond = AddTestBond(g, m_pC1, m_pC2);
        g.RenumberSegments();
    }

    uint64_t Click(CEntity* pEntity, uint32_t flags = 0)
    {
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, flags);
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return ViewPick(m_molecule.m_geometry, builder.Buffer(), builder.Hits());
    }

    const CPickStack& Stack() const { return m_molecule.m_geometry.m_stack; }

    CMolecule m_molecule{"path", "name"};
    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CCenter* m_pC3 = nullptr;
    CLink* m_pBond = nullptr;
};

} // namespace

TEST_F(CViewPickTest, APlainClickReplacesOrClearsTheSelection)
{
    EXPECT_EQ(Click(m_pC1), 1024u);
    EXPECT_EQ(Click(m_pC3), 1024u);
    ASSERT_EQ(Stack().Count(), 1);
    EXPECT_EQ(Stack().Entity(1), m_pC3);
    EXPECT_EQ(m_pC1->m_pick, 0);
    EXPECT_EQ(Click(m_pC3), 1024u);
    EXPECT_EQ(Stack().Count(), 0);
    EXPECT_EQ(Click(nullptr), 0u);
}

TEST_F(CViewPickTest, ModifierKeysToggleOrPickTheFragment)
{
    Click(m_pC1);
    Click(m_pC3, kClickControl);
    EXPECT_EQ(Stack().Count(), 2);
    Click(m_pC1, kClickControl);
    ASSERT_EQ(Stack().Count(), 1);
    EXPECT_EQ(Stack().Entity(1), m_pC3);

    Click(m_pC1, kClickAlt);
    EXPECT_EQ(m_pC3->m_pick, 0);
    EXPECT_EQ(m_pC1->m_pick, 1);
    EXPECT_EQ(m_pC2->m_pick, 1);
    EXPECT_EQ(m_pBond->m_pick, 1);
}

TEST_F(CViewPickTest, ShiftAddsThePathAndSurfacesGoToTheGraphics)
{
    Click(m_pC1);
    EXPECT_EQ(Click(m_pC2, kClickShift), 1024u);
    EXPECT_EQ(m_pBond->m_pick, 1);
    EXPECT_EQ(m_pC2->m_pick, 1);
    EXPECT_EQ(Click(m_pC2, kClickShift), 1024u);
    EXPECT_EQ(m_pC2->m_pick, 0);

    // A plain click on part 3 of a surface, through the molecule's dispatch.
    CSurface* pSurface = m_molecule.m_graphics.Add(std::make_unique<CIsoSurface>("Surface1"));
    pSurface->m_pickedValue = 1.5;
    m_molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    CPickBufferBuilder builder;
    builder.Record({0, 1, 2, static_cast<uint32_t>(QV_SURFACE), 0, pSurface->SelectionHandle(), 3},
                   5);
    CMsgStack messages;
    EXPECT_NE(m_molecule.Pick(builder.Buffer(), builder.Hits(), messages) & 1024u, 0u);
    ASSERT_EQ(Stack().Count(), 1);
    EXPECT_EQ(Stack().Entity(1), pSurface);
    EXPECT_EQ(pSurface->m_pickedPart, 3);
    EXPECT_EQ(pSurface->m_pickedValue, std::numeric_limits<double>::infinity());

    // Empty space clears a picked surface, not a picked atom.
    EXPECT_EQ(Click(nullptr), 1024u);
    EXPECT_EQ(Stack().Count(), 0);
    Click(m_pC3);
    EXPECT_EQ(Click(nullptr), 0u);
    EXPECT_EQ(Stack().Count(), 1);
}

TEST(CVector, OrderAndComponents)
{
    CVector v(1, 2, 3);
    EXPECT_TRUE(v < CVector(1, 2, 4));
    EXPECT_FALSE(v < CVector(1, 2, 3));
    EXPECT_TRUE(CVector(1, 2, 9) < CVector(1, 3, 0));
    EXPECT_FALSE(CVector(2, 0, 0) < v);
    v.Set(4, 5, 6);
    EXPECT_EQ(v[0] + v[1] * 10 + v[2] * 100, 654.0);
    EXPECT_DEATH(v[3], "Vector.*false");
}

TEST(DeleteFragmentsBelowFormula, FragmentsShortOfAnElementGo)
{
    CGeometry g;
    for (int k = 0; k < 2; ++k) {
        CCenter* pO = AddTestAtom(g, "O" + std::to_string(k + 1), 8, 5.0 * k);
        AddTestBond(g, pO, AddTestAtom(g, "H", 1, 5.0 * k + 1.0));
    }
    AddTestAtom(g, "C1", 6, 20.0);
    g.RenumberSegments();
    std::array<int, 104> counts{};
    counts[8] = 1;

    EXPECT_EQ(DeleteFragmentsBelowFormula(g, counts), 1);
    EXPECT_EQ(g.FindEntity("C1"), nullptr);
    EXPECT_NE(g.FindEntity("O1"), nullptr);
    EXPECT_NE(g.FindEntity("O2"), nullptr);
}
