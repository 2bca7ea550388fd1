#pragma once

// The rendering context of the 3-D view: the core's context with every text
// operation drawn as filled outline text through g_pTextFace (font 1) and
// g_pTextFace2 (font 2).  Without the faces it draws no text.
#include "core/render/OpenGLContext.h"

#include <string>

class CTextFace;

class CQGLContext : public COpenGLContext
{
public:
    CQGLContext() = default;

    int SelectFont(int font) override;
    double TextWidth(const std::string& text, int font) override;
    double TextAscent(const std::string& text, int font) override;
    double TextDescent(const std::string& text, int font) override;
    double TextLeftBearing(const std::string& text, int font) override;
    void DrawText(const char* text, double x, double y, double z, double scale) override;
    void DrawTextAt(const char* text, double x, double y, double z, double size) override;
    void DrawTextAtVertical(const char* text, double x, double y, double z, double size) override;
    void DrawLabelUpperRight(const std::string& text, const double point[3],
                             double offset) override;
    void DrawTextCentered(const char* text, const double point[3], double size) override;
    void DrawTextOffset(const char* text, const double point[3], double size, double yOffset,
                        double zOffset) override;
    // Below and to the right of the point, not scaled by the point size.
    virtual void DrawLabelLowerRight(const std::string& text, const double point[3], double offset);

    // Scene units per point of the face's size.
    double m_textScale = 0.5;

private:
    CTextFace* FaceFor(int font) const;
    // Scene units per face unit; 0 without a face.
    double FaceScale(CTextFace* pFace) const;
    void FaceText(const std::string& text);
    void CenteredFaceText(const std::string& text);
};
