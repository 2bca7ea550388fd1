/*
 * Tests a point that sits on one atom and holds a list of alternative substituent fragments, one
 * of which may be the current choice. Small helpers build such points by hand, pass a fragment
 * through an in-memory stream and back, and find the point again. The tests cover the index of the
 * choice, adding and copying substituents, the stored form, and deletion. Placing a point takes
 * two steps: the atom takes it as a child by raw pointer, and the fragment's m_metas takes
 * ownership.
 */
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/SuperCenter.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A carbon whose first bond leads to a free valence, named after `name`.
std::unique_ptr<CFragment> Substituent(const std::string& name, int element = 6)
{
    auto pFragment = std::make_unique<CFragment>();
    pFragment->m_name = name;
    // The fourth argument is the free-valence flag, so H1 is an ordinary hydrogen and H2 an open
    // position. The link to H1 is added first, the link to H2 second.
    pFragment->AddNamedAtom("X", element, 4, 0, 0.0, 0.0, 0.0);
    pFragment->AddNamedAtom("H1", 1, 1, 0, 1.0, 0.0, 0.0);
    pFragment->AddNamedAtom("H2", 1, 1, 1, -1.0, 0.0, 0.0);
    pFragment->AddLinkByIndex(0, 1, 1);
    pFragment->AddLinkByIndex(0, 2, 1);
    return pFragment;
}

// A point holding substituents "a", "b", ... (count of them).
std::unique_ptr<CSuperCenter> Point(int count)
{
    // The fragments go straight into m_substituents, past AddSubstituent, so they keep the link
    // order given by Substituent. A count of 3 gives "a", "b" and "c".
    auto pPoint = std::make_unique<CSuperCenter>("R1", "R", 0);
    for (int i = 0; i < count; ++i)
        pPoint->m_substituents.push_back(Substituent(std::string(1, static_cast<char>('a' + i))));
    return pPoint;
}

std::vector<std::string> Names(const CSuperCenter& point)
{
    std::vector<std::string> names;
    for (const auto& pFragment : point.m_substituents)
        names.push_back(pFragment->m_name);
    return names;
}

std::vector<uint8_t> WriteFragment(CFragment& fragment)
{
    CStream stream;
    // EXPECT is used because a gtest ASSERT needs a function that returns void. After a failure
    // the helper still runs on to its return.
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(fragment.WriteStream(stream));
    return StreamBytes(stream);
}

// Takes the bytes by value because it appends to them, and so keeps the buffer alive until
// ReadStream has returned.
bool ReadFragment(std::vector<uint8_t> bytes, CFragment& fragment, CMsgStack& messages)
{
    CStream stream;
    bytes.push_back(0); // a valid pointer for an empty stream
    // The length leaves out the added byte: an empty input becomes a vector of one byte with a
    // length of 0.
    EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size() - 1)));
    uint64_t mask = 0;
    return fragment.ReadStream(stream, mask, messages);
}

// The fragment keeps ownership of the result, which is null when no meta is a point. The cast
// relies on the class check just before it.
CSuperCenter* FirstPoint(CFragment& fragment)
{
    for (auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(QV_SUPERCENTER))
            return static_cast<CSuperCenter*>(pMeta.get());
    }
    return nullptr;
}

} // namespace

// One removal from a point of `count` substituents. An index of -1 in `current` or `currentAfter`
// means no choice, and `removed` may lie outside the list.
struct CRemovalCase
{
    int count;
    int current;
    int removed;
    int currentAfter;
    std::vector<std::string> namesAfter;
};

class CSuperCenterRemoval : public ::testing::TestWithParam<CRemovalCase>
{
};

TEST_P(CSuperCenterRemoval, KeepsTheChoiceOnTheSameSubstituent)
{
    const CRemovalCase& c = GetParam();
    auto pPoint = Point(c.count);
    pPoint->SetCurrent(c.current);
    pPoint->RemoveSubstituent(c.removed);
    EXPECT_EQ(pPoint->GetCurrent(), c.currentAfter);
    EXPECT_EQ(Names(*pPoint), c.namesAfter);
}

