/*
 * Checks how edits on a CGeometry keep its atoms, bonds, names, picks, selected bond and segment
 * numbers consistent. The first tests hand lists of replacement atoms and bonds to the two naming
 * functions, then delete atoms and bonds and look at what is left in their place. The later ones
 * delete, keep or append whole fragments, where ownership of the entities moves from the source to
 * the target. Names are the common thread: a new name has to avoid the ones in use, and the last
 * test runs the same edits on two geometries to compare a kept set of used names with one filled
 * afresh.
 */
#include "core/model/EntityEdits.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/PseudoCenter.h"
#include "core/storage/StringHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Free valences on a carbon, each with its bond, as a deletion or the
// valence filling creates them.
CreatedEntities FreeValences(CCenter* pCarbon, int count)
{
    CreatedEntities created;
    for (int i = 0; i < count; ++i) {
        // The empty name marks the entity as still to be named by the functions under test. The
        // index i serves as a coordinate, so the valences do not coincide.
        auto pH = std::make_unique<CCenter>("", 1, 1, 0, 0, 1, 1, 0, i, 1.0, 0.0);
        // The bond takes the raw pointer before pH is moved into the list. Moving the unique_ptr
        // hands over ownership but leaves the atom at its address, so the bond's end stays valid.
        auto pBond = std::make_unique<CLink>("", pCarbon, pH.get(), 1, 0);
        created.push_back(std::move(pH));
        created.push_back(std::move(pBond));
    }
    return created;
}

// The default naming looks for free numbers: with H1 present the two new atoms become H2 and H3,
// and with no bond present the new ones become Bond1 and Bond2. The answer tells whether the list
// held anything to add, so a second call with the emptied list gives false.
TEST(CEntityEdits, ReplacementsGetDefaultNames)
{
    CGeometry geometry;
    CCenter* pCarbon = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    geometry.AddNamedAtom("H1", 1, 1, 0, 0.0, 0.0, 1.0);
    CreatedEntities created = FreeValences(pCarbon, 2);
    EXPECT_TRUE(AddReplacementEntities(geometry, created));
    EXPECT_TRUE(created.empty());
    ASSERT_EQ(geometry.m_atoms.size(), 4u);
    EXPECT_EQ(geometry.m_atoms[2]->m_name, "H2");
    EXPECT_EQ(geometry.m_atoms[3]->m_name, "H3");
    EXPECT_EQ(geometry.m_links[1]->m_name, "Bond2");
    EXPECT_FALSE(AddReplacementEntities(geometry, created));
}

TEST(CEntityEdits, NumberedReplacementsFollowTheHighestNumbers)
{
    // Highest "H" is 7 ("H70a" does not count), highest "Bond" 12 (any case;
    // "Bond99x" does not count).
    CGeometry geometry;
    CCenter* pCarbon = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    geometry.AddNamedAtom("H7", 1, 1, 0, 0.0, 0.0, 1.0);
    geometry.AddNamedAtom("h3", 1, 1, 0, 0.0, 0.0, 2.0);
    geometry.AddNamedAtom("H70a", 1, 1, 0, 0.0, 0.0, 3.0);
    // The two numbers after the name are positions in m_atoms, so this joins C1 at 0 to H7 at 1.
    // The atoms have to be added before their bonds.
    geometry.AddNamedLinkByIndex("bond12", 0, 1, 1);
    geometry.AddNamedLinkByIndex("Bond3", 0, 2, 1);
    geometry.AddNamedLinkByIndex("Bond99x", 0, 3, 1);
    CreatedEntities created = FreeValences(pCarbon, 2);
    // An entity that already has a name keeps it and uses up no number. It comes last in the list,
    // so it lands behind the two valences, at index 6.
    auto pNamed = std::make_unique<CCenter>("Keep", 1, 1, 0, 0, 1, 1, 0, 5.0, 1.0, 0.0);
    created.push_back(std::move(pNamed));
    AddReplacementEntitiesNumbered(geometry, created);
    EXPECT_TRUE(created.empty());
    // Four atoms were there and three join, in list order: H8 and H9 continue from 7, although H1
    // to H6 are mostly free. The lower numbers are not searched here.
    ASSERT_EQ(geometry.m_atoms.size(), 7u);
    EXPECT_EQ(geometry.m_atoms[4]->m_name, "H8");
    EXPECT_EQ(geometry.m_atoms[5]->m_name, "H9");
    EXPECT_EQ(geometry.m_atoms[6]->m_name, "Keep");
    ASSERT_EQ(geometry.m_links.size(), 5u);
    // Three bonds were there, so the new ones start at index 3 and count on from 12, giving Bond13
    // and Bond14.
    EXPECT_EQ(geometry.m_links[3]->m_name, "Bond13");
    EXPECT_EQ(geometry.m_links[4]->m_name, "Bond14");
}

