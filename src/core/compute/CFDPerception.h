#pragma once

#include <cstdint>

class CGeometry;

// The state of one pharmacophore-feature perception run.
struct CCFDPerception
{
    int32_t m_word = 1;
};

// Perceives the pharmacophore features of the geometry and adds them as
// features and feature groups; *pOut receives the number of features added.
// Answers 0.
int PerceiveCFDs(CCFDPerception& perception, CGeometry& geometry, int* pOut);
