/*
 * Calls AddSybylAtom, directly or through the AttachType and BuildType helpers, and checks how a
 * template joins a molecule or is placed loose in it. A call names where to attach (a free
 * valence, a point, a place or nothing) and which template to use through a row of numeric
 * selectors, where zero means not chosen. The tests cover bond types, lengths and angles, names,
 * segments, selection, refusals and warnings. Templates made for a test go into the shared
 * CFragmentLibrary, so they are added or swapped in before the call. The last test checks joins of
 * several shapes and sizes against bond frames computed afresh and segments found by following the
 * bonds.
 */
#include "core/builder/AddSybylAtom.h"

#include "AddFixture.h"
#include "core/builder/TorsionSnap.h"
#include "core/model/ChangeBits.h"
#include "core/model/ElementData.h"
#include "core/model/PseudoCenter.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

// Holds an empty molecule and an empty message stack for each test. Many tests also check that the
// stack stayed empty, since some refusals are silent and others leave a warning.
class CAddSybylAtomTest : public ::testing::Test
{
protected:
    CBuilderStateScope m_state;
    CGeometry m_geometry;
    CMsgStack m_messages;
};

// Sorted, so that a test can compare names without depending on the order of the atoms. Equal
// names fall together, so the set says nothing about duplicates.
std::set<std::string> Names(const CGeometry& g)
{
    std::set<std::string> names;
    for (const auto& pAtom : g.m_atoms)
        names.insert(pAtom->m_name);
    return names;
}

// The angle about the line from b to c. dihedralAngle3d answers in radians, hence the factor. The
// sign depends on the sense of the turn, so the caller takes the absolute value.
double DihedralDegrees(const CEntity& a, const CEntity& b, const CEntity& c, const CEntity& d)
{
    double p[4][3];
    a.GetPosition(p[0]);
    b.GetPosition(p[1]);
    c.GetPosition(p[2]);
    d.GetPosition(p[3]);
    return dihedralAngle3d(p[0], p[1], p[2], p[3]) * 180.0 / M_PI;
}

} // namespace

