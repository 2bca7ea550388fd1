/*
 * Tests a pointer list that starts in slots lent to it and moves to the heap when they are full.
 * The first tests apply the same steps to the list and to a vector and compare the two after each
 * step, using made-up pointers. The later ones use real atoms, bonds and points, and check which
 * lists stay in an entity's own slots, that order survives the move to the heap, and that copies
 * share no storage with their source.
 */
#include "core/model/RelationList.h"

#include "GraphFixture.h"
#include "core/model/PseudoCenter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Distinct stand-in pointers: the list never follows them.
CEntity* Fake(std::size_t i)
{
    static char marks[64];
    return reinterpret_cast<CEntity*>(&marks[i]);
}

std::vector<CEntity*> Entries(const CRelationList& list)
{
    // Goes through the iterators on purpose; ToVector is compared separately.
    return std::vector<CEntity*>(list.begin(), list.end());
}

// A list started in slots of its own, beside the vector it must behave like.
struct CListAndModel
{
    // The list uses the first `slots` places of the room, so slots must not exceed kMostSlots.
    explicit CListAndModel(std::size_t slots) : list(room, slots) {}
    // Must stay ahead of the list: members are set up in order, so the room is cleared before the
    // list receives its address, and it outlives the list.
    CEntity* room[CRelationList::kMostSlots] = {};
    CRelationList list;
    std::vector<CEntity*> model;
};

// The changes a case can be made of. The three erase steps differ only in the place they pick.
enum class Step
{
    Append,
    EraseFirst,
    EraseMiddle,
    EraseLast,
    Clear,
    Reserve,
    Assign
};

// A named run of steps; the name appears in the trace when a check fails.
struct CStepCase
{
    const char* name;
    std::vector<Step> steps;
};

// Applies one step to both; `next` numbers the entries appended.
void Apply(Step step, CListAndModel& both, std::size_t& next)
{
    CRelationList& list = both.list;
    std::vector<CEntity*>& model = both.model;
    switch (step) {
    case Step::Append:
        list.push_back(Fake(next));
        model.push_back(Fake(next));
        ++next;
        break;
    case Step::EraseFirst:
    case Step::EraseMiddle:
    case Step::EraseLast: {
        // Erasing from an empty vector is undefined, so the step is skipped. The case that erases
        // until empty gets here with its fourth erase after three appends.
        if (model.empty())
            break;
        // With five entries the places are 0, 2 and 4.
        const std::size_t at = step == Step::EraseFirst    ? 0
                               : step == Step::EraseMiddle ? model.size() / 2
                                                           : model.size() - 1;
        const auto it = list.erase(list.begin() + at);
        // Like a vector, erase answers the place where the next entry now stands, or the end if
        // the last one went.
        EXPECT_EQ(it - list.begin(), static_cast<std::ptrdiff_t>(at));
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    }
    case Step::Clear:
        list.clear();
        model.clear();
        break;
    case Step::Reserve:
        // Nine more than the entries held is beyond the largest slot count tried, 4, so this step
        // always leads to the heap.
        list.reserve(model.size() + 9);
        EXPECT_GE(list.capacity(), model.size() + 9);
        break;
    case Step::Assign: {
        // Six entries, again more than 4 slots can hold, so assign has to find room unless an
        // earlier step has made it.
        const std::vector<CEntity*> entries = {Fake(40), Fake(41), Fake(42),
                                               Fake(43), Fake(44), Fake(45)};
        list.assign(entries.data(), entries.data() + entries.size());
        model = entries;
        break;
    }
    }
}

} // namespace

