/*
 * Drives CMolecule directly and checks its view transform, slices, change tracking, tool modes,
 * entered values, renaming, record streams, section texts and graphics. The view tests rest on one
 * formula: the centre is subtracted from a model point, the rotation is applied, then the
 * translation is added. Changes travel as bit masks: edits set bits, GetModified joins those of
 * the molecule and its parts, and Changed takes a mask and drops the results that no longer hold.
 * Molecules are built afresh for each test, but the minimiser is shared by the whole process, so
 * its cancel count is compared with an earlier reading.
 */
#include "core/molecule/Molecule.h"

#include "../model/GeometryFixture.h"
#include "core/compute/MinLibrary.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Measurement.h"
#include "core/model/StatusMessage.h"
#include "core/records/Card.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "util/MatrixMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr double kTolerance = 1e-9;

// Where the molecule's transform puts a model point.
std::array<double, 3> Screen(const CMolecule& molecule, const double point[3])
{
    // Points are row vectors here: the first three rows of the matrix are the images of the model
    // axes, and entries 12 to 14 hold the translation.
    double view[16];
    molecule.GetViewMatrix(view);
    double out[3];
    transformPoint4d(point, view, out);
    return {out[0], out[1], out[2]};
}

void ExpectNear(const std::array<double, 3>& actual, const std::array<double, 3>& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << "component " << i;
}

// A quarter turn about the z axis: x to y, y to -x.
constexpr double kQuarterTurnZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class CTestSurface : public CSurface
{
public:
    // A surface whose class is not that of a slice, used to see that the slice calls turn it down.
    explicit CTestSurface(std::string name) : CSurface(std::move(name)) { m_class = QV_SURFACE; }
};

void SetText(CTextBlock& block, const char* text)
{
    // The extra byte holds the terminating null that strcpy writes. The block takes over the
    // buffer, so the caller's text need not outlive the call.
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(std::strlen(text) + 1)));
    std::strcpy(pText.get(), text);
    block.SetData(std::move(pText));
}

} // namespace

TEST(CMoleculeView, NewMoleculeMapsModelXToScreenDepth)
{
    CMolecule molecule("M0001", "M0001");
    const double x[3] = {1, 0, 0};
    const double y[3] = {0, 1, 0};
    const double z[3] = {0, 0, 1};
    // The third component is depth: the default rotation takes x to depth, y to -x and z to -y.
    // Later expected values in these tests build on this mapping.
    ExpectNear(Screen(molecule, x), {0, 0, 1});
    ExpectNear(Screen(molecule, y), {-1, 0, 0});
    ExpectNear(Screen(molecule, z), {0, -1, 0});
    EXPECT_EQ(molecule.GetMode(), MODE_VIEW);
    EXPECT_EQ(molecule.m_entryIndex, -1);
    EXPECT_EQ(molecule.m_conformer, -1);
    EXPECT_EQ(molecule.m_output.GetStreamName(), "Output");
    EXPECT_EQ(molecule.m_csdData.GetStreamName(), "CSDData");
}

TEST(CMoleculeView, RotateTurnsThePictureAndKeepsTheTranslationColumnZero)
{
    CMolecule molecule("M", "M");
    molecule.Rotate(kQuarterTurnZ);
    const double y[3] = {0, 1, 0};
    // The turn is applied after the rotation already present, about the screen's z axis: the
    // default view takes model y to -x, and the quarter turn takes -x to -y. Applied in the other
    // order, model y would first become -x and end up at -depth.
    ExpectNear(Screen(molecule, y), {0, -1, 0});
    EXPECT_EQ(molecule.m_rotation[12], 0.0);
    EXPECT_EQ(molecule.m_rotation[15], 1.0);
}

TEST(CMoleculeView, ViewMatrixReadBackRoundTrips)
{
    CMolecule molecule("M", "M");
    molecule.Rotate(kQuarterTurnZ);
    // With a centre off the origin, the matrix's translation entries combine the rotated centre
    // with the translation. Reading the matrix back has to separate the two to give (4, 5, 6)
    // again.
    molecule.m_center = {1, 2, 3};
    molecule.m_translation = {4, 5, 6};
    const CMolecule::Matrix rotation = molecule.m_rotation;
    double view[16];
    molecule.GetViewMatrix(view);
    EXPECT_TRUE(molecule.SetViewMatrix(view));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(molecule.m_rotation[i], rotation[i], kTolerance) << i;
    ExpectNear(molecule.m_translation, {4, 5, 6});
}

TEST(CMoleculeView, NaNEntriesBecomeZeroAndGiveFalse)
{
    CMolecule molecule("M", "M");
    double view[16];
    molecule.GetViewMatrix(view);
    // One bad entry lies in the rotation part and one in the translation part. The centre is still
    // at the origin, so entry 13 corresponds directly to the second translation component.
    view[1] = std::nan("");
    view[13] = std::nan("");
    // False reports that entries were replaced, not that the call was abandoned: the bad entries
    // are stored as 0 while a good one, entry 2 of the default rotation, stays 1.
    EXPECT_FALSE(molecule.SetViewMatrix(view));
    EXPECT_EQ(molecule.m_rotation[1], 0.0);
    EXPECT_EQ(molecule.m_translation[1], 0.0);
    EXPECT_EQ(molecule.m_rotation[2], 1.0);
}

