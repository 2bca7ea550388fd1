/*
 * Drives the requests that a document answers for its focus molecule: status, texts, calculation
 * settings, surfaces, point group, view moves and fragment deletion. Tests take an empty document
 * from the fixture's session, read water molecules into it with or without the focus, and compare
 * the answers with what the molecules hold. The session is reachable through g_pSession for the
 * whole test, so it is set before a document exists and cleared only after the documents are
 * closed. The m_globalSurf and m_globalCalc flags decide whether a request concerns the focus
 * alone or the whole document.
 */
#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/calcsettings/Calculations.h"
#include "core/model/StatusMessage.h"
#include "core/molecule/Molecule.h"
#include "core/surfaces/Slice.h"
#include "gui/document/QuorSession.h"

#include <cmath>

namespace {

class CQuorDocRequestsTest : public ::testing::Test
{
protected:
    CQuorDocRequestsTest() { g_pSession = &m_session; }
    ~CQuorDocRequestsTest() override
    {
        // Documents are closed while g_pSession still points at the session; the pointer is
        // cleared only afterwards.
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // The document owns the returned molecule. With focus false the molecule is added as a
    // bystander that a request to the focus must leave alone.
    CMolecule* Read(CQuorDoc& document, const char* xyz, bool focus)
    {
        CMolecule* pMolecule = document.NewMolecule(-1, "", focus);
        ReadXyz(*pMolecule, xyz);
        return pMolecule;
    }

    CConfigHomeGuard m_config;
    CQuorSession m_session;
};

TEST_F(CQuorDocRequestsTest, WithoutAFocusMoleculeRequestsAnswerNothing)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    pDocument->m_globalSurf = 0;
    CStatusMessage status;
    // A mode other than 0 is set beforehand, so the 0 below shows that GetStatus overwrote it.
    status.m_mode = MODE_ADD;
    pDocument->GetStatus(status);
    EXPECT_EQ(status.m_mode, 0u);
    EXPECT_EQ(pDocument->GetText("JOBLOG"), nullptr);
    EXPECT_EQ(pDocument->DeleteFragments({}), 0);
    EXPECT_EQ(pDocument->AddSurface("SURFACE=DENSITY"), "");
    // A failed request also clears the caller's string, which the preset text makes visible.
    std::string group = "C1";
    EXPECT_FALSE(pDocument->GetPointGroup(group));
    EXPECT_EQ(group, "");
    const double turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Neither call returns anything; the test only needs them to come back without a focus
    // molecule to move.
    pDocument->RotateFocus(turn);
    pDocument->TranslateFocus(1.0, 2.0);
}

TEST_F(CQuorDocRequestsTest, StatusCarriesTheFocusToolAndTheReadOnlyMarks)
{
    struct Case
    {
        ToolMode mode;
        int readOnly;
        const char* text;
        uint8_t readOnlyFlag;
        uint8_t disabled;
    };
    // The add tool clears the disabled byte; a read-only document sets both.
    const Case cases[] = {
        {MODE_DELETE, 0, "Select object to delete.", 1, 1},
        {MODE_ADD, 0, "Select a free valence.", 1, 0},
        {MODE_ADD, 1, "Select a free valence.", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readOnly);
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        Read(*pDocument, kWaterXyz, true);
        pDocument->SetMode(c.mode);
        pDocument->m_readOnly = c.readOnly;
        CStatusMessage status;
        status.m_readOnly = 0;
        pDocument->GetStatus(status);
        EXPECT_EQ(status.m_mode, c.mode);
        EXPECT_EQ(status.m_text, c.text);
        EXPECT_EQ(status.m_readOnly, c.readOnly != 0 ? 1 : 0);
        EXPECT_EQ(status.m_lockDisabled, c.disabled);
        pDocument->m_readOnly = 0;
    }
}

TEST_F(CQuorDocRequestsTest, GlobalSurfacesShareOneNewNameAboutTheDocumentCentre)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFirst = Read(*pDocument, kWaterXyz, true);
    CMolecule* pSecond = Read(*pDocument, kWaterXyz, false);
    // With identity rotations the expected placement depends on centres and translations alone.
    for (CMolecule* pMolecule : {pFirst, pSecond})
        pMolecule->m_rotation = CMolecule::kIdentity;
    pFirst->m_translation = {2, 0, 0};
    pSecond->m_translation = {4, 0, 0};
    // Surface1 is taken in one molecule only: the shared name skips it.
    pSecond->AddGraphic("SURFACE=DENSITY", "surface1", nullptr);
    // The existing name is in lower case and still blocks "Surface1", so names are compared
    // without regard to case.
    ASSERT_EQ(pDocument->AddSurface("SLICE=PLANE PROPERTY=DENSITY dependent"), "Surface2");
    for (CMolecule* pMolecule : {pFirst, pSecond}) {
        auto* pSlice = dynamic_cast<CSlice*>(pMolecule->m_graphics.Find("Surface2"));
        ASSERT_NE(pSlice, nullptr);
        // Placed at the centre (3, 0, 0) of the two translations.
        const double expectedX = pMolecule->m_center[0] + 3.0 - pMolecule->m_translation[0];
        // Element 12 is the x shift of the placement. The first molecule expects its centre plus 3
        // - 2 = 1, the second its centre plus 3 - 4 = -1, so both slices lie at the same place in
        // the view.
        EXPECT_NEAR(pSlice->GetPlacement()[12], expectedX, 1e-9);
    }
}

