#pragma once

// A volume holding a linear field, which trilinear interpolation reproduces
// exactly, for the tests of what samples volumes.
#include "core/surfaces/Volume.h"

inline double LinearField(double x, double y, double z)
{
    return 2.0 * x - y + 0.5 * z + 1.0;
}

// LinearField on a 13^3 grid of spacing 0.5 from -3 to 3, held in memory.
inline CVolume LinearVolume()
{
    CVolume volume;
    volume.m_divx = volume.m_divy = volume.m_divz = 13;
    volume.m_resolution = 0.5f;
    volume.m_xmin = volume.m_ymin = volume.m_zmin = -3.0f;
    volume.m_xmax = volume.m_ymax = volume.m_zmax = 3.0f;
    for (int k = 0; k < 13; ++k)
        for (int j = 0; j < 13; ++j)
            for (int i = 0; i < 13; ++i)
                volume.m_values.push_back(static_cast<float>(
                    LinearField(-3.0 + 0.5 * i, -3.0 + 0.5 * j, -3.0 + 0.5 * k)));
    return volume;
}
