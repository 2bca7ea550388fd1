#include "core/compute/AlignPicks.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/StatusMessage.h"
#include "core/storage/Preferences.h"

#include <gtest/gtest.h>

namespace {

uint64_t Click(CGeometry& g, CEntity* pEntity, bool similarity)
{
    CPickBufferBuilder builder;
    if (pEntity)
        builder.Hit(*pEntity, 5);
    return similarity ? SimilarityCenterPick(g, builder.Buffer(), builder.Hits())
                      : AlignPick(g, builder.Buffer(), builder.Hits());
}

} // namespace

TEST(AlignPick, AnAtomClickTogglesItsAlignmentSelection)
{
    ASSERT_EQ(GetPreferences().m_alignOptions & 0xC, 0x4u);
    CGeometry g;
    CCenter* pC = AddTestAtom(g, "C1", 6, 0.0);
    EXPECT_EQ(Click(g, pC, false), 0x400000u);
    EXPECT_EQ(pC->m_alignSelection[0], 1);
    EXPECT_NE(g.GetModified() & 0x400000, 0u);
    CStatusMessage status;
    AlignPrompt(status, g.m_stack);
    EXPECT_EQ(status.m_text, "Select Atoms.");
    EXPECT_EQ(status.m_info, "Atom \"C1\" is selected.");

    EXPECT_EQ(Click(g, pC, false), 0x400000u);
    EXPECT_EQ(pC->m_alignSelection[0], 0);
    EXPECT_EQ(Click(g, nullptr, false), 0u);
    EXPECT_EQ(g.m_stack.Count(), 0);
}

TEST(SimilarityCenterPick, HydrogensAreRefused)
{
    CGeometry g;
    CCenter* pH = AddTestAtom(g, "H1", 1, 0.0);
    CCenter* pO = AddTestAtom(g, "O1", 8, 1.0);
    EXPECT_EQ(Click(g, pH, true), 0u);
    EXPECT_EQ(pH->m_alignSelection[1], 0);
    EXPECT_EQ(Click(g, pO, true), CHANGE_MATCHES);
    EXPECT_EQ(pO->m_alignSelection[1], 1);
    EXPECT_EQ(pO->m_alignSelection[0], 0);
}
