/*
 * Steps through the tautomers of small molecules read from SMILES and checks which hydrogens and
 * double bonds have moved. Start keeps its own copy of the structure and returns two to the power
 * of the number of acceptors. Next and Previous build their result from that copy into the
 * fragment they are given and return its position. A position has one bit per donor in the upper
 * 32 bits and one per acceptor in the lower 32; zero is the start structure, which ends a round in
 * either direction. The helpers find atoms by element, because a step replaces the entities and
 * old pointers do not carry over.
 */
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"
#include "core/tools/TautomerEnumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The bit of the first donor. kDonor1 | 1 moves a hydrogen from the first donor to the first
// acceptor; (kDonor1 << 1) | 1 takes it from the second donor.
constexpr uint64_t kDonor1 = uint64_t{1} << 32;

// Has to return void, because gtest's ASSERT macros expand to a plain return.
void Read(CFragment& fragment, const std::string& smiles)
{
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(fragment, smiles), 0) << smiles;
    ASSERT_TRUE(reader.m_error.empty()) << reader.m_error;
}

// The types come in the order of the links, so two equal lists also mean that this order was kept.
std::vector<int> BondTypes(const CFragment& fragment)
{
    std::vector<int> types;
    for (const auto& pLink : fragment.m_links)
        types.push_back(pLink->m_bondType);
    return types;
}

// The atom still belongs to the fragment. The pointer must not be used after a step has rebuilt
// that fragment, and it is null if the element does not occur.
CCenter* FirstOfElement(const CFragment& fragment, int element)
{
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element == element)
            return pAtom.get();
    return nullptr;
}

std::vector<CCenter*> OfElement(const CFragment& fragment, int element)
{
    std::vector<CCenter*> atoms;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element == element)
            atoms.push_back(pAtom.get());
    return atoms;
}

// Counts hydrogens that are atoms of their own in the fragment.
int HydrogensOn(const CCenter& atom)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    return static_cast<int>(std::count_if(neighbors.begin(), neighbors.end(),
                                          [](const CCenter* p) { return p->m_element == 1; }));
}

std::string Smiles(CFragment& fragment)
{
    std::string smiles;
    std::string arrows;
    CSmilesWriter().WriteSmiles(fragment, smiles, arrows);
    return smiles;
}

// The name of the atom's first hydrogen and of the bond to it.
std::pair<std::string, std::string> FirstHydrogen(const CCenter& atom)
{
    // Neighbour and bond are looked up with the same index, so the two names belong together.
    // Without a hydrogen both names are empty.
    for (size_t i = 0; i < atom.NumberOfChildren(); ++i) {
        const CCenter* pOther = atom.Neighbor(static_cast<int>(i));
        if (pOther && pOther->m_element == 1)
            return {pOther->m_name, atom.Children()[i]->m_name};
    }
    return {};
}

} // namespace

TEST(TautomerEnumerator, AcetamideHasOneTautomerWithTheHydrogenMovedToOxygen)
{
    CFragment acetamide;
    Read(acetamide, "CC(N)=O");
    const auto moved = FirstHydrogen(*FirstOfElement(acetamide, 7));
    ASSERT_FALSE(moved.first.empty());
    const std::vector<int> baseTypes = BondTypes(acetamide);

    CTautomerEnumerator enumerator;
    // One acceptor, the oxygen, gives 2 to the power of 1.
    EXPECT_EQ(enumerator.Start(acetamide), 2u);
    CFragment tautomer;
    EXPECT_EQ(enumerator.Next(tautomer), kDonor1 | 1);
    EXPECT_EQ(enumerator.Position(), kDonor1 | 1);
    ASSERT_EQ(tautomer.m_atoms.size(), acetamide.m_atoms.size());
    CCenter* pO = FirstOfElement(tautomer, 8);
    CCenter* pN = FirstOfElement(tautomer, 7);
    std::vector<CCenter*> oxygenSide;
    pO->GetNeighbors(oxygenSide);
    CCenter* pCarbonyl = nullptr;
    for (CCenter* pAtom : oxygenSide)
        if (pAtom->m_element == 6)
            pCarbonyl = pAtom;
    ASSERT_NE(pCarbonyl, nullptr);
    // The double bond has changed sides from C=O to C=N, and one of the two hydrogens on the
    // nitrogen has gone to the oxygen.
    EXPECT_EQ(pO->LinkTypeTo(pCarbonyl), CLink::kSingle);
    EXPECT_EQ(pN->LinkTypeTo(pCarbonyl), CLink::kDouble);
    EXPECT_EQ(HydrogensOn(*pO), 1);
    EXPECT_EQ(HydrogensOn(*pN), 1);
    // The hydrogen and its bond keep their names when they move, so it is the first hydrogen of
    // the nitrogen and not a new one.
    EXPECT_EQ(FirstHydrogen(*pO), moved);

    // The next step comes back to the molecule itself.
    EXPECT_EQ(enumerator.Next(tautomer), 0u);
    EXPECT_EQ(enumerator.Position(), 0u);
    EXPECT_EQ(BondTypes(tautomer), baseTypes);
    EXPECT_EQ(HydrogensOn(*FirstOfElement(tautomer, 7)), 2);
    EXPECT_EQ(Smiles(tautomer), Smiles(acetamide));

    // Backwards the same tautomer, then the molecule again.
    EXPECT_EQ(enumerator.Previous(tautomer), kDonor1 | 1);
    EXPECT_EQ(HydrogensOn(*FirstOfElement(tautomer, 8)), 1);
    EXPECT_EQ(enumerator.Previous(tautomer), 0u);
    EXPECT_EQ(BondTypes(tautomer), baseTypes);
}

