#pragma once

#include "core/render/GL.h"

#include <cstdint>
#include <memory>
#include <string>

struct CMaterial;

// Frees a GLU quadric (client memory: no context need be current).
struct CQuadricDeleter
{
    void operator()(GLUquadric* pQuadric) const;
};
using CQuadricPtr = std::unique_ptr<GLUquadric, CQuadricDeleter>;

// One display-list font of the base context: the list base of its 256
// character lists and six metrics per character (black-box width and height,
// glyph origin x and y, cell increment x and y).  Nothing in the core fills
// it; an empty font has zero metrics and no lists.
struct CGLFont
{
    GLuint m_listBase = 0;
    float m_metrics[256][6] = {};
};

// The core's handle on one OpenGL rendering context: the material lists, the
// unit shapes of atoms and bonds, the stripe texture, the lights, the GLU
// quadrics, the view values the view stores, and text services.  Display
// lists live as long as the OpenGL context; the GLU quadrics are client
// memory and go with this object.  The GUI overrides the text operations.
class COpenGLContext
{
public:
    static constexpr int kBondShapeCount = 7;
    static constexpr int kElementListCount = 112;
    static constexpr int kSphereLists = 5;

    COpenGLContext() = default;
    COpenGLContext(const COpenGLContext&) = delete;
    COpenGLContext& operator=(const COpenGLContext&) = delete;
    virtual ~COpenGLContext();

    // Answers the previous font; 2 selects font 2, anything else font 1.
    virtual int SelectFont(int font);
    // Font 0 is the selected font, 2 font 2, any other font 1.
    virtual double TextWidth(const std::string& text, int font);
    virtual double TextAscent(const std::string& text, int font);
    virtual double TextDescent(const std::string& text, int font);
    virtual double TextLeftBearing(const std::string& text, int font);
    virtual void DrawText(const char* text, double x, double y, double z, double scale);
    // The text faces the viewer at a model point, its size following the zoom.
    virtual void DrawTextAt(const char* text, double x, double y, double z, double size);
    virtual void DrawTextAtVertical(const char* text, double x, double y, double z, double size);
    // Nothing in the base class.
    virtual void DrawLabelUpperRight(const std::string& text, const double point[3], double offset);
    virtual void DrawTextCentered(const char* text, const double point[3], double size);
    virtual void DrawTextOffset(const char* text, const double point[3], double size,
                                double yOffset, double zOffset);

    // With the OpenGL context current, once before any drawing: creates every
    // list, light and quadric.
    void Initialize();
    // Recompiles the material lists from the colour table's current entries.
    void BuildMaterialLists();

    GLuint m_stripeTexture = 0;
    GLuint m_amberMaterial = 0;
    GLuint m_yellowMaterial = 0;
    GLuint m_magentaMaterial = 0;
    GLuint m_pickMaterial = 0;
    GLuint m_glassMaterial = 0;
    GLuint m_oliveMaterial = 0;
    GLuint m_generalSurfaceMaterial = 0;
    GLuint m_negativeSurfaceMaterial = 0;
    GLuint m_positiveSurfaceMaterial = 0;
    GLuint m_elementMaterials = 0; // first of 112 consecutive lists, one per atomic number
    GLuint m_collisionMaterial = 0;
    GLuint m_bondShape[kBondShapeCount] = {}; // z from 0 to 1
    double m_viewScale = 1.0;
    double m_projection[16] = {};
    double m_aspect = 1.0;
    CGLFont m_font1;
    CGLFont m_font2;
    GLuint m_rotationArrow = 0;
    GLuint m_coarseSphere = 0;
    int m_currentFont = 1;
    // Hemispheres of subdivision 6, 9, 12; full sphere 9; hemisphere 2.
    GLuint m_sphere[kSphereLists] = {};
    GLuint m_bondShapeFirstHalf[kBondShapeCount] = {};  // z from 0 to 0.5
    GLuint m_bondShapeSecondHalf[kBondShapeCount] = {}; // z from 0.5 to 1
    // Made anew by every Initialize (a widget whose window changes gets a new
    // OpenGL context and initialises again); the earlier ones are freed then.
    CQuadricPtr m_lineQuadricArc;
    CQuadricPtr m_fillQuadricArc;
    CQuadricPtr m_lineQuadric;
    CQuadricPtr m_fillQuadric;

private:
    const CGLFont& FontFor(int font) const;
    void BuildLights();
    void BuildStripeTexture();
    void BuildRotationArrow();
    void BuildSpheres();
    void BuildBondShapes();
    void CreateQuadrics();
};

// Sets the current material of both faces from a packed colour (its alpha
// byte ignored: alpha is always 1) and a material record; null takes the
// colour table's default record.
void SetMaterial(uint32_t color, const CMaterial* pMaterial);

// The model-view scale: the length of (m0, m4, m8) of the matrix.
double ModelViewScale(const double modelView[16]);
// Writes the eye coordinates of a model point under the current model-view
// matrix and answers that matrix's scale.
double EyePoint(double x, double y, double z, double eye[3]);
// The current colour from a packed colour (bytes red, green, blue, alpha).
void SetPackedColor(uint32_t color);

// Stops the program when an OpenGL error is pending.
void CheckNoGLError(const char* source, unsigned line);

// The context of the widget that last initialised OpenGL; null until then.
extern COpenGLContext* g_pCurrentGLContext;
