/*
 * Small helpers for the tool modes: clearing what a mode left in the geometry, projecting a point
 * with the current OpenGL matrices, and averaging the positions of an entity's parents.
 */
#include "core/tools/ModeState.h"

#include "core/model/Entity.h"
#include "core/model/Geometry.h"
#include "core/model/ToolModes.h"
#include "core/render/GL.h"
#include "util/MatrixMath.h"

void ResetModeState(CGeometry& geometry, uint64_t mode)
{
    if (mode == MODE_REACTION)
        geometry.ClearReactionResult();
    if (mode == MODE_VIEW) {
        geometry.SetSelectedLink(nullptr);
        geometry.m_rotatingSide.clear();
    }
}

void ProjectToDeviceCoordinates(const double point[3], double out[3])
{
    double modelView[16];
    double projection[16];
    // The matrices are read at each call, so a GL context must be current and hold the view that
    // is meant.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // Column-major arrays: M x P as arrays is the projection after the model view.
    double both[16];
    multiplyMatrices4d(modelView, projection, both);
    transformPoint4d(point, both, out);
}

double* MeanParentPosition(const CEntity& entity, double out[3])
{
    // An entity without parents yields the origin; parents at (0,0,0) and (2,4,0) yield (1,2,0).
    out[0] = out[1] = out[2] = 0.0;
    const auto& parents = entity.Parents();
    if (parents.empty())
        return out;
    for (const CEntity* pParent : parents) {
        double p[3];
        pParent->GetPosition(p);
        for (int k = 0; k < 3; ++k)
            out[k] += p[k];
    }
    for (int k = 0; k < 3; ++k)
        out[k] /= static_cast<double>(parents.size());
    return out;
}