// Removing an entry before the choice moves the index down with it: c chosen at 2 is at 1 once a
// is gone. The last two rows remove at 3 and -1, outside a list of three, and expect no change.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSuperCenterRemoval,
    ::testing::Values(CRemovalCase{3, 2, 0, 1, {"b", "c"}},  // still c
                      CRemovalCase{3, 2, 2, 1, {"a", "b"}},  // the chosen one: the one before
                      CRemovalCase{3, 0, 0, 0, {"b", "c"}},  // first chosen, first removed
                      CRemovalCase{3, 0, 2, 0, {"a", "b"}},  // after the choice: unchanged
                      CRemovalCase{1, 0, 0, -1, {}},         // the last one: none
                      CRemovalCase{3, -1, 1, -1, {"a", "c"}}, // none stays none
                      CRemovalCase{3, 1, 3, 1, {"a", "b", "c"}},
                      CRemovalCase{3, 1, -1, 1, {"a", "b", "c"}}));

TEST(CSuperCenter, ChoiceOutsideTheSetIsNone)
{
    auto pPoint = Point(3);
    EXPECT_EQ(pPoint->GetCurrent(), 0);
    // An index of -1 asks for the current choice, so the same call gives "a" here and "c" after
    // SetCurrent(2).
    EXPECT_EQ(pPoint->GetSubstituent(-1)->m_name, "a");
    pPoint->SetCurrent(2);
    EXPECT_EQ(pPoint->GetSubstituent(-1)->m_name, "c");
    // An index outside the list is neither clamped nor ignored: 3, one past the end, and -7 both
    // end up stored as -1.
    for (const int outside : {3, -1, -7}) {
        pPoint->SetCurrent(outside);
        EXPECT_EQ(pPoint->GetCurrent(), -1) << outside;
        EXPECT_EQ(pPoint->GetSubstituent(-1), nullptr) << outside;
    }
    EXPECT_EQ(pPoint->GetSubstituent(3), nullptr);
    EXPECT_EQ(pPoint->GetSubstituent(1)->m_name, "b");

    // An empty point still reports 0 as its choice, so GetCurrent alone does not prove that a
    // substituent exists; the lookup gives null.
    auto pEmpty = Point(0);
    EXPECT_EQ(pEmpty->GetCurrent(), 0);
    EXPECT_EQ(pEmpty->GetSubstituent(-1), nullptr);
}

TEST(CSuperCenter, AddedSubstituentIsACopyWithItsFreeValenceLinkFirst)
{
    auto pPoint = Point(0);
    CFragment source;
    source.m_name = "ethyl";
    source.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    source.AddNamedAtom("H1", 1, 1, 0, 1.0, 0.0, 0.0);
    source.AddNamedAtom("H2", 1, 1, 1, -1.0, 0.0, 0.0);
    // The plain link is added first on purpose, so that the copy passes only if AddSubstituent
    // moves the free-valence link to the front.
    source.AddNamedLinkByIndex("Plain", 0, 1, 1);
    source.AddNamedLinkByIndex("Free", 0, 2, 1);

    // The result is the index of the new entry. Adding the same source twice gives two entries, as
    // duplicates are not merged.
    EXPECT_EQ(pPoint->AddSubstituent(source), 0);
    EXPECT_EQ(pPoint->AddSubstituent(source), 1);
    const CFragment* pAdded = pPoint->GetSubstituent(1);
    ASSERT_NE(pAdded, nullptr);
    EXPECT_NE(pAdded, &source);
    EXPECT_EQ(pAdded->m_links.front()->m_name, "Free");
    EXPECT_EQ(source.m_links.front()->m_name, "Plain"); // the source is left alone

    // With no free valence there is nothing to bind through, so the fragment is refused with -2
    // and the count stays at 2.
    CFragment closed;
    closed.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    closed.AddNamedAtom("H1", 1, 1, 0, 1.0, 0.0, 0.0);
    closed.AddLinkByIndex(0, 1, 1);
    EXPECT_EQ(pPoint->AddSubstituent(closed), -2);
    EXPECT_EQ(pPoint->Count(), 2);
}

