/*
 * Builds small molecules in memory and checks what a CFragment does with them: naming, lookup,
 * copying, removal, arrows, counts and bulk updates. The fragment's lists own the entities through
 * unique_ptr, while the entities refer to each other by plain parent and child pointers, so many
 * checks compare addresses to see that a link stays inside the right fragment. Removal takes two
 * steps, Delete on an entity and then PurgeDeleted on the fragment, which answers a bit for each
 * list it changed. The tests share no state; each one makes its own fragments, often through the
 * helpers that add water, a capped ethane or a ring.
 */
#include "core/model/Fragment.h"

#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Cycle.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Water: O0, H1, H2 with two single bonds.
void BuildWater(CFragment& fragment)
{
    // The third argument is 0 for all three atoms, so these hydrogens are ordinary atoms and not
    // free valences. The attachment tests rely on that.
    CCenter* pO = fragment.AddAtom(8, 4, 0, 0, 0, 0);
    CCenter* pH1 = fragment.AddAtom(1, 1, 0, 0.96, 0, 0);
    CCenter* pH2 = fragment.AddAtom(1, 1, 0, -0.24, 0.93, 0);
    fragment.AddLink(pO, pH1, 1);
    fragment.AddLink(pO, pH2, 1);
}

// Ethane-like C-C with a free valence on each carbon; the C-C bond comes first.
void BuildCappedEthane(CFragment& fragment)
{
    CCenter* pC1 = fragment.AddAtom(6, 4, 0, 0, 0, 0);
    CCenter* pC2 = fragment.AddAtom(6, 4, 0, 1.54, 0, 0);
    // The third argument, 1, makes these hydrogens free valences. Tests rely on the resulting
    // order: atoms C0, C1, H2, H3 and links Bond0, Up, Down.
    CCenter* pH1 = fragment.AddAtom(1, 1, 1, -1.0, 0, 0);
    CCenter* pH2 = fragment.AddAtom(1, 1, 1, 2.54, 0, 0);
    fragment.AddLink(pC1, pC2, 1);
    fragment.AddLink(pC1, pH1, 1)->m_name = "Up";
    fragment.AddLink(pC2, pH2, 1)->m_name = "Down";
}

// Names in list order, because the order is what the attachment tests check: the link at the front
// is the attachment.
std::vector<std::string> LinkNames(const CFragment& fragment)
{
    std::vector<std::string> names;
    for (const auto& pLink : fragment.m_links)
        names.push_back(pLink->m_name);
    return names;
}

} // namespace

// Atoms and bonds are numbered from their list index, starting at 0, while features and arrows
// count from 1.
TEST(CFragmentNames, AddOperationsNameByIndexOrCount)
{
    CFragment fragment;
    CCenter* pC = fragment.AddAtom(6, 4, 0, 0, 0, 0);
    CCenter* pO = fragment.AddAtom(8, 4, 0, 1.2, 0, 0);
    EXPECT_EQ(pC->m_name, "C0");
    EXPECT_EQ(pO->m_name, "O1");
    EXPECT_EQ(pC->m_fold, -1);
    EXPECT_EQ(fragment.AddLink(pC, pO, 2)->m_name, "Bond0");
    // The length comes from the coordinates when the link is made: the atoms lie at x = 0 and x =
    // 1.2.
    EXPECT_NEAR(fragment.m_links[0]->m_length, 1.2, 1e-12);
    // The same pair of atoms may be linked a second time; the name follows the list index, not the
    // pair.
    EXPECT_EQ(fragment.AddLinkByIndex(0, 1, 1)->m_name, "Bond1");

    EXPECT_EQ(fragment.AddCFD(4)->m_name, "cfd1");
    EXPECT_EQ(fragment.AddCFD(4)->m_name, "cfd2");
    EXPECT_FALSE(fragment.m_hasFeatures);
    // Two features already sit in the meta list, so the hydrogen bond has index 2 there.
    EXPECT_EQ(fragment.AddHydrogenBond(pC, pO)->m_name, "HBond2"); // its index among the metas
    EXPECT_FALSE(fragment.m_saveHydrogenBonds);
    EXPECT_EQ(fragment.AddTransition(0, -1, 1, -1)->m_name, "Trans1");
    EXPECT_EQ(fragment.AddTransition(1, -1, 0, -1)->m_name, "Trans2");
}

// The search starts at the counter, or at 1 without one, and skips names in use without regard to
// case. The counter is left one past the number handed out, so repeated calls need not start over.
TEST(CFragmentNames, NextDefaultNameSkipsNamesInUse)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 0, 0, 0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 1.5, 0, 0);
    fragment.AddNamedLink("Bond1", pA, pB, 1);
    // Lower case on purpose: it must still block "Bond2".
    fragment.AddNamedLink("bond2", pA, pB, 1);

    EXPECT_EQ(fragment.NextDefaultName(QV_BOND, 0, nullptr), "Bond3");
    int counter = 1;
    EXPECT_EQ(fragment.NextDefaultName(QV_BOND, 0, &counter), "Bond3");
    // Bond1 and bond2 are taken, so 3 is handed out and the counter moves to 4.
    EXPECT_EQ(counter, 4);
    counter = 7;
    // Bond3 to Bond6 are free as well, but the search does not look below the counter.
    EXPECT_EQ(fragment.NextDefaultName(QV_BOND, 0, &counter), "Bond7");
    EXPECT_EQ(counter, 8);
    // C0 and C1 are taken by the atoms, so the next carbon name is C2.
    counter = 0;
    EXPECT_EQ(fragment.NextDefaultName(QV_ATOM, 6, &counter), "C2");
}

