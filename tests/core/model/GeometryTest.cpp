/*
 * Checks the geometry's own state and edits: modified bits and the caches they drop, options, the
 * side that turns about a selected bond, copying, clearing, picking, isotopes, calculation
 * keywords, features and bulk filling of valences. Most tests build a small molecule, make a call
 * and read the public members back. Several results depend on one another. A structure change
 * drops the cached SMILES, a new selected bond empties the rotating side until it is worked out
 * again, and a copy needs its pointers led to its own atoms.
 */
#include "core/model/Geometry.h"

#include "GeometryFixture.h"
#include "core/model/CFD.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Sets the four cached results by hand; once a structure change has dropped them, they must be
// filled again before the next check.
void FillCaches(CGeometry& geometry)
{
    geometry.m_smiles = "CC";
    geometry.m_cpkValid = true;
    geometry.m_logPValid = true;
    geometry.m_saveHydrogenBonds = true;
}

// True only when all four are gone, so a false answer means that at least one was kept, not that
// all were.
bool CachesDropped(const CGeometry& geometry)
{
    return geometry.m_smiles.empty() && !geometry.m_cpkValid && !geometry.m_logPValid &&
           !geometry.m_saveHydrogenBonds;
}

// The nameless carbons start at x = 0 on each call, so a second call puts its atoms on top of the
// first ones. That does no harm where just the number of atoms counts.
void AddAtoms(CGeometry& geometry, int count)
{
    for (int i = 0; i < count; ++i)
        AddTestAtom(geometry, "", 6, i);
}

TEST(CGeometryModified, OnlyStructureChangesDropTheCaches)
{
    CGeometry geometry;
    FillCaches(geometry);
    // The two arguments are the low and high halves of one 64-bit word, so 0x1 in the second shows
    // up as bit 32.
    geometry.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0x1);
    EXPECT_FALSE(CachesDropped(geometry));
    EXPECT_EQ(geometry.GetModified(), CHANGE_DISPLAY | (1ULL << 32));
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    EXPECT_TRUE(CachesDropped(geometry));

    FillCaches(geometry);
    // Clears no bit, yet the caches go, since the structure bit is still set.
    geometry.ClearModified(0, 0);
    EXPECT_TRUE(CachesDropped(geometry));
    EXPECT_EQ(geometry.GetModified(), CHANGE_STRUCTURE | CHANGE_DISPLAY | (1ULL << 32));
    // Just the low half is cleared; bit 32 stays.
    geometry.ClearModified(kAll, 0);
    EXPECT_EQ(geometry.GetModified(), 1ULL << 32);
}

TEST(CGeometryOptions, SetAndClearMarkTheDisplayOnlyOnChange)
{
    CGeometry geometry;
    geometry.m_displayModel = 0x3;
    // Bit 0x1 is already on and, below, 0x4 is already off, so neither call marks the display.
    // Setting 0x5 then adds 0x4 to 0x3, giving 0x7, and marks it.
    EXPECT_EQ(geometry.SetOptions(0x1, 0), 0x3u);
    EXPECT_EQ(geometry.GetModified(), 0u);
    EXPECT_EQ(geometry.ClearOptions(0x4, 0), 0x3u);
    EXPECT_EQ(geometry.GetModified(), 0u);
    EXPECT_EQ(geometry.SetOptions(0x5, 0), 0x7u);
    EXPECT_EQ(geometry.GetModified(), CHANGE_DISPLAY);
    geometry.ClearModified(kAll, kAll);
    // Unlike setting and clearing, a toggle reports a display change even for an empty mask.
    EXPECT_EQ(geometry.ToggleOptions(0, 0), CHANGE_DISPLAY);
    // Turns 0x7 into 0x5 and switches on the first bit of the high half.
    EXPECT_EQ(geometry.ToggleOptions(0x2, 0x1), CHANGE_DISPLAY);
    EXPECT_EQ(geometry.TestOptions(kAll, kAll), 0x5u | (1ULL << 32));
    EXPECT_TRUE(geometry.AnyOptions(0, 1));
}

