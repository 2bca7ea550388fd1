#pragma once

// Meshes for surface tests and benchmarks: strips of six-float vertex
// records (position, unit normal) as the iso-surface code keeps them.
#include "core/surfaces/IsoSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct CStripMesh
{
    std::vector<int32_t> m_strips;
    std::vector<float> m_vertices;
};

// A closed UV sphere about the origin: one strip per latitude band, the
// bands at the poles holding degenerate triangles.  Outward normals unless
// `inward`; each strip reversed when `reversed` (turning every triangle).
inline CStripMesh SphereMesh(double radius, int bands, int sectors, bool reversed = false,
                             bool inward = false)
{
    constexpr double kPi = 3.14159265358979323846;
    CStripMesh mesh;
    auto vertex = [&](std::vector<float>& out, int band, int sector) {
        const double theta = kPi * band / bands;
        const double phi = 2.0 * kPi * (sector % sectors) / sectors;
        // The poles exactly, so that every sector meets there.
        const double s = band == 0 || band == bands ? 0.0 : std::sin(theta);
        const double n[3] = {s * std::cos(phi), s * std::sin(phi),
                             band == bands ? -1.0 : std::cos(theta)};
        for (double c : n)
            out.push_back(static_cast<float>(radius * c));
        for (double c : n)
            out.push_back(static_cast<float>(inward ? -c : c));
    };
    for (int band = 0; band < bands; ++band) {
        std::vector<float> strip;
        for (int sector = 0; sector <= sectors; ++sector) {
            vertex(strip, band + 1, sector);
            vertex(strip, band, sector);
        }
        if (reversed)
            for (size_t i = 0, j = strip.size() / 6 - 1; i < j; ++i, --j)
                std::swap_ranges(strip.begin() + static_cast<long>(6 * i),
                                 strip.begin() + static_cast<long>(6 * i + 6),
                                 strip.begin() + static_cast<long>(6 * j));
        mesh.m_strips.push_back(static_cast<int32_t>(strip.size() / 6));
        mesh.m_vertices.insert(mesh.m_vertices.end(), strip.begin(), strip.end());
    }
    return mesh;
}

// A flat grid in the plane z = 0, normals +z, one strip per row pair, spacing
// `step`, from (0, 0) to ((columns - 1) step, (rows - 1) step).
inline CStripMesh PlaneMesh(int columns, int rows, float step)
{
    CStripMesh mesh;
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            for (int r : {row + 1, row})
                mesh.m_vertices.insert(mesh.m_vertices.end(),
                                       {column * step, r * step, 0.0f, 0.0f, 0.0f, 1.0f});
        mesh.m_strips.push_back(2 * columns);
    }
    return mesh;
}

inline void SetFirstMesh(CIsoSurface& surface, const CStripMesh& mesh)
{
    surface.m_posIndex = mesh.m_strips;
    surface.m_posMesh = mesh.m_vertices;
    surface.m_meshType = CIsoSurface::kSingleMesh;
}