TEST(CSuperCenter, CopyIsDeep)
{
    auto pPoint = Point(2);
    pPoint->SetCurrent(1);
    CSuperCenter copy(*pPoint);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetCurrent(), 1);
    EXPECT_EQ(copy.m_label, "R");
    EXPECT_NE(copy.GetSubstituent(0), pPoint->GetSubstituent(0));
    // Changes both a fragment's own field and one of its atoms, so a copy that shared atoms with
    // the original would fail too.
    copy.GetSubstituent(0)->m_name = "changed";
    copy.GetSubstituent(0)->m_atoms[0]->m_element = 7;
    EXPECT_EQ(pPoint->GetSubstituent(0)->m_name, "a");
    EXPECT_EQ(pPoint->GetSubstituent(0)->m_atoms[0]->m_element, 6);
}

TEST(CSuperCenter, WriteAndReadRestoreThePointButNotTheChoice)
{
    for (const bool styled : {false, true}) {
        CFragment fragment;
        fragment.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pHydrogen = fragment.AddNamedAtom("H0", 1, 1, 0, 0.0, 0.0, 1.1);
        fragment.AddLinkByIndex(0, 1, 1);
        auto pPoint = Point(3);
        pPoint->SetCurrent(2);
        if (styled) {
            pPoint->SetColor(0x00FF8040u);
            pPoint->SetModelWord(0x0000000400000020ull);
        }
        pHydrogen->AddChild(pPoint.get());
        // The reference stays valid after the move below, because moving the unique_ptr changes
        // the owner and not the object's address.
        const CSuperCenter& written = *pPoint;
        fragment.m_metas.push_back(std::move(pPoint));

        CFragment back;
        CMsgStack messages;
        ASSERT_TRUE(ReadFragment(WriteFragment(fragment), back, messages));
        EXPECT_EQ(messages.Count(), 0u);
        CSuperCenter* pBack = FirstPoint(back);
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(pBack->m_name, "R1");
        EXPECT_EQ(pBack->m_label, "R");
        EXPECT_EQ(pBack->Atom(), back.m_atoms[1].get());
        // The choice was 2 when written and comes back as 0, the value a fresh point has.
        EXPECT_EQ(pBack->GetCurrent(), 0);
        EXPECT_EQ(pBack->GetColor(), written.GetColor());
        EXPECT_EQ(pBack->GetModel(), written.GetModel());
        ASSERT_EQ(pBack->Count(), 3);
        // Substituents are compared by their written bytes, which covers whatever WriteStream
        // stores without naming each field.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(WriteFragment(*pBack->GetSubstituent(i)),
                      WriteFragment(*written.GetSubstituent(i)))
                << i;
    }
}

TEST(CSuperCenter, ColourAndDisplayWordsAreWrittenOnlyWhenSet)
{
    // The point has no substituents, so a difference in size can come only from the colour and the
    // display word.
    auto sizeOf = [](uint32_t color, uint64_t model) {
        CFragment fragment;
        CCenter* pAtom = fragment.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        auto pPoint = Point(0);
        pPoint->SetColor(color);
        pPoint->SetModelWord(model);
        pAtom->AddChild(pPoint.get());
        fragment.m_metas.push_back(std::move(pPoint));
        return WriteFragment(fragment).size();
    };
    const size_t plain = sizeOf(0, 0);
    EXPECT_GT(sizeOf(0x00FF0000u, 0), plain);
    // Setting only the colour must cost as many bytes as setting only the display word, although
    // one is passed as 32 bits and the other as 64.
    EXPECT_EQ(sizeOf(0x00FF0000u, 0), sizeOf(0, 0x20));
}