TEST(CGeometryQueries, GetEnergyByKind)
{
    struct Case
    {
        std::vector<double> energies;
        int kind;
        bool ok;
        double value;
    };
    // Kind 0 takes the second energy unless it is zero, and then the first. Kind 1 is the first
    // energy and kind 2 the second. If the one asked for is not there, the answer is false and the
    // value is set to 0.
    const Case cases[] = {{{-10.5, 0.0}, 0, true, -10.5},  {{-10.5, -3.2}, 0, true, -3.2},
                          {{-10.5}, 2, false, 0.0},        {{-10.5, -3.2}, 2, true, -3.2},
                          {{-10.5, -3.2}, 1, true, -10.5}, {{}, 1, false, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CGeometry geometry;
        geometry.m_energies = c.energies;
        // A value found in no row, so a call that left the output alone would be noticed.
        double value = 99.0;
        EXPECT_EQ(geometry.GetEnergy(&value, c.kind), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(CGeometryQueries, CountsAndLabels)
{
    CGeometry geometry;
    CCenter* pDummy = AddTestAtom(geometry, "X1", 0, 0.0);
    CCenter* pCarbon = AddTestAtom(geometry, "C1", 6, 1.0);
    AddTestAtom(geometry, "C2", 6, 2.0)->m_wildcard = 2;
    AddTestAtom(geometry, "Ds1", 110, 2.0);
    AddTestBond(geometry, pDummy, pCarbon);
    // The dummy with element 0 is left out, while the wildcard carbon and element 110 count as
    // real atoms.
    EXPECT_EQ(geometry.CountRealAtoms(), 3);
    int counts[CGeometry::kCountedElements];
    geometry.CountElements(counts, 0);
    // C2 is a wildcard, so it is not counted as carbon here although it is a real atom above.
    EXPECT_EQ(counts[6], 1);
    EXPECT_EQ(counts[0], 1);

    int index = -1;
    // The search ignores case and writes the stored spelling back into the label. The index counts
    // from zero, so C1, added after the dummy, is 1.
    std::string label = "c1";
    EXPECT_EQ(geometry.FindLabel(label, &index), QV_ATOM);
    EXPECT_EQ(label, "C1");
    EXPECT_EQ(index, 1);
    label = geometry.m_links[0]->m_name;
    EXPECT_EQ(geometry.FindLabel(label, &index), QV_BOND);
    label = "none";
    EXPECT_EQ(geometry.FindLabel(label, &index), 0u);
}

TEST(CGeometryRotatingSide, TheSmallerSideTurns)
{
    CGeometry geometry;
    CLink* pBond = BuildToluene(geometry);
    // The methyl side has 4 atoms and the ring side 11, so the methyl turns. The answer is the
    // length of the list: C1, which stays, C7 as the pivot, and three hydrogens.
    EXPECT_EQ(geometry.SelectLinkAndUpdate(pBond), 5);
    EXPECT_EQ(pBond->m_selected, 1);
    ASSERT_EQ(geometry.m_rotatingSide.size(), 5u);
    EXPECT_EQ(geometry.m_rotatingSide[0]->m_name, "C1");
    EXPECT_EQ(geometry.m_rotatingSide[1]->m_name, "C7");
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ(geometry.m_rotatingSide[i]->m_element, 1);

    // A bond to a terminal hydrogen: the hydrogen alone never moves.
    CCenter* pHydrogen = geometry.m_atoms.back().get();
    CLink* pTerminal = geometry.m_links.back().get();
    ASSERT_EQ(pTerminal->AtomB(), pHydrogen);
    // SetSelectedLink changes the selection and empties the old side but works out no new one;
    // that waits for UpdateRotatingSide below. Selecting the same bond again answers 0.
    EXPECT_EQ(geometry.SetSelectedLink(pTerminal), static_cast<int>(CHANGE_SELECTED_BOND));
    EXPECT_EQ(pBond->m_selected, 0);
    EXPECT_TRUE(geometry.m_rotatingSide.empty());
    EXPECT_EQ(geometry.SetSelectedLink(pTerminal), 0);
    // All 15 atoms of toluene are listed: the hydrogen that stays, C7 as the pivot and the other
    // 13.
    EXPECT_EQ(geometry.UpdateRotatingSide(), 15);
    EXPECT_EQ(geometry.m_rotatingSide[0], pHydrogen);
}

TEST(CGeometryRotatingSide, OnATieTheSecondAtomsSideTurns)
{
    CGeometry geometry;
    CCenter* pA = AddTestAtom(geometry, "C1", 6, 0.0);
    CCenter* pB = AddTestAtom(geometry, "C2", 6, 1.5);
    AddTestBond(geometry, pA, AddTestAtom(geometry, "H1", 1, -1.0));
    AddTestBond(geometry, pB, AddTestAtom(geometry, "H2", 1, 2.5));
    // Two atoms stand on either side. The list is the fixed C1, the pivot C2 and its hydrogen H2,
    // which was added fourth.
    EXPECT_EQ(geometry.SelectLinkAndUpdate(AddTestBond(geometry, pA, pB)), 3);
    EXPECT_EQ(geometry.m_rotatingSide, (std::vector<CCenter*>{pA, pB, geometry.m_atoms[3].get()}));
}

// Chains of carbons C0..Cn-1 (with a ring closed where asked), the
// bond from Ck to Ck+1 selected over stale marks: the axis, the atoms that
// turn in atom order, and the marks one flood of the turning side leaves
// (the pivot and the turning atoms, the bonds among them and the axis bond).
TEST(CGeometryRotatingSide, TurnsTheSideTheSizesChooseAndLeavesItsMarks)
{
    struct CCase
    {
        const char* what;
        int atoms;
        int bond;
        std::vector<std::pair<int, int>> closures;
        std::vector<int> side; // the axis, then the turning atoms
    };
    // With 30 atoms and bond 2, C0 to C2 are three atoms against 27, so they turn about the fixed
    // C3 and the list is 3, 2, 0, 1. In the ring case the flood from C2 comes back round to C1,
    // which is therefore listed twice: as the fixed end and again among the turning atoms.
    const CCase cases[] = {
        {"the first atom alone stays", 5, 0, {}, {0, 1, 2, 3, 4}},
        {"the second atom alone stays", 5, 3, {}, {4, 3, 0, 1, 2}},
        {"a short first side turns", 30, 2, {}, {3, 2, 0, 1}},
        {"a short second side turns", 30, 26, {}, {26, 27, 28, 29}},
        {"on a tie the second side turns", 6, 2, {}, {2, 3, 4, 5}},
        {"on a tie with a ring the second side turns", 8, 3, {{4, 7}}, {3, 4, 5, 6, 7}},
        {"on a tie with a ring first the second side turns", 8, 3, {{0, 3}}, {3, 4, 5, 6, 7}},
        {"one atom more on the second side", 7, 2, {}, {3, 2, 0, 1}},
        {"two atoms alone", 2, 0, {}, {0, 1}},
        {"a ring bond turns the whole", 8, 1, {{0, 5}}, {1, 2, 0, 1, 3, 4, 5, 6, 7}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGeometry geometry;
        std::vector<CCenter*> atoms;
        for (int i = 0; i < c.atoms; ++i)
            atoms.push_back(AddTestAtom(geometry, "C" + std::to_string(i), 6, 1.5 * i));
        // The chain bonds go in before the closures, so link k joins Ck and Ck+1 and c.bond can be
        // used as an index.
        for (int i = 0; i + 1 < c.atoms; ++i)
            AddTestBond(geometry, atoms[i], atoms[i + 1]);
        for (const auto& closure : c.closures)
            AddTestBond(geometry, atoms[static_cast<size_t>(closure.first)],
                        atoms[static_cast<size_t>(closure.second)]);
        CLink* pSelected = geometry.m_links[static_cast<size_t>(c.bond)].get();
        // 7 is neither of the marks expected at the end, so an atom or bond that the update fails
        // to reset stands out.
        for (auto& pAtom : geometry.m_atoms)
            pAtom->m_mark = 7;
        for (auto& pLink : geometry.m_links)
            pLink->m_mark = 7;

        geometry.SelectLinkAndUpdate(pSelected);
        std::vector<CCenter*> expected;
        for (int i : c.side)
            expected.push_back(atoms[static_cast<size_t>(i)]);
        EXPECT_EQ(geometry.m_rotatingSide, expected);

        // Marked: the pivot (second of the axis) and every turning atom.
        std::vector<int32_t> marks(atoms.size(), 0);
        // Starts at 1 to leave out the fixed end. In the ring case that atom comes again further
        // on in the list and so is marked after all.
        for (size_t i = 1; i < c.side.size(); ++i)
            marks[static_cast<size_t>(c.side[i])] = 1;
        for (size_t i = 0; i < atoms.size(); ++i)
            EXPECT_EQ(atoms[i]->m_mark, marks[i]) << "C" << i;
        EXPECT_EQ(pSelected->m_mark, 1);
        // The axis bond is marked even when its fixed end is not, so it breaks the both-ends rule
        // and is checked apart.
        for (const auto& pLink : geometry.m_links) {
            if (pLink.get() == pSelected)
                continue;
            const bool inside = pLink->AtomA()->m_mark == 1 && pLink->AtomB()->m_mark == 1;
            EXPECT_EQ(pLink->m_mark, inside ? 1 : 0)
                << pLink->AtomA()->m_name << "-" << pLink->AtomB()->m_name;
        }
    }
}

TEST(CGeometryAssign, CopyHasNoPicksAndOwnSelection)
{
    CGeometry source;
    CLink* pBond = BuildToluene(source);
    source.SelectLinkAndUpdate(pBond);
    source.m_stack.Push(source.m_atoms[0].get());
    source.m_stack.Push(pBond);
    source.m_energies = {-1.0};
    source.m_notes = "notes";
    source.m_elementCounters[6] = 9;
    source.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
    // Set after the last SetModified so that it is still there when Assign runs, which must not
    // carry it over.
    source.m_smiles = "cached";

    CGeometry copy;
    copy.Assign(source);
    EXPECT_EQ(copy.m_stack.Count(), 0);
    for (const auto& pAtom : copy.m_atoms)
        EXPECT_EQ(pAtom->m_pick, 0);
    for (const auto& pLink : copy.m_links)
        EXPECT_EQ(pLink->m_pick, 0);
    // Copying must not disturb the picks of the source.
    EXPECT_EQ(source.m_stack.Count(), 2);
    EXPECT_EQ(source.m_atoms[0]->m_pick, 1);

    ASSERT_NE(copy.m_pSelectedLink, nullptr);
    // The six ring bonds take indices 0 to 5, so the C1-C7 bond is number 6. The selection has to
    // point at the copy's own link, as one into the source would dangle once that is gone.
    EXPECT_EQ(copy.m_pSelectedLink, copy.m_links[6].get());
    ASSERT_EQ(copy.m_rotatingSide.size(), source.m_rotatingSide.size());
    for (size_t i = 0; i < copy.m_rotatingSide.size(); ++i) {
        // The names agree but the pointers differ: the side has been led over to the copied atoms.
        EXPECT_NE(copy.m_rotatingSide[i], source.m_rotatingSide[i]);
        EXPECT_EQ(copy.m_rotatingSide[i]->m_name, source.m_rotatingSide[i]->m_name);
    }
    EXPECT_EQ(copy.m_rotatingSide[0], copy.m_atoms[0].get());
    EXPECT_EQ(copy.m_energies, source.m_energies);
    EXPECT_EQ(copy.m_notes, "notes");
    EXPECT_EQ(copy.m_elementCounters[6], 9);
    EXPECT_EQ(copy.GetModified(), CHANGE_DISPLAY);
    EXPECT_TRUE(copy.m_smiles.empty());
}

TEST(CGeometryClear, EmptiesStructureAndEditingState)
{
    CGeometry geometry;
    CLink* pBond = BuildToluene(geometry);
    geometry.SelectLinkAndUpdate(pBond);
    geometry.m_stack.Push(pBond);
    geometry.m_vibrationMode = 2;
    geometry.m_classCounters[CGeometry::kBondCounter] = 5;
    geometry.m_calculations.m_options[2] = "HF";
    geometry.m_notes = "kept";
    // Structure, picks, selection, vibration mode and calculation options go, and the name
    // counters return to one. The notes stay.
    geometry.Clear();
    EXPECT_FALSE(geometry.HasAtoms());
    EXPECT_EQ(geometry.m_stack.Count(), 0);
    EXPECT_EQ(geometry.m_pSelectedLink, nullptr);
    EXPECT_TRUE(geometry.m_rotatingSide.empty());
    EXPECT_EQ(geometry.m_vibrationMode, 0);
    EXPECT_EQ(geometry.m_classCounters[CGeometry::kBondCounter], 1);
    EXPECT_TRUE(geometry.m_calculations.m_options[2].empty());
    EXPECT_EQ(geometry.m_notes, "kept");
}

TEST(CGeometryPicks, PickPathAndPickFragment)
{
    CGeometry geometry;
    BuildToluene(geometry);
    // Taken before the neon is added, after which back() is another atom.
    CCenter* pMethylH = geometry.m_atoms.back().get();
    CCenter* pRingC4 = geometry.m_atoms[3].get();
    AddTestAtom(geometry, "Ne1", 10, 9.0);
    geometry.RenumberSegments();

    // A path needs a picked atom to start from.
    EXPECT_FALSE(geometry.PickPath(pRingC4)); // nothing picked
    geometry.m_stack.Push(pMethylH);
    EXPECT_TRUE(geometry.PickPath(pRingC4));
    // H - C7 - C1 - (C2 or C6) - (C3 or C5) - C4: six atoms and five bonds.
    ASSERT_EQ(geometry.m_stack.Count(), 11);
    // The target comes right after the start, and the bond at the start is pushed last.
    EXPECT_EQ(geometry.m_stack.Entity(2), pRingC4);
    EXPECT_EQ(geometry.m_stack.Top(), geometry.m_links.back().get());
    // The neon has no bonds, so there is no path. The answer is still true, but the picks stay as
    // they were.
    EXPECT_TRUE(geometry.PickPath(geometry.m_atoms.back().get())); // unreachable: nothing
    EXPECT_EQ(geometry.m_stack.Count(), 11);

    geometry.m_stack.Unpick(kAll, kAll);
    EXPECT_TRUE(geometry.PickFragmentOf(pRingC4));
    // Toluene has 7 carbons and 8 hydrogens, and its bonds are 6 in the ring, 1 to the methyl and
    // 8 to hydrogens. The neon is a fragment of its own and stays unpicked.
    EXPECT_EQ(geometry.m_stack.Count(), 15 + 15);
    EXPECT_EQ(geometry.m_atoms.back()->m_pick, 0);
}

TEST(CGeometryIsotopes, KeywordTextSetsMassNumbers)
{
    struct Case
    {
        std::string text;
        std::vector<int32_t> masses; // atoms 1..3, 0 for unchanged
    };
    // Each keyword is WT=atom~mass, in either case, with atoms counted from one. Atoms 0 and 4 are
    // out of range for three atoms, and the long number must be refused rather than wrap round to
    // a real atom. A space inside, a letter before WT or two keywords run together make the text
    // no match.
    const Case cases[] = {
        {"WT=3~13 WT=1~2", {2, 0, 13}}, {"wt=2~15", {0, 15, 0}},
        {"WT=2 ~15", {0, 0, 0}},        {"WT=0~5 WT=4~5 WT=99999999999999~5", {0, 0, 0}},
        {"WWT=2~3 XT=1~4", {0, 0, 0}},  {"WT=2~3WT=1~4", {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGeometry geometry;
        AddAtoms(geometry, 3);
        for (auto& pAtom : geometry.m_atoms)
            pAtom->m_massNumber = 0;
        std::string text = c.text;
        geometry.ApplyIsotopeKeywords(text);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(geometry.m_atoms[i]->m_massNumber, c.masses[i]);
    }
}

TEST(CGeometryIsotopes, TextListsOnlyNonDefaultIsotopes)
{
    CGeometry geometry;
    AddTestAtom(geometry, "H1", 1, 0.0);
    AddTestAtom(geometry, "C1", 6, 1.0)->m_massNumber = 13;
    AddTestAtom(geometry, "H2", 1, 2.0)->m_massNumber = 2;
    // Numbers are positions in the atom list counted from one, not the digits of the names. The
    // first hydrogen has no mass set and is left out, and each entry ends in a space.
    EXPECT_EQ(geometry.GetIsotopeText(), "WT=2~13 WT=3~2 ");
}

TEST(CGeometryResults, SmilesAboveTheAtomLimitIsRefused)
{
    CGeometry geometry;
    AddAtoms(geometry, 500);
    int calls = 0;
    auto writer = [&calls](CGeometry&, std::string& smiles, std::string& arrows) {
        ++calls;
        smiles = "C";
        arrows = "arrows";
    };
    std::string smiles = "old";
    // 500 atoms are still allowed. The second call is served from the cache, so the writer runs
    // once.
    EXPECT_EQ(geometry.GetSmiles(smiles, writer), 0);
    EXPECT_EQ(smiles, "C");
    EXPECT_EQ(geometry.GetSmiles(smiles, writer), 0);
    EXPECT_EQ(calls, 1);

    AddAtoms(geometry, 1);
    // Drops the SMILES cached for 500 atoms, so the next call has to face the limit. At 501 it
    // answers 23, empties the text and does not run the writer.
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    EXPECT_EQ(geometry.GetSmiles(smiles, writer), 23);
    EXPECT_EQ(smiles, "");
    EXPECT_EQ(calls, 1);
}

TEST(CGeometryResults, MissingCPKLibraryZeroesTheAtomAreas)
{
    CGeometry geometry;
    double volume = -1.0;
    double area = -1.0;
    // An empty geometry needs no library, so the answer is 0.
    EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), 0);
    AddAtoms(geometry, 3);
    EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), 11);
    EXPECT_EQ(volume, 0.0);
    EXPECT_EQ(area, 0.0);
    for (const auto& pAtom : geometry.m_atoms)
        EXPECT_EQ(pAtom->Extras().m_cpkValue, 0.0);
    // Brings the total to 501. The answer turns from 11 to 23, so the size is refused ahead of the
    // missing library, and an old area is zeroed in this case too.
    AddAtoms(geometry, 498);
    geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_cpkValue, 5.0);
    EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), 23);
    EXPECT_EQ(geometry.m_atoms[0]->Extras().m_cpkValue, 0.0);
}

