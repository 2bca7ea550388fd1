// The minimiser bridge's calls, seen through a library that records them.
#include "core/compute/MinLibrary.h"

#include "MinRecorder.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/PseudoCenter.h"
#include "core/storage/MsgStack.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace {

// The bridge runs on a library that writes down each call as a line of text, so the tests compare
// log text. A 7 in those lines is the handle that the library gave out for the molecule. Members
// are destroyed in reverse order: the geometry goes before the bridge, and the recorder, declared
// first, outlives both.
class CMinLibraryBridgeTest : public ::testing::Test
{
protected:
    CMinLibraryBridgeTest() : m_bridge(QUORVAT_MIN_RECORDING) {}
    ~CMinLibraryBridgeTest() override
    {
        // This body runs while the geometry still exists, so every dummy can be unhooked from its
        // parents before the members are destroyed. The parents are taken as a separate vector,
        // because removing a child changes the relation being walked.
        for (const auto& pAtom : m_dummies)
            for (CEntity* pParent : pAtom->Parents().ToVector())
                pParent->RemoveChild(pAtom);
    }

    // C1-C2-O3, charges set 0, unset and -1/2.
    void BuildChain()
    {
        CCenter* pA = m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pB = m_geometry.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
        CCenter* pC = m_geometry.AddNamedAtom("O3", 8, 3, 0, 1.5, 1.5, 0.0);
        // Only the two end atoms get a charge. C2 keeps its unset one, which must reach the
        // library as the text null and stay distinct from a charge of zero, sent as +0.
        pA->m_formalCharge = CFraction(0);
        pC->m_formalCharge = CFraction(-1, 2);
        m_geometry.AddLink(pA, pB, CLink::kSingle);
        m_geometry.AddLink(pB, pC, CLink::kDouble);
    }

    CRecorder m_recorder;
    CMinLibrary m_bridge;
    CGeometry m_geometry;
    CMsgStack m_messages;
    std::vector<CEntity*> m_dummies;
};

} // namespace

TEST_F(CMinLibraryBridgeTest, SendsOneBasedAtomsBondsAndChargeTexts)
{
    BuildChain();
    // The frozen mark is the last number of an atom line. Index 1 here is atom 2 in the log, so
    // only the C2 line ends in 1.
    m_geometry.m_atoms[1]->m_frozen = 1;
    ASSERT_TRUE(m_bridge.Setup(m_geometry, " SECOND ", m_messages, &m_geometry));
    // The whole log is compared, so the order counts as well: create, keys, soft kill reset, then
    // all atoms before the first bond. Link 0 joins atoms 0 and 1 and appears as "bond 7 1 2 1",
    // with both atom numbers raised by one and the single order last.
    EXPECT_EQ(m_recorder.Log(),
              "create 4 1 OPT UNROTATE BUILDER_PARENT PARTIAL CONSTRAIN MMFF PRINT=10\n"
              "keys 7 [ SECOND ]\n"
              "softkill 0\n"
              "atom 7 1 6 C1 +0 0 0 0 0\n"
              "atom 7 2 6 C2 null 1.5 0 0 1\n"
              "atom 7 3 8 O3 -1/2 1.5 1.5 0 0\n"
              "bond 7 1 2 1\n"
              "bond 7 2 3 2\n");
    m_bridge.Finish();
    EXPECT_TRUE(m_recorder.Has("free 7\n"));
}

TEST_F(CMinLibraryBridgeTest, ADummyIsTiedToItsAtomParentsOnlyAndPointsAreNotSent)
{
    BuildChain();
    // The dummy is the fourth atom added, hence number 4 in the bond lines. It has no link of its
    // own; its ties come from its parents, two atoms and one point.
    CCenter* pDummy = m_geometry.AddNamedAtom("X4", 0, 0, 0, 0.75, 0.0, 0.0);
    m_geometry.m_atoms[0]->AddChild(pDummy);
    m_geometry.m_atoms[1]->AddChild(pDummy);
    m_geometry.m_points.push_back(std::make_unique<CPseudoCenter>("P1", 0));
    m_geometry.m_points.back()->AddChild(pDummy);
    // Registered so that the fixture's destructor takes it off its two atoms and the point before
    // the geometry is torn down.
    m_dummies.push_back(pDummy);
    ASSERT_TRUE(m_bridge.Setup(m_geometry, " SECOND ", m_messages, &m_geometry));
    const std::string log = m_recorder.Log();
    // Each atom parent yields a bond of order 0 from the dummy, in parent order and straight after
    // the last real bond.
    EXPECT_NE(log.find("bond 7 2 3 2\nbond 7 4 1 0\nbond 7 4 2 0\n"), std::string::npos) << log;
    size_t dummyBonds = 0;
    // Counting every line that starts at atom 4 also catches a bond to the point that was sent
    // elsewhere in the log, which the search for the three adjacent lines would miss.
    for (size_t at = log.find("bond 7 4 "); at != std::string::npos; at = log.find("bond 7 4 ", at + 1))
        ++dummyBonds;
    EXPECT_EQ(dummyBonds, 2u);
    m_bridge.Finish();
}