TEST_F(CAddSybylAtomTest, AnEmptyMoleculeGetsTheTemplateInItsOwnCoordinates)
{
    // A null attachment atom is fine here because the molecule is empty. The template goes in
    // unmoved, and the result has no selection bit as no bond was made.
    EXPECT_EQ(AttachType(m_geometry, nullptr, kTypeC3, m_messages), CHANGE_STRUCTURE);
    const CFragment& methane = *CFragmentLibrary::Instance().m_atomTypes[kTypeC3];
    ASSERT_EQ(m_geometry.m_atoms.size(), methane.m_atoms.size());
    for (size_t i = 0; i < methane.m_atoms.size(); ++i) {
        EXPECT_EQ(m_geometry.m_atoms[i]->m_name, methane.m_atoms[i]->m_name);
        EXPECT_DOUBLE_EQ(m_geometry.m_atoms[i]->GetZ(), methane.m_atoms[i]->GetZ());
        EXPECT_EQ(m_geometry.m_atoms[i]->m_segment, 1);
    }
    EXPECT_EQ(m_geometry.m_numberOfSegments, 1);
    EXPECT_EQ(m_geometry.m_currentSegment, 1);
    EXPECT_EQ(m_geometry.m_pSelectedLink, nullptr);
    EXPECT_NE(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
}

TEST_F(CAddSybylAtomTest, Csp3OnAMethaneFreeValenceGivesStaggeredEthane)
{
    CCenter* pFirst = BuildType(m_geometry);
    CCenter* pValence = FreeValencesOf(*pFirst)[1];
    // Set to 0 so that the check at the end proves that the join moved the current segment to the
    // joined molecule.
    m_geometry.m_currentSegment = 0;
    EXPECT_EQ(AttachType(m_geometry, pValence, kTypeC3, m_messages),
              CHANGE_STRUCTURE | CHANGE_SELECTED_BOND);
    EXPECT_EQ(m_messages.Count(), 0u);

    const std::vector<CCenter*> carbons = HeavyAtoms(m_geometry);
    ASSERT_EQ(carbons.size(), 2u);
    CCenter* pSecond = carbons[1];
    // The expected length comes from the two atoms and the bond type, not from the template. The
    // pairs 6, 4 are the numbers with which sp3 carbons are built in these tests.
    EXPECT_NEAR(Distance(*pFirst, *pSecond), EstimateBondLength(6, 4, 6, 4, 1), 1e-9);
    // Both consumed free valences are gone: three left on each carbon.
    EXPECT_EQ(m_geometry.m_atoms.size(), 8u);
    // Two methanes have ten atoms, and the join uses up one free valence on each side: 10 - 2 = 8,
    // or three left on each carbon.
    EXPECT_EQ(FreeValencesOf(*pFirst).size(), 3u);
    EXPECT_EQ(FreeValencesOf(*pSecond).size(), 3u);

    // The new bond is selected, with its rotating side.
    CLink* pBond = pFirst->FindLinkTo(pSecond);
    ASSERT_NE(pBond, nullptr);
    EXPECT_EQ(m_geometry.m_pSelectedLink, pBond);
    EXPECT_EQ(pBond->m_selected, 1);
    EXPECT_EQ(m_geometry.m_rotatingSide.size(), 5u); // stays, pivot and three free valences
    EXPECT_NEAR(pBond->m_length, Distance(*pFirst, *pSecond), 1e-9);

    // Staggered: every H-C-C-H dihedral is 60 or 180 degrees.
    for (CCenter* pA : FreeValencesOf(*pFirst)) {
        // Three valences against three give nine pairs. In a staggered ethane each one has one
        // partner at 180 degrees and two at plus or minus 60, and the absolute value folds the
        // signs together.
        for (CCenter* pD : FreeValencesOf(*pSecond)) {
            const double torsion = std::fabs(DihedralDegrees(*pA, *pFirst, *pSecond, *pD));
            EXPECT_TRUE(std::fabs(torsion - 60.0) < 1e-4 || std::fabs(torsion - 180.0) < 1e-4)
                << torsion;
        }
    }
    EXPECT_EQ(pSecond->m_segment, pFirst->m_segment);
    // The template's atoms must take over the segment of the atom they were joined to and not open
    // a second one.
    EXPECT_EQ(m_geometry.m_numberOfSegments, 1);
    EXPECT_EQ(m_geometry.m_currentSegment, pFirst->m_segment);
}

TEST_F(CAddSybylAtomTest, TheAttachmentFollowsTheBondTypeOfTheFreeValence)
{
    // Each case: the atom type built first, the bond type of its free valence
    // clicked, the type attached there; what happened.
    struct Case
    {
        const char* name;
        int firstType;
        int clickedBondType;
        int attachedType;
        uint64_t result;
        // Zero marks a row where the attachment is refused, and the loop tests for it.
        int newBondType;                    // of the bond between the two heavy atoms
        // A multiset, because two valences can have the same type: {1, 1} would shrink to {1} in a
        // plain set.
        std::multiset<int> newValenceBonds; // bond types of the new atom's free valences
    };
    // The clicked valence's bond type picks the template link that is used up, and the others
    // stay. Csp2 offers one double and two single links: joined at a single bond it keeps {1, 2},
    // and joined at a double bond it keeps {1, 1}. Nsp has no single link to offer, so that row is
    // refused with the selection bit alone.
    const Case cases[] = {
        {"Csp2 at a single bond uses its link 1", kTypeC3, 1, kTypeC2, 0x4001, 1, {1, 2}},
        {"Csp2 at a double bond uses its link 0", kTypeC2, 2, kTypeC2, 0x4001, 2, {1, 1}},
        {"Nsp at a single bond is refused", kTypeC3, 1, kTypeN1, 0x4000, 0, {}},
        {"Nsp at the triple bond of Csp", kTypeC1, 3, kTypeN1, 0x4001, 3, {}},
        {"H ends the chain", kTypeC3, 1, kTypeH, 0x4001, 1, {}},
        {"Car at an aromatic bond", kTypeCar, 5, kTypeCar, 0x4001, 5, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGeometry g;
        CMsgStack messages;
        CCenter* pFirst = BuildType(g, c.firstType);
        CCenter* pValence = FreeValenceOfType(*pFirst, c.clickedBondType);
        // The table must ask for a type that the first atom has; otherwise the case would test an
        // attachment to null.
        ASSERT_NE(pValence, nullptr);
        const std::vector<uint8_t> before = WrittenForm(g);
        EXPECT_EQ(AttachType(g, pValence, c.attachedType, messages), c.result);
        EXPECT_EQ(messages.Count(), 0u);
        if (c.newBondType == 0) {
            // The refusal still returns the selection bit, yet the molecule is unchanged and
            // nothing is selected.
            EXPECT_EQ(WrittenForm(g), before);
            EXPECT_EQ(g.m_pSelectedLink, nullptr);
            continue;
        }
        const std::vector<CCenter*> heavy = HeavyAtoms(g);
        // Also holds in the row that attaches H, so HeavyAtoms has to count a hydrogen that is a
        // real atom and leave out just the free valences.
        ASSERT_EQ(heavy.size(), 2u);
        const CLink* pBond = heavy[0]->FindLinkTo(heavy[1]);
        ASSERT_NE(pBond, nullptr);
        EXPECT_EQ(pBond->m_bondType, c.newBondType);
        std::multiset<int> valenceBonds;
        for (CCenter* pNew : FreeValencesOf(*heavy[1]))
            valenceBonds.insert(heavy[1]->FindLinkTo(pNew)->m_bondType);
        EXPECT_EQ(valenceBonds, c.newValenceBonds);
    }
}

TEST_F(CAddSybylAtomTest, Csp2AtASingleBondKeepsItsH1AndH3)
{
    CCenter* pFirst = BuildType(m_geometry);
    AttachType(m_geometry, FreeValencesOf(*pFirst).front(), kTypeC2, m_messages);
    CCenter* pSecond = HeavyAtoms(m_geometry).back();
    // Being a set, its size of 2 also says that the two remaining valences have different names.
    std::set<std::string> kept;
    for (CCenter* pValence : FreeValencesOf(*pSecond))
        kept.insert(pValence->m_name);
    // H1 and H3 of the template clash with methane's names and are renamed;
    // the double-bond one is the template's H1.
    ASSERT_EQ(kept.size(), 2u);
    const CCenter* pDouble = FreeValenceOfType(*pSecond, 2);
    ASSERT_NE(pDouble, nullptr);
    // H1 (double) lies in the plane of the C-C bond and H3, on the far side.
    EXPECT_NEAR(AngleDegrees(*pFirst, *pSecond, *pDouble), 120.0, 0.5);
}

// Checks that lengths and angles are treated differently: both bonds of the sulfur get computed
// lengths, but the angle between them stays that of the template.
TEST_F(CAddSybylAtomTest, Ssp3KeepsItsTemplateAngleAtTheIdealLength)
{
    CCenter* pCarbon = BuildType(m_geometry);
    AttachType(m_geometry, FreeValencesOf(*pCarbon).front(), kTypeS3, m_messages);
    CCenter* pSulfur = HeavyAtoms(m_geometry).back();
    ASSERT_EQ(pSulfur->AtomicNumber(), 16);
    const std::vector<CCenter*> valences = FreeValencesOf(*pSulfur);
    ASSERT_EQ(valences.size(), 1u);
    // Moving the valence along its own bond changes the distance and not the angle, so the
    // template's 91.74 degrees must survive the change of length.
    EXPECT_NEAR(AngleDegrees(*pCarbon, *pSulfur, *valences[0]), 91.74, 0.01);
    const CLink* pSH = pSulfur->FindLinkTo(valences[0]);
    EXPECT_NEAR(Distance(*pSulfur, *valences[0]), pSH->IdealLength(), 1e-9);
    EXPECT_NEAR(Distance(*pCarbon, *pSulfur), EstimateBondLength(6, 4, 16, 4, 1), 1e-9);
}

TEST_F(CAddSybylAtomTest, AGroupAttachesOnlyAtItsBondType)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // A group that joins by a single bond (type 1).
    const int group = AddTemplate(library.m_groups, GroupTemplate(1));
    CCenter* pCarbon = BuildType(m_geometry, kTypeC2);
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    // After the valence, point and place come the selectors: shape, element, atom type, group,
    // ring, two more, custom index and the SMILES flag. Here just the group is set. The valence is
    // a parameter so that the same group can be tried at two bond types.
    auto addGroup = [&](CCenter* pValence) {
        return AddSybylAtom(m_geometry, pValence, nullptr, nullptr, 0, 0, 0, group, 0, 0, 0, 0, 0,
                            0, nullptr, m_messages);
    };
    // A wrong bond type is refused silently: the selection bit comes back, but there is no
    // message, unlike the empty templates of the next test.
    EXPECT_EQ(addGroup(FreeValenceOfType(*pCarbon, 2)), CHANGE_SELECTED_BOND);
    EXPECT_EQ(WrittenForm(m_geometry), before);
    EXPECT_EQ(m_messages.Count(), 0u);

    EXPECT_EQ(addGroup(FreeValenceOfType(*pCarbon, 1)), 0x4001u);
    // The sp2 carbon and the group's two atoms.
    EXPECT_EQ(HeavyAtoms(m_geometry).size(), 3u);
}

TEST_F(CAddSybylAtomTest, EmptyOrUnattachableUserTemplatesAreRefusedWithAWarning)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_customFragments.clear();
    // Entry 0 is a filler. A custom index of 0 means that no custom template is chosen, so the
    // entries under test have to start at 1.
    library.m_customFragments.push_back(std::make_unique<CFragment>()); // 0: nothing
    // The size before the push is the index that the new entry gets: 1 for the clipboard and 2 for
    // the custom fragment. The warning text depends on which of the two is used.
    const size_t clipboard = library.m_customFragments.size();
    library.m_customFragments.push_back(std::make_unique<CFragment>());
    const size_t custom = library.m_customFragments.size();
    library.m_customFragments.push_back(std::make_unique<CFragment>());
    library.m_pSmilesFragment->Clear();

    const std::string noValences =
        "fragment contains no free valences\nand cannot be attached.\nUse INSERT.";
    struct Case
    {
        const char* name;
        int customIndex;
        bool smiles;
        // Must stay false in the row with index 7, because filling the template would reach past
        // the three entries of the list.
        bool water; // the template holds water (no attachment) instead of nothing
        std::string message;
    };
    const Case cases[] = {
        {"empty clipboard", static_cast<int>(clipboard), false, false,
         "The clipboard contains no structure."},
        {"empty custom entry", static_cast<int>(custom), false, false,
         "The custom fragment contains no structure."},
        {"custom index past the list", 7, false, false,
         "The custom fragment contains no structure."},
        {"empty SMILES", 0, true, false, "The smiles fragment contains no structure."},
        {"clipboard without free valences", static_cast<int>(clipboard), false, true,
         "The clipboard " + noValences},
        {"custom entry without free valences", static_cast<int>(custom), false, true,
         "The custom " + noValences},
        {"SMILES without free valences", 0, true, true, "The smiles " + noValences},
    };
    CCenter* pCarbon = BuildType(m_geometry);
    CCenter* pValence = FreeValencesOf(*pCarbon).front();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiped in each round, or water put in by an earlier row would turn an empty case into one
        // without free valences. Index 0 is left out because no row uses it.
        for (size_t i = 1; i < library.m_customFragments.size(); ++i)
            library.m_customFragments[i]->Clear();
        library.m_pSmilesFragment->Clear();
        if (c.water) {
            // A reference into the library, so Assign fills the very template that the call below
            // looks up.
            CFragment& target =
                c.smiles ? *library.m_pSmilesFragment
                         : *library.m_customFragments[static_cast<size_t>(c.customIndex)];
            target.Assign(*WaterTemplate());
        }
        const std::vector<uint8_t> before = WrittenForm(m_geometry);
        const uint64_t result =
            AddSybylAtom(m_geometry, pValence, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, c.customIndex,
                         c.smiles ? 1 : 0, 0, nullptr, m_messages);
        // Not even the selection bit: the call gives up on the template before it touches the
        // molecule.
        EXPECT_EQ(result, 0u);
        ASSERT_EQ(m_messages.Count(), 1u);
        EXPECT_EQ(m_messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(m_messages.Records()[0].m_text, c.message);
        EXPECT_EQ(m_messages.Records()[0].m_sourceFile, "AddSybylAtom");
        EXPECT_EQ(WrittenForm(m_geometry), before);
        // Without this the next row would count two messages and read this row's text as its
        // first.
        m_messages.Clear();
    }

    // With a place, a fragment without free valences goes in unbonded.
    const double place[3] = {5.0, 6.0, 7.0};
    // Filled again because the loop's last rounds had cleared it. Water that was refused at a free
    // valence is accepted here, since a place needs no bond.
    library.m_customFragments[custom]->Assign(*WaterTemplate());
    EXPECT_EQ(AddSybylAtom(m_geometry, nullptr, nullptr, place, 0, 0, 0, 0, 0, 0, 0,
                           static_cast<int>(custom), 0, 0, nullptr, m_messages),
              CHANGE_STRUCTURE);
    EXPECT_EQ(m_messages.Count(), 0u);
    // The methane carbon is at index 0, and the oxygen is the first atom of the water to follow
    // it.
    CCenter* pOxygen = HeavyAtoms(m_geometry)[1];
    EXPECT_EQ(pOxygen->AtomicNumber(), 8);
    EXPECT_DOUBLE_EQ(pOxygen->GetX(), 5.0);
    EXPECT_DOUBLE_EQ(pOxygen->GetZ(), 7.0);
    EXPECT_EQ(m_geometry.m_numberOfSegments, 2);
    // The loose water becomes a new segment after the methane's, and that segment becomes the
    // current one.
    EXPECT_EQ(pOxygen->m_segment, 2);
    EXPECT_EQ(m_geometry.m_currentSegment, 2);
}

