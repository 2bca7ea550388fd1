/*
 * Exercises a document's commands on its molecules, picks and plots: moving, zooming, turning,
 * renaming, picking by label and deleting by click. Each test opens an empty document in the
 * fixture's session, adds water molecules and, where plots matter, fills the document's charts,
 * then calls the document and reads the changed objects back through raw pointers. g_pSession
 * points to that session for the whole life of a test. A rename that is refused with a message
 * needs its answer queued before the call.
 */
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
        // Documents are closed while g_pSession still points to the session. The pointer is
        // cleared before m_session itself is destroyed, so it is not left dangling.
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // Each molecule gets the same coordinates, so molecules in a test differ only by name, focus
    // and what is done to them later.
    CMolecule* Water(CQuorDoc& document, const std::string& name, bool focus)
    {
        CMolecule* pMolecule = document.NewMolecule(-1, name, focus);
        ReadXyz(*pMolecule, kWaterXyz);
        return pMolecule;
    }

    // Members are destroyed in reverse order, so the session goes first and the guard outlives it.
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
    // The focus translation is divided by the factor, (2, 4) to (1, 2), and the other molecule
    // takes the same shift: -1 - 1 = -2 and 0 - 2 = -2. The distance between the two is kept.
    pDocument->ScaleMolecules(2.0);
    // Every molecule moves by (-fx/2, -fy/2) = (-1, -2).
    EXPECT_NEAR(pFocus->m_translation[0], 1.0, 1e-12);
    EXPECT_NEAR(pFocus->m_translation[1], 2.0, 1e-12);
    EXPECT_NEAR(pOther->m_translation[0], -2.0, 1e-12);
    EXPECT_NEAR(pOther->m_translation[1], -2.0, 1e-12);
    pDocument->m_coupled = 0;
    // Starts from the result above: the focus goes from (1, 2) to (0.5, 1) and the other molecule
    // stays where it was.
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
        // Read anew in each pass, because the coupled pass has already shifted this molecule.
        const double before = pOther->m_translation[0];
        pDocument->TranslateMolecules(1.0, 0.0);
        EXPECT_NEAR(pOther->m_translation[0] - before, coupled ? 1.0 : 0.0, 1e-12);
    }
    // The focus moves in both passes, 1 + 1 = 2.
    EXPECT_NEAR(pFocus->m_translation[0], 2.0, 1e-12);
}

TEST_F(CQuorDocPicksTest, MovesWithoutFocusChangeNothing)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pMolecule = Water(*pDocument, "a", false);
    // Cleared explicitly, so the test does not rest on what adding a molecule without focus leaves
    // behind.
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
    // Names are compared without regard to case, so "FIRST" collides with "first". The refusal
    // raises one message box, which the queued answer closes.
    EXPECT_FALSE(pDocument->RenamePicked("FIRST"));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "A molecule \"FIRST\" already exists in this document.\n");
    // Blanks, tabs and line ends around the new name are trimmed before it is stored.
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
    // The unknown "Zz9" does not end the copy, since "H1" after it is still picked.
    EXPECT_EQ(labels, (std::vector<std::string>{"H2", "H1"}));
}

TEST_F(CQuorDocPicksTest, SetModeChangesTheFocusToolAndStopsAnimation)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Water(*pDocument, "a", true);
    // Set by hand, so the zero checked below can only come from SetMode.
    pDocument->m_animating = 1;
    pDocument->SetMode(MODE_DELETE);
    EXPECT_EQ(pFocus->GetMode(), MODE_DELETE);
    EXPECT_EQ(pDocument->m_animating, 0);
}

TEST_F(CQuorDocPicksTest, UnpickAllDropsTheFocusPicksAndNeedsAFocus)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    EXPECT_FALSE(pDocument->HasTautomers());
    EXPECT_FALSE(pDocument->CanUndo());
    // With no molecule in the document yet, this call must simply return.
    pDocument->UnpickAll();
    CMolecule* pFocus = Water(*pDocument, "a", true);
    pDocument->CopyPicksByLabel(*pFocus, {"H1", "H2"});
    pDocument->UnpickAll();
    EXPECT_EQ(pFocus->NumberOfPicks(), 0);
}

