#pragma once

#include "core/model/Vec3.h"
#include "core/render/GL.h"

#include <cstdint>

class CCenter;
class CResidue;

// Residue styles and colourings of the display word.
constexpr uint64_t MODEL_RIBBONS = 0x10000000;
constexpr uint64_t MODEL_BEADS = 0x20000000;
constexpr uint64_t MODEL_MONOCHROME = 0x40000000;
constexpr uint64_t MODEL_BY_RESIDUE = 0x80000000;
constexpr uint64_t MODEL_LINES = 0x200ULL << 32;
constexpr uint64_t MODEL_BY_SECONDARY = 0x1ULL << 32;
constexpr uint64_t MODEL_BY_STRAND = 0x2ULL << 32;
// Nucleotide ribbons also draw a rung to each base.
constexpr uint64_t MODEL_BASE_RUNGS = 0x1000ULL << 32;

// Pass flag: the residue lies in the fragment the builder works on.
constexpr uint32_t PASS_CURRENT_FRAGMENT = 0x4;

// Steps of an evaluated ribbon section or trace along the chain.
constexpr int kRibbonSteps = 15;

// Saves OpenGL attribute groups and restores them on leaving the scope.
class CGLAttribScope
{
public:
    explicit CGLAttribScope(GLbitfield bits) { glPushAttrib(bits); }
    ~CGLAttribScope() { glPopAttrib(); }
    CGLAttribScope(const CGLAttribScope&) = delete;
    CGLAttribScope& operator=(const CGLAttribScope&) = delete;
};

Vec3 PositionOf(const CCenter& atom);

// The residue colour without its pick highlight: its own colour, else the
// type entry (by residue), else the secondary-structure entry, else the
// chain entry, else "Ribbon".  `typeColor` is the colour of the residue's
// amino-acid or base entry.
uint32_t ResidueColor(const CResidue& residue, uint64_t displayWord, uint32_t typeColor);
// Makes a packed colour the current colour and material.
void ApplyColor(uint32_t color);
// The colour of beads and traces: a picked residue takes the pick material
// and colour, any other its residue colour.
void ApplyStyleColor(const CResidue& residue, uint64_t displayWord, uint32_t typeColor);
// The pick material list and colour.
void ApplyPickColor();
// One cubic through P0 and P3 with the inner control points, evaluated as
// 15 line steps.
void DrawEvaluatedCurve(const Vec3& p0, const Vec3& c1, const Vec3& c2, const Vec3& p3);
