/*
 * Checks how text is measured, decoded and drawn as filled glyph outlines, both by a text face
 * alone and by the drawing context that uses two global faces. Expected widths come from FreeType,
 * which loads the same font separately; drawn sizes come from the polygons that GL returns in
 * feedback mode. The fixture creates both faces for each test and releases them afterwards, so
 * tests of the context depend on its set-up, while the plain tests make their own face or none.
 */
#include "gui/view/TextFace.h"

#include "GLTestContext.h"
#include "gui/view/QGLContext.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <string>

namespace {

std::string FontPath()
{
    return std::string(QUORVAT_SUPPORT_DIR) + "/Contents/Resources/fonts/HunkySans-Bold.ttf";
}

// The ink box of one glyph, in pixels of 28 points at 100 dpi, read with
// FreeType directly.
struct CInk
{
    // Edges are measured from the pen position, so the ink width is right minus left and the left
    // edge need not be zero.
    double m_left = 0.0;
    double m_right = 0.0;
    double m_advance = 0.0;
};

CInk InkOf(char32_t code)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    CInk ink;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, FontPath().c_str(), 0, &face), 0);
    // FreeType takes sizes in sixty-fourths of a point, and a width of 0 means the same as the
    // height. At 100 dpi, 28 points make an em of 28 * 100 / 72, about 38.9 pixels.
    EXPECT_EQ(FT_Set_Char_Size(face, 0, 28 * 64, 100, 100), 0);
    // Without hinting the outline keeps its unrounded shape, and refusing bitmaps makes sure there
    // is an outline to measure.
    EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    // The glyph belongs to the face, so its numbers are copied out, converted from sixty-fourths
    // to pixels, before the face is released.
    ink = {box.xMin / 64.0, box.xMax / 64.0, face->glyph->advance.x / 64.0};
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ink;
}

// The size in window pixels of what was drawn, with the polygon count so that a test can tell an
// empty drawing from a tiny one.
struct CExtent
{
    float m_width = 0.0f;
    float m_height = 0.0f;
    size_t m_polygons = 0;
};

CExtent ExtentOf(const std::vector<CFeedbackPrimitive>& primitives)
{
    CExtent extent;
    // The limits start inside out, so the first vertex replaces all four. Without any polygon they
    // would stay that way, which is why the extent is then left at zero.
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const CFeedbackPrimitive& primitive : primitives) {
        if (!primitive.IsPolygon())
            continue;
        ++extent.m_polygons;
        for (const CFeedbackVertex& v : primitive.m_vertices) {
            left = std::min(left, v.m_x);
            right = std::max(right, v.m_x);
            bottom = std::min(bottom, v.m_y);
            top = std::max(top, v.m_y);
        }
    }
    if (extent.m_polygons > 0)
        extent = {right - left, top - bottom, extent.m_polygons};
    return extent;
}

// Both faces from the shipped font; the second at twice the resolution, so
// that everything it draws is twice as large.
class CQGLContextText : public CGLTestContext
{
protected:
    void SetUp() override
    {
        // The base makes the GL context ready before the faces exist, and TearDown releases them
        // before the base ends it.
        CGLTestContext::SetUp();
        g_pTextFace = std::make_unique<CTextFace>(FontPath(), 28.0, 100);
        g_pTextFace2 = std::make_unique<CTextFace>(FontPath(), 28.0, 200);
        ASSERT_TRUE(g_pTextFace->IsValid());
    }
    void TearDown() override
    {
        g_pTextFace.reset();
        g_pTextFace2.reset();
        CGLTestContext::TearDown();
    }

    CQGLContext m_context;
};

TEST_F(CQGLContextText, WidthsMatchTheFontsOwnMetrics)
{
    const CInk h = InkOf(U'H');
    const CInk i = InkOf(U'i');
    // Turns pixels into the context's text units: 28 pixels of ink count as 0.5.
    const double k = 0.5 / 28.0;
    EXPECT_NEAR(m_context.TextWidth("H", 1), (h.m_right - h.m_left) * k, 1e-9);
    // Two glyphs: from the first one's ink to the second one's, one advance on.
    EXPECT_NEAR(m_context.TextWidth("Hi", 1), (h.m_advance + i.m_right - h.m_left) * k, 1e-9);
    EXPECT_NEAR(m_context.TextLeftBearing("H", 1), h.m_left * k, 1e-9);
    EXPECT_GT(m_context.TextAscent("H", 1), 0.0);
    EXPECT_GT(m_context.TextDescent("g", 1), 0.0);
    EXPECT_EQ(m_context.TextWidth("", 1), 0.0);
}

TEST_F(CQGLContextText, FontZeroIsTheCurrentFontWhichStartsAsOne)
{
    const double one = m_context.TextWidth("Label", 1);
    const double two = m_context.TextWidth("Label", 2);
    EXPECT_NEAR(two, 2.0 * one, 1e-3 * one);
    EXPECT_EQ(m_context.TextWidth("Label", 0), one);
    // SelectFont returns the font that was current until then, hence 1 here and 2 at the end. Font
    // 0 follows the selection, so its width changes from that of font 1 to that of font 2.
    EXPECT_EQ(m_context.SelectFont(2), 1);
    EXPECT_EQ(m_context.TextWidth("Label", 0), two);
    EXPECT_EQ(m_context.SelectFont(1), 2);
}

