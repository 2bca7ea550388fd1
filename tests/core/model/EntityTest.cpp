/*
 * Checks the base behaviour of CEntity: the graph of parents and children, the words for class and
 * drawing style, deletion and copying. An edge is held at both ends, so adding, removing, deleting
 * and remapping have to change the parent's and the child's list together. Position and segment of
 * a dependent entity are worked out from its parents when asked for. Deletion runs in two steps,
 * where Delete detaches and flags an entity with what depends on it, and a later purge takes the
 * flagged ones out of their owner.
 */
#include "core/model/Entity.h"

#include "GraphFixture.h"
#include "core/model/PseudoCenter.h"

#include <gtest/gtest.h>

namespace {

// A plain entity with a class word of its own, like the many classes the
// base serves without overriding anything.
class CPlainEntity : public CEntity
{
public:
    explicit CPlainEntity(std::string name, uint64_t classWord = QV_PLANE, int32_t pick = 0)
        : CEntity(std::move(name), pick)
    {
        m_class = classWord;
    }
};

} // namespace

TEST(CEntityGraph, BondRegistersWithBothAtomsInOrder)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("C1", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("C2", 6, 1.5, 0, 0);
    CLink* pBond = graph.Bond(pA, pB);

    ASSERT_EQ(pBond->NumberOfParents(), 2u);
    EXPECT_EQ(pBond->FirstParent(), pA);
    EXPECT_EQ(pBond->SecondParent(), pB);
    EXPECT_TRUE(pA->HasChild(pBond));
    EXPECT_TRUE(pB->HasChild(pBond));
    EXPECT_TRUE(pBond->IsChildOf(pA));
}

// With parents the position is their mean, and the entity's own coordinates are ignored. For the
// three atoms x is (0 + 2 + 1) / 3 = 1 and y is (0 + 0 + 3) / 3 = 1.
TEST(CEntityGraph, DependentEntityStandsAtTheMeanOfItsParents)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 2, 0, 0);
    CCenter* pC = graph.Atom("C", 6, 1, 3, 0);
    auto* pPoint = graph.Add(std::make_unique<CPseudoCenter>("P", 0));
    const double own[3] = {50, 60, 70};
    pPoint->SetPosition(own);
    EXPECT_DOUBLE_EQ(pPoint->GetY(), 60.0); // no parents: its own coordinates

    pA->AddChild(pPoint);
    pB->AddChild(pPoint);
    pC->AddChild(pPoint);
    double p[3];
    pPoint->GetPosition(p);
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
    EXPECT_DOUBLE_EQ(p[2], 0.0);
    EXPECT_DOUBLE_EQ(pPoint->GetX(), 1.0);

    // The position follows the parents without being stored.
    pC->SetY(6.0);
    // Moving C to y = 6 gives (0 + 0 + 6) / 3 = 2 with no call on the point itself.
    EXPECT_DOUBLE_EQ(pPoint->GetY(), 2.0);

    // A point on a point: the recursion goes through the parents' own rule.
    auto* pOuter = graph.Add(std::make_unique<CPseudoCenter>("Q", 0));
    pPoint->AddChild(pOuter);
    pA->AddChild(pOuter);
    // The parents are the point at x = 1 and atom A at x = 0, so the mean is 0.5. The point's
    // stored x of 50 must not enter into it.
    EXPECT_DOUBLE_EQ(pOuter->GetX(), 0.5);
}

