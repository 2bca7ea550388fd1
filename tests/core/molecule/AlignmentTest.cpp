/*
 * Exercises the alignment class without a symmetry library: its defaults, how it fails when
 * nothing can do the matching, and what it prepares before a match. SetMolecule fills the member
 * molecule first, then Run passes that molecule, the template and the reduced mode to the matcher
 * and counts the matches that come back. A matcher is present just in the test that installs one
 * through a guard; the others rely on its absence. Marking atoms in the template and asking for a
 * mirror image are checked directly, without a run.
 */
#include "core/molecule/Alignment.h"

#include "MatcherGuard.h"
#include "XyzText.h"
#include "core/model/Center.h"
#include "core/records/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char* const kMethanol = "6\nmethanol\nC 0 0 0\nO 1.43 0 0\nH 1.75 0.9 0\n"
                              "H -0.36 1.03 0\nH -0.36 -0.51 0.89\nH -0.36 -0.51 -0.89\n";

} // namespace

TEST(CAlignment, DefaultsAndClearCancelFlag)
{
    CAlignment alignment;
    EXPECT_DOUBLE_EQ(alignment.m_minimumScore, 0.7);
    EXPECT_EQ(alignment.m_structureMode, 0);
    EXPECT_EQ(alignment.m_markSelector, 0);
    EXPECT_EQ(alignment.m_style, 1);
    EXPECT_EQ(alignment.m_atomFitType, 1);
    EXPECT_EQ(alignment.m_printLevel, 0);
    // The flag has to start out false, or the first run would count as cancelled before it began.
    EXPECT_FALSE(alignment.m_cancel.load());
}

TEST(CAlignment, WithoutAMatcherTheLibraryIsMissingAndRunsFail)
{
    CMsgStack messages;
    EXPECT_FALSE(CAlignment::IsAvailable(messages));
    // The failed check must also leave one message, so that a caller has something to show the
    // user.
    EXPECT_EQ(messages.Count(), 1u);
    CAlignment alignment;
    CMolecule templateMolecule("t", "t");
    CMatchList matches;
    CStream log;
    EXPECT_FALSE(alignment.Run(templateMolecule, matches, log));
    // Neither structure nor features: nothing to align, which is no failure.
    alignment.m_mode = 0;
    EXPECT_TRUE(alignment.Run(templateMolecule, matches, log));
    EXPECT_EQ(matches.Count(), 0u);
}

TEST(CAlignment, RunHandsTheMatcherTheMemberMoleculeAndTheMode)
{
    uint32_t seenMode = 0;
    int seenAtoms = 0;
    // The lambda writes to the two locals by reference. They are declared before the guard and so
    // outlive it.
    CMatcherGuard guard(
        [&](const CMolecule&, const CMolecule& molecule, uint32_t mode, CMatchList& matches) {
            seenMode = mode;
            seenAtoms = molecule.NumberOfAtoms();
            // Two empty matches are enough, since the alignment only has to count what the matcher
            // added.
            matches.Add(CMatch());
            matches.Add(CMatch());
            return true;
        });
    CMsgStack messages;
    EXPECT_TRUE(CAlignment::IsAvailable(messages));
    CMolecule source("Methanol", "M0001");
    ReadXyz(source, kMethanol);
    source.m_properties.SetValues("CONF_COORDS", 1, 3, nullptr);
    CAlignment alignment;
    // Whatever else 0x5 sets, the matcher must see exactly the structure and feature bits, so Run
    // masks the mode before passing it on.
    alignment.m_mode = 0x5 | CAlignment::kByFeatures;
    EXPECT_EQ(alignment.SetMolecule(source, "label", 2, 0), 1);
    EXPECT_EQ(alignment.m_molecule.GetPath(), "Methanol");
    int32_t rows = 0;
    int32_t cols = 0;
    // Properties have to come along with the atoms into the alignment's own molecule; the source
    // is not consulted again by Run.
    EXPECT_NE(alignment.m_molecule.m_properties.GetValues("CONF_COORDS", rows, cols), nullptr);
    EXPECT_EQ(alignment.m_conformer, 2);

    CMolecule templateMolecule("t", "t");
    CMatchList matches;
    CStream log;
    EXPECT_TRUE(alignment.Run(templateMolecule, matches, log));
    EXPECT_EQ(seenMode, CAlignment::kByStructure | CAlignment::kByFeatures);
    EXPECT_EQ(seenAtoms, 6);
    EXPECT_EQ(alignment.m_resultCount, 2);
}

