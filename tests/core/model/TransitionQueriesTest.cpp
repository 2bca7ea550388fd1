/*
 * Tests what an arrow stores and how it compares with other arrows, without drawing. The first
 * test measures single records and then sends a whole fragment through a memory stream and back.
 * The others build small fragments and ask whether an arrow is redundant among its neighbours, or
 * matches an arrow of another fragment through the partners set on the atoms.
 */
#include "core/model/Transition.h"

#include "MemoryStreamBytes.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

CTransition& AddArrow(CFragment& fragment, CEntity* pTail, CEntity* pHead, CEntity* pThird)
{
    // The number is taken before the arrow is added, so a fragment's arrows are named Trans1,
    // Trans2 and so on.
    const std::string name = "Trans" + std::to_string(fragment.m_transitions.size() + 1);
    fragment.m_transitions.push_back(
        std::make_unique<CTransition>(name, pTail, pHead, pThird, 0));
    return *fragment.m_transitions.back();
}

std::vector<uint8_t> Record(const CTransition& arrow)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(arrow.Write(stream));
    return StreamBytes(stream);
}

} // namespace

TEST(CTransitionRecord, ColourAndMaskRoundTripAndAreLeftOutWhenUnset)
{
    CFragment fragment;
    CCenter* pC1 = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pC2 = fragment.AddAtom(6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC3 = fragment.AddAtom(8, 4, 0, 3.0, 0.0, 0.0);
    CLink* pBond = fragment.AddLink(pC1, pC2, CLink::kSingle);
    CTransition& plain = AddArrow(fragment, pBond, pC3, nullptr);
    CTransition& coloured = AddArrow(fragment, pC1, pC2, pC3);
    coloured.SetColor(0x11223344);
    coloured.SetModelWord(0x0000000500000024ULL);
    // Serials are set to list positions, counted separately for atoms and bonds, before anything
    // is written.
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    pBond->m_serial = 0;

    // Header (8), name and NUL, three references of 5 bytes; then colour (4)
    // and mask (8) only when either is set.
    const size_t references = 8 + 3 * 5;
    // With the name Trans1 this is 23 + 6 + 1 = 30 bytes, and 42 for the coloured arrow. The plain
    // arrow has only two parents but still takes the space of three references.
    EXPECT_EQ(Record(plain).size(), references + plain.m_name.size() + 1);
    EXPECT_EQ(Record(coloured).size(), references + coloured.m_name.size() + 1 + 12);

    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(fragment.WriteStream(stream));
    std::vector<uint8_t> bytes = StreamBytes(stream);
    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    CFragment read;
    uint64_t mask = 0;
    CMsgStack messages;
    ASSERT_TRUE(read.ReadStream(in, mask, messages));
    ASSERT_EQ(read.m_transitions.size(), 2u);
    EXPECT_EQ(read.m_transitions[0]->GetColor(), 0u);
    EXPECT_EQ(read.m_transitions[0]->GetModel(), 0u);
    EXPECT_EQ(read.m_transitions[1]->GetColor(), 0x11223344u);
    EXPECT_EQ(read.m_transitions[1]->GetModel(), 0x0000000500000024ULL);
    EXPECT_EQ(read.m_transitions[1]->NumberOfParents(), 3u);
}

TEST(CTransitionQueries, RedundantArrowsCoverTheSamePlace)
{
    using CEnds = std::array<const char*, 3>; // tail, head, second head atom or ""
    struct CCase
    {
        const char* name;
        std::vector<CEnds> others;
        CEnds arrow;
        bool redundant;
    };
    // A shared tail bond, head bond or head pair is enough, whatever the other end is; a pair
    // counts in either order and equals the bond joining its atoms. Sharing single atoms at both
    // ends is not enough, as the last case shows.
    const CCase cases[] = {
        {"alone", {}, {"B12", "B34", ""}, false},
        {"same tail bond", {{"B12", "C3", ""}}, {"B12", "B34", ""}, true},
        {"same head bond", {{"C1", "B34", ""}}, {"B12", "B34", ""}, true},
        {"same head pair, other order", {{"B12", "C4", "C2"}}, {"B34", "C2", "C4"}, true},
        {"head pair against the bond of the pair", {{"C1", "B34", ""}}, {"B12", "C3", "C4"}, true},
        {"other head atoms", {{"B12", "C1", "C3"}}, {"B34", "C2", "C4"}, false},
        {"atom tail, atom head", {{"C1", "C2", ""}}, {"C1", "C2", ""}, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFragment fragment;
        // The empty name gives a null third parent. A misspelt name in the table would also give
        // null, because operator[] inserts missing keys.
        std::map<std::string, CEntity*> named = {{"", nullptr}};
        for (int i = 1; i <= 4; ++i)
            named["C" + std::to_string(i)] = fragment.AddAtom(6, 4, 0, 1.5 * i, 0.0, 0.0);
        named["B12"] = fragment.AddLink(static_cast<CCenter*>(named["C1"]),
                                        static_cast<CCenter*>(named["C2"]), CLink::kDouble);
        named["B34"] = fragment.AddLink(static_cast<CCenter*>(named["C3"]),
                                        static_cast<CCenter*>(named["C4"]), CLink::kDouble);
        for (const CEnds& o : c.others)
            AddArrow(fragment, named[o[0]], named[o[1]], named[o[2]]);
        CTransition& arrow = AddArrow(fragment, named[c.arrow[0]], named[c.arrow[1]],
                                      named[c.arrow[2]]);
        // The arrow is itself in the list passed here, so the "alone" case also shows that it does
        // not count as its own duplicate.
        EXPECT_EQ(arrow.IsRedundant(fragment.m_transitions), c.redundant);
    }
}

TEST(CTransitionQueries, MatchesFollowTheAtomPartners)
{
    CFragment mine;
    CFragment theirs;
    std::vector<CCenter*> a, b;
    for (int i = 0; i < 4; ++i) {
        a.push_back(mine.AddAtom(6, 4, 0, 1.5 * i, 0.0, 0.0));
        b.push_back(theirs.AddAtom(6, 4, 0, 1.5 * i, 0.0, 0.0));
        // Partners are set from mine to theirs only, and only on atoms; the two bonds added below
        // have to correspond through their ends.
        a.back()->m_pPartner = b.back();
    }
    CLink* pMine = mine.AddLink(a[0], a[1], CLink::kDouble);
    CLink* pTheirs = theirs.AddLink(b[0], b[1], CLink::kDouble);
    CTransition& arrow = AddArrow(mine, pMine, a[2], a[3]);
    // The head atoms are listed in the opposite order to those of the arrow above, and the two
    // still match.
    CTransition& same = AddArrow(theirs, pTheirs, b[3], b[2]);
    CTransition& shorter = AddArrow(theirs, pTheirs, b[2], nullptr);
    EXPECT_TRUE(arrow.Matches(same));
    EXPECT_FALSE(arrow.Matches(shorter)) << "two parents against three";
    CTransition& one = AddArrow(mine, a[0], a[2], nullptr);
    CTransition& otherHead = AddArrow(theirs, b[0], b[3], nullptr);
    CTransition& sameHead = AddArrow(theirs, b[0], b[2], nullptr);
    // The tails correspond, but the partner of a[2] is b[2], not b[3], so the head decides.
    EXPECT_FALSE(one.Matches(otherHead));
    EXPECT_TRUE(one.Matches(sameHead));

    // A free valence stands for any atom.
    CCenter* pValence = theirs.AddAtom(1, 1, 1, 9.0, 0.0, 0.0);
    // b[1] is the partner of neither a[0] nor a[3], yet the result is true: one free valence is
    // enough for the whole pair. Without it, the next line fails.
    EXPECT_TRUE(CTransition::ArrowAtomsCorrespond({a[0], a[3]}, {pValence, b[1]}));
    EXPECT_FALSE(CTransition::ArrowAtomsCorrespond({a[0], a[3]}, {b[1], b[2]}));
    // Lists of different length do not correspond, even though the partner of a[0] is in the
    // second one.
    EXPECT_FALSE(CTransition::ArrowAtomsCorrespond({a[0]}, {b[0], b[1]}));
}
