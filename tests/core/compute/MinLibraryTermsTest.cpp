// The minimiser bridge's property runs and search terms, seen through the
// library that records its calls.
#include "core/compute/MinLibrary.h"

#include "MinRecorder.h"
#include "core/model/CFDGroup.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBasicKind = 0x80040000u; // POS

// Works on the same kind of recording library. Atoms are numbered from 1 in the order a test adds
// them, and the expected lines rely on that numbering.
class CMinLibraryTermsTest : public ::testing::Test
{
protected:
    CMinLibraryTermsTest() : m_bridge(QUORVAT_MIN_RECORDING) {}

    // Puts the atom on the x axis. The geometry keeps the atom; the pointer returned is for
    // building links and groups and is stale once the geometry is cleared.
    CCenter* Atom(const char* name, int element, double x)
    {
        return m_geometry.AddNamedAtom(name, element, 4, 0, x, 0.0, 0.0);
    }

    // A feature group of the members (atoms), in member order.
    void AddGroup(const std::string& label, uint32_t kind, int attribute,
                  const std::vector<CCenter*>& members)
    {
        auto pGroup = std::make_unique<CCFDGroup>("G" + std::to_string(attribute), kind, label,
                                                  attribute);
        // Membership is stored as the group being a child of each atom, and the order of these
        // calls is the member order that the terms are later checked against.
        for (CCenter* pMember : members)
            pMember->AddChild(pGroup.get());
        // The group is handed to the geometry last, because the loop above still needs its address
        // from the local pointer.
        m_geometry.m_metas.push_back(std::move(pGroup));
    }

    // The lines the recorder noted after the set-up, those starting with `prefix`.
    std::string Lines(const std::string& prefix) const
    {
        const std::string log = m_recorder.Log();
        std::string lines;
        size_t at = 0;
        while (at < log.size()) {
            // Each noted line ends in a newline, and the loop relies on it: the search result is
            // used for both the length and the next start without a test for a missing one.
            const size_t end = log.find('\n', at);
            const std::string line = log.substr(at, end - at);
            // A line shorter than the prefix is compared over its own length only, so it counts as
            // different and does not throw.
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines += line + "\n";
            at = end + 1;
        }
        return lines;
    }

    // Clearing the log at the end leaves only what the test itself sends. A failed assertion here
    // leaves just this helper, not the test that called it. The owner is null because these tests
    // copy no coordinates back.
    void SetUpBridge()
    {
        ASSERT_TRUE(m_bridge.Setup(m_geometry, " K ", m_messages, nullptr))
            << m_messages.Text(0);
        m_recorder.m_pClear();
    }

    CRecorder m_recorder;
    CMinLibrary m_bridge;
    CGeometry m_geometry;
    CMsgStack m_messages;
};

} // namespace