TEST(CSuperCenter, PointNotOnExactlyOneAtomWritesNothing)
{
    CFragment bare;
    bare.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    const std::vector<uint8_t> withoutPoint = WriteFragment(bare);

    CFragment orphan;
    orphan.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    // The fragment owns this point but no atom has it as a child, so the bytes must equal those of
    // the bare carbon.
    orphan.m_metas.push_back(Point(1));
    EXPECT_EQ(WriteFragment(orphan), withoutPoint);

    CFragment twoAtoms;
    CCenter* pFirst = twoAtoms.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pSecond = twoAtoms.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
    auto pPoint = Point(1);
    pFirst->AddChild(pPoint.get());
    pSecond->AddChild(pPoint.get());
    twoAtoms.m_metas.push_back(std::move(pPoint));
    CFragment back;
    CMsgStack messages;
    ASSERT_TRUE(ReadFragment(WriteFragment(twoAtoms), back, messages));
    EXPECT_EQ(FirstPoint(back), nullptr);
    EXPECT_EQ(back.m_atoms.size(), 2u);
}

TEST(CSuperCenter, LabelThatIsNotUtf8IsReadAsLatin1)
{
    // A lone B2 byte, or C3 without its follower, is not valid UTF-8, so the byte value is taken
    // as the character code: B2 becomes U+00B2. Valid UTF-8 must pass unchanged and not turn into
    // two characters.
    for (const auto& [stored, expected] :
         std::vector<std::pair<std::string, std::string>>{{"Sp\xB2", "Sp\u00B2"},
                                                          {"Sp\u00B3", "Sp\u00B3"},
                                                          {"Arom", "Arom"},
                                                          {"\xC3", "\u00C3"}}) {
        CFragment fragment;
        CCenter* pAtom = fragment.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        auto pPoint = std::make_unique<CSuperCenter>("P1", stored, 0);
        pAtom->AddChild(pPoint.get());
        fragment.m_metas.push_back(std::move(pPoint));
        CFragment back;
        CMsgStack messages;
        ASSERT_TRUE(ReadFragment(WriteFragment(fragment), back, messages));
        ASSERT_NE(FirstPoint(back), nullptr);
        EXPECT_EQ(FirstPoint(back)->m_label, expected);
    }
}

TEST(CSuperCenter, DeletingThePointFreesItsHydrogenAndDeletingTheAtomTakesThePoint)
{
    struct CCase
    {
        int element;
        bool deleteAtom;
        int freeValenceAfter;
    };
    // Deleting the point turns a marked hydrogen back into a free valence, 0 to 1, but leaves a
    // marked carbon at 0. In the third case the atom itself is gone, so its expected flag is not
    // looked at.
    for (const CCase& c : {CCase{1, false, 1}, CCase{6, false, 0}, CCase{1, true, 0}}) {
        CFragment fragment;
        CCenter* pCarbon = fragment.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pMarked = c.element == 1
                               ? fragment.AddNamedAtom("H0", 1, 1, 0, 0.0, 0.0, 1.1)
                               : fragment.AddNamedAtom("C2", 6, 4, 0, 0.0, 0.0, 1.5);
        fragment.AddLinkByIndex(0, 1, 1);
        auto pPoint = Point(1);
        CSuperCenter* pKept = pPoint.get();
        pMarked->AddChild(pKept);
        fragment.m_metas.push_back(std::move(pPoint));

        CreatedEntities created;
        if (c.deleteAtom)
            pMarked->Delete(created);
        else
            pKept->Delete(created);
        // Deleted entities leave the fragment's lists here, so the checks come after it, and
        // pMarked is read only when it was not the one deleted.
        fragment.PurgeDeleted();
        EXPECT_TRUE(fragment.m_metas.empty());
        EXPECT_EQ(pCarbon->m_freeValence, 0);
        if (!c.deleteAtom) {
            EXPECT_EQ(pMarked->m_freeValence, c.freeValenceAfter) << c.element;
        } else {
            EXPECT_EQ(fragment.m_atoms.size(), 1u);
        }
    }
}
