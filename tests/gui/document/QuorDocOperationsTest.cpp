// Document-wide operations: which molecules each switch lets an operation
// reach, the count messages, the common property range and the surface
// setters.
#include "gui/document/QuorDoc.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/StandInCalls.h"
#include "core/surfaces/IsoSurface.h"
#include "core/model/StatusMessage.h"
#include "gui/document/QuorSession.h"

#include <cmath>
#include <limits>

namespace {

// A carbon atom with two of its four hydrogens.
const char* const kMethyleneXyz = "3\nmethylene\nC 0 0 0\nH 1.09 0 0\nH -0.36 1.03 0\n";

// Documents are created by the session, and tests that loop over cases close them at the end of
// each round, so a round does not see the documents of the one before.
class CQuorDocOperationsTest : public ::testing::Test
{
protected:
    CQuorDocOperationsTest() { g_pSession = &m_session; }
    ~CQuorDocOperationsTest() override
    {
        // The documents are closed while the global pointer is still set. It is cleared before
        // m_session is destroyed, which happens after this body, so it never points to a dead
        // session.
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // The first molecule is in focus.
    CQuorDoc* Document(const std::vector<const char*>& texts)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (size_t i = 0; i < texts.size(); ++i) {
            // The molecules get no name here, yet their paths still differ, which the search test
            // below checks before relying on it.
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            ReadXyz(*pMolecule, texts[i]);
        }
        return pDocument;
    }

    // An iso-surface of the name whose property values span low..high.
    static CIsoSurface& AddSurface(CMolecule& molecule, const std::string& name, float low,
                                   float high)
    {
        auto pSurface = std::make_unique<CIsoSurface>(name);
        // The high value comes first and a NaN lies between, so the range has to come from
        // comparing values, not from their order, and must pass over the NaN.
        pSurface->m_potential = {high, std::nanf(""), low};
        // Three values with six floats each make 18.
        pSurface->m_posMesh.assign(18, 0.0f); // a vertex per value
        pSurface->m_status = kGraphicCompleted;
        pSurface->m_dataSource = kDataInMemory; // shows without a storage
        pSurface->m_property = 1;
        // The molecule's graphics list takes ownership, so the reference is good only until the
        // surface is deleted or the document closed.
        return static_cast<CIsoSurface&>(*molecule.m_graphics.Add(std::move(pSurface)));
    }

    // Returns low, then high. A name without a range fails the expectation and yields 0 and 0.
    static std::pair<float, float> Range(CMolecule& molecule, const std::string& name)
    {
        float low = 0.0f;
        float high = 0.0f;
        EXPECT_TRUE(molecule.m_graphics.GetPropertyRange(name, &low, &high));
        return {low, high};
    }

