/*
 * Feeds hand-built pick buffers to AddPick, AddDoubleClickPick and InvertCenterPick, then checks
 * the returned change bits against what happened to the molecule. The fixture registers a fake
 * pick ray and sets a default atom type; Click and DoubleClick build a buffer from a list of hits
 * and run the pick on the fixture's geometry. Tests that need a fresh molecule for each case keep
 * their own CGeometry and call the pick directly. The builder's settings live in the one
 * CFragmentLibrary instance, so a test sets page, type and insert flag there before it clicks.
 * Where a pick should change nothing, the written form of the geometry is compared before and
 * after.
 */
#include "core/builder/BuilderPicks.h"

#include "../model/PickBufferFixture.h"
#include "AddFixture.h"
#include "core/model/ChangeBits.h"
#include "core/model/Peptide.h"
#include "core/model/PseudoCenter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

// A pick ray that records its pixel and answers fixed far and near points.
struct CRecordedRay
{
    // The -1 values mean that no ray was asked for. The fixture puts them back before each test,
    // so a width still at -1 afterwards proves that the ray was not called.
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};
// FixedRay is a free function with no fixture object to write to, so its record has to be at file
// level.
CRecordedRay g_ray;

// The middle of the two points is (3, 1, 10): (4 + 2) / 2, (-6 + 8) / 2 and (-10 + 30) / 2. The
// axes differ, so a swapped axis, or an end point used instead of the middle, shows up in the
// insert test.
void FixedRay(int x, int y, int width, int height, double farPoint[3], double nearPoint[3])
{
    // Each call overwrites the record, so a test sees the last pixel asked for.
    g_ray = {x, y, width, height};
    const double farValues[3] = {4.0, -6.0, -10.0};
    const double nearValues[3] = {2.0, 8.0, 30.0};
    for (int i = 0; i < 3; ++i) {
        farPoint[i] = farValues[i];
        nearPoint[i] = nearValues[i];
    }
}

// The window words of the view: x, y, width, height, then the modifiers.
constexpr uint32_t kX = 30;
// Counted from the top of the view. The ray wants it from the bottom: 120 - 50 - 1 = 69.
constexpr uint32_t kY = 50;
constexpr uint32_t kWidth = 200;
constexpr uint32_t kHeight = 120;

// The members are built before the constructor body runs, so the settings made in the body come
// after m_state has been set up and are not undone by it.
class CAddPickTest : public ::testing::Test
{
protected:
    CAddPickTest()
    {
        RegisterPickRay(FixedRay);
        g_ray = {};
        // The type for tests that do not choose their own; the others overwrite it.
        CFragmentLibrary::Instance().m_atomType = kTypeC3;
    }
    // The registration outlives the fixture object, so without this FixedRay would go on answering
    // in later tests.
    ~CAddPickTest() override { RegisterPickRay(nullptr); }

    // One entry of the fake buffer. The entity is borrowed and must belong to the geometry that
    // the pick is run on. The part matters for residues, where 1 is the nitrogen end and 2 the
    // carbonyl end; the other hits here pass 0.
    struct CHit
    {
        const CEntity* pEntity;
        uint32_t depth;
        uint32_t part;
    };

    // Returns the builder and not its raw buffer, and callers keep it in a local while the pick
    // reads from it. With no hits the buffer holds just the header, which stands for a click in
    // empty space.
    CPickBufferBuilder Buffer(const std::vector<CHit>& hits, uint32_t modifiers = 0)
    {
        CPickBufferBuilder builder;
        builder.Header(kX, kY, kWidth, kHeight, modifiers);
        for (const CHit& hit : hits) {
            // The class is a 64-bit mask but a record is made of 32-bit words, so it goes in as
            // two, the low half first.
            const uint64_t word = hit.pEntity->GetClass();
            builder.Record({0, 1, 2, static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32),
                            hit.pEntity->SelectionHandle(), hit.part},
                           hit.depth);
        }
        return builder;
    }

    // Works on m_geometry alone, so hits taken from another CGeometry must not be passed here.
    uint64_t Click(const std::vector<CHit>& hits, uint32_t modifiers = 0)
    {
        CPickBufferBuilder builder = Buffer(hits, modifiers);
        return AddPick(m_geometry, builder.Buffer(), builder.Hits(), m_messages);
    }

    uint64_t DoubleClick(const std::vector<CHit>& hits)
    {
        CPickBufferBuilder builder = Buffer(hits);
        return AddDoubleClickPick(m_geometry, builder.Buffer(), builder.Hits(), m_messages);
    }

    CBuilderStateScope m_state;
    CGeometry m_geometry;
    CMsgStack m_messages;
};

