#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class COpenGLContext;
struct CMaterial;

// Selection names (OpenGL selection mode only; elsewhere they do nothing).
void PushName(uint32_t name);
// Replaces the top name.
void LoadName(uint32_t name);
void PopName();

// Flat GLU shapes in the current model-view plane around the origin; angles
// in degrees as gluPartialDisk measures them.
void DrawCircle(COpenGLContext* pContext, double radius);
void DrawDisk(COpenGLContext* pContext, double radius);
void DrawAnnulus(COpenGLContext* pContext, double inner, double outer);
void DrawArc(COpenGLContext* pContext, double radius, double start, double sweep);
void DrawSector(COpenGLContext* pContext, double radius, double start, double sweep);
void DrawArcBand(COpenGLContext* pContext, double inner, double outer, double start, double sweep);

// Replaces the model-view matrix by a translation to the eye point of a model
// point and a uniform scale of size times the model-view scale: a frame
// facing the viewer whose sizes follow the zoom.
void LoadFacingFrame(double x, double y, double z, double size);

// Shapes facing the viewer at a model point, their size following the zoom.
void DrawScreenCircle(COpenGLContext* pContext, double x, double y, double z, double radius);
// Sphere lists 0..2 are hemispheres turned away from the viewer, 3 a full
// sphere, 4 the coarsest hemisphere (kCoarseSphereList).
constexpr int kCoarseSphereList = 4;
void DrawSphereXYZ(COpenGLContext* pContext, int sphere, double x, double y, double z,
                   double radius);
void DrawSphere(COpenGLContext* pContext, int sphere, const double point[3], double radius);

// Oriented shapes in model coordinates.  `frame` is column-major with its z
// axis along the bond.
void DrawStretchedSphere(COpenGLContext* pContext, const double centre[3], const double tip[3],
                         const double up[3]);
void DrawTube(COpenGLContext* pContext, double x, double y, double z, double radius, double length,
              const double frame[16]);
// In a bond frame already scaled to the bond.
void DrawBondMidEllipsoid(COpenGLContext* pContext, double length);
void DrawCross(COpenGLContext* pContext, double x, double y, double z);
// A bitmap marker at the first point, drawn only when the second point lies
// nearer to the viewer.  segment holds both points.
void DrawFacingMarker(COpenGLContext* pContext, const double segment[6]);

// A flat polygon with one normal; vertices are x, y, z triples.
void DrawPolygon(const double* vertices, size_t count, const double normal[3]);
// The selection mark of a flat polygon: two stippled copies in the pick
// material, shifted by +-0.07 along the normal and scaled by 0.9 about the
// centre.
void DrawPickedPolygon(COpenGLContext* pContext, const double* vertices, size_t count,
                       const double normal[3], const double centre[3]);

// One bond from (x, y, z) along the frame's z axis: solid tubes of the shape
// (0 none), a dashed side tube for shapes 0, 5 and 6, halves in each atom's
// colour when the colours differ, and a stippled sleeve when picked.  The
// caller has loaded the stripe texture.
void DrawBondCylinder(COpenGLContext* pContext, double x, double y, double z, double radius,
                      double length, const double frame[16], uint32_t color1,
                      const CMaterial* pMaterial1, uint32_t color2, const CMaterial* pMaterial2,
                      int firstPicked, int secondPicked, int picked, int shape);

// Screen-door polygon stipples, index k covering about k/16 of the pixels.
extern const std::array<std::array<uint8_t, 128>, 17> g_stipplePatterns;
// The checkerboard pattern of selection sleeves and shells.
constexpr int kSelectionStipple = 8;
