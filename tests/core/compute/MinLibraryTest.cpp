#include "core/compute/MinLibrary.h"

#include "EnvironmentGuard.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The stand-in library of its own support directory.
class CMinLibraryTest : public ::testing::Test
{
protected:
    CMinLibraryTest() : m_support("QUORVAT_SUPPORT_DIR", QUORVAT_STANDIN_SUPPORT_DIR)
    {
        s_pBridge = &m_bridge;
        // The list is static and outlives each fixture, so steps of an earlier test would
        // otherwise be counted here.
        s_steps.clear();
    }
    // The bridge dies with the fixture, so the static pointer must not go on pointing at it.
    ~CMinLibraryTest() override { s_pBridge = nullptr; }

    // The library's step callback: what the program's callback does, plus a
    // record of the reported values.
    static void Record(const double* pXyz, const double* pEnergy, const double* pConvergence,
                       const int* pCount)
    {
        // The step is stored in the bridge first, as this callback takes the place of the
        // program's own; without it the bridge would have no coordinates or energy from the run.
        s_pBridge->StoreStep(pXyz, pEnergy, pConvergence, pCount);
        s_steps.push_back({*pEnergy, *pConvergence, *pCount});
    }

    static void BuildTriangle(CGeometry& geometry)
    {
        // The bonds are 2.0 and 3.0 long and meet at C1, with no link between C2 and O1. The
        // lengths differ, so a change of scale can be told from a shift.
        CCenter* pA = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pB = geometry.AddNamedAtom("C2", 6, 4, 0, 2.0, 0.0, 0.0);
        CCenter* pC = geometry.AddNamedAtom("O1", 8, 3, 0, 0.0, 3.0, 0.0);
        geometry.AddLink(pA, pB, CLink::kSingle);
        geometry.AddLink(pA, pC, CLink::kSingle);
    }

    std::string FirstMessage(const CMsgStack& messages) { return messages.Text(0); }

    // Must stay ahead of the bridge: members are built in this order, so the support directory is
    // set before the bridge exists and is put back only after it is gone.
    CEnvironmentGuard m_support;
    CMinLibrary m_bridge;
    CMsgStack m_messages;
    static CMinLibrary* s_pBridge;
    static std::vector<CMinimizerStep> s_steps;
};

CMinLibrary* CMinLibraryTest::s_pBridge = nullptr;
std::vector<CMinimizerStep> CMinLibraryTest::s_steps;

void Position(const CGeometry& geometry, size_t i, double xyz[3])
{
    geometry.m_atoms[i]->GetPosition(xyz);
}

} // namespace

TEST(CMinLibraryCheck, NamesTheLibraryWhenMissingOrIncomplete)
{
    // The messages expected below name VUZar.dll whatever name the bridge was given, so the text
    // does not reveal which path was tried.
    CMinLibrary missing("NoSuchMinimizerLibrary.dll");
    CMinLibrary incomplete(QUORVAT_INCOMPLETE_LIBRARY);
    struct Case
    {
        CMinLibrary* pBridge;
        const char* message;
    };
    for (const Case& c : {Case{&missing, "File: VUZar.dll is missing."},
                          Case{&incomplete, "File: VUZar.dll missing function."}}) {
        SCOPED_TRACE(c.message);
        CMsgStack messages;
        EXPECT_FALSE(c.pBridge->CheckLibrary(messages));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
        CGeometry geometry;
        geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        EXPECT_FALSE(c.pBridge->Setup(geometry, " SECOND ", messages, &geometry));
        EXPECT_FALSE(c.pBridge->IsActive());
        // Run answers 11 when the library cannot be used, the same for a missing library as for an
        // incomplete one.
        EXPECT_EQ(c.pBridge->Run(), 11);
        // Neither claims to be a stand-in.
        EXPECT_EQ(c.pBridge->StandInNote(), "");
    }
}

TEST_F(CMinLibraryTest, TheStandInSaysItUsesNoForceField)
{
    EXPECT_EQ(m_bridge.StandInNote(), "This stand-in uses no force field.");
}

