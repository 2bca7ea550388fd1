#include "core/model/Segments.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<CCenter> NewAtom(int element, double x, int hybrid = 4)
{
    return std::make_unique<CCenter>("A", element, hybrid, 0, 0, 0, 0, -1, x, 0.0, 0.0);
}

} // namespace

TEST(RenumberSegments, NumbersComponentsInAtomOrder)
{
    std::vector<std::unique_ptr<CCenter>> atoms;
    for (int i = 0; i < 6; ++i)
        atoms.push_back(NewAtom(6, 1.5 * i));
    std::vector<std::unique_ptr<CLink>> links;
    // {0, 3}, {1}, {2, 4} and a dummy (5) standing for the centroid of {1}.
    links.push_back(std::make_unique<CLink>("L", atoms[0].get(), atoms[3].get(), 1, -1));
    links.push_back(std::make_unique<CLink>("L", atoms[4].get(), atoms[2].get(), 1, -1));
    atoms[5]->m_element = 0;
    atoms[5]->m_hybrid = CCenter::kCentroidHybrid;
    atoms[1]->AddChild(atoms[5].get());
    for (auto& pAtom : atoms)
        pAtom->m_segment = 9;

    EXPECT_EQ(RenumberSegments(atoms), 3);
    const int expected[] = {1, 2, 3, 1, 3, 2};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(atoms[i]->m_segment, expected[i]);
    }

    // From the other side: a dummy first reaches its parent atom too.
    std::swap(atoms[0], atoms[5]);
    EXPECT_EQ(RenumberSegments(atoms), 3);
    EXPECT_EQ(atoms[0]->m_segment, 1);
    EXPECT_EQ(atoms[1]->m_segment, 1);
}

TEST(RenumberSegments, EmptyFragmentHasNone)
{
    const std::vector<std::unique_ptr<CCenter>> atoms;
    EXPECT_EQ(RenumberSegments(atoms), 0);
}

TEST(CFragmentSegments, RenumberStoresTheCountAndSplitAddsNumbers)
{
    CFragment empty;
    empty.m_currentSegment = 4;
    empty.m_numberOfSegments = 4;
    EXPECT_EQ(empty.RenumberSegments(), 0);
    EXPECT_EQ(empty.m_numberOfSegments, 0);
    EXPECT_EQ(empty.m_currentSegment, 0);

    // Two chains: 0-1-2 and 3-4.
    CFragment fragment;
    for (int i = 0; i < 5; ++i)
        fragment.AddAtom(6, 4, 0, 1.5 * i, 0, 0);
    fragment.AddLinkByIndex(0, 1, 1);
    CLink* pMiddle = fragment.AddLinkByIndex(1, 2, 1);
    fragment.AddLinkByIndex(3, 4, 1);
    EXPECT_EQ(fragment.RenumberSegments(), 2);
    EXPECT_EQ(fragment.m_numberOfSegments, 2);
    EXPECT_EQ(fragment.m_currentSegment, 1);

    // Breaking 1-2 splits segment 1: atom 2 gets segment 3.
    pMiddle->m_fillOnDelete = 0;
    CreatedEntities created;
    pMiddle->Delete(created);
    fragment.PurgeDeleted();
    fragment.SplitSegment(1);
    std::vector<int> segments;
    for (const auto& pAtom : fragment.m_atoms)
        segments.push_back(pAtom->m_segment);
    EXPECT_EQ(segments, (std::vector<int>{1, 1, 3, 2, 2}));
    EXPECT_EQ(fragment.m_numberOfSegments, 3);
    EXPECT_EQ(fragment.m_currentSegment, 1);

    // Splitting a segment that stays whole changes nothing.
    fragment.SplitSegment(2);
    EXPECT_EQ(fragment.m_atoms[4]->m_segment, 2);
    EXPECT_EQ(fragment.m_numberOfSegments, 3);
}

// Three segments: 0-1, 2-3 (the middle one), 4.
TEST(CFragmentSegments, SplittingTheMiddleSegment)
{
    for (bool deleteAtoms : {false, true}) {
        SCOPED_TRACE(deleteAtoms ? "segment 2 emptied" : "segment 2 broken");
        CFragment fragment;
        for (int i = 0; i < 5; ++i)
            fragment.AddAtom(6, 4, 0, 1.5 * i, 0, 0);
        fragment.AddLinkByIndex(0, 1, 1);
        CLink* pMiddle = fragment.AddLinkByIndex(2, 3, 1);
        ASSERT_EQ(fragment.RenumberSegments(), 3);
        CreatedEntities created;
        if (deleteAtoms) {
            for (size_t i : {size_t{2}, size_t{3}})
                fragment.m_atoms[i]->Delete(created);
        } else {
            pMiddle->m_fillOnDelete = 0;
            pMiddle->Delete(created);
        }
        fragment.PurgeDeleted();
        fragment.SplitSegment(2);
        std::vector<int> segments;
        for (const auto& pAtom : fragment.m_atoms)
            segments.push_back(pAtom->m_segment);
        if (deleteAtoms) {
            EXPECT_EQ(segments, (std::vector<int>{1, 1, 2}));
            EXPECT_EQ(fragment.m_numberOfSegments, 2);
            EXPECT_EQ(fragment.m_currentSegment, 2);
        } else {
            EXPECT_EQ(segments, (std::vector<int>{1, 1, 2, 4, 3}));
            EXPECT_EQ(fragment.m_numberOfSegments, 4);
            EXPECT_EQ(fragment.m_currentSegment, 2);
        }
    }
}

// Three segments: 0-1, 2-3, 4.  Deleting every atom of the first or the last
// segment (the middle one is above) closes the gap in the numbers and makes
// the last segment current.
TEST(CFragmentSegments, EmptyingASegmentClosesTheGap)
{
    struct Case
    {
        int segment;
        std::vector<size_t> deleted;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {1, {0, 1}, {1, 1, 2}},
        {3, {4}, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        CFragment fragment;
        for (int i = 0; i < 5; ++i)
            fragment.AddAtom(6, 4, 0, 1.5 * i, 0, 0);
        fragment.AddLinkByIndex(0, 1, 1);
        fragment.AddLinkByIndex(2, 3, 1);
        ASSERT_EQ(fragment.RenumberSegments(), 3);
        CreatedEntities created;
        for (size_t i : c.deleted)
            fragment.m_atoms[i]->Delete(created);
        fragment.PurgeDeleted();
        fragment.SplitSegment(c.segment);
        std::vector<int> segments;
        for (const auto& pAtom : fragment.m_atoms)
            segments.push_back(pAtom->m_segment);
        EXPECT_EQ(segments, c.expected);
        EXPECT_EQ(fragment.m_numberOfSegments, 2);
        EXPECT_EQ(fragment.m_currentSegment, 2);
    }
}
