#include "core/tools/ToolPicks.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/model/ChangeBits.h"
#include "core/molecule/Molecule.h"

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
