// Pharmacophore perception of 1,000 drug-sized molecules beside RDKit's
// feature factory (MolChemicalFeatureFactory over BaseFeatures.fdef) on the
// same molecules, side by side in one run.  Ours includes the CPK areas of
// every atom (our KVcpk), which the hydrophobes need; the goal is a time per
// molecule within 5x of RDKit's.  A plain main printing the times and the ratio.
#include "core/calcfiles/GeometryFormats.h"
#include "core/compute/CFDPerception.h"
#include "core/compute/CPKLibrary.h"
#include "core/model/Geometry.h"
#include "core/model/GeometryServices.h"
#include "core/smiles/SmilesReader.h"

#include <GraphMol/MolChemicalFeatures/MolChemicalFeature.h>
#include <GraphMol/MolChemicalFeatures/MolChemicalFeatureFactory.h>
#include <GraphMol/SmilesParse/SmilesParse.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kFdef = "/usr/share/RDKit/Data/BaseFeatures.fdef";

const CCPKLibrary& Library()
{
    static const CCPKLibrary library(QUORVAT_CPK_LIBRARY);
    return library;
}

bool Available()
{
    return Library().IsLoaded();
}

bool VolumeArea(int atomCount, const double* pCoordinates, const int32_t* pElements,
                double* pVolume, double* pArea, double* pAtomAreas)
{
    return Library().GetVolumeArea(&atomCount, pCoordinates, pElements, pVolume, pArea,
                                   pAtomAreas) != 0;
}

// 1,000 molecules of 20 to 40 heavy atoms: a ring core with two of a dozen
// substituents and a linker, all combinations in a fixed order.
std::vector<std::string> Molecules()
{
    const char* cores[] = {"c1ccc(cc1)", "c1ccncc1", "C1CCN(CC1)", "c1ccc2ccccc2c1",
                           "c1cc(oc1)", "C1CCOCC1", "c1cnc(nc1)", "c1ccc(cc1)"};
    const char* left[] = {"CC(=O)O", "CCN", "CCO", "CN(C)C", "OC", "CC(C)C", "FC(F)(F)",
                          "NC(=O)C", "CCCCS", "C#C", "CCOC(=O)C", "NC(=N)N", "ClCC"};
    const char* right[] = {"C(=O)Nc1ccccc1", "CCc1ccc(O)cc1", "OCc1ncccc1", "CCCCC",
                           "C(=O)OCC", "Nc1ncccc1", "CC(N)C(=O)O", "c1ccsc1", "OCCO",
                           "CC1CCCCC1"};
    std::vector<std::string> molecules;
    for (int i = 0; molecules.size() < 1000; ++i) {
        const std::string core = cores[i % 8];
        molecules.push_back(std::string(left[(i / 8) % 13]) + core + right[(i / 104) % 10] +
                            (i % 3 == 0 ? "CCO" : ""));
    }
    return molecules;
}

template <class Fn> double SecondsPerRound(Fn fn)
{
    int rounds = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    do {
        fn();
        ++rounds;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 2.0);
    return elapsed / rounds;
}

} // namespace

int main()
{
    RegisterGeometryFormats();
    CGeometryServices& services = GeometryServices();
    services.cpkAvailable = Available;
    services.cpkVolumeArea = VolumeArea;
    if (!Available()) {
        std::fprintf(stderr, "the CPK library does not load\n");
        return 1;
    }
    const std::vector<std::string> smiles = Molecules();
    std::vector<std::unique_ptr<CGeometry>> ours;
    std::vector<std::unique_ptr<RDKit::ROMol>> theirs;
    for (const std::string& text : smiles) {
        auto pGeometry = std::make_unique<CGeometry>();
        CSmilesReader reader;
        if (reader.ReadSmiles(*pGeometry, text) != 0 || !reader.m_error.empty()) {
            std::fprintf(stderr, "cannot read %s\n", text.c_str());
            return 1;
        }
        pGeometry->RenumberSegments();
        ours.push_back(std::move(pGeometry));
        theirs.emplace_back(RDKit::SmilesToMol(text));
        if (!theirs.back()) {
            std::fprintf(stderr, "RDKit cannot read %s\n", text.c_str());
            return 1;
        }
    }
    std::ifstream fdef(kFdef);
    if (!fdef) {
        std::fprintf(stderr, "%s is missing: install rdkit-data\n", kFdef);
        return 1;
    }
    std::stringstream definitions;
    definitions << fdef.rdbuf();
    std::unique_ptr<RDKit::MolChemicalFeatureFactory> pFactory(
        RDKit::buildFeatureFactory(definitions.str()));

    long ourGroups = 0;
    const double oursSeconds = SecondsPerRound([&] {
        ourGroups = 0;
        for (auto& pGeometry : ours) {
            pGeometry->m_cpkValid = false; // the areas are part of every run
            CCFDPerception perception;
            int count = 0;
            PerceiveCFDs(perception, *pGeometry, &count);
            ourGroups += count;
        }
    });
    // The same runs with the areas of the first kept: how much of ours the
    // CPK library takes.
    const double cachedSeconds = SecondsPerRound([&] {
        for (auto& pGeometry : ours) {
            CCFDPerception perception;
            int count = 0;
            PerceiveCFDs(perception, *pGeometry, &count);
        }
    });
    long theirFeatures = 0;
    const double theirSeconds = SecondsPerRound([&] {
        theirFeatures = 0;
        for (const auto& pMol : theirs)
            theirFeatures += static_cast<long>(pFactory->getFeaturesForMol(*pMol).size());
    });
    const double n = static_cast<double>(smiles.size());
    std::printf("perception, %zu molecules: ours %.1f us per molecule (%ld groups), RDKit %.1f us "
                "per molecule (%ld features)\n",
                smiles.size(), 1e6 * oursSeconds / n, ourGroups, 1e6 * theirSeconds / n,
                theirFeatures);
    std::printf("ours without recomputing the CPK areas: %.1f us per molecule (ratio %.2f)\n",
                1e6 * cachedSeconds / n, cachedSeconds / theirSeconds);
    std::printf("ratio ours / RDKit: %.2f (goal: at most 5)\n", oursSeconds / theirSeconds);
    return 0;
}
