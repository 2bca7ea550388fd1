#pragma once

class CEntity;
class CFragment;

// The mean position the centroids of CFragment answer, gathered entity by
// entity: a caller that visits the entities anyway gets the same bits.
class CPositionMean
{
public:
    void Add(const CEntity& entity);
    // Writes the mean (the zero vector for none); answers the count.
    int Mean(double out[3]) const;

private:
    double m_sum[3] = {0.0, 0.0, 0.0};
    int m_count = 0;
};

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