// Each row has one thing wrong with it and leaves the other selectors at zero, so a refusal can be
// traced to that one argument.
TEST_F(CAddSybylAtomTest, RefusedCallsAddNothing)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    CCenter* pCarbon = BuildType(m_geometry);
    CCenter* pValence = FreeValencesOf(*pCarbon).front();
    struct Case
    {
        const char* name;
        CCenter* pAttach;
        int atomType;
        int group;
        int ring;
    };
    const Case cases[] = {
        {"attachment atom that is not a free valence", pCarbon, kTypeC3, 0, 0},
        {"atom type past the list", pValence, 99, 0, 0},
        {"negative atom type", pValence, -1, 0, 0},
        {"group past the list", pValence, 0, static_cast<int>(library.m_groups.size()), 0},
        {"ring code outside 0..17", pValence, 0, 0, 18},
        {"no selector at all", pValence, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one molecule, which works because none of them may change it.
        const std::vector<uint8_t> before = WrittenForm(m_geometry);
        EXPECT_EQ(AddSybylAtom(m_geometry, c.pAttach, nullptr, nullptr, 0, 0, c.atomType, c.group,
                               c.ring, 0, 0, 0, 0, 0, nullptr, m_messages),
                  0u);
        // These refusals return 0 and no message. A template that exists but has the wrong bond
        // type returns the selection bit instead.
        EXPECT_EQ(WrittenForm(m_geometry), before);
        EXPECT_EQ(m_messages.Count(), 0u);
    }
}