// A glycine-like residue: N, CA, C, O with a free valence on N and on C.
struct CResidueAtoms
{
    // Borrowed pointers: the atoms and the residue belong to the geometry given to AddResidue.
    CPeptide* pResidue = nullptr;
    CCenter* pN = nullptr;
    CCenter* pC = nullptr;
    CCenter* pNValence = nullptr;
    CCenter* pCValence = nullptr;
};

// Builds the residue near z = 10. In AddNamedAtom the third number marks a free valence, so HN1
// and HC1 can be replaced by an attachment while the other four atoms are fixed.
CResidueAtoms AddResidue(CGeometry& g)
{
    CResidueAtoms r;
    r.pN = g.AddNamedAtom("N1", 7, 4, 0, 0.0, 0.0, 10.0);
    CCenter* pCA = g.AddNamedAtom("CA1", 6, 4, 0, 1.45, 0.0, 10.0);
    r.pC = g.AddNamedAtom("CO1", 6, 3, 0, 2.0, 1.4, 10.0);
    CCenter* pO = g.AddNamedAtom("O1", 8, 3, 0, 1.3, 2.4, 10.0);
    r.pNValence = g.AddNamedAtom("HN1", 1, 1, 1, -0.5, -0.9, 10.0);
    r.pCValence = g.AddNamedAtom("HC1", 1, 1, 1, 3.1, 1.5, 10.0);
    g.AddNamedLink("", r.pN, pCA, 1);
    g.AddNamedLink("", pCA, r.pC, 1);
    g.AddNamedLink("", r.pC, pO, 2);
    g.AddNamedLink("", r.pN, r.pNValence, 1);
    g.AddNamedLink("", r.pC, r.pCValence, 1);
    r.pResidue = g.AddPeptide("GLY");
    // AddPeptide is given just a name, so the backbone atoms have to be entered by hand before a
    // click on the residue can lead to one of its ends.
    r.pResidue->m_nitrogen = r.pN;
    r.pResidue->m_alphaCarbon = pCA;
    r.pResidue->m_carbonylCarbon = r.pC;
    r.pResidue->m_carbonylOxygen = pO;
    // Comes after the links because segment numbers follow from what is bonded to what.
    g.RenumberSegments();
    return r;
}

} // namespace