TEST_F(CMinLibraryTest, RunsToConvergenceAndHandsBackTheShapeAtTheOldCentroid)
{
    CGeometry geometry;
    BuildTriangle(geometry);
    double before[3];
    geometry.GetCentroid(before);
    ASSERT_TRUE(m_bridge.CheckLibrary(m_messages)) << FirstMessage(m_messages);
    ASSERT_TRUE(m_bridge.Setup(geometry, " SECOND ", m_messages, &geometry));
    EXPECT_TRUE(m_bridge.IsActive());
    // Set before Run, since the steps are reported while Run is working.
    m_bridge.SetStepCallback(&Record);
    EXPECT_EQ(m_bridge.Run(), 0);
    m_bridge.Finish();
    EXPECT_FALSE(m_bridge.IsActive());

    // Each step covers a quarter of the way: energies fall, the last
    // measure is within the stand-in's tolerance, steps count from 1.
    ASSERT_GE(s_steps.size(), 2u);
    for (size_t i = 0; i < s_steps.size(); ++i) {
        EXPECT_EQ(s_steps[i].m_count, static_cast<int>(i) + 1);
        if (i > 0) {
            EXPECT_LT(s_steps[i].m_energy, s_steps[i - 1].m_energy);
        }
    }
    EXPECT_LE(s_steps.back().m_convergence, 1e-4);
    // The last step is within the tolerance and the one before it is not, so the run stops at the
    // first step that qualifies.
    EXPECT_GT(s_steps[s_steps.size() - 2].m_convergence, 1e-4);
    const CMinimizerStep last = m_bridge.GetStep();
    // The step read after Finish has the energy of the last report, but its count is 250 and not
    // the last number reported.
    EXPECT_EQ(last.m_count, 250);
    EXPECT_DOUBLE_EQ(last.m_energy, s_steps.back().m_energy);

    // The library's frame is scaled by 0.8 and shifted; the copy keeps the
    // centroid, so only the shape changes.
    ASSERT_TRUE(m_bridge.CopyMinimizerCoordinates(geometry, &geometry));
    double after[3];
    geometry.GetCentroid(after);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-9);
    double a[3], b[3];
    Position(geometry, 0, a);
    Position(geometry, 1, b);
    // The bond of 2.0 scaled by 0.8 is 1.6. The margin is wider than for the centroid because the
    // run stops near its target, not exactly on it.
    EXPECT_NEAR(b[0] - a[0], 1.6, 1e-3);
    // The copy must refresh the stored link length along with the atom positions.
    EXPECT_NEAR(geometry.m_links[0]->m_length, 1.6, 1e-3);
    EXPECT_EQ(geometry.GetModified() & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
}

TEST_F(CMinLibraryTest, RefusesEmptyStructuresAndASecondRun)
{
    CGeometry empty;
    EXPECT_FALSE(m_bridge.Setup(empty, " SECOND ", m_messages, &empty));
    EXPECT_EQ(FirstMessage(m_messages), "Minimize structure contains zero atoms.");
    EXPECT_FALSE(m_bridge.IsActive());

    CGeometry first;
    BuildTriangle(first);
    ASSERT_TRUE(m_bridge.Setup(first, " SECOND ", m_messages, &first));
    CGeometry second;
    BuildTriangle(second);
    EXPECT_FALSE(m_bridge.Setup(second, " SECOND ", m_messages, &second));
    EXPECT_EQ(FirstMessage(m_messages), "Minimizer is already active.");
    EXPECT_EQ(m_bridge.AtomCount(), 3);
    m_bridge.Finish();
    // Finish alone frees the bridge, and the refusal before it leaves nothing behind that blocks
    // the same molecule now.
    EXPECT_TRUE(m_bridge.Setup(second, " SECOND ", m_messages, &second));
    m_bridge.Finish();
}

TEST_F(CMinLibraryTest, CoordinatesGoOnlyToTheirOwnerAtItsAtomCount)
{
    CGeometry owner;
    BuildTriangle(owner);
    CGeometry other;
    BuildTriangle(other); // same atom count, another molecule
    ASSERT_TRUE(m_bridge.Setup(owner, " SECOND MAXCYCLE=1 ", m_messages, &owner));
    m_bridge.SetStepCallback(&Record);
    (void)m_bridge.Run();
    m_bridge.Finish();

    double x[3];
    // The atom counts agree, so only the owner's address can refuse this copy. The other molecule
    // keeps its x of 2.0, and the buffer stays for its rightful owner.
    EXPECT_FALSE(m_bridge.CopyMinimizerCoordinates(other, &other));
    Position(other, 1, x);
    EXPECT_DOUBLE_EQ(x[0], 2.0);
    EXPECT_EQ(m_bridge.AtomCount(), 3);

    // The owner lost an atom: nothing is copied and the buffer goes.
    CGeometry shrunk;
    shrunk.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    // Sets up one atom but names the three-atom molecule as owner. This produces the mismatch of 1
    // against 3 without deleting an atom.
    ASSERT_TRUE(m_bridge.Setup(shrunk, " SECOND ", m_messages, &owner));
    EXPECT_FALSE(m_bridge.CopyMinimizerCoordinates(owner, &owner));
    EXPECT_EQ(m_bridge.AtomCount(), 0);
    m_bridge.Finish();
}