// The table index picks the stem where a class has several: element 8 gives "O", residue 2 gives
// "ALA". The constraint classes listed here share the stem "Con".
TEST(CFragmentNames, EachClassHasItsPattern)
{
    struct CCase
    {
        uint64_t classWord;
        int tableIndex;
        const char* expected;
    };
    const CCase cases[] = {
        {QV_ATOM, 8, "O1"},
        {QV_POINT, 0, "Point1"},
        {QV_DISTANCE_CONSTRAINT, 0, "Con1"},
        {QV_DIHEDRAL_CONSTRAINT, 0, "Con1"},
        {0x3C00007380ULL, 0, "Con1"},
        {QV_PLANE, 0, "Plane1"},
        {QV_TRANSITION, 0, "Trans1"},
        {QV_META, 0, "Meta1"},
        {QV_RING, 0, "Ring1"},
        {QV_PEPTIDE, 2, "ALA1"},
        {QV_NUCLEOTIDE, 1, "A1"},
        {QV_CFDGROUP, 0, "cfd1"},
        {QV_CFD, 0, "cfd1"},
        {QV_CYCLE, 0, "Cycle1"},
    };
    // One fragment serves all cases because asking for a name adds nothing, so each case still
    // starts at 1.
    CFragment fragment;
    for (const CCase& c : cases)
        EXPECT_EQ(fragment.NextDefaultName(c.classWord, c.tableIndex, nullptr), c.expected)
            << std::hex << c.classWord;
}

TEST(CFragmentNames, FindEntityByFullOrPlainNameInSearchOrder)
{
    CFragment fragment;
    CCenter* pCA = fragment.AddNamedAtom("CA", 6, 4, 0, 0, 0, 0);
    CCenter* pN = fragment.AddNamedAtom("N", 7, 4, 0, 1.5, 0, 0);
    CPeptide* pResidue = fragment.AddPeptide("ALA");
    pResidue->m_name = "A";
    // Being the atom's child is what puts the residue in front of its full name: CA becomes
    // "A\CA", while N stays plain.
    pCA->AddChild(pResidue);

    EXPECT_EQ(fragment.FindEntity("A\\CA"), pCA);
    EXPECT_EQ(fragment.FindEntity("a\\ca"), pCA);
    EXPECT_EQ(fragment.FindEntity("ca"), pCA);
    // N exists but is not in residue A, so a residue prefix has to match and is not simply
    // dropped.
    EXPECT_EQ(fragment.FindEntity("A\\N"), nullptr);
    EXPECT_EQ(fragment.FindEntity("A"), pResidue);

    // Atoms before points before links before the rest.
    CLink* pLink = fragment.AddNamedLink("N", pCA, pN, 1);
    fragment.m_points.push_back(std::make_unique<CPseudoCenter>("Dup", 0));
    pLink->m_name = "Dup";
    // A point and a link now both answer to "Dup", and the point wins although the link was added
    // first.
    EXPECT_EQ(fragment.FindEntity("DUP"), fragment.m_points[0].get());
    EXPECT_EQ(fragment.FindEntity("n"), pN);
    EXPECT_EQ(fragment.FindEntity("missing"), nullptr);
}

// IsNameUsed looks in a set that RebuildNameSet fills, while HighestNameNumber is asked here for
// the largest number after a stem.
TEST(CFragmentNames, NameSetAndHighestNumber)
{
    CFragment fragment;
    CCenter* pCA = fragment.AddNamedAtom("CA", 6, 4, 0, 0, 0, 0);
    CCenter* pB = fragment.AddNamedAtom("Bond12", 6, 4, 0, 1, 0, 0);
    CPeptide* pResidue = fragment.AddPeptide("GLY");
    pResidue->m_name = "G1";
    pCA->AddChild(pResidue);
    fragment.AddNamedLink("bond3", pCA, pB, 1);
    fragment.AddNamedLink("Bond4x", pCA, pB, 1);

    // The atom exists already, but adding it did not enter it in the set. Callers must rebuild the
    // set before they trust the answer.
    EXPECT_FALSE(fragment.IsNameUsed("ca"));
    fragment.RebuildNameSet();
    EXPECT_TRUE(fragment.IsNameUsed("g1\\ca"));
    EXPECT_FALSE(fragment.IsNameUsed("CA")); // atoms by their full name
    EXPECT_TRUE(fragment.IsNameUsed("BOND3"));
    EXPECT_TRUE(fragment.IsNameUsed(""));
    EXPECT_FALSE(fragment.IsNameUsed("Bond5"));

    // The 12 comes from an atom named "Bond12", so the search is not limited to links. "bond3" is
    // lower, and "Bond4x" does not end in its number.
    EXPECT_EQ(fragment.HighestNameNumber("BOND"), 12);
    EXPECT_EQ(fragment.HighestNameNumber("G"), 1);
    EXPECT_EQ(fragment.HighestNameNumber("Ring"), 0);
}