// The order of classes is atom, point, bond, residue. In each mixed case the expected winner is
// listed last and has depth 90 against 1 to 3 for its rivals, so neither list order nor nearness
// could give the same answer.
TEST_F(CAddPickTest, TheFirstClassHitDecidesWhateverTheDepths)
{
    // Methane, a point, a bond between two lone carbons, a residue.
    CCenter* pCarbon = BuildType(m_geometry);
    CCenter* pValence = FreeValencesOf(*pCarbon).front();
    m_geometry.m_points.push_back(std::make_unique<CPseudoCenter>("Pt1", 0));
    CPseudoCenter* pPoint = m_geometry.m_points.back().get();
    const double where[3] = {9.0, 9.0, 9.0};
    pPoint->SetPosition(where);
    CCenter* pA = m_geometry.AddNamedAtom("C8", 6, 4, 0, -5.0, 0.0, 0.0);
    CCenter* pB = m_geometry.AddNamedAtom("C9", 6, 4, 0, -6.5, 0.0, 0.0);
    CLink* pBond = m_geometry.AddNamedLink("", pA, pB, 1);
    // Added last, as its renumbering of segments then also covers the methane and the two lone
    // carbons.
    const CResidueAtoms residue = AddResidue(m_geometry);

    struct Case
    {
        const char* name;
        std::vector<CHit> hits;
        const char* expected; // "atom", "point", "bond", "residue"
    };
    const Case cases[] = {
        {"atom behind a point, a bond and a residue",
         {{pPoint, 1, 0}, {pBond, 2, 0}, {residue.pResidue, 3, 1}, {pValence, 90, 0}},
         "atom"},
        {"point behind a bond and a residue",
         {{pBond, 1, 0}, {residue.pResidue, 2, 1}, {pPoint, 90, 0}},
         "point"},
        {"bond behind a residue", {{residue.pResidue, 1, 1}, {pBond, 90, 0}}, "bond"},
        {"residue alone", {{residue.pResidue, 1, 1}}, "residue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGeometry g;
        // Three of the four picks change the structure, so each case works on its own copy and
        // m_geometry stays as the pattern.
        g.Assign(m_geometry);
        // The same entities in the copy, found by name.
        std::vector<CHit> hits;
        for (const CHit& hit : c.hits) {
            // The bond is found through its two end atoms and the residue as the last entry of
            // m_metas, where AddResidue put it. Atoms and the point go by name.
            const CEntity* pCopy =
                hit.pEntity == pBond ? g.FindLink(static_cast<CCenter*>(g.FindEntity("C8")),
                                                  static_cast<CCenter*>(g.FindEntity("C9")))
                : hit.pEntity == residue.pResidue ? static_cast<CEntity*>(g.m_metas.back().get())
                                                  : g.FindEntity(hit.pEntity->m_name);
            ASSERT_NE(pCopy, nullptr);
            hits.push_back({pCopy, hit.depth, hit.part});
        }
        CPickBufferBuilder builder = Buffer(hits);
        const size_t atoms = g.m_atoms.size();
        const uint64_t result = AddPick(g, builder.Buffer(), builder.Hits(), m_messages);
        const std::string expected = c.expected;
        // A bond hit changes the selection and adds no atoms, so the checks on consumed valences
        // below do not apply.
        if (expected == "bond") {
            EXPECT_EQ(result, CHANGE_SELECTED_BOND);
            EXPECT_EQ(g.m_atoms.size(), atoms);
            ASSERT_NE(g.m_pSelectedLink, nullptr);
            EXPECT_EQ(g.m_pSelectedLink->AtomA()->m_name, "C8");
            continue;
        }
        EXPECT_NE(result & CHANGE_STRUCTURE, 0u);
        // Compares two truths: the point must be gone in the point case and still there in the
        // atom and residue cases.
        EXPECT_EQ(g.FindEntity("Pt1") == nullptr, expected == "point");
        // The free valence consumed belongs to the carbon, or to the residue's nitrogen.
        const CCenter* pMethane = static_cast<const CCenter*>(g.FindEntity("C1"));
        const CCenter* pNitrogen = static_cast<const CCenter*>(g.FindEntity("N1"));
        // Methane starts with four free valences and drops to three if one was used. The nitrogen
        // has one and drops to none, since the residue hits carry part 1.
        EXPECT_EQ(FreeValencesOf(*pMethane).size(), expected == "atom" ? 3u : 4u);
        EXPECT_EQ(FreeValencesOf(*pNitrogen).size(), expected == "residue" ? 0u : 1u);
    }
}

TEST_F(CAddPickTest, ABondClickTogglesTheSelectedBondAndAddsNothing)
{
    CCenter* pFirst = BuildType(m_geometry);
    AttachType(m_geometry, FreeValencesOf(*pFirst).front(), kTypeC3, m_messages);
    // Attaching leaves the new bond selected. Without this the first click would switch the
    // selection off instead of on.
    m_geometry.SetSelectedLink(nullptr);
    CLink* pBond = pFirst->FindLinkTo(HeavyAtoms(m_geometry)[1]);
    const std::vector<uint8_t> before = WrittenForm(m_geometry);

    EXPECT_EQ(Click({{pBond, 5, 0}}), CHANGE_SELECTED_BOND);
    EXPECT_EQ(m_geometry.m_pSelectedLink, pBond);
    // Five entries: the atom that stays, the pivot and the pivot's three free valences.
    EXPECT_EQ(m_geometry.m_rotatingSide.size(), 5u);
    EXPECT_EQ(Click({{pBond, 5, 0}}), CHANGE_SELECTED_BOND);
    EXPECT_EQ(m_geometry.m_pSelectedLink, nullptr);
    EXPECT_TRUE(m_geometry.m_rotatingSide.empty());
    // Both snapshots are taken with nothing selected, so they must agree exactly after the two
    // clicks.
    EXPECT_EQ(WrittenForm(m_geometry), before);
}

TEST_F(CAddPickTest, AResidueEndAttachesAtItsFreeValence)
{
    struct Case
    {
        uint32_t part;
        bool nitrogenValence; // the residue still has it
        bool attached;
        bool atNitrogen;
    };
    // Part 1 attaches at the nitrogen and part 2 at the carbonyl carbon; parts 3 and 0 name no
    // end. The last row repeats part 1 with a nitrogen that can take nothing more.
    const Case cases[] = {
        {1, true, true, true},   {2, true, true, false},   {3, true, false, false},
        {0, true, false, false}, {1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "part " << c.part);
        CGeometry g;
        CResidueAtoms r = AddResidue(g);
        if (!c.nitrogenValence) {
            // A second heavy neighbour takes the free valence's place.
            CCenter* pOther = g.AddNamedAtom("C5", 6, 4, 0, -1.0, 1.0, 10.0);
            // The nitrogen now has two heavy neighbours, CA1 and C5, and a click with part 1 is
            // expected to add nothing.
            g.AddNamedLink("", r.pN, pOther, 1);
            g.RenumberSegments();
        }
        // Taken after C5 has gone in, so that a refused click is compared with the molecule it
        // really met.
        const std::vector<uint8_t> before = WrittenForm(g);
        CPickBufferBuilder builder = Buffer({{r.pResidue, 5, c.part}});
        const uint64_t result = AddPick(g, builder.Buffer(), builder.Hits(), m_messages);
        if (!c.attached) {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(WrittenForm(g), before);
            continue;
        }
        // Both bits together, CHANGE_STRUCTURE | CHANGE_SELECTED_BOND: atoms were added and the
        // new bond became the selected one.
        EXPECT_EQ(result, 0x4001u);
        CCenter* pEnd = c.atNitrogen ? r.pN : r.pC;
        const std::vector<CCenter*> heavy = HeavyAtoms(g);
        EXPECT_TRUE(pEnd->IsBondedTo(heavy.back()));
        EXPECT_EQ(heavy.back()->AtomicNumber(), 6);
    }
}

TEST_F(CAddPickTest, InsertPlacesTheTemplateAtTheMiddleOfThePickRayOnce)
{
    BuildType(m_geometry);
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_insert = true;
    library.m_atomType = kTypeO3;
    EXPECT_EQ(Click({}), CHANGE_STRUCTURE);
    EXPECT_FALSE(library.m_insert);
    EXPECT_EQ(g_ray.x, static_cast<int>(kX));
    // The header's y runs down from the top and the ray's y runs up from the bottom, so 50 in a
    // view 120 high must arrive as 69.
    EXPECT_EQ(g_ray.y, static_cast<int>(kHeight - kY - 1));
    EXPECT_EQ(g_ray.width, static_cast<int>(kWidth));
    EXPECT_EQ(g_ray.height, static_cast<int>(kHeight));
    CCenter* pOxygen = HeavyAtoms(m_geometry).back();
    EXPECT_EQ(pOxygen->AtomicNumber(), 8);
    EXPECT_DOUBLE_EQ(pOxygen->GetX(), 3.0);
    EXPECT_DOUBLE_EQ(pOxygen->GetY(), 1.0);
    EXPECT_DOUBLE_EQ(pOxygen->GetZ(), 10.0);
    EXPECT_FALSE(pOxygen->IsBondedTo(HeavyAtoms(m_geometry).front()));
    // The oxygen is not bonded to the methane, so the molecule now has two pieces.
    EXPECT_EQ(m_geometry.m_numberOfSegments, 2);

    // The flag was one-shot: the next click in empty space adds nothing.
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    EXPECT_EQ(Click({}), 0u);
    EXPECT_EQ(WrittenForm(m_geometry), before);

    // The place-in-space modifier places without the flag.
    EXPECT_EQ(Click({}, kClickForceAdd), CHANGE_STRUCTURE);
    // The methane carbon and two oxygens, as the atom type is still kTypeO3.
    EXPECT_EQ(HeavyAtoms(m_geometry).size(), 3u);
}

TEST_F(CAddPickTest, InsertStillAttachesAtAFreeValenceAndIsCleared)
{
    CCenter* pCarbon = BuildType(m_geometry);
    CFragmentLibrary::Instance().m_insert = true;
    EXPECT_EQ(Click({{FreeValencesOf(*pCarbon).front(), 5, 0}}), 0x4001u);
    EXPECT_FALSE(CFragmentLibrary::Instance().m_insert);
    EXPECT_TRUE(pCarbon->IsBondedTo(HeavyAtoms(m_geometry).back()));
}

TEST_F(CAddPickTest, AnEmptyMoleculeTakesTheTemplateAsItIs)
{
    // A stale number, so that the check for 1 below shows that the pick really set it.
    m_geometry.m_currentSegment = 4;
    EXPECT_EQ(Click({}), CHANGE_STRUCTURE);
    EXPECT_EQ(g_ray.width, -1) << "no place is computed";
    const CFragment& methane = *CFragmentLibrary::Instance().m_atomTypes[kTypeC3];
    ASSERT_EQ(m_geometry.m_atoms.size(), methane.m_atoms.size());
    EXPECT_DOUBLE_EQ(m_geometry.m_atoms[1]->GetZ(), methane.m_atoms[1]->GetZ());
    EXPECT_EQ(m_geometry.m_atoms[1]->m_segment, 1);
    EXPECT_EQ(m_geometry.m_currentSegment, 1);
    // Nothing was there to bond to, so there is no new bond to select.
    EXPECT_EQ(m_geometry.m_pSelectedLink, nullptr);

    // In a non-empty molecule a click on nothing adds nothing.
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    EXPECT_EQ(Click({}), 0u);
    EXPECT_EQ(WrittenForm(m_geometry), before);
}

TEST_F(CAddPickTest, TheBuilderKindChoosesWhatIsAdded)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    struct Case
    {
        int kind;
        int expectedElement; // 0: nothing added
    };
    // The last row is a bare number with no named page; like the three pages before it, it must
    // add nothing.
    const Case cases[] = {{BUILD_ENTRY, 6},      {BUILD_EXPERT, 26},     {BUILD_PEPTIDE, 0},
                          {BUILD_NUCLEOTIDE, 0}, {BUILD_SUBSTITUENT, 0}, {9, 0}};
    auto pShape = std::make_unique<CFragment>();
    pShape->AddNamedAtom("H1", 1, 1, 1, 0.0, 0.0, 0.0);
    pShape->AddNamedAtom("X1", 6, 6, 0, 0.0, 0.0, 2.0);
    pShape->AddLinkByIndex(0, 1, 1);
    const int shape = AddTemplate(library.m_heteroGroups, std::move(pShape));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
        m_geometry.Clear();
        CCenter* pCarbon = BuildType(m_geometry);
        CCenter* pValence = FreeValencesOf(*pCarbon).front();
        library.m_builderKind = c.kind;
        library.m_atomType = kTypeC3;
        // The settings of both pages are filled in each round, so the kind alone decides: the
        // entry page must give carbon (6) and the expert page element 26.
        library.m_element = 26;
        library.m_expertShape = shape;
        library.m_insert = true;
        const std::vector<uint8_t> before = WrittenForm(m_geometry);
        const uint64_t result = Click({{pValence, 5, 0}});
        // The flag is used up even on the pages that add nothing.
        EXPECT_FALSE(library.m_insert);
        if (c.expectedElement == 0) {
            // Only the hit step's flags: nothing was selected to clear.
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(WrittenForm(m_geometry), before);
            continue;
        }
        EXPECT_EQ(result, 0x4001u);
        EXPECT_EQ(HeavyAtoms(m_geometry).back()->AtomicNumber(), c.expectedElement);
    }
}

