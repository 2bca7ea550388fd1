#pragma once

class CCenter;
class CGeometry;

// Torsions about the geometry's selected bond.  Both turn the atoms of the
// rotating side (CGeometry::m_rotatingSide) about the axis from its first atom
// to its second; without a rotating side nothing moves.

// Turns the rotating side until the dihedral a-b-c-d equals the target
// (degrees); b-c must be the selected bond.
void SetTorsion(CGeometry& geometry, const CCenter* pA, const CCenter* pB, const CCenter* pC,
                const CCenter* pD, double targetDegrees);
// Turns the rotating side to the preferred torsion of the selected bond's two
// atoms: staggered between two tetrahedral atoms (60 or 180 degrees), planar
// between two trigonal ones (0 or 180; a secondary amide O=C-N-H trans),
// 45 or 135 degrees between two six-coordinate ones; the sign of the
// measured torsion is kept.  Other pairs are left as they are.  A caller that
// refreshes every bond frame afterwards spares the refresh after the turn.
enum class BondFrames
{
    Refresh,
    CallerRefreshes
};
void SnapTorsion(CGeometry& geometry, BondFrames frames = BondFrames::Refresh);