// The chosen link is taken out and put in front while the others keep their order. It is not a
// swap: bringing Down forward from Up, Bond0, Down gives Down, Up, Bond0, where a swap would give
// Down, Bond0, Up.
TEST(CFragmentAttachment, FirstFreeValenceLinkMovesToTheFront)
{
    CFragment fragment;
    BuildCappedEthane(fragment);
    std::string name = "stale";
    // The front link is the C-C bond, which has no free valence, so there is no attachment. The
    // output string is overwritten even though the call returns false.
    EXPECT_FALSE(fragment.GetAttachmentName(name));
    EXPECT_EQ(name, "");

    EXPECT_TRUE(fragment.SetAttachmentLink(""));
    EXPECT_EQ(LinkNames(fragment), (std::vector<std::string>{"Up", "Bond0", "Down"}));
    EXPECT_TRUE(fragment.GetAttachmentName(name));
    EXPECT_EQ(name, "Up");

    EXPECT_TRUE(fragment.SetAttachmentLink("down"));
    EXPECT_EQ(LinkNames(fragment), (std::vector<std::string>{"Down", "Up", "Bond0"}));
    // An unknown name falls back to the first free-valence link, already in front.
    EXPECT_TRUE(fragment.SetAttachmentLink("Bond0"));
    EXPECT_EQ(LinkNames(fragment), (std::vector<std::string>{"Down", "Up", "Bond0"}));

    // Here the front link goes to the back, so Down, Up, Bond0 turns into Up, Bond0, Down and the
    // next free-valence link leads.
    EXPECT_TRUE(fragment.CycleAttachment());
    EXPECT_EQ(LinkNames(fragment), (std::vector<std::string>{"Up", "Bond0", "Down"}));
}

TEST(CFragmentAttachment, WithoutFreeValenceNothingMoves)
{
    CFragment empty;
    EXPECT_FALSE(empty.SetAttachmentLink(""));
    EXPECT_FALSE(empty.CycleAttachment());

    CFragment water;
    BuildWater(water);
    water.m_links[1]->m_name = "Second";
    EXPECT_FALSE(water.SetAttachmentLink(""));
    // Naming an existing link does not help when neither of its atoms is a free valence: the call
    // fails and the order stays.
    EXPECT_FALSE(water.SetAttachmentLink("Second"));
    EXPECT_EQ(LinkNames(water), (std::vector<std::string>{"Bond0", "Second"}));
}

