/*
 * Checks the animation of vibration modes on a two-atom geometry, along with the dropping of
 * results and the freezing of atoms. SetVibrationMode selects a mode with its amplitude and frame
 * count, and AnimateVibrationStep then moves the atoms to rest position + amplitude * sin(phase) *
 * displacement. Choosing mode 0 or stopping the vibration puts the atoms back. The freezing tests
 * look at the returned change bits as well as at the atoms.
 */
#include "core/model/Vibration.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Two atoms at rest at (0,0,0) and (1,0,0); mode 1 moves them by (0,1,0)
// and (0,0,2), mode 2 by (1,1,1) each.
class CVibrationTest : public ::testing::Test
{
protected:
    CVibrationTest()
    {
        m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
        m_geometry.AddNamedAtom("H1", 1, 1, 0, 1.0, 0.0, 0.0);
        m_geometry.AddLinkByIndex(0, 1, 1);
        m_geometry.m_modes.Add("Equilibrium", "");
        // Entry 0 holds the rest positions themselves, equal to the coordinates given to the atoms
        // above, while the later entries hold displacements from them.
        m_geometry.m_modes.SetDisplacements(0, {{0, 0, 0}, {1, 0, 0}});
        m_geometry.m_modes.Add("100.0", "A");
        m_geometry.m_modes.SetDisplacements(1, {{0, 1, 0}, {0, 0, 2}});
        m_geometry.m_modes.Add("200.0", "B");
        m_geometry.m_modes.SetDisplacements(2, {{1, 1, 1}, {1, 1, 1}});
    }

    void ExpectAt(size_t atom, double x, double y, double z, double tolerance)
    {
        double p[3];
        m_geometry.m_atoms[atom]->GetPosition(p);
        EXPECT_NEAR(p[0], x, tolerance);
        EXPECT_NEAR(p[1], y, tolerance);
        EXPECT_NEAR(p[2], z, tolerance);
    }

    CGeometry m_geometry;
};

TEST_F(CVibrationTest, TenFramesMakeOnePeriod)
{
    // Zero for amplitude and frame count selects the defaults, 0.5 and 11.
    SetVibrationMode(m_geometry, 1, 0.0, 0);
    EXPECT_EQ(m_geometry.m_vibrationMode, 1);
    EXPECT_EQ(m_geometry.m_vibrationFrames, 11);
    // The first and last of the 11 frames coincide, so ten steps of 2 * pi / 10, about 0.628,
    // complete the period. Infinity stands for no given phase: the step advances from the current
    // one.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(AnimateVibrationStep(m_geometry, kInfinity));
    EXPECT_DOUBLE_EQ(m_geometry.m_vibrationPhase, 6.28318530717958);
    ExpectAt(0, 0.0, 0.0, 0.0, 1e-12);
    ExpectAt(1, 1.0, 0.0, 0.0, 1e-12);
}

TEST_F(CVibrationTest, QuarterPeriodMovesByTheAmplitude)
{
    SetVibrationMode(m_geometry, 1, 0.0, 0);
    EXPECT_TRUE(AnimateVibrationStep(m_geometry, M_PI / 2));
    ExpectAt(0, 0.0, 0.5, 0.0, 1e-12);
    ExpectAt(1, 1.0, 0.0, 1.0, 1e-12);
    // The atoms are now at (0, 0.5, 0) and (1, 0, 1), and sqrt(1 + 0.25 + 1) = 1.5, so the step
    // also refreshed the bond length.
    EXPECT_NEAR(m_geometry.m_links[0]->m_length, 1.5, 1e-12);
    SetVibrationMode(m_geometry, 1, 2.0, 5);
    EXPECT_EQ(m_geometry.m_vibrationFrames, 5);
    EXPECT_TRUE(AnimateVibrationStep(m_geometry, M_PI / 2));
    // The offset is 2.0 * 2 = 4, counted from the rest position. Adding it to the previous
    // displacement of 1 would give 5.
    ExpectAt(1, 1.0, 0.0, 4.0, 1e-12);
}

