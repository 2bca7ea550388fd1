/*
 * Checks the reaction tool from the mouse click to the finished transition state guess. The first
 * fixture feeds clicks and pick lists to the tool and looks at the arrows, the remaining picks and
 * the status texts. The second draws butadiene and ethylene, adds arrows directly and runs
 * TransitionStateGuess with a minimiser that only records how it was called. Some guesses use the
 * real conformer library and a reaction database, others a recording library whose log shows what
 * was sent. Both library bridges are shared between tests, so each guess has to release its
 * molecule and a changed handle has to be put back.
 */
#include "core/compute/ReactionTool.h"

#include "../tools/MeasureFixture.h"
#include "TempDir.h"
#include "core/model/Transition.h"
#include "core/storage/MsgStack.h"
#include "core/tools/ConformerLibrary.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kPicksChanged = 1024;
// This is kPicksChanged with bit 0 added. A click that changes nothing returns 0 instead.
constexpr uint64_t kArrowMade = 1025;

class CReactionPickTest : public ::testing::Test, public CMeasureFixture
{
protected:
    // C1-C2 and C3-C4 are bonded and C5 has no bond, so the tests can pick a pair of atoms that
    // stands for a bond as well as a pair that does not.
    CReactionPickTest()
    {
        m_pA1 = Atom("C1", 0.0, 0.0);
        m_pA2 = Atom("C2", 1.5, 0.0);
        m_pA3 = Atom("C3", 3.0, 0.0);
        m_pA4 = Atom("C4", 4.5, 0.0);
        m_pA5 = Atom("C5", 6.0, 3.0);
        m_pB12 = Bond("B12", m_pA1, m_pA2);
        m_pB34 = Bond("B34", m_pA3, m_pA4);
    }

    uint64_t Click(const std::vector<CEntity*>& underCursor, bool shift = false)
    {
        return ClickWith(TransitPick, underCursor, kClickLeft | (shift ? kClickShift : 0u));
    }
    // A wrong count is only an expectation here because the function has to return a value. The
    // null result lets the caller stop with its own assertion.
    CTransition* OnlyArrow()
    {
        EXPECT_EQ(m_geometry.m_transitions.size(), 1u);
        return m_geometry.m_transitions.empty() ? nullptr : m_geometry.m_transitions[0].get();
    }

    CCenter* m_pA1;
    CCenter* m_pA2;
    CCenter* m_pA3;
    CCenter* m_pA4;
    CCenter* m_pA5;
    CLink* m_pB12;
    CLink* m_pB34;
};

} // namespace