TEST_F(CMinLibraryBridgeTest, FixedConstraintsWithZerosForMissingAtoms)
{
    BuildChain();
    CCenter* pA = m_geometry.m_atoms[0].get();
    CCenter* pB = m_geometry.m_atoms[1].get();
    CCenter* pC = m_geometry.m_atoms[2].get();
    // The fourth atom is null in every constraint built here, so the fourth number of each line is
    // 0. A null third atom gives 0 in the third place too. A step count above 0 is what makes a
    // constraint dynamic.
    auto add = [&](CEntity* p3, double value, double end, int steps) {
        m_geometry.m_constraints.push_back(std::make_unique<CConstraint>(
            "K", pA, pB, p3, nullptr, value, 0.0, end, steps, 0, 0, 0));
    };
    add(nullptr, 1.6, 0.0, 0);
    add(nullptr, 1.0, 2.0, 5); // dynamic: not sent
    add(pC, 109.5, 0.0, 0);
    ASSERT_TRUE(m_bridge.Setup(m_geometry, " SECOND ", m_messages, &m_geometry));
    const std::string log = m_recorder.Log();
    EXPECT_EQ(log.substr(0, 9), "create 4 ");
    // The two lines must be adjacent: the dynamic constraint sits between them in the list, so any
    // line sent for it would split the match. The distance reads 1 2 0 0 with 1.6, the angle 1 2 3
    // 0 with 109.5.
    EXPECT_NE(log.find("cons 7 1 2 0 0 1.6 0\ncons 7 1 2 3 0 109.5 0\n"), std::string::npos)
        << log;
    m_bridge.Finish();
}

TEST_F(CMinLibraryBridgeTest, FoldsGoOnlyWhenEveryFoldIsSet)
{
    BuildChain();
    struct Case
    {
        int atomFold;
        bool sent;
    };
    // A fold of -1 means unset, while 0 is a real value and must be sent. Sending is all or
    // nothing: in the first case atoms 1 and 2 have folds, but the missing one on atom 3 holds
    // back every line.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{2, true}}) {
        SCOPED_TRACE(c.atomFold);
        m_recorder.m_pClear();
        for (auto& pAtom : m_geometry.m_atoms)
            pAtom->m_fold = 0;
        for (auto& pLink : m_geometry.m_links)
            pLink->SetFold(0);
        // The last atom is the one varied, so a check that looked only at the first atoms would be
        // caught.
        m_geometry.m_atoms[2]->m_fold = c.atomFold;
        ASSERT_TRUE(m_bridge.Setup(m_geometry, " SECOND ", m_messages, &m_geometry));
        const std::string folds = "atomfold 7 1 0\natomfold 7 2 0\natomfold 7 3 " +
                                  std::to_string(c.atomFold) +
                                  "\nbondfold 7 1 0\nbondfold 7 2 0\nconvert 7\n";
        EXPECT_EQ(m_recorder.Has(folds), c.sent) << m_recorder.Log();
        // This looks for the word in any line, so a partial send, with some atom folds but not the
        // full block, also fails the first case.
        EXPECT_EQ(m_recorder.Has("fold"), c.sent);
        // The bridge must be released in each round, since a set-up on an active bridge is
        // refused.
        m_bridge.Finish();
    }
}

