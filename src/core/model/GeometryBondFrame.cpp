// The frame of an atom pair that lays their bond along +z.
#include "core/model/Geometry.h"

#include <cmath>

void CGeometry::BondFrame(const CEntity& atomA, const CEntity& atomB, double out[16])
{
    double a[3];
    double b[3];
    atomA.GetPosition(a);
    atomB.GetPosition(b);
    double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // Rows of the rotation R = Ry * Rx; coincident atoms keep the axes.
    double r[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    if (length > 0.0) {
        for (double& value : u)
            value /= length;
        const double s = std::sqrt(u[1] * u[1] + u[2] * u[2]);
        // Rx maps (x, y, z) to (x, c y - t z, t y + c z); the identity when s is 0.
        double c = 1.0;
        double t = 0.0;
        if (s > 0.0) {
            c = u[2] / s;
            t = u[1] / s;
        }
        const double rx[3][3] = {{1.0, 0.0, 0.0}, {0.0, c, -t}, {0.0, t, c}};
        // Ry maps (x, y, z) to (s x - ux z, y, ux x + s z).
        const double ry[3][3] = {{s, 0.0, -u[0]}, {0.0, 1.0, 0.0}, {u[0], 0.0, s}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = ry[i][0] * rx[0][j] + ry[i][1] * rx[1][j] + ry[i][2] * rx[2][j];
    }
    // F(p) = R (p - A): column j of R in out[4j..4j+2], the translation -R A.
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            out[4 * j + i] = r[i][j];
        out[4 * j + 3] = 0.0;
    }
    for (int i = 0; i < 3; ++i)
        out[12 + i] = -(r[i][0] * a[0] + r[i][1] * a[1] + r[i][2] * a[2]);
    out[15] = 1.0;
}