TEST_F(CAddSybylAtomTest, APointIsReplacedByTheAttachingAtomUnbonded)
{
    // The methane is there so that the molecule is not empty: an empty one would take the template
    // in its own coordinates and hide whether the point's position was used.
    BuildType(m_geometry);
    m_geometry.m_points.push_back(std::make_unique<CPseudoCenter>("Pt1", 0));
    CPseudoCenter* pPoint = m_geometry.m_points.back().get();
    const double where[3] = {3.0, -2.0, 1.0};
    pPoint->SetPosition(where);
    const size_t atoms = m_geometry.m_atoms.size();
    EXPECT_EQ(AddSybylAtom(m_geometry, nullptr, pPoint, nullptr, 0, 0, kTypeO3, 0, 0, 0, 0, 0, 0, 0,
                           nullptr, m_messages),
              CHANGE_STRUCTURE);
    EXPECT_TRUE(m_geometry.m_points.empty());
    CCenter* pOxygen = HeavyAtoms(m_geometry).back();
    EXPECT_EQ(pOxygen->AtomicNumber(), 8);
    // The oxygen itself lands on the point, not the middle of the template.
    EXPECT_DOUBLE_EQ(pOxygen->GetX(), 3.0);
    EXPECT_DOUBLE_EQ(pOxygen->GetY(), -2.0);
    EXPECT_DOUBLE_EQ(pOxygen->GetZ(), 1.0);
    EXPECT_EQ(m_geometry.m_atoms.size(), atoms + 3); // O and its two free valences
    EXPECT_EQ(m_geometry.m_numberOfSegments, 2);
    // The oxygen is not bonded to anything old, so no bond is selected and the result has no
    // selection bit.
    EXPECT_EQ(m_geometry.m_pSelectedLink, nullptr);
    // Its free valences were set to the ideal O-H length.
    for (CCenter* pValence : FreeValencesOf(*pOxygen))
        EXPECT_NEAR(Distance(*pOxygen, *pValence), pOxygen->FindLinkTo(pValence)->IdealLength(),
                    1e-9);
}

