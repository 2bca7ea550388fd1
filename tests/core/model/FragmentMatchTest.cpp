/*
 * Checks substructure matching between small hand-built molecules: single patterns, queries of
 * several segments, and the bit sets of functional groups. Molecule turns tables of atoms and
 * bonds into a fragment with numbered segments, and a test then asks a target fragment to match a
 * pattern fragment. A match reports through CMatchResult and through the m_pPartner pointers it
 * sets on the atoms of both fragments, so both must stay alive while partners are compared. The
 * expected values name atoms by their index in the tables, so reordering a table changes what a
 * test means.
 */
#include "core/model/Fragment.h"

#include "core/model/Center.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {
// One row of a molecule table; the position of the row is the index that the bond pairs use.
struct CAtomSpec
{
    // Atomic number. A 1 together with a freeValence of 1 makes an open position of the pattern,
    // not a real hydrogen.
    int element;
    int freeValence;
};

// Atoms (positions along x) and single bonds, then segments numbered.
std::unique_ptr<CFragment> Molecule(const std::vector<CAtomSpec>& atoms,
                                    const std::vector<std::pair<int, int>>& bonds, int type = 1)
{
    // The returned pointer owns the fragment and, through it, the atoms, so a test has to hold it
    // for as long as it uses raw atom or partner pointers.
    auto pFragment = std::make_unique<CFragment>();
    double x = 0.0;
    for (const CAtomSpec& atom : atoms) {
        // Each atom lies 1.1 further along x with y at 0.3 of x, so no two coincide: atom 2 is at
        // (2.2, 0.66, 0).
        pFragment->AddAtom(atom.element, atom.element == 1 ? 1 : 4, atom.freeValence, x, 0.3 * x,
                           0.0);
        x += 1.1;
    }
    // Bonds come after all the atoms because they name them by position. One type serves the whole
    // molecule, so molecules that mix single and double bonds are built by hand in their tests.
    for (const auto& bond : bonds)
        pFragment->AddLinkByIndex(bond.first, bond.second, type);
    // Segments depend on the bonds, so they are numbered last.
    pFragment->RenumberSegments();
    return pFragment;
}

// Methanol in the order H, H, O, C, H, H, H: the oxygen is atom 2.
std::unique_ptr<CFragment> Methanol()
{
    return Molecule({{1, 0}, {1, 0}, {8, 0}, {6, 0}, {1, 0}, {1, 0}, {1, 0}},
                    {{1, 2}, {2, 3}, {3, 0}, {3, 4}, {3, 5}});
}

// An oxygen with two free valences: any O with two single bonds.
std::unique_ptr<CFragment> HydroxylPattern()
{
    return Molecule({{8, 0}, {1, 1}, {1, 1}}, {{0, 1}, {0, 2}});
}

// Looks at one side of a pairing only, so after a failed match it is called for the target and for
// the pattern. A fragment without atoms counts as clear.
bool AllPartnersClear(const CFragment& f)
{
    for (const auto& pAtom : f.m_atoms) {
        if (pAtom->m_pPartner)
            return false;
    }
    return true;
}

using MaskList = std::vector<std::unique_ptr<CFragment>>;

// 138 masks: the hydroxyl pattern at the given indices, empty ones elsewhere.
MaskList FillMasks(const std::vector<size_t>& hydroxylAt)
{
    // Indices must lie below kFunctionalGroupMaskCount, since the assignment below does not check
    // them. An empty list gives a full-length list of masks without atoms.
    MaskList masks;
    for (size_t i = 0; i < kFunctionalGroupMaskCount; ++i)
        masks.push_back(std::make_unique<CFragment>());
    for (size_t i : hydroxylAt)
        masks[i] = HydroxylPattern();
    return masks;
}
} // namespace

