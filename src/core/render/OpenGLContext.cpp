/*
 * Prepares the OpenGL state and shared geometry that the drawing code replays, and draws text at
 * model positions. Initialize reserves list names and then builds materials, lights, the stripe
 * texture, the arrow, spheres, bond shapes and quadrics; it needs a current GL context and must
 * run before drawing that uses them. Colours are read from g_colorTable while lists are compiled,
 * so a later colour change reaches a material list only when that list is compiled again. Text is
 * measured from per-character font metrics and drawn through the list base that SelectFont sets.
 */
#include "core/render/OpenGLContext.h"

#include "core/render/ColorTable.h"
#include "platform/Assert.h"

#include <algorithm>
#include <cmath>

COpenGLContext* g_pCurrentGLContext = nullptr;

namespace {

constexpr const char* kSource = "VUZovu/OpenGLContext";
constexpr double kPi = 3.14159265358979323846;

// One tube across the bond: centre x0, half-widths rx (across) and ry (up).
struct CTube
{
    double m_x0;
    double m_rx;
    double m_ry;
};

// The first m_count tubes are used; the rest of the array is zero.
struct CBondShape
{
    int m_count;
    CTube m_tubes[4];
};

// Lengths are in units of the bond radius, because the lists are drawn under a radius scale.
// Shapes 0 and 1 are the same round tube. Shapes 5 and 6 leave the +x side empty for the dashed
// tube that DrawBondCylinder adds.
constexpr CBondShape kBondShapes[COpenGLContext::kBondShapeCount] = {
    {1, {{0, 1, 1}}},
    {1, {{0, 1, 1}}},
    {2, {{0.5, 0.33, 0.75}, {-0.5, 0.33, 0.75}}},
    {3, {{0.75, 0.2, 0.35}, {0, 0.2, 0.35}, {-0.75, 0.2, 0.35}}},
    {4, {{0.8, 0.14, 0.14}, {0.25, 0.14, 0.3}, {-0.25, 0.14, 0.3}, {-0.8, 0.14, 0.14}}},
    {1, {{-0.5, 0.33, 0.5}}},
    {2, {{0, 0.2, 0.35}, {-0.75, 0.2, 0.35}}},
};

// The alpha byte is dropped; callers supply alpha separately. 0xFF336699 gives red 0x99 = 0.6,
// green 0x66 = 0.4 and blue 0x33 = 0.2.
void UnpackRgb(uint32_t color, float rgb[3])
{
    for (int i = 0; i < 3; ++i)
        rgb[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
}

void Material(float ambient[4], float diffuse[4], float specular[4], float emission[4],
              float shininess)
{
    // Setting the five properties together leaves nothing of the previous material behind.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// A material from a colour and a record's factors, with the given alpha.
void ColorMaterial(uint32_t color, const CMaterial& material, float alpha)
{
    float rgb[3];
    UnpackRgb(color, rgb);
    // The specular colour is a grey that ignores the given colour, so highlights stay white. The
    // record's own red, green, blue and alpha are not read here.
    const float s = material.m_specular;
    float ambient[4] = {rgb[0] * material.m_ambient, rgb[1] * material.m_ambient,
                        rgb[2] * material.m_ambient, alpha};
    float diffuse[4] = {rgb[0] * material.m_diffuse, rgb[1] * material.m_diffuse,
                        rgb[2] * material.m_diffuse, alpha};
    float specular[4] = {s, s, s, alpha};
    float emission[4] = {rgb[0] * material.m_emission, rgb[1] * material.m_emission,
                         rgb[2] * material.m_emission, alpha};
    Material(ambient, diffuse, specular, emission, material.m_shininess);
}

// A fixed material whose ambient, diffuse and specular colours are given
// separately; emission is black with the same alpha.
void FixedMaterial(GLuint list, const float ambient[4], const float diffuse[4],
                   const float specular[4], float shininess)
{
    // The copies are needed because Material takes pointers to non-const arrays.
    float a[4], d[4], s[4];
    std::copy(ambient, ambient + 4, a);
    std::copy(diffuse, diffuse + 4, d);
    std::copy(specular, specular + 4, s);
    float emission[4] = {0, 0, 0, ambient[3]};
    glNewList(list, GL_COMPILE);
    Material(a, d, s, emission, shininess);
    glEndList();
}

void ColorList(GLuint list, uint32_t color, const CMaterial* pMaterial)
{
    // The list records the computed material values, not the table entry. Compiling again under
    // the same list name replaces them.
    glNewList(list, GL_COMPILE);
    SetMaterial(color, pMaterial);
    glEndList();
}

void SurfaceList(GLuint list, const char* colorName, int materialIndex)
{
    const CColorEntry* pEntry = g_colorTable.FindByName(colorName);
    const CMaterial& material = g_colorTable.m_materials[materialIndex];
    glNewList(list, GL_COMPILE);
    // Unlike SetMaterial, this passes the record's alpha on, so a surface can be translucent. An
    // unknown name gives black.
    ColorMaterial(pEntry ? pEntry->m_color : 0, material, material.m_alpha);
    glEndList();
}

uint32_t NamedColor(const char* name)
{
    const CColorEntry* pEntry = g_colorTable.FindByName(name);
    return pEntry ? pEntry->m_color : 0;
}

// One vertex pair of a tube strip at angle `degrees`.
void TubeStep(const CTube& tube, double degrees, double z0, double z1)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double norm = std::sqrt(tube.m_rx * tube.m_rx + tube.m_ry * tube.m_ry);
    // The normal (ry cos, rx sin) is perpendicular to the ellipse but in general not of unit
    // length: for rx = ry it comes out at about 0.707. GL_NORMALIZE, enabled in Initialize, brings
    // it to length 1 and also copes with the bond scaling.
    glNormal3d(tube.m_ry * c / norm, tube.m_rx * s / norm, 0.0);
    const double x = tube.m_x0 + tube.m_rx * c;
    const double y = tube.m_ry * s;
    glVertex3d(x, y, z0);
    glVertex3d(x, y, z1);
}

void DrawTubes(int shapeIndex, double z0, double z1)
{
    const CBondShape& shape = kBondShapes[shapeIndex];
    // The vertex pairs come in an order that suits both strip modes. Steps 0 to 24 cover 0 to 360
    // degrees, so the last pair repeats the first and closes the tube; the ends stay open.
    const GLenum mode = shapeIndex <= 1 ? GL_TRIANGLE_STRIP : GL_QUAD_STRIP;
    for (int t = 0; t < shape.m_count; ++t) {
        glBegin(mode);
        for (int step = 0; step <= 24; ++step)
            TubeStep(shape.m_tubes[t], 15.0 * step, z0, z1);
        glEnd();
    }
}

// One octahedron face row point at parameter t, normalised; the upper half
// negates x.
void SpherePoint(const double p[3], const double q[3], double c, double height, double t,
                 bool upper, bool normals)
{
    double v[3] = {c * (p[0] + t * q[0]), c * (p[1] + t * q[1]), upper ? height : -height};
    // Negating x together with z turns the lower half by 180 degrees about the y axis. Being a
    // rotation and not a mirror image, it keeps the winding of the triangles.
    if (upper)
        v[0] = -v[0];
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& x : v)
        x /= len;
    // On a unit sphere about the origin the position is also the normal.
    if (normals)
        glNormal3dv(v);
    glVertex3dv(v);
}

void SphereHalf(int n, bool upper, bool normals)
{
    // Corners of the square base and the edge from each to the next; an edge and the pole span one
    // of the four faces.
    static const double corners[4][3] = {{1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}};
    static const double edges[4][3] = {{0, 2, 0}, {-2, 0, 0}, {0, -2, 0}, {2, 0, 0}};
    for (int j = 0; j < n; ++j) {
        const double c = 1.0 - static_cast<double>(j) / n;
        const double b = 1.0 - static_cast<double>(j + 1) / n;
        const double h0 = static_cast<double>(j) / n;
        const double h1 = static_cast<double>(j + 1) / n;
        // The two rows of a strip differ by one segment, so a face row has 2 * (n - j) - 1
        // triangles and a half sphere 4 * n * n: 16 for n = 2, 576 for n = 12. In the last row
        // lowerSegments is 0, the loop below is skipped, and nothing is divided by it.
        const int upperSegments = n - j;
        const int lowerSegments = n - j - 1;
        for (int f = 0; f < 4; ++f) {
            const double* p = corners[f];
            const double* q = edges[f];
            glBegin(GL_TRIANGLE_STRIP);
            SpherePoint(p, q, c, h0, 0.0, upper, normals);
            SpherePoint(p, q, b, h1, 0.0, upper, normals);
            SpherePoint(p, q, c, h0, 1.0 / upperSegments, upper, normals);
            for (int k = 1; k <= lowerSegments; ++k) {
                SpherePoint(p, q, b, h1, static_cast<double>(k) / lowerSegments, upper, normals);
                SpherePoint(p, q, c, h0, static_cast<double>(k + 1) / upperSegments, upper,
                            normals);
            }
            glEnd();
        }
    }
}

GLuint CompileHalf(int n, bool upper)
{
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    SphereHalf(n, upper, true);
    glEndList();
    return list;
}

// A full sphere calls one list per half: Mesa's software selection and
// feedback crash on a single list holding both halves' strips.
void BuildSphere(GLuint list, int n, bool full)
{
    if (!full) {
        glNewList(list, GL_COMPILE);
        SphereHalf(n, true, true);
        glEndList();
        return;
    }
    // The halves are compiled before the outer list is opened, since glNewList cannot nest. The
    // outer list records calls by name, so both half lists must exist for as long as the sphere is
    // drawn.
    const GLuint upper = CompileHalf(n, true);
    const GLuint lower = CompileHalf(n, false);
    glNewList(list, GL_COMPILE);
    glCallList(upper);
    glCallList(lower);
    glEndList();
}

void SetLight(GLenum light, const float ambient[4], const float diffuse[4], const float specular[4],
              const float position[4])
{
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, specular);
    // OpenGL transforms the position by the model-view matrix current at this call, so the caller
    // decides which space the light is fixed in.
    glLightfv(light, GL_POSITION, position);
    glEnable(light);
}