TEST_F(CQGLContextText, DrawTextAtScalesWithSizeAndVerticalIgnoresIt)
{
    auto at = [this](double size) {
        return ExtentOf(Feedback([&] { m_context.DrawTextAt("Hi", 0.0, 0.0, 0.0, size); }));
    };
    const CExtent one = at(1.0);
    const CExtent two = at(2.0);
    ASSERT_GT(one.m_polygons, 0u);
    EXPECT_NEAR(two.m_width, 2.0f * one.m_width, 0.02f * one.m_width);
    EXPECT_NEAR(two.m_height, 2.0f * one.m_height, 0.02f * one.m_height);
    auto vertical = [this](double size) {
        return ExtentOf(Feedback([&] { m_context.DrawTextAtVertical("Hi", 0.0, 0.0, 0.0, size); }));
    };
    const CExtent upright = vertical(1.0);
    const CExtent ignored = vertical(3.0);
    // Vertical text is the same text turned by a quarter, so width and height change places. Size
    // 3 must give the same box as size 1.
    EXPECT_NEAR(upright.m_width, one.m_height, 0.02f * one.m_height);
    EXPECT_NEAR(upright.m_height, one.m_width, 0.02f * one.m_width);
    EXPECT_NEAR(ignored.m_width, upright.m_width, 1e-4f);
    EXPECT_NEAR(ignored.m_height, upright.m_height, 1e-4f);
}

TEST_F(CQGLContextText, TextFollowsTheModelScaleAndFontTwoUsesTheSecondFace)
{
    const CExtent plain = ExtentOf(Feedback([&] { m_context.DrawTextAt("Hi", 0, 0, 0, 1.0); }));
    glScaled(1.5, 1.5, 1.5);
    const CExtent zoomed = ExtentOf(Feedback([&] { m_context.DrawTextAt("Hi", 0, 0, 0, 1.0); }));
    // The scale has to go before the second face is measured, or its factor of 2 would be mixed
    // with the 1.5.
    ResetView();
    EXPECT_NEAR(zoomed.m_width, 1.5f * plain.m_width, 0.02f * plain.m_width);
    m_context.SelectFont(2);
    const CExtent second = ExtentOf(Feedback([&] { m_context.DrawTextAt("Hi", 0, 0, 0, 1.0); }));
    EXPECT_NEAR(second.m_width, 2.0f * plain.m_width, 0.03f * plain.m_width);
}

TEST_F(CQGLContextText, CentredTextHasTheMiddleOfItsBoxAtThePoint)
{
    const double point[3] = {0.0, 0.0, 0.0};
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    // The g reaches below the baseline, so centring by the height above the baseline alone would
    // miss the middle.
    for (const CFeedbackPrimitive& p :
         Feedback([&] { m_context.DrawTextCentered("Mg", point, 1.0); }))
        for (const CFeedbackVertex& v : p.m_vertices) {
            left = std::min(left, v.m_x);
            right = std::max(right, v.m_x);
            bottom = std::min(bottom, v.m_y);
            top = std::max(top, v.m_y);
        }
    // The viewport is 64 pixels wide and centred on the origin.
    EXPECT_NEAR((left + right) / 2.0f, 32.0f, 0.05f);
    EXPECT_NEAR((bottom + top) / 2.0f, 32.0f, 0.05f);
}

TEST(CTextFace, MissingFontFileGivesNoTextAndNoCrash)
{
    CTextFace face("/nonexistent/font.ttf", 28.0, 100);
    EXPECT_FALSE(face.IsValid());
    const CTextBox box = face.Measure("text");
    EXPECT_EQ(box.m_advance, 0.0);
    EXPECT_EQ(box.m_right, 0.0);
    face.Draw(0, 0, 0, "text");
    // The context must cope with having no face at all, as well as with one that failed to load.
    g_pTextFace.reset();
    CQGLContext context;
    EXPECT_EQ(context.TextWidth("text", 1), 0.0);
    context.DrawTextAt("text", 0, 0, 0, 1.0);
}

TEST(CTextFace, TextsAreLatin1OneCharacterAByte)
{
    struct Case
    {
        std::string bytes;
        std::u32string codes;
    };
    // Each byte becomes the code point of the same number, so C5 B3 gives two characters. The text
    // with a zero byte is built with its length, since a plain literal would end at the zero.
    const Case cases[] = {
        {"Ab", U"Ab"},
        // A plot title whose two last bytes would also pass as UTF-8 for U+0173.
        {"CPK Volume (\xC5\xB3)", U"CPK Volume (\u00C5\u00B3)"},
        {"1.5 \xC5", U"1.5 \u00C5"},
        {"\xFF\x80", U"\u00FF\u0080"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"", U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<char32_t> codes = CTextFace::DecodeText(c.bytes);
        EXPECT_EQ(std::u32string(codes.begin(), codes.end()), c.codes);
    }
}

TEST(CTextFace, GlyphsAreTessellatedOnceAndDrawnTheSameEveryTime)
{
    CTextFace face(FontPath(), 28.0, 100);
    ASSERT_TRUE(face.IsValid());
    const CTextBox first = face.Measure("O8");
    const CTextBox again = face.Measure("O8");
    EXPECT_EQ(first.m_right, again.m_right);
    // The advances simply add up, with no kerning between the glyphs. Sixty-fourths add exactly in
    // a double, so the comparison can be for equality.
    EXPECT_EQ(first.m_advance, InkOf(U'O').m_advance + InkOf(U'8').m_advance);
    // A Latin-1 unit is measured as its two characters.
    EXPECT_EQ(face.Measure("\xC5\xB3").m_advance,
              InkOf(U'\u00C5').m_advance + InkOf(U'\u00B3').m_advance);
}

} // namespace