// Only atoms and bonds of a replacement list join the geometry, named by
// search or by number; anything else in it is dropped.
TEST(CEntityEdits, ReplacementListsAddOnlyTheirAtomsAndBonds)
{
    // Both naming functions have to treat the list alike. With no hydrogen and no bond in the
    // geometry they also agree on the names, H1 and Bond1.
    for (const bool numbered : {false, true}) {
        SCOPED_TRACE(numbered ? "numbered" : "searched");
        CGeometry geometry;
        CCenter* pCarbon = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        CreatedEntities created;
        created.push_back(std::make_unique<CPseudoCenter>("P1", 0));
        CreatedEntities valences = FreeValences(pCarbon, 1);
        // The valence and its bond end up between two points, so an entity that is dropped must
        // not stop the walk before the atoms and bonds behind it, nor be left over at the end of
        // the list.
        for (auto& pEntity : valences)
            created.push_back(std::move(pEntity));
        created.push_back(std::make_unique<CPseudoCenter>("P2", 0));
        if (numbered)
            AddReplacementEntitiesNumbered(geometry, created);
        else
            AddReplacementEntities(geometry, created);
        EXPECT_TRUE(created.empty());
        ASSERT_EQ(geometry.m_atoms.size(), 2u);
        EXPECT_EQ(geometry.m_atoms[1]->m_name, "H1");
        ASSERT_EQ(geometry.m_links.size(), 1u);
        EXPECT_EQ(geometry.m_links[0]->m_name, "Bond1");
        // The points are not moved to the geometry's own point list either; they are gone once the
        // list is emptied.
        EXPECT_TRUE(geometry.m_points.empty());
    }
}

// The bond is at once the thing deleted, the selected bond and the origin of the rotating side, so
// no pointer to it may be left in any of these. The pick stack is emptied as well, although the
// picked C3 is not an end of the bond.
TEST(CEntityEdits, DeletingTheSelectedBondDeselectsIt)
{
    CGeometry geometry;
    CCenter* pA = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC = geometry.AddNamedAtom("C3", 6, 4, 0, 3.0, 0.0, 0.0);
    CLink* pFirst = geometry.AddNamedLink("Bond1", pA, pB, 1);
    geometry.AddNamedLink("Bond2", pB, pC, 1);
    geometry.SelectLinkAndUpdate(pFirst);
    // Without a side to begin with, the later check that it is empty would prove nothing.
    ASSERT_FALSE(geometry.m_rotatingSide.empty());
    geometry.m_stack.Push(pC);

    // RemoveAtom also takes a bond. It answers the change bits, here both for the structure and
    // for the selected bond.
    const uint64_t changes = RemoveAtom(geometry, pFirst);
    EXPECT_TRUE(changes & CHANGE_STRUCTURE);
    EXPECT_TRUE(changes & CHANGE_SELECTED_BOND);
    EXPECT_EQ(geometry.m_pSelectedLink, nullptr);
    EXPECT_TRUE(geometry.m_rotatingSide.empty());
    EXPECT_EQ(geometry.m_stack.Count(), 0);
    // Emptying the stack also has to reset the pick mark held by the atom itself, or C3 would
    // still count as picked with no stack entry behind it.
    EXPECT_EQ(pC->m_pick, 0);
    EXPECT_TRUE(geometry.GetModified() & CHANGE_STRUCTURE);
    // From here on pFirst serves as an address to compare with and is not dereferenced, since its
    // bond has been deleted.
    for (const auto& pLink : geometry.m_links)
        EXPECT_NE(pLink.get(), pFirst);
}

