/*
 * Checks how a CGraphics list passes settings to the graphics it holds. The fixture fills the list
 * with an orbital, a surface and a slice, keeps raw pointers to them, and clears the modified bits
 * last, so that bits seen later come from the test. The tests then change settings by name through
 * the list and read the outcome from the public fields of the graphic. A setter that does not suit
 * the kind of graphic it finds, or finds no graphic, has to leave things as they were.
 */
#include "core/surfaces/Graphics.h"

#include "core/storage/MsgStack.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A list with an orbital iso-surface, a single surface with property values
// and a slice.
struct CGraphicsFixture
{
    CGraphicsFixture()
    {
        auto pOrbital = std::make_unique<CIsoSurface>("Orbital1");
        pOrbital->m_meshType = CIsoSurface::kOrbitalMesh;
        // A vertex takes six floats, so this is one vertex against two in the negative mesh. The
        // unequal sizes let a test see a phase swap from the array lengths alone.
        pOrbital->m_posMesh = {1, 2, 3, 0, 0, 1};
        pOrbital->m_negMesh = {4, 5, 6, 0, 0, -1, 7, 8, 9, 0, 0, -1};
        pOrbital->m_posIndex = {1};
        pOrbital->m_negIndex = {2};
        m_pOrbital = static_cast<CIsoSurface*>(graphics.Add(std::move(pOrbital)));
        auto pSurface = std::make_unique<CIsoSurface>("Surface1");
        pSurface->m_status = kGraphicDependent; // takes new isovalues
        pSurface->m_potential = {0.25f, std::nanf(""), -0.5f};
        // 18 floats are three vertices of six, one for each of the three potentials above.
        pSurface->m_posMesh.assign(18, 0.0f);
        m_pSurface = static_cast<CIsoSurface*>(graphics.Add(std::move(pSurface)));
        // The slice's data range is its volume's, not that of the few
        // values it sampled.
        m_volume.m_values = {2.0f, std::nanf(""), 4.0f, -1.0f};
        auto pSlice = std::make_unique<CSlice>("Slice1");
        pSlice->AttachVolume(&m_volume);
        pSlice->m_values = {2.0f, 4.0f};
        m_pSlice = static_cast<CSlice*>(graphics.Add(std::move(pSlice)));
        graphics.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    }

    CVolume m_volume; // outlives the list's slice
    // Members are destroyed in reverse order, so the list and its slice go before m_volume. Moving
    // this line above m_volume would turn that round.
    CGraphics graphics;
    CIsoSurface* m_pOrbital = nullptr;
    CIsoSurface* m_pSurface = nullptr;
    CSlice* m_pSlice = nullptr;
};

} // namespace

TEST(CGraphicsSettings, EachSettingReachesOnlyItsKindOfGraphic)
{
    CGraphicsFixture f;
    f.graphics.SetShape("Surface1", 2);
    f.graphics.SetShape("slice1", 2);
    EXPECT_EQ(f.m_pSlice->m_shape, 2);
    // A count of 0 is not stored: the slice is left with 5 contours, while the 9 below is taken as
    // given.
    f.graphics.SetContours("Slice1", 0);
    EXPECT_EQ(f.m_pSlice->m_contours, 5);
    f.graphics.SetContours("Slice1", 9);
    EXPECT_EQ(f.m_pSlice->m_contours, 9);
    f.graphics.SetIsoValue("Slice1", 0.1);
    f.graphics.SetIsoValue("SURFACE1", 0.1);
    EXPECT_FLOAT_EQ(f.m_pSurface->m_isovalue, 0.1f);
    // This surface is no orbital, so the swap must not even set the flag.
    f.graphics.SwapPhase("Surface1");
    EXPECT_FALSE(f.m_pSurface->m_swapped);
    f.m_pOrbital->m_request = "SURFACE=HOMO dependent";
    f.graphics.SwapPhase("Orbital1");
    // The meshes change places: 6 and 12 floats become 12 and 6.
    EXPECT_EQ(f.m_pOrbital->m_posMesh.size(), 12u);
    EXPECT_EQ(f.m_pOrbital->m_negMesh.size(), 6u);
    EXPECT_TRUE(f.m_pOrbital->m_swapped); // a saved file says to swap again
    f.graphics.SetShowFrame("Orbital1", 0);
    f.graphics.SetShowGrid("Slice1", 1);
    EXPECT_EQ(f.m_pSlice->m_showGrid, 1);
    f.graphics.SetShowGrid("Orbital1", 1);
    f.graphics.SetShowAccessible("Surface1", true);
    EXPECT_TRUE(f.m_pSurface->m_showAccessible);
    f.graphics.SetShowAccessible("Slice1", true);
    f.graphics.SetStyle("Missing", 2);
    EXPECT_NE(f.graphics.GetModified() & CGraphics::kChangeDisplay, 0u);
}