TEST_F(CQuorDocRequestsTest, SurfacesPerMoleculeGoToTheFocusUnderItsOwnNextName)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    pDocument->m_globalSurf = 0;
    CMolecule* pOther = Read(*pDocument, kWaterXyz, false);
    CMolecule* pFocus = Read(*pDocument, kWaterXyz, true);
    pOther->AddGraphic("SURFACE=DENSITY", "Surface1", nullptr);
    // The other molecule's "Surface1" does not count here: with m_globalSurf at 0, only names in
    // the focus are skipped.
    EXPECT_EQ(pDocument->AddSurface("SURFACE=DENSITY"), "Surface1");
    EXPECT_EQ(pDocument->AddSurface("SURFACE=POTENTIAL"), "Surface2");
    EXPECT_NE(pFocus->m_graphics.Find("Surface2"), nullptr);
    EXPECT_EQ(pOther->m_graphics.Find("Surface2"), nullptr);
}

TEST_F(CQuorDocRequestsTest, PointGroupIsEmptyWithoutTheSymmetryLibrary)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    Read(*pDocument, kWaterXyz, true);
    std::string group = "old";
    // With a focus molecule the request counts as answered, even though the group comes back
    // empty.
    EXPECT_TRUE(pDocument->GetPointGroup(group));
    EXPECT_EQ(group, "");
}

TEST_F(CQuorDocRequestsTest, TextsComeFromTheFocusMolecule)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Read(*pDocument, kWaterXyz, true);
    const double energy = -1.25;
    pFocus->m_properties.SetValues("ENERGY", 1, 1, &energy);
    const char* pText = pDocument->GetText("PropertyArchive");
    ASSERT_NE(pText, nullptr);
    EXPECT_NE(std::string(pText).find("ENERGY"), std::string::npos);
    EXPECT_EQ(pDocument->GetText("Nonsense"), nullptr);
}

TEST_F(CQuorDocRequestsTest, CalculationSettingsComeFromTheFocusMolecule)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    pDocument->m_globalCalc = 0;
    // The molecule without settings comes first, so an answer taken from the first molecule
    // instead of the focus would lack B3LYP.
    Read(*pDocument, kWaterXyz, false);
    CMolecule* pFocus = Read(*pDocument, kWaterXyz, true);
    CCalculations settings;
    settings.SetKeywordLine("OPT B3LYP 6-31G*");
    pFocus->SetCalculations(settings, 0, 0);
    CCalculations out;
    pDocument->GetCalculations(out);
    EXPECT_NE(out.KeywordLine().find("B3LYP"), std::string::npos) << out.KeywordLine();
}

TEST_F(CQuorDocRequestsTest, FocusMovesTurnTheViewOfAOneFragmentMolecule)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Read(*pDocument, kWaterXyz, true);
    CMolecule* pOther = Read(*pDocument, kWaterXyz, false);
    // Starting from the identity, the product with the quarter turn about z is the turn itself, so
    // exact comparison works.
    pFocus->m_rotation = CMolecule::kIdentity;
    const double turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    pDocument->RotateFocus(turn);
    pDocument->TranslateFocus(1.0, -2.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pFocus->m_rotation[i], turn[i]) << i;
    EXPECT_EQ(pFocus->m_translation[0], 1.0);
    EXPECT_EQ(pFocus->m_translation[1], -2.0);
    EXPECT_EQ(pOther->m_translation[0], 0.0);
}

TEST_F(CQuorDocRequestsTest, DeleteFragmentsRemovesThoseBelowTheFormula)
{
    CQuorDoc* pDocument = m_session.NewEmptyDocument();
    CMolecule* pFocus = Read(*pDocument, kWaterXyz, true);
    // Indexed by atomic number. With zero counts no fragment can fall short, so nothing is
    // deleted.
    std::array<int, 104> counts{};
    EXPECT_EQ(pDocument->DeleteFragments(counts), 0);
    EXPECT_EQ(pFocus->NumberOfAtoms(), 3);
    counts[8] = 2; // two oxygens wanted: water falls short
    // The result counts fragments, not atoms: one water goes, and its three atoms with it.
    EXPECT_EQ(pDocument->DeleteFragments(counts), 1);
    EXPECT_EQ(pFocus->NumberOfAtoms(), 0);
}

} // namespace
