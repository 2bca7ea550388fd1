/*
 * Drives a molecule's click, double-click and prompt entry points one tool at a time, and checks
 * the returned change bits, the pick stack, the messages and the geometry. The fixture holds two
 * bonded carbons; Click hands a pick buffer with at most one hit to the molecule, and Prompt
 * passes it a status that already holds old text. Tests choose the tool by writing m_mode, so
 * picks left by one case stay until something clears them. The builder's library and the
 * registered pick ray outlive a test, so tests that change them put them back. The formula tests
 * at the end build molecules of their own.
 */
#include "core/molecule/Molecule.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/builder/BuilderPicks.h"
#include "core/builder/FragmentLibrary.h"
#include "core/compute/MinLibrary.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/StatusMessage.h"
#include "core/model/Transition.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StandInCalls.h"
#include "core/storage/Stream.h"
#include "core/surfaces/Surface.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// The insert switch of the builder's library, restored on every path out.
class CInsertSwitchScope
{
public:
    // The old value is read in the initialiser list, which runs before the body overwrites the
    // switch.
    explicit CInsertSwitchScope(bool on) : m_old(CFragmentLibrary::Instance().m_insert)
    {
        CFragmentLibrary::Instance().m_insert = on;
    }
    ~CInsertSwitchScope() { CFragmentLibrary::Instance().m_insert = m_old; }
    // A copy would restore the switch a second time, at the end of its own life, so copying is
    // ruled out.
    CInsertSwitchScope(const CInsertSwitchScope&) = delete;
    CInsertSwitchScope& operator=(const CInsertSwitchScope&) = delete;

private:
    bool m_old;
};

// The entry page's atom-type choice, restored on every path out.
class CBuilderChoiceScope
{
public:
    // Both old values are saved before the body writes. The kind is set along with the type, so
    // the choice counts as one made on the entry page.
    explicit CBuilderChoiceScope(int atomType)
        : m_atomType(CFragmentLibrary::Instance().m_atomType),
          m_kind(CFragmentLibrary::Instance().m_builderKind)
    {
        CFragmentLibrary::Instance().m_atomType = atomType;
        CFragmentLibrary::Instance().m_builderKind = BUILD_ENTRY;
    }
    ~CBuilderChoiceScope()
    {
        CFragmentLibrary::Instance().m_atomType = m_atomType;
        CFragmentLibrary::Instance().m_builderKind = m_kind;
    }
    CBuilderChoiceScope(const CBuilderChoiceScope&) = delete;
    CBuilderChoiceScope& operator=(const CBuilderChoiceScope&) = delete;

private:
    int32_t m_atomType;
    int32_t m_kind;
};

// A pick ray from (0, 0, 0) to (0, 0, 4) whatever the pixel: no view is needed.
void FixedPickRay(int, int, int, int, double farPoint[3], double nearPoint[3])
{
    // The middle of this ray is (0, 0, 2), which is the height the placement test expects.
    for (int i = 0; i < 3; ++i)
        farPoint[i] = nearPoint[i] = 0.0;
    nearPoint[2] = 4.0;
}

// The geometry's written fragment stream.
std::vector<uint8_t> Written(CGeometry& geometry)
{
    // EXPECT is used because ASSERT needs a function that returns void; a failed write is recorded
    // and the test goes on.
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(geometry.WriteStream(stream));
    const uint8_t* pData = stream.GetData();
    // The bytes are copied out because the stream is local and ends with this function.
    return std::vector<uint8_t>(pData, pData + stream.GetSize());
}

// An entity of a class no description row names.
class CVolumeStandIn : public CEntity
{
public:
    // m_class is inherited, so it can't go in the initialiser list and is set once the base is
    // built.
    CVolumeStandIn() : CEntity("Vol1", 0) { m_class = QV_VOLUME; }
};

// GoogleTest builds a new fixture for each test, so each one starts from C1, C2 and B1 whatever
// the test before it did.
class CMoleculePickTest : public ::testing::Test
{
protected:
    CMoleculePickTest()
    {
        CGeometry& g = m_molecule.m_geometry;
        m_pC1 = AddTestAtom(g, "C1", 6, 0.0);
        // The bond is 1.0903 long, which the view tool's prompt shows as 1.090.
        m_pC2 = AddTestAtom(g, "C2", 6, 1.0903);
        m_pBond = AddTestBond(g, m_pC1, m_pC2);
        m_pBond->m_name = "B1";
        // Segments are numbered once the bond exists, so that both carbons fall in one fragment.
        g.RenumberSegments();
        // The call record is not part of the fixture. Without this, calls recorded earlier would
        // fail the tests that expect it to be empty.
        ClearStandInCalls();
    }

