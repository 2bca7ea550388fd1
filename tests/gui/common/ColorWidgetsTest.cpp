// The colour swatch and the ramp bar, painted offscreen.
#include "gui/common/ColorRainbow.h"
#include "gui/common/ColorSample.h"

#include "core/render/ColorTable.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The ramp entry's packed bytes as the bar shows them: the red byte lands in
// the blue channel and the blue byte in the red one.
QRgb ShownColor(int entry)
{
    const uint8_t* bytes = g_colorTable.m_propertyRamp[static_cast<size_t>(entry)].m_bytes;
    return qRgb(bytes[2], bytes[1], bytes[0]);
}

} // namespace

TEST(ColorWidgetsTest, ARainbow256PixelsWidePaintsOneColumnPerEntryFrom256Down)
{
    g_colorTable.BuildPropertyRamp();
    CColorRainbow rainbow;
    rainbow.resize(256, 8);
    const QImage image = rainbow.grab().toImage();
    ASSERT_EQ(image.width(), 256);
    for (int x = 0; x < 256; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(image.pixel(x, 4) & 0xFFFFFF, ShownColor(256 - x) & 0xFFFFFF);
        EXPECT_EQ(image.pixel(x, 0), image.pixel(x, 7));
    }
    // Left to right: the no-value band, then the value hues from red to blue.
    EXPECT_GT(qRed(image.pixel(1, 4)), 2 * qBlue(image.pixel(1, 4)));
    EXPECT_GT(qBlue(image.pixel(255, 4)), 2 * qRed(image.pixel(255, 4)));
}

TEST(ColorWidgetsTest, ASampleFillsItselfWithItsColourInsideASunkenFrame)
{
    CColorSample sample;
    EXPECT_EQ(sample.sizeHint(), QSize(50, 50));
    EXPECT_EQ(sample.frameStyle(), QFrame::Panel | QFrame::Sunken);
    EXPECT_EQ(sample.lineWidth(), 2);
    struct CCase
    {
        QRgb color;
        QRgb shown;
    };
    // The alpha byte is ignored: a colour of alpha 0 paints opaque.
    const CCase cases[] = {{qRgba(10, 200, 30, 255), qRgb(10, 200, 30)},
                           {qRgba(250, 5, 60, 0), qRgb(250, 5, 60)},
                           {0, qRgb(0, 0, 0)}};
    sample.resize(50, 50);
    for (const CCase& c : cases) {
        sample.m_color = c.color;
        const QImage image = sample.grab().toImage();
        EXPECT_EQ(image.pixel(25, 25), c.shown);
    }
}