TEST_F(CMinLibraryTermsTest, FeatureGroupsBecomeTermsByTheirLabel)
{
    struct Case
    {
        const char* m_name;
        const char* m_label;
        bool m_otherBondOnNitrogen;
        const char* m_terms;
    };
    // Atoms: C1 N2 C3 C4 C5; the ring bonds N2-C3 and N2-C4 are aromatic,
    // and N2-C5 is single when asked for.
    const Case cases[] = {
        {"a tertiary amine: the nitrogen, then all four nitrogen first", "Tertiary Aliphatic Amine",
         false,
         "cfd 7 9 80040000 0 1 [2] 0\n"
         "cfd 7 9 80000080 4 4 [2 1 3 4] 2.5\n"},
        {"an aromatic nitrogen of two aromatic bonds: its lone pair from its neighbours",
         "Aromatic Nitrogen", false,
         "cfd 7 9 80040000 0 1 [2] 0\n"
         "cfd 7 9 80000080 4 3 [2 3 4] 2.5\n"},
        {"an aromatic nitrogen with a further bond: the nitrogen alone", "Aromatic Nitrogen",
         true, "cfd 7 9 80040000 0 1 [2] 0\n"},
        {"any other label: all members as they are", "Carboxylic Acid", false,
         "cfd 7 9 80040000 0 4 [1 2 3 4] 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Starting from an empty geometry brings the atom numbers back to 1 to 5 and drops the
        // group of the case before.
        m_geometry.Clear();
        CCenter* pC1 = Atom("C1", 6, 0.0);
        CCenter* pN2 = Atom("N2", 7, 1.0);
        CCenter* pC3 = Atom("C3", 6, 2.0);
        CCenter* pC4 = Atom("C4", 6, 3.0);
        CCenter* pC5 = Atom("C5", 6, 4.0);
        m_geometry.AddLink(pN2, pC3, CLink::kAromatic);
        m_geometry.AddLink(pN2, pC4, CLink::kAromatic);
        // C5 is not a member of the group. It matters only through its bond, the third on the
        // nitrogen, which stops the direction term from being sent.
        if (c.m_otherBondOnNitrogen)
            m_geometry.AddLink(pN2, pC5, CLink::kSingle);
        AddGroup(c.m_label, kBasicKind, 9, {pC1, pN2, pC3, pC4});
        SetUpBridge();
        EXPECT_EQ(m_bridge.SetCFDTerms(m_geometry), 0);
        EXPECT_EQ(Lines("cfd"), c.m_terms);
        m_bridge.Finish();
    }
}

TEST_F(CMinLibraryTermsTest, GroupsWithoutMembersOrNitrogenAndOtherEntitiesSendLittle)
{
    CCenter* pC1 = Atom("C1", 6, 0.0);
    CCenter* pC2 = Atom("C2", 6, 1.0);
    AddGroup("Tertiary Aliphatic Amine", kBasicKind, 1, {});
    // An aromatic group with no nitrogen has nothing to place, so it is silent like the empty
    // group before it. The attributes 1, 2 and 3 tell the groups apart in the log.
    AddGroup("Aromatic Nitrogen", kBasicKind, 2, {pC1});
    // An amine group without nitrogen still sends its direction term.
    AddGroup("Tertiary Aliphatic Amine", kBasicKind, 3, {pC2, pC1});
    SetUpBridge();
    m_bridge.SetCFDTerms(m_geometry);
    // The single line carries attribute 3, so groups 1 and 2 sent nothing. Its atoms read [2 1]
    // because C2 was named first as a member, not because of atom order.
    EXPECT_EQ(Lines("cfd"), "cfd 7 3 80000080 4 2 [2 1] 2.5\n");
    m_bridge.Finish();
}

TEST_F(CMinLibraryTermsTest, SingleCallsNumberAtomsAsTheLibraryDoes)
{
    Atom("C1", 6, 0.0);
    Atom("C2", 6, 1.0);
    SetUpBridge();
    struct Case
    {
        const char* m_name;
        // A plain function pointer takes only lambdas without captures. That is why the arrays
        // they pass are reached through static pointers.
        void (*m_call)(CMinLibrary&);
        const char* m_line;
    };
    const int atoms[] = {4, 5, 6};
    static const int* s_pAtoms = atoms;
    const double point[3] = {1.5, -2, 0.25};
    static const double* s_pPoint = point;
    // Two numberings meet in this table. Constraints, bonds and folds take indices from 0 and send
    // them plus one, so -1 for an absent atom becomes 0 and the dihedral 3 2 1 0 becomes 4 3 2 1.
    // Terms, segments and maps pass the caller's atom numbers on as they are, here 4 5 6, even
    // though the molecule has two atoms.
    const Case cases[] = {
        {"constraint of two atoms: absent atoms are 0",
         [](CMinLibrary& b) { b.SetConstraint(99, 0, 1, -1, -1, 1.6); }, "cons 7 1 2 0 0 1.6 0"},
        {"dihedral constraint", [](CMinLibrary& b) { b.SetConstraint(0, 3, 2, 1, 0, 60.0); },
         "cons 7 4 3 2 1 60 0"},
        {"atom fold", [](CMinLibrary& b) { b.SetAtomFold(0, 2); }, "atomfold 7 1 2"},
        {"bond fold", [](CMinLibrary& b) { b.SetBondFold(2, 3); }, "bondfold 7 3 3"},
        {"bond", [](CMinLibrary& b) { b.SetBond(0, 1, 2); }, "bond 7 1 2 2"},
        {"convert folds", [](CMinLibrary& b) { b.ConvertFolds(); }, "convert 7"},
        {"term: atom numbers unchanged",
         [](CMinLibrary& b) { b.AddCfdTerm(0x80000010u, 5, 3, s_pAtoms, 1.25, 2); },
         "cfd 7 5 80000010 2 3 [4 5 6] 1.25"},
        {"pharmacophore point",
         [](CMinLibrary& b) { b.AddPharmacophorePoint(0x80010000u, 8, s_pPoint, 1.5, 0.5, 4); },
         "pharm 7 8 80010000 (1.5 -2 0.25) 1.5 0.5 4"},
        {"template centre",
         [](CMinLibrary& b) { b.SetTemplateCenter(s_pPoint, 1.7, 0.5, 1); },
         "center 7 (1.5 -2 0.25) 1.7 0.5 1"},
        {"template segment", [](CMinLibrary& b) { b.SetTemplateSegment(3, s_pAtoms); },
         "segment 7 3 [4 5 6]"},
        {"template map", [](CMinLibrary& b) { b.SetTemplateMap(2, s_pAtoms); }, "map 7 2 [4 5]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_recorder.m_pClear();
        c.m_call(m_bridge);
        // The entire log must equal the one line, so a call that sends anything extra fails.
        EXPECT_EQ(m_recorder.Log(), std::string(c.m_line) + "\n");
    }
    double score = 0;
    double second = 0;
    double further = 0;
    double transform[16];
    int matched = 0;
    int reflected = 0;
    m_recorder.m_pClear();
    // The 1 is the library's own answer passed through, and the 3 goes out as given, with no shift
    // by one.
    EXPECT_EQ(m_bridge.GetAlignment(3, score, second, matched, transform, further, reflected), 1);
    EXPECT_EQ(m_recorder.Log(), "align 7 3 0\n");
    EXPECT_EQ(m_bridge.LastMessage(), "");
    m_bridge.Finish();
}

TEST_F(CMinLibraryTermsTest, PharmacophorePointsGoInListOrderWithTheSelectedMark)
{
    CCFDList features;
    const double a[3] = {1, 2, 3};
    const double b[3] = {-1, 0, 0.5};
    // The last two numbers are the marks for selector 0 and selector 1. They are swapped between
    // the two points, so taking the wrong one shows up in both lines: selector 0 sends 4 then 5,
    // selector 1 sends 5 then 4.
    features.Add(0x80000001u, 3, a, 1.2, 0.1, 4, 5);
    features.Add(0x80010000u, 4, b, 1.8, 0.2, 5, 4);
    // The points do not depend on this atom, but a set-up without atoms is refused.
    Atom("C1", 6, 0.0);
    for (int selector : {0, 1}) {
        SCOPED_TRACE(selector);
        SetUpBridge();
        m_bridge.SetPharmacophoreTerms(features, selector);
        EXPECT_EQ(m_recorder.Log(),
                  selector == 0 ? "pharm 7 3 80000001 (1 2 3) 1.2 0.1 4\n"
                                  "pharm 7 4 80010000 (-1 0 0.5) 1.8 0.2 5\n"
                                : "pharm 7 3 80000001 (1 2 3) 1.2 0.1 5\n"
                                  "pharm 7 4 80010000 (-1 0 0.5) 1.8 0.2 4\n");
        m_bridge.Finish();
    }
}

TEST_F(CMinLibraryTermsTest, APropertyRunReadsTheKeyOrTheEnergy)
{
    Atom("C1", 6, 0.0);
    Atom("O2", 8, 1.4);
    double value = -1;
    char text[64] = "stale";
    ASSERT_TRUE(ComputeMinimizerProperty(m_geometry, value, text, "MMFF", "@PROP(X)", m_bridge));
    EXPECT_EQ(value, 3.5);
    // The caller's keys are put behind DO_PROPARC in the key line, here MMFF.
    EXPECT_TRUE(m_recorder.Has("keys 7 [DO_PROPARC MMFF]\n")) << m_recorder.Log();
    // The property is read straight before the handle is freed; after that there would be no
    // molecule to ask.
    EXPECT_TRUE(m_recorder.Has("prop 7 @PROP(X)\nfree 7\n")) << m_recorder.Log();
    EXPECT_FALSE(m_bridge.IsActive());

    m_recorder.m_pClear();
    // With an empty property name the answer is the energy of the run, -12.5, in place of the
    // library's 3.5, and no property call is made.
    ASSERT_TRUE(ComputeMinimizerProperty(m_geometry, value, text, "", "", m_bridge));
    EXPECT_EQ(value, -12.5);
    EXPECT_FALSE(m_recorder.Has("prop"));

    // The run's failure is the answer even when the read-back works.
    m_recorder.m_pRunResult(2);
    // The text buffer may be null, also when the run fails.
    EXPECT_FALSE(ComputeMinimizerProperty(m_geometry, value, nullptr, "", "@PROP(X)", m_bridge));
    m_recorder.m_pRunResult(0);
    EXPECT_FALSE(m_bridge.IsActive());
}

TEST_F(CMinLibraryTermsTest, ARefusedSetUpIsABadMolecule)
{
    Atom("C1", 6, 0.0);
    m_recorder.m_pCreateResult(5);
    double value = 7;
    char text[64] = "stale";
    EXPECT_FALSE(ComputeMinimizerProperty(m_geometry, value, text, "", "@PROP(X)", m_bridge));
    EXPECT_STREQ(text, "Bad Molecule");
    // A refusal overwrites both outputs, so the earlier 7 must not survive.
    EXPECT_EQ(value, 0.0);
    // Create has to succeed again, or the next refusal would come from the library and not from
    // the bridge being active.
    m_recorder.m_pCreateResult(0);
    // Nor may a run that is active be taken over.
    ASSERT_TRUE(m_bridge.Setup(m_geometry, "", m_messages, nullptr));
    EXPECT_FALSE(ComputeMinimizerProperty(m_geometry, value, text, "", "@PROP(X)", m_bridge));
    EXPECT_STREQ(text, "Bad Molecule");
    m_bridge.Finish();
}

TEST_F(CMinLibraryTermsTest, LogPIsKeptUntilTheStructureChanges)
{
    auto runs = [this] {
        int count = 0;
        const std::string log = m_recorder.Log();
        // The log is not cleared anywhere in this test, so the number of runs adds up from one
        // check to the next.
        for (size_t at = log.find("start "); at != std::string::npos; at = log.find("start ", at + 1))
            ++count;
        return count;
    };
    double value = -1;
    // No atoms: 0.0 and no call at all.
    EXPECT_TRUE(GetMmffLogP(m_geometry, value, "", m_bridge));
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(m_recorder.Log(), "");

    CCenter* pC = Atom("C1", 6, 0.0);
    Atom("O2", 8, 1.4);
    // Marks the structure as changed, which is what makes the next call compute anew and not
    // answer from the kept value.
    m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    value = -1;
    EXPECT_TRUE(GetMmffLogP(m_geometry, value, "", m_bridge));
    EXPECT_EQ(value, 3.5);
    EXPECT_TRUE(m_recorder.Has("prop 7 =@PROP(LOGP_MMFF94_PRED)\n"));
    // Reset so that 3.5 must have been written by the second call, although that call starts no
    // run.
    value = -1;
    EXPECT_TRUE(GetMmffLogP(m_geometry, value, "", m_bridge));
    EXPECT_EQ(value, 3.5);
    EXPECT_EQ(runs(), 1);

    m_geometry.AddLink(pC, m_geometry.m_atoms[1].get(), CLink::kSingle);
    m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    EXPECT_TRUE(GetMmffLogP(m_geometry, value, "", m_bridge));
    EXPECT_EQ(runs(), 2);

    // A failed run leaves the value and keeps nothing.
    m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    m_recorder.m_pRunResult(1);
    value = 42;
    EXPECT_FALSE(GetMmffLogP(m_geometry, value, "", m_bridge));
    // Unlike ComputeMinimizerProperty after a refused set-up, a failure here leaves the caller's
    // number alone.
    EXPECT_EQ(value, 42);
    m_recorder.m_pRunResult(0);
    EXPECT_TRUE(GetMmffLogP(m_geometry, value, "", m_bridge));
    // The failed run was the third. The call after it had to run again although nothing was marked
    // as changed in between, which shows that the failure was not kept as a result.
    EXPECT_EQ(runs(), 4);
}
