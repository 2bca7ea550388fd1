// The add tool's place in empty space through the pick ray of a headless view.
#include "core/builder/BuilderPicks.h"

#include "../model/PickBufferFixture.h"
#include "AddFixture.h"
#include "GLTestContext.h"
#include "core/model/ChangeBits.h"
#include "core/surfaces/Surface.h"

namespace {

class CAddPickPlaceTest : public CGLTestContext
{
protected:
    void SetUp() override
    {
        CGLTestContext::SetUp();
        RegisterPickRay(UnprojectPixel);
    }
    void TearDown() override
    {
        RegisterPickRay(nullptr);
        CGLTestContext::TearDown();
    }

    CBuilderStateScope m_state;
};

} // namespace

TEST_F(CAddPickPlaceTest, InsertPutsTheAttachingAtomHalfwayAlongThePickRay)
{
    // Near plane at z = 4, far plane at z = -10 (eye space); the model sits
    // half an angstrom to the right of the eye's axis.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 2.0, -2.0, 2.0, -4.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.5, 0.0, 0.0);

    CGeometry geometry;
    BuildType(geometry);
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_atomType = kTypeO3;
    library.m_insert = true;
    CPickBufferBuilder builder;
    // x 16 and y 16 from the top of the 64 x 64 view: window y 47 from the bottom.
    builder.Header(16, 16, kSize, kSize, 0);
    CMsgStack messages;
    EXPECT_EQ(AddPick(geometry, builder.Buffer(), 0, messages), CHANGE_STRUCTURE);
    EXPECT_FALSE(library.m_insert);

    const CCenter* pOxygen = HeavyAtoms(geometry).back();
    ASSERT_EQ(pOxygen->AtomicNumber(), 8);
    // Pixels 0 and 63 are the view's edges.
    EXPECT_NEAR(pOxygen->GetX(), -2.0 + 4.0 * 16.0 / 63.0 - 0.5, 1e-6);
    EXPECT_NEAR(pOxygen->GetY(), -2.0 + 4.0 * 47.0 / 63.0, 1e-6);
    EXPECT_NEAR(pOxygen->GetZ(), -3.0, 1e-6);

    // Again in empty space: the flag was used up.
    EXPECT_EQ(AddPick(geometry, builder.Buffer(), 0, messages), 0u);
    EXPECT_EQ(HeavyAtoms(geometry).size(), 2u);
}