// An entity without parents has no segment and answers -1, as does one whose parents disagree,
// here 3 and 4. The entity on the bond has a bond and an atom as parents, so the bond's own
// segment must first be found from its atoms.
TEST(CEntityGraph, SegmentIsSharedByAllParentsOrMinusOne)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1.5, 0, 0);
    CCenter* pOther = graph.Atom("X", 6, 9, 0, 0);
    pA->m_segment = 3;
    pB->m_segment = 3;
    pOther->m_segment = 4;
    CLink* pBond = graph.Bond(pA, pB);
    auto* pLonely = graph.Add(std::make_unique<CPlainEntity>("lonely"));
    auto* pSpanning = graph.Add(std::make_unique<CPlainEntity>("span", QV_DISTANCE_CONSTRAINT));
    pA->AddChild(pSpanning);
    pOther->AddChild(pSpanning);
    auto* pOnBond = graph.Add(std::make_unique<CPlainEntity>("onbond"));
    pBond->AddChild(pOnBond);
    pA->AddChild(pOnBond);

    EXPECT_EQ(pLonely->GetSegment(), -1);
    EXPECT_EQ(pBond->GetSegment(), 3);
    EXPECT_EQ(pSpanning->GetSegment(), -1);
    EXPECT_EQ(pOnBond->GetSegment(), 3);
}

TEST(CEntityModel, SetModelReplacesTheStyleAndKeepsTheFlags)
{
    constexpr uint64_t kLabelFlag = 0x40; // outside SET_MODELMASK
    CPlainEntity entity("e");
    ASSERT_FALSE(entity.AddModelBits(0, 0));
    entity.SetModelWord(kModelBallAndSpoke | kLabelFlag);

    // The answer tells whether the word changed, so setting the same style a second time gives
    // false.
    EXPECT_TRUE(entity.SetModel(kModelWire));
    EXPECT_EQ(entity.GetModel(), kModelWire | kLabelFlag);
    EXPECT_FALSE(entity.SetModel(kModelWire));

    // High-word flags stay as well.
    entity.SetModelWord(MakeClassWord(kModelTube, 0x8000));
    EXPECT_TRUE(entity.SetModel(kModelLine));
    EXPECT_EQ(entity.GetModel(), 0x00008000'01000000u); // high word 0x8000, line style
}

TEST(CEntityModel, SetModelRefusesBitsOutsideTheStyleMask)
{
    CPlainEntity entity("e");
    entity.SetModelWord(kModelWire);
    // The check ends the process, so the call runs in a child process, and the text it prints must
    // contain the name of the mask. The bit 0x40 is a flag and lies outside the styles.
    EXPECT_DEATH(entity.SetModel(kModelTube | 0x40), "SET_MODELMASK");
}

TEST(CEntityModel, ModelBitOperationsReportWhatChanged)
{
    CPlainEntity entity("e");
    // The first argument goes to the low word, the second to the high word. The call answers true
    // if at least one bit was not set before.
    EXPECT_TRUE(entity.AddModelBits(0x40, 0x10));
    EXPECT_FALSE(entity.AddModelBits(0x40, 0x10));
    EXPECT_TRUE(entity.AddModelBits(0x40, 0x8000)); // one bit newly set
    EXPECT_EQ(entity.GetModel(), 0x00008010'00000040u);
    EXPECT_TRUE(entity.ClearModelBits(0x40, 0));
    EXPECT_FALSE(entity.ClearModelBits(0x40, 0));
    // Toggling answers the new word. The low bit 0x1 was clear and is set; the high bit 0x10 was
    // set and is cleared, which leaves 0x8000 of 0x8010.
    EXPECT_EQ(entity.ToggleModelBits(0x1, 0x10), 0x00008000'00000001u);
}

TEST(CEntityModel, EffectiveModelTakesOwnStyleWithTheDefaultFlags)
{
    CPlainEntity entity("e");
    const uint64_t displayWord = MakeClassWord(static_cast<uint32_t>(kModelWire) | 0x40, 0x10);
    // An entity with no style of its own takes the display word unchanged.
    EXPECT_EQ(entity.EffectiveModel(displayWord), displayWord);
    entity.SetModelWord(kModelTube | 0x80);
    // The style comes from the entity, while the flags come from the display word in both halves:
    // 0x40 below and 0x10 above. The entity's own flag 0x80 does not appear.
    EXPECT_EQ(entity.EffectiveModel(displayWord), 0x00000010'00000044u); // tube and the 0x40 flag
}

TEST(CEntityDelete, DetachesFlagsAndCascadesDownOnly)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1.5, 0, 0);
    auto* pPoint = graph.Add(std::make_unique<CPseudoCenter>("P", 0));
    pA->AddChild(pPoint);
    pB->AddChild(pPoint);
    auto* pOnPoint = graph.Add(std::make_unique<CPlainEntity>("plane"));
    pPoint->AddChild(pOnPoint);

    CreatedEntities created;
    // Deleting a point leaves no replacements. The entity is flagged and detached but still
    // exists, so it can be examined until the purge.
    pPoint->Delete(created);
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(pPoint->IsDeleting());
    EXPECT_EQ(pPoint->NumberOfParents(), 0u);
    EXPECT_EQ(pPoint->NumberOfChildren(), 0u);
    EXPECT_FALSE(pA->HasChild(pPoint));
    EXPECT_FALSE(pB->HasChild(pPoint));
    EXPECT_TRUE(pOnPoint->IsDeleting());
    EXPECT_EQ(pOnPoint->NumberOfParents(), 0u);
    EXPECT_FALSE(pA->IsDeleting()); // never up the graph
    graph.Purge();
    // From here the pointer is used merely as a key to ask whether the graph still owns the
    // entity.
    EXPECT_FALSE(graph.Owns(pPoint));
    EXPECT_TRUE(graph.Owns(pA));
}

TEST(CEntityDelete, ChildReachedTwiceIsDeletedOnce)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1.5, 0, 0);
    CLink* pBond = graph.Bond(pA, pB);
    // With the filling turned off, B gets no free valence in place of the bond. That is why B can
    // be expected to have no children at the end.
    pBond->m_fillOnDelete = 0;
    // A child of the atom and of its bond: the bond's deletion takes it first.
    auto* pMark = graph.Add(std::make_unique<CPlainEntity>("mark"));
    pA->AddChild(pMark);
    pBond->AddChild(pMark);
    pA->AddChild(pMark); // listed twice

    // The mark is reached through the bond and through two entries in the atom's own list. The
    // walk over the children has to cope with the list shrinking under it.
    graph.Remove(pA);
    EXPECT_FALSE(graph.Owns(pA));
    EXPECT_FALSE(graph.Owns(pBond));
    EXPECT_FALSE(graph.Owns(pMark));
    EXPECT_TRUE(graph.Owns(pB));
    EXPECT_EQ(pB->NumberOfChildren(), 0u);
}

