/*
 * Moves part of a structure: either the parentless atoms of the current segment, or the moving
 * side of the selected bond. The segment moves gather their atoms, write the new positions and
 * then refresh the links once. The bond moves make sure the rotating side is filled, then leave
 * the work to RotateAtoms or MoveAlongAxis.
 */
#include "core/builder/SegmentMoves.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Measurement.h"

#include <vector>

namespace {

std::vector<CCenter*> CurrentSegmentAtoms(CGeometry& geometry)
{
    std::vector<CCenter*> atoms;
    const int segment = geometry.m_currentSegment;
    // A stale index gives an empty list, which both callers turn into the answer 0.
    if (segment < 0 || segment > geometry.m_numberOfSegments)
        return atoms;
    for (const auto& pAtom : geometry.m_atoms) {
        if (pAtom->m_segment == segment && pAtom->NumberOfParents() == 0)
            atoms.push_back(pAtom.get());
    }
    return atoms;
}

// The moving side of the selected bond: stay atom, pivot, the others.
bool SelectedSide(CGeometry& geometry)
{
    if (!geometry.m_pSelectedLink)
        return false;
    // The stay atom and the pivot fill the first two places, so a shorter list cannot give an
    // axis. It is built on demand and tested again, as the update may still leave it short.
    if (geometry.m_rotatingSide.size() < 2)
        geometry.UpdateRotatingSide();
    return geometry.m_rotatingSide.size() >= 2;
}

} // namespace

int TransformCurrentSegment(CGeometry& geometry, const double m[16])
{
    const std::vector<CCenter*> atoms = CurrentSegmentAtoms(geometry);
    if (atoms.empty())
        return 0;
    double c[3];
    // Read once, before the first atom moves; otherwise the origin would drift from atom to atom.
    geometry.GetSegmentCentroid(c, geometry.m_currentSegment);
    // Translation(c) * m * Translation(-c), applied as an affine map.
    for (CCenter* pAtom : atoms) {
        double p[3];
        pAtom->GetPosition(p);
        const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        // The bottom row of m is ignored. With an identity 3 x 3 part and m[12] = 2, an atom at x
        // = 5 ends at 7 whatever the centroid.
        for (int k = 0; k < 3; ++k)
            p[k] = c[k] + m[k] * d[0] + m[4 + k] * d[1] + m[8 + k] * d[2] + m[12 + k];
        pAtom->SetPosition(p);
    }
    geometry.UpdateLinks();
    return 1;
}

int TranslateCurrentSegment(CGeometry& geometry, double dx, double dy, double dz)
{
    const std::vector<CCenter*> atoms = CurrentSegmentAtoms(geometry);
    for (CCenter* pAtom : atoms) {
        double p[3];
        pAtom->GetPosition(p);
        p[0] += dx;
        p[1] += dy;
        p[2] += dz;
        pAtom->SetPosition(p);
    }
    if (atoms.empty())
        return 0;
    geometry.UpdateLinks();
    return 1;
}

int RotateAboutSelectedBond(CGeometry& geometry, double degrees)
{
    if (!SelectedSide(geometry))
        return 0;
    const auto& side = geometry.m_rotatingSide;
    // The two axis atoms are left out; a side of just those two gives an empty list and still the
    // answer 1.
    const std::vector<CCenter*> moving(side.begin() + 2, side.end());
    geometry.RotateAtoms(side[0], side[1], degrees, moving);
    return 1;
}

int SlideAlongSelectedBond(CGeometry& geometry, double distance)
{
    if (!SelectedSide(geometry))
        return 0;
    const auto& side = geometry.m_rotatingSide;
    // Unlike the rotation, the slide passes the whole side, axis atoms included.
    MoveAlongAxis(geometry, side[0], side[1], distance,
                  std::vector<CEntity*>(side.begin(), side.end()));
    return 1;
}