    // Declared before the session and so destroyed after it, which keeps the guard in place while
    // the session is torn down.
    CConfigHomeGuard m_config;
    CQuorSession m_session;
};

TEST_F(CQuorDocOperationsTest, AddHydrogensCountsOverTheMoleculesItReached)
{
    struct Case
    {
        int m_global;
        int m_focus;
        const char* m_message;
    };
    // Only the methylene lacks hydrogens, two of its four. With the switch on, all three molecules
    // are visited and the waters add nothing, so 2 are counted over 3. With it off, the focus
    // molecule alone is reached: 2 for the methylene, 0 for a water, and the message comes even
    // for 0.
    const Case cases[] = {{1, 0, "Added 2 hydrogen(s) to 3 molecules.\n"},
                          {0, 1, "Added 2 hydrogen(s).\n"},
                          {0, 0, "Added 0 hydrogen(s).\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_message);
        CQuorDoc* pDocument = Document({kWaterXyz, kMethyleneXyz, kWaterXyz});
        pDocument->m_globalModel = c.m_global;
        pDocument->SetFocusIndex(c.m_focus);
        // Declared inside the loop, so each case starts with an empty record and the count of one
        // box holds for that case alone.
        CQueuedAnswers answers;
        answers.Queue("OK");
        pDocument->AddHydrogens();
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_text, c.m_message);
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CQuorDocOperationsTest, StructureOperationsWithoutAFocusMoleculeDoNothing)
{
    CQuorDoc* pDocument = Document({kMethyleneXyz});
    pDocument->m_globalModel = 0;
    pDocument->SetFocusMolecule(nullptr, false);
    CQueuedAnswers answers; // no question may come
    pDocument->AddHydrogens();
    pDocument->AddBonds();
    pDocument->RegisterPeptides();
    pDocument->RestoreDefaultFolds();
    // Added hydrogens would have made this five atoms.
    EXPECT_EQ(pDocument->GetMolecule(0)->NumberOfAtoms(), 3);
}

// With the switch on, three molecules could each raise a box; exactly one shows that the loop
// ended at the first failure. With it off, only the focus molecule is tried. A success message
// would count as a second box in both cases.
TEST_F(CQuorDocOperationsTest, DefaultFoldsStopAtTheFirstFailureWithoutSuccessMessage)
{
    for (const int global : {1, 0}) {
        SCOPED_TRACE(global);
        CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz, kWaterXyz});
        pDocument->m_globalModel = global;
        CQueuedAnswers answers;
        answers.QueueAction([](QDialog& box) { box.reject(); });
        pDocument->RestoreDefaultFolds();
        // Without a builder library the first molecule fails with the library's
        // message alone, and the rest wait.
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_NE(answers.Asked()[0].m_text.find("File: KVBr.dll is missing."), std::string::npos);
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CQuorDocOperationsTest, PropertyRangeResetSharesTheCommonRangeUnderGlobalSurfaces)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz, kWaterXyz});
    CMolecule* pA = pDocument->GetMolecule(0);
    CMolecule* pB = pDocument->GetMolecule(1);
    AddSurface(*pA, "Surface1", -0.1f, 0.2f);
    AddSurface(*pB, "surface1", -0.3f, 0.1f); // names compare without case
    // Two null bounds ask for a reset to the data. The ranges -0.1 to 0.2 and -0.3 to 0.1 join to
    // -0.3 to 0.2, and both molecules take that. The third molecule has no such surface and must
    // not disturb the result.
    pDocument->SetPropertyRange("Surface1", nullptr, nullptr);
    for (CMolecule* pMolecule : {pA, pB}) {
        EXPECT_FLOAT_EQ(Range(*pMolecule, "Surface1").first, -0.3f);
        EXPECT_FLOAT_EQ(Range(*pMolecule, "Surface1").second, 0.2f);
        EXPECT_FALSE(pMolecule->m_graphics.Find("Surface1")->m_userRangeSet);
    }

    // Explicit bounds fix the range on every molecule.
    const float low = -1.0f;
    const float high = 1.0f;
    pDocument->SetPropertyRange("Surface1", &low, &high);
    EXPECT_EQ(Range(*pB, "Surface1"), std::make_pair(low, high));
    EXPECT_TRUE(pB->m_graphics.Find("Surface1")->m_userRangeSet);

    // Switch off: the focus molecule's own range only.
    pDocument->m_globalSurf = 0;
    // The focus molecule goes back to its own -0.1 to 0.2, while the second keeps the -1 to 1 set
    // before, so the reset did not reach it.
    pDocument->SetPropertyRange("Surface1", nullptr, nullptr);
    EXPECT_EQ(Range(*pA, "Surface1"), std::make_pair(-0.1f, 0.2f));
    EXPECT_EQ(Range(*pB, "Surface1"), std::make_pair(low, high));
}

TEST_F(CQuorDocOperationsTest, PropertyRangeOfOneMoleculeOrNoSurfaceIsItsOwn)
{
    CQuorDoc* pSingle = Document({kWaterXyz});
    AddSurface(*pSingle->GetFocus(), "Surface1", -0.1f, 0.2f);
    pSingle->SetPropertyRange("Surface1", nullptr, nullptr);
    EXPECT_EQ(Range(*pSingle->GetFocus(), "Surface1"), std::make_pair(-0.1f, 0.2f));

    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    CIsoSurface& other = AddSurface(*pDocument->GetMolecule(1), "Other", -0.5f, 0.5f);
    // The value 7 lies outside the surface's data, so recomputing its range would overwrite it and
    // show up. No molecule has a "Surface1", so nothing may change.
    other.m_rangeMin = 7.0f;
    pDocument->SetPropertyRange("Surface1", nullptr, nullptr);
    EXPECT_FLOAT_EQ(other.m_rangeMin, 7.0f);
}

