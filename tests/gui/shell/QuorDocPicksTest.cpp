#include "gui/shell/QuorDoc.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/model/Molecule.h"
#include "gui/shell/QuorSession.h"

namespace {

class CQuorDocPicksTest : public ::testing::Test
{
protected:
    CQuorDocPicksTest() { g_pSession = &m_session; }
    ~CQuorDocPicksTest() override
    {
        m_session.CloseAll();
        g_pSession = nullptr;
    }

    CMolecule* Water(CQuorDoc& document, const std::string& name, bool focus)
    {
        CMolecule* pMolecule = document.NewMolecule(-1, name, focus);
        CStream text;
        EXPECT_TRUE(text.OpenMemory());
        EXPECT_TRUE(text.WriteText(kWaterXyz));
        text.Rewind();
        CMsgStack messages;
        EXPECT_TRUE(pMolecule->ReadXYZ(text, messages));
        return pMolecule;
    }

    CConfigHomeGuard m_config;
    CQuorSession m_session;
};

TEST_F(CQuorDocPicksTest, ZoomMovesAllMoleculesWithTheFocusOrOnlyTheFocus)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Water(*pDocument, "a", true);
    CMolecule* pOther = Water(*pDocument, "b", false);
    pFocus->Translate(2.0, 4.0);
    pOther->Translate(-1.0, 0.0);
    pDocument->m_coupled = 1;
    pDocument->ScaleMolecules(2.0);
    // Every molecule moves by (-fx/2, -fy/2) = (-1, -2).
    EXPECT_NEAR(pFocus->m_translation[0], 1.0, 1e-12);
    EXPECT_NEAR(pFocus->m_translation[1], 2.0, 1e-12);
    EXPECT_NEAR(pOther->m_translation[0], -2.0, 1e-12);
    EXPECT_NEAR(pOther->m_translation[1], -2.0, 1e-12);
    pDocument->m_coupled = 0;
    pDocument->ScaleMolecules(2.0);
    EXPECT_NEAR(pFocus->m_translation[0], 0.5, 1e-12);
    EXPECT_NEAR(pFocus->m_translation[1], 1.0, 1e-12);
    EXPECT_NEAR(pOther->m_translation[0], -2.0, 1e-12);
}

TEST_F(CQuorDocPicksTest, MovesActOnEveryMoleculeWhenCoupledElseOnTheFocus)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Water(*pDocument, "a", true);
    CMolecule* pOther = Water(*pDocument, "b", false);
    for (int coupled : {1, 0}) {
        SCOPED_TRACE(coupled);
        pDocument->m_coupled = coupled;
        const double before = pOther->m_translation[0];
        pDocument->TranslateMolecules(1.0, 0.0);
        EXPECT_NEAR(pOther->m_translation[0] - before, coupled ? 1.0 : 0.0, 1e-12);
    }
    EXPECT_NEAR(pFocus->m_translation[0], 2.0, 1e-12);
}

TEST_F(CQuorDocPicksTest, MovesWithoutFocusChangeNothing)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = Water(*pDocument, "a", false);
    pDocument->SetFocusMolecule(nullptr, false);
    pDocument->m_coupled = 0;
    pDocument->TranslateMolecules(1.0, 1.0);
    pDocument->ScaleMolecules(2.0);
    EXPECT_EQ(pMolecule->m_translation[0], 0.0);
    EXPECT_EQ(pDocument->Pick(PickBuffer{}, 0), 0u);
}

TEST_F(CQuorDocPicksTest, RenamePickedWithoutPicksRenamesTheFocusRefusingADuplicate)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    Water(*pDocument, "first", false);
    CMolecule* pFocus = Water(*pDocument, "second", true);
    CQueuedAnswers answers;
    answers.Queue("OK");
    EXPECT_FALSE(pDocument->RenamePicked("FIRST"));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "A molecule \"FIRST\" already exists in this document.\n");
    EXPECT_TRUE(pDocument->RenamePicked("  third\t\n"));
    EXPECT_EQ(pFocus->GetPath(), "third");
}

TEST_F(CQuorDocPicksTest, CopyPicksByLabelSkipsLabelsTheMoleculeLacks)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = Water(*pDocument, "a", true);
    // The hydrogens of water are H1 and H2; the picks keep the list's order.
    pDocument->CopyPicksByLabel(*pMolecule, {"H2", "Zz9", "H1"});
    std::vector<std::string> labels;
    pMolecule->GetPickedLabels(labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"H2", "H1"}));
}

TEST_F(CQuorDocPicksTest, SetModeChangesTheFocusToolAndStopsAnimation)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Water(*pDocument, "a", true);
    pDocument->m_animating = 1;
    pDocument->SetMode(MODE_DELETE);
    EXPECT_EQ(pFocus->GetMode(), MODE_DELETE);
    EXPECT_EQ(pDocument->m_animating, 0);
}

} // namespace
