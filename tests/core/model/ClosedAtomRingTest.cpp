/*
 * Builds small atom graphs from a table and checks whether IsRing sees the given atoms as one
 * closed cycle; IsRing gets only the atom pointers, so it has to find the bonds through the atoms
 * themselves.
 */
#include "core/model/ClosedAtomRing.h"

#include "core/model/Center.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct CRingCase
{
    const char* m_name;
    int m_atoms;
    std::vector<std::pair<int, int>> m_bonds;
    bool m_closed;
};

TEST(IsRing, WalksBondsThroughEveryAtomBackToTheFirst)
{
    const CRingCase cases[] = {
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, true},
        {"square listed across", 4, {{0, 2}, {2, 1}, {1, 3}, {3, 0}}, true},
        {"open chain", 3, {{0, 1}, {1, 2}}, false},
        {"two atoms", 2, {{0, 1}}, false},
        {"tail", 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, false},
    };
    for (const CRingCase& c : cases) {
        // Declared before the bonds, so on leaving the pass the bonds are destroyed first, while
        // the atoms they point to still exist.
        std::vector<std::unique_ptr<CCenter>> owned;
        std::vector<CCenter*> atoms;
        for (int i = 0; i < c.m_atoms; ++i) {
            owned.push_back(std::make_unique<CCenter>("C", 6, 4, 0, 0, 1, 0, 0, i, 0.0, 0.0));
            atoms.push_back(owned.back().get());
        }
        std::vector<std::unique_ptr<CLink>> bonds;
        for (const auto& [a, b] : c.m_bonds)
            bonds.push_back(std::make_unique<CLink>("", atoms[a], atoms[b], 1, 0));
        EXPECT_EQ(IsRing(atoms), c.m_closed) << c.m_name;
    }
}

} // namespace