TEST_F(CAddSybylAtomTest, NewAtomsTakeTheLowestFreeNamesAndTheConsumedOne)
{
    CCenter* pCarbon = BuildType(m_geometry);
    // Methane: C1 with the free valences H1..H4; H2 is consumed.
    CEntity* pH2 = m_geometry.FindEntity("H2");
    // Guards the cast below, which relies on the entity being an atom.
    ASSERT_NE(pH2, nullptr);
    m_geometry.NewEntityName(QV_ATOM, 1); // counters restart anyway
    AttachType(m_geometry, static_cast<CCenter*>(pH2), kTypeC3, m_messages);
    // The methane keeps C1, H1, H3 and H4. The new carbon takes C2, and its three free valences
    // take H2, which the consumed atom gave up, and then H5 and H6. So the old name has to be free
    // before the new names are handed out.
    EXPECT_EQ(Names(m_geometry),
              (std::set<std::string>{"C1", "H1", "H3", "H4", "C2", "H2", "H5", "H6"}));
    EXPECT_EQ(pCarbon->m_name, "C1");
    for (const auto& pLink : m_geometry.m_links) {
        // A line-break character in a name would be a placeholder left over from the join.
        EXPECT_EQ(pLink->m_name.find_first_of("\r\n"), std::string::npos);
    }
}

TEST_F(CAddSybylAtomTest, AShapeTemplateTakesTheElementAndADefaultName)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    auto pShape = std::make_unique<CFragment>();
    pShape->AddNamedAtom("H1", 1, 1, 1, 0.0, 0.0, 0.0);
    pShape->AddNamedAtom("X1", 6, 6, 0, 0.0, 0.0, 2.0);
    pShape->AddNamedAtom("H2", 1, 1, 1, 0.0, 0.0, 4.0);
    pShape->AddLinkByIndex(0, 1, 1);
    pShape->AddLinkByIndex(1, 2, 1);
    const int shape = AddTemplate(library.m_heteroGroups, std::move(pShape));
    // Shape and element are the first two selectors and work as a pair. With element 26 the
    // central atom comes out as iron.
    EXPECT_EQ(AddSybylAtom(m_geometry, nullptr, nullptr, nullptr, shape, 26, 0, 0, 0, 0, 0, 0, 0, 0,
                           nullptr, m_messages),
              CHANGE_STRUCTURE);
    const std::vector<CCenter*> heavy = HeavyAtoms(m_geometry);
    ASSERT_EQ(heavy.size(), 1u);
    EXPECT_EQ(heavy[0]->AtomicNumber(), 26);
    // The element's symbol and the lowest free number, so nothing of the template's X1 is left.
    EXPECT_EQ(heavy[0]->m_name, "Fe1");
    // Without the element the shape selector does not apply: nothing else is chosen.
    EXPECT_EQ(AddSybylAtom(m_geometry, nullptr, nullptr, nullptr, shape, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           nullptr, m_messages),
              0u);
}

// H9 is a free valence with no bond. There is no direction or length to work from, so the template
// takes its position and no bond is made.
TEST_F(CAddSybylAtomTest, AFreeValenceWithoutANeighbourIsReplacedUnbonded)
{
    CCenter* pLone = m_geometry.AddNamedAtom("H9", 1, 1, 1, 1.0, 2.0, 3.0);
    m_geometry.RenumberSegments();
    EXPECT_EQ(AttachType(m_geometry, pLone, kTypeC3, m_messages), CHANGE_STRUCTURE);
    EXPECT_EQ(m_geometry.FindEntity("H9"), nullptr);
    CCenter* pCarbon = HeavyAtoms(m_geometry).front();
    EXPECT_DOUBLE_EQ(pCarbon->GetX(), 1.0);
    EXPECT_DOUBLE_EQ(pCarbon->GetZ(), 3.0);
    // With no bond made, the new carbon keeps its four free valences; a real join would leave
    // three.
    EXPECT_EQ(FreeValencesOf(*pCarbon).size(), 4u);
    EXPECT_EQ(m_geometry.m_numberOfSegments, 1);
}

