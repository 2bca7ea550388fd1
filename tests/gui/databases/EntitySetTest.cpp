#include "gui/databases/EntitySet.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<const CEntity*> AddAtoms(CFragment& fragment, int count)
{
    std::vector<const CEntity*> atoms;
    for (int i = 0; i < count; ++i)
        atoms.push_back(fragment.AddAtom(6, 4, 0, 1.5 * i, 0.0, 0.0));
    return atoms;
}
} // namespace

// Enough members that the table grows many times, past the room reserved,
// and members share slots: each is found, once, at its place in the order it
// came; nothing else is.
TEST(CEntitySet, HoldsEachMemberOnceInTheOrderItCame)
{
    CFragment fragment;
    const std::vector<const CEntity*> atoms = AddAtoms(fragment, 3000);
    CEntitySet set;
    set.reserve(700);
    for (const CEntity* pAtom : atoms)
        ASSERT_TRUE(set.insert(pAtom).second);
    for (size_t i = 0; i < atoms.size(); ++i)
        ASSERT_EQ(set.Place(atoms[i]), static_cast<int>(i));
    for (size_t i = 0; i < atoms.size(); i += 7)
        EXPECT_FALSE(set.insert(atoms[i]).second) << i;
    EXPECT_EQ(set.size(), atoms.size());
    EXPECT_EQ(std::vector<const CEntity*>(set.begin(), set.end()), atoms);
    for (const CEntity* pAtom : atoms)
        ASSERT_EQ(set.count(pAtom), 1u);

    CFragment other;
    for (const CEntity* pAtom : AddAtoms(other, 50)) {
        EXPECT_EQ(set.count(pAtom), 0u);
        EXPECT_EQ(set.Place(pAtom), -1);
    }
    EXPECT_EQ(set.count(nullptr), 0u);
    EXPECT_EQ(CEntitySet().count(atoms[0]), 0u);
}

// A cleared set keeps its table for the next members and forgets the old.
TEST(CEntitySet, AClearedSetTakesNewMembers)
{
    CFragment fragment;
    const std::vector<const CEntity*> atoms = AddAtoms(fragment, 100);
    CEntitySet set(atoms.begin(), atoms.begin() + 60);
    set.clear();
    EXPECT_TRUE(set.empty());
    for (size_t i = 70; i < 100; ++i)
        ASSERT_TRUE(set.insert(atoms[i]).second) << i;
    for (size_t i = 0; i < 60; ++i)
        ASSERT_EQ(set.count(atoms[i]), 0u) << i;
    EXPECT_TRUE(set.insert(atoms[0]).second);
    EXPECT_EQ(set.size(), 31u);
    EXPECT_EQ(*set.begin(), atoms[70]);
    EXPECT_EQ(set.count(atoms[99]), 1u);
}
