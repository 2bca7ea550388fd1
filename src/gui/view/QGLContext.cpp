/*
 * Measures and draws text in the 3-D scene. FaceFor turns a font number into one of two shared
 * text faces, and FaceScale gives the factor from that face's units to the text scale. The
 * measuring methods multiply the face's box by it; FaceText and CenteredFaceText apply it to the
 * GL matrix and draw in the current GL colour. The other drawing methods place the matrix first
 * and then call one of these two, so they need a current GL context. Without a face, nothing is
 * drawn and measures are 0.
 */
#include "gui/view/QGLContext.h"

#include "gui/view/TextFace.h"

namespace {

// The model-view matrix from the identity, translated to the eye point of a
// model point and scaled by the model's scale times a factor; restored on
// every path out of the scope.
class CScreenAlignedScope
{
public:
    CScreenAlignedScope(const double point[3], double factor)
    {
        double eye[3];
        m_scale = EyePoint(point[0], point[1], point[2], eye) * factor;
        glPushMatrix();
        // Starting from the identity drops the model's rotation, so the text faces the viewer
        // however the model is turned.
        glLoadIdentity();
        glTranslated(eye[0], eye[1], eye[2]);
    }
    ~CScreenAlignedScope() { glPopMatrix(); }
    CScreenAlignedScope(const CScreenAlignedScope&) = delete;
    CScreenAlignedScope& operator=(const CScreenAlignedScope&) = delete;

    // Kept apart from the constructor so that a caller can translate either before scaling, in eye
    // units, or after it, in scaled units.
    void ApplyScale() const { glScaled(m_scale, m_scale, m_scale); }
    double Scale() const { return m_scale; }

private:
    double m_scale = 1.0;
};

} // namespace

CTextFace* CQGLContext::FaceFor(int font) const
{
    // Font 0 stands for the font last selected. Of the resulting numbers 2 gives the second face
    // and any other the first.
    if (font == 0)
        font = m_currentFont;
    return font == 2 ? g_pTextFace2.get() : g_pTextFace.get();
}

double CQGLContext::FaceScale(CTextFace* pFace) const
{
    // A scale of 0 avoids dividing by a missing size and makes the measures come out as 0.
    if (pFace == nullptr || pFace->PointSize() <= 0.0)
        return 0.0;
    return m_textScale / pFace->PointSize();
}

// Returns the previous font so that the caller can put it back.
int CQGLContext::SelectFont(int font)
{
    const int previous = m_currentFont;
    m_currentFont = font;
    return previous;
}

double CQGLContext::TextWidth(const std::string& text, int font)
{
    CTextFace* pFace = FaceFor(font);
    if (pFace == nullptr)
        return 0.0;
    const CTextBox box = pFace->Measure(text);
    return (box.m_right - box.m_left) * FaceScale(pFace);
}

double CQGLContext::TextAscent(const std::string& text, int font)
{
    CTextFace* pFace = FaceFor(font);
    return pFace == nullptr ? 0.0 : pFace->Measure(text).m_top * FaceScale(pFace);
}

double CQGLContext::TextDescent(const std::string& text, int font)
{
    CTextFace* pFace = FaceFor(font);
    // The bottom of the box is negative below the baseline; the sign is turned so that a descent
    // is positive.
    return pFace == nullptr ? 0.0 : -pFace->Measure(text).m_bottom * FaceScale(pFace);
}

double CQGLContext::TextLeftBearing(const std::string& text, int font)
{
    CTextFace* pFace = FaceFor(font);
    return pFace == nullptr ? 0.0 : pFace->Measure(text).m_left * FaceScale(pFace);
}

void CQGLContext::FaceText(const std::string& text)
{
    CTextFace* pFace = FaceFor(0);
    if (pFace == nullptr)
        return;
    float color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    CGlMatrixScope matrix;
    const double scale = FaceScale(pFace);
    glScaled(scale, scale, scale);
    pFace->SetForegroundColor(color);
    glNormal3d(0.0, 0.0, 1.0);
    pFace->Draw(0.0, 0.0, 0.0, text);
}

void CQGLContext::CenteredFaceText(const std::string& text)
{
    CTextFace* pFace = FaceFor(0);
    if (pFace == nullptr)
        return;
    float color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    CGlMatrixScope matrix;
    const CTextBox box = pFace->Measure(text);
    const double scale = FaceScale(pFace);
    glScaled(scale, scale, scale);
    pFace->SetForegroundColor(color);
    // The shift is in face units because the scale is already applied. A box from 2 to 12 is moved
    // by -7, which puts its middle on the origin.
    pFace->Draw(-(box.m_left + box.m_right) / 2.0, -(box.m_bottom + box.m_top) / 2.0, 0.0, text);
}

void CQGLContext::DrawText(const char* text, double x, double y, double z, double scale)
{
    CGlMatrixScope matrix;
    glTranslated(x, y, z);
    glScaled(scale, scale, scale);
    FaceText(text);
}

void CQGLContext::DrawTextAt(const char* text, double x, double y, double z, double size)
{
    const double point[3] = {x, y, z};
    CScreenAlignedScope aligned(point, size);
    aligned.ApplyScale();
    FaceText(text);
}

void CQGLContext::DrawTextAtVertical(const char* text, double x, double y, double z, double)
{
    const double point[3] = {x, y, z};
    CScreenAlignedScope aligned(point, 1.0);
    aligned.ApplyScale();
    glRotated(90.0, 0.0, 0.0, 1.0);
    FaceText(text);
}

void CQGLContext::DrawLabelUpperRight(const std::string& text, const double point[3], double offset)
{
    CTextFace* pFace = FaceFor(0);
    if (pFace == nullptr)
        return;
    const double q = pFace->PointSize() / 100.0;
    CScreenAlignedScope aligned(point, q);
    // Dividing by q takes the face size out again, so the distance depends only on the offset and
    // the model's scale. With q = 0.5, a model scale of 2 and an offset of 1 this is 0.707 * 1 /
    // 0.5 = 1.414. The factor 0.707 splits a diagonal distance into equal x and y parts.
    const double shift = 0.707 * offset * aligned.Scale() / q;
    glTranslated(shift, shift, 0.0);
    aligned.ApplyScale();
    FaceText(text);
}

void CQGLContext::DrawLabelLowerRight(const std::string& text, const double point[3], double offset)
{
    const double o = 0.707 * offset;
    CScreenAlignedScope aligned(point, 1.0);
    aligned.ApplyScale();
    // Applied after the scale, so the offset is scaled too. The z part moves the label towards the
    // viewer.
    glTranslated(o, -o, o);
    FaceText(text);
}

void CQGLContext::DrawTextCentered(const char* text, const double point[3], double size)
{
    CScreenAlignedScope aligned(point, size);
    aligned.ApplyScale();
    CenteredFaceText(text);
}

void CQGLContext::DrawTextOffset(const char* text, const double point[3], double size,
                                 double yOffset, double zOffset)
{
    CScreenAlignedScope aligned(point, size);
    aligned.ApplyScale();
    // Both offsets are multiplied by the size as well as the model's scale, so doubling the size
    // doubles the distance.
    glTranslated(0.0, yOffset, zOffset);
    CenteredFaceText(text);
}
