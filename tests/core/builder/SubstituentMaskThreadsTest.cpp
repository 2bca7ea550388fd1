#include "core/builder/FragmentLibrary.h"

#include "core/calcfiles/GeometryFormats.h"
#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"

#include "MaskProfiles.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Profiles of different molecules computed on four threads at once must be
// the ones a single thread computes: the threads share the library's masks.
TEST(CSubstituentMaskThreads, FourThreadsGiveTheSerialProfiles)
{
    RegisterGeometryFormats();
    const auto& masks = CFragmentLibrary::Instance().m_substituentMasks;
    ASSERT_EQ(masks.size(), 138u);
    const std::vector<std::string> smiles = {
        "CC(=O)O",       "c1ccccc1O",         "CCN(CC)CC",         "O=C(N)c1ccc(Cl)cc1",
        "CC(C)Cc1ccccc1", "OCCN",             "C1CCNCC1",          "N#Cc1ccccc1",
        "CCOC(=O)C=C",   "c1ccc2ccccc2c1",    "O=[N+]([O-])c1ccccc1", "CS(=O)(=O)N",
        "Fc1ccc(Br)cc1", "CC(C)(C)OC(=O)N",   "c1ccncc1",          "OC(=O)C=Cc1ccccc1"};
    std::vector<std::unique_ptr<CFragment>> molecules;
    for (const std::string& text : smiles) {
        molecules.push_back(std::make_unique<CFragment>());
        CSmilesReader reader;
        ASSERT_EQ(reader.ReadSmiles(*molecules.back(), text), 0) << text;
    }
    std::vector<std::array<uint64_t, 3>> serial;
    for (const auto& pMolecule : molecules)
        serial.push_back(DatabaseProfile(*pMolecule, masks));

    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    std::vector<std::vector<std::array<uint64_t, 3>>> parallel(kThreads);
    // Copying marks the source, so two threads must not copy one molecule at
    // once: each thread gets molecules of its own, copied here.
    std::vector<std::vector<std::unique_ptr<CFragment>>> own(kThreads);
    for (auto& list : own) {
        for (const auto& pMolecule : molecules) {
            list.push_back(std::make_unique<CFragment>());
            list.back()->Assign(*pMolecule);
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread profiles its own molecules, starting at another one.
            for (int round = 0; round < kRounds; ++round) {
                for (size_t k = 0; k < molecules.size(); ++k) {
                    const size_t i = (k + static_cast<size_t>(t) * 3) % molecules.size();
                    parallel[t].push_back(DatabaseProfile(*own[t][i], masks));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(parallel[t].size(), molecules.size() * kRounds);
        for (size_t n = 0; n < parallel[t].size(); ++n) {
            const size_t i = (n % molecules.size() + static_cast<size_t>(t) * 3) % molecules.size();
            EXPECT_EQ(parallel[t][n], serial[i]) << "thread " << t << " molecule " << smiles[i];
        }
    }
}
