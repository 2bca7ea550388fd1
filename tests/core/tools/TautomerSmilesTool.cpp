// Prints, for each SMILES argument, the standard SMILES of every tautomer the
// enumerator reaches stepping forwards and backwards from it, one line each:
// the input, a tab and the tautomer.  With --list first, the lines give the
// generated list instead, in its order, the start included.  An input that
// cannot be read prints "error" after the tab.  The cross-check script
// judges the lines.
#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"
#include "core/tools/TautomerEnumerator.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kMostSteps = 1000;

std::string StandardSmiles(CFragment& fragment)
{
    std::string smiles;
    std::string arrows;
    CSmilesWriter(SmilesDialect::Standard).WriteSmiles(fragment, smiles, arrows);
    return smiles;
}

// Steps one way until the position comes back to 0.
void Collect(CTautomerEnumerator& enumerator, const CFragment& start, bool forward,
             std::set<std::string>& out)
{
    enumerator.Start(start);
    for (int step = 0; step < kMostSteps; ++step) {
        CFragment tautomer;
        const uint64_t position =
            forward ? enumerator.Next(tautomer) : enumerator.Previous(tautomer);
        if (position == 0)
            return;
        out.insert(StandardSmiles(tautomer));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool list = argc > 1 && std::string(argv[1]) == "--list";
    for (int i = list ? 2 : 1; i < argc; ++i) {
        const std::string input = argv[i];
        CFragment fragment;
        CSmilesReader reader;
        if (reader.ReadSmiles(fragment, input) != 0 || !reader.m_error.empty()) {
            std::printf("%s\terror\n", input.c_str());
            continue;
        }
        CTautomerEnumerator enumerator;
        if (list) {
            enumerator.Start(fragment);
            std::vector<std::unique_ptr<CFragment>> tautomers;
            if (!enumerator.CollectTautomers(tautomers, kMostSteps))
                std::printf("%s\tcut\n", input.c_str());
            for (const auto& pTautomer : tautomers)
                std::printf("%s\t%s\n", input.c_str(), StandardSmiles(*pTautomer).c_str());
            continue;
        }
        std::set<std::string> tautomers;
        Collect(enumerator, fragment, true, tautomers);
        Collect(enumerator, fragment, false, tautomers);
        for (const std::string& smiles : tautomers)
            std::printf("%s\t%s\n", input.c_str(), smiles.c_str());
    }
    return 0;
}