// Assign must replace the target's contents, copy each entity and point every reference at the
// copy. The source therefore holds several kinds of reference: ring to bonds, constraint to atoms,
// residue to its alpha carbon and arrow to a bond.
TEST(CFragmentCopy, AssignCopiesReferenceOnlyCopies)
{
    CFragment source;
    source.m_name = "Source";
    source.m_numberOfSegments = 2;
    source.m_currentSegment = 1;
    source.m_hasFeatures = true;
    CCenter* pAtoms[3];
    for (int i = 0; i < 3; ++i)
        pAtoms[i] = source.AddAtom(6, 4, 0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0, 0);
    CLink* pLinks[3] = {source.AddLink(pAtoms[0], pAtoms[1], 5),
                        source.AddLink(pAtoms[1], pAtoms[2], 5),
                        source.AddLink(pAtoms[2], pAtoms[0], 5)};
    auto pRing = std::make_unique<CCycle>("Cycle1", 0);
    for (CLink* pLink : pLinks)
        pLink->AddChild(pRing.get());
    source.m_metas.push_back(std::move(pRing));
    source.m_constraints.push_back(std::make_unique<CConstraint>(
        "Con1", pAtoms[0], pAtoms[1], nullptr, nullptr, 1.5, 0, 0, 0, 0, 0, 0));
    CPeptide* pResidue = source.AddPeptide("ALA");
    pAtoms[0]->AddChild(pResidue);
    // A separate pointer beside the parent link made above; Assign has to redirect both.
    pResidue->m_alphaCarbon = pAtoms[0];
    // Atoms 0 and 1 are bonded, so the tail hangs on the first link and not on the atoms.
    source.AddTransition(0, 1, 2, -1);

    CFragment target;
    target.m_saveHydrogenBonds = true;
    // This oxygen must be gone after Assign; the expected three atoms are the source's carbons
    // alone.
    target.AddAtom(8, 4, 0, 0, 0, 0);
    target.Assign(source);

    EXPECT_EQ(target.m_name, "Source");
    EXPECT_EQ(target.m_numberOfSegments, 2);
    EXPECT_EQ(target.m_currentSegment, 1);
    EXPECT_TRUE(target.m_hasFeatures);
    // Set on the target only and still true afterwards: Assign does not carry this flag over from
    // the source, where nothing set it.
    EXPECT_TRUE(target.m_saveHydrogenBonds);
    ASSERT_EQ(target.m_atoms.size(), 3u);
    ASSERT_EQ(target.m_links.size(), 3u);
    ASSERT_EQ(target.m_metas.size(), 2u);

    const CEntity* pRingCopy = target.m_metas[0].get();
    ASSERT_EQ(pRingCopy->NumberOfParents(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The parents must be the target's own links and in the source's order, since position i
        // is compared with link i.
        EXPECT_EQ(pRingCopy->Parents()[i], target.m_links[i].get());
        EXPECT_TRUE(target.m_links[i]->HasChild(pRingCopy));
        EXPECT_EQ(target.m_links[i]->Parents()[0], target.m_atoms[i].get());
    }
    EXPECT_EQ(target.m_constraints[0]->Parents()[1], target.m_atoms[1].get());
    const auto* pResidueCopy = static_cast<const CPeptide*>(target.m_metas[1].get());
    EXPECT_EQ(pResidueCopy->m_alphaCarbon, target.m_atoms[0].get());
    EXPECT_EQ(target.m_transitions[0]->Parents()[0], target.m_links[0].get());
    EXPECT_EQ(target.m_atoms[0]->GetName(), pAtoms[0]->GetName());

    // The source is untouched.
    EXPECT_EQ(source.m_metas[0]->Parents()[0], pLinks[0]);
    EXPECT_EQ(pLinks[0]->Parents()[0], pAtoms[0]);
    // The arrow is not among the four, because its tail is the bond.
    EXPECT_EQ(pAtoms[0]->NumberOfChildren(), 4u); // two bonds, constraint, residue
    EXPECT_EQ(pResidue->m_alphaCarbon, pAtoms[0]);
}

// Everything the fragment writes, as bytes.
std::string WrittenBytes(CFragment& fragment)
{
    CStream stream;
    // An empty string means that opening or writing failed, so a caller should rule it out before
    // comparing two results.
    if (!stream.OpenMemory() || !fragment.WriteStream(stream))
        return std::string();
    return MemoryBytes(stream);
}

// A ring of `size` carbons with its cycle, a residue on the first atom and a
// distance constraint, added to whatever the fragment holds.
void AddRingWithResidue(CFragment& fragment, int size)
{
    // Keeps the new atoms apart from those already in the fragment, since their indices there need
    // not start at 0.
    std::vector<CCenter*> atoms;
    for (int i = 0; i < size; ++i)
        atoms.push_back(fragment.AddAtom(6, 3, 0, std::cos(i * 2.0 * M_PI / size),
                                         std::sin(i * 2.0 * M_PI / size), 0.1 * i));
    auto pRing = std::make_unique<CCycle>("Cycle" + std::to_string(fragment.m_metas.size()), 0);
    for (int i = 0; i < size; ++i)
        fragment.AddLink(atoms[i], atoms[(i + 1) % size], 5)->AddChild(pRing.get());
    fragment.m_metas.push_back(std::move(pRing));
    CPeptide* pResidue = fragment.AddPeptide("GLY");
    atoms[0]->AddChild(pResidue);
    pResidue->m_alphaCarbon = atoms[0];
    fragment.m_constraints.push_back(std::make_unique<CConstraint>(
        "Con" + std::to_string(fragment.m_constraints.size() + 1), atoms[0], atoms[1], nullptr,
        nullptr, 1.4, 0, 0, 0, 0, 0, 0));
}

// An undo copy is assigned over the previous copy of the same molecule on
// every edit: the old entities are freed before the new ones are made, and
// the result must be what a copy into an empty fragment gives, with links
// only among its own entities.
TEST(CFragmentCopy, AssignOverAnEarlierCopyMatchesAFreshCopy)
{
    CFragment source;
    AddRingWithResidue(source, 6);
    CFragment undo;
    undo.Assign(source);
    for (int edit = 0; edit < 3; ++edit) {
        // The rings grow by edit, with 5, 6 and 7 atoms on top of the first 6, so each copy is
        // larger than the one it replaces: 11, 17, then 24 atoms.
        AddRingWithResidue(source, 5 + edit);
        undo.Assign(source);
        CFragment fresh;
        fresh.Assign(source);
        const std::string written = WrittenBytes(fresh);
        // Two failed writes would both give an empty string and compare equal, so this must hold
        // before the comparison means anything.
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(WrittenBytes(undo), written) << "after edit " << edit;
        ASSERT_EQ(undo.m_links.size(), source.m_links.size());
        for (size_t i = 0; i < undo.m_links.size(); ++i) {
            // Works because link i starts at atom i in every ring added. A pointer left over from
            // the previous copy would fail here even if the written bytes agreed.
            EXPECT_EQ(undo.m_links[i]->AtomA(), undo.m_atoms[i].get()) << i;
            EXPECT_NE(undo.m_links[i]->AtomA(), source.m_links[i]->AtomA()) << i;
        }
        for (size_t i = 0; i < undo.m_metas.size(); ++i)
            EXPECT_NE(undo.m_metas[i].get(), source.m_metas[i].get()) << i;
    }
    // Emptied and filled again, as a cleared document is.
    source.Clear();
    undo.Assign(source);
    EXPECT_TRUE(undo.m_atoms.empty());
    EXPECT_TRUE(undo.m_metas.empty());
    AddRingWithResidue(source, 4);
    undo.Assign(source);
    CFragment fresh;
    fresh.Assign(source);
    EXPECT_EQ(WrittenBytes(undo), WrittenBytes(fresh));
}

TEST(CFragmentCopy, TakeEntitiesMovesEveryList)
{
    CFragment source;
    BuildWater(source);
    source.AddCFD(1);
    CFragment target;
    target.AddAtom(6, 4, 0, 0, 0, 0);
    // Taken before the move so that the test can show the same object arriving, not a copy.
    CCenter* pFirstWaterAtom = source.m_atoms[0].get();
    target.TakeEntities(source);
    EXPECT_EQ(target.m_atoms.size(), 4u);
    // The target's own carbon stays at index 0 and the taken atoms follow it in order.
    EXPECT_EQ(target.m_atoms[1].get(), pFirstWaterAtom);
    EXPECT_EQ(target.m_links.size(), 2u);
    EXPECT_EQ(target.m_metas.size(), 1u);
    EXPECT_TRUE(source.m_atoms.empty());
    EXPECT_TRUE(source.m_metas.empty());
    // Taking does not rename: the oxygen keeps "O0" although it now has index 1.
    EXPECT_EQ(pFirstWaterAtom->m_name, "O0");
}

// Each case deletes one entity from a fresh fragment that has something in every list, and expects
// only the bits of the lists that lost something. The second purge must answer 0, since nothing is
// flagged any more.
TEST(CFragmentRemoval, PurgeDeletedAnswersTheBitOfEachList)
{
    struct CCase
    {
        const char* what;
        uint64_t expected;
    };
    const CCase cases[] = {{"meta", 0x2000000},  {"point", 0x100},  {"plane", 0x80},
                           {"arrow", 0x1000000}, {"constraint", 8}, {"atom", 1}};
    for (const CCase& c : cases) {
        CFragment fragment;
        CCenter* pA = fragment.AddAtom(6, 4, 0, 0, 0, 0);
        CCenter* pB = fragment.AddAtom(6, 4, 0, 1, 0, 0);
        // This atom belongs to the plane alone, while the other two also carry the arrow and the
        // constraint. Deleting it therefore touches exactly two lists.
        CCenter* pC = fragment.AddAtom(6, 4, 0, 0, 1, 0);
        fragment.AddCFD(1);
        fragment.m_points.push_back(std::make_unique<CPseudoCenter>("P", 0));
        fragment.m_planes.push_back(std::make_unique<CPlane>("Pl", pA, pB, pC, 0));
        fragment.AddTransition(0, -1, 1, -1);
        fragment.m_constraints.push_back(
            std::make_unique<CConstraint>("Con", pA, pB, nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(fragment.PurgeDeleted(), 0u);

        CreatedEntities created;
        // Made a std::string so that == compares the text; on two char pointers it would compare
        // addresses.
        const std::string what = c.what;
        if (what == "meta")
            fragment.m_metas[0]->Delete(created);
        else if (what == "point")
            fragment.m_points[0]->Delete(created);
        else if (what == "plane")
            fragment.m_planes[0]->Delete(created);
        else if (what == "arrow")
            fragment.m_transitions[0]->Delete(created);
        else if (what == "constraint")
            fragment.m_constraints[0]->Delete(created);
        else
            pC->Delete(created); // takes the plane along
        // The atom case answers two bits, 0x1 for the atom and 0x80 for its plane, together 0x81.
        const uint64_t expected = what == "atom" ? (0x1 | 0x80) : c.expected;
        EXPECT_EQ(fragment.PurgeDeleted(), expected) << c.what;
        EXPECT_EQ(fragment.PurgeDeleted(), 0u) << c.what;
    }
}

TEST(CFragmentRemoval, PurgeWithNothingFlaggedChangesNothing)
{
    CFragment fragment;
    BuildWater(fragment);
    EXPECT_EQ(fragment.PurgeDeleted(), 0u);
    EXPECT_EQ(fragment.m_atoms.size(), 3u);
    EXPECT_EQ(fragment.m_links.size(), 2u);
}

TEST(CFragmentRemoval, DeleteUnpickedKeepsFreeValencesOfPickedAtoms)
{
    CFragment fragment;
    BuildCappedEthane(fragment);
    // Pick C0 only: C1 and its free valence go; C0 keeps its free valence and
    // gains one in place of the C-C bond.
    fragment.m_atoms[0]->m_pick = 1;
    const uint64_t changes = fragment.DeleteUnpicked();
    EXPECT_EQ(changes & 1, 1u);
    // Four atoms, less C1 and its hydrogen H3, plus the new free valence that caps the cut C-C
    // bond.
    ASSERT_EQ(fragment.m_atoms.size(), 3u);
    EXPECT_EQ(fragment.m_atoms[0]->m_name, "C0");
    EXPECT_EQ(fragment.m_atoms[1]->m_name, "H2");
    EXPECT_TRUE(fragment.m_atoms[1]->IsFreeValence());
    EXPECT_TRUE(fragment.m_atoms[2]->IsFreeValence());
    // The old link to H2 and the one to the new free valence. Both must start at C0, which the
    // loop checks.
    EXPECT_EQ(fragment.m_links.size(), 2u);
    for (const auto& pLink : fragment.m_links)
        EXPECT_EQ(pLink->AtomA(), fragment.m_atoms[0].get());

    CFragment nothingPicked;
    BuildCappedEthane(nothingPicked);
    nothingPicked.AddCFD(1);
    // The links disappear as well, yet the answer is just the atom bit.
    EXPECT_EQ(nothingPicked.DeleteUnpicked(), 1u);
    EXPECT_EQ(nothingPicked.m_metas.size(), 1u); // a feature without members stays
    EXPECT_TRUE(nothingPicked.m_atoms.empty());
    EXPECT_TRUE(nothingPicked.m_links.empty());
}

// The kind is a bit mask: DeleteCFDs removes features and groups whose kind shares a bit with its
// argument, apart from the top bit. Rings live in the same meta list but are left to DeleteCycles.
TEST(CFragmentRemoval, DeleteCyclesAndFeaturesByKind)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 0, 0, 0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 1, 0, 0);
    CLink* pLink = fragment.AddLink(pA, pB, 1);
    auto pRing = std::make_unique<CCycle>("Cycle1", 0);
    pLink->AddChild(pRing.get());
    fragment.m_metas.push_back(std::move(pRing));
    fragment.AddCFD(0x80000001); // top bit ignored
    fragment.AddCFD(2);
    auto pGroup = std::make_unique<CCFDGroup>("G", 4, "Label", -1);
    pA->AddChild(pGroup.get());
    fragment.m_metas.push_back(std::move(pGroup));

    // The first feature has this bit set, but the bit does not count, so all four metas stay.
    fragment.DeleteCFDs(0x80000000);
    EXPECT_EQ(fragment.m_metas.size(), 4u);
    // 0x5 is 1 | 4, which hits the first feature and the group. The ring and the feature of kind 2
    // remain, so cfd2 moves to index 1.
    fragment.DeleteCFDs(0x5);
    ASSERT_EQ(fragment.m_metas.size(), 2u);
    EXPECT_EQ(fragment.m_metas[1]->m_name, "cfd2");
    EXPECT_EQ(pA->NumberOfChildren(), 1u); // the group let go of its member

    fragment.DeleteCycles();
    ASSERT_EQ(fragment.m_metas.size(), 1u);
    // The bond outlives its ring and must not keep a pointer to it.
    EXPECT_EQ(pLink->NumberOfChildren(), 0u);
    EXPECT_EQ(fragment.m_links.size(), 1u);
}

// Adopting moves the created entities to the end of the matching lists and empties the input. With
// true they get new names; with false they keep their own.
TEST(CFragmentRemoval, AdoptEntitiesRenamesToUnusedNames)
{
    CFragment fragment;
    BuildWater(fragment); // O0, H1, H2, Bond0, Bond1
    CreatedEntities created;
    created.push_back(std::make_unique<CCenter>("x", 1, 1, 0, 0, 0, 1, -1, 0, 0, 1));
    created.push_back(std::make_unique<CCenter>("y", 1, 1, 0, 0, 0, 1, -1, 0, 0, 2));
    // No end atoms are needed, as only the naming and the choice of list are checked.
    created.push_back(std::make_unique<CLink>("z", nullptr, nullptr, 1, -1));
    EXPECT_TRUE(fragment.AdoptEntities(created, true));
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(fragment.m_atoms[3]->m_name, "H3");
    EXPECT_EQ(fragment.m_atoms[4]->m_name, "H4");
    EXPECT_EQ(fragment.m_links[2]->m_name, "Bond2");

    created.push_back(std::make_unique<CLink>("kept", nullptr, nullptr, 1, -1));
    EXPECT_TRUE(fragment.AdoptEntities(created, false));
    EXPECT_EQ(fragment.m_links[3]->m_name, "kept");
    // The list was emptied by the previous call, and with nothing to adopt the answer is false.
    EXPECT_FALSE(fragment.AdoptEntities(created, true));
}

// The first free number of each stem, past a long run of used ones and
// over gaps: names compare without case, and "H07" or "HX150" hold no number.
TEST(CFragmentRemoval, AdoptEntitiesTakesTheFirstFreeNumbers)
{
    CFragment fragment;
    CCenter* pCarbon = fragment.AddNamedAtom("C1", 6, 4, 0, 0, 0, 0);
    // "Cl" is a stem of its own beside "C": this atom takes number 1, so the adopted chlorine
    // becomes Cl2.
    fragment.AddNamedAtom("Cl1", 17, 1, 0, 0, 0, -1);
    for (int i = 1; i <= 300; ++i) {
        const std::string number = std::to_string(i);
        // "h2" still blocks H2, but the other three odd names leave H7, H150 and H152 free inside
        // a run that is otherwise full up to 300.
        const std::string atom = i == 2     ? "h2"
                                 : i == 7   ? "H07"
                                 : i == 150 ? "HX150"
                                 : i == 152 ? "H152x"
                                            : "H" + number;
        const std::string bond = i == 7 ? "bOnD7" : i == 200 ? "Bond200x" : "Bond" + number;
        fragment.AddNamedLink(bond, pCarbon, fragment.AddNamedAtom(atom, 1, 1, 0, 0, 0, i), 1);
    }
    CreatedEntities created;
    // The chlorine stands between hydrogens so that a number taken for one stem must not disturb
    // the search for another.
    for (const int element : {1, 1, 1, 17, 1})
        created.push_back(std::make_unique<CCenter>("x", element, 1, 0, 0, 0, 1, -1, 0, 0, 1));
    created.push_back(std::make_unique<CLink>("y", nullptr, nullptr, 1, -1));
    created.push_back(std::make_unique<CLink>("z", nullptr, nullptr, 1, -1));
    const size_t atoms = fragment.m_atoms.size();
    const size_t links = fragment.m_links.size();
    EXPECT_TRUE(fragment.AdoptEntities(created, true));
    // The hydrogens fill the gaps 7, 150 and 152 in order, then continue at 301. H0 is free too
    // but is not used, as numbering starts at 1.
    const std::vector<std::string> atomNames = {"H7", "H150", "H152", "Cl2", "H301"};
    ASSERT_EQ(fragment.m_atoms.size(), atoms + atomNames.size());
    for (size_t i = 0; i < atomNames.size(); ++i)
        EXPECT_EQ(fragment.m_atoms[atoms + i]->m_name, atomNames[i]);
    ASSERT_EQ(fragment.m_links.size(), links + 2);
    // "bOnD7" blocks Bond7, while "Bond200x" leaves 200 free, so the first gap for links is 200.
    EXPECT_EQ(fragment.m_links[links]->m_name, "Bond200");
    EXPECT_EQ(fragment.m_links[links + 1]->m_name, "Bond301");
}

// The arguments are two atoms for the tail and two for the head, with -1 for none. A bonded pair
// is replaced by its bond, an unbonded pair stays as two atoms, and an end left out altogether
// takes the atom of the other end.
TEST(CFragmentArrows, AddTransitionChecksIndicesAndPicksEnds)
{
    CFragment fragment;
    for (int i = 0; i < 4; ++i)
        fragment.AddAtom(6, 4, 0, 1.5 * i, 0, 0);
    CLink* pTailBond = fragment.AddLinkByIndex(0, 1, 1);
    CLink* pHeadBond = fragment.AddLinkByIndex(2, 3, 1);

    // With four atoms the valid values are -1 to 3. Anything outside, in any position, gives null
    // and adds no arrow.
    EXPECT_EQ(fragment.AddTransition(-2, 0, 1, 2), nullptr);
    EXPECT_EQ(fragment.AddTransition(0, 1, 4, -1), nullptr);
    EXPECT_EQ(fragment.AddTransition(0, 1, 2, -5), nullptr);
    EXPECT_TRUE(fragment.m_transitions.empty());

    CTransition* pBonds = fragment.AddTransition(0, 1, 2, 3);
    ASSERT_NE(pBonds, nullptr);
    EXPECT_EQ(pBonds->Parents().ToVector(), (std::vector<CEntity*>{pTailBond, pHeadBond}));

    CTransition* pAtoms = fragment.AddTransition(0, -1, 1, 3); // 1 and 3 are not bonded
    EXPECT_EQ(pAtoms->Parents().ToVector(),
              (std::vector<CEntity*>{fragment.m_atoms[0].get(), fragment.m_atoms[1].get(),
                                     fragment.m_atoms[3].get()}));
    CTransition* pHeadOnly = fragment.AddTransition(-1, -1, -1, 2);
    EXPECT_EQ(pHeadOnly->Parents().ToVector(),
              (std::vector<CEntity*>{fragment.m_atoms[2].get(), fragment.m_atoms[2].get()}));
    CTransition* pTailOnly = fragment.AddTransition(-1, 3, -1, -1);
    EXPECT_EQ(pTailOnly->Parents().ToVector(),
              (std::vector<CEntity*>{fragment.m_atoms[3].get(), fragment.m_atoms[3].get()}));
    // The fourth arrow that was made; the three rejected calls used up no numbers.
    EXPECT_EQ(pTailOnly->m_name, "Trans4");
}

TEST(CFragmentCounts, FormulaAndWeightFollowElementNumbers)
{
    CFragment water;
    BuildWater(water);
    // Entries run by element number, not by the order in which atoms were added, so hydrogen comes
    // before oxygen. Each entry ends in a space, the last one too.
    EXPECT_EQ(water.GetFormula(), "H=2 O=1 ");
    EXPECT_NEAR(water.GetMolecularWeight(), 18.015, 0.01);

    CFragment methane;
    methane.AddAtom(6, 4, 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        methane.AddAtom(1, 1, 0, i, 1, 0);
    methane.AddAtom(0, 0, 0, 5, 5, 5);   // dummy atom: not listed
    methane.AddAtom(104, 0, 0, 6, 6, 6); // beyond the formula's range
    EXPECT_EQ(methane.GetFormula(), "H=4 C=1 ");
    // Only the atom with element 0 counts as a dummy; element 104 is missing from the formula but
    // is not a dummy.
    EXPECT_EQ(methane.CountDummyAtoms(), 1);

    CFragment empty;
    EXPECT_EQ(empty.GetFormula(), "");
    EXPECT_EQ(empty.GetMolecularWeight(), 0.0);
}

// The status is 1 while the fragment is empty or a counted atom or link has fold -1, 2 when all
// folds are 0, and 3 when none is -1 but one is above 0.
TEST(CFragmentCounts, FoldStatus)
{
    CFragment fragment;
    EXPECT_EQ(fragment.FoldStatus(), 1);
    BuildWater(fragment);
    EXPECT_EQ(fragment.FoldStatus(), 1); // new atoms and links have fold -1
    for (auto& pAtom : fragment.m_atoms)
        pAtom->m_fold = 0;
    for (auto& pLink : fragment.m_links)
        pLink->SetFold(0);
    EXPECT_EQ(fragment.FoldStatus(), 2);
    fragment.m_links[1]->SetFold(3);
    EXPECT_EQ(fragment.FoldStatus(), 3);
    fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0, 0, 0); // fold -1, not counted
    EXPECT_EQ(fragment.FoldStatus(), 3);
    fragment.m_atoms[2]->m_fold = -1;
    // The second link still has fold 3, but one atom at -1 outweighs it.
    EXPECT_EQ(fragment.FoldStatus(), 1);
    fragment.m_atoms[2]->m_fold = 0;
    fragment.m_links[0]->SetFold(-1);
    EXPECT_EQ(fragment.FoldStatus(), 1);
    fragment.ResetFolds();
    EXPECT_EQ(fragment.m_atoms[0]->m_fold, -1);
    EXPECT_EQ(fragment.m_links[1]->Fold(), -1);
}

// Each constraint falls under one count only: steps above 0 make it dynamic, a bit in the last
// word makes it extended, and the first has neither. The counts 1, 2 and 1 add up to the four
// added.
TEST(CFragmentCounts, ConstraintCountsByClass)
{
    CFragment fragment;
    CCenter* pA = fragment.AddAtom(6, 4, 0, 0, 0, 0);
    CCenter* pB = fragment.AddAtom(6, 4, 0, 1, 0, 0);
    auto add = [&](int steps, uint32_t low, uint32_t high) {
        fragment.m_constraints.push_back(std::make_unique<CConstraint>(
            "Con", pA, pB, nullptr, nullptr, 1, 0, 2, steps, 0, low, high));
    };
    add(0, 0, 0);
    add(10, 0, 0);
    add(10, 0, 0);
    add(0, 0, 0x10);
    EXPECT_EQ(fragment.CountConstraints(), 1);
    EXPECT_EQ(fragment.CountDynamicConstraints(), 2);
    EXPECT_EQ(fragment.CountExtendedConstraints(), 1);
}

TEST(CFragmentBulk, FreeValencesHybridsNumbersAndMarkers)
{
    CFragment fragment;
    BuildWater(fragment);
    CCenter* pLone = fragment.AddAtom(1, 4, 1, 9, 9, 9); // unbonded hydrogen
    fragment.m_links[1]->m_bondType = 2;                 // H2 now double-bonded
    // The answer is the number of atoms visited, not of free valences: only H1, a hydrogen with
    // one single bond, ends up marked. The mark that the lone hydrogen was created with is taken
    // away.
    EXPECT_EQ(fragment.MarkFreeValences(), 4);
    EXPECT_EQ(fragment.m_atoms[1]->m_freeValence, 1);
    EXPECT_EQ(fragment.m_atoms[2]->m_freeValence, 0);
    EXPECT_EQ(pLone->m_freeValence, 0);
    EXPECT_EQ(fragment.m_atoms[0]->m_freeValence, 0);

    // A wrong value is set first so that the check shows it being put back to 1 for hydrogen.
    fragment.m_atoms[1]->m_hybrid = 4;
    EXPECT_EQ(fragment.PerceiveHybrids(), 4);
    EXPECT_EQ(fragment.m_atoms[1]->m_hybrid, 1);

    fragment.SetFragmentNumber(7);
    fragment.NumberAtoms();
    fragment.m_atoms[2]->m_marker = 5;
    fragment.ClearAtomMarkers();
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        EXPECT_EQ(fragment.m_atoms[i]->m_segment, 7);
        EXPECT_EQ(fragment.m_atoms[i]->m_serial, static_cast<int>(i));
        EXPECT_EQ(fragment.m_atoms[i]->m_marker, 0);
    }
}