// Plot1 with Curve1, Plot2 with Curve2, and the regression Fit1.
struct CChartsFixture
{
    explicit CChartsFixture(CCharts& charts)
    {
        pPlot1 = charts.AddPlot("Plot1");
        pCurve1 = charts.AddCurve(pPlot1, "Curve1", "", 0);
        // The list holds unique pointers, so the raw pointer taken next stays valid when the list
        // grows, until the regression is removed.
        charts.m_regressions.push_back(std::make_unique<CRegression>("Fit1", 0));
        pFit1 = charts.m_regressions.back().get();
        pPlot2 = charts.AddPlot("Plot2");
        pCurve2 = charts.AddCurve(pPlot2, "Curve2", "", 0);
    }
    CPlot* pPlot1;
    CPlotCurve* pCurve1;
    CRegression* pFit1;
    CPlot* pPlot2;
    CPlotCurve* pCurve2;
};

TEST_F(CQuorDocPicksTest, ObjectNamesTakeTheFirstFreeNumber)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    EXPECT_EQ(pDocument->UniqueObjectName(QV_REGRESSION), "Fit1");
    CChartsFixture charts(pDocument->m_charts);
    // Plot1 and Plot2 are taken, so 3 is the first free number. Each kind of object has its own
    // numbering, which is why the regression gets 2.
    EXPECT_EQ(pDocument->UniqueObjectName(QV_PLOT), "Plot3");
    EXPECT_EQ(pDocument->UniqueObjectName(QV_CURVE), "Curve3");
    EXPECT_EQ(pDocument->UniqueObjectName(QV_REGRESSION), "Fit2");
    // The lookup ignores case too.
    EXPECT_EQ(pDocument->FindPlotObject("curve2"), charts.pCurve2);
}

TEST_F(CQuorDocPicksTest, RenamingAPlotObjectRefusesItsOwnAndAnotherObjectsName)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    Water(*pDocument, "a", true);
    CChartsFixture charts(pDocument->m_charts);
    CQueuedAnswers answers;
    // A plot's own name is refused silently, so no answer is queued for this call.
    EXPECT_FALSE(pDocument->RenamePlotObject(*charts.pPlot1, "Plot1"));
    EXPECT_TRUE(answers.Asked().empty());
    answers.Queue("OK");
    // Plots and curves share one set of names: a plot cannot take the name of a curve.
    EXPECT_FALSE(pDocument->RenameEntity(charts.pPlot1, "Curve2"));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Label \"Curve2\" already used in this document.\n");
    pDocument->m_modified = 0;
    EXPECT_TRUE(pDocument->RenameEntity(charts.pPlot1, " Energy\t"));
    EXPECT_EQ(charts.pPlot1->m_name, "Energy");
    EXPECT_NE(pDocument->m_modified & 0x200, 0u);
}