// A free valence stands for any neighbour reached over the same type of bond. The pattern carbon
// with four single bonds therefore fits an ethane carbon, whose neighbours are one carbon and
// three hydrogens. The two carbons of the ethene table share one double bond and nothing else, so
// neither has that profile.
TEST(CFragmentMatch, FreeValencePatternMatchesOnlyTheSameBondProfile)
{
    auto pMethyl =
        Molecule({{6, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    auto pEthane = Molecule({{6, 0}, {6, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
                            {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {1, 7}});
    auto pEthene = Molecule({{6, 0}, {6, 0}}, {{0, 1}}, 2);
    CMatchResult result;
    ASSERT_TRUE(pEthane->MatchPattern(*pMethyl, 0, 1, 0, result, false, 1, true));
    EXPECT_EQ(result.start, 0);
    // Partners are set in both directions, so either fragment can be walked to reach the other.
    EXPECT_EQ(pMethyl->m_atoms[0]->m_pPartner, pEthane->m_atoms[0].get());
    EXPECT_EQ(pEthane->m_atoms[0]->m_pPartner, pMethyl->m_atoms[0].get());
    EXPECT_FALSE(pEthene->MatchPattern(*pMethyl, 0, 1, 0, result, false, 1, true));
}

// The second argument is the target atom where the search begins, the third the number of the
// wanted occurrence, counted from 1, and the boolean after the result allows wrapping to the
// front. The start reported back is the target atom paired with the first pattern atom, here the
// oxygen at index 2.
TEST(CFragmentMatch, OccurrencesStartIndexAndWrap)
{
    auto pTarget = Methanol();
    auto pPattern = HydroxylPattern();
    CMatchResult result;
    ASSERT_TRUE(pTarget->MatchPattern(*pPattern, 0, 1, 0, result, false, 1, true));
    EXPECT_EQ(result.start, 2);
    EXPECT_EQ(result.counter, 1);

    // There is one oxygen, so a second occurrence cannot be found. The call before this one had
    // set partners on both fragments; finding them clear shows that a failed search also wipes
    // earlier pairings.
    EXPECT_FALSE(pTarget->MatchPattern(*pPattern, 0, 2, 0, result, false, 1, true));
    EXPECT_TRUE(AllPartnersClear(*pTarget));
    EXPECT_TRUE(AllPartnersClear(*pPattern));

    // The fives make the reset visible. Start 7 is one past the last of the seven atoms and is
    // refused even though wrapping is on.
    result = CMatchResult{5, 5, 5};
    EXPECT_FALSE(pTarget->MatchPattern(*pPattern, 7, 1, 0, result, true, 1, true));
    EXPECT_EQ(result.start, 0);
    EXPECT_EQ(result.counter, 0);
    EXPECT_EQ(result.signature, 0);

    // Atoms 5 and 6 are hydrogens, so a search from 5 reaches the oxygen at 2 only by wrapping
    // round.
    EXPECT_FALSE(pTarget->MatchPattern(*pPattern, 5, 1, 0, result, false, 1, true));
    ASSERT_TRUE(pTarget->MatchPattern(*pPattern, 5, 1, 0, result, true, 1, true));
    EXPECT_EQ(result.start, 2);
}

// In both targets each carbon has four single bonds, so the atoms alone cannot tell them apart.
// The difference is the bond between carbons 2 and 0 that closes the ring: propane's end carbons
// are not bonded, and the pattern's third bond finds no counterpart.
TEST(CFragmentMatch, RingPatternDoesNotMatchAChain)
{
    auto pRing = Molecule({{6, 0}, {6, 0}, {6, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
                          {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {2, 7}, {2, 8}});
    auto pPropane = Molecule(
        {{6, 0}, {6, 0}, {6, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
        {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}, {2, 9}, {2, 10}});
    auto pCyclopropane =
        Molecule({{6, 0}, {6, 0}, {6, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
                 {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {2, 7}, {2, 8}});
    CMatchResult result;
    EXPECT_FALSE(pPropane->MatchPattern(*pRing, 0, 1, 0, result, false, 1, true));
    EXPECT_TRUE(pCyclopropane->MatchPattern(*pRing, 0, 1, 0, result, false, 1, true));

    // The same atom set found from another start or order has the same signature.
    CMatchResult next;
    // Occurrence 2 is a different pairing of the same three ring carbons, so the signature has to
    // depend on which atoms are matched and not on the order in which they were found.
    ASSERT_TRUE(pCyclopropane->MatchPattern(*pRing, 0, 2, 0, next, false, 1, true));
    EXPECT_EQ(next.signature, result.signature);
}

// A target atom may serve one query segment only. Both hydroxyls of the query would need
// methanol's single oxygen, while the diol offers oxygens 0 and 2, so query atom 0 takes the first
// and query atom 3 the second.
TEST(CFragmentMatch, QuerySegmentsNeedDisjointAtoms)
{
    // Two hydroxyl segments.
    auto pQuery = Molecule({{8, 0}, {1, 1}, {1, 1}, {8, 0}, {1, 1}, {1, 1}},
                           {{0, 1}, {0, 2}, {3, 4}, {3, 5}});
    ASSERT_EQ(pQuery->m_numberOfSegments, 2);
    auto pMethanol = Methanol();
    EXPECT_FALSE(pMethanol->MatchQuery(*pQuery, false));

    auto pDiol = Molecule({{8, 0}, {6, 0}, {8, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
                          {{0, 1}, {1, 2}, {0, 3}, {2, 4}, {1, 5}, {1, 6}});
    ASSERT_TRUE(pDiol->MatchQuery(*pQuery, false));
    EXPECT_EQ(pQuery->m_atoms[0]->m_pPartner, pDiol->m_atoms[0].get());
    EXPECT_EQ(pQuery->m_atoms[3]->m_pPartner, pDiol->m_atoms[2].get());
    EXPECT_TRUE(pDiol->MatchQuery(*pQuery, true)); // no arrows on either side
}

// The 138 masks are split over three result words: masks 0 to 57 give bits 0 to 57 of set 0, masks
// 58 to 121 give bits 0 to 63 of set 1, and masks 122 to 137 give bits 0 to 15 of set 2. The
// hydroxyl pattern sits at both ends of each range, so a boundary that shifts by one changes an
// expected bit.
TEST(CFragmentMatch, FunctionalGroupSets)
{
    const MaskList masks = FillMasks({0, 57, 58, 121, 122, 137});
    auto pMethanol = Methanol();
    auto pChloro = Molecule({{6, 0}, {17, 0}}, {{0, 1}});
    auto pBromo = Molecule({{6, 0}, {35, 0}}, {{0, 1}});
    auto pHydrocarbon = Molecule({{6, 0}, {6, 0}, {1, 0}}, {{0, 1}, {1, 2}});
    auto pZeroType = Molecule({{6, 0}, {6, 0}}, {{0, 1}}, 0);

    EXPECT_EQ(pMethanol->GetFunctionalGroups(0, masks), (1ULL << 0) | (1ULL << 57) | (1ULL << 60));
    EXPECT_EQ(pMethanol->GetFunctionalGroups(1, masks), (1ULL << 0) | (1ULL << 63));
    EXPECT_EQ(pMethanol->GetFunctionalGroups(2, masks), (1ULL << 0) | (1ULL << 15));
    // Set 3 has no masks behind it and gives an empty word.
    EXPECT_EQ(pMethanol->GetFunctionalGroups(3, masks), 0u);
    // Bits 60, 62 and 63 of set 0 lie above its last mask bit and come from the molecule itself:
    // methanol sets 60, the chlorine compound 62 and the bromine compound 63, while the plain
    // hydrocarbon sets none.
    EXPECT_EQ(pChloro->GetFunctionalGroups(0, masks), 1ULL << 62);
    EXPECT_EQ(pBromo->GetFunctionalGroups(0, masks), 1ULL << 63);
    EXPECT_EQ(pHydrocarbon->GetFunctionalGroups(0, masks), 0u);
    // A bond of type 0 is reported in bit 16 of set 2, the first bit after that set's sixteen
    // masks.
    EXPECT_EQ(pZeroType->GetFunctionalGroups(2, masks), 1ULL << 16);
}

// One extra mask makes 139. The expected text is the asserted condition itself, so renaming the
// variable in that assertion breaks this test.
TEST(CFragmentMatchDeathTest, MaskListOfAnotherSizeIsAnAssertion)
{
    MaskList masks = FillMasks({});
    masks.push_back(std::make_unique<CFragment>());
    auto pMethanol = Methanol();
    EXPECT_DEATH(pMethanol->GetFunctionalGroups(0, masks), "numberOfMasks == 138");
}

// One shared pointer at any position is enough, and an empty list intersects nothing.
TEST(CFragmentMatch, AtomListsIntersect)
{
    auto pF = Methanol();
    CCenter* pA = pF->m_atoms[0].get();
    CCenter* pB = pF->m_atoms[1].get();
    CCenter* pC = pF->m_atoms[2].get();
    EXPECT_TRUE(CFragment::AtomListsIntersect({pA, pB}, {pC, pB}));
    EXPECT_FALSE(CFragment::AtomListsIntersect({pA, pB}, {pC}));
    EXPECT_FALSE(CFragment::AtomListsIntersect({}, {pC}));
}

// Neighbours pair only over bonds of equal type, in whatever order the bonds are listed. Pairing
// them in list order would give pattern atom 1 the benzene atom 5, across a single bond where the
// pattern has a double one.
TEST(CFragmentMatch, PairedNeighboursNeedTheSameBondType)
{
    // Butadiene C1=C2-C3=C4 with free valences against Kekulé benzene whose
    // atom 0 lists its single bond (to atom 5) first: C2 must pair with atom 1.
    auto pPattern = std::make_unique<CFragment>();
    for (int i = 0; i < 4; ++i)
        pPattern->AddAtom(6, 3, 0, 1.4 * i, 0.0, 0.0);
    pPattern->AddLinkByIndex(0, 1, 2);
    pPattern->AddLinkByIndex(1, 2, 1);
    pPattern->AddLinkByIndex(2, 3, 2);
    // End carbons get two free valences and inner ones one, so each pattern carbon has one double
    // and two single bonds, the same profile as a benzene carbon with its hydrogen.
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < (i == 0 || i == 3 ? 2 : 1); ++k) {
            CCenter* pFree = pPattern->AddAtom(1, 1, 1, 1.4 * i, 1.0 + k, 0.0);
            pPattern->AddLink(pPattern->m_atoms[i].get(), pFree, 1);
        }
    }
    pPattern->RenumberSegments();

    auto pBenzene = std::make_unique<CFragment>();
    // The angle step of 1.047 radians is about 60 degrees, which puts the carbons on a regular
    // hexagon.
    for (int i = 0; i < 6; ++i)
        pBenzene->AddAtom(6, 3, 0, 1.4 * std::cos(i * 1.047), 1.4 * std::sin(i * 1.047), 0.0);
    // Added first so that it heads atom 0's bond list. The loop then makes 0-1, 2-3 and 4-5 double
    // and 1-2 and 3-4 single, which alternates all the way round.
    pBenzene->AddLinkByIndex(5, 0, 1);
    for (int i = 0; i < 5; ++i)
        pBenzene->AddLinkByIndex(i, i + 1, i % 2 == 0 ? 2 : 1);
    for (int i = 0; i < 6; ++i) {
        CCenter* pH =
            pBenzene->AddAtom(1, 1, 0, 2.4 * std::cos(i * 1.047), 2.4 * std::sin(i * 1.047), 0.0);
        pBenzene->AddLink(pBenzene->m_atoms[i].get(), pH, 1);
    }
    pBenzene->RenumberSegments();

    CMatchResult result;
    ASSERT_TRUE(pBenzene->MatchPattern(*pPattern, 0, 1, 0, result, false, 1, true));
    EXPECT_EQ(pPattern->m_atoms[0]->m_pPartner, pBenzene->m_atoms[0].get());
    EXPECT_EQ(pPattern->m_atoms[1]->m_pPartner, pBenzene->m_atoms[1].get());
    EXPECT_EQ(pPattern->m_atoms[2]->m_pPartner, pBenzene->m_atoms[2].get());
}

// Atoms may pair only if their parents pair as well, so a centroid of two carbons cannot stand in
// for a centroid of one.
TEST(CFragmentMatch, PairedParentsMustAgree)
{
    // Ethane-like A-B with a centroid of A and B listed before a centroid of
    // A alone; the pattern's centroid belongs to its first carbon only.
    auto ethane = [](CFragment& f) {
        for (int i = 0; i < 2; ++i)
            f.AddAtom(6, 4, 0, 1.5 * i, 0.0, 0.0);
        f.AddLinkByIndex(0, 1, 1);
        // Integer division shares out the hydrogens: 0 to 2 go to carbon 0 and 3 to 5 to carbon 1,
        // so i = 4 sits at x = 1.5, y = 2.
        for (int i = 0; i < 6; ++i) {
            CCenter* pH = f.AddAtom(1, 1, 0, 1.5 * (i / 3), 1.0 + i % 3, 0.0);
            f.AddLink(f.m_atoms[i / 3].get(), pH, 1);
        }
    };
    CFragment pattern;
    ethane(pattern);
    // Atoms 2 to 7 are the hydrogens, added after the two carbons; as free valences they leave the
    // pattern's own centroid to decide the match.
    for (int i = 2; i < 8; ++i)
        pattern.m_atoms[i]->m_freeValence = 1;
    CCenter* pX = pattern.AddAtom(0, 7, 0, 0.0, 0.0, 0.0);
    pattern.m_atoms[0]->AddChild(pX);
    pattern.RenumberSegments();

    CFragment target;
    ethane(target);
    // Attached to carbon 0 before pOwn, so a walk through the children in order meets the
    // unsuitable candidate first.
    CCenter* pBoth = target.AddAtom(0, 7, 0, 0.0, 0.0, 0.0);
    CCenter* pOwn = target.AddAtom(0, 7, 0, 0.0, 0.0, 0.0);
    target.m_atoms[0]->AddChild(pBoth);
    target.m_atoms[1]->AddChild(pBoth);
    target.m_atoms[0]->AddChild(pOwn);

    CMatchResult result;
    ASSERT_TRUE(target.MatchPattern(pattern, 0, 1, 0, result, false, 1, true));
    EXPECT_EQ(pX->m_pPartner, pOwn);
}

// Pattern matching counts every pairing (the search's pruning of
// interchangeable atoms stays out of it): the occurrences of a methyl
// pattern, a carbon with three hydrogens and one free valence, walked with
// the free valence skipped (any fourth neighbour) or on the walk (one that is
// not a hydrogen).
TEST(CFragmentMatch, OccurrencesCountEveryPairingOfHydrogens)
{
    const auto methyl = [] {
        return Molecule({{6, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    };
    const auto methane = [] {
        return Molecule({{6, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    };
    const auto ethane = [] {
        return Molecule({{6, 0}, {6, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
                        {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {1, 7}});
    };
    const auto chloromethane = [] {
        return Molecule({{6, 0}, {17, 0}, {1, 0}, {1, 0}, {1, 0}},
                        {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
    };
    const auto propane = [] {
        return Molecule(
            {{6, 0},
             {6, 0},
             {6, 0},
             {1, 0},
             {1, 0},
             {1, 0},
             {1, 0},
             {1, 0},
             {1, 0},
             {1, 0},
             {1, 0}},
            {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}, {2, 9}, {2, 10}});
    };
    struct CCase
    {
        const char* name;
        // The lambdas capture nothing, so the unary plus in the table can turn each into this
        // plain function pointer.
        std::unique_ptr<CFragment> (*make)();
        bool skipFreeValences;
        int occurrences;
    };
    // With the free valence on the walk it needs a neighbour other than hydrogen, which methane
    // lacks, hence 0. A carbon with exactly three hydrogens gives 3! = 6 pairings either way: one
    // such carbon in chloromethane, two in ethane and propane.
    const CCase cases[] = {
        {"methane, free valence skipped", +methane, true, 24}, // 4 x 3 x 2 orders
        {"methane, free valence walked", +methane, false, 0},
        {"ethane, skipped", +ethane, true, 12}, // 2 carbons x 3! orders
        {"ethane, walked", +ethane, false, 12},
        {"chloromethane, skipped", +chloromethane, true, 6},
        {"chloromethane, walked", +chloromethane, false, 6},
        {"propane, skipped", +propane, true, 12}, // the CH2 has too few hydrogens
        {"propane, walked", +propane, false, 12},
    };
    for (const CCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto pTarget = row.make();
        auto pPattern = methyl();
        int found = 0;
        CMatchResult result;
        // Each round resumes at the atom just found and asks for the next pairing there. The
        // counter has to restart with each new atom: after ethane's six pairings at carbon 0 the
        // next hit is start 1, counter 1. The limit of 100, well above the largest expected 24,
        // ends a search that fails to advance.
        for (int start = 0, occurrence = 1;
             pTarget->MatchPattern(*pPattern, start, occurrence, 0, result, false, 1,
                                   row.skipFreeValences) &&
             found <= 100;
             start = result.start, occurrence = result.counter + 1)
            ++found;
        EXPECT_EQ(found, row.occurrences);
    }
}
