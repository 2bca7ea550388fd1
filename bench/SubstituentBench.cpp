// Functional-group profiles and combinatorial expansion, each goal as a ratio
// measured in one run (a plain main printing times and ratios):
// - profiles of 10,000 drug-sized molecules made from SMILES here, on four
//   threads against one (goal: at least twice the serial rate);
// - the time per atom of C60 and of a 1,000-carbon chain against the
//   drug-sized set's (goal: within 5x);
// - a template with three attachment points of 20 substituents each:
//   Expand per product against the three AddSybylAtom calls it stands for,
//   made on a copy (goal: within 1.5x);
// - list generation from that template into a new document, duplicates
//   removed through the hash of their SMILES and entry names given: the
//   time per molecule at 1,000 and at 8,000 molecules (goal: within 1.5x),
//   and at 8,000 against selecting and expanding the same combinations
//   alone (goal: within 3x); 9,261 combinations with nulls are counted.

#include "core/builder/AddSybylAtom.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/SuperBuildEnumerator.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/SuperCenter.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/structure/Smiles.h"
#include "gui/builderpanel/SuperBuild.h"
#include "gui/builderpanel/SuperGenerateListDialog.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMolecules = 10000;
constexpr int kThreads = 4;

const char* const kDrugLike[] = {
    "CC(=O)Oc1ccccc1C(=O)O",
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
    "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
    "CC(=O)Nc1ccc(O)cc1",
    "COc1ccc2[nH]cc(CCN(C)C)c2c1",
    "O=C(O)c1ccccc1O",
    "CN(C)CCCN1c2ccccc2CCc2ccccc21",
    "Clc1ccc(cc1)C(c1ccccc1)N1CCNCC1",
    "CC(C)NCC(O)COc1cccc2ccccc12",
    "O=C1NC(=O)C(N1)(c1ccccc1)c1ccccc1",
    "NS(=O)(=O)c1cc(C(=O)O)c(NCc2ccco2)cc1Cl",
    "CCOC(=O)C1=C(C)NC(C)=C(C1c1cccc(c1)[N+]([O-])=O)C(=O)OC",
};

const char* const kC60 = "c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%"
                         "11c7c2c2c7c8c3c3c8c9c4c4c9c%10c5c5c1c1c6c6c%11"
                         "c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41";

std::unique_ptr<CFragment> Read(const std::string& smiles)
{
    auto pFragment = std::make_unique<CFragment>();
    CSmilesReader reader;
    reader.ReadSmiles(*pFragment, smiles);
    CSmiles::NormalizeChargeSeparatedGroups(*pFragment);
    CSmiles::PerceiveAromaticity(*pFragment);
    return pFragment;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

uint64_t Profile(CFragment& molecule, const CFragmentLibrary::FragmentList& masks)
{
    return molecule.GetFunctionalGroups(0, masks) ^ molecule.GetFunctionalGroups(1, masks) ^
           molecule.GetFunctionalGroups(2, masks);
}

// Seconds per atom of profiling the molecules `rounds` times.
double PerAtom(std::vector<std::unique_ptr<CFragment>>& molecules, int rounds,
               const CFragmentLibrary::FragmentList& masks)
{
    size_t atoms = 0;
    uint64_t sink = 0;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (auto& pMolecule : molecules) {
            sink ^= Profile(*pMolecule, masks);
            atoms += pMolecule->m_atoms.size();
        }
    }
    const double seconds = Seconds(start);
    std::printf("  (checksum %llx)\n", static_cast<unsigned long long>(sink));
    return seconds / static_cast<double>(atoms);
}

// A propane whose three carbons each carry a hydrogen with a point of 20
// alkyl substituents.
void BuildTemplate(CGeometry& geometry, std::vector<std::unique_ptr<CFragment>>& choices)
{
    CSmilesReader reader;
    reader.ReadSmiles(geometry, "CCC");
    std::vector<CCenter*> carriers;
    for (auto& pAtom : geometry.m_atoms) {
        if (pAtom->IsHydrogen() && carriers.size() < 3 &&
            (carriers.empty() || pAtom->Neighbor(0) != carriers.back()->Neighbor(0)))
            carriers.push_back(pAtom.get());
    }
    std::string chain = "C";
    for (int i = 0; i < 20; ++i, chain += "C") {
        auto pChoice = std::make_unique<CFragment>();
        reader.ReadSmiles(*pChoice, chain);
        for (auto& pAtom : pChoice->m_atoms)
            if (pAtom->IsHydrogen())
                pAtom->m_freeValence = 1;
        (void)pChoice->SetAttachmentLink(std::string());
        choices.push_back(std::move(pChoice));
    }
    for (size_t k = 0; k < carriers.size(); ++k) {
        auto pPoint = std::make_unique<CSuperCenter>("R" + std::to_string(k + 1), "R", 0);
        for (auto& pChoice : choices)
            (void)pPoint->AddSubstituent(*pChoice);
        carriers[k]->AddChild(pPoint.get());
        geometry.m_metas.push_back(std::move(pPoint));
    }
}