TEST(CRelationList, EveryChangeLeavesTheEntriesAVectorWouldHold)
{
    using S = Step;
    const std::vector<CStepCase> cases = {
        {"within the slots", {S::Append, S::Append, S::EraseFirst, S::Append}},
        {"past the slots and back",
         {S::Append, S::Append, S::Append, S::Append, S::Append, S::Append, S::Append, S::Append,
          S::Append, S::EraseMiddle, S::EraseFirst, S::EraseLast, S::Append}},
        {"erase until empty, then again",
         {S::Append, S::Append, S::Append, S::EraseMiddle, S::EraseLast, S::EraseFirst,
          S::EraseFirst, S::Append, S::Append}},
        {"clear keeps working room",
         {S::Append, S::Append, S::Append, S::Append, S::Append, S::Clear, S::Append, S::Append}},
        {"reserve, then fill",
         {S::Append, S::Reserve, S::Append, S::Append, S::Append, S::Append, S::Append,
          S::EraseMiddle}},
        {"assign longer than the room", {S::Append, S::Assign, S::Append, S::EraseFirst}},
        {"assign within heap room", {S::Reserve, S::Append, S::Assign, S::EraseLast}},
    };
    // With 0 slots the list has no room of its own and its first entry already needs the heap. The
    // other counts move the switch to a later append.
    for (std::size_t slots : {0u, 1u, 2u, 4u}) {
        for (const CStepCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", slots " + std::to_string(slots));
            CListAndModel both(slots);
            std::size_t next = 0;
            for (Step step : c.steps) {
                Apply(step, both, next);
                // These are ASSERTs because every later step builds on this state, and going on
                // after a difference would only repeat it.
                ASSERT_EQ(Entries(both.list), both.model);
                ASSERT_EQ(both.list.size(), both.model.size());
                ASSERT_EQ(both.list.empty(), both.model.empty());
                ASSERT_GE(both.list.capacity(), both.list.size());
                // Entries stay in the slots until they no longer fit.
                const bool fits = both.list.capacity() <= slots;
                // Capacity alone tells where the entries are: up to `slots` means the lent room,
                // anything more the heap.
                ASSERT_EQ(both.list.OnHeap(), !fits);
                // With 0 slots an empty list has a capacity of 0 and is not on the heap, yet it
                // must not point to the room either.
                ASSERT_EQ(both.list.data() == both.room, fits && slots > 0);
            }
            // front, back and the last index need at least one entry.
            if (!both.model.empty()) {
                EXPECT_EQ(both.list.front(), both.model.front());
                EXPECT_EQ(both.list.back(), both.model.back());
                EXPECT_EQ(both.list[both.model.size() - 1], both.model.back());
                EXPECT_EQ(*both.list.rbegin(), both.model.back());
            }
            EXPECT_EQ(both.list.ToVector(), both.model);
        }
    }
}

// What a walk over a list may rely on while the list changes: as with a
// vector, appending within the capacity and erasing leave the entries
// before the change where they were.
TEST(CRelationList, EntriesBeforeAChangeStayInPlace)
{
    for (std::size_t slots : {0u, 2u, 4u}) {
        SCOPED_TRACE("slots " + std::to_string(slots));
        CListAndModel both(slots);
        // Seven appends overflow even 4 slots, so each list passes through at least one move.
        for (std::size_t i = 0; i < 7; ++i) {
            CEntity* const* pBefore = both.list.data();
            // Noted before the append, since only an append into spare capacity promises to leave
            // the entries where they are.
            const bool room = both.list.size() < both.list.capacity();
            both.list.push_back(Fake(i));
            if (room)
                EXPECT_EQ(both.list.data(), pBefore);
        }
        // Taken after the last growth. From here the size goes 7, 6, 5, 0, 1, which stays within
        // the capacity, so the address may not change.
        CEntity* const* pFirst = both.list.data();
        both.list.erase(both.list.begin() + 3);
        both.list.erase(both.list.end() - 1);
        both.list.clear();
        both.list.push_back(Fake(9));
        EXPECT_EQ(both.list.data(), pFirst);
        EXPECT_EQ(Entries(both.list), std::vector<CEntity*>{Fake(9)});
    }
}

TEST(CRelationList, AtRefusesAPlaceOutsideTheList)
{
    CListAndModel both(2);
    EXPECT_THROW(both.list.at(0), std::out_of_range);
    both.list.push_back(Fake(1));
    EXPECT_EQ(both.list.at(0), Fake(1));
    // One entry is held and there is room for two: the limit is the size, not the capacity.
    EXPECT_THROW(both.list.at(1), std::out_of_range);
}