TEST_F(CVibrationTest, ModeBeyondTheListChangesNothing)
{
    // The list has entries 0 to 2, so 3 is the first index past its end, and the passed amplitude
    // and frame count must be ignored too.
    SetVibrationMode(m_geometry, 3, 2.0, 5);
    EXPECT_EQ(m_geometry.m_vibrationMode, 0);
    EXPECT_EQ(m_geometry.m_vibrationAmplitude, 0.5);
    EXPECT_EQ(m_geometry.m_vibrationFrames, 11);
    EXPECT_FALSE(AnimateVibrationStep(m_geometry, 1.0));

    CGeometry empty;
    // Without any modes even index 0 is out of range.
    SetVibrationMode(empty, 0, 2.0, 5);
    EXPECT_EQ(empty.m_vibrationAmplitude, 0.5);
}

TEST_F(CVibrationTest, ModeZeroRestoresTheRestCoordinatesExactly)
{
    SetVibrationMode(m_geometry, 2, 0.0, 0);
    AnimateVibrationStep(m_geometry, 0.7);
    SetVibrationMode(m_geometry, 0, 0.0, 0);
    // The tolerance is zero: the stored rest coordinates must come back bit for bit, without
    // rounding left over from the motion.
    ExpectAt(0, 0.0, 0.0, 0.0, 0.0);
    ExpectAt(1, 1.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(m_geometry.m_vibrationPhase, 0.0);

    SetVibrationMode(m_geometry, 2, 0.0, 0);
    AnimateVibrationStep(m_geometry, 0.7);
    StopVibration(m_geometry);
    ExpectAt(1, 1.0, 0.0, 0.0, 0.0);
    // Stopping also empties the mode list, which returning to mode 0 does not need to do.
    EXPECT_EQ(m_geometry.m_modes.Count(), 0u);
}

TEST_F(CVibrationTest, DroppedResultsAreUnset)
{
    m_geometry.m_atoms[0]->SetExtra(&CCenterExtras::m_espCharge, 0.3);
    m_geometry.m_atoms[1]->SetExtra(&CCenterExtras::m_nmrShift, 7.0);
    m_geometry.m_atomResultsValid = 1;
    m_geometry.m_equilibrium = {{0, 0, 0}};
    DropVibrationResults(m_geometry);
    // Infinity marks a result as unset, since zero would be a legitimate charge or shift.
    EXPECT_EQ(m_geometry.m_atoms[0]->Extras().m_espCharge, kInfinity);
    EXPECT_EQ(m_geometry.m_atoms[1]->Extras().m_nmrShift, kInfinity);
    EXPECT_EQ(m_geometry.m_atomResultsValid, 0);
    EXPECT_TRUE(m_geometry.m_equilibrium.empty());
    EXPECT_EQ(m_geometry.m_modes.Count(), 0u);
}

TEST_F(CVibrationTest, FrozenAtomsByWay)
{
    EXPECT_EQ(SetFrozenAtoms(m_geometry, kFreezeHeavy), CHANGE_FROZEN);
    EXPECT_EQ(m_geometry.m_atoms[0]->m_frozen, 1);
    EXPECT_EQ(m_geometry.m_atoms[1]->m_frozen, 0);
    EXPECT_EQ(SetFrozenAtoms(m_geometry, kFreezeAll), CHANGE_FROZEN);
    // All atoms are frozen already, so nothing changes and no change bit is returned.
    EXPECT_EQ(SetFrozenAtoms(m_geometry, kFreezeAll), 0u);
    EXPECT_EQ(SetFrozenAtoms(m_geometry, 7), 0u);

    m_geometry.m_calculations.SetKeywordLine("OPT PARTIAL");
    // Only the hydrogen is on the stack, so unfreezing the picked atoms must leave the carbon
    // frozen.
    m_geometry.m_stack.Push(m_geometry.m_atoms[1].get());
    EXPECT_EQ(SetFrozenAtoms(m_geometry, kUnfreezePicked), CHANGE_FROZEN | CHANGE_STRUCTURE);
    EXPECT_EQ(m_geometry.m_atoms[0]->m_frozen, 1);
    EXPECT_EQ(m_geometry.m_atoms[1]->m_frozen, 0);
    // Unfreezing the last one also takes PARTIAL off the keyword line.
    EXPECT_EQ(SetFrozenAtoms(m_geometry, kUnfreezeAll), CHANGE_FROZEN | CHANGE_STRUCTURE);
    EXPECT_EQ(m_geometry.m_calculations.KeywordLine(), " OPT ");
    m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
}

} // namespace