TEST_F(CMinLibraryTest, CancelStopsTheRunAndDropsTheBuffer)
{
    CGeometry geometry;
    BuildTriangle(geometry);
    ASSERT_TRUE(m_bridge.Setup(geometry, " SECOND ", m_messages, &geometry));
    m_bridge.SetStepCallback(&Record);
    m_bridge.Cancel();
    // The buffer goes at once, while the bridge stays active: cancelling does not replace Finish,
    // which is still needed to release the run.
    EXPECT_EQ(m_bridge.AtomCount(), 0);
    // The soft kill reaches the library: the run ends before its first step.
    (void)m_bridge.Run();
    EXPECT_TRUE(s_steps.empty());
    EXPECT_TRUE(m_bridge.IsActive());
    m_bridge.Finish();
    double x[3];
    EXPECT_FALSE(m_bridge.CopyMinimizerCoordinates(geometry, &geometry));
    Position(geometry, 1, x);
    EXPECT_DOUBLE_EQ(x[0], 2.0);

    // A new run clears the soft kill.
    ASSERT_TRUE(m_bridge.Setup(geometry, " SECOND MAXCYCLE=2 ", m_messages, &geometry));
    (void)m_bridge.Run();
    m_bridge.Finish();
    // The list was empty after the cancelled run, so both steps belong to the new one. The
    // callback set earlier is still in force for it.
    EXPECT_EQ(s_steps.size(), 2u);
}

TEST_F(CMinLibraryTest, AForgottenOwnerReceivesNothing)
{
    CGeometry geometry;
    BuildTriangle(geometry);
    ASSERT_TRUE(m_bridge.Setup(geometry, " SECOND MAXCYCLE=1 ", m_messages, &geometry));
    m_bridge.SetStepCallback(&Record);
    (void)m_bridge.Run();
    m_bridge.Finish();
    // A molecule that is going away has to be forgotten, because the bridge knows its owner by
    // address. Here the address and the atom count still match, yet the copy is refused.
    m_bridge.ForgetOwner(&geometry);
    EXPECT_FALSE(m_bridge.CopyMinimizerCoordinates(geometry, &geometry));
}

namespace {
// Counts the calls without taking the notes, so a note stays pending until the test calls
// StepTaken.
class CCountingListener : public CMinimizerListener
{
public:
    void MinimizerStepped() override { ++m_count; }
    int m_count = 0;
};
} // namespace

TEST(CMinLibraryNotes, AtMostOneNoteIsPending)
{
    // The library named here does not exist; passing notes on works without one.
    CMinLibrary bridge("NoSuchMinimizerLibrary.dll");
    CCountingListener listener;
    bridge.NotifyStep(); // no listener: the note is dropped, not kept pending
    bridge.SetListener(&listener);
    bridge.NotifyStep();
    bridge.NotifyStep();
    // The second note falls away because the first has not been taken. Only StepTaken opens the
    // way for another, which brings the count to 2.
    EXPECT_EQ(listener.m_count, 1);
    bridge.StepTaken();
    bridge.NotifyStep();
    EXPECT_EQ(listener.m_count, 2);
    // The end of a run is told even behind a pending step, and holds back
    // the steps of a next run until it is taken.
    bridge.NotifyEnd();
    EXPECT_EQ(listener.m_count, 3);
    bridge.NotifyStep();
    EXPECT_EQ(listener.m_count, 3);
    // Without a listener both kinds of note are dropped, the end of a run included, so the count
    // stays at 3.
    bridge.SetListener(nullptr);
    bridge.NotifyStep();
    bridge.NotifyEnd();
    EXPECT_EQ(listener.m_count, 3);
}