TEST(CGeometryKeywords, ConstrainAndPartialFollowTheStructure)
{
    CGeometry geometry;
    CCenter* pA = AddTestAtom(geometry, "C1", 6, 0.0);
    CCenter* pB = AddTestAtom(geometry, "C2", 6, 1.5);
    geometry.m_calculations.SetKeywordLine("opt  constrain partial");
    geometry.m_calculations.m_options[0] = "wave";
    // There are no constraints and no frozen atoms, so CONSTRAIN and PARTIAL are taken off. The
    // line that is left comes back in capitals, with one space on either side.
    EXPECT_TRUE(geometry.UpdateCalculationKeywords());
    EXPECT_EQ(geometry.m_calculations.KeywordLine(), " OPT ");
    EXPECT_EQ(geometry.m_calculations.m_availability, 0x1FF0u);
    EXPECT_EQ(geometry.GetModified(), CHANGE_STRUCTURE);
    EXPECT_TRUE(geometry.m_calculations.m_options[0].empty());

    geometry.m_constraints.push_back(
        std::make_unique<CConstraint>("Con1", pA, pB, nullptr, nullptr, 1.5, 0, 0, 0, 0, 0, 0));
    pA->m_frozen = 1;
    EXPECT_FALSE(geometry.UpdateCalculationKeywords()); // adding is off by default
    // A constraint adds 0x4 and a frozen atom 0x8 to 0x1FF0.
    EXPECT_EQ(geometry.m_calculations.m_availability, 0x1FFCu);
    EXPECT_EQ(geometry.m_calculations.KeywordLine(), " OPT ");
}