// Several entities go in one deletion, and the geometry is marked modified
// with the bits answered.
TEST(CEntityEdits, RemovingSeveralEntitiesMarksTheGeometryWithTheirChanges)
{
    CGeometry geometry;
    CCenter* pC = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH1 = geometry.AddNamedAtom("H1", 1, 1, 0, 1.0, 0.0, 0.0);
    CCenter* pH2 = geometry.AddNamedAtom("H2", 1, 1, 0, -1.0, 0.0, 0.0);
    geometry.AddNamedLink("Bond1", pC, pH1, 1);
    geometry.AddNamedLink("Bond2", pC, pH2, 1);
    geometry.RenumberSegments();
    // Building the geometry sets change bits too. They are cleared here so that what GetModified
    // answers after the deletion comes from the deletion alone and can be compared for equality.
    geometry.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);

    const uint64_t changes = RemoveEntities(geometry, {pH1, pH2});

    EXPECT_TRUE(changes & CHANGE_STRUCTURE);
    EXPECT_EQ(geometry.GetModified(), changes);
    // Terminal atoms go with their bonds and leave no free valence.
    ASSERT_EQ(geometry.m_atoms.size(), 1u);
    EXPECT_EQ(geometry.m_atoms[0].get(), pC);
    EXPECT_TRUE(geometry.m_links.empty());
}

// Unlike the deletion of the selected bond itself, removing an atom beyond it keeps the selection.
// The rotating side must then be worked out anew, because the old list would still hold a pointer
// to the deleted chlorine.
TEST(CEntityEdits, DeletingARotatingAtomRecomputesTheSide)
{
    CGeometry geometry;
    CCenter* pA = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("C2", 6, 4, 0, 1.5, 0.0, 0.0);
    CCenter* pC = geometry.AddNamedAtom("C3", 6, 4, 0, 3.0, 0.0, 0.0);
    CCenter* pD = geometry.AddNamedAtom("Cl1", 17, 4, 0, 4.5, 0.0, 0.0);
    geometry.AddNamedLink("Bond1", pA, pB, 1);
    CLink* pMiddle = geometry.AddNamedLink("Bond2", pB, pC, 1);
    geometry.AddNamedLink("Bond3", pC, pD, 1);
    geometry.SelectLinkAndUpdate(pMiddle);
    geometry.RenumberSegments();

    RemoveAtom(geometry, pD);
    EXPECT_EQ(geometry.m_pSelectedLink, pMiddle);
    // The side holds at least two atoms whichever end of the middle bond turns: C1 with C2, or C3
    // with the free valence that took the place of the chlorine.
    EXPECT_GE(geometry.m_rotatingSide.size(), 2u);
    for (const CCenter* pAtom : geometry.m_rotatingSide)
        EXPECT_NE(pAtom, pD);
    EXPECT_EQ(geometry.m_atoms.size(), 4u); // C3 keeps a free valence in its place
    EXPECT_EQ(geometry.m_numberOfSegments, 1);

    // Deleting a list (the picks, a command) drops the selected bond and its side.
    DeleteEntities(geometry, {pA});
    EXPECT_EQ(geometry.m_pSelectedLink, nullptr);
    EXPECT_TRUE(geometry.m_rotatingSide.empty());
    // C2 and C3 are still joined and their free valences hang on them, so the count stays at one
    // segment.
    EXPECT_EQ(geometry.m_numberOfSegments, 1);
}