TEST(CMoleculeView, ScaleTranslationDividesEveryComponent)
{
    CMolecule molecule("M", "M");
    molecule.m_translation = {2, 4, -6};
    // The factor divides: (2, 4, -6) becomes (1, 2, -3), depth included. Translate then adds to x
    // and y only and leaves the depth at -3.
    molecule.ScaleTranslation(2);
    ExpectNear(molecule.m_translation, {1, 2, -3});
    molecule.Translate(0.5, -1);
    ExpectNear(molecule.m_translation, {1.5, 1, -3});
}

// Moving every atom by one vector moves the picture; the recentring that
// follows keeps every atom where it then is on the screen.
TEST(CMoleculeView, UpdateViewAfterMovingEveryAtomKeepsTheirScreenPlaces)
{
    CMolecule molecule("M", "M");
    CCenter* pA = AddTestAtom(molecule.m_geometry, "C1", 6, 0, 0, 0);
    CCenter* pB = AddTestAtom(molecule.m_geometry, "C2", 6, 2, 1, 0);
    molecule.Rotate(kQuarterTurnZ);
    molecule.m_translation = {1, 2, 3};
    // The first call moves the centre from the origin to the atoms' mean (1, 0.5, 0). Under this
    // rotation that shift is (0, -0.5, 1) on screen, so the translation goes from (1, 2, 3) to (1,
    // 1.5, 4).
    molecule.UpdateView();
    ExpectNear(molecule.m_center, {1, 0.5, 0});

    for (CCenter* pAtom : {pA, pB}) {
        double p[3];
        pAtom->GetPosition(p);
        const double moved[3] = {p[0] + 5, p[1] - 1, p[2] + 2};
        pAtom->SetPosition(moved);
    }
    // Screen places are taken after the atoms move but before the recentring, while the view still
    // uses the old centre. Taken earlier, they would show the atoms' own movement as a difference.
    std::vector<std::array<double, 3>> before;
    for (CCenter* pAtom : {pA, pB}) {
        double p[3];
        pAtom->GetPosition(p);
        before.push_back(Screen(molecule, p));
    }
    molecule.UpdateView();
    ExpectNear(molecule.m_center, {6, -0.5, 2});
    // The atoms moved by (5, -1, 2), which this rotation turns into (2, 1, 5). Added to the
    // earlier (1, 1.5, 4), it gives (3, 2.5, 9), which cancels the shift of the centre.
    ExpectNear(molecule.m_translation, {3, 2.5, 9});
    for (size_t i = 0; i < 2; ++i) {
        double p[3];
        (i == 0 ? pA : pB)->GetPosition(p);
        ExpectNear(Screen(molecule, p), before[i]);
    }
}

TEST(CMoleculeAccessors, AtomOutsideTheRangeIsNull)
{
    CMolecule molecule("M", "M");
    AddTestAtom(molecule.m_geometry, "C1", 6, 0);
    AddTestAtom(molecule.m_geometry, "O1", 8, 1.2);
    // Valid indices run from 0 to 1 here; one step outside at either end gives null.
    EXPECT_EQ(molecule.GetAtom(-1), nullptr);
    EXPECT_EQ(molecule.GetAtom(2), nullptr);
    ASSERT_NE(molecule.GetAtom(1), nullptr);
    EXPECT_EQ(molecule.GetAtomicNumber(1), 8);
    EXPECT_FALSE(molecule.IsEmpty());
    // Each element is followed by a blank, the last one included.
    EXPECT_EQ(molecule.GetElementCountText(), "C=1 O=1 ");
}