// Each AddChild makes one entry on both sides, even for the same pair, and RemoveChild takes away
// one of them. Removing an entity that is not a child changes nothing.
TEST(CEntityGraph, SameChildTwiceIsListedTwiceAndRemovedOnceAtATime)
{
    CPlainEntity parent("p");
    CPlainEntity child("c");
    parent.AddChild(&child);
    parent.AddChild(&child);
    EXPECT_EQ(parent.NumberOfChildren(), 2u);
    EXPECT_EQ(child.NumberOfParents(), 2u);
    parent.RemoveChild(&child);
    EXPECT_EQ(parent.NumberOfChildren(), 1u);
    EXPECT_TRUE(parent.HasChild(&child));
    CPlainEntity stranger("s");
    parent.RemoveChild(&stranger);
    EXPECT_EQ(parent.NumberOfChildren(), 1u);
}

// Copying an entity copies its links as they are, so a copied child still names the source's
// parent. RemapLinks replaces each by the m_pCopy of the entity it points at, so both sources need
// their m_pCopy set before the first remapping.
TEST(CEntityGraph, RemapLinksPointsCopiesAtCopies)
{
    CPlainEntity parent("p");
    CPlainEntity child("c");
    parent.AddChild(&child);
    CPlainEntity parentCopy(parent);
    CPlainEntity childCopy(child);
    parent.m_pCopy = &parentCopy;
    child.m_pCopy = &childCopy;
    EXPECT_EQ(childCopy.FirstParent(), &parent); // the copy still points at the source
    parentCopy.RemapLinks();
    childCopy.RemapLinks();
    EXPECT_EQ(childCopy.FirstParent(), &parentCopy);
    EXPECT_TRUE(parentCopy.HasChild(&childCopy));
    EXPECT_TRUE(parent.HasChild(&child)); // sources untouched
}