TEST_F(CQuorDocOperationsTest, CenterWithoutGlobalModelMovesOnlyTheFocusMolecule)
{
    for (const int global : {1, 0}) {
        SCOPED_TRACE(global);
        CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
        pDocument->m_globalModel = global;
        for (int i = 0; i < 2; ++i)
            pDocument->GetMolecule(i)->m_translation = {1.0, 2.0, 3.0};
        pDocument->Center();
        EXPECT_EQ(pDocument->GetMolecule(0)->m_translation, (std::array<double, 3>{0, 0, 0}));
        // The third component starts at 3, so 3 means the second molecule was left alone and 0
        // that it was centered too.
        EXPECT_EQ(pDocument->GetMolecule(1)->m_translation[2], global != 0 ? 0.0 : 3.0);
        CloseAllDiscarding(m_session);
    }
}

TEST_F(CQuorDocOperationsTest, ViewMatricesFollowCouplingAndRefuseNaN)
{
    CQuorDoc* pEmpty = m_session.NewEmptyDocument();
    // An identity rotation with the translation 4, 5, 6 in elements 12 to 14, so element 12 tells
    // whether a molecule took the matrix.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    EXPECT_FALSE(pEmpty->SetViewMatrices(m));

    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    // Uncoupled, only the focus molecule, index 0, takes the matrix.
    pDocument->m_coupled = 0;
    EXPECT_TRUE(pDocument->SetViewMatrices(m));
    double view[16];
    pDocument->GetMolecule(0)->GetViewMatrix(view);
    EXPECT_DOUBLE_EQ(view[12], 4.0);
    pDocument->GetMolecule(1)->GetViewMatrix(view);
    EXPECT_NE(view[12], 4.0);
    pDocument->m_coupled = 1;
    // A single NaN on the diagonal is enough for the whole matrix to be refused, here with
    // coupling on.
    m[5] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(pDocument->SetViewMatrices(m));
}

TEST_F(CQuorDocOperationsTest, SurfaceSettersNeedAFocusMoleculeAndFollowGlobalSurfaces)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    CIsoSurface& a = AddSurface(*pDocument->GetMolecule(0), "Surface1", 0, 1);
    CIsoSurface& b = AddSurface(*pDocument->GetMolecule(1), "SURFACE1", 0, 1);
    // Surfaces computed here take new isovalues.
    a.m_status = b.m_status = kGraphicDependent;
    // The names differ in case between the two molecules and the call, and the second molecule
    // still takes the value.
    pDocument->SetIsoValue("surface1", 0.05);
    pDocument->SetSurfaceStyle("Surface1", 2);
    EXPECT_FLOAT_EQ(b.m_isovalue, 0.05f);
    EXPECT_EQ(b.m_style, 2);

    pDocument->m_globalSurf = 0;
    pDocument->SetIsoValue("Surface1", 0.1);
    EXPECT_FLOAT_EQ(a.m_isovalue, 0.1f);
    EXPECT_FLOAT_EQ(b.m_isovalue, 0.05f);

    // The switch goes back on so that the missing focus is the only thing that can stop the next
    // two calls. The isovalue then stays 0.05 instead of 0.5, and the surface is still there.
    pDocument->m_globalSurf = 1;
    pDocument->SetFocusMolecule(nullptr, false);
    pDocument->SetIsoValue("Surface1", 0.5);
    pDocument->DeleteSurface("Surface1");
    EXPECT_FLOAT_EQ(b.m_isovalue, 0.05f);
    EXPECT_EQ(pDocument->GetMolecule(1)->m_graphics.Count(), 1u);

    pDocument->SetFocusIndex(0);
    // With a focus again, the same deletion reaches both molecules.
    pDocument->DeleteSurface("surface1");
    EXPECT_EQ(pDocument->GetMolecule(0)->m_graphics.Count(), 0u);
    EXPECT_EQ(pDocument->GetMolecule(1)->m_graphics.Count(), 0u);
}

