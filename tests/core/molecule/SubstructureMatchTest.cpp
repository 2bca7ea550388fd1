// The substructure match of the molecular search (HasSubstructure) where it
// tries an atom's interchangeable neighbours once: the answers stay those of
// the search that tries every pairing.  The expected answers are the ones
// the matcher gave before it pruned; single-segment queries are also checked
// against the unpruned pattern search (MatchFragment, first occurrence).

#include "core/model/Center.h"
#include "core/molecule/Molecule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CMatchCase
{
    const char* query; // SMILES
    int wildAtom;      // the atom whose first `wildCount` hydrogens are wild valences
    int wildCount;
    const char* target; // SMILES
    bool expected;
};

// The query as the searcher prepares it: read, its atom's first hydrogens
// marked as wild free valences.
bool ReadQuery(CMolecule& query, const CMatchCase& row)
{
    if (!query.ReadSmiles(row.query, "").empty())
        return false;
    CCenter* pHeavy = query.GetAtom(row.wildAtom);
    int left = row.wildCount;
    for (const auto& pAtom : query.m_geometry.m_atoms) {
        if (left > 0 && pAtom->m_element == 1 && pAtom->FindLinkTo(pHeavy) != nullptr) {
            pAtom->m_freeValence = 1;
            pAtom->m_wildcard = 1;
            --left;
        }
    }
    return pHeavy != nullptr && left == 0;
}

// Whether the unpruned pattern search finds the query's only segment.
bool UnprunedMatch(CMolecule& target, CMolecule& query)
{
    CMatchResult result;
    return target.MatchFragment(query.m_geometry, 0, 1, result, false, 1, true);
}

const std::vector<CMatchCase>& Cases()
{
    static const std::vector<CMatchCase> cases = {
        // hydroxyl with one wild valence
        {"O", 0, 1, "CO", true},
        {"O", 0, 1, "COC", false},
        {"O", 0, 1, "C[O-]", false},
        {"O", 0, 1, "[2H]OC", true}, // the match reads elements, not isotopes
        {"O", 0, 1, "O", true},      // the wild valence is not looked at
        // hydrogens of one carbon held differently: wild, plain, deuterium
        {"CO", 0, 1, "CCO", true},
        {"CO", 0, 1, "[2H]C([2H])(C)O", true},
        {"CO", 0, 1, "[2H]C([H])(Cl)O", true},
        {"CO", 0, 1, "CC(C)O", false},
        {"C", 0, 2, "CCC", true},
        {"C", 0, 3, "CC(C)(C)C", true},
        {"C", 0, 1, "ClC(Cl)(Cl)Cl", false},
        {"C", 0, 1, "C(F)(F)F", false},
        // terminal heavy atoms alike and not alike on one atom
        {"C(F)(F)F", 0, 1, "FC(F)(F)c1ccccc1", true},
        {"C(F)(F)F", 0, 1, "FC(F)(Cl)c1ccccc1", false},
        {"C(=O)O", 0, 1, "CC(=O)O", true},
        {"C(=O)O", 0, 1, "CC(=O)[O-]", false}, // O- has one bond, O-H two
        {"C(=O)[O-]", 0, 1, "CC(=O)O", false},
        {"C(=O)[O-]", 0, 1, "CC(=O)[O-]", true},
        {"C(=O)O", 0, 1, "CC(=O)OC", false},
        {"S(=O)(=O)N", 0, 1, "CS(=O)(=O)N", true},
        {"S(=O)(=O)N", 0, 1, "CS(=O)(=O)NC", false},
        // alike branches of one atom that differ further on are not interchangeable
        {"C(C)CCl", 0, 1, "CC(CO)CCl", true},
        {"C(C)CCl", 0, 1, "CC(CCl)CO", true},
        {"C(C)CCl", 0, 1, "CC(CO)CO", false},
        // charges: the bond count tells, the charge is not read
        {"[NH3+]", 0, 1, "CC[NH3+]", false}, // a hydrogen made wild leaves three bonds
        {"[NH3+]", 0, 1, "CCN", true},
        {"[NH4+]", 0, 1, "CC[NH3+]", true},
        {"[NH4+]", 0, 1, "CCN", false},
        {"N", 0, 1, "CC[NH3+]", false},
        {"N", 0, 1, "CCN", true},
        // explicit hydrogens written in the query
        {"[H]OC([H])([H])[H]", 1, 1, "CCO", false},
        {"[H]OC([H])([H])[H]", 2, 1, "CCO", true},
        {"[H]N([H])C", 1, 1, "CNC", true},
        {"[H]N([H])C", 1, 1, "CN(C)C", false},
        // symmetric rings: both ways round, substituents placed or not
        {"c1ccccc1", 0, 1, "Cc1ccccc1", true},
        {"c1ccccc1", 0, 1, "Cc1ccccc1C", false},
        {"Cc1ccccc1", 2, 1, "Cc1ccccc1C", true},
        {"Cc1ccccc1", 3, 1, "Cc1ccccc1C", false},
        {"Cc1ccccc1", 4, 1, "Cc1ccccc1C", false},
        {"Cc1ccccc1", 4, 1, "Cc1ccc(C)cc1", true},
        {"Cc1ccccc1", 3, 1, "Cc1ccc(C)cc1", false},
        {"Clc1ccccc1", 2, 1, "Clc1cccc(C)c1", false},
        {"Clc1ccccc1", 3, 1, "Clc1cccc(C)c1", true},
        {"C1CCCCC1", 0, 1, "CC1CCCCC1", true},
        {"C1CCCCC1", 0, 1, "CC1CCC(C)CC1", false},
        {"CC1CCCCC1", 4, 1, "CC1CCC(C)CC1", true},
        {"CC1CCCCC1", 3, 1, "CC1CCC(C)CC1", false},
        {"C1CC1", 0, 1, "OC1CC1", true},
        {"C1CC1", 0, 2, "CC1(C)CC1", true},
        {"C1CC1", 0, 2, "CC1CC1C", false},
        // the steroid core, held only on its first atom
        {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1, "CC1CCC2C(C1)CCC1C2CCC2CCCC21", true},
        {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1, "CC1CCC2C(C1)CCC1C2CCC2CCCC21C", false},
        // several segments on disjoint atoms
        {"O.O", 0, 1, "CO.O", true},
        {"O.O", 0, 1, "CO", false},
        {"O.O", 0, 1, "O", false},
        {"O.O", 0, 1, "O.O", true},
        {"O.O", 0, 1, "OCCO", false},
        {"C.C", 0, 1, "CC", false},
        {"C.C", 0, 1, "CC.C", true},
        {"C.C", 0, 1, "C", false},
        {"[H+].[Cl-]", 1, 0, "[H+].[Cl-]", true},
        {"[H+].[Cl-]", 1, 0, "Cl", false},
    };
    return cases;
}