// The bit and colour setters answer whether anything changed, so repeating the same call gives
// false.
TEST(CFragmentBulk, ModelColourAndLinkUpdates)
{
    CFragment fragment;
    BuildWater(fragment);
    fragment.AddCFD(1);
    EXPECT_TRUE(fragment.AddModelBits(0x40, 0));
    EXPECT_FALSE(fragment.AddModelBits(0x40, 0));
    // The feature gets the bits as well, so the change reaches the metas and not just atoms and
    // links.
    EXPECT_EQ(fragment.m_metas[0]->GetModel(), 0x40u);
    EXPECT_TRUE(fragment.ClearModelBits(0x40, 0));
    EXPECT_FALSE(fragment.ClearModelBits(0x40, 0));
    EXPECT_TRUE(fragment.SetAllColors(0xFF0000FF));
    EXPECT_FALSE(fragment.SetAllColors(0xFF0000FF));
    EXPECT_EQ(fragment.m_links[1]->GetColor(), 0xFF0000FFu);

    fragment.m_atoms[1]->SetX(2.0);
    // Both links are counted although only the first one's atom moved, from x = 0.96 to 2.0 with
    // the oxygen at the origin.
    EXPECT_EQ(fragment.UpdateLinks(), 2);
    EXPECT_NEAR(fragment.m_links[0]->m_length, 2.0, 1e-12);
    fragment.ResetLinkLengths();
    EXPECT_NEAR(fragment.m_links[0]->CurrentLength(), fragment.m_links[0]->IdealLength(), 1e-9);
}