// Bounds go in by pointer, and null stands for "no user bound". Passing two nulls therefore also
// clears m_userRangeSet, and the range read afterwards comes from the data.
TEST(CGraphicsSettings, NullBoundsGiveTheOwnDataRangeAndReleaseIt)
{
    CGraphicsFixture f;
    const float low = -2.0f;
    const float high = 3.0f;
    f.graphics.SetPropertyRange("Surface1", &low, &high);
    EXPECT_TRUE(f.m_pSurface->m_userRangeSet);
    float min = 0.0f;
    float max = 0.0f;
    ASSERT_TRUE(f.graphics.GetPropertyRange("Surface1", &min, &max));
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(low, high));

    f.graphics.SetPropertyRange("Surface1", nullptr, nullptr);
    EXPECT_FALSE(f.m_pSurface->m_userRangeSet);
    ASSERT_TRUE(f.graphics.GetPropertyRange("Surface1", &min, &max));
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(-0.5f, 0.25f)); // NaN skipped
    f.graphics.SetPropertyRange("Slice1", nullptr, nullptr);
    ASSERT_TRUE(f.graphics.GetPropertyRange("Slice1", &min, &max));
    // The volume spans -1 to 4 without its NaN. The two sampled values alone would have given 2 to
    // 4.
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(-1.0f, 4.0f));
    EXPECT_FALSE(f.graphics.GetPropertyRange("Missing", &min, &max));
}

TEST(CGraphicsSettings, DeleteByNameRemovesOnlyThatGraphic)
{
    CGraphicsFixture f;
    // Two spellings of one name may take out one entry, not two: three graphics become two, and
    // the slice moves from index 2 to 1.
    f.graphics.Remove("surface1");
    f.graphics.Remove("Surface1");
    ASSERT_EQ(f.graphics.Count(), 2u);
    EXPECT_EQ(f.graphics.SurfaceAt(1), f.m_pSlice);
}

TEST(CGraphicsSettings, ANewShapeRebuildsTheGridOfALoadedSliceAtOnce)
{
    CGraphicsFixture f;
    // Two points on each axis need 2 * 2 * 2 = 8 values, and the box edge is (2 - 1) * 1.0 = 1.
    f.m_volume.m_divx = f.m_volume.m_divy = f.m_volume.m_divz = 2;
    f.m_volume.m_resolution = 1.0f;
    f.m_volume.m_xmax = f.m_volume.m_ymax = f.m_volume.m_zmax = 1.0f;
    f.m_volume.m_values.assign(8, 0.5f);
    CMsgStack messages;
    ASSERT_TRUE(f.m_pSlice->Load(messages));
    f.graphics.SetShape("Slice1", 2);

    CSlice sphere("Reference");
    sphere.BuildSphereGrid();
    EXPECT_EQ(f.m_pSlice->m_shape, 2);
    EXPECT_EQ(f.m_pSlice->m_vertices, sphere.m_vertices);
    // Only the grid is new at this point. The flag stays set because the values on it still have
    // to be sampled.
    EXPECT_NE(f.m_pSlice->m_rebuild, 0);
    f.m_pSlice->Unload(false);
}

TEST(CGraphicsSettings, SliceFramesPlaceEverySliceForResampling)
{
    CGraphicsFixture f;
    // Both flags start at zero, so a later non-zero value can only come from SetSliceFrames.
    f.m_pSlice->m_rebuild = 0;
    f.m_pSurface->m_rebuild = 0;
    // A quarter turn about z with the shift 2, 3, 4 in elements 12 to 14. No row equals its
    // identity counterpart except the third, so a frame that was not copied shows up.
    const double frame[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    f.graphics.SetSliceFrames(frame);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(f.m_pSlice->GetPlacement()[i], frame[i]) << "element " << i;
    EXPECT_NE(f.m_pSlice->m_rebuild, 0);
    EXPECT_EQ(f.m_pSurface->m_rebuild, 0);
}
