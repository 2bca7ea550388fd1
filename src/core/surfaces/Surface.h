#pragma once

#include "core/model/Entity.h"
#include "core/model/FloatVector.h"

#include <cstdint>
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

    // What the view tool shows of a picked surface: the kind of surface and
    // the property mapped onto it (empty when none).
    virtual std::string KindText() const { return std::string(); }
    virtual std::string PropertyText() const { return std::string(); }

    int32_t m_mappingState = 0; // 1 while a property is mapped onto the surface
    int32_t m_displayStyle = 0;

protected:
    explicit CSurface(std::string name) : CEntity(std::move(name), 0) {}
};
