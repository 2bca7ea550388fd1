// Prints, for each SMILES argument, the standard SMILES of every tautomer the
// enumerator reaches stepping forwards and backwards from it, one line each:
// the input, a tab and the tautomer.  An input that cannot be read prints
// "error" after the tab.  The cross-check script judges the lines.
#include "core/formats/SmilesReader.h"
#include "core/formats/SmilesWriter.h"
#include "core/model/Fragment.h"
#include "core/tools/TautomerEnumerator.h"

#include <cstdio>
#include <set>
#include <string>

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
    for (int i = 1; i < argc; ++i) {
        const std::string input = argv[i];
        CFragment fragment;
        CSmilesReader reader;
        if (reader.ReadSmiles(fragment, input) != 0 || !reader.m_error.empty()) {
            std::printf("%s\terror\n", input.c_str());
            continue;
        }
        CTautomerEnumerator enumerator;
        std::set<std::string> tautomers;
        Collect(enumerator, fragment, true, tautomers);
        Collect(enumerator, fragment, false, tautomers);
        for (const std::string& smiles : tautomers)
            std::printf("%s\t%s\n", input.c_str(), smiles.c_str());
    }
    return 0;
}
