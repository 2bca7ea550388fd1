// Turning newly added atoms onto the bond they are to replace.
#include "core/builder/AlignNewAtoms.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

// Compared with the length of the cross product of two unit vectors, which is the sine of their
// angle; below it that product is too short to give an axis.
constexpr double kParallelTolerance = 1e-12;

// Row-major 3x3 rotation by `angle` radians about the unit axis (right-handed).
void AxisRotation(const double axis[3], double angle, double r[9])
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double x = axis[0];
    const double y = axis[1];
    const double z = axis[2];
    // For axis (0, 0, 1) and a quarter turn, c = 0, s = 1 and t = 1, so the rows are (0, -1, 0),
    // (1, 0, 0), (0, 0, 1) and x turns onto y.
    r[0] = t * x * x + c;
    r[1] = t * x * y - s * z;
    r[2] = t * x * z + s * y;
    r[3] = t * x * y + s * z;
    r[4] = t * y * y + c;
    r[5] = t * y * z - s * x;
    r[6] = t * x * z - s * y;
    r[7] = t * y * z + s * x;
    r[8] = t * z * z + c;
}

// The rotation that turns unit vector `from` onto unit vector `to`; false
// when no turn is needed.
bool TurnBetween(const double from[3], const double to[3], double r[9])
{
    double axis[3];
    crossProduct3d(from, to, axis);
    const double sine = vectorLength3d(axis);
    const double cosine = std::clamp(dotProduct3d(from, to), -1.0, 1.0);
    if (sine < kParallelTolerance) {
        if (cosine > 0.0)
            return false;
        // Opposite vectors have no unique axis, so a perpendicular one serves; sine near 0 with
        // cosine -1 makes the angle below pi.
        perpendicularVector3d(from, axis);
    } else {
        // AxisRotation needs a unit axis.
        scaleVector3d(1.0 / sine, axis, axis);
    }
    AxisRotation(axis, std::atan2(sine, cosine), r);
    return true;
}

void Direction(const CCenter& from, const CCenter& to, double out[3])
{
    double a[3];
    double b[3];
    from.GetPosition(a);
    to.GetPosition(b);
    subtractVector3d(b, a, out);
    normalizeVector3d(out);
}

} // namespace

void AlignNewAtoms(CGeometry& geometry, const CCenter& attach, const CCenter& atom,
                   const CCenter& valence, const CCenter& joining, int count)
{
    double from[3];
    double to[3];
    Direction(valence, joining, from);
    Direction(atom, attach, to);
    double r[9];
    if (!TurnBetween(from, to, r))
        return;
    double pivot[3];
    // Copied before the loop, since the valence may itself be among the atoms moved.
    valence.GetPosition(pivot);
    const size_t total = geometry.m_atoms.size();
    // A negative count moves nothing and an excessive one moves all atoms: of 10 atoms, count 3
    // starts at index 7, count 12 at 0.
    const size_t first = total - std::min(total, static_cast<size_t>(std::max(count, 0)));
    for (size_t i = first; i < total; ++i) {
        CCenter& moved = *geometry.m_atoms[i];
        double p[3];
        moved.GetPosition(p);
        subtractVector3d(p, pivot, p);
        double q[3];
        for (int row = 0; row < 3; ++row)
            q[row] = pivot[row] + r[3 * row] * p[0] + r[3 * row + 1] * p[1] + r[3 * row + 2] * p[2];
        moved.SetPosition(q);
    }
}