double Max0(double value)
{
    return value > 0.0 ? value : 0.0;
}

} // namespace

void CheckNoGLError(const char* source, unsigned line)
{
    // The error may stem from any GL call since the last check, so the reported line is where it
    // was noticed, not necessarily where it arose. Reading it also clears it.
    if (glGetError() != GL_NO_ERROR)
        FailAssertion(source, line, "glGetError() == GL_NO_ERROR");
}

double ModelViewScale(const double m[16])
{
    // This is the length of the first row of the 3 x 3 part. For a rotation times a uniform scale
    // of 2 it is 2; under a non-uniform scale it would not stand for the other axes.
    return std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
}

double EyePoint(double x, double y, double z, double eye[3])
{
    // Reads the matrix back from OpenGL, so it must be called before the matrix is replaced and
    // outside glBegin/glEnd. The fourth row is ignored, which assumes an affine matrix.
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int i = 0; i < 3; ++i)
        eye[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
    return ModelViewScale(m);
}

void SetPackedColor(uint32_t color)
{
    glColor4ub(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, (color >> 24) & 0xFF);
}

void SetMaterial(uint32_t color, const CMaterial* pMaterial)
{
    // A null material selects the default record. Alpha is fixed at 1, so the alpha byte of the
    // colour has no effect here.
    const CMaterial& material =
        pMaterial ? *pMaterial : g_colorTable.m_materials[CColorTable::kDefaultMaterial];
    ColorMaterial(color, material, 1.0f);
}