TEST(CMoleculeSlices, OnlyASliceMoves)
{
    CMolecule molecule("M", "M");
    // The graphics list owns the slice; the raw pointer is kept to inspect it and is good only
    // while the slice stays in the list.
    auto* pSlice = static_cast<CSlice*>(molecule.m_graphics.Add(std::make_unique<CSlice>("SL1")));
    molecule.m_graphics.Add(std::make_unique<CTestSurface>("SURF"));
    // This is the identity, so the call on the surface is judged by its return value and the
    // modified mask, not by a changed placement.
    const double turn[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // An object that is not a slice and an unknown name are treated alike: the result is 0 and the
    // list is not marked as modified.
    EXPECT_EQ(molecule.MoveSlice("SURF", 1, 1), 0u);
    EXPECT_EQ(molecule.OffsetSlice("missing", 1), 0u);
    EXPECT_EQ(molecule.RotateSlice("SURF", turn), 0u);
    EXPECT_EQ(molecule.m_graphics.GetModified(), 0u);

    // Screen x is model -y under the default rotation.
    EXPECT_EQ(molecule.MoveSlice("sl1", 1, 0), CHANGE_DISPLAY);
    EXPECT_NEAR(pSlice->GetPlacement()[12], 0.0, kTolerance);
    EXPECT_NEAR(pSlice->GetPlacement()[13], -1.0, kTolerance);
    EXPECT_NEAR(pSlice->GetPlacement()[14], 0.0, kTolerance);
    EXPECT_EQ(molecule.OffsetSlice("SL1", 0.25), CHANGE_DISPLAY);
    EXPECT_EQ(pSlice->GetOffset(), 0.25);
}

TEST(CMoleculeSlices, ASliceGrowsAboutItsCentre)
{
    CMolecule molecule("M", "M");
    auto* pSlice = static_cast<CSlice*>(molecule.m_graphics.Add(std::make_unique<CSlice>("SL1")));
    molecule.m_graphics.Add(std::make_unique<CTestSurface>("SURF"));
    pSlice->Translate(1.0, 2.0, 3.0);
    EXPECT_EQ(molecule.ScaleSlice("SURF", 2.0), 0u);
    EXPECT_EQ(molecule.ScaleSlice("sl1", 2.0), CHANGE_DISPLAY);
    // The scale goes into the three axis rows while the position row stays (1, 2, 3). Scaling
    // about the model origin would have moved it to (2, 4, 6).
    const std::array<double, 16> expected{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pSlice->GetPlacement()[i], expected[i], kTolerance) << i;
}

TEST(CMoleculeModified, ClearModifiedKeepsTheEmbeddedFilesFlag)
{
    CMolecule molecule("M", "M");
    CMsgStack messages;
    CStream in;
    ASSERT_TRUE(in.OpenMemory());
    ASSERT_TRUE(in.Write("bytes", 5));
    ASSERT_TRUE(molecule.m_embedded.Add("a.txt", in, messages));
    molecule.SetPath("Renamed");
    molecule.m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    // The three bits arise in different places: the embedded files set one on Add, SetPath
    // another, and the geometry holds the third. GetModified returns their union.
    EXPECT_EQ(molecule.GetModified(), CHANGE_EMBEDDED | CHANGE_PATH | CHANGE_STRUCTURE);
    // Even with both masks full, the embedded files' bit stays set, so clearing the molecule must
    // not be taken to leave GetModified at 0.
    molecule.ClearModified(0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(molecule.GetModified(), CHANGE_EMBEDDED);
}

// A molecule holding one of every result that Changed may drop.
class CMoleculeChanges : public ::testing::Test
{
protected:
    // Google Test builds a new fixture object for each test, so the drops made by one test can't
    // reach the next. The two property keys differ in kind: a change of mass drops FREQ_VAL but
    // spares DIPOLE_VEC.
    void SetUp() override
    {
        AddTestAtom(molecule.m_geometry, "C1", 6, 0);
        SetText(molecule.m_output, "output");
        SetText(molecule.m_archive, "archive");
        const double values[3] = {1, 2, 3};
        molecule.m_properties.SetValues("DIPOLE_VEC", 1, 3, values);
        molecule.m_properties.SetValues("FREQ_VAL", 1, 3, values);
        molecule.m_matches.Add(CMatch{});
        molecule.m_graphics.Add(std::make_unique<CIsoSurface>(
            "S1", "SURFACE=HOMO completed", "Graphic1", nullptr, nullptr, nullptr, nullptr));
        molecule.m_geometry.m_smiles = "C";
        molecule.GetAtom(0)->EditExtras().m_naturalCharge = 0.5;
    }

    // Covers the output, archive, properties and graphic only. The match list, SMILES text and
    // natural charge follow other rules, so the tests check those separately where they matter.
    bool Kept() const
    {
        return molecule.m_output.HasText() && molecule.m_archive.HasText() &&
               !molecule.m_properties.IsEmpty() && molecule.m_graphics.GetRequestStatusAt(0) == kGraphicCompleted;
    }

    CMolecule molecule{"M", "M"};
};

TEST_F(CMoleculeChanges, NothingChangedTouchesNothing)
{
    molecule.Changed(0, 0);
    EXPECT_TRUE(Kept());
    EXPECT_EQ(molecule.m_geometry.m_smiles, "C");
}

TEST_F(CMoleculeChanges, DisplayChangeDropsOnlyCaches)
{
    molecule.Changed(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
    EXPECT_TRUE(Kept());
    EXPECT_EQ(molecule.m_matches.Count(), 1u);
    // The SMILES text counts as a cache: even a display change empties it, whereas the match list
    // survives.
    EXPECT_EQ(molecule.m_geometry.m_smiles, "");
}

TEST_F(CMoleculeChanges, ResultsChangeKeepsTheMatchList)
{
    molecule.Changed(static_cast<uint32_t>(CHANGE_RESULTS), 0);
    EXPECT_FALSE(molecule.m_output.HasText());
    EXPECT_FALSE(molecule.m_archive.HasText());
    EXPECT_TRUE(molecule.m_properties.IsEmpty());
    // The graphic is not removed but goes back to waiting. Its request is rewritten in lower case
    // with the status word changed from completed to pending.
    EXPECT_EQ(molecule.m_graphics.GetRequestStatusAt(0), kGraphicPending);
    EXPECT_EQ(molecule.m_graphics.GetRequestAt(0), "surface=homo pending");
    EXPECT_EQ(molecule.m_graphics.GetModified(), CGraphics::kChangeGraphics);
    // Infinity is what the getter gives for a charge that is not there, so the stored 0.5 has
    // gone.
    EXPECT_TRUE(std::isinf(molecule.GetNaturalCharge(0)));
    EXPECT_EQ(molecule.m_matches.Count(), 1u);
}

TEST_F(CMoleculeChanges, MatchesChangeClearsTheMatchListAndTheResults)
{
    // A matches change implies a results change too, but not the other way round: the test above
    // keeps its match list.
    molecule.Changed(static_cast<uint32_t>(CHANGE_MATCHES), 0);
    EXPECT_EQ(molecule.m_matches.Count(), 0u);
    EXPECT_FALSE(molecule.m_output.HasText());
    EXPECT_TRUE(molecule.m_properties.IsEmpty());
}

TEST_F(CMoleculeChanges, MassChangeDropsOnlyTheFrequencies)
{
    molecule.Changed(static_cast<uint32_t>(CHANGE_MASS), 0);
    int32_t rows = 0;
    int32_t cols = 0;
    // Only the frequency values depend on the masses here. The archive itself is altered and not
    // discarded, hence the properties bit that is set at the end.
    EXPECT_FALSE(molecule.m_properties.GetDimensions("FREQ_VAL", rows, cols));
    EXPECT_TRUE(molecule.m_properties.GetDimensions("DIPOLE_VEC", rows, cols));
    EXPECT_TRUE(molecule.m_output.HasText());
    EXPECT_EQ(molecule.m_matches.Count(), 1u);
    EXPECT_EQ(molecule.GetModified() & CHANGE_PROPERTIES, CHANGE_PROPERTIES);
}

TEST_F(CMoleculeChanges, StructureAndMassDiscardEverything)
{
    molecule.Changed(static_cast<uint32_t>(CHANGE_STRUCTURE | CHANGE_MASS), 0);
    EXPECT_TRUE(molecule.m_properties.IsEmpty());
    EXPECT_FALSE(molecule.m_output.HasText());
    EXPECT_EQ(molecule.m_matches.Count(), 0u);
    // With the structure bit in the mask, the whole archive goes and the separate frequency step
    // leaves no trace: the properties bit, which a mass change alone sets, stays clear.
    EXPECT_EQ(molecule.GetModified() & CHANGE_PROPERTIES, 0u);
}

TEST(CMoleculeModes, SameModeTwiceLeavesNoPreviousMode)
{
    CMolecule molecule("M", "M");
    molecule.SetMode(static_cast<uint32_t>(MODE_ADD), 0);
    EXPECT_EQ(molecule.m_previousMode, MODE_VIEW);
    // Setting the current mode again sets the previous mode to 0 instead of recording MODE_ADD as
    // its own predecessor. With nothing to go back to, RestorePreviousMode stays in the current
    // mode and returns it.
    molecule.SetMode(static_cast<uint32_t>(MODE_ADD), 0);
    EXPECT_EQ(molecule.m_previousMode, 0u);
    EXPECT_EQ(molecule.RestorePreviousMode(), MODE_ADD);

    molecule.SetMode(static_cast<uint32_t>(MODE_BOND), 0);
    // Going back uses the remembered mode up: it returns MODE_ADD and leaves 0, so a second call
    // would stay where it is.
    EXPECT_EQ(molecule.RestorePreviousMode(), MODE_ADD);
    EXPECT_EQ(molecule.m_previousMode, 0u);
}

TEST(CMoleculeModes, OnlyLeavingMinimizeCancelsTheMinimiser)
{
    CMolecule molecule("M", "M");
    CMinLibrary& minimizer = CMinLibrary::Instance();
    molecule.SetMode(static_cast<uint32_t>(MODE_MINIMIZE), 0);
    // The minimiser is one object for the whole process and other tests may have cancelled it
    // before, so the count is compared with this reading and not with 0. Entering the mode again
    // must not add to it; leaving it adds one.
    const int32_t cancels = minimizer.CancelCount();
    molecule.SetMode(static_cast<uint32_t>(MODE_MINIMIZE), 0);
    EXPECT_EQ(minimizer.CancelCount(), cancels);
    molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    EXPECT_EQ(minimizer.CancelCount(), cancels + 1);
}

namespace {
// Sets the style of the death tests while it lives.
struct CDeathTestStyleScope
{
    // The old style is read in the initialiser, before the body overwrites it. The flag is global,
    // so without the destructor's restore the later tests would run with the new style.
    explicit CDeathTestStyleScope(const char* style) : m_old(GTEST_FLAG_GET(death_test_style))
    {
        GTEST_FLAG_SET(death_test_style, style);
    }
    ~CDeathTestStyleScope() { GTEST_FLAG_SET(death_test_style, m_old); }
    std::string m_old;
};
} // namespace

// Making the minimiser loads its library, which takes milliseconds: a
// molecule going away, or asked whether it is minimising, must not make it
// just to tell it so.  Checked in a
// process of its own ("threadsafe" runs the test afresh), where no other
// test has made it yet.
TEST(CMoleculeLifetime, GoingAwayLeavesTheMinimiserUnmade)
{
    const CDeathTestStyleScope style("threadsafe");
    // The inner block ends the molecule's life before the check, so its destructor is covered too.
    // Made() is read into unmade before Instance() is called, since Instance() creates the object.
    // Exit code 2 means that a new molecule claimed to be minimising, 1 that a check on the
    // minimiser failed, 0 that all is well.
    EXPECT_EXIT(
        {
            {
                CMolecule molecule("M", "M");
                if (molecule.IsMinimizing())
                    std::exit(2);
            }
            const bool unmade = CMinLibrary::Made() == nullptr;
            const bool madeWhenAsked = &CMinLibrary::Instance() == CMinLibrary::Made();
            std::exit(unmade && madeWhenAsked ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CMoleculeModes, EnteringViewClearsTheSelectedBond)
{
    CMolecule molecule("M", "M");
    CLink* pBond = BuildToluene(molecule.m_geometry);
    molecule.m_geometry.SetSelectedLink(pBond);
    // Going to MODE_ADD first shows that a mode change as such leaves the selection alone; it is
    // entering MODE_VIEW that clears it.
    molecule.SetMode(static_cast<uint32_t>(MODE_ADD), 0);
    EXPECT_EQ(molecule.m_geometry.m_pSelectedLink, pBond);
    molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    EXPECT_EQ(molecule.m_geometry.m_pSelectedLink, nullptr);
}

TEST(CMoleculeReset, EmptiesTheMoleculeAndKeepsTheOldStructureForUndo)
{
    CMolecule molecule("M", "M");
    AddTestAtom(molecule.m_geometry, "C1", 6, 0);
    AddTestAtom(molecule.m_geometry, "C2", 6, 1.5);
    molecule.m_translation = {1, 2, 3};
    molecule.m_center = {1, 1, 1};
    molecule.m_conformer = 4;
    molecule.SetPath("Other");
    molecule.Reset();
    EXPECT_EQ(molecule.GetMode(), MODE_ADD);
    // Equality, not a bit test: the path bit set just before by SetPath must be gone, with the
    // structure bit alone left in the molecule's own mask.
    EXPECT_EQ(molecule.m_modified, CHANGE_STRUCTURE);
    EXPECT_EQ(molecule.GetModified() & 0xFFFFFFFD, CHANGE_STRUCTURE); // 0x2: graphics pending
    EXPECT_EQ(molecule.NumberOfAtoms(), 0);
    EXPECT_TRUE(molecule.HasSavedGeometry());
    // The two atoms now live in the saved geometry, while the current one is empty.
    EXPECT_EQ(molecule.SavedGeometry().m_atoms.size(), 2u);
    ExpectNear(molecule.m_translation, {0, 0, 0});
    ExpectNear(molecule.m_center, {0, 0, 0});
    EXPECT_EQ(molecule.m_conformer, -1);
}

TEST(CMoleculeEnteredValue, NothingPickedTouchesNothing)
{
    CMolecule molecule("M", "M");
    AddTestAtom(molecule.m_geometry, "C1", 6, 0);
    CStatusMessage status;
    status.m_mode = MODE_CONSTRAIN_DISTANCE;
    status.m_value = "1.5";
    CMsgStack messages;
    // A leftover message shows that the call empties the list first, even when it then finds
    // nothing to apply.
    messages.Add(0, "old", "", 0);
    EXPECT_EQ(molecule.ApplyEnteredValue(status, messages), 0u);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(molecule.GetModified(), 0u);
    EXPECT_TRUE(molecule.m_geometry.m_constraints.empty());
}

TEST(CMoleculeEnteredValue, ConstraintNeedsPicksThatDefineOne)
{
    CMolecule molecule("M", "M");
    std::vector<CEntity*> atoms;
    for (int i = 0; i < 5; ++i)
        atoms.push_back(AddTestAtom(molecule.m_geometry, "C" + std::to_string(i + 1), 6, i));
    CStatusMessage status;
    status.m_mode = MODE_CONSTRAIN_DISTANCE;
    status.m_constraintClass = QV_DISTANCE_CONSTRAINT;
    status.m_value = "1.5";
    CMsgStack messages;

    // One pick is too few and five are too many. The count stays at 1 in the second round because
    // each call clears the earlier message before adding its own.
    for (size_t count : {size_t{1}, size_t{5}}) {
        molecule.SetPicks(std::vector<CEntity*>(atoms.begin(), atoms.begin() + count));
        EXPECT_EQ(molecule.ApplyEnteredValue(status, messages), 0u) << count << " picks";
        EXPECT_EQ(messages.Count(), 1u) << count << " picks";
        EXPECT_TRUE(molecule.m_geometry.m_constraints.empty());
    }

    molecule.SetPicks({atoms[0], atoms[1]});
    // The same status that failed above now succeeds, so the picks alone decided it. The text
    // "1.5" is stored as the number 1.5.
    EXPECT_NE(molecule.ApplyEnteredValue(status, messages), 0u);
    EXPECT_EQ(messages.Count(), 0u);
    ASSERT_EQ(molecule.m_geometry.m_constraints.size(), 1u);
    EXPECT_EQ(molecule.m_geometry.m_constraints[0]->m_value, 1.5);
}

TEST(CMoleculeEnteredValue, ConformerValueSetsTheFoldOfTheFirstPick)
{
    CMolecule molecule("M", "M");
    CCenter* pAtom = AddTestAtom(molecule.m_geometry, "C1", 6, 0);
    molecule.SetPicks({pAtom});
    CStatusMessage status;
    status.m_mode = MODE_CONFORMER;
    status.m_value = "-3";
    CMsgStack messages;
    // The fold starts at 2 so that the result 0 can be told from an untouched value; a negative
    // entry such as -3 is raised to 0.
    pAtom->m_fold = 2;
    EXPECT_EQ(molecule.ApplyEnteredValue(status, messages), CHANGE_STRUCTURE);
    EXPECT_EQ(pAtom->m_fold, 0);
}

TEST(CMoleculeEnteredValue, MeasuringToolsSetTheValueAndKeepThePicture)
{
    struct Case
    {
        ToolMode mode;
        int picks;
        const char* text;
    };
    // A distance needs two picks, an angle three and a dihedral four, taken from the start of the
    // same chain of atoms.
    const Case cases[] = {
        {MODE_DISTANCE, 2, "2.5"}, {MODE_ANGLE, 3, "100"}, {MODE_DIHEDRAL, 4, "75"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMolecule molecule("M", "M");
        std::vector<CEntity*> atoms;
        const double positions[4][3] = {{0, 0, 0}, {1.5, 0, 0}, {2, 1.4, 0}, {3.5, 1.4, 0.6}};
        for (int i = 0; i < 4; ++i)
            atoms.push_back(AddTestAtom(molecule.m_geometry, "C" + std::to_string(i + 1), 6,
                                        positions[i][0], positions[i][1], positions[i][2]));
        // A chain: the picked value moves the side of a bond.
        for (int i = 0; i < 3; ++i)
            AddTestBond(molecule.m_geometry, static_cast<CCenter*>(atoms[i]),
                        static_cast<CCenter*>(atoms[i + 1]));
        molecule.m_geometry.RenumberSegments();
        // The centre is brought to the atoms' mean before the reference place is taken. Otherwise
        // the recentring after the edit would start from a stale centre.
        molecule.UpdateCentre();
        const double first[3] = {0, 0, 0};
        const std::array<double, 3> before = Screen(molecule, first);
        molecule.SetPicks(std::vector<CEntity*>(atoms.begin(), atoms.begin() + c.picks));
        CStatusMessage status;
        status.m_mode = c.mode;
        status.m_value = c.text;
        CMsgStack messages;
        EXPECT_EQ(molecule.ApplyEnteredValue(status, messages), CHANGE_STRUCTURE);
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(molecule.m_modified & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
        // The first atom stays, and so does its place on screen.
        ExpectNear(Screen(molecule, first), before);
        // The value is measured again from the atoms' positions, so the check fails if the entered
        // number was stored but the atoms did not follow.
        double value = 0.0;
        if (c.mode == MODE_DISTANCE)
            DistanceValue(atoms[0], atoms[1], value);
        else if (c.mode == MODE_ANGLE)
            AngleValue({atoms[0], atoms[1], atoms[2]}, value);
        else
            DihedralValue(atoms[0], atoms[1], atoms[2], atoms[3], &value);
        EXPECT_NEAR(value, std::atof(c.text), 1e-7);
    }
}

TEST(CMoleculeRename, OwnNameAndUsedNames)
{
    CMolecule molecule("M", "M");
    CCenter* pAtom = AddTestAtom(molecule.m_geometry, "C1", 6, 0);
    AddTestAtom(molecule.m_geometry, "C2", 6, 1.5);
    CMsgStack messages;

    // Giving an atom its own name returns false like a failure, but without a message and without
    // a change bit. Callers that need to tell the two apart have to look at the messages.
    EXPECT_FALSE(molecule.RenameEntity(*pAtom, "C1", messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(molecule.GetModified(), 0u);

    // Names clash regardless of case, so "c2" is refused because of "C2". The message repeats the
    // name as typed, and the atom keeps its old one.
    EXPECT_FALSE(molecule.RenameEntity(*pAtom, "c2", messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_text, "Label \"c2\" already used in this molecule.");
    EXPECT_EQ(messages.Records()[0].m_type, 0);
    EXPECT_EQ(pAtom->m_name, "C1");

    EXPECT_TRUE(molecule.RenameEntity(*pAtom, "CX", messages));
    EXPECT_EQ(pAtom->m_name, "CX");
    EXPECT_EQ(molecule.GetModified(), CHANGE_LABEL);
}

TEST(CMoleculeStream, RecordsRoundTripAndUnknownRecordsAreSkipped)
{
    CMolecule written("Benzene", "M0001");
    written.Rotate(kQuarterTurnZ);
    written.m_translation = {1, -2, 3};
    written.m_entryIndex = 7;
    written.m_geometry.m_notes = "notes";
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    // This record goes ahead of the molecule's own, so the reader has to step over it, payload and
    // all, before it finds anything it knows.
    card.BeginRecord(0xBD000999);
    card.PutInt(5);
    ASSERT_TRUE(card.WriteRecord(&stream));
    ASSERT_TRUE(written.WriteStream(stream));
    stream.Rewind();

    // The second molecule starts with a different path, and the check for "Benzene" can therefore
    // pass only if the path came from the stream.
    CMolecule read("M0001", "M0001");
    CMsgStack messages;
    ASSERT_TRUE(read.ReadStream(stream, messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(read.GetPath(), "Benzene");
    EXPECT_EQ(read.m_geometry.m_notes, "notes");
    EXPECT_EQ(read.m_entryIndex, 7);
    // Rotation and translation are compared exactly, without a tolerance: the records have to
    // carry the doubles unrounded.
    EXPECT_EQ(read.m_rotation, written.m_rotation);
    EXPECT_EQ(read.m_translation, written.m_translation);
}

TEST(CMoleculeStream, MissingEntryIndexReadsAsMinusOne)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard card;
    // The record ends after its two strings, with no entry index. The reader must accept that as
    // valid and add no error.
    card.BeginRecord(0xBD0000C0);
    card.PutString("Name");
    card.PutString("");
    ASSERT_TRUE(card.WriteRecord(&stream));
    stream.Rewind();
    CMolecule molecule("M", "M");
    // Starting from 3 shows that a missing index is reset to -1 and does not leave the earlier
    // value in place.
    molecule.m_entryIndex = 3;
    CMsgStack messages;
    ASSERT_TRUE(molecule.ReadStream(stream, messages));
    EXPECT_EQ(molecule.m_entryIndex, -1);
    EXPECT_EQ(molecule.GetPath(), "Name");
}

TEST(CMoleculeStream, DamagedRecordIsReported)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    // A view record two doubles short.
    CCard card;
    card.BeginRecord(0xBD000150);
    for (int i = 0; i < 14; ++i)
        card.PutDouble(1.0);
    ASSERT_TRUE(card.WriteRecord(&stream));
    stream.Rewind();
    CMolecule molecule("M", "M");
    CMsgStack messages;
    // Unlike the missing entry index above, a short view record makes the whole read fail, with a
    // single message.
    EXPECT_FALSE(molecule.ReadStream(stream, messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_text, "Molecule stream is corrupted");
    EXPECT_EQ(messages.Records()[0].m_type, 0);
}

TEST(CMoleculeSections, NamesCompareUpperCased)
{
    CMolecule molecule("M", "M");
    SetText(molecule.m_output, "the output");
    // The name must be a variable of the caller: GetSectionText takes it by reference and leaves
    // it upper-cased, as the check on "OUTPUT" shows.
    std::string name = "output";
    ASSERT_NE(molecule.GetSectionText(name), nullptr);
    EXPECT_STREQ(molecule.GetSectionText(name), "the output");
    EXPECT_EQ(name, "OUTPUT");
    std::string other = "Geometry";
    // A name that matches no text section gives null, so callers have to test the pointer before
    // using it as a string.
    EXPECT_EQ(molecule.GetSectionText(other), nullptr);
    CStream records;
    ASSERT_TRUE(records.OpenMemory());
    CCard card;
    // The log is read from a framed sequence: a start record, its entries, then an end record. The
    // entry's fields are written as a number followed by the text, and the reader takes them in
    // that order.
    card.BeginRecord(CJobLog::kStartId);
    ASSERT_TRUE(card.WriteRecord(&records));
    card.BeginRecord(CJobLog::kRecordId);
    card.PutUInt(3);
    card.PutString("job done");
    ASSERT_TRUE(card.WriteRecord(&records));
    card.BeginRecord(CJobLog::kEndId);
    ASSERT_TRUE(card.WriteRecord(&records));
    records.Rewind();
    CMsgStack messages;
    ASSERT_TRUE(molecule.m_jobLog.Read(records, messages));
    std::string jobLog = "JobLog";
    const char* pText = molecule.GetSectionText(jobLog);
    ASSERT_NE(pText, nullptr);
    EXPECT_NE(std::string(pText).find("job done"), std::string::npos);
}

TEST(CMoleculeForwards, CopyGeometryMovesTheCentreToTheCopiedAtoms)
{
    CMolecule source("S", "S");
    AddTestAtom(source.m_geometry, "C1", 6, 10, 2, 0);
    AddTestAtom(source.m_geometry, "C2", 6, 12, 2, 0);
    CMolecule molecule("M", "M");
    // A centre that fits neither geometry is set first, so a copy that forgot to update it would
    // be noticed.
    molecule.m_center = {-1, -1, -1};
    molecule.CopyGeometry(source);
    EXPECT_EQ(molecule.NumberOfAtoms(), 2);
    ExpectNear(molecule.m_center, {11, 2, 0});

    CMolecule empty("E", "E");
    molecule.CopyGeometry(empty);
    EXPECT_EQ(molecule.NumberOfAtoms(), 0);
    // With no atoms there is no mean to take; the centre goes to the origin instead of keeping
    // (11, 2, 0).
    ExpectNear(molecule.m_center, {0, 0, 0});
}

TEST(CMoleculeForwards, BinaryPropertyArchiveDropsTheTextFormEvenWhenEmpty)
{
    CMolecule molecule("M", "M");
    SetText(molecule.m_propertyArchiveText, "PROP text");
    CStream empty;
    ASSERT_TRUE(empty.OpenMemory());
    CMsgStack messages;
    // Nothing can be read from an empty stream, yet the old text form must go, or it would remain
    // beside an archive that holds nothing.
    molecule.ReadBinaryPropertyArchive(empty, messages);
    EXPECT_FALSE(molecule.m_propertyArchiveText.HasText());
    EXPECT_TRUE(molecule.m_properties.IsEmpty());
}

TEST(CMoleculeGraphics, NewGraphicIsPlacedInModelSpaceFromTheView)
{
    CMolecule molecule("M", "M");
    molecule.m_center = {1, 2, 3};
    molecule.m_translation = {0.5, 0, 0};
    const double point[3] = {0.5, 1, 0};
    // Here p - t = (0.5, 1, 0) - (0.5, 0, 0) = (0, 1, 0) on screen, which is (0, 0, -1) in the
    // model. Added to the centre (1, 2, 3), it gives the position (1, 2, 2).
    CSurface* pSlice = molecule.AddGraphic("SLICE=PLANE PROPERTY=POTENTIAL dependent", "Cut", point);
    ASSERT_NE(pSlice, nullptr);
    ASSERT_TRUE(pSlice->IsClass(QV_SLICE));
    const auto& placement = static_cast<CSlice*>(pSlice)->GetPlacement();
    // centre + R^T (p - t); the default R^T turns screen y into model -z.
    EXPECT_NEAR(placement[12], 1.0, kTolerance);
    EXPECT_NEAR(placement[13], 2.0, kTolerance);
    EXPECT_NEAR(placement[14], 2.0, kTolerance);
    // The first row is the slice's x axis in model space: screen x is model -y, so the row is (0,
    // -1, 0) and entry 1 is -1.
    EXPECT_NEAR(placement[1], -1.0, kTolerance);
    CSurface* pAtCentre = molecule.AddGraphic("SLICE=PLANE PROPERTY=DENSITY dependent", "Mid", nullptr);
    const auto& atCentre = static_cast<CSlice*>(pAtCentre)->GetPlacement();
    EXPECT_NEAR(atCentre[12], 4.0, kTolerance);
    EXPECT_NEAR(atCentre[13], 1.5, kTolerance);
    EXPECT_NEAR(atCentre[14], 1.0, kTolerance);
    EXPECT_NE(molecule.GetModified(), 0u);
}

TEST(CMoleculeSections, PropertyArchiveTextIsMadeFromTheArchive)
{
    CMolecule molecule("M", "M");
    const double energy = -1.25;
    molecule.m_properties.SetValues("ENERGY", 1, 1, &energy);
    std::string name = "PropertyArchive";
    // No text form was set beforehand, so this call has to build one from the binary archive. The
    // mixed-case name again shows that section names are compared upper-cased.
    const char* pText = molecule.GetSectionText(name);
    ASSERT_NE(pText, nullptr);
    EXPECT_NE(std::string(pText).find("PROP VALUE ENERGY"), std::string::npos);
}

TEST(CMoleculeGraphics, DisplayGraphicByRequestShowsTheMatchingGraphic)
{
    CMolecule molecule("M", "M");
    auto pSurface = std::make_unique<CIsoSurface>("Done", "SURFACE=HOMO PROPERTY=NONE completed",
                                                  "Graphic1", nullptr, nullptr, nullptr, nullptr);
    pSurface->m_posIndex = {3};
    pSurface->m_posMesh.assign(18, 0.0f);
    // The mesh and source are filled in before the surface is moved into the list, as the unique
    // pointer is empty after the move.
    pSurface->m_dataSource = kDataInMemory; // shows without a storage
    molecule.m_graphics.Add(std::move(pSurface));
    molecule.m_graphics.AddRequest("SURFACE=LUMO pending", "Waiting", nullptr);

    // The request matches although its case differs and it lacks the status word "completed" that
    // the stored request carries.
    EXPECT_TRUE(molecule.DisplayGraphicByRequest("surface=homo property=none", true));
    EXPECT_TRUE(molecule.m_graphics.IsDisplayed("Done"));
    // "HOMO-1" must not be taken for the stored "HOMO" just because it begins the same way.
    EXPECT_FALSE(molecule.DisplayGraphicByRequest("SURFACE=HOMO-1", true));
    EXPECT_FALSE(molecule.DisplayGraphicByRequest("SURFACE=LUMO", true)); // nothing to show yet
    EXPECT_FALSE(molecule.m_graphics.IsDisplayed("Waiting"));
    // The result tells whether a matching graphic was handled, not whether it is now visible:
    // hiding returns true as well.
    EXPECT_TRUE(molecule.DisplayGraphicByRequest("SURFACE=HOMO PROPERTY=NONE", false));
    EXPECT_FALSE(molecule.m_graphics.IsDisplayed("Done"));
}