TEST_F(CAddPickTest, ARefusedAttachReturnsOnlyTheClearedSelection)
{
    // Attaching is what gives the test a selected bond to lose.
    CCenter* pFirst = BuildType(m_geometry);
    AttachType(m_geometry, FreeValencesOf(*pFirst).front(), kTypeC3, m_messages);
    ASSERT_NE(m_geometry.m_pSelectedLink, nullptr);
    // A click on an atom that is not a free valence: the selection is cleared, nothing added.
    const size_t atoms = m_geometry.m_atoms.size();
    EXPECT_EQ(Click({{pFirst, 5, 0}}), CHANGE_SELECTED_BOND);
    EXPECT_EQ(m_geometry.m_pSelectedLink, nullptr);
    EXPECT_EQ(m_geometry.m_atoms.size(), atoms);
}

TEST_F(CAddPickTest, DoubleClicksChangeTheAtomOrBondInPlace)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    const std::array<CCenter*, 3> carbons = BuildPropane(m_geometry);
    CCenter* pMiddle = carbons[1];
    CLink* pBond = carbons[0]->FindLinkTo(pMiddle);
    m_geometry.SetSelectedLink(nullptr);

    // Entry page: replaced by the atom type, segments renumbered.
    library.m_builderKind = BUILD_ENTRY;
    library.m_atomType = kTypeO3;
    // A wrong count on purpose: only a renumbering in the pick can bring it back to 1.
    m_geometry.m_numberOfSegments = 7;
    EXPECT_EQ(DoubleClick({{pMiddle, 5, 0}}), CHANGE_STRUCTURE);
    EXPECT_EQ(pMiddle->AtomicNumber(), 8);
    EXPECT_EQ(m_geometry.m_numberOfSegments, 1);
    // A type that does not fit: no structure bit.
    library.m_atomType = kTypeO2;
    EXPECT_EQ(DoubleClick({{pMiddle, 5, 0}}), 0u);
    EXPECT_EQ(pMiddle->AtomicNumber(), 8);
    library.m_atomType = 0;
    EXPECT_EQ(DoubleClick({{pMiddle, 5, 0}}), 0u);

    // Expert page: a carbon becomes a nitrogen with a fresh name.
    library.m_builderKind = BUILD_EXPERT;
    library.m_element = 7;
    // Building the molecule may have left bits set, so they are wiped and the check below sees
    // just this pick.
    m_geometry.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(DoubleClick({{carbons[2], 5, 0}}), CHANGE_STRUCTURE);
    EXPECT_EQ(carbons[2]->AtomicNumber(), 7);
    EXPECT_EQ(carbons[2]->m_name, "N1");
    EXPECT_NE(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
    // A free valence stays as it is.
    CCenter* pValence = FreeValencesOf(*carbons[0]).front();
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    EXPECT_EQ(DoubleClick({{pValence, 5, 0}}), 0u);
    EXPECT_EQ(WrittenForm(m_geometry), before);
    EXPECT_EQ(pValence->AtomicNumber(), 1);

    // Any bond takes the bond type, and its selection toggles.
    library.m_bondType = 2;
    EXPECT_EQ(DoubleClick({{pBond, 5, 0}}), CHANGE_STRUCTURE | CHANGE_SELECTED_BOND);
    EXPECT_EQ(pBond->m_bondType, 2);
    EXPECT_EQ(m_geometry.m_pSelectedLink, pBond);
    library.m_bondType = 3;
    // The second double click changes the type from 2 to 3 and in the same step takes the
    // selection off again.
    EXPECT_EQ(DoubleClick({{pBond, 5, 0}}), CHANGE_STRUCTURE | CHANGE_SELECTED_BOND);
    EXPECT_EQ(pBond->m_bondType, 3);
    EXPECT_EQ(m_geometry.m_pSelectedLink, nullptr);

    // The entry page on a bond only toggles; nothing hit does nothing.
    library.m_builderKind = BUILD_ENTRY;
    // m_bondType is still 3, but on this page it is not applied and no structure bit comes back.
    EXPECT_EQ(DoubleClick({{pBond, 5, 0}}), CHANGE_SELECTED_BOND);
    EXPECT_EQ(DoubleClick({}), 0u);
}

