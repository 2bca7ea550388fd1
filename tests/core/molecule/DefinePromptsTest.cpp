/*
 * Checks the texts that guide a user through picking atoms for a point, plane, ligand point or
 * CFD. Each prompt function reads the pick stack, removes picks its tool cannot use, and writes
 * the instruction to m_text and the progress to m_info. The stack is thus both input and output,
 * so the order of prompt calls within a test matters. The fixture supplies six nitrogens, N1 to
 * N6, and one bond between the first two.
 */
#include "core/molecule/DefinePrompts.h"

#include "../model/GeometryFixture.h"
#include "core/model/CFD.h"
#include "core/model/StatusMessage.h"

#include <gtest/gtest.h>

namespace {

class CDefinePromptTest : public ::testing::Test
{
protected:
    CDefinePromptTest()
    {
        for (int i = 0; i < 6; ++i)
            m_atoms.push_back(AddTestAtom(m_geometry, "N" + std::to_string(i + 1), 7, 1.5 * i));
        m_pBond = AddTestBond(m_geometry, m_atoms[0], m_atoms[1]);
    }

    // Adds to whatever is already picked, so a test that wants exactly these atoms must unpick
    // first.
    void Pick(int count)
    {
        for (int i = 0; i < count; ++i)
            m_geometry.m_stack.Push(m_atoms[static_cast<size_t>(i)]);
    }

    CGeometry m_geometry;
    std::vector<CCenter*> m_atoms;
    CLink* m_pBond = nullptr;
    CStatusMessage m_status;
};

} // namespace

TEST_F(CDefinePromptTest, PointListsTheLastFourLabels)
{
    struct Case
    {
        int picks;
        std::string line;
    };
    // Up to four labels are shown in full. From the fifth pick on, leading dots stand for the
    // older ones: five picks show N2 to N5.
    const Case cases[] = {{1, "Point(N1... )"},
                          {2, "Point(N1,N2... )"},
                          {4, "Point(N1,N2,N3,N4... )"},
                          {5, "Point(...N2,N3,N4,N5... )"},
                          {6, "Point(...N3,N4,N5,N6... )"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picks);
        m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        Pick(c.picks);
        PointPrompt(m_status, m_geometry.m_stack);
        EXPECT_EQ(m_status.m_info, c.line);
    }
}

TEST_F(CDefinePromptTest, PointPrunesABondPickedInAnotherTool)
{
    m_geometry.m_stack.Push(m_pBond);
    PointPrompt(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    // Pruning must reset the bond's own pick mark as well, or it would still count as picked while
    // missing from the stack.
    EXPECT_EQ(m_pBond->m_pick, 0);
    EXPECT_EQ(m_status.m_text, "Select atoms. Repeat to terminate.");
    EXPECT_EQ(m_status.m_info, "Define Point");
}

TEST_F(CDefinePromptTest, PlaneKeepsTheFirstThreeAtoms)
{
    PlanePrompt(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_text, "Select three atoms.");
    EXPECT_EQ(m_status.m_info, "");

    Pick(1);
    PlanePrompt(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_info, "Plane(N1, , )");
    m_geometry.m_stack.Push(m_atoms[1]);
    PlanePrompt(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_info, "Plane(N1,N2, )");

    m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    Pick(4);
    PlanePrompt(m_status, m_geometry.m_stack);
    // The fourth atom is dropped and the first three stay, the opposite of the point prompt, which
    // shows the latest picks.
    EXPECT_EQ(m_geometry.m_stack.Count(), 3);
    EXPECT_EQ(m_atoms[3]->m_pick, 0);
    EXPECT_EQ(m_status.m_info, "Plane(N1,N2,N3)");
}

TEST_F(CDefinePromptTest, LigandPointAndCfdListOnlyAtoms)
{
    CCFD* pFeature = m_geometry.AddCFD(1);
    m_geometry.m_stack.Push(pFeature);
    Pick(3);
    CFDPrompt(m_status, m_geometry.m_stack);
    // The CFD prompt leaves the feature on the stack and merely omits it from the list; the ligand
    // prompt below removes it, so 4 picks become 3. Hence the CFD prompt has to run first.
    EXPECT_EQ(m_geometry.m_stack.Count(), 4);
    EXPECT_EQ(m_status.m_info, "CFD(N1,N2,N3... )");

    LigandPointPrompt(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_geometry.m_stack.Count(), 3);
    EXPECT_EQ(m_status.m_info, "Ligand(N1,N2,N3... )");

    m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    CFDPrompt(m_status, m_geometry.m_stack);
    EXPECT_EQ(m_status.m_info, "Define CFD");
}