TEST_F(CQuorDocPicksTest, ClickWithDeleteOnACurveDeletesItAndItsEmptyPlot)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Water(*pDocument, "a", true);
    CMolecule* pOther = Water(*pDocument, "b", false);
    CChartsFixture charts(pDocument->m_charts);
    // Curve1 is picked in both molecules, so the counts below show that its deletion clears picks
    // outside the focus molecule as well.
    pFocus->SetPicks({charts.pCurve1, charts.pPlot2});
    pOther->SetPicks({charts.pCurve1});
    // One selection record naming Curve1, as the view's pick pass makes it.
    PickBuffer buffer{};
    buffer[4] = kClickLeft | kClickDelete;
    // The leading 6 counts the words after the two ones: 0, 1, 2, the object type, 0 and the
    // handle that identifies the curve.
    const uint32_t record[] = {
        6, 1, 1, 0, 1, 2, static_cast<uint32_t>(QV_CURVE), 0, charts.pCurve1->SelectionHandle()};
    std::copy(std::begin(record), std::end(record), buffer.begin() + kPickHeaderWords);
    pDocument->m_modified = 0;
    // The second argument is the number of records in the buffer. The result 4096 is 0x1000, the
    // same bit that is then found in m_modified.
    EXPECT_EQ(pDocument->Pick(buffer, 1), 4096u);
    EXPECT_NE(pDocument->m_modified & 0x1000, 0u);
    // Only the pick of Plot2 is left.
    EXPECT_EQ(pFocus->NumberOfPicks(), 1);
    EXPECT_EQ(pOther->NumberOfPicks(), 0);
    // The curve and its plot went; the other plot and the regression stay.
    EXPECT_EQ(pDocument->FindPlotObject("Curve1"), nullptr);
    EXPECT_EQ(pDocument->FindPlotObject("Plot1"), nullptr);
    EXPECT_EQ(pDocument->FindPlotObject("Fit1"), charts.pFit1);
    EXPECT_EQ(pDocument->m_charts.m_plots.size(), 1u);
    EXPECT_EQ(pDocument->m_charts.m_curves.size(), 1u);
}

TEST_F(CQuorDocPicksTest, PlotMovesActOnThePickedPlotOrTheCurvesPlot)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Water(*pDocument, "a", true);
    CChartsFixture charts(pDocument->m_charts);
    // Only the curve is picked; the plot to move is found through it.
    pFocus->SetPicks({charts.pCurve2});
    pDocument->TranslatePlot(1.0, -2.0);
    pDocument->ScalePlot(3.0);
    pDocument->ScaleCurve(0.5);
    // Scaled about its moved centre, which stays.
    EXPECT_EQ(charts.pPlot2->m_transform[12], 1.0);
    EXPECT_EQ(charts.pPlot2->m_transform[13], -2.0);
    // A plot starts with 5 here, as the untouched Plot1 shows, and 5 * 3 = 15. Element 12 stays 1
    // because scaling leaves the translation alone.
    EXPECT_EQ(charts.pPlot2->m_transform[0], 15.0);
    EXPECT_EQ(charts.pCurve2->m_xScale, 0.5);
    EXPECT_EQ(charts.pPlot1->m_transform[12], 0.0);
    EXPECT_EQ(charts.pPlot1->m_transform[0], 5.0);
}

TEST_F(CQuorDocPicksTest, CoupledTurnsInViewModeGoAboutTheShownMoleculesCentre)
{
    struct Case
    {
        ToolMode mode;
        double focusX, markedX, hiddenX;
    };
    // Half a turn about z: about (2, 0, 0), the mean of the focus and the
    // marked molecule, in View mode; about the focus molecule otherwise.
    const Case cases[] = {{MODE_VIEW, 4.0, 0.0, -96.0}, {MODE_ADD, 0.0, -4.0, -100.0}};
    const double halfTurn[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh document for each case, so the first turn does not shift the second case's
        // start. Coupling is not set here; the test relies on a new document being coupled.
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pFocus = Water(*pDocument, "a", true);
        CMolecule* pMarked = Water(*pDocument, "b", false);
        CMolecule* pHidden = Water(*pDocument, "c", false);
        // These bits make the molecule count towards the centre. The one at x = 100 lacks them, so
        // it is left out of the mean but still turned.
        pMarked->AddModelBits(0x4000, 0);
        pMarked->Translate(4.0, 0.0);
        pHidden->Translate(100.0, 0.0);
        pDocument->SetMode(c.mode);
        pDocument->RotateMolecules(halfTurn);
        EXPECT_NEAR(pFocus->m_translation[0], c.focusX, 1e-9);
        EXPECT_NEAR(pMarked->m_translation[0], c.markedX, 1e-9);
        EXPECT_NEAR(pHidden->m_translation[0], c.hiddenX, 1e-9);
    }
}

} // namespace