    // A null entity gives a buffer with no hits, which is a click in empty space. The flags carry
    // the modifiers, such as kClickDelete, and the result is the change bits.
    uint64_t Click(CEntity* pEntity, uint32_t flags = 0, bool twice = false)
    {
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, flags);
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return twice ? m_molecule.DoubleClickPick(builder.Buffer(), builder.Hits(), m_messages)
                     : m_molecule.Pick(builder.Buffer(), builder.Hits(), m_messages);
    }

    // The old text lets a test tell a prompt that was cleared from one that was left alone. The
    // tool is given in the status; the molecule's own m_mode is not set here.
    CStatusMessage Prompt(ToolMode mode)
    {
        CStatusMessage status;
        status.m_text = "old prompt";
        status.m_info = "old line";
        status.m_mode = mode;
        m_molecule.GetPrompt(status);
        return status;
    }

    CMolecule m_molecule{"path", "name"};
    CMsgStack m_messages;
    // These pointers are borrowed, as the geometry owns the atoms and the bond. Once a test has
    // deleted C1 it looks it up by name and leaves this pointer alone.
    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CLink* m_pBond = nullptr;
};

} // namespace

// A click picks the atom in each defining tool; the double click, which only
// the point and feature-group tools take, ends their selection and makes the
// entity.
TEST_F(CMoleculePickTest, EachDefiningToolReachesItsHandler)
{
    struct Case
    {
        ToolMode mode;
        bool takesDoubleClick;
    };
    const Case cases[] = {
        {MODE_DEFINE_POINT, true},
        {MODE_DEFINE_PLANE, false},
        {MODE_DEFINE_LIGAND_POINT, false},
        {MODE_DEFINE_CFD, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        CGeometry& g = m_molecule.m_geometry;
        // The plane and ligand point cases end with C1 still picked, so each case has to clear the
        // stack first.
        g.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        // The molecule is shared by all the cases, so the counts are compared with those at the
        // start of the case.
        const size_t points = g.m_points.size();
        const size_t metas = g.m_metas.size();
        m_molecule.m_mode = c.mode;
        Click(m_pC1);
        EXPECT_EQ(m_pC1->m_pick, 1);
        // For the point tool the click sets m_pick to 1, then the double click sets it back to 0
        // and adds one point. For the plane tool m_pick stays 1 and nothing is added.
        Click(m_pC1, 0, true);
        EXPECT_EQ(m_pC1->m_pick, c.takesDoubleClick ? 0 : 1);
        EXPECT_EQ(g.m_points.size(), points + (c.mode == MODE_DEFINE_POINT ? 1 : 0));
        EXPECT_EQ(g.m_metas.size(), metas + (c.mode == MODE_DEFINE_CFD ? 1 : 0));
    }
}

// The reaction tool draws an arrow from two plain clicks and prompts for it.
TEST_F(CMoleculePickTest, TheReactionToolMakesAnArrow)
{
    m_molecule.m_mode = MODE_REACTION;
    EXPECT_EQ(Prompt(MODE_REACTION).m_text, "Select atom or bond as tail.");
    Click(m_pC1);
    // The place after the comma stays blank until the second click gives the head.
    EXPECT_EQ(Prompt(MODE_REACTION).m_info, "Transition(C1, )");
    Click(m_pC2);
    // This must stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(m_molecule.m_geometry.m_transitions.size(), 1u);
    EXPECT_EQ(m_molecule.m_geometry.m_transitions[0]->m_name, "Trans1");
}

// The databases tool marks on a click and a double click alike, and a changed
// mark reaches the molecule's modified word, so the query is saved with it.
TEST_F(CMoleculePickTest, TheSearchToolMarksOnEitherClickAndModifiesTheMolecule)
{
    m_molecule.m_mode = MODE_DATABASES;
    // Bits set while the fixture was built are cleared, so a 0x2000 found below comes from the
    // click.
    m_molecule.ClearModified(kAll, kAll);
    EXPECT_EQ(Click(m_pC1), 0x2000u);
    EXPECT_EQ(m_pC1->m_wildcard, 2);
    EXPECT_NE(m_molecule.GetModified() & 0x2000u, 0u);
    EXPECT_EQ(Prompt(MODE_DATABASES).m_info, "Atom is wild carded.");
    // The mark toggles: the click set it to 2 and the double click on the same atom takes it back
    // to 0. Both change it, so both return 0x2000.
    EXPECT_EQ(Click(m_pC1, 0, true), 0x2000u | 1024u);
    EXPECT_EQ(m_pC1->m_wildcard, 0);
    EXPECT_EQ(Prompt(MODE_DATABASES).m_text, "Select free valence, atom, or bond.");
}

// The measuring tools pick on a click and a double click alike; only the
// measuring forms of the angle and dihedral tools accept points.
TEST_F(CMoleculePickTest, MeasuringToolsReachTheirHandlers)
{
    m_molecule.m_geometry.m_points.push_back(std::make_unique<CPseudoCenter>("Pt", 0));
    // The point lives on the heap, so this pointer stays good even if the vector grows.
    CEntity* pPoint = m_molecule.m_geometry.m_points.back().get();
    struct Case
    {
        ToolMode mode;
        bool takesPoints;
    };
    const Case cases[] = {{MODE_DISTANCE, true},         {MODE_ANGLE, true},
                          {MODE_DIHEDRAL, true},         {MODE_CONSTRAIN_DISTANCE, false},
                          {MODE_CONSTRAIN_ANGLE, false}, {MODE_CONSTRAIN_DIHEDRAL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_molecule.m_mode = c.mode;
        // The measuring cases leave the point picked. Unpicking resets its m_pick to 0, which the
        // first constraining case relies on, and makes the count of 1 below exact.
        m_molecule.m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        EXPECT_EQ(Click(m_pC1) & 1024u, 1024u);
        EXPECT_EQ(m_molecule.m_geometry.m_stack.Count(), 1);
        // Picking the same atom again takes it off the stack, so the count goes from 1 to 0.
        EXPECT_EQ(Click(m_pC1, 0, true) & 1024u, 1024u);
        EXPECT_EQ(m_molecule.m_geometry.m_stack.Count(), 0);
        Click(pPoint);
        EXPECT_EQ(pPoint->m_pick, c.takesPoints ? 1 : 0);
    }
}

TEST_F(CMoleculePickTest, AModeWordWithTwoBitsReachesNoHandler)
{
    // Each tool is one bit of the mode word, and a word with two bits matches neither of them.
    m_molecule.m_mode = MODE_VIEW | MODE_ADD;
    EXPECT_EQ(Click(m_pC1), 0u);
    EXPECT_EQ(Click(m_pC1, 0, true), 0u);
    EXPECT_TRUE(StandInCalls().empty());
    EXPECT_EQ(m_molecule.m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(m_molecule.m_geometry.m_atoms.size(), 2u);
}

TEST_F(CMoleculePickTest, DeleteHeldDeletesOnAClickButNotOnADoubleClick)
{
    m_molecule.m_mode = MODE_VIEW;
    Click(m_pC1, kClickDelete, true);
    EXPECT_EQ(m_molecule.m_geometry.m_atoms.size(), 2u);
    EXPECT_EQ(m_molecule.m_mode, MODE_VIEW);

    // The energy is there only to be dropped: an empty list afterwards shows that the deletion
    // went through Changed.
    m_molecule.m_geometry.m_energies = {-1.5};
    const uint64_t result = Click(m_pC1, kClickDelete);
    EXPECT_NE(result & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(m_molecule.m_mode, MODE_VIEW);
    EXPECT_EQ(m_molecule.m_geometry.FindEntity("C1"), nullptr);
    // The structure change reached Changed, which drops the results.
    EXPECT_TRUE(m_molecule.m_geometry.m_energies.empty());

    // Undo brings back the bond along with the atom and uses up the saved copy.
    m_molecule.Undo();
    EXPECT_NE(m_molecule.m_geometry.FindEntity("C1"), nullptr);
    EXPECT_NE(m_molecule.m_geometry.FindEntity("B1"), nullptr);
    EXPECT_FALSE(m_molecule.HasSavedGeometry());
}

TEST_F(CMoleculePickTest, DeleteHeldInTheMinimiserStopsItFirst)
{
    m_molecule.m_mode = MODE_MINIMIZE;
    // The library is a single shared object, so the count is compared with its value here and not
    // with zero.
    const int before = CMinLibrary::Instance().CancelCount();
    Click(m_pC1, kClickDelete);
    EXPECT_EQ(CMinLibrary::Instance().CancelCount(), before + 1);
    EXPECT_EQ(m_molecule.m_geometry.FindEntity("C1"), nullptr);
    // Without the modifier the click cancels nothing, so the count stays at one more than before.
    Click(m_pC2);
    EXPECT_EQ(CMinLibrary::Instance().CancelCount(), before + 1);
}

TEST_F(CMoleculePickTest, AddInEmptySpaceWithPicksOnlyUnpicks)
{
    CInsertSwitchScope insert(false);
    m_molecule.m_mode = MODE_ADD;
    m_molecule.m_geometry.m_stack.Push(m_pC1);
    m_molecule.m_geometry.m_stack.Push(m_pC2);
    EXPECT_EQ(Click(nullptr), 1024u);
    EXPECT_EQ(m_molecule.m_geometry.m_stack.Count(), 0);
    EXPECT_TRUE(StandInCalls().empty());

    // The place-in-space modifier reaches the builder, which places its
    // template on the pick ray.
    CBuilderChoiceScope choice(1);
    RegisterPickRay(FixedPickRay);
    EXPECT_NE(Click(nullptr, kClickForceAdd) & CHANGE_STRUCTURE, 0u);
    // The usual ray is put back before the checks, as a registered function would stay in place
    // for later tests.
    RegisterPickRay(UnprojectPixel);
    // The two carbons and the five atoms of the template make seven. Index 3 is one of the added
    // atoms, and its z of 2 is halfway along the ray from 0 to 4.
    EXPECT_EQ(m_molecule.m_geometry.m_atoms.size(), 7u);
    EXPECT_DOUBLE_EQ(m_molecule.m_geometry.m_atoms[3]->GetZ(), 2.0);
}

TEST_F(CMoleculePickTest, AddInEmptySpaceCallsTheBuilderForAnEmptyMoleculeOrInsert)
{
    m_molecule.m_mode = MODE_ADD;
    CBuilderChoiceScope choice(1);
    RegisterPickRay(FixedPickRay);
    {
        CInsertSwitchScope insert(true);
        EXPECT_NE(Click(nullptr) & CHANGE_STRUCTURE, 0u);
        // The switch serves one insertion: the click itself turns it off, before the scope
        // restores the old value.
        EXPECT_FALSE(CFragmentLibrary::Instance().m_insert);
        EXPECT_EQ(m_molecule.m_geometry.m_atoms.size(), 7u);
    }
    RegisterPickRay(UnprojectPixel);
    CMolecule empty("path", "empty");
    empty.m_mode = MODE_ADD;
    CPickBufferBuilder builder;
    // No hits and no atoms: here the empty molecule is what sends the click to the builder, and
    // the template's five atoms are all it holds.
    EXPECT_NE(empty.Pick(builder.Buffer(), 0, m_messages) & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(empty.m_geometry.m_atoms.size(), 5u);
}

// The add tool's click is the builder's: a click on a free valence attaches
// the chosen atom type there, with an undo copy of the molecule before it.
// A refused click changes nothing and leaves the undo copy as it was.
TEST_F(CMoleculePickTest, AddClicksReachTheBuilder)
{
    CBuilderChoiceScope choice(1);
    CGeometry& g = m_molecule.m_geometry;
    CCenter* pValence = g.AddNamedAtom("H1", 1, 1, 1, -1.09, 0.0, 0.0);
    AddTestBond(g, m_pC1, pValence);
    g.RenumberSegments();
    m_molecule.m_mode = MODE_ADD;
    // Comparing written bytes covers whatever the stream holds, not just the number of atoms.
    const std::vector<uint8_t> before = Written(g);

    // On an atom that is not a free valence nothing is added.
    EXPECT_EQ(Click(m_pC2), 0u);
    EXPECT_EQ(Written(g), before);
    // Even the refused click leaves a saved geometry, equal to the current one. This must hold
    // before SavedGeometry is read below.
    ASSERT_TRUE(m_molecule.HasSavedGeometry());
    EXPECT_EQ(Written(m_molecule.SavedGeometry()), before);

    const uint64_t result = Click(pValence);
    // The mask leaves out other bits, which the builder is free to set as well.
    EXPECT_EQ(result & (CHANGE_STRUCTURE | CHANGE_SELECTED_BOND),
              CHANGE_STRUCTURE | CHANGE_SELECTED_BOND);
    EXPECT_EQ(g.m_atoms.size(), 6u); // C1, C2, and methyl's carbon with three free valences
    EXPECT_EQ(Written(m_molecule.SavedGeometry()), before);
    EXPECT_TRUE(StandInCalls().empty());

    // The double click retypes the new carbon: C.2 on one heavy bond
    // replaces it by the template.
    CCenter* pMethyl = g.m_atoms[2].get();
    ASSERT_EQ(pMethyl->AtomicNumber(), 6);
    const std::vector<uint8_t> attached = Written(g);
    // The type is written directly; the scope still restores the value from before the test.
    CFragmentLibrary::Instance().m_atomType = 2;
    EXPECT_NE(Click(pMethyl, 0, true) & CHANGE_STRUCTURE, 0u);
    // Four atoms go and three come, so six become five.
    EXPECT_EQ(g.m_atoms.size(), 5u); // its carbon and two free valences
    // Undo goes back one step, to the attached methyl and not to the molecule before it.
    m_molecule.Undo();
    EXPECT_EQ(Written(g), attached);
}

TEST_F(CMoleculePickTest, EmptySpaceInTheBondToolsClearsThePicks)
{
    m_molecule.m_mode = MODE_BREAK;
    m_molecule.m_geometry.m_stack.Push(m_pC1);
    // The break tool returns 0 even though it clears a pick, while the bond tool below returns
    // 1024 when there was a pick to clear.
    EXPECT_EQ(Click(nullptr), 0u);
    EXPECT_EQ(m_molecule.m_geometry.m_stack.Count(), 0);

    m_molecule.m_mode = MODE_BOND;
    EXPECT_EQ(Click(nullptr), 0u);
    m_molecule.m_geometry.m_stack.Push(m_pC1);
    EXPECT_EQ(Click(nullptr), 1024u);
    EXPECT_EQ(m_molecule.m_geometry.m_stack.Count(), 0);
}

TEST_F(CMoleculePickTest, BreakingABondToAFreeValenceIsRefused)
{
    CCenter* pValence = m_molecule.m_geometry.AddNamedAtom("", 1, 1, 1, -1.0, 0.0, 0.0);
    CLink* pValenceBond = AddTestBond(m_molecule.m_geometry, m_pC1, pValence);
    m_molecule.m_mode = MODE_BREAK;

    EXPECT_EQ(Click(pValenceBond), 0u);
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "Free valences cannot be broken.");

    EXPECT_EQ(Click(m_pBond), CHANGE_STRUCTURE);
    // The accepted click also drops the message left by the refused one.
    EXPECT_EQ(m_messages.Count(), 0u);
    EXPECT_FALSE(m_pC1->IsBondedTo(m_pC2));
    // Breaking the only bond between the carbons puts them in two fragments, and their segments
    // are renumbered to match.
    EXPECT_NE(m_pC1->m_segment, m_pC2->m_segment);
}

TEST_F(CMoleculePickTest, FixedPrompts)
{
    struct Case
    {
        ToolMode mode;
        bool insert;
        std::string text;
        std::string second;
        int32_t type;
    };
    // The last case is a single bit that none of the listed tools has: its prompt is blanked, so
    // the old text must be gone.
    const Case cases[] = {
        {MODE_ADD, false, "Select a free valence.", "", CStatusMessage::kTypeAdd},
        {MODE_ADD, true, "Select location.", "", CStatusMessage::kTypeAdd},
        {MODE_DELETE, false, "Select object to delete.", "", CStatusMessage::kTypeInfo},
        {MODE_BREAK, false, "Select bond to break.", "", CStatusMessage::kTypeInfo},
        {MODE_TAUTOMERS, false, "Tautomer Finder.", "Tautomers ", CStatusMessage::kTypeTautomer},
        {0x20000000, false, "", "", CStatusMessage::kTypeInfo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CInsertSwitchScope insert(c.insert);
        const CStatusMessage status = Prompt(c.mode);
        EXPECT_EQ(status.m_text, c.text);
        EXPECT_EQ(status.m_info, c.second);
        EXPECT_EQ(status.m_type, c.type);
        if (c.mode == MODE_ADD)
            EXPECT_EQ(status.m_locked, c.insert ? 1 : 0);
    }
    // Two bits in the word leave the status as it was, unlike the unknown single bit above.
    const CStatusMessage untouched = Prompt(MODE_VIEW | MODE_ADD);
    EXPECT_EQ(untouched.m_text, "old prompt");
    EXPECT_EQ(untouched.m_info, "old line");
}

TEST_F(CMoleculePickTest, TheViewToolDescribesTheLatestPick)
{
    CGeometry& g = m_molecule.m_geometry;
    // C3 lies 2.0 from C1 at a right angle to the bond, so the plane's area is 1.0903 * 2.0 / 2,
    // shown as 1.09.
    CCenter* pC3 = AddTestAtom(g, "C3", 6, 0.0, 2.0);
    g.m_planes.push_back(std::make_unique<CPlane>("Plane1", m_pC1, m_pC2, pC3, 0));
    g.m_constraints.push_back(
        std::make_unique<CConstraint>("Con1", m_pC1, m_pC2, pC3, nullptr, 109.5, 0, 0, 0, 0,
                                      static_cast<uint32_t>(QV_ANGLE_CONSTRAINT), 0));
    g.m_points.push_back(std::make_unique<CPseudoCenter>("Point1", 0));
    CVolumeStandIn volume;
    struct Case
    {
        CEntity* pEntity;
        std::string line;
    };
    // In Latin-1 the bytes C5, B2 and B0 are the angstrom sign, the superscript two and the degree
    // sign. With nothing picked the line is one space, but for a point it is empty.
    const Case cases[] = {{nullptr, " "},
                          {m_pC1, "Element(C1) = Carbon"},
                          {m_pBond, "Length(B1) = 1.090 \xC5"},
                          {g.m_planes[0].get(), "Area(Plane1) = 1.09 \xC5\xB2"},
                          {g.m_constraints[0].get(), "Constraint(Con1) = 109.50\xB0"},
                          {g.m_points[0].get(), ""},
                          {&volume, "Default handler: 0x0000000000100000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g.m_stack.Unpick(kAll, kAll);
        // C2 goes on first, so a prompt that described the oldest pick would name C2 and fail.
        g.m_stack.Push(m_pC2);
        if (c.pEntity)
            g.m_stack.Push(c.pEntity);
        else
            g.m_stack.Unpick(kAll, kAll);
        const CStatusMessage status = Prompt(MODE_VIEW);
        EXPECT_EQ(status.m_text, "Select an object.");
        EXPECT_EQ(status.m_info, c.line);
    }
    // The last case leaves the local volume on the stack, and the molecule outlives it, so its
    // pointer must be taken off here.
    g.m_stack.Unpick(kAll, kAll);
}

TEST(CMoleculeFormula, CarbonFirstThenByAtomicNumberWithEveryCount)
{
    struct Case
    {
        std::vector<int> elements;
        std::string formula;
    };
    // Carbon leads wherever it stands in the input, and a count of 1 is written out. With no
    // carbon the order is by atomic number alone: 11 before 17 gives Na1Cl1.
    const Case cases[] = {{{8, 1, 1}, "H2O1"},
                          {{6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1}, "C6H6"},
                          {{1, 1, 6, 1, 1}, "C1H4"},
                          {{17, 11}, "Na1Cl1"},
                          {{}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        CMolecule molecule("path", "name");
        for (size_t i = 0; i < c.elements.size(); ++i)
            AddTestAtom(molecule.m_geometry, "", c.elements[i], static_cast<double>(i));
        // A filter of 0 counts all the atoms, though none are bonded here.
        EXPECT_EQ(molecule.GetFormula(0), c.formula);
    }
}

TEST(CMoleculeFormula, AFilterCountsOneFragment)
{
    CMolecule molecule("path", "name");
    CGeometry& g = molecule.m_geometry;
    CCenter* pO = AddTestAtom(g, "O1", 8, 0.0);
    AddTestBond(g, pO, AddTestAtom(g, "H1", 1, 1.0));
    AddTestAtom(g, "Na1", 11, 5.0);
    // The filter goes by segment number, so this must come first: O1 and H1 become fragment 1, and
    // the lone sodium fragment 2.
    g.RenumberSegments();
    EXPECT_EQ(molecule.GetFormula(1), "H1O1");
    EXPECT_EQ(molecule.GetFormula(2), "Na1");
}