// Seconds per molecule of generating the first `count` combinations of the
// template into a new document, as the page does: each molecule made and
// named, then duplicates removed and entry names given.
double GeneratePerMolecule(CQuorSession& session, const CMolecule& templateMolecule, int count)
{
    const std::string formula = "=@sn(R1)+'-'+@sn(R2)+'-'+@sn(R3)+'-propane'";
    const auto start = Clock::now();
    CQuorDoc* pDocument = session.NewEmptyDocument();
    for (int i = 0; i < count; ++i)
        CSuperBuild::GenerateMolecule(*pDocument, templateMolecule, formula,
                                      static_cast<uint32_t>(i));
    pDocument->RemoveDuplicateMolecules(0);
    pDocument->RebuildEntryMap();
    int counter = 1;
    for (int i = 0; i < pDocument->MoleculeCount(); ++i)
        pDocument->GetMolecule(i)->m_name = pDocument->NextEntryName(&counter);
    const double seconds = Seconds(start);
    std::printf("  %d combinations, %d molecules kept\n", count, pDocument->MoleculeCount());
    return seconds / count;
}

// Seconds per combination of selecting and expanding on a copy alone.
double ExpandPerCombination(const CGeometry& templateGeometry, int count)
{
    const CSuperBuildEnumerator enumerator(false);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        CGeometry product;
        product.Assign(templateGeometry);
        enumerator.SelectCombination(static_cast<uint32_t>(i), product);
        enumerator.Expand(product);
    }
    return Seconds(start) / count;
}

void BenchGeneration(const CGeometry& templateGeometry)
{
    CQuorSession session;
    g_pSession = &session;
    GetPreferences().m_substituentOptions = 1; // a new document, no nulls, no database names
    CMolecule templateMolecule{std::string(), std::string()};
    templateMolecule.SetFragment(templateGeometry);
    std::printf("combinations: %d, with nulls %d\n",
                CSuperBuildEnumerator(false).CountCombinations(templateGeometry),
                CSuperBuildEnumerator(true).CountCombinations(templateGeometry));
    const double small = GeneratePerMolecule(session, templateMolecule, 1000);
    const double large = GeneratePerMolecule(session, templateMolecule, 8000);
    const double alone = ExpandPerCombination(templateGeometry, 8000);
    std::printf("generation per molecule: 1,000 %.3g s, 8,000 %.3g s, ratio %.2f (goal <= 1.5)\n",
                small, large, large / small);
    std::printf("generation per molecule against select and expand alone %.3g s: ratio %.2f "
                "(goal <= 3)\n",
                alone, large / alone);
    g_pSession = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    RegisterGeometryFormats();
    const auto& masks = CFragmentLibrary::Instance().m_substituentMasks;
    if (masks.size() != 138) {
        std::fprintf(stderr, "the masks are not loaded\n");
        return 1;
    }

    std::vector<std::unique_ptr<CFragment>> drugs;
    for (int i = 0; i < kMolecules; ++i)
        drugs.push_back(Read(kDrugLike[i % (sizeof(kDrugLike) / sizeof(kDrugLike[0]))]));

    auto start = Clock::now();
    uint64_t sink = 0;
    for (auto& pMolecule : drugs)
        sink ^= Profile(*pMolecule, masks);
    const double serial = Seconds(start);

    start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = static_cast<size_t>(t); i < drugs.size(); i += kThreads)
                (void)Profile(*drugs[i], masks);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double parallel = Seconds(start);
    std::printf("profiles of %d molecules: serial %.3f s, %d threads %.3f s, speed-up %.2f "
                "(goal >= 2) (checksum %llx)\n",
                kMolecules, serial, kThreads, parallel, serial / parallel,
                static_cast<unsigned long long>(sink));

    std::vector<std::unique_ptr<CFragment>> sample;
    for (int i = 0; i < 200; ++i)
        sample.push_back(Read(kDrugLike[i % (sizeof(kDrugLike) / sizeof(kDrugLike[0]))]));
    const double drugPerAtom = PerAtom(sample, 5, masks);
    std::vector<std::unique_ptr<CFragment>> fullerene;
    fullerene.push_back(Read(kC60));
    const double c60PerAtom = PerAtom(fullerene, 20, masks);
    std::vector<std::unique_ptr<CFragment>> chain;
    chain.push_back(Read(std::string(1000, 'C')));
    const double chainPerAtom = PerAtom(chain, 2, masks);
    std::printf("per atom: drug-like %.3g s, C60 %.2fx, 1,000-carbon chain %.2fx (goal <= 5x)\n",
                drugPerAtom, c60PerAtom / drugPerAtom, chainPerAtom / drugPerAtom);

    CGeometry templateGeometry;
    std::vector<std::unique_ptr<CFragment>> choices;
    BuildTemplate(templateGeometry, choices);
    CSuperBuildEnumerator enumerator(false);
    const int products = 400;
    start = Clock::now();
    for (int i = 0; i < products; ++i) {
        CGeometry product;
        product.Assign(templateGeometry);
        enumerator.SelectCombination(static_cast<uint32_t>(i * 37), product);
        enumerator.Expand(product);
    }
    const double expand = Seconds(start) / products;

    start = Clock::now();
    for (int i = 0; i < products; ++i) {
        CGeometry product;
        product.Assign(templateGeometry);
        std::vector<CCenter*> carriers;
        for (auto& pMeta : product.m_metas)
            carriers.push_back(static_cast<CSuperCenter*>(pMeta.get())->Atom());
        CMsgStack messages;
        for (size_t k = 0; k < carriers.size(); ++k) {
            carriers[k]->m_freeValence = 1;
            (void)AddSybylAtom(product, carriers[k], nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               choices[(i * 7 + k) % choices.size()].get(), messages);
        }
    }
    const double direct = Seconds(start) / products;
    std::printf("expansion per product: Expand %.3g s, three AddSybylAtom %.3g s, ratio %.2f "
                "(goal <= 1.5)\n",
                expand, direct, expand / direct);

    BenchGeneration(templateGeometry);
    return 0;
}
