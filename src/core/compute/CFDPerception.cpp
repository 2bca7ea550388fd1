#include "core/compute/CFDPerception.h"

int PerceiveCFDs(CCFDPerception& /*perception*/, CGeometry& /*geometry*/, int* pOut)
{
    // TODO: matching the feature patterns needs the SMILES pattern matcher
    // and the pattern list, which come with the pharmacophore perception;
    // until then no feature is found.
    if (pOut)
        *pOut = 0;
    return 0;
}
