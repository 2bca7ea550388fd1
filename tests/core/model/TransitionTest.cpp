/*
 * Checks arrows between atoms in three respects: the atoms and bonds they report at tail and head,
 * when two of them count as equivalent, and the bytes they write to a stream. The tests start from
 * the same four-atom fragment with two separate bonds. AddTransition takes two tail indexes and
 * then two head indexes, with -1 for an absent second tail atom.
 */
#include "core/model/Transition.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include "../model/RecordBytes.h"

#include <gtest/gtest.h>

namespace {

// Four carbons in a row, bonds 0-1 and 2-3.
void BuildTwoBonds(CFragment& fragment)
{
    for (int i = 0; i < 4; ++i)
        fragment.AddAtom(6, 4, 0, 1.5 * i, 0, 0);
    fragment.AddLinkByIndex(0, 1, 1);
    fragment.AddLinkByIndex(2, 3, 1);
}

} // namespace

TEST(CTransitionViews, TailAndHeadAtomsAndBonds)
{
    CFragment fragment;
    BuildTwoBonds(fragment);
    CCenter* a[4];
    for (int i = 0; i < 4; ++i)
        a[i] = fragment.m_atoms[i].get();

    CTransition* pBonds = fragment.AddTransition(0, 1, 2, 3);
    std::vector<CCenter*> atoms;
    pBonds->GetTailAtoms(atoms);
    EXPECT_EQ(atoms, (std::vector<CCenter*>{a[0], a[1]}));
    atoms.clear();
    pBonds->GetHeadAtoms(atoms);
    EXPECT_EQ(atoms, (std::vector<CCenter*>{a[2], a[3]}));
    CLink* pLink = nullptr;
    EXPECT_TRUE(pBonds->GetTailBond(pLink));
    EXPECT_EQ(pLink, fragment.m_links[0].get());
    EXPECT_TRUE(pBonds->GetHeadBond(pLink));
    EXPECT_EQ(pLink, fragment.m_links[1].get());

    // Tail atom 1, head atoms 0 and 3 (not bonded: no head bond).
    CTransition* pAtoms = fragment.AddTransition(1, -1, 0, 3);
    atoms.clear();
    pAtoms->GetHeadAtoms(atoms);
    EXPECT_EQ(atoms, (std::vector<CCenter*>{a[0], a[3]}));
    EXPECT_FALSE(pAtoms->GetTailBond(pLink));
    // pLink still held the head bond of the first arrow, so null here shows that a failed lookup
    // clears its output.
    EXPECT_EQ(pLink, nullptr);
    EXPECT_FALSE(pAtoms->GetHeadBond(pLink));

    // Head atom 2 and third parent 3 bonded: the bond between them.
    CTransition pair("T", a[0], a[2], a[3], 0);
    EXPECT_TRUE(pair.GetHeadBond(pLink));
    EXPECT_EQ(pLink, fragment.m_links[1].get());
    // The pair is a local object while the fragment owns the atoms, so it is detached from its
    // parents before it goes out of scope.
    for (CCenter* pAtom : {a[0], a[2], a[3]})
        pAtom->RemoveChild(&pair);
}

TEST(CTransitionViews, EquivalentArrowsMatchThroughPartners)
{
    CFragment query;
    BuildTwoBonds(query);
    CFragment target;
    BuildTwoBonds(target);
    // Query atom i is partnered with target atom 3 - i, so the query arrow 0,1 to 2,3 becomes 3,2
    // to 1,0 in the target. An arrow with tail 1,0 runs the opposite way and must not match.
    for (int i = 0; i < 4; ++i)
        query.m_atoms[i]->m_pPartner = target.m_atoms[3 - i].get();

    CTransition* pQuery = query.AddTransition(0, 1, 2, 3);
    CTransition* pSame = target.AddTransition(3, 2, 1, 0); // reversed atom order
    CTransition* pSwapped = target.AddTransition(1, 0, 3, 2);
    CTransition* pShort = target.AddTransition(2, -1, 0, 1);
    EXPECT_TRUE(CTransition::IsEquivalent(*pQuery, *pSame));
    EXPECT_FALSE(CTransition::IsEquivalent(*pQuery, *pSwapped));
    EXPECT_FALSE(CTransition::IsEquivalent(*pQuery, *pShort));
    EXPECT_TRUE(CTransition::IsEquivalent(*pSame, *pSame));

    CTransition lonely("L", query.m_atoms[0].get(), nullptr, nullptr, 0);
    // An arrow with a tail but no head is not equivalent even to itself.
    EXPECT_FALSE(CTransition::IsEquivalent(lonely, lonely));
    query.m_atoms[0]->RemoveChild(&lonely);
}

TEST(CTransitionRecord, TwoOrThreeReferencesAndTail)
{
    CFragment fragment;
    BuildTwoBonds(fragment);
    fragment.NumberAtoms();
    // References are written by number, so the bonds get serials 0 and 1 by hand; these return
    // below in Ref(33, 0) and Ref(33, 1).
    fragment.m_links[0]->m_serial = 0;
    fragment.m_links[1]->m_serial = 1;
    CTransition* pBonds = fragment.AddTransition(0, 1, 2, 3);
    CStream two;
    ASSERT_TRUE(two.OpenMemory());
    ASSERT_TRUE(pBonds->Write(two));
    CRecordBytes expected(0xBD000110);
    expected.Str("Trans1").Ref(33, 0).Ref(33, 1).Ref(0, 0);
    EXPECT_EQ(StreamBytes(two), expected.Bytes());

    CTransition* pThree = fragment.AddTransition(1, -1, 0, 3);
    pThree->SetColor(9);
    CStream three;
    ASSERT_TRUE(three.OpenMemory());
    ASSERT_TRUE(pThree->Write(three));
    CRecordBytes withTail(0xBD000110);
    // Unbonded ends are written as three atom references, here 1, 0 and 3, and setting the color
    // adds the trailing fields that the first record lacks.
    withTail.Str("Trans2").Ref(1, 1).Ref(1, 0).Ref(1, 3).U32(9).U64(0);
    EXPECT_EQ(StreamBytes(three), withTail.Bytes());
}
