#include "core/model/Segments.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Ligands.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CCenter> NewAtom(int element, double x, int hybrid = 4)
{
    return std::make_unique<CCenter>("A", element, hybrid, 0, 0, 0, 0, -1, x, 0.0, 0.0);
}

// The flood fill from each atom not yet reached, in atom list order: what
// the numbering has always been.
std::vector<int> FloodNumbers(const CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->m_segment = 0;
    int count = 0;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_segment == 0) {
            pAtom->m_segment = ++count;
            FillSegment(pAtom.get());
        }
    std::vector<int> numbers;
    for (const auto& pAtom : fragment.m_atoms)
        numbers.push_back(pAtom->m_segment);
    return numbers;
}

// A chain of `length` carbons from the fragment's next atom on, bonded in
// list order or, with `reversed`, from its last atom back.
void AddChain(CFragment& fragment, int length, bool reversed = false)
{
    const int first = static_cast<int>(fragment.m_atoms.size());
    for (int i = 0; i < length; ++i)
        fragment.AddAtom(6, 4, 0, 1.5 * (first + i), 0, 0);
    for (int i = 1; i < length; ++i)
        if (reversed)
            fragment.AddLinkByIndex(first + length - i, first + length - i - 1, 1);
        else
            fragment.AddLinkByIndex(first + i - 1, first + i, 1);
}

// A centroid atom (element 0) of the given atoms, appended to the list.
CCenter* AddCentroid(CFragment& fragment, std::initializer_list<int> parents)
{
    CCenter* pCentroid = fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0, 0, 0);
    for (int i : parents)
        fragment.m_atoms[i]->AddChild(pCentroid);
    return pCentroid;
}

struct CSegmentCase
{
    const char* name;
    std::function<void(CFragment&)> build;
};

const std::vector<CSegmentCase>& SegmentCases()
{
    static const std::vector<CSegmentCase> cases = {
        {"three chains", [](CFragment& f) { AddChain(f, 4), AddChain(f, 3), AddChain(f, 5); }},
        {"chains bonded backwards and interleaved",
         [](CFragment& f) {
             AddChain(f, 4, true);
             AddChain(f, 4);
             f.AddLinkByIndex(7, 0, 1); // the second chain's end joins the first
             AddChain(f, 2, true);
         }},
        {"ring and lone atoms",
         [](CFragment& f) {
             f.AddAtom(8, 4, 0, -3, 0, 0);
             AddChain(f, 6);
             f.AddLinkByIndex(6, 1, 2);
             f.AddAtom(11, 0, 0, 9, 0, 0);
         }},
        {"free valences",
         [](CFragment& f) {
             AddChain(f, 2);
             for (int i : {0, 1, 1}) {
                 CCenter* pH = f.AddAtom(1, 1, 1, 0, 1, 0);
                 f.AddNamedLink("", f.m_atoms[i].get(), pH, 1);
             }
         }},
        {"cyclic peptide backbone",
         [](CFragment& f) {
             AddChain(f, 12);
             f.AddLinkByIndex(11, 0, 1);
             for (int i = 0; i < 12; i += 3) // carbonyl oxygens
                 f.AddNamedLink("", f.m_atoms[i].get(), f.AddAtom(8, 3, 0, 0, 2, 0), 2);
         }},
        {"centroid joining two pieces, listed after them",
         [](CFragment& f) {
             AddChain(f, 3), AddChain(f, 2), AddChain(f, 2);
             AddCentroid(f, {0, 4});
         }},
        {"centroid listed before its atoms",
         [](CFragment& f) {
             f.AddAtom(0, CCenter::kCentroidHybrid, 0, 0, 0, 0);
             AddChain(f, 3), AddChain(f, 3);
             f.m_atoms[5]->AddChild(f.m_atoms[0].get());
             f.m_atoms[2]->AddChild(f.m_atoms[0].get());
         }},
        // One-way relations: an atom child that is no centroid is reached
        // from its parent but does not lead back to it.
        {"atom child with an element, listed first",
         [](CFragment& f) {
             f.AddAtom(6, 4, 0, 0, 0, 0);
             AddChain(f, 3);
             f.m_atoms[2]->AddChild(f.m_atoms[0].get());
         }},
        {"atom child with an element, listed last",
         [](CFragment& f) {
             AddChain(f, 3);
             f.AddAtom(6, 4, 0, 0, 0, 0);
             f.m_atoms[1]->AddChild(f.m_atoms[3].get());
         }},
        {"bond with a third parent",
         [](CFragment& f) {
             AddChain(f, 2), AddChain(f, 2), f.AddAtom(6, 4, 0, 0, 0, 0);
             f.m_atoms[4]->AddChild(f.m_links[0].get());
         }},
        {"bond that forgot one end",
         [](CFragment& f) {
             AddChain(f, 2);
             f.m_links[0]->RemoveParent(f.m_atoms[1].get());
         }},
        // Relations listed on one side only (as while a caller has set some
        // children aside).
        {"bond that one end does not list",
         [](CFragment& f) {
             AddChain(f, 2), AddChain(f, 2);
             f.m_atoms[0]->RemoveChild(f.m_links[0].get());
         }},
        {"centroid its atom does not list, listed first",
         [](CFragment& f) {
             CCenter* pCentroid = AddCentroid(f, {});
             AddChain(f, 2);
             f.m_atoms[1]->AddChild(pCentroid);
             f.m_atoms[1]->RemoveChild(pCentroid); // the centroid still names it
         }},
        {"centroid its atom does not list, listed after it",
         [](CFragment& f) {
             AddChain(f, 2);
             CCenter* pCentroid = AddCentroid(f, {0});
             AddChain(f, 2);
             f.m_atoms[0]->RemoveChild(pCentroid);
             f.m_atoms[3]->AddChild(pCentroid);
         }},
        {"atom child that does not list its parent",
         [](CFragment& f) {
             CCenter* pCentroid = AddCentroid(f, {});
             AddChain(f, 2);
             f.m_atoms[1]->AddChild(pCentroid);
             pCentroid->RemoveParent(f.m_atoms[1].get());
         }},
        {"bond listed by an atom not one of its ends",
         [](CFragment& f) {
             AddChain(f, 2);
             f.AddAtom(6, 4, 0, 0, 0, 0);
             f.m_links[0]->RemoveParent(f.m_atoms[1].get());
             f.m_atoms[2]->AddChild(f.m_links[0].get());
         }},
    };
    return cases;
}

} // namespace

