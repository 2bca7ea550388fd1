#pragma once

// Scalable outline text: one face per font file and size.  A face measures a
// text and draws its glyph outlines as filled polygons in the current GL
// modelview, in face units (pixels of the face's size and resolution), the
// origin on the baseline at the start of the text.  Glyph outlines are
// tessellated once per face and kept as triangles in client memory, so the
// same face draws in every GL context and in feedback and selection modes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The extent of a measured text in face units: its ink box and the advance
// of the pen.  All zero for an empty text or a face without a font.
struct CTextBox
{
    double m_left = 0.0;
    double m_bottom = 0.0;
    double m_right = 0.0;
    double m_top = 0.0;
    double m_advance = 0.0;
};

class CTextFace
{
public:
    // A file that cannot be read gives a face that measures and draws nothing.
    CTextFace(const std::string& fontPath, double pointSize, unsigned resolutionDpi);
    ~CTextFace();
    CTextFace(const CTextFace&) = delete;
    CTextFace& operator=(const CTextFace&) = delete;

    bool IsValid() const;
    double PointSize() const { return m_pointSize; }
    CTextBox Measure(const std::string& text);
    // Draws in the colour last given to SetForegroundColor.
    void Draw(double x, double y, double z, const std::string& text);
    void SetForegroundColor(const float rgba[4]);

    // Texts are the document's 8-bit Latin-1 strings, one character a byte:
    // "\xC5\xB3" is A with ring and superscript three, although the same two
    // bytes would also pass as one UTF-8 character.
    static std::vector<char32_t> DecodeText(const std::string& text);

private:
    struct CGlyph
    {
        std::vector<float> m_triangles; // x, y pairs, three per triangle
        CTextBox m_box;                 // advance in m_advance
    };
    const CGlyph& GlyphFor(char32_t code);

    struct CFreeType;
    std::unique_ptr<CFreeType> m_pFreeType;
    double m_pointSize;
    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::map<char32_t, CGlyph> m_glyphs;
};

// The two faces of the 3-D view's text; null until CreateTextFaces.
extern std::unique_ptr<CTextFace> g_pTextFace;
extern std::unique_ptr<CTextFace> g_pTextFace2;

// The font file of the view text inside the support directory.
std::string TextFontPath();
// Creates both faces from TextFontPath() at 28 points and 100 dpi, replacing
// any earlier ones; the main window calls it once at start-up.
void CreateTextFaces();