// Deleting a run of a named carbon chain: which atoms go (first index and
// count), in which order, and the names of the free valences and bonds left
// in their place.  A long run leaves enough replacements to be numbered on
// from the highest numbers; free valences made on atoms that go later in the
// same deletion still take their turn in the naming, so the survivors' names
// depend on the order of the list.
TEST(CEntityEdits, DeletingARunNamesTheFreeValencesLeft)
{
    // One deletion. The indices count carbons from 0, so first 4 and count 2 means C5 and C6. The
    // last two members list the names of the surviving free valences and of their bonds, in
    // storage order.
    struct Case
    {
        int chain;
        int first;
        int count;
        bool reversed;
        std::vector<std::string> valences;
        std::vector<std::string> bonds;
    };
    // In the first case the deletions of C1, C2 and C3 each put a valence on the next carbon: H1,
    // H3 and H4 (H2 is taken) on Bond10 to Bond12. The first two go with their carbons, leaving H4
    // and Bond12. Reversed, C3 goes first and gives C2 the name H1 and C4 the name H3. In the
    // fourth case 20 valences are numbered on from H2 and Bond39, so the last is H22 on Bond59.
    const Case cases[] = {
        {10, 0, 3, false, {"H4"}, {"Bond12"}},
        {10, 0, 3, true, {"H3"}, {"Bond11"}},
        {10, 4, 2, false, {"H1", "H4"}, {"Bond10", "Bond12"}},
        {40, 0, 20, false, {"H22"}, {"Bond59"}},
        {40, 10, 20, false, {"H3", "H23"}, {"Bond40", "Bond60"}},
        {40, 10, 20, true, {"H4", "H23"}, {"Bond41", "Bond60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chain) + " " + std::to_string(c.first) + " " +
                     std::to_string(c.count) + (c.reversed ? " reversed" : ""));
        CGeometry geometry;
        // The loose hydrogen occupies the name H2, which makes a search differ from numbering on:
        // the search gives H1 and then H3, the numbering starts at H3. It also takes index 0, so
        // carbon Cn stands at index n.
        geometry.AddNamedAtom("H2", 1, 1, 0, -3.0, 0.0, 0.0);
        for (int i = 0; i < c.chain; ++i)
            geometry.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0, 1.5 * i, 0.0, 0.0);
        // Index i is carbon Ci because of the hydrogen in front, so Bond1 joins C1 and C2. A chain
        // of 10 has Bond1 to Bond9.
        for (int i = 1; i < c.chain; ++i)
            geometry.AddNamedLinkByIndex("Bond" + std::to_string(i), i, i + 1, 1);
        std::vector<CEntity*> doomed;
        // The pointers are gathered before anything is deleted, as the indices shift once atoms
        // leave the list.
        for (int i = 0; i < c.count; ++i)
            doomed.push_back(geometry.m_atoms[static_cast<size_t>(1 + c.first + i)].get());
        if (c.reversed)
            std::reverse(doomed.begin(), doomed.end());
        EXPECT_TRUE(DeleteEntities(geometry, doomed) & CHANGE_STRUCTURE);

        std::vector<std::string> valences;
        for (const auto& pAtom : geometry.m_atoms) {
            // No entity still marked for deletion may remain in the lists after the call; the
            // purge is part of it.
            EXPECT_FALSE(pAtom->IsDeleting());
            if (pAtom->IsFreeValence())
                valences.push_back(pAtom->m_name);
        }
        std::vector<std::string> bonds;
        for (const auto& pLink : geometry.m_links) {
            EXPECT_FALSE(pLink->IsDeleting());
            if (pLink->IsFreeValenceLink())
                bonds.push_back(pLink->m_name);
        }
        // The hydrogen, the carbons left and the surviving valences make up the whole list. For
        // the first case that is 1 + 10 - 3 = 8, plus one valence, so 9.
        EXPECT_EQ(geometry.m_atoms.size(),
                  static_cast<size_t>(1 + c.chain - c.count) + c.valences.size());
        EXPECT_EQ(valences, c.valences);
        EXPECT_EQ(bonds, c.bonds);
    }
}

} // namespace

