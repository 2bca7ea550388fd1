#pragma once

#include "core/model/Entity.h"
#include "core/model/FloatVector.h"

#include <string>

// Base of the molecule's surfaces and property slices.  The base keeps class
// word 0; the concrete surface classes set their own.  Owned, like every
// entity, by one container (the molecule's graphics list).
class CSurface : public CEntity
{
public:
    // The value at p interpolated linearly over the triangle (a, b, c) with
    // corner values va, vb, vc, clamped to the corner values' range; their
    // mean for a degenerate triangle.
    static float InterpolateTriangleValue(const FloatVector& p, const FloatVector& a,
                                          const FloatVector& b, const FloatVector& c, float va,
                                          float vb, float vc);

protected:
    explicit CSurface(std::string name) : CEntity(std::move(name), 0) {}
};
