// The CPK library (our KVcpk) and the R/S labels through the conformer
// library (our KVaux), side by side in one run:
//   - volume and areas of generated molecules of 100 and 500 atoms: the time
//     per atom of the two should stay within 2x (a neighbour grid, not all
//     pairs);
//   - AssignRSLabels on 200 atoms through the bridge against the labeller
//     called directly: within 1.5x.
// A plain main printing the times and the two ratios.
#include "core/compute/CPKLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/stereo/CipLabeller.h"
#include "core/tools/ConformerLibrary.h"
#include "core/tools/StereoLabels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A zigzag carbon chain along x with a fluorine above and a hydrogen below
// every carbon: the same density at every length, and every inner carbon a
// stereocentre whose two chain branches are told apart only far along.
void Generate(CFragment& fragment, int atoms)
{
    CCenter* pPrevious = nullptr;
    for (int i = 0; fragment.m_atoms.size() < static_cast<size_t>(atoms); ++i) {
        const double x = 1.25 * i;
        const double y = i % 2 == 0 ? 0.45 : -0.45;
        CCenter* pCarbon = fragment.AddAtom(6, 4, 0, x, y, 0.0);
        if (pPrevious)
            fragment.AddLink(pPrevious, pCarbon, CLink::kSingle);
        pPrevious = pCarbon;
        const int elements[2] = {9, 1};
        for (int k = 0; k < 2 && fragment.m_atoms.size() < static_cast<size_t>(atoms); ++k) {
            CCenter* pSide = fragment.AddAtom(elements[k], 1, 0, x, 2.0 * y, k == 0 ? 1.0 : -1.0);
            fragment.AddLink(pCarbon, pSide, CLink::kSingle);
        }
    }
}

template <class Fn> double SecondsPerCall(Fn fn)
{
    int calls = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    do {
        fn();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 1.0);
    return elapsed / calls;
}

double CpkSecondsPerAtom(const CCPKLibrary& library, int atoms)
{
    CFragment fragment;
    Generate(fragment, atoms);
    std::vector<double> coordinates(3 * atoms);
    std::vector<int32_t> elements(atoms);
    for (int i = 0; i < atoms; ++i) {
        fragment.m_atoms[static_cast<size_t>(i)]->GetPosition(&coordinates[3 * i]);
        elements[static_cast<size_t>(i)] = fragment.m_atoms[static_cast<size_t>(i)]->m_element;
    }
    std::vector<double> areas(atoms);
    double volume = 0.0, area = 0.0;
    const double seconds = SecondsPerCall([&] {
        library.GetVolumeArea(&atoms, coordinates.data(), elements.data(), &volume, &area,
                              areas.data());
    });
    std::printf("CPK volume and areas, %d atoms: %.3f ms (%.2f us per atom)\n", atoms,
                1e3 * seconds, 1e6 * seconds / atoms);
    return seconds / atoms;
}

} // namespace

int main()
{
    // The plug-ins of this build's support directory, unless told otherwise.
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_BENCH_SUPPORT_DIR, 0);
    const CCPKLibrary& cpk = CCPKLibrary::Instance();
    CConformerLibrary& aux = CConformerLibrary::Instance();
    if (!cpk.IsLoaded() || aux.CurrentMolecule() != 0) {
        std::fprintf(stderr, "the CPK library does not load\n");
        return 1;
    }
    const double small = CpkSecondsPerAtom(cpk, 100);
    const double large = CpkSecondsPerAtom(cpk, 500);
    std::printf("time per atom, 500 against 100 atoms: %.2fx (goal within 2x)\n", large / small);

    CFragment fragment;
    Generate(fragment, kMaxStereoLabelAtoms);
    std::vector<CCipAtom> atoms;
    for (const auto& pAtom : fragment.m_atoms) {
        CCipAtom atom;
        atom.m_element = pAtom->m_element;
        pAtom->GetPosition(atom.m_position);
        atoms.push_back(atom);
    }
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    std::vector<CCipBond> bonds;
    for (const auto& pLink : fragment.m_links)
        bonds.push_back(CCipBond{pLink->AtomA()->m_serial, pLink->AtomB()->m_serial, 1});
    size_t centres = 0;
    const double direct = SecondsPerCall([&] {
        const std::vector<int> labels = ComputeCipLabels(atoms, bonds);
        centres = static_cast<size_t>(std::count_if(labels.begin(), labels.end(),
                                                     [](int label) { return label != 0; }));
    });
    bool labelled = false;
    const double bridged = SecondsPerCall([&] { labelled = AssignRSLabels(fragment); });
    if (!labelled || centres == 0) {
        std::fprintf(stderr, "the conformer library does not load\n");
        return 1;
    }
    std::printf("R/S labels, %d atoms (%zu centres): direct %.3f ms, through the bridge "
                "%.3f ms: %.2fx (goal within 1.5x)\n",
                kMaxStereoLabelAtoms, centres, 1e3 * direct, 1e3 * bridged, bridged / direct);
    return 0;
}