namespace {

// Two segments: a C-O pair (segment 1) and an N-H pair (segment 2), and a
// lone argon (segment 3).
void BuildThreeSegments(CGeometry& geometry)
{
    CCenter* pC = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pO = geometry.AddNamedAtom("O1", 8, 4, 0, 1.2, 0.0, 0.0);
    CCenter* pN = geometry.AddNamedAtom("N1", 7, 4, 0, 5.0, 0.0, 0.0);
    CCenter* pH = geometry.AddNamedAtom("H1", 1, 1, 0, 6.0, 0.0, 0.0);
    geometry.AddNamedAtom("Ar1", 18, 0, 0, 9.0, 0.0, 0.0);
    geometry.AddLink(pC, pO, CLink::kDouble);
    geometry.AddLink(pN, pH, CLink::kSingle);
    // The segments follow from the bonds, so this comes after both links. The tests pass the
    // resulting numbers 1 to 3 to the fragment functions.
    geometry.RenumberSegments();
}

std::vector<std::string> AtomNames(const CGeometry& geometry)
{
    std::vector<std::string> names;
    for (const auto& pAtom : geometry.m_atoms)
        names.push_back(pAtom->m_name);
    return names;
}

} // namespace

// Whole segments go without leaving free valences, as the expected atom lists show. The answer is
// the segment number passed in, also where the kept segment is the single one left.
TEST(CFragmentEdits, DeleteAndKeepWholeSegments)
{
    struct Case
    {
        bool keep;
        int segment;
        std::vector<std::string> atoms;
        size_t links;
    };
    const Case cases[] = {{false, 2, {"C1", "O1", "Ar1"}, 1},
                          {false, 3, {"C1", "O1", "N1", "H1"}, 2},
                          {true, 2, {"N1", "H1"}, 1},
                          {true, 3, {"Ar1"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keep ? "keep " : "delete ") + std::to_string(c.segment));
        CGeometry geometry;
        BuildThreeSegments(geometry);
        // C1 is picked in each case. The stack must come back empty even where C1 survives, as
        // when segment 2 is deleted.
        geometry.m_stack.Push(geometry.m_atoms[0].get());
        const int answered =
            c.keep ? DeleteOtherFragments(geometry, c.segment) : DeleteFragment(geometry, c.segment);
        EXPECT_EQ(answered, c.segment);
        EXPECT_EQ(AtomNames(geometry), c.atoms);
        EXPECT_EQ(geometry.m_links.size(), c.links);
        EXPECT_EQ(geometry.m_stack.Count(), 0);
        EXPECT_EQ(geometry.m_numberOfSegments, c.keep ? 1 : 2);
    }
}