TEST(CFragmentBulk, CentroidAtomBecomesChildOfTheOther)
{
    CFragment fragment;
    CCenter* pMetal = fragment.AddAtom(26, 4, 0, 0, 0, 0);
    CCenter* pCentroid = fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0, 0, 0);
    CCenter* pCarbon = fragment.AddAtom(6, 4, 0, 1, 0, 0);
    fragment.LinkCentroidAtom(1, 2);
    EXPECT_TRUE(pCarbon->HasChild(pCentroid));
    // Neither of these two atoms is a centroid, so nothing is attached and both child counts stay
    // as they were.
    fragment.LinkCentroidAtom(0, 2);
    EXPECT_EQ(pMetal->NumberOfChildren(), 0u);
    EXPECT_EQ(pCarbon->NumberOfChildren(), 1u);
}

// Clear empties the lists and sets both segment counters to 0, but the name and the feature flag
// belong to the fragment itself and survive.
TEST(CFragmentLifetime, ClearKeepsNameAndFlags)
{
    CFragment fragment;
    fragment.m_name = "Keep";
    fragment.m_hasFeatures = true;
    fragment.m_numberOfSegments = 3;
    fragment.m_currentSegment = 2;
    BuildWater(fragment);
    fragment.AddCFD(1);
    fragment.Clear();
    EXPECT_TRUE(fragment.m_atoms.empty());
    EXPECT_TRUE(fragment.m_links.empty());
    EXPECT_TRUE(fragment.m_metas.empty());
    EXPECT_EQ(fragment.m_numberOfSegments, 0);
    EXPECT_EQ(fragment.m_currentSegment, 0);
    EXPECT_EQ(fragment.m_name, "Keep");
    EXPECT_TRUE(fragment.m_hasFeatures);
    EXPECT_EQ(fragment.m_reserved, -1);
}