// Marks matter only in structure mode, and only when at least one heavy atom bears one. With the
// oxygen marked, the carbon goes and {6, 8} becomes {8}; in feature mode the same mark changes
// nothing.
TEST(CAlignment, KeepMarkedAtomsDropsUnmarkedHeavyAtomsOfAStructuralTemplate)
{
    struct Case
    {
        uint32_t m_mode;
        bool m_mark;
        bool m_markHydrogen;
        std::vector<int> m_heavy;
    };
    // Marking the oxygen keeps it alone of the heavy atoms; nothing marked
    // keeps all; a marked hydrogen loses its free valence.
    const Case cases[] = {{CAlignment::kByStructure, true, false, {8}},
                          {CAlignment::kByStructure, true, true, {8}},
                          {CAlignment::kByStructure, false, false, {6, 8}},
                          {CAlignment::kByFeatures, true, false, {6, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_mode << c.m_mark << c.m_markHydrogen);
        CMolecule templateMolecule("t", "t");
        ReadXyz(templateMolecule, kMethanol);
        // In kMethanol atom 1 is the oxygen and atom 2 the hydrogen bonded to it.
        if (c.m_mark)
            templateMolecule.GetAtom(1)->m_alignSelection[0] = 1;
        if (c.m_markHydrogen) {
            templateMolecule.GetAtom(2)->m_alignSelection[0] = 1;
            // Given a free valence on purpose, so that the 0 expected below shows that
            // KeepMarkedAtoms cleared it.
            templateMolecule.GetAtom(2)->m_freeValence = 1;
        }
        CAlignment alignment;
        alignment.m_mode = c.m_mode;
        alignment.KeepMarkedAtoms(templateMolecule);
        std::vector<int> heavy;
        int markedHydrogens = 0;
        for (int i = 0; i < templateMolecule.NumberOfAtoms(); ++i) {
            // Indexes and counts may change when atoms are dropped, so the survivors are collected
            // by element in their remaining order. Hydrogens are left out here and counted
            // separately.
            if (templateMolecule.GetAtomicNumber(i) > 1)
                heavy.push_back(templateMolecule.GetAtomicNumber(i));
            const CCenter* pAtom = templateMolecule.GetAtom(i);
            if (pAtom->m_element == 1 && pAtom->m_alignSelection[0] == 1) {
                ++markedHydrogens;
                EXPECT_EQ(pAtom->m_freeValence, 0);
            }
        }
        EXPECT_EQ(heavy, c.m_heavy);
        EXPECT_EQ(markedHydrogens, c.m_markHydrogen ? 1 : 0);
    }
}

TEST(CAlignment, FeatureAlignmentWithoutTheLibrarySaysTheLoadFailed)
{
    CMolecule templateMolecule("t", "t");
    ReadXyz(templateMolecule, kMethanol);
    CMolecule molecule("m", "m");
    ReadXyz(molecule, kMethanol);
    CAlignment alignment;
    alignment.m_mode = CAlignment::kByFeatures;
    alignment.SetMolecule(molecule, "", -1, 0);
    CStream log;
    ASSERT_TRUE(log.OpenMemory());
    log.SetLineEnd(1);
    CMatchList matches;
    // Starts at -1 so that the 0 expected afterwards proves that the count is written on failure
    // too.
    int count = -1;
    // 3 is the code for a library that could not be loaded. Run turns it into a plain false, as
    // the last check shows.
    EXPECT_EQ(alignment.AlignCFDs(templateMolecule, matches, log, count), 3);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(matches.Count(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.GetData()),
                          static_cast<size_t>(log.GetSize())),
              "Symmetry library load failed.\n");
    EXPECT_FALSE(alignment.Run(templateMolecule, matches, log));
}

TEST(CAlignment, AMirrorImageIsRefusedForAMoleculeWithoutChiralCentres)
{
    CMolecule source("Methanol", "M0001");
    ReadXyz(source, kMethanol);
    CAlignment alignment;
    // Methanol has no chiral centre, so its mirror image would be the same molecule. The refusal
    // returns 0 and leaves the member molecule empty, and the same alignment still accepts a plain
    // molecule afterwards.
    EXPECT_EQ(alignment.SetMolecule(source, "mirror", -1, 1), 0);
    EXPECT_EQ(alignment.m_molecule.NumberOfAtoms(), 0);
    EXPECT_EQ(alignment.SetMolecule(source, "plain", -1, 0), 1);
    EXPECT_EQ(alignment.m_molecule.NumberOfAtoms(), 6);
}
