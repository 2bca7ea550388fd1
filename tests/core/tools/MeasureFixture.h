/*
 * Gives the measuring-tool tests a geometry to fill by name, a way to click on entities, and
 * access to the pick stack. The entities belong to m_geometry, and the builders return plain
 * pointers for the tests to pick and compare. A test either clicks through ClickWith, which runs a
 * tool's handler on a selection buffer, or sets the stack directly with SetPicks; Picks then reads
 * the outcome. MoveRigidly moves the whole geometry so that the same values can be checked in a
 * general position.
 */
#pragma once

#include "../model/PickBufferFixture.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/StatusMessage.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// A geometry the measuring-tool tests build atom by atom, with clicks made
// as the 3-D view makes them: one selection record per entity under the
// cursor, nearest first.
class CMeasureFixture
{
public:
    CCenter* Atom(const std::string& name, double x, double y, double z = 0.0)
    {
        return m_geometry.AddNamedAtom(name, 6, 4, 0, x, y, z);
    }
    CLink* Bond(const std::string& name, CCenter* pA, CCenter* pB)
    {
        return m_geometry.AddNamedLink(name, pA, pB, CLink::kSingle);
    }
    CPlane* Plane(const std::string& name, CEntity* pA, CEntity* pB, CEntity* pC)
    {
        // The vector owns the plane through a unique_ptr, so the returned pointer stays valid when
        // more planes are added and the vector grows.
        m_geometry.m_planes.push_back(std::make_unique<CPlane>(name, pA, pB, pC, 0));
        return m_geometry.m_planes.back().get();
    }
    CPseudoCenter* Point(const std::string& name, double x, double y, double z)
    {
        m_geometry.m_points.push_back(std::make_unique<CPseudoCenter>(name, 0));
        CPseudoCenter* pPoint = m_geometry.m_points.back().get();
        const double p[3] = {x, y, z};
        pPoint->SetPosition(p);
        return pPoint;
    }
    // A constraint of the given class (0: by its parents) with a target.
    CConstraint* Constraint(const std::string& name, const std::vector<CEntity*>& parents,
                            double value, uint64_t classWord = 0)
    {
        // Missing parents stay null and any beyond the fourth are ignored, so a test can build a
        // constraint with too few parents on purpose.
        CEntity* p[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < parents.size() && i < 4; ++i)
            p[i] = parents[i];
        // The 64-bit class word is handed over as two 32-bit halves, the low one first.
        m_geometry.m_constraints.push_back(std::make_unique<CConstraint>(
            name, p[0], p[1], p[2], p[3], value, 0.0, value, 0, 0,
            static_cast<uint32_t>(classWord), static_cast<uint32_t>(classWord >> 32)));
        return m_geometry.m_constraints.back().get();
    }

    // A click on the entities under the cursor, the first nearest.
    template <class THandler>
    uint64_t ClickWith(THandler handler, const std::vector<CEntity*>& underCursor,
                       uint32_t flags = kClickLeft)
    {
        // The handler must accept the geometry, the buffer and the number of hits. What it returns
        // goes straight back to the test.
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, flags);
        // Raised by 10 before each hit, so the first entity gets depth 15, the next 25, and so on.
        // The order of the list is thus the order from near to far.
        uint32_t depth = 5;
        for (CEntity* pEntity : underCursor)
            builder.Hit(*pEntity, depth += 10);
        return handler(m_geometry, builder.Buffer(), builder.Hits());
    }

    std::vector<CEntity*> Picks() const
    {
        std::vector<CEntity*> picks;
        // Stack entries are numbered from 1, so the loop includes Count().
        for (int i = 1; i <= m_geometry.m_stack.Count(); ++i)
            picks.push_back(m_geometry.m_stack.Entity(i));
        return picks;
    }
    void SetPicks(const std::vector<CEntity*>& picks)
    {
        // Empties the stack first, so that picks from an earlier case do not mix with the new
        // ones. Pushing directly passes by the tools' click rules, which allows states that clicks
        // would not reach, such as three picks for a distance.
        m_geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
        for (CEntity* pEntity : picks)
            m_geometry.m_stack.Push(pEntity);
    }

    // Turns every free entity about an axis and shifts it: a rigid motion
    // under which every measured value must stay.
    void MoveRigidly()
    {
        // The rotation formula below needs a unit axis: 0.2304 + 0.36 + 0.4096 = 1. No component
        // is 0, so the turn affects every coordinate.
        const double axis[3] = {0.48, 0.6, 0.64}; // unit length
        const double angle = 0.7;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const auto move = [&](CEntity& entity) {
            // An entity with parents depends on them for its place, so only the free ones are
            // moved.
            if (entity.NumberOfParents() > 0)
                return;
            double v[3];
            entity.GetPosition(v);
            const double cross[3] = {axis[1] * v[2] - axis[2] * v[1],
                                     axis[2] * v[0] - axis[0] * v[2],
                                     axis[0] * v[1] - axis[1] * v[0]};
            // Rodrigues' rotation: v cos + (axis x v) sin + axis (axis . v)(1 - cos). This is the
            // last term's factor. The shift added below is 1.25, 2.5 and 3.75 along x, y and z.
            const double along = (axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2]) * (1 - c);
            double p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = v[k] * c + cross[k] * s + axis[k] * along + (k + 1) * 1.25;
            entity.SetPosition(p);
        };
        for (auto& pAtom : m_geometry.m_atoms)
            move(*pAtom);
        for (auto& pPoint : m_geometry.m_points)
            move(*pPoint);
        // Has to come after the loops, so that the links are updated from the atoms' new
        // positions.
        m_geometry.UpdateLinks();
    }

    CGeometry m_geometry;
    // Kept between calls within a test, so fields a status function does not set still hold their
    // earlier values.
    CStatusMessage m_status;
};