TEST(TautomerEnumerator, DonorsOrAcceptorsAloneGiveNoTautomer)
{
    // An alcohol, a ketone, a tertiary amine and a phenol: none has a donor and an acceptor that
    // can exchange a hydrogen.
    for (const char* smiles : {"CCO", "CC(C)=O", "CN(C)C", "c1ccccc1O"}) {
        SCOPED_TRACE(smiles);
        CFragment fragment;
        Read(fragment, smiles);
        const std::vector<int> types = BondTypes(fragment);
        EXPECT_FALSE(CTautomerEnumerator().HasTautomers(fragment));
        EXPECT_EQ(BondTypes(fragment), types);

        CTautomerEnumerator enumerator;
        enumerator.Start(fragment);
        CFragment out;
        // Zero comes back at once, but the output is still filled with the start structure, as the
        // atom count shows.
        EXPECT_EQ(enumerator.Next(out), 0u);
        EXPECT_EQ(out.m_atoms.size(), fragment.m_atoms.size());
        EXPECT_EQ(enumerator.Previous(out), 0u);
        EXPECT_EQ(enumerator.Position(), 0u);
        EXPECT_EQ(out.m_atoms.size(), fragment.m_atoms.size());
    }
}

TEST(TautomerEnumerator, HasTautomersLeavesEveryBondTypeAsItWas)
{
    struct Case
    {
        const char* smiles;
        bool expected;
    };
    // The amides and the ring lactam can shift a hydrogen to their oxygen, and imidazole to its
    // other nitrogen. Pyrrole has no acceptor, and the last ketone has no donor.
    const Case cases[] = {{"CC(=O)Nc1ccccc1", true},
                          {"NC(=O)c1ccccc1", true},
                          {"O=C1C=CC=CN1", true},
                          {"Cc1c[nH]cn1", true},
                          {"c1cc[nH]c1", false},
                          {"CC(=O)Cc1ccccc1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        CFragment fragment;
        Read(fragment, c.smiles);
        const std::vector<int> types = BondTypes(fragment);
        // The fragment itself is passed in, so any bond types changed during the search have to be
        // put back.
        EXPECT_EQ(CTautomerEnumerator().HasTautomers(fragment), c.expected);
        EXPECT_EQ(BondTypes(fragment), types);
    }
}

// Malonamide written so that the first donor belongs to the second
// acceptor: its doubly shifted tautomer needs the crossed pairing.
TEST(TautomerEnumerator, ACrossedPairingIsReachedOnlyBackwards)
{
    CFragment malonamide;
    Read(malonamide, "NC(CC(=O)N)=O");
    CTautomerEnumerator enumerator;
    enumerator.Start(malonamide);
    std::vector<uint64_t> forward;
    CFragment out;
    // The bound of ten keeps a stepping error from looping forever; a full round needs at most
    // four steps.
    for (int step = 0; step < 10; ++step) {
        forward.push_back(enumerator.Next(out));
        if (forward.back() == 0)
            break;
    }
    // Donor 1 goes with acceptor 2 and donor 2 with acceptor 1. Going forwards, the round ends
    // after these two single shifts.
    EXPECT_EQ(forward, (std::vector<uint64_t>{kDonor1 | 2, (kDonor1 << 1) | 1, 0}));

    std::vector<uint64_t> backward;
    for (int step = 0; step < 10; ++step) {
        backward.push_back(enumerator.Previous(out));
        // The first step back gives the double shift, in which both oxygens have taken up a
        // hydrogen.
        if (step == 0) {
            for (CCenter* pOxygen : OfElement(out, 8))
                EXPECT_EQ(HydrogensOn(*pOxygen), 1);
        }
        if (backward.back() == 0)
            break;
    }
    // 3 * kDonor1 | 3 has both donors and both acceptors set. After it come the single shifts in
    // the reverse of the forward order.
    EXPECT_EQ(backward,
              (std::vector<uint64_t>{3 * kDonor1 | 3, (kDonor1 << 1) | 1, kDonor1 | 2, 0}));
}

// Three amide groups, each of whose donor pairs only with its own acceptor:
// every subset of the groups is one tautomer, forwards in increasing order
// of the subsets and backwards in decreasing order.
TEST(TautomerEnumerator, IndependentGroupsAreSteppedThroughInPatternOrder)
{
    CFragment fragment;
    Read(fragment, "NC(=O)CNC(=O)CNC(=O)C");
    CTautomerEnumerator enumerator;
    EXPECT_EQ(enumerator.Start(fragment), 8u);
    std::vector<uint64_t> expected;
    // The same bits on both sides, because each donor goes with its own acceptor. Subset 5, the
    // first and third group, is 5 * kDonor1 | 5.
    for (uint64_t subset = 1; subset < 8; ++subset)
        expected.push_back(subset * kDonor1 | subset);
    expected.push_back(0);
    CFragment out;
    std::vector<uint64_t> forward;
    for (size_t step = 0; step < expected.size(); ++step)
        forward.push_back(enumerator.Next(out));
    EXPECT_EQ(forward, expected);

    std::vector<uint64_t> backward;
    for (size_t step = 0; step < expected.size(); ++step)
        backward.push_back(enumerator.Previous(out));
    // Skips the closing zero and turns the rest round to 7, 6, ... 1; the zero then goes back to
    // the end.
    std::vector<uint64_t> reversed(expected.rbegin() + 1, expected.rend());
    reversed.push_back(0);
    EXPECT_EQ(backward, reversed);
    EXPECT_FALSE(enumerator.TooManySites());
}

TEST(TautomerEnumerator, PermutationsFollowTheFactorialNumberSystem)
{
    // The permutations in lexicographic order. For k = 3 = 1 * 2! + 1 * 1! the digits are 1 and 1:
    // take index 1 of {0, 1, 2}, which is 1, then index 1 of {0, 2}, which is 2, and 0 is left.
    const std::vector<std::vector<int>> ofThree = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                                   {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (size_t k = 0; k < ofThree.size(); ++k) {
        std::vector<int> values(3);
        CTautomerEnumerator::PermutationOf(k, values.data(), 3);
        EXPECT_EQ(values, ofThree[k]) << k;
    }
    for (int n : {1, 2, 4, 5}) {
        std::vector<int> values(static_cast<size_t>(n));
        CTautomerEnumerator::PermutationOf(0, values.data(), n);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(values[static_cast<size_t>(k)], k);
        // The last number, n! - 1, gives the values in descending order.
        CTautomerEnumerator::PermutationOf(CTautomerEnumerator::Factorial(n) - 1, values.data(), n);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(values[static_cast<size_t>(k)], n - 1 - k);
    }
    EXPECT_EQ(CTautomerEnumerator::Factorial(0), 1u);
    EXPECT_EQ(CTautomerEnumerator::Factorial(1), 1u);
    EXPECT_EQ(CTautomerEnumerator::Factorial(5), 120u);
    // The largest factorial that fits in 64 bits. Beyond it the result must stop at the maximum
    // and not wrap round to a small number.
    EXPECT_EQ(CTautomerEnumerator::Factorial(20), 2432902008176640000u);
    EXPECT_EQ(CTautomerEnumerator::Factorial(32), UINT64_MAX);
    EXPECT_EQ(CTautomerEnumerator::BitCount(0), 0);
    EXPECT_EQ(CTautomerEnumerator::BitCount(0x80000001u), 2);
    EXPECT_EQ(CTautomerEnumerator::BitCount(0xFFFFFFFFu), 32);
}

TEST(TautomerEnumerator, TautomersKeepTheKekuleBondsOfTheStart)
{
    CFragment fragment;
    Read(fragment, "CC(=O)Nc1ccccc1");
    std::vector<std::string> ringAtoms;
    std::vector<std::string> ringBonds;
    // CountLinksOfTypes takes a mask with one bit per bond type, hence the shift.
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->CountLinksOfTypes(1 << CLink::kAromatic) > 0)
            ringAtoms.push_back(pAtom->m_name);
    for (const auto& pLink : fragment.m_links)
        if (pLink->m_bondType == CLink::kAromatic)
            ringBonds.push_back(pLink->m_name);
    ASSERT_EQ(ringAtoms.size(), 6u);
    ASSERT_EQ(ringBonds.size(), 6u);

    CTautomerEnumerator enumerator;
    enumerator.Start(fragment);
    // Refers to the enumerator's own copy, in which the aromatic bonds are already single and
    // double.
    const CFragment& base = *enumerator.StartFragment();
    for (const auto& pLink : base.m_links)
        EXPECT_NE(pLink->m_bondType, CLink::kAromatic) << pLink->m_name;
    for (const std::string& name : ringAtoms) {
        const auto* pAtom = static_cast<const CCenter*>(base.FindEntity(name));
        ASSERT_NE(pAtom, nullptr);
        // In a benzene ring with alternating bonds each atom has exactly one double bond.
        EXPECT_EQ(pAtom->CountLinksOfTypes(1 << CLink::kDouble), 1) << name;
    }

    CFragment tautomer;
    ASSERT_NE(enumerator.Next(tautomer), 0u);
    // The step makes new entities, so the bonds are matched by name. The ring takes no part in the
    // amide's shift and must keep the same alternation as the start.
    for (const std::string& name : ringBonds) {
        const auto* pLink = static_cast<const CLink*>(tautomer.FindEntity(name));
        const auto* pBase = static_cast<const CLink*>(base.FindEntity(name));
        ASSERT_NE(pLink, nullptr);
        ASSERT_NE(pBase, nullptr);
        EXPECT_EQ(pLink->m_bondType, pBase->m_bondType) << name;
        EXPECT_NE(pLink->m_bondType, CLink::kAromatic) << name;
    }
}

// Aromatic rings with NH or O: the saturated atom keeps its single bonds,
// so the ring's other nitrogen is an acceptor and the NH a donor.
TEST(TautomerEnumerator, AnAromaticNHKeepsItsSingleBonds)
{
    for (const char* smiles : {"Cc1c[nH]cn1", "c1cc[nH]c1", "c1ccoc1", "c1ccc2[nH]ncc2c1"}) {
        SCOPED_TRACE(smiles);
        CFragment fragment;
        Read(fragment, smiles);
        CTautomerEnumerator enumerator;
        enumerator.Start(fragment);
        for (const auto& pAtom : enumerator.StartFragment()->m_atoms) {
            const int bonds = pAtom->CountLinksOfTypes(255);
            // A nitrogen with three bonds or an oxygen with two has no valence left for a double
            // bond, so all of its bonds must be single.
            if ((pAtom->m_element == 7 && bonds == 3) || (pAtom->m_element == 8 && bonds == 2)) {
                EXPECT_EQ(pAtom->CountLinksOfTypes(1 << CLink::kSingle), bonds) << pAtom->m_name;
            }
            const auto* pOriginal = static_cast<const CCenter*>(fragment.FindEntity(pAtom->m_name));
            ASSERT_NE(pOriginal, nullptr);
            // The ring carbons, on the other hand, need one double bond each, or the conversion
            // has left an atom unsatisfied.
            if (pAtom->m_element == 6 && pOriginal->CountLinksOfTypes(1 << CLink::kAromatic) > 0) {
                EXPECT_EQ(pAtom->CountLinksOfTypes(1 << CLink::kDouble), 1) << pAtom->m_name;
            }
        }
    }
    CFragment imidazole;
    Read(imidazole, "Cc1c[nH]cn1");
    CTautomerEnumerator enumerator;
    enumerator.Start(imidazole);
    CFragment tautomer;
    EXPECT_EQ(enumerator.Next(tautomer), kDonor1 | 1);
    std::vector<CCenter*> nitrogens = OfElement(tautomer, 7);
    ASSERT_EQ(nitrogens.size(), 2u);
    // One hydrogen over both nitrogens: it has moved and was not duplicated or lost. The next
    // check compares the first nitrogen before and after, which must have gained or given up the
    // hydrogen.
    EXPECT_EQ(HydrogensOn(*nitrogens[0]) + HydrogensOn(*nitrogens[1]), 1);
    EXPECT_NE(HydrogensOn(*nitrogens[0]), HydrogensOn(*FirstOfElement(imidazole, 7)));
}

TEST(TautomerEnumerator, StepsComeFromTheStructureAsItWasAtTheStart)
{
    CGeometry geometry;
    Read(geometry, "CC(N)=O");
    const size_t atoms = geometry.m_atoms.size();
    CTautomerEnumerator enumerator;
    // Never started, a step has nothing to build and leaves the structure.
    EXPECT_EQ(enumerator.Next(geometry), 0u);
    EXPECT_EQ(enumerator.Previous(geometry), 0u);
    EXPECT_EQ(geometry.m_atoms.size(), atoms);
    enumerator.Start(geometry);
    // Changes the structure after Start in four ways: an extra atom, another element, a pick and a
    // selected bond. The step must undo them all, since it builds from the copy.
    geometry.AddNamedAtom("Xe1", 54, 1, 0, 5.0, 5.0, 5.0);
    geometry.m_atoms[0]->m_element = 14;
    geometry.m_stack.Push(geometry.m_atoms[1].get());
    geometry.m_pSelectedLink = geometry.m_links[0].get();

    // The output is the very structure that was passed to Start, which works because the
    // enumerator does not read from it again.
    EXPECT_EQ(enumerator.Next(geometry), kDonor1 | 1);
    EXPECT_EQ(geometry.m_atoms.size(), atoms);
    EXPECT_EQ(geometry.FindEntity("Xe1"), nullptr);
    EXPECT_EQ(geometry.m_atoms[0]->m_element, 6);
    // The picks and the selected bond belonged to the replaced entities.
    EXPECT_EQ(geometry.m_stack.Count(), 0);
    EXPECT_EQ(geometry.m_pSelectedLink, nullptr);
    for (const auto& pAtom : geometry.m_atoms)
        EXPECT_EQ(pAtom->m_pick, 0);
    EXPECT_EQ(HydrogensOn(*FirstOfElement(geometry, 8)), 1);
}

// Thirty-two ketone groups and an alcohol, none able to exchange a
// hydrogen: the acceptor limit needs 33 bits, and a step still ends.
TEST(TautomerEnumerator, ThirtyTwoAcceptorsAreHeld)
{
    std::string smiles = "O";
    for (int k = 0; k < 32; ++k)
        smiles += "CC(=O)";
    smiles += "C";
    CFragment fragment;
    Read(fragment, smiles);
    CTautomerEnumerator enumerator;
    // 2 to the power of 32 is one more than a 32-bit number can hold, so the limit has to be 64
    // bits wide.
    EXPECT_EQ(enumerator.Start(fragment), uint64_t{1} << 32);
    CFragment out;
    // The single donor can only be paired with one acceptor at a time, which leaves few
    // combinations to try before the round ends.
    EXPECT_EQ(enumerator.Next(out), 0u);
    EXPECT_EQ(enumerator.Previous(out), 0u);
    EXPECT_FALSE(enumerator.TooManySites());
    EXPECT_EQ(out.m_atoms.size(), fragment.m_atoms.size());
}

// Sixteen alcohol and sixteen ketone groups that cannot exchange a
// hydrogen: a step would try every pair of equal-sized site sets and runs
// into the bound instead.
TEST(TautomerEnumerator, AStepPastTheBoundGivesTheStartAndSaysSo)
{
    std::string smiles;
    for (int k = 0; k < 16; ++k)
        smiles += "CC(O)CC(=O)";
    smiles += "C";
    CFragment fragment;
    Read(fragment, smiles);
    CTautomerEnumerator enumerator;
    // Sixteen donors and sixteen acceptors have 601080390 pairs of equal-sized subsets, the
    // binomial coefficient of 32 over 16.
    EXPECT_EQ(enumerator.Start(fragment), uint64_t{1} << 16);
    CStatusMessage status;
    // Asked before any step, the status is the ordinary one; the flag can only be set by a step
    // that runs into the bound.
    TautomerStatus(enumerator, status);
    EXPECT_EQ(status.m_info, "Tautomers ");

    CFragment out;
    // Zero alone looks like the normal end of a round, so TooManySites is what tells the two
    // apart.
    EXPECT_EQ(enumerator.Next(out), 0u);
    EXPECT_TRUE(enumerator.TooManySites());
    EXPECT_EQ(enumerator.Position(), 0u);
    EXPECT_EQ(out.m_atoms.size(), fragment.m_atoms.size());
    TautomerStatus(enumerator, status);
    EXPECT_EQ(status.m_text, "Tautomer Finder.");
    EXPECT_EQ(status.m_info, "Too many tautomer sites.");
    EXPECT_EQ(status.m_type, CStatusMessage::kTypeTautomer);

    EXPECT_EQ(enumerator.Previous(out), 0u);
    EXPECT_TRUE(enumerator.TooManySites());
    // The search for a first tautomer also gives up at the bound and answers false.
    EXPECT_FALSE(CTautomerEnumerator().HasTautomers(fragment));
    // A new Start clears the flag, even for the same structure.
    enumerator.Start(fragment);
    EXPECT_FALSE(enumerator.TooManySites());
}