void CQuadricDeleter::operator()(GLUquadric* pQuadric) const
{
    gluDeleteQuadric(pQuadric);
}

COpenGLContext::~COpenGLContext() = default;

void COpenGLContext::Initialize()
{
    // Catches errors left over from before, so that they are not blamed on the set-up below.
    CheckNoGLError(kSource, __LINE__);
    m_viewScale = 1.0;
    m_aspect = 1.0;
    // Needed because the tube normals are not unit vectors and the shapes are drawn under scaling
    // matrices.
    glEnable(GL_NORMALIZE);
    for (GLuint* pList : {&m_amberMaterial, &m_yellowMaterial, &m_magentaMaterial, &m_pickMaterial,
                          &m_glassMaterial, &m_oliveMaterial, &m_negativeSurfaceMaterial,
                          &m_positiveSurfaceMaterial, &m_generalSurfaceMaterial})
        *pList = glGenLists(1);
    // One contiguous block, so the list of an element is the base plus its atomic number.
    m_elementMaterials = glGenLists(kElementListCount);
    m_collisionMaterial = glGenLists(1);
    CheckNoGLError(kSource, __LINE__);
    BuildMaterialLists();
    BuildLights();
    BuildStripeTexture();
    BuildRotationArrow();
    BuildSpheres();
    BuildBondShapes();
    CreateQuadrics();
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    CheckNoGLError(kSource, __LINE__);
}