// The list-order numberings: the fragment's own pass, and a walk that visits
// each atom in list order (as a reader that walks the list anyway does).
struct CNumbering
{
    const char* name;
    std::function<int(CFragment&)> number;
};

const CNumbering kNumberings[] = {
    {"renumbering", [](CFragment& fragment) { return fragment.RenumberSegments(); }},
    {"walk",
     [](CFragment& fragment) {
         CSegmentWalk walk(fragment.m_atoms);
         for (std::size_t i = 0; i < fragment.m_atoms.size(); ++i)
             walk.Visit(i);
         return walk.Finish(fragment);
     }},
};

// Each list-order numbering equals the flood fill's on every kind of
// structure, the one-way relations and broken bonds among them, and stores
// the count and makes segment 1 current; whatever the segment fields held
// before (list positions + 1, as a walk leaves them, among it), and whether
// the serials are list positions (the walk then numbers as it goes), are not,
// or stop being part-way.
TEST(RenumberSegments, EqualsTheFloodFill)
{
    enum class CSerials
    {
        kAsBuilt,
        kPositions,
        kFirstHalf
    };
    const std::pair<CSerials, const char*> serialCases[] = {
        {CSerials::kAsBuilt, "serials as built"},
        {CSerials::kPositions, "serials positions"},
        {CSerials::kFirstHalf, "serials positions for the first half"}};
    for (const CNumbering& numbering : kNumberings)
        for (const CSegmentCase& c : SegmentCases())
            for (const bool positionsBefore : {false, true})
                for (const auto& [serials, serialsName] : serialCases) {
                    SCOPED_TRACE(std::string(numbering.name) + ": " + c.name +
                                 (positionsBefore ? ", positions before, " : ", ") + serialsName);
                    CFragment fragment;
                    c.build(fragment);
                    const std::vector<int> expected = FloodNumbers(fragment);
                    const std::size_t n = fragment.m_atoms.size();
                    for (std::size_t i = 0; i < n; ++i) {
                        CCenter& atom = *fragment.m_atoms[i];
                        atom.m_segment = positionsBefore ? static_cast<int>(i) + 1 : 7;
                        if (serials == CSerials::kPositions ||
                            (serials == CSerials::kFirstHalf && i < n / 2))
                            atom.m_serial = static_cast<int32_t>(i);
                        else if (serials == CSerials::kFirstHalf)
                            atom.m_serial = -1;
                    }
                    fragment.m_currentSegment = 5;
                    const int count = numbering.number(fragment);
                    std::vector<int> numbers;
                    for (const auto& pAtom : fragment.m_atoms)
                        numbers.push_back(pAtom->m_segment);
                    EXPECT_EQ(numbers, expected);
                    EXPECT_EQ(count, *std::max_element(expected.begin(), expected.end()));
                    EXPECT_EQ(fragment.m_numberOfSegments, count);
                    EXPECT_EQ(fragment.m_currentSegment, 1);
                }
}

// An atom of another list bonded to two of ours: the fill passes through it
// while its number is 0 and stops at it otherwise, whatever number it has.
TEST(RenumberSegments, AtomsOutsideTheListAsTheFloodFillTreatsThem)
{
    for (const CNumbering& numbering : kNumberings)
        for (int outsideNumber : {0, 2}) {
            SCOPED_TRACE(std::string(numbering.name) + " " + std::to_string(outsideNumber));
            CFragment fragment;
            AddChain(fragment, 2);
            AddChain(fragment, 2);
            CFragment other;
            CCenter* pOutside = other.AddAtom(6, 4, 0, 0, 0, 0);
            fragment.AddNamedLink("", fragment.m_atoms[0].get(), pOutside, 1);
            fragment.AddNamedLink("", pOutside, fragment.m_atoms[3].get(), 1);
            pOutside->m_segment = outsideNumber;
            std::vector<int> expected = FloodNumbers(fragment);
            expected.push_back(pOutside->m_segment);

            pOutside->m_segment = outsideNumber;
            numbering.number(fragment);
            std::vector<int> numbers;
            for (const auto& pAtom : fragment.m_atoms)
                numbers.push_back(pAtom->m_segment);
            numbers.push_back(pOutside->m_segment);
            EXPECT_EQ(numbers, expected);
        }
}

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