TEST(CEntityGraph, FindChildOfClassFiltersOnEitherWord)
{
    CPlainEntity parent("p");
    CPlainEntity plane("plane", QV_PLANE);
    CPlainEntity cycle("cycle", QV_CYCLE);
    parent.AddChild(&plane);
    parent.AddChild(&cycle);
    // The arguments are the bits for the high and the low word, and a match in either is enough.
    // In the next call both children match, the plane by its high word and the cycle by its low
    // one, and the plane, listed first, is answered.
    EXPECT_EQ(parent.FindChildOfClass(0, 0x100), &cycle);
    EXPECT_EQ(parent.FindChildOfClass(0x10000, 0x100), &plane);
    EXPECT_EQ(parent.FindChildOfClass(0x4, 0x2), nullptr);
    EXPECT_TRUE(cycle.IsClass(QV_CYCLE));
    // IsClass compares the whole word, unlike the search above, where a shared bit suffices.
    EXPECT_FALSE(cycle.IsClass(0x100)); // the low word alone is another class
}

TEST(CEntityCopy, AMadeAndACopiedEntityKeepEveryField)
{
    CPlainEntity entity("P1", QV_POINT, 1);
    // The fields get different values, so one copied into the place of another would show.
    entity.m_serial = 5;
    entity.m_ringMark = 6;
    entity.m_pathMark = 7;
    entity.m_valenceCode = 8;
    entity.m_mark = 9;
    const double position[3] = {1.5, -2.0, 3.25};
    entity.SetPosition(position);
    entity.SetModelWord(0x2000000000000004ull);
    entity.SetColor(0x11223344u);
    // The handle is taken before the copy is made, so that the last check can tell whether copying
    // passed it on.
    const uint32_t handle = entity.SelectionHandle();
    const CPlainEntity copy(entity);

    // The cast gives both pointers the same type, which the braced list needs: the entity is not
    // const and the copy is.
    for (const CPlainEntity* pEntity : {static_cast<const CPlainEntity*>(&entity), &copy}) {
        SCOPED_TRACE(pEntity == &entity ? "made" : "copied");
        EXPECT_EQ(pEntity->m_name, "P1");
        EXPECT_EQ(pEntity->m_pick, 1);
        EXPECT_EQ(pEntity->m_serial, 5);
        EXPECT_EQ(pEntity->m_ringMark, 6);
        EXPECT_EQ(pEntity->m_pathMark, 7);
        EXPECT_EQ(pEntity->m_valenceCode, 8);
        EXPECT_EQ(pEntity->m_mark, 9);
        EXPECT_TRUE(pEntity->IsClass(QV_POINT));
        EXPECT_EQ(pEntity->GetModel(), 0x2000000000000004ull);
        EXPECT_EQ(pEntity->GetColor(), 0x11223344u);
        EXPECT_FALSE(pEntity->IsDeleting());
        double own[3];
        pEntity->GetOwnPosition(own);
        // The coordinates are exact in binary, so plain equality is right here and no tolerance is
        // needed.
        EXPECT_EQ(own[0], 1.5);
        EXPECT_EQ(own[1], -2.0);
        EXPECT_EQ(own[2], 3.25);
    }
    // The selection handle stays the source's.
    EXPECT_EQ(CEntity::FromSelectionHandle(handle), &entity);
}