TEST_F(CAddSybylAtomTest, RingCodesPastThirteenCheckTheBondTypeOfTheirOwnLink)
{
    // Ring template 13: a carbon with a single-bond free valence (link 0)
    // and a double-bond one (link 1); code 14 attaches by link 1.
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // Makes sure that index 13 exists even if the library came with fewer rings.
    while (library.m_rings.size() < 14)
        library.m_rings.push_back(std::make_unique<CFragment>());
    auto pRing = std::make_unique<CFragment>();
    pRing->AddNamedAtom("H1", 1, 1, 1, 0.0, 0.0, 0.0);
    pRing->AddNamedAtom("C1", 6, 3, 0, 0.0, 0.0, 1.1);
    pRing->AddNamedAtom("H2", 1, 1, 1, 0.0, 1.0, 1.6);
    pRing->AddLinkByIndex(0, 1, 1);
    pRing->AddLinkByIndex(1, 2, 2);
    // The test ring stands in for the built-in template 13 until the end.
    struct CRingSwap
    {
        std::unique_ptr<CFragment>& slot;
        std::unique_ptr<CFragment> other;
        ~CRingSwap() { slot.swap(other); }
    } swap{library.m_rings[13], std::move(pRing)};
    // Puts the test ring in. The destructor makes the same swap a second time, which undoes it.
    swap.slot.swap(swap.other);

    CCenter* pCarbon = BuildType(m_geometry, kTypeC2);
    // Looks up the double-bond valence anew at each call; this works twice because the first call
    // is refused and leaves it in place.
    auto addRing = [&](int code) {
        return AddSybylAtom(m_geometry, FreeValenceOfType(*pCarbon, 2), nullptr, nullptr, 0, 0, 0,
                            0, code, 0, 0, 0, 0, 0, nullptr, m_messages);
    };
    const std::vector<uint8_t> before = WrittenForm(m_geometry);
    // Code 13 uses link 0, a single bond, and the clicked valence is double, so it is refused.
    EXPECT_EQ(addRing(13), CHANGE_SELECTED_BOND);
    EXPECT_EQ(WrittenForm(m_geometry), before);
    // The same template and the same valence, but code 14 uses link 1, which is double and fits.
    EXPECT_EQ(addRing(14), 0x4001u);
    const std::vector<CCenter*> heavy = HeavyAtoms(m_geometry);
    ASSERT_EQ(heavy.size(), 2u);
    EXPECT_EQ(heavy[0]->FindLinkTo(heavy[1])->m_bondType, 2);
    // The ring's other free valence (its link 0) is left.
    ASSERT_EQ(FreeValencesOf(*heavy[1]).size(), 1u);
    // The valence that is left has bond type 1, which shows that link 1 was the one used up.
    EXPECT_EQ(FreeValenceOfType(*heavy[1], 1), FreeValencesOf(*heavy[1])[0]);
    // A code past the ring template's links adds nothing.
    EXPECT_EQ(AddSybylAtom(m_geometry, FreeValencesOf(*heavy[1])[0], nullptr, nullptr, 0, 0, 0, 0,
                           17, 0, 0, 0, 0, 0, nullptr, m_messages),
              0u);
}

namespace {

// A custom template: a chain of `carbons` carbons behind a free valence, and
// water apart from it, listed before or after the chain.  Its first link is
// the attachment.
std::unique_ptr<CFragment> ChainAndWater(int carbons, bool waterFirst)
{
    auto pTemplate = std::make_unique<CFragment>();
    // The atom index where each part starts. With 5 carbons and the water last, H9 is atom 0, the
    // carbons are 1 to 5 and the water starts at 6. With the water first it takes 0 to 2 and the
    // chain starts at 3.
    const int water = waterFirst ? 0 : carbons + 1;
    const int chain = waterFirst ? 3 : 0;
    // The water's hydrogens have 0 as their third number, so they are real atoms and H9 is the one
    // free valence in the template.
    auto addWater = [&pTemplate] {
        pTemplate->AddNamedAtom("O1", 8, 4, 0, 5.0, 0.0, 0.0);
        pTemplate->AddNamedAtom("H1", 1, 1, 0, 5.96, 0.0, 0.0);
        pTemplate->AddNamedAtom("H2", 1, 1, 0, 4.76, 0.93, 0.0);
    };
    if (waterFirst)
        addWater();
    pTemplate->AddNamedAtom("H9", 1, 1, 1, 0.0, 0.0, 0.0);
    // The small sideways steps bend the chain, as atoms on one straight line would leave the turn
    // about a bond without a direction. The first carbon is 1.1 from H9 and the next ones are 1.5
    // apart along z.
    for (int i = 0; i < carbons; ++i)
        pTemplate->AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0, 0.3 * (i % 2),
                                0.2 * (i % 3), 1.1 + 1.5 * i);
    if (!waterFirst)
        addWater();
    // Added before the water's links even when the water's atoms come first. The attachment goes
    // by link 0, so H9 to C1 has to be the first link. There are as many chain links as carbons.
    for (int i = 0; i < carbons; ++i)
        pTemplate->AddLinkByIndex(chain + i, chain + i + 1, 1);
    pTemplate->AddLinkByIndex(water, water + 1, 1);
    pTemplate->AddLinkByIndex(water, water + 2, 1);
    return pTemplate;
}