TEST(SubstructureMatch, InterchangeableAtomsTriedOnceKeepEveryAnswer)
{
    for (const CMatchCase& row : Cases()) {
        SCOPED_TRACE(std::string(row.query) + " in " + row.target);
        CMolecule query("query", "query");
        CMolecule target("target", "target");
        ASSERT_TRUE(ReadQuery(query, row));
        ASSERT_TRUE(target.ReadSmiles(row.target, "").empty());
        EXPECT_EQ(target.HasSubstructure(query.m_geometry, false), row.expected);
        if (query.m_geometry.m_numberOfSegments == 1)
            EXPECT_EQ(UnprunedMatch(target, query), row.expected);
    }
}

// Each query against each target of a small set: the pruned answer is the
// unpruned one, whichever atoms the molecules list first.
TEST(SubstructureMatch, PrunedAnswersEqualUnprunedOnesOverASet)
{
    const char* const targets[] = {"CCO",
                                   "CC(C)(C)O",
                                   "OCC(O)CO",
                                   "FC(F)(F)C(F)(F)F",
                                   "CC(=O)[O-]",
                                   "C[N+](C)(C)C",
                                   "c1ccc2ccccc2c1",
                                   "Cc1cc(C)cc(C)c1",
                                   "C1CCC2CCCCC2C1",
                                   "CC1(C)CCCCC1",
                                   "[2H]C([2H])([2H])O",
                                   "OC1CCC(O)CC1",
                                   "C1CCC2C(C1)CCC1C2CCC2CCCC21",
                                   "NC(=O)c1ccncc1",
                                   "CS(=O)(=O)NC1CC1"};
    const CMatchCase queries[] = {{"O", 0, 1, "", false},
                                  {"C", 0, 1, "", false},
                                  {"C", 0, 2, "", false},
                                  {"CC", 0, 1, "", false},
                                  {"C(F)(F)F", 0, 1, "", false},
                                  {"c1ccccc1", 0, 1, "", false},
                                  {"Cc1ccccc1", 3, 1, "", false},
                                  {"C1CCCCC1", 0, 1, "", false},
                                  {"C1CCCCC1", 0, 2, "", false},
                                  {"C(=O)[O-]", 0, 1, "", false},
                                  {"[N+](C)(C)C", 1, 1, "", false},
                                  {"OC1CCCCC1", 4, 1, "", false},
                                  {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1, "", false},
                                  {"CC(C)O", 1, 1, "", false}};
    int found = 0;
    for (const char* text : targets) {
        CMolecule target("target", "target");
        ASSERT_TRUE(target.ReadSmiles(text, "").empty()) << text;
        for (const CMatchCase& row : queries) {
            SCOPED_TRACE(std::string(row.query) + " in " + text);
            CMolecule query("query", "query");
            ASSERT_TRUE(ReadQuery(query, row));
            const bool unpruned = UnprunedMatch(target, query);
            EXPECT_EQ(target.HasSubstructure(query.m_geometry, false), unpruned);
            found += unpruned ? 1 : 0;
        }
    }
    // Both answers occur, so the comparison tests something.
    EXPECT_GT(found, 10);
    EXPECT_LT(found, static_cast<int>(std::size(targets) * std::size(queries)) - 10);
}

} // namespace