TEST_F(CMinLibraryBridgeTest, RefusalsLeaveTheBridgeAsItWas)
{
    EXPECT_FALSE(m_bridge.Setup(m_geometry, " SECOND ", m_messages, &m_geometry));
    // The same message stack serves every attempt in this test, yet the count is 1 after each
    // refusal, so the messages of earlier attempts do not pile up.
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "Minimize structure contains zero atoms.");
    EXPECT_EQ(m_recorder.Log(), "");

    BuildChain();
    // The library now answers create with 5. The set-up must stop there: the code is named in the
    // message, no keys follow and the bridge stays free for the next attempt.
    m_recorder.m_pCreateResult(5);
    EXPECT_FALSE(m_bridge.Setup(m_geometry, " SECOND ", m_messages, &m_geometry));
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "MM_createMmMolecule returned: 5");
    EXPECT_FALSE(m_bridge.IsActive());
    EXPECT_FALSE(m_recorder.Has("keys"));

    m_recorder.m_pCreateResult(0);
    m_recorder.m_pClear();
    ASSERT_TRUE(m_bridge.Setup(m_geometry, " SECOND ", m_messages, &m_geometry));
    EXPECT_TRUE(m_bridge.IsActive());
    // A second set-up while active is refused and sends nothing.
    const std::string before = m_recorder.Log();
    CGeometry other;
    // One atom against the running three, so the atom count checked below shows whether the
    // refused set-up touched the active molecule.
    other.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    EXPECT_FALSE(m_bridge.Setup(other, " SECOND ", m_messages, &other));
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "Minimizer is already active.");
    EXPECT_EQ(m_recorder.Log(), before);
    EXPECT_TRUE(m_bridge.IsActive());
    EXPECT_EQ(m_bridge.AtomCount(), 3);
    m_bridge.Finish();
    EXPECT_FALSE(m_bridge.IsActive());
    // Nothing has been run in this test, so 250 is the count the step holds without a run, not a
    // number of steps taken.
    EXPECT_EQ(m_bridge.GetStep().m_count, 250);
}

// The library's results 0 (converged), 1 (at the cycle limit) and 2
// (stopped) hand back where the run got to; any other (3: a handle it does
// not know, 4: a molecule it cannot type, ...) is a failure in which nothing
// moved: the molecule keeps its coordinates and the failure is named.
TEST_F(CMinLibraryBridgeTest, MinimizeMoleculeCopiesTheStepAndReportsAFailedRun)
{
    struct Case
    {
        int runResult;
        bool ok;
        bool copied;
        const char* failure; // the run's failure, for every caller to say
    };
    const Case cases[] = {
        {0, true, true, ""},
        {1, false, true, ""},
        {2, false, true, ""},
        {3, false, false, "The minimiser failed (result 3); the molecule is left unchanged."},
        {4, false, false, "The force field cannot type this molecule; it is left unchanged."},
        {5, false, false, "The minimiser failed (result 5); the molecule is left unchanged."},
    };
    BuildChain();
    // One bridge and one geometry serve all cases without a call to Finish here: MinimizeMolecule
    // does set-up, run and release itself. Copied cases shift the atoms for good, so the start
    // positions are read afresh in each round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runResult);
        double before[3];
        m_geometry.GetCentroid(before);
        std::vector<std::array<double, 3>> start(m_geometry.m_atoms.size());
        for (size_t i = 0; i < start.size(); ++i)
            m_geometry.m_atoms[i]->GetPosition(start[i].data());
        m_recorder.m_pRunResult(c.runResult);
        m_recorder.m_pClear();
        // Only result 0 returns true. Results 1 and 2 return false although their coordinates are
        // copied, so a caller needs Failure or FailedFor to tell a run that ended early from one
        // that failed.
        EXPECT_EQ(m_bridge.MinimizeMolecule(m_geometry, " OPT ", m_messages), c.ok);
        EXPECT_EQ(m_bridge.Failure(), c.failure);
        EXPECT_EQ(m_bridge.FailedFor(&m_geometry), !std::string(c.failure).empty());
        // The three lines must follow one another for every result, so the handle is freed after a
        // failed run too.
        EXPECT_TRUE(m_recorder.Has("start 7 6 0 0 0 0 0 0 0\nfinish 7\nfree 7\n"))
            << m_recorder.Log();
        EXPECT_FALSE(m_bridge.IsActive());
        EXPECT_EQ(m_bridge.GetStep().m_count, 250);
        EXPECT_DOUBLE_EQ(m_bridge.GetStep().m_energy, -12.5);
        if (c.ok) {
            EXPECT_EQ(m_messages.Count(), 0u);
        } else {
            // The raw result is put on the stack for any value but 0, also for 1 and 2, where
            // Failure stays empty.
            ASSERT_EQ(m_messages.Count(), 1u);
            EXPECT_EQ(m_messages.Text(0),
                      "MM_startMmMinimize returned: " + std::to_string(c.runResult));
        }
        // The n-th atom moved by n in x: the copy, recentred, moved the
        // first atom by 1 - 2 and the last by 3 - 2.
        double after[3];
        m_geometry.GetCentroid(after);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(after[k], before[k], 1e-12);
        for (size_t i = 0; i < start.size(); ++i) {
            double now[3];
            m_geometry.m_atoms[i]->GetPosition(now);
            // Moves of 1, 2 and 3 have a mean of 2, which the recentring takes off again: atoms 0,
            // 1 and 2 end up shifted by -1, 0 and 1. A failed run expects 0 for each.
            const double moved = c.copied ? static_cast<double>(i) - 1.0 : 0.0;
            EXPECT_NEAR(now[0], start[i][0] + moved, 1e-12) << "atom " << i;
            EXPECT_NEAR(now[1], start[i][1], 1e-12) << "atom " << i;
        }
        EXPECT_EQ(m_geometry.GetModified() & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
    }
}