// Every bond frame is the one a fresh computation gives.
void ExpectFramesCurrent(const CGeometry& g)
{
    for (const auto& pLink : g.m_links) {
        // Copies, since UpdateFrame writes into the link itself. The comparison is exact because
        // the same calculation on the same positions gives the same bits, so a frame left stale by
        // the join shows up as a difference. Afterwards the frames are up to date, so this check
        // can find a stale one just once.
        const std::array<double, 16> before = pLink->Frame();
        const double length = pLink->m_length;
        pLink->UpdateFrame();
        SCOPED_TRACE(pLink->m_name);
        EXPECT_EQ(pLink->m_length, length);
        EXPECT_EQ(pLink->Frame(), before);
    }
}

// The atoms reached from `pStart` through bonds.
std::set<const CCenter*> ConnectedTo(const CCenter* pStart)
{
    std::set<const CCenter*> reached{pStart};
    std::vector<const CCenter*> open{pStart};
    std::vector<CCenter*> neighbours;
    while (!open.empty()) {
        const CCenter* pAtom = open.back();
        open.pop_back();
        pAtom->GetNeighbors(neighbours);
        for (const CCenter* pNext : neighbours) {
            // The insert reports true the first time an atom is met. That keeps an atom from being
            // queued twice and makes the walk end in a ring.
            if (reached.insert(pNext).second)
                open.push_back(pNext);
        }
    }
    return reached;
}

// Segment numbers 1 to m_numberOfSegments, one for each bonded piece.
void ExpectSegmentsArePieces(const CGeometry& g)
{
    std::set<int> numbers;
    for (const auto& pAtom : g.m_atoms) {
        numbers.insert(pAtom->m_segment);
        // Walks the whole piece from each of its atoms, which is slow but fine for molecules of
        // this size.
        for (const CCenter* pOther : ConnectedTo(pAtom.get()))
            EXPECT_EQ(pOther->m_segment, pAtom->m_segment) << pAtom->m_name << " " << pOther->m_name;
    }
    EXPECT_EQ(static_cast<int>(numbers.size()), g.m_numberOfSegments);
    // Needs at least one atom, as an empty set has no first entry. As many different numbers as
    // segments, with 1 the lowest and the count the highest, leaves no room for a gap.
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), g.m_numberOfSegments);
}

// Looks through the atoms alone, in order, and returns the first match or null. The pointer
// belongs to the geometry.
const CCenter* AtomNamed(const CGeometry& g, const std::string& name)
{
    for (const auto& pAtom : g.m_atoms) {
        if (pAtom->m_name == name)
            return pAtom.get();
    }
    return nullptr;
}

} // namespace

// A shared ring template whose second link (ring code 14) joins two atoms:
// the second atom stands in for the free valence and keeps its placeholder
// name through the join.
std::unique_ptr<CFragment> HeavySecondLink()
{
    auto pTemplate = std::make_unique<CFragment>();
    pTemplate->AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    pTemplate->AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 1.4);
    pTemplate->AddNamedAtom("H9", 1, 1, 1, 1.0, 0.0, -0.4);
    // Link 0 goes to the free valence H9, and link 1 joins C1 to O1. Code 14 picks link 1, so O1
    // is treated as the atom to be consumed although it is a heavy atom. The order of these two
    // lines is what makes the case.
    pTemplate->AddLinkByIndex(0, 2, 1);
    pTemplate->AddLinkByIndex(0, 1, 1);
    return pTemplate;
}

// The template's index. The test passes the code one higher, 14, to attach by link 1.
constexpr int kSharedRing = 13;