// The target already has a C1 but no Cl9, so one appended atom has to be renamed and the other
// must not be.
TEST(CFragmentEdits, AppendedEntitiesGetUnusedNames)
{
    CGeometry target;
    BuildThreeSegments(target);
    CGeometry source;
    CCenter* pC = source.AddNamedAtom("C1", 6, 4, 0, 0.0, 3.0, 0.0);
    CCenter* pCl = source.AddNamedAtom("Cl9", 17, 4, 0, 1.8, 3.0, 0.0);
    source.AddNamedLink("Bond1", pC, pCl, CLink::kSingle);
    AppendFragment(target, source);
    EXPECT_TRUE(source.m_atoms.empty());
    EXPECT_TRUE(source.m_links.empty());
    ASSERT_EQ(target.m_atoms.size(), 7u);
    // The appended atoms are the same objects, moved behind the target's five, so pC and pCl stay
    // usable although the source is now empty.
    EXPECT_EQ(target.m_atoms[5].get(), pC);
    EXPECT_NE(ToUpper(pC->m_name), "C1"); // taken: a new one
    EXPECT_EQ(pCl->m_name, "Cl9");        // free: kept
    EXPECT_EQ(target.m_links.size(), 3u);
    // Sorting brings equal names next to each other, so adjacent_find reaches the end when no name
    // occurs twice.
    std::vector<std::string> names = AtomNames(target);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

namespace {

// A small template: a carbon with two hydrogens, every name common.
void BuildMethylene(CGeometry& fragment)
{
    CCenter* pC = fragment.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH1 = fragment.AddNamedAtom("H1", 1, 1, 0, 1.1, 0.0, 0.0);
    CCenter* pH2 = fragment.AddNamedAtom("H2", 1, 1, 0, 0.0, 1.1, 0.0);
    fragment.AddNamedLink("Bond1", pC, pH1, CLink::kSingle);
    fragment.AddNamedLink("Bond2", pC, pH2, CLink::kSingle);
}

// Atoms come first, then bonds, each in storage order. Comparing two such lists therefore compares
// which entity has which name, not just the set of names.
std::vector<std::string> AllNames(const CGeometry& geometry)
{
    std::vector<std::string> names = AtomNames(geometry);
    for (const auto& pLink : geometry.m_links)
        names.push_back(pLink->m_name);
    return names;
}

} // namespace

// The name set is kept from one append to the next.  The same edits run on
// a geometry whose set is emptied before every append (so it is filled
// afresh, as every append once did) must give the same names; edits through
// the fragment keep the set current, edits behind its back are found out.
TEST(CFragmentEdits, AKeptNameSetNamesAsAFreshOneWould)
{
    // One edit, applied alike to both geometries. Steps that change names behind the geometry's
    // back leave the set out of date, and a later append has to notice this and bring it up to
    // date again.
    struct Step
    {
        const char* what;
        std::function<void(CGeometry&)> edit;
        bool current; // the kept set still holds exactly the names afterwards
    };
    // A new source is built for each append because AppendFragment empties it. The name counters
    // of both geometries are reset in the same way, so a difference in the names can come only
    // from the set.
    auto append = [](CGeometry& geometry) {
        CGeometry source;
        BuildMethylene(source);
        geometry.ResetNameCounters();
        AppendFragment(geometry, source);
    };
    const Step steps[] = {
        {"append to an empty geometry", append, true},
        {"append again", append, true},
        {"remove a hydrogen",
         [](CGeometry& g) { (void)RemoveAtom(g, g.m_atoms[1].get()); }, true},
        {"append into the freed names", append, true},
        {"rename through the fragment",
         [](CGeometry& g) { g.RenameEntity(*g.m_atoms[0], "h3"); }, true},
        {"add an atom and a bond",
         [](CGeometry& g) {
             CCenter* pAtom = g.AddNamedAtom("C9", 6, 4, 0, 5.0, 0.0, 0.0);
             g.AddNamedLink("BOND3", g.m_atoms[0].get(), pAtom, CLink::kSingle);
         },
         true},
        {"append after them", append, true},
        {"rename behind the fragment's back",
         [](CGeometry& g) { g.m_atoms[2]->m_name = "C12"; }, false},
        {"append after that", append, true},
        {"add an atom behind its back",
         [](CGeometry& g) {
             // Pushing straight into m_atoms bypasses AddNamedAtom, so nothing enters N1 into the
             // kept set.
             g.m_atoms.push_back(
                 std::make_unique<CCenter>("N1", 7, 4, 0, 0, 0, 0, -1, 9.0, 0.0, 0.0));
         },
         false},
        {"put an atom into a residue",
         [](CGeometry& g) { g.m_atoms[0]->AddChild(g.AddPeptide("ALA")); }, false},
        {"append beside the residue", append, true},
        {"rename the residue's atom through the fragment",
         [](CGeometry& g) { g.RenameEntity(*g.m_atoms[0], "CA"); }, true},
        {"append after the rename", append, true},
        {"rename the residue's atom behind its back",
         [](CGeometry& g) { g.m_atoms[0]->m_name = "CB"; }, false},
        {"clear", [](CGeometry& g) { g.Clear(); }, false},
        {"append to the cleared geometry", append, true},
    };
    CGeometry kept;
    CGeometry fresh;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit(kept);
        // Only the second geometry loses its set before the step. Doing this to both would compare
        // two fresh sets and miss a stale one.
        fresh.m_usedNames.clear();
        step.edit(fresh);
        EXPECT_EQ(AllNames(kept), AllNames(fresh));
        EXPECT_EQ(kept.NameSetIsCurrent(), step.current);
    }
    // The geometry was cleared shortly before, so this covers the last methylene, three atoms and
    // two bonds. Upper case is used because names that differ only in case count as equal.
    std::vector<std::string> names = AllNames(kept);
    for (std::string& name : names)
        name = ToUpper(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}