TEST_F(CReactionPickTest, ClickSequencesMakeTheirArrows)
{
    struct CClick
    {
        const char* entity;
        bool shift;
        uint64_t result;
    };
    // The parents are listed tail first, followed by the one or two entities of the head.
    struct CCase
    {
        const char* name;
        std::vector<CClick> clicks;
        std::vector<const char*> parents; // of the one arrow; empty: no arrow
    };
    // Without Shift the second pick completes the arrow; with Shift an atom waits for a partner.
    // C3 and C4 share a bond, so that pair is stored as B34, giving two parents, while C3 and C5
    // share none and both stay, giving three.
    const CCase cases[] = {
        {"atom, same atom: nothing", {{"C1", false, kPicksChanged}, {"C1", false, kPicksChanged}}, {}},
        {"atom, atom", {{"C1", false, kPicksChanged}, {"C3", false, kArrowMade}}, {"C1", "C3"}},
        {"bond, bond", {{"B12", false, kPicksChanged}, {"B34", false, kArrowMade}}, {"B12", "B34"}},
        {"bond, Shift atom, Shift bonded atom: to their bond",
         {{"B12", false, kPicksChanged}, {"C3", true, kPicksChanged}, {"C4", true, kArrowMade}},
         {"B12", "B34"}},
        {"bond, Shift atom, Shift atom: to the pair",
         {{"B12", false, kPicksChanged}, {"C3", true, kPicksChanged}, {"C5", true, kArrowMade}},
         {"B12", "C3", "C5"}},
        {"bond, Shift atom, plain click: to that atom",
         {{"B12", false, kPicksChanged}, {"C3", true, kPicksChanged}, {"C5", false, kArrowMade}},
         {"B12", "C3"}},
        {"bond, Shift atom, Shift same atom: back to the tail",
         {{"B12", false, kPicksChanged}, {"C3", true, kPicksChanged}, {"C3", true, kPicksChanged}},
         {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run on the same geometry, so arrows and picks of the case before have to go
        // first.
        m_geometry.DeleteTransitions();
        SetPicks({});
        // C2 is left out as no case clicks it. A name missing here would be inserted by the index
        // operator as a null entity, so a new case needs its entities added.
        std::map<std::string, CEntity*> byName = {{"C1", m_pA1}, {"C3", m_pA3},
                                                  {"C4", m_pA4}, {"C5", m_pA5},
                                                  {"B12", m_pB12}, {"B34", m_pB34}};
        for (const CClick& click : c.clicks)
            EXPECT_EQ(Click({byName[click.entity]}, click.shift), click.result) << click.entity;
        // Two cases make no arrow. The same atom clicked twice must leave nothing picked, but the
        // three-click case returns to its tail, so the check for empty picks is limited to two
        // clicks.
        if (c.parents.empty()) {
            EXPECT_TRUE(m_geometry.m_transitions.empty());
            if (c.clicks.size() == 2)
                EXPECT_TRUE(Picks().empty());
            continue;
        }
        CTransition* pArrow = OnlyArrow();
        ASSERT_NE(pArrow, nullptr);
        ASSERT_EQ(pArrow->NumberOfParents(), c.parents.size());
        for (size_t i = 0; i < c.parents.size(); ++i)
            EXPECT_EQ(pArrow->Parents()[i], byName[c.parents[i]]) << i;
        EXPECT_EQ(pArrow->m_pick, 0);
        EXPECT_TRUE(Picks().empty());
    }
}

TEST_F(CReactionPickTest, NamesShiftMissesAndTheReactionName)
{
    m_geometry.m_reactionName = "No Match";
    // Clears the flags left by building the fixture, so that bit 0 tested below comes from these
    // clicks.
    m_geometry.ClearModified(~0u, ~0u);
    EXPECT_EQ(Click({m_pA1}), kPicksChanged);
    EXPECT_EQ(m_geometry.m_reactionName, "") << "a click empties the reaction name";
    EXPECT_EQ(Click({m_pA3}), kArrowMade);
    EXPECT_EQ(OnlyArrow()->m_name, "Trans1");
    EXPECT_NE(m_geometry.GetModified() & 1u, 0u);

    // With Shift held a bond cannot be hit: the atom behind it is.
    m_geometry.DeleteTransitions();
    EXPECT_EQ(Click({m_pB12}), kPicksChanged);
    EXPECT_EQ(Click({m_pB34, m_pA5}, true), kPicksChanged);
    // The bond B34 came first under the cursor, yet C5 was taken as the second pick.
    EXPECT_EQ(Picks(), (std::vector<CEntity*>{m_pB12, m_pA5}));
    // A miss reports a change here because it throws away the two picks. The next miss finds none
    // to drop and returns 0.
    EXPECT_EQ(Click({m_pB34}, true), kPicksChanged) << "only a bond under the cursor: a miss";
    EXPECT_TRUE(Picks().empty());
    EXPECT_EQ(Click({}), 0u) << "a miss with nothing picked changes nothing";
}

// The picks are set directly, without clicks, so the status call can also be tested on lists too
// long for the tool. Four atoms C1, C3, C4, C5 come back as C1,C3,C4: one tail, two head atoms,
// and the newest dropped.
TEST_F(CReactionPickTest, StatusPromptsFollowThePicks)
{
    struct CCase
    {
        std::vector<CEntity*> picks;
        const char* text;
        const char* reaction;
    };
    const CCase cases[] = {
        {{}, "Select atom or bond as tail.", "Transition( , )"},
        {{m_pA1}, "Select atom, bond, or two atoms as head. If two atoms hold SHIFT key.",
         "Transition(C1, )"},
        {{m_pB12, m_pA3}, "Select second atom as head.", "Transition(B12,C3, )"},
        {{m_pA1, m_pB34}, " ", "Transition(C1,B34)"},
        {{m_pA1, m_pA3, m_pA5}, " ", "Transition(C1,C3,C5)"},
        // Three entries with a bond among them: the newest goes.
        {{m_pB12, m_pA3, m_pA5}, "Select second atom as head.", "Transition(B12,C3, )"},
        {{m_pA1, m_pA3, m_pA4, m_pA5}, " ", "Transition(C1,C3,C4)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.reaction);
        SetPicks(c.picks);
        CStatusMessage status;
        ReactionStatus(m_geometry, status);
        EXPECT_EQ(status.m_text, c.text);
        EXPECT_EQ(status.m_info, c.reaction);
        EXPECT_EQ(status.m_type, CStatusMessage::kTypeReaction);
        EXPECT_TRUE(status.m_lockDisabled) << "no arrow yet";
    }
    // A plane on the stack is not the tool's: it goes.
    CPlane* pPlane = Plane("P1", m_pA1, m_pA2, m_pA5);
    // The plane is the older of the two picks and still the one removed, so trimming goes by kind
    // here and not by age.
    SetPicks({pPlane, m_pA1});
    CStatusMessage trimmed;
    ReactionStatus(m_geometry, trimmed);
    EXPECT_EQ(trimmed.m_info, "Transition(C1, )");

    SetPicks({});
    EXPECT_EQ(Click({m_pA1}), kPicksChanged);
    EXPECT_EQ(Click({m_pA3}), kArrowMade);
    // With a name set, the status shows it in place of the picks and keeps the lock disabled
    // although an arrow exists.
    m_geometry.m_reactionName = "SN2 substitution";
    CStatusMessage named;
    ReactionStatus(m_geometry, named);
    EXPECT_EQ(named.m_text, " ");
    EXPECT_EQ(named.m_info, "SN2 substitution");
    EXPECT_TRUE(named.m_lockDisabled);
    // Clears the name but leaves the arrow, which brings the prompt for a tail back and enables
    // the lock.
    m_geometry.ClearReactionResult();
    CStatusMessage prompt;
    ReactionStatus(m_geometry, prompt);
    EXPECT_EQ(prompt.m_info, "Transition( , )");
    EXPECT_FALSE(prompt.m_lockDisabled) << "an arrow exists";
}

namespace {

// The recording variant of the conformer library, with its log.
class CRecordingAux
{
public:
    // Empties the log at the start, so text left by an earlier test cannot satisfy a search in
    // this one.
    CRecordingAux() : m_handle(LoadDynamicLibrary(QUORVAT_AUX_RECORDING))
    {
        reinterpret_cast<void (*)()>(FindLibrarySymbol(m_handle, "AuxTestClear"))();
    }
    // One bridge serves all tests. It loads the same path as m_handle, so the calls made through
    // it appear in the log read above.
    static CConformerLibrary& Bridge()
    {
        static CConformerLibrary s_bridge(QUORVAT_AUX_RECORDING);
        return s_bridge;
    }
    std::string Log() const
    {
        return reinterpret_cast<const char* (*)()>(FindLibrarySymbol(m_handle, "AuxTestLog"))();
    }
    void SetHandle(int handle) const
    {
        reinterpret_cast<void (*)(int)>(FindLibrarySymbol(m_handle, "AuxTestSetHandle"))(handle);
    }

private:
    void* m_handle;
};

// The bridge lives as long as the process, which is why tests check that CurrentMolecule is back
// at 0 after a guess.
CConformerLibrary& PlugIn()
{
    static CConformerLibrary s_bridge(QUORVAT_AUX_LIBRARY);
    return s_bridge;
}

const std::string kDatabase = QUORVAT_SUPPORT_DIR "/Contents/Resources/Databases/ts.db";

// What the minimiser saw of each call.
struct CMinimizeCall
{
    std::string keywords;
    // Counts constraints of every kind, while lengths takes only those with two parents.
    size_t constraints = 0;
    std::vector<double> lengths; // of the distance constraints
};

// Butadiene (C1=C2-C3=C4, s-cis) with ethylene (C5=C6) above it, and the
// three arrows of a Diels-Alder cycloaddition.
class CGuessTest : public ::testing::Test, public CMeasureFixture
{
protected:
    // Ethylene lies 3.2 above the plane of the diene. C4 and C5 are therefore drawn about 3.30
    // apart (differences 0.73, 0.3 and 3.2), well away from the 2.25 expected after a successful
    // guess.
    CGuessTest()
    {
        m_c[1] = Atom("C1", -1.4, 1.2);
        m_c[2] = Atom("C2", -0.7, 0.0);
        m_c[3] = Atom("C3", 0.7, 0.0);
        m_c[4] = Atom("C4", 1.4, 1.2);
        m_c[5] = Atom("C5", 0.67, 1.5, 3.2);
        m_c[6] = Atom("C6", -0.67, 1.5, 3.2);
        m_b12 = m_geometry.AddNamedLink("B12", m_c[1], m_c[2], CLink::kDouble);
        m_b23 = Bond("B23", m_c[2], m_c[3]);
        m_b34 = m_geometry.AddNamedLink("B34", m_c[3], m_c[4], CLink::kDouble);
        m_b56 = m_geometry.AddNamedLink("B56", m_c[5], m_c[6], CLink::kDouble);
    }
    // The first arrow shifts a double bond onto B23. The other two end on the atom pairs C4, C5
    // and C6, C1, which have no bond yet, so these are the bonds that form.
    void DrawDielsAlder()
    {
        Arrow(m_b12, m_b23, nullptr);
        Arrow(m_b34, m_c[4], m_c[5]);
        Arrow(m_b56, m_c[6], m_c[1]);
    }
    // A null third entity makes an arrow with a single head. The number in the name follows the
    // arrows already present, so the first is Trans1.
    void Arrow(CEntity* pTail, CEntity* pHead, CEntity* pThird)
    {
        const std::string name = "Trans" + std::to_string(m_geometry.m_transitions.size() + 1);
        m_geometry.m_transitions.push_back(
            std::make_unique<CTransition>(name, pTail, pHead, pThird, 0));
    }
    double Distance(int a, int b) const
    {
        double p[3], q[3];
        m_c[a]->GetPosition(p);
        m_c[b]->GetPosition(q);
        return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                         (p[2] - q[2]) * (p[2] - q[2]));
    }
    std::vector<int32_t> BondTypes() const
    {
        std::vector<int32_t> types;
        for (const auto& pLink : m_geometry.m_links)
            types.push_back(pLink->m_bondType);
        return types;
    }
    std::vector<double> Positions() const
    {
        std::vector<double> all;
        for (const auto& pAtom : m_geometry.m_atoms) {
            double p[3];
            pAtom->GetPosition(p);
            all.insert(all.end(), p, p + 3);
        }
        return all;
    }
    // Notes the constraints during the call, since the guess removes its own before it returns.
    // The function keeps a pointer to the fixture and must not outlive it. It moves no atom, so
    // any change of position seen by a test comes from the guess.
    MinimizeFn Recorder(bool succeed)
    {
        return [this, succeed](CGeometry& geometry, const std::string& keywords, CMsgStack&) {
            CMinimizeCall call{keywords, geometry.m_constraints.size(), {}};
            for (const auto& pConstraint : geometry.m_constraints)
                if (pConstraint->NumberOfParents() == 2)
                    call.lengths.push_back(pConstraint->m_value);
            m_calls.push_back(call);
            return succeed;
        };
    }

    // Indexed by the number in the atom's name; entry 0 stays null.
    CCenter* m_c[7] = {};
    CLink* m_b12;
    CLink* m_b23;
    CLink* m_b34;
    CLink* m_b56;
    std::vector<CMinimizeCall> m_calls;
    CMsgStack m_messages;
};

} // namespace

TEST_F(CGuessTest, DielsAlderMatchesAndRelaxesUnderTheClassLengths)
{
    DrawDielsAlder();
    // A constraint of the user's own, to show that it is passed on with the added ones and is the
    // one that survives the guess.
    Constraint("K1", {m_c[2], m_c[3]}, 1.45);
    TransitionStateGuess(m_geometry, m_messages, PlugIn(), Recorder(true), kDatabase);
    EXPECT_EQ(m_messages.Count(), 0u);
    EXPECT_EQ(m_geometry.m_reactionName, "Diels-Alder cycloaddition");
    // The recorder leaves the atoms alone, so this distance, down from about 3.30, was reached
    // before any real minimisation.
    EXPECT_NEAR(Distance(4, 5), 2.25, 0.05);
    EXPECT_NEAR(Distance(6, 1), 2.25, 0.05);
    // The class asks for the second refinement: two minimisations, each
    // with the molecule's own constraint and the two forming lengths.
    ASSERT_EQ(m_calls.size(), 2u);
    for (const CMinimizeCall& call : m_calls) {
        EXPECT_EQ(call.keywords, " NOSYMTRY ");
        EXPECT_EQ(call.constraints, 3u);
        // The order counts too: the drawn 1.45 comes first, then one length for each forming bond.
        EXPECT_EQ(call.lengths, (std::vector<double>{1.45, 2.25, 2.25}));
    }
    EXPECT_EQ(m_geometry.m_constraints.size(), 1u) << "the added constraints are gone";
    EXPECT_EQ(m_b12->m_bondType, CLink::kAromatic) << "the arrows became transition-state bonds";
    EXPECT_EQ(PlugIn().CurrentMolecule(), 0);
}

TEST_F(CGuessTest, FailedMinimisationEndsTheGuessWithoutAName)
{
    DrawDielsAlder();
    // Taken before the guess, which moves atoms and changes bond types on its way. A failed
    // minimisation has to undo both.
    const double drawnDistance = Distance(4, 5);
    const int32_t drawnType = m_b12->m_bondType;
    TransitionStateGuess(m_geometry, m_messages, PlugIn(), Recorder(false), kDatabase);
    EXPECT_EQ(m_calls.size(), 1u) << "no refinement after a failure";
    EXPECT_DOUBLE_EQ(Distance(4, 5), drawnDistance) << "the drawing is given back";
    EXPECT_EQ(m_b12->m_bondType, drawnType);
    EXPECT_EQ(m_geometry.m_reactionName, "");
    EXPECT_TRUE(m_geometry.m_constraints.empty());
    EXPECT_EQ(PlugIn().CurrentMolecule(), 0);
}

TEST_F(CGuessTest, WithoutArrowsOrAMatchTheNameIsNoMatch)
{
    struct CCase
    {
        const char* name;
        bool arrows;
        std::string database;
    };
    CTempDir directory;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // guess opens the file.
    std::ofstream(directory / "bad.db") << "reaction Odd\narrow sideways C -> atom C\n";
    const CCase cases[] = {
        {"no arrows", false, kDatabase},
        {"missing file", true, directory / "none.db"},
        {"malformed file", true, directory / "bad.db"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop reuses one geometry; without this the arrow of one case would still be there in
        // the next.
        m_geometry.DeleteTransitions();
        if (c.arrows)
            Arrow(m_c[1], m_c[5], nullptr);
        const std::vector<double> before = Positions();
        m_calls.clear();
        TransitionStateGuess(m_geometry, m_messages, PlugIn(), Recorder(true), c.database);
        EXPECT_EQ(m_geometry.m_reactionName, "No Match");
        EXPECT_TRUE(m_calls.empty());
        const std::vector<double> after = Positions();
        // A small tolerance is used instead of equality, as the positions may pass through the
        // library and back even when no reaction matches.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(after[i], before[i], 1e-9) << "the library's coordinates are the drawing's";
    }
}

TEST_F(CGuessTest, MissingOrFailingLibraryChangesNothing)
{
    DrawDielsAlder();
    const std::vector<int32_t> types = BondTypes();
    {
        SCOPED_TRACE("no library");
        static CConformerLibrary s_missing("/nonexistent/libKVaux.so");
        TransitionStateGuess(m_geometry, m_messages, s_missing, Recorder(true), kDatabase);
        ASSERT_EQ(m_messages.Count(), 1u);
        EXPECT_EQ(m_messages.Text(0), "File: KVaux.dll is missing.");
    }
    {
        SCOPED_TRACE("no library molecule");
        const CRecordingAux aux;
        // Handle 0 makes the recording library report that it could not create a molecule.
        aux.SetHandle(0);
        // A stack of its own, because m_messages still holds the message of the block above and
        // the count would be 2.
        CMsgStack messages;
        TransitionStateGuess(m_geometry, messages, CRecordingAux::Bridge(), Recorder(true),
                             kDatabase);
        // Puts the usual handle back before the assertions, since a failing ASSERT leaves the test
        // at once and the shared library would go on answering 0.
        aux.SetHandle(7);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), "Align C_createMolecule failed.");
        EXPECT_EQ(messages.Records()[0].m_type, 0);
        // Nothing about atoms may be sent once the molecule could not be created.
        EXPECT_EQ(aux.Log().find("atom"), std::string::npos);
    }
    // Checked once for both failures: bond types, arrows and name must be as drawn, and the
    // minimiser must not have run.
    EXPECT_EQ(BondTypes(), types);
    EXPECT_EQ(m_geometry.m_transitions.size(), 3u);
    EXPECT_EQ(m_geometry.m_reactionName, "");
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(CGuessTest, ADrawingWithTransitionBondsIsTurnedBackBeforeItIsSent)
{
    DrawDielsAlder();
    const std::vector<int32_t> types = BondTypes();
    const size_t links = m_geometry.m_links.size();
    CMsgStack discarded;
    ASSERT_TRUE(m_geometry.ApplyTransitionArrows(discarded));
    // Applying the arrows adds links of type zero for the forming bonds; they mark a drawing that
    // has to be turned back.
    ASSERT_TRUE(m_geometry.HasZeroTypeLink());
    ASSERT_TRUE(m_geometry.RevertTransitionArrows(discarded));
    EXPECT_EQ(BondTypes(), types);
    EXPECT_EQ(m_geometry.m_links.size(), links) << "the forming bonds are gone again";
    ASSERT_EQ(m_geometry.m_transitions.size(), 3u);
    EXPECT_EQ(m_geometry.m_transitions[1]->NumberOfParents(), 3u) << "back to the pair";

    // Applied a second time, so that the guess itself meets the transition bonds and has to revert
    // them before sending.
    ASSERT_TRUE(m_geometry.ApplyTransitionArrows(discarded));
    const CRecordingAux aux;
    TransitionStateGuess(m_geometry, m_messages, CRecordingAux::Bridge(), Recorder(true),
                         kDatabase);
    const std::string log = aux.Log();
    // Six atoms and four bonds are the counts of the original drawing; the forming bonds are not
    // among them.
    EXPECT_NE(log.find("create 6 4 0 0"), std::string::npos) << log;
    EXPECT_NE(log.find("bond 7 0 0 1 2"), std::string::npos) << "B12 sent double again";
    // Atoms count from 0 in the log. This is arrow 1, with its tail on the bond 2-3 (C3, C4) and
    // its head on the pair 3-4 (C4, C5).
    EXPECT_NE(log.find("arrow 7 1 2 3 3 4"), std::string::npos) << "to the pair C4, C5";
    EXPECT_EQ(m_geometry.m_reactionName, "No Match");
}

// Each arrow sends two atom places for its tail and two for its head, with -1 where there is none.
// From the point to C1 gives -1 -1 0 -1, and from C2 to the point gives 1 -1 -1 -1.
TEST_F(CGuessTest, ArrowsOnOtherEntitiesSendNoAtoms)
{
    CPseudoCenter* pPoint = Point("P1", 5.0, 5.0, 5.0);
    Arrow(pPoint, m_c[1], nullptr);
    Arrow(m_c[2], pPoint, nullptr);
    const CRecordingAux aux;
    TransitionStateGuess(m_geometry, m_messages, CRecordingAux::Bridge(), Recorder(true),
                         kDatabase);
    const std::string log = aux.Log();
    EXPECT_NE(log.find("arrow 7 0 -1 -1 0 -1"), std::string::npos) << log;
    EXPECT_NE(log.find("arrow 7 1 1 -1 -1 -1"), std::string::npos) << log;
    EXPECT_NE(log.find("start 7"), std::string::npos) << "the guess goes on";
    // The molecule is released even though neither arrow was complete.
    EXPECT_NE(log.find("free 7"), std::string::npos);
}
