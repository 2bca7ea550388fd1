/*
 * Exercises CMeta through a minimal concrete subclass: a group hangs as a child under several
 * atoms, takes its position from them and is destroyed when one of them is removed. CTestGraph
 * owns the entities, so the raw pointers stay usable until a Remove takes their object.
 */
#include "core/model/Meta.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

namespace {

class CTestGroup : public CMeta
{
public:
    CTestGroup() : CMeta("Meta1", 0) {}
    std::unique_ptr<CMeta> Clone() const override { return std::make_unique<CTestGroup>(*this); }
    bool Write(CStream&) const override { return true; }
};

} // namespace

TEST(CMetaGroup, GroupFollowsItsMembersAndDiesWithAnyOfThem)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 2, 0, 0);
    CCenter* pC = graph.Atom("C", 6, 4, 0, 0);
    auto* pGroup = graph.Add(std::make_unique<CTestGroup>());
    EXPECT_TRUE(pGroup->IsClass(QV_META));
    for (CCenter* pAtom : {pA, pB, pC})
        pAtom->AddChild(pGroup);
    // The position is the mean of the parents: (0 + 2 + 4) / 3 = 2, then (0 + 2 + 10) / 3 = 4 once
    // pC moves, with no explicit update call.
    EXPECT_DOUBLE_EQ(pGroup->GetX(), 2.0);
    pC->SetX(10.0);
    EXPECT_DOUBLE_EQ(pGroup->GetX(), 4.0);
    EXPECT_EQ(pA->FindChildOfClass(0x10000000, 0), pGroup);

    graph.Remove(pB);
    EXPECT_FALSE(graph.Owns(pGroup));
    EXPECT_TRUE(graph.Owns(pA));
    EXPECT_TRUE(graph.Owns(pC));
    EXPECT_EQ(pA->NumberOfChildren(), 0u);
}

TEST(CMetaGroup, CloneCopiesTheLinksForRemapping)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    auto* pGroup = graph.Add(std::make_unique<CTestGroup>());
    pA->AddChild(pGroup);
    std::unique_ptr<CMeta> pCopy = pGroup->Clone();
    EXPECT_EQ(pCopy->m_name, "Meta1");
    // The copy still points at the original parent, but the parent does not list it, so its child
    // count stays at 1.
    EXPECT_EQ(pCopy->FirstParent(), pA); // until RemapLinks
    EXPECT_EQ(pA->NumberOfChildren(), 1u);
}

TEST(CMetaGroup, LabelIsHiddenByTheGroupsOwnStyleOrTheDisplayWord)
{
    CTestGroup group;
    EXPECT_TRUE(group.IsLabelShown(kModelWire));
    EXPECT_FALSE(group.IsLabelShown(kModelHidden | 0x40));
    group.SetModel(kModelHidden);
    EXPECT_FALSE(group.IsLabelShown(kModelWire));
    group.SetModel(kModelTube);
    EXPECT_TRUE(group.IsLabelShown(kModelHidden));
}