TEST_F(CAddPickTest, InvertCenterPickMarksModifiedOnlyWhenTheCentreTurned)
{
    // A pyramidal nitrogen with three single bonds turns; a lone carbon does not.
    CCenter* pN = m_geometry.AddNamedAtom("N1", 7, 4, 0, 0.0, 0.0, 0.4);
    for (int i = 0; i < 3; ++i) {
        const double angle = 2.1 * i;
        m_geometry.AddNamedLink("", pN,
                                m_geometry.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0,
                                                        std::cos(angle), std::sin(angle), 0.0),
                                1);
    }
    CCenter* pLone = m_geometry.AddNamedAtom("C9", 6, 4, 0, 5.0, 0.0, 0.0);
    m_geometry.RenumberSegments();
    m_geometry.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);

    // The lone carbon goes first: the modified bits are not cleared between the two picks, so the
    // nitrogen's bit would spoil the check for zero.
    CPickBufferBuilder lone = Buffer({{pLone, 5, 0}});
    EXPECT_EQ(InvertCenterPick(m_geometry, lone.Buffer(), lone.Hits()), 0u);
    EXPECT_EQ(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);

    CPickBufferBuilder nitrogen = Buffer({{pN, 5, 0}});
    EXPECT_EQ(InvertCenterPick(m_geometry, nitrogen.Buffer(), nitrogen.Hits()), CHANGE_STRUCTURE);
    EXPECT_NE(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}