TEST(CEntityRelations, BondsAndAtomsKeepTheirUsualListsInTheirOwnSlots)
{
    CTestGraph graph;
    CCenter* pCentre = graph.Atom("C", 6, 0, 0, 0);
    std::vector<CCenter*> hydrogens;
    std::vector<CLink*> bonds;
    for (int i = 0; i < 3; ++i) {
        hydrogens.push_back(graph.Atom("H" + std::to_string(i), 1, i, 1, 0));
        bonds.push_back(graph.Bond(pCentre, hydrogens.back()));
    }
    // With the three bonds this makes four children, the most an atom keeps in its own slots.
    auto* pPoint = graph.Add(std::make_unique<CPseudoCenter>("P", 0));
    pCentre->AddChild(pPoint);

    // Four children (three bonds and a point): all in the atom's own slots.
    EXPECT_FALSE(pCentre->Children().OnHeap());
    EXPECT_TRUE(pCentre->Parents().empty());
    for (const CLink* pBond : bonds) {
        EXPECT_FALSE(pBond->Parents().OnHeap());
        // The centre was passed first to each bond, and parents keep that order.
        EXPECT_EQ(pBond->FirstParent(), pCentre);
    }

    // A bond's children take the slots its two atoms leave, apart from them.
    auto* pOnBondA = graph.Add(std::make_unique<CPseudoCenter>("BA", 0));
    auto* pOnBondB = graph.Add(std::make_unique<CPseudoCenter>("BB", 0));
    bonds[0]->AddChild(pOnBondA);
    bonds[0]->AddChild(pOnBondB);
    EXPECT_FALSE(bonds[0]->Children().OnHeap());
    EXPECT_EQ(bonds[0]->Children().ToVector(), (std::vector<CEntity*>{pOnBondA, pOnBondB}));
    // Checked after the children went in, because an overlap in the shared slots would have
    // overwritten the two atoms.
    EXPECT_EQ(bonds[0]->Parents().ToVector(), (std::vector<CEntity*>{pCentre, hydrogens[0]}));

    // A fifth moves them to the heap, in their order.
    CLink* pFifth = graph.Bond(pCentre, graph.Atom("H3", 1, 3, 1, 0));
    EXPECT_TRUE(pCentre->Children().OnHeap());
    // The point was added before the last bond and has to stay ahead of it after the move.
    const std::vector<CEntity*> expected = {bonds[0], bonds[1], bonds[2], pPoint, pFifth};
    EXPECT_EQ(pCentre->Children().ToVector(), expected);

    // A point of many parents: its parents in order, past its slots.
    auto* pCentroid = graph.Add(std::make_unique<CPseudoCenter>("M", 0));
    std::vector<CEntity*> members;
    for (int i = 0; i < 6; ++i) {
        members.push_back(graph.Atom("O" + std::to_string(i), 8, i, 2, 0));
        // Adding the child also enters the atom as its parent, which is how the centroid's list
        // grows.
        members.back()->AddChild(pCentroid);
    }
    EXPECT_EQ(pCentroid->Parents().ToVector(), members);
}

// A copied entity lists the same neighbours in the same order in lists of
// its own, whether the source's lists were in its slots or on the heap.
TEST(CEntityRelations, CopiesListTheSameNeighboursInListsOfTheirOwn)
{
    // The counts lie on both sides of the atom's four slots: 4 still fits and 5 is the first on
    // the heap.
    for (int children : {1, 3, 4, 5, 9}) {
        SCOPED_TRACE(std::to_string(children) + " children");
        CTestGraph graph;
        CCenter* pAtom = graph.Atom("C", 6, 0, 0, 0);
        for (int i = 0; i < children; ++i)
            graph.Bond(pAtom, graph.Atom("H" + std::to_string(i), 1, i, 1, 0));
        CLink* pBond = graph.Bond(graph.Atom("X", 6, 5, 5, 5), graph.Atom("Y", 6, 6, 5, 5));
        auto* pCentroid = graph.Add(std::make_unique<CPseudoCenter>("M", 0));
        for (int i = 0; i < children; ++i)
            graph.Atom("O" + std::to_string(i), 8, i, 2, 0)->AddChild(pCentroid);

        // These are separate vectors taken before any change, so both the copies and the sources
        // can be compared with them later.
        const std::vector<CEntity*> atomChildren = pAtom->Children().ToVector();
        const std::vector<CEntity*> bondEnds = pBond->Parents().ToVector();
        const std::vector<CEntity*> members = pCentroid->Parents().ToVector();
        // The copies are declared after the graph and so are destroyed before it, while their
        // neighbours still live.
        CCenter atomCopy(*pAtom);
        CLink bondCopy(*pBond);
        CPseudoCenter centroidCopy(*pCentroid);
        EXPECT_EQ(atomCopy.Children().ToVector(), atomChildren);
        EXPECT_EQ(bondCopy.Parents().ToVector(), bondEnds);
        EXPECT_EQ(centroidCopy.Parents().ToVector(), members);
        // Equal addresses would mean that a copy still points into its source's slots or heap
        // block, and a change to one would reach the other.
        EXPECT_NE(atomCopy.Children().data(), pAtom->Children().data());
        EXPECT_NE(bondCopy.Parents().data(), pBond->Parents().data());
        EXPECT_NE(centroidCopy.Parents().data(), pCentroid->Parents().data());

        // Changing a copy leaves the source as it was, and the other way round.
        atomCopy.RemoveChild(atomChildren.front());
        // One child went and one came, so the copy has as many as before, with the new one last.
        atomCopy.AddChild(&centroidCopy);
        bondCopy.RemoveParent(bondEnds.front());
        centroidCopy.RemoveParent(members.back());
        EXPECT_EQ(pAtom->Children().ToVector(), atomChildren);
        EXPECT_EQ(pBond->Parents().ToVector(), bondEnds);
        EXPECT_EQ(pCentroid->Parents().ToVector(), members);
        // Now the source changes. The copy must keep its size and its last child, even with a
        // single child, where front and back are the same bond.
        pAtom->RemoveChild(atomChildren.back());
        EXPECT_EQ(atomCopy.Children().size(), atomChildren.size());
        EXPECT_EQ(atomCopy.Children().back(), &centroidCopy);
    }
}