// A join refreshes only the frames near what moved and numbers only the
// template's pieces: the molecule must come out as a whole refresh and a
// flood of the joined segment would leave it.
TEST_F(CAddSybylAtomTest, AJoinLeavesFramesSegmentsAndNamesAsAWholeRefreshWould)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    enum class Start
    {
        Methane,
        TwoMethanes,
        Propane,
        Ethene
    };
    enum class Template
    {
        Csp3,
        ChainAndWater,
        WaterFirst,
        HeavySecondLink
    };
    struct Case
    {
        const char* name;
        Start start; // the join is at the first carbon
        Template chosen;
        int chainCarbons;
        // The side with fewer atoms moves. Methane without the clicked valence has 4 atoms: a
        // chain of 5 carbons is larger, so the molecule turns, and one of 2 is smaller, so the
        // template turns. The water is not bonded to the chain and does not count.
        bool moleculeTurns; // the template side is the larger: the molecule's side turns
        // The joined molecule is segment 1, so the water comes out as 2. With a second methane
        // already holding 2, the water becomes 3, wherever it stands in the template.
        int waterSegment;   // of the custom template's water; 0 without one
    };
    const Case cases[] = {
        {"Csp3 at methane, the template turns", Start::Methane, Template::Csp3, 0, false, 0},
        {"Csp3 at ethene's single bond", Start::Ethene, Template::Csp3, 0, false, 0},
        {"a long chain: methane's side turns", Start::Methane, Template::ChainAndWater, 5, true,
         2},
        {"a longer chain: propane's side turns", Start::Propane, Template::ChainAndWater, 12,
         true, 2},
        {"water listed first", Start::Methane, Template::WaterFirst, 5, true, 2},
        {"a second methane keeps its number", Start::TwoMethanes, Template::ChainAndWater, 2,
         false, 3},
        {"an attachment link without a free valence", Start::Methane, Template::HeavySecondLink,
         0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGeometry g;
        CCenter* pFirst = nullptr;
        if (c.start == Start::Ethene) {
            // The double bond's frame reads its atoms' neighbours.
            pFirst = BuildType(g, kTypeC2);
            AttachType(g, FreeValenceOfType(*pFirst, CLink::kDouble), kTypeC2, m_messages);
        } else if (c.start == Start::Propane) {
            pFirst = BuildPropane(g)[0]; // an end carbon
        } else {
            pFirst = BuildType(g);
        }
        if (c.start == Start::TwoMethanes) {
            // Far from the first methane and unbonded, so it forms a second segment. The first
            // methane, where the join is made, keeps number 1.
            const double away[3] = {10.0, 0.0, 0.0};
            AddSybylAtom(g, nullptr, nullptr, away, 0, 0, kTypeC3, 0, 0, 0, 0, 0, 0, 0, nullptr,
                         m_messages);
        }
        CCenter* pValence = FreeValenceOfType(*pFirst, CLink::kSingle);
        ASSERT_NE(pValence, nullptr);
        int customIndex = 0;
        int ring = 0;
        std::unique_ptr<CFragment> pRing;
        // The swap below needs a slot at index 13.
        ASSERT_GT(library.m_rings.size(), static_cast<size_t>(kSharedRing));
        if (c.chosen == Template::HeavySecondLink) {
            pRing = HeavySecondLink();
            // The library's own ring waits in pRing during the call.
            std::swap(pRing, library.m_rings[kSharedRing]);
            ring = kSharedRing + 1;
        } else if (c.chosen != Template::Csp3) {
            // Drops the template of the previous row, and makes the new one land at index 2. It
            // must not be 0, which would mean that no custom template is chosen.
            library.m_customFragments.resize(2);
            customIndex = AddTemplate(library.m_customFragments,
                                      ChainAndWater(c.chainCarbons, c.chosen == Template::WaterFirst));
        }
        const uint64_t result =
            AddSybylAtom(g, pValence, nullptr, nullptr, 0, 0,
                         c.chosen == Template::Csp3 ? kTypeC3 : 0, 0, ring, 0, 0, customIndex, 0,
                         0, nullptr, m_messages);
        // Puts the library's ring back straight after the call and ahead of the ASSERT lines,
        // which could leave the test with the wrong ring in the shared library.
        if (pRing)
            std::swap(pRing, library.m_rings[kSharedRing]);
        EXPECT_NE(result & CHANGE_STRUCTURE, 0u);
        EXPECT_EQ(m_messages.Count(), 0u);
        ASSERT_NE(g.m_pSelectedLink, nullptr);
        // The old atom is the bond's first atom whichever side was turned.
        EXPECT_EQ(g.m_pSelectedLink->AtomA(), pFirst);
        // Makes the index 1 in the next check valid.
        ASSERT_GE(g.m_rotatingSide.size(), 2u);
        // Entry 0 is the atom that stays and entry 1 the pivot on the side that turns, so finding
        // the old carbon at 1 means that the molecule's side moved.
        EXPECT_EQ(g.m_rotatingSide[1] == pFirst, c.moleculeTurns); // the pivot
        ExpectFramesCurrent(g);
        ExpectSegmentsArePieces(g);
        EXPECT_EQ(g.m_currentSegment, pFirst->m_segment);
        // The template must not push the molecule's own number up, even when the water is listed
        // first.
        EXPECT_EQ(pFirst->m_segment, 1);
        if (c.waterSegment != 0) {
            const CCenter* pWater = AtomNamed(g, "O1");
            ASSERT_NE(pWater, nullptr);
            EXPECT_EQ(pWater->m_segment, c.waterSegment);
            // The water is the last piece to be numbered, so its number is also the total.
            EXPECT_EQ(g.m_numberOfSegments, c.waterSegment);
        }
        std::set<std::string> names;
        for (const auto& pAtom : g.m_atoms) {
            EXPECT_EQ(pAtom->m_name.find_first_of("\r\n"), std::string::npos);
            // The insert fails on a name that is already there, so this catches duplicates, which
            // comparing sets of names would miss.
            EXPECT_TRUE(names.insert(pAtom->m_name).second) << pAtom->m_name;
        }
    }
}
