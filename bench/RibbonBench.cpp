// Residue drawing in a headless 1024 x 768 OSMesa context: a protein of
// helical chains (100 residues each) drawn as Ribbons, Beads and Lines,
// beside the same molecule drawn as wire bonds (goal: a ribbon frame within
// 4x of the wire frame); the ribbon time per residue at 1,000 and 10,000
// residues (goal: within 1.5x); a pick pass in selection mode beside a
// ribbon frame (goal: within 2x).  Medians of several frames; prints times
// and ratios.
#include "BenchGLContext.h"
#include "BenchPlace.h"
#include "core/biopolymers/PDBDictionary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/ResidueDrawing.h"
#include "core/render/OpenGLContext.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
// Builds a synthetic protein at two sizes and times how long drawing it takes in the current
// OpenGL context. The context has to come first, because building the molecule also sets the
// projection and view that the frames use. The fragment owns the residues, while a parallel list
// of raw pointers lets the residue drawing walk them, so that list is good only while its fragment
// lives. The wire drawing walks the fragment's links instead, and both kinds of drawing are passed
// as callbacks to one timing function.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFrames = 5;
constexpr int kChainLength = 100;


// Helical alanine chains of 100 residues side by side, bonded from the lists.
std::unique_ptr<CFragment> BuildProtein(int residues, std::vector<CPeptide*>& peptides)
{
    // The caller passes an empty list: its size is the count of residues built so far and ends the
    // last chain early when the total is not a multiple of 100.
    auto pFragment = std::make_unique<CFragment>();
    const int chains = (residues + kChainLength - 1) / kChainLength;
    // Chains stand on a square grid 12 units apart. 1,000 residues give 10 chains and side 4, so
    // chain 9 sits at column 1, row 2, offset (12, 24).
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(chains))));
    for (int chain = 0; chain < chains; ++chain) {
        const Vec3 offset = {(chain % side) * 12.0, (chain / side) * 12.0, 0.0};
        Vec3 n = {0, 0, 0}, ca = {1.458, 0, 0};
        Vec3 c = PlaceByTorsion({0, 1, 0}, n, ca, 1.525, 111.2, -60.0);
        for (int i = 0; i < kChainLength && static_cast<int>(peptides.size()) < residues; ++i) {
            // The chain number runs from 1 to 26 and then starts again, which keeps it within
            // int8_t; chain 26 gets 1 once more.
            auto pResidue = std::make_unique<CPeptide>("ALA", static_cast<int8_t>(chain % 26 + 1),
                                                       i + 1, "ALA", 0);
            CPeptide* p = pResidue.get();
            pFragment->m_metas.push_back(std::move(pResidue));
            p->m_secondaryStructure = 1;
            // Adding 180 to the torsion used for the next nitrogen puts the oxygen on the opposite
            // side of the CA-C bond.
            const Vec3 o = PlaceByTorsion(n, ca, c, 1.231, 120.5, -47.0 + 180.0);
            auto add = [&](const char* name, int element, const Vec3& q) {
                CCenter* pAtom = pFragment->AddNamedAtom(name, element, 0, 0, q[0] + offset[0],
                                                         q[1] + offset[1], q[2] + offset[2]);
                pAtom->AddChild(p);
                return pAtom;
            };
            p->m_nitrogen = add("N", 7, n);
            p->m_alphaCarbon = add("CA", 6, ca);
            p->m_carbonylCarbon = add("C", 6, c);
            p->m_carbonylOxygen = add("O", 8, o);
            peptides.push_back(p);
            const Vec3 nextN = PlaceByTorsion(n, ca, c, 1.329, 116.2, -47.0);
            const Vec3 nextCA = PlaceByTorsion(ca, c, nextN, 1.458, 121.7, 180.0);
            // The old c is still an input here and in the two placements above, so it is
            // overwritten only now, and n and ca after it.
            c = PlaceByTorsion(c, nextN, nextCA, 1.525, 111.2, -57.0);
            n = nextN;
            ca = nextCA;
        }
    }
    CPDBDictionary dictionary;
    dictionary.BondResidues(*pFragment);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With 100 chains the side is 10 and both axes run from -10 to 130, so the larger molecule is
    // drawn at a smaller scale.
    const double extent = side * 12.0 + 10.0;
    glOrtho(-10.0, extent, -10.0, extent, -200.0, 200.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(-20.0, 1.0, 0.0, 0.0);
    return pFragment;
}

double MedianMilliseconds(const std::function<void()>& draw)
{
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        // Without glFinish the clock could stop while queued drawing is still unfinished.
        glFinish();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // Partial sorting is enough to put the median at index 2 of the 5 times.
    std::nth_element(times.begin(), times.begin() + kFrames / 2, times.end());
    return times[kFrames / 2];
}

void DrawResidues(const CFragment& fragment, const std::vector<CPeptide*>& peptides, uint64_t style)
{
    glEnable(GL_LIGHTING);
    // The pass is a named object so that it lives until the function returns, spanning the whole
    // loop of Draw calls.
    const CRibbonPass pass(fragment.m_metas);
    for (CPeptide* p : peptides)
        p->Draw(0, style);
    glDisable(GL_LIGHTING);
}

void DrawWire(CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links)
        pLink->DrawWire(0, 0);
}
} // namespace

int main()
{
    const CBenchGLContext context(kWidth, kHeight);
    if (!context.IsReady())
        return 1;
    glEnable(GL_DEPTH_TEST);

    double perResidue[2] = {0, 0};
    const int sizes[2] = {1000, 10000};
    for (int k = 0; k < 2; ++k) {
        std::vector<CPeptide*> peptides;
        auto pFragment = BuildProtein(sizes[k], peptides);
        const double ribbons =
            MedianMilliseconds([&] { DrawResidues(*pFragment, peptides, MODEL_RIBBONS); });
        perResidue[k] = ribbons / sizes[k];
        // The smaller molecule supplies just its ribbon time per residue; the other styles and the
        // pick pass are timed at 10,000.
        if (k == 0)
            continue;
        const double beads =
            MedianMilliseconds([&] { DrawResidues(*pFragment, peptides, MODEL_BEADS); });
        const double lines =
            MedianMilliseconds([&] { DrawResidues(*pFragment, peptides, MODEL_LINES); });
        const double wire = MedianMilliseconds([&] { DrawWire(*pFragment); });
        std::vector<GLuint> hits(1 << 20);
        const double pick = MedianMilliseconds([&] {
            // The select buffer must be set before entering GL_SELECT, and glInitNames has an
            // effect only once in that mode. Returning to GL_RENDER inside the timed callback
            // keeps the next frame's clear and drawing in the normal mode.
            glSelectBuffer(static_cast<GLsizei>(hits.size()), hits.data());
            glRenderMode(GL_SELECT);
            glInitNames();
            DrawResidues(*pFragment, peptides, MODEL_RIBBONS);
            glRenderMode(GL_RENDER);
        });
        std::printf("10,000 residues: ribbons %.1f ms, beads %.1f ms, lines %.1f ms, "
                    "wire bonds %.1f ms\n",
                    ribbons, beads, lines, wire);
        std::printf("ribbon frame / wire frame: %.2f (goal at most 4)\n", ribbons / wire);
        std::printf("pick pass %.1f ms / ribbon frame: %.2f (goal at most 2)\n", pick,
                    pick / ribbons);
    }
    std::printf("ribbon time per residue 10,000 / 1,000: %.2f (goal at most 1.5)\n",
                perResidue[1] / perResidue[0]);
    return 0;
}