TEST_F(CMinLibraryBridgeTest, APropertyIsReadFromTheSetUpMolecule)
{
    BuildChain();
    ASSERT_TRUE(m_bridge.Setup(m_geometry, "", m_messages, &m_geometry));
    double value = 0.0;
    // The return value is the status, 0 for success, and the number comes back through the last
    // argument. The property is asked of the handle from the set-up, so it must be read before
    // Finish.
    EXPECT_EQ(m_bridge.GetProperty("=@PROP(ENERGY)", nullptr, nullptr, value), 0);
    EXPECT_DOUBLE_EQ(value, 3.5);
    EXPECT_TRUE(m_recorder.Has("prop 7 =@PROP(ENERGY)\n"));
    m_bridge.Finish();
}

TEST(CMinLibraryEntryPoints, EveryOneOfTheTwentyTwoCounts)
{
    // One absent entry point is enough to refuse the whole library: the check fails, Run answers
    // 11 without a set-up, and MinimizeMolecule gives up and leaves the bridge inactive.
    CMinLibrary bridge(QUORVAT_MIN_WITHOUT_TEMPLATE_MAP);
    CMsgStack messages;
    EXPECT_FALSE(bridge.CheckLibrary(messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "File: VUZar.dll missing function.");
    EXPECT_EQ(bridge.Run(), 11);
    CGeometry geometry;
    geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    EXPECT_FALSE(bridge.MinimizeMolecule(geometry, " OPT ", messages));
    EXPECT_FALSE(bridge.IsActive());
}

TEST_F(CMinLibraryBridgeTest, OfTwoThreadsSettingUpAtOnceOneWins)
{
    BuildChain();
    CGeometry other;
    other.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CMsgStack otherMessages;
    // Round after round both threads set up at once; after each, the main
    // thread counts the winners and finishes the run.
    constexpr int kRounds = 2000;
    // This count runs on over all rounds and is not reset, so the main thread waits for 2 * r:
    // after round 3 it must have reached 6.
    std::atomic<int> arrived{0};
    std::atomic<int> round{0};
    std::atomic<int> winners{0};
    auto racer = [&](CGeometry& geometry, CMsgStack& messages) {
        for (int r = 1; r <= kRounds; ++r) {
            while (round.load() < r)
                std::this_thread::yield();
            // A win is counted before the arrival. Once the main thread sees both arrivals, the
            // number of winners for the round is therefore final.
            if (m_bridge.Setup(geometry, " SECOND ", messages, &geometry))
                ++winners;
            ++arrived;
        }
    };
    std::thread a(racer, std::ref(m_geometry), std::ref(m_messages));
    std::thread b(racer, std::ref(other), std::ref(otherMessages));
    int doubleWins = 0;
    for (int r = 1; r <= kRounds; ++r) {
        // The winners are reset before the round is released, because a racer may set up as soon
        // as it sees the new number.
        winners.store(0);
        round.store(r);
        while (arrived.load() < 2 * r)
            std::this_thread::yield();
        // A round without a winner counts as bad as well as one with two. The result is only
        // checked after the joins, since leaving the test with a thread still joinable would end
        // the program.
        doubleWins += winners.load() != 1 ? 1 : 0;
        // Finish has to wait for both arrivals. Called earlier, it would free the bridge for the
        // slower thread, and two rightful wins would look like a race.
        m_bridge.Finish();
    }
    a.join();
    b.join();
    EXPECT_EQ(doubleWins, 0);
}