TEST_F(CQuorDocOperationsTest, DisplaySurfaceShowsTheFocusMoleculesGraphicOnEveryMolecule)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    AddSurface(*pDocument->GetMolecule(0), "Surface1", -0.1f, 0.2f);
    AddSurface(*pDocument->GetMolecule(1), "Surface1", -0.3f, 0.1f);
    // Hidden first, so that the later check finds a surface shown by the call and not one that was
    // visible from the start.
    EXPECT_TRUE(pDocument->DisplaySurface(0, false));
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(pDocument->GetMolecule(i)->m_graphics.IsDisplayedAt(0));
    EXPECT_TRUE(pDocument->DisplaySurface(0, true));
    EXPECT_TRUE(pDocument->GetMolecule(1)->m_graphics.IsDisplayedAt(0));
    // The range was not fixed: all molecules now share it.
    EXPECT_EQ(Range(*pDocument->GetMolecule(0), "Surface1"), std::make_pair(-0.3f, 0.2f));
    EXPECT_TRUE(pDocument->DisplaySurface(5, true)); // no such row: only the refresh
}

TEST_F(CQuorDocOperationsTest, FindMoleculeIgnoresCase)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    // If both paths were equal, the search could return the first molecule and the test would
    // prove nothing.
    ASSERT_TRUE(pDocument->GetMolecule(1)->GetPath() != pDocument->GetMolecule(0)->GetPath());
    std::string name = pDocument->GetMolecule(1)->GetPath();
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(pDocument->FindMolecule(name), pDocument->GetMolecule(1));
    EXPECT_EQ(pDocument->FindMolecule("no such molecule"), nullptr);
}

TEST_F(CQuorDocOperationsTest, ModelStyleWithGlobalModelWorksWithoutAFocusMolecule)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    pDocument->SetFocusMolecule(nullptr, false);
    pDocument->SetModelStyle(0x10, 0);
    // The mask covers both 0x10 and 0x1, so the same check further down would notice a change to
    // style 0x1. It does not cover 0x80, which is tested on its own at the end.
    EXPECT_EQ(pDocument->GetMolecule(1)->TestModelBits(0x0F40003F, 0), 0x10u);
    pDocument->m_globalModel = 0;
    // With neither the switch nor a focus molecule there is nothing to change, and the setters
    // return 0.
    EXPECT_EQ(pDocument->SetModelStyle(0x1, 0), 0u);
    EXPECT_EQ(pDocument->SetModelOptions(0x80, 0), 0u);
    EXPECT_EQ(pDocument->GetMolecule(1)->TestModelBits(0x0F40003F, 0), 0x10u);

    pDocument->SetFocusIndex(0);
    pDocument->m_globalModel = 1;
    // Cleared first, so the bit found afterwards comes from the set call and not from a default.
    pDocument->ClearModelOptions(0x80, 0);
    pDocument->SetModelOptions(0x80, 0);
    EXPECT_NE(pDocument->GetMolecule(1)->TestModelBits(0x80, 0), 0u);
    pDocument->m_globalModel = 0;
    // With the switch off, only the focus molecule loses the bit; the second keeps it from the
    // shared call above.
    pDocument->ClearModelOptions(0x80, 0);
    EXPECT_EQ(pDocument->GetMolecule(0)->TestModelBits(0x80, 0), 0u);
    EXPECT_NE(pDocument->GetMolecule(1)->TestModelBits(0x80, 0), 0u);
}

TEST_F(CQuorDocOperationsTest, BarValueSetsThePickedDistanceOfTheFocusMolecule)
{
    CQuorDoc* pDocument = Document({kWaterXyz, kWaterXyz});
    CStatusMessage status;
    status.m_mode = MODE_DISTANCE;
    status.m_value = "1.5";
    pDocument->SetFocusMolecule(nullptr, false);
    pDocument->ApplyBarValue(status); // no focus molecule: nothing
    // The second molecule takes the focus, which leaves the first as the control: its bar stays at
    // 0.96 while the picked one goes to 1.5.
    pDocument->SetFocusIndex(1);
    CMolecule* pFocus = pDocument->GetFocus();
    // The value applies to the picked atoms, so both must be picked, and from the focus molecule
    // itself, before the call.
    pFocus->SetPicks({pFocus->GetAtom(0), pFocus->GetAtom(1)});
    pDocument->ApplyBarValue(status);
    double distance = 0.0;
    pFocus->DistanceBetween(pFocus->GetAtom(0), pFocus->GetAtom(1), &distance);
    EXPECT_NEAR(distance, 1.5, 1e-6);
    CMolecule* pOther = pDocument->GetMolecule(0);
    pOther->DistanceBetween(pOther->GetAtom(0), pOther->GetAtom(1), &distance);
    EXPECT_NEAR(distance, 0.96, 1e-6);
}

} // namespace
