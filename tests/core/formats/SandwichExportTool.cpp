// Builds a sandwich complex as the builder's inorganic page does (a metal
// with two valences in a line, a cyclopentadienyl ligand on each) and writes
// it as the ".sdf" export does, for a cross-check with other readers.
// Prints the metal-to-ring-centre and metal-to-carbon distances.
#include "core/builder/AddSybylAtom.h"
#include "core/formats/Molfile.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Passed as the shape when the metal is placed; the check for exactly two free valences further
// down depends on it.
constexpr int kLinearShape = 3;
constexpr int kCyclopentadienyl = 5;

// Straight-line distance from the coordinate differences: (0, 0, 0) and (3, 4, 0) give 5.
double Distance(const CCenter& a, const CCenter& b)
{
    double p[3], q[3];
    a.GetPosition(p);
    b.GetPosition(q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sandwich_export_tool <out.sdf> <metal atomic number>\n");
        return 2;
    }
    CGeometry geometry;
    CMsgStack messages;
    const double origin[3] = {0.0, 0.0, 0.0};
    AddSybylAtom(geometry, nullptr, nullptr, origin, kLinearShape, std::atoi(argv[2]), 0, 0, 0, 0,
                 0, 0, 0, 0, nullptr, messages);
    const int metal = std::atoi(argv[2]);
    CCenter* pMetal = nullptr;
    // The metal is found again by its element number; with several matches the last one would win.
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element == metal)
            pMetal = pAtom.get();
    // Gathered in full before a ligand is added, so the walk over the metal's children is finished
    // when AddSybylAtom next changes the geometry.
    std::vector<CCenter*> valences;
    if (pMetal != nullptr)
        for (size_t i = 0; i < pMetal->Children().size(); ++i)
            if (CCenter* pNeighbour = pMetal->Neighbor(static_cast<int>(i));
                pNeighbour && pNeighbour->IsFreeValence())
                valences.push_back(pNeighbour);
    // This also covers a metal that was not found: the list is then empty, 0 is reported and the
    // tool exits, so pMetal is non-null from here on.
    if (valences.size() != 2) {
        std::fprintf(stderr, "the metal has %zu free valences, not 2\n", valences.size());
        return 1;
    }
    // Each ligand is attached through a free valence, with no position, shape or element given,
    // unlike the metal above.
    for (CCenter* pValence : valences)
        AddSybylAtom(geometry, pValence, nullptr, nullptr, 0, 0, 0, 0, 0, kCyclopentadienyl, 0, 0,
                     0, 0, nullptr, messages);
    for (const auto& pAtom : geometry.m_atoms) {
        if (!pAtom->IsCentroid())
            continue;
        std::printf("centre %.4f\n", Distance(*pMetal, *pAtom));
        // A centroid's parents include the ring atoms; the class test must come before the cast to
        // CCenter.
        for (const CEntity* pParent : pAtom->Parents())
            if (pParent->IsClass(QV_ATOM))
                std::printf("carbon %.4f\n",
                            Distance(*pMetal, static_cast<const CCenter&>(*pParent)));
    }
    CStream out;
    if (!out.OpenFile(argv[1], "w")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    out.SetLineEnd(1);
    CMolfile molfile;
    // The result is kept so that the stream is closed before it becomes the exit code.
    const bool written = molfile.WriteSdRecord(out, geometry, "sandwich");
    out.Close();
    return written ? 0 : 1;
}
