#pragma once

class CEntity;
class CFragment;

// Geometry used when fragments are attached.

// Rotates the last `count` atoms of the fragment's atom list about the centre
// atom so that the direction centre -> source head turns onto the direction
// target tail -> target head.  Parallel directions move nothing; opposite
// ones turn half round.  Bond frames are left to the caller.
void RotateLastAtoms(CFragment& fragment, const CEntity* pTargetHead, const CEntity* pTargetTail,
                     const CEntity* pCentre, const CEntity* pSourceHead, int count);

// The 4 x 4 matrix (row vectors, translation in m[12..14]) that carries P's
// position to the origin and the direction P -> Q onto +z.
void AxisFrameMatrix(const CEntity* pP, const CEntity* pQ, double matrix[16]);