void COpenGLContext::BuildMaterialLists()
{
    CheckNoGLError(kSource, __LINE__);
    const float amber[4] = {0.6f, 0.3f, 0.15f, 1.0f};
    FixedMaterial(m_amberMaterial, amber, amber, amber, 60.0f);
    const float yellow[4] = {0.6f, 0.6f, 0.05f, 1.0f};
    FixedMaterial(m_yellowMaterial, yellow, yellow, yellow, 60.0f);
    const float grey3[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const float magentaAmbient[4] = {0.4f, 0.1f, 0.4f, 1.0f};
    const float magentaDiffuse[4] = {0.9f, 0.2f, 0.9f, 1.0f};
    FixedMaterial(m_magentaMaterial, magentaAmbient, magentaDiffuse, grey3, 60.0f);
    ColorList(m_pickMaterial, NamedColor("Pick Color"), nullptr);
    // The alpha of 0.5 shows as translucency only while blending is enabled.
    const float glassAmbient[4] = {0.4f, 0.4f, 0.4f, 0.5f};
    const float glassOther[4] = {0.6f, 0.6f, 0.6f, 0.5f};
    FixedMaterial(m_glassMaterial, glassAmbient, glassOther, glassOther, 100.0f);
    const float oliveAmbient[4] = {0.4f, 0.4f, 0.0f, 1.0f};
    const float oliveDiffuse[4] = {0.6f, 0.6f, 0.0f, 1.0f};
    FixedMaterial(m_oliveMaterial, oliveAmbient, oliveDiffuse, grey3, 60.0f);
    SurfaceList(m_generalSurfaceMaterial, "General", 3);
    SurfaceList(m_negativeSurfaceMaterial, "Negative MO", 2);
    SurfaceList(m_positiveSurfaceMaterial, "Positive MO", 1);
    for (int z = 0; z < kElementListCount; ++z)
        ColorList(m_elementMaterials + z, g_colorTable.ElementColor(z), nullptr);
    ColorList(m_collisionMaterial, NamedColor("Collision"), nullptr);
    CheckNoGLError(kSource, __LINE__);
}

void COpenGLContext::BuildLights()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // With the identity loaded, the light directions are stored in eye space and stay fixed to the
    // viewer while the model turns. Their w of 0 makes them directions, not points. GL_LIGHTING
    // itself is not switched on here.
    glLoadIdentity();
    const float ambient0[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    const float bright0[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    const float position0[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    SetLight(GL_LIGHT0, ambient0, bright0, bright0, position0);
    const float ambient1[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float diffuse1[4] = {0.35f, 0.35f, 0.35f, 1.0f};
    const float specular1[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    const float position1[4] = {-1.0f, -1.0f, 1.0f, 0.0f};
    SetLight(GL_LIGHT1, ambient1, diffuse1, specular1, position1);
    const float globalAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glPopMatrix();
}

void COpenGLContext::BuildStripeTexture()
{
    GLubyte texels[8][3];
    for (int i = 0; i < 8; ++i) {
        const GLubyte value = (i % 2 == 0) ? 0x44 : 0xFF;
        texels[i][0] = texels[i][1] = texels[i][2] = value;
    }
    m_stripeTexture = glGenLists(1);
    glNewList(m_stripeTexture, GL_COMPILE);
    // Besides keeping the stripe edges hard, a filter without mipmaps is required: only level 0 is
    // loaded, and the default minifying filter would leave the texture incomplete and without
    // effect.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The texels are copied into the list when it is compiled, so the local array may go out of
    // scope.
    glTexImage1D(GL_TEXTURE_1D, 0, 3, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glEndList();
}

void COpenGLContext::BuildRotationArrow()
{
    // z extents per 15-degree step from 0 to 300 degrees: a band that ends
    // in an arrow head.
    auto extent = [](int step, double& z0, double& z1) {
        static const double tail[] = {0.1, 0.075};
        static const double head[] = {0.1, 0.075, 0.05, 0.025, 0.0};
        // The half-width is 0.05 along the band, wider at the first two steps, and jumps to 0.1 at
        // step 16 before narrowing to 0. Step 18 (270 degrees) gives z 0.45 to 0.55; step 20 (300
        // degrees) is the tip. Later steps would run past the head table.
        double half = 0.05;
        if (step < 2)
            half = tail[step];
        else if (step >= 16)
            half = head[step - 16];
        z0 = 0.5 - half;
        z1 = 0.5 + half;
    };
    const CTube unit = {0.0, 1.0, 1.0};
    m_rotationArrow = glGenLists(1);
    glNewList(m_rotationArrow, GL_COMPILE);
    glBegin(GL_TRIANGLE_STRIP);
    for (int step = 0; step <= 20; ++step) {
        double z0 = 0.0, z1 = 0.0;
        extent(step, z0, z1);
        TubeStep(unit, 15.0 * step, z0, z1);
    }
    glEnd();
    glEndList();
}

void COpenGLContext::BuildSpheres()
{
    // The order matters, because DrawSphereXYZ takes these positions as its sphere index. Lists 0
    // to 2 are hemispheres of 144, 324 and 576 triangles; list 3 is the full sphere that the
    // ellipsoids use.
    const int subdivisions[3] = {6, 9, 12};
    for (int i = 0; i < 3; ++i) {
        m_sphere[i] = glGenLists(1);
        BuildSphere(m_sphere[i], subdivisions[i], false);
    }
    m_sphere[3] = glGenLists(1);
    BuildSphere(m_sphere[3], 9, true);
    m_sphere[4] = glGenLists(1);
    BuildSphere(m_sphere[4], 2, false);
    m_coarseSphere = glGenLists(1);
    BuildSphere(m_coarseSphere, 3, true);
}

void COpenGLContext::BuildBondShapes()
{
    struct CSet
    {
        GLuint* m_lists;
        double m_z0;
        double m_z1;
    };
    // The two half sets meet at z = 0.5, so drawing both covers the same tube as the whole one
    // while letting the material change between them.
    const CSet sets[3] = {{m_bondShape, 0.0, 1.0},
                          {m_bondShapeFirstHalf, 0.0, 0.5},
                          {m_bondShapeSecondHalf, 0.5, 1.0}};
    for (const CSet& set : sets) {
        for (int shape = 0; shape < kBondShapeCount; ++shape) {
            set.m_lists[shape] = glGenLists(1);
            glNewList(set.m_lists[shape], GL_COMPILE);
            DrawTubes(shape, set.m_z0, set.m_z1);
            glEndList();
        }
    }
}

void COpenGLContext::CreateQuadrics()
{
    auto make = [](GLenum style, GLenum normals) {
        CQuadricPtr pQuadric(gluNewQuadric());
        gluQuadricDrawStyle(pQuadric.get(), style);
        gluQuadricNormals(pQuadric.get(), normals);
        gluQuadricTexture(pQuadric.get(), GL_FALSE);
        return pQuadric;
    };
    m_lineQuadricArc = make(GLU_LINE, GLU_NONE);
    m_fillQuadricArc = make(GLU_FILL, GLU_NONE);
    m_lineQuadric = make(GLU_LINE, GLU_NONE);
    // The only quadric here that emits normals, for filled disks that are to be lit.
    m_fillQuadric = make(GLU_FILL, GLU_SMOOTH);
}

const CGLFont& COpenGLContext::FontFor(int font) const
{
    // Font 0 means the currently selected one. Any value other than 2 then falls back to the first
    // font.
    if (font == 0)
        font = m_currentFont;
    return font == 2 ? m_font2 : m_font1;
}

int COpenGLContext::SelectFont(int font)
{
    const int previous = m_currentFont;
    m_currentFont = font;
    // DrawText adds each character code to this base, so the selection holds for later text until
    // it changes. The previous font is returned so that a caller can put it back.
    glListBase(font == 2 ? m_font2.m_listBase : m_font1.m_listBase);
    return previous;
}

double COpenGLContext::TextWidth(const std::string& text, int font)
{
    if (text.empty())
        return 0.0;
    const CGLFont& f = FontFor(font);
    // The cast keeps characters above 127 from becoming negative indices where char is signed.
    auto metrics = [&f](char c) { return f.m_metrics[static_cast<unsigned char>(c)]; };
    // Measures from the left edge of the first glyph to the right edge of the last: advances [4]
    // of the characters before the last, plus the last one's bearing [2] and box width [0], less
    // the first bearing. For a single character the bearings cancel and its box width remains.
    double width = -metrics(text.front())[2];
    for (size_t i = 0; i + 1 < text.size(); ++i)
        width += metrics(text[i])[4];
    return width + metrics(text.back())[2] + metrics(text.back())[0];
}

double COpenGLContext::TextAscent(const std::string& text, int font)
{
    const CGLFont& f = FontFor(font);
    double ascent = 0.0;
    for (char c : text)
        ascent =
            std::max(ascent, static_cast<double>(f.m_metrics[static_cast<unsigned char>(c)][3]));
    return Max0(ascent);
}

double COpenGLContext::TextDescent(const std::string& text, int font)
{
    const CGLFont& f = FontFor(font);
    double descent = 0.0;
    for (char c : text) {
        const float* m = f.m_metrics[static_cast<unsigned char>(c)];
        // Box height [1] less the top above the baseline [3] is the part below it: height 0.7 with
        // top 0.5 gives 0.2. A glyph ending above the baseline counts as 0.
        descent = std::max(descent, static_cast<double>(m[1] - m[3]));
    }
    return Max0(descent);
}

double COpenGLContext::TextLeftBearing(const std::string& text, int font)
{
    if (text.empty())
        return 0.0;
    return FontFor(font).m_metrics[static_cast<unsigned char>(text.front())][2];
}

void COpenGLContext::DrawText(const char* text, double x, double y, double z, double scale)
{
    // Null is treated as empty text. The characters are drawn in the font last passed to
    // SelectFont, and the scale comes on top of the current matrix.
    const std::string value(text ? text : "");
    glPushMatrix();
    glTranslated(x, y, z);
    glScaled(scale, scale, scale);
    if (!value.empty())
        glCallLists(static_cast<GLsizei>(value.size()), GL_UNSIGNED_BYTE, value.data());
    glPopMatrix();
}

void COpenGLContext::DrawTextAt(const char* text, double x, double y, double z, double size)
{
    double eye[3];
    // Must precede glLoadIdentity, since it reads the model-view matrix. Dropping the rotation
    // afterwards keeps the text upright and facing the viewer, while the scale still follows the
    // zoom.
    const double s = size * EyePoint(x, y, z, eye);
    glPushMatrix();
    glLoadIdentity();
    DrawText(text, eye[0], eye[1], eye[2], s);
    glPopMatrix();
}

void COpenGLContext::DrawTextAtVertical(const char* text, double x, double y, double z, double size)
{
    double eye[3];
    const double s = size * EyePoint(x, y, z, eye);
    glPushMatrix();
    glLoadIdentity();
    glTranslated(eye[0], eye[1], eye[2]);
    glScaled(s, s, s);
    // Turns the text about the viewing axis so that it reads upwards. Position and scale are
    // already in the matrix, hence the neutral arguments to DrawText.
    glRotated(90.0, 0.0, 0.0, 1.0);
    DrawText(text, 0.0, 0.0, 0.0, 1.0);
    glPopMatrix();
}

void COpenGLContext::DrawLabelUpperRight(const std::string&, const double[3], double) {}

void COpenGLContext::DrawTextCentered(const char* text, const double point[3], double size)
{
    // Centres horizontally only; the baseline stays at the height of the point.
    DrawTextOffset(text, point, size, 0.0, 0.0);
}

void COpenGLContext::DrawTextOffset(const char* text, const double point[3], double size,
                                    double yOffset, double zOffset)
{
    double eye[3];
    const double s = size * EyePoint(point[0], point[1], point[2], eye);
    // The width is measured in font 1, so the centring holds when that font is selected.
    const double w = TextWidth(text ? text : "", 1);
    glPushMatrix();
    glLoadIdentity();
    glTranslated(eye[0], eye[1], eye[2]);
    // Width and offsets are in text units and become eye units through s: a width of 2 at s = 0.5
    // starts the text 0.5 to the left of the point. A positive zOffset moves it towards the
    // viewer.
    DrawText(text, -0.5 * w * s, yOffset * s, zOffset * s, s);
    glPopMatrix();
}