TEST(CGeometryCharge, ChangedChargeMarksTheStructure)
{
    CGeometry geometry;
    // Charge 0 and multiplicity 1 are already the values of a new geometry, so nothing is marked.
    geometry.SetCharge(0);
    geometry.SetMultiplicity(1);
    EXPECT_EQ(geometry.GetModified(), 0u);
    geometry.SetCharge(-1);
    EXPECT_EQ(geometry.GetModified(), CHANGE_STRUCTURE);
    EXPECT_EQ(geometry.m_calculations.m_charge, -1);
}

TEST(CGeometryFeatures, KindAndRadiusOfANamedFeature)
{
    CGeometry geometry;
    CCFD* pFeature = geometry.AddCFD(0x2);
    EXPECT_TRUE(geometry.SetFeatureKind(pFeature->m_name, 0x4));
    EXPECT_TRUE(geometry.m_hasFeatures);
    EXPECT_EQ(pFeature->m_kind, 0x4u);
    // The same kind again is no change and answers false.
    EXPECT_FALSE(geometry.SetFeatureKind(pFeature->m_name, 0x4));
    EXPECT_TRUE(geometry.SetFeatureRadius(pFeature->m_name, 2.5));
    EXPECT_EQ(pFeature->m_radius, 2.5);
    AddTestAtom(geometry, "C1", 6, 0.0);
    // The name exists but belongs to an atom, so it is refused like an unknown one.
    EXPECT_FALSE(geometry.SetFeatureKind("C1", 0x8));
    EXPECT_FALSE(geometry.SetFeatureRadius("none", 1.0));

    int count = -1;
    EXPECT_EQ(geometry.CountFeatures(&count, 0x4, true), 0);
    EXPECT_EQ(count, 1);
    // The count goes by the kind mask: the one feature is now 0x4, so 0x8 finds none.
    EXPECT_EQ(geometry.CountFeatures(&count, 0x8, true), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(geometry.CountAtomsAndFeatures(), 2);
}

TEST(CGeometryFeatures, LimitedCountRefusesLargeMoleculesWithoutFeatures)
{
    CGeometry geometry;
    AddAtoms(geometry, 200);
    int count = -1;
    // The limited call refuses 200 atoms with 23 and leaves m_hasFeatures off, so the unlimited
    // call below still does the work.
    EXPECT_EQ(geometry.CountFeatures(&count, 0xFFFFFFFFu, true), 23);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(geometry.m_hasFeatures);
    EXPECT_EQ(geometry.CountFeatures(&count, 0xFFFFFFFFu, false), 0);
    EXPECT_TRUE(geometry.m_hasFeatures);
}

TEST(CGeometryEdits, ConnectByDistanceBondsCloseAtoms)
{
    CGeometry geometry;
    AddTestAtom(geometry, "C1", 6, 0.0);
    AddTestAtom(geometry, "C2", 6, 1.5);
    AddTestAtom(geometry, "C3", 6, 9.0);
    EXPECT_EQ(geometry.ConnectByDistance(), 1);
    ASSERT_EQ(geometry.m_links.size(), 1u);
    EXPECT_EQ(geometry.m_links[0]->m_name, "Bond1");
    // C1 and C2 are bonded and C3, 7.5 away, is alone, which makes two segments. A second run
    // finds the pair already bonded and adds nothing.
    EXPECT_EQ(geometry.m_numberOfSegments, 2);
    EXPECT_EQ(geometry.GetModified(), CHANGE_STRUCTURE);
    EXPECT_EQ(geometry.ConnectByDistance(), 0);

    double x[2];
    double y[2];
    double z[2];
    geometry.GetExtent(x, y, z);
    // The extent is measured from the mean position, (0 + 1.5 + 9) / 3 = 3.5, and not from the
    // middle of the range, which would give -4.5 and 4.5.
    EXPECT_DOUBLE_EQ(x[0], -3.5);
    EXPECT_DOUBLE_EQ(x[1], 5.5);
    EXPECT_DOUBLE_EQ(y[0], 0.0);
}

TEST(CGeometryEdits, ALargeModelsHydrogensSitAsALoneAtomsDo)
{
    // Thousands of lone carbons take their hydrogens in one bulk fill; each
    // carbon's sit as those of a carbon filled alone.
    CGeometry alone;
    AddTestAtom(alone, "C", 6, 0.0);
    const int perCarbon = alone.FillValences(false); // hydrogens and their bonds
    const int hydrogens = static_cast<int>(alone.m_atoms.size()) - 1;
    // Without hydrogens the comparison loop below would run zero times and the test would pass for
    // nothing.
    ASSERT_GT(hydrogens, 0);
    constexpr int kCarbons = 4000;
    CGeometry large;
    for (int i = 0; i < kCarbons; ++i)
        AddTestAtom(large, "C" + std::to_string(i + 1), 6, 10.0 * i);
    ASSERT_EQ(large.FillValences(false), kCarbons * perCarbon);
    ASSERT_EQ(large.m_atoms.size(), static_cast<size_t>(kCarbons * (1 + hydrogens)));
    ASSERT_EQ(large.m_links.size(), static_cast<size_t>(kCarbons * hydrogens));
    for (const int carbon : {0, 1234, kCarbons - 1}) {
        SCOPED_TRACE(carbon);
        for (int h = 0; h < hydrogens; ++h) {
            double expected[3];
            double placed[3];
            // Hydrogens follow after all the carbons, grouped in carbon order. With four to a
            // carbon, those of carbon 1234 would start at 4000 + 4936 = 8936. In the small model
            // they start at 1, behind its single carbon.
            alone.m_atoms[static_cast<size_t>(1 + h)]->GetPosition(expected);
            large.m_atoms[static_cast<size_t>(kCarbons + carbon * hydrogens + h)]->GetPosition(
                placed);
            // Far from the origin the frames round a little differently.
            EXPECT_NEAR(placed[0], expected[0] + 10.0 * carbon, 1e-9);
            EXPECT_NEAR(placed[1], expected[1], 1e-9);
            EXPECT_NEAR(placed[2], expected[2], 1e-9);
        }
    }
    // The hydrogen numbers run on through the whole fill without a gap, so the last one equals the
    // total.
    EXPECT_EQ(large.m_atoms.back()->m_name, "H" + std::to_string(kCarbons * hydrogens));
}

TEST(CGeometryEdits, DeleteTransitionsRemovesEveryArrow)
{
    CGeometry geometry;
    AddAtoms(geometry, 3);
    geometry.AddTransition(0, -1, 1, 2);
    ASSERT_EQ(geometry.m_transitions.size(), 1u);
    EXPECT_EQ(geometry.DeleteTransitions(), kPurgedTransitions);
    EXPECT_TRUE(geometry.m_transitions.empty());
    // The arrow must also leave the child lists of its atoms, or they would keep pointers to a
    // deleted object.
    EXPECT_EQ(geometry.m_atoms[0]->NumberOfChildren(), 0u);
}

} // namespace
