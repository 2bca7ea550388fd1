/*
 * Prints what CSmilesWriter makes of a list of SMILES texts, each read into a fragment by
 * CSmilesReader and written out again.
 */
#include "core/formats/SmilesWriter.h"

#include "core/formats/SmilesReader.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result of the read is not checked, so a refused text gives whatever the writer makes of the
// fragment left behind. The arrows are asked for only because WriteSmiles fills both strings.
std::string WriteOf(const std::string& text)
{
    CFragment fragment;
    CSmilesReader reader;
    reader.ReadSmiles(fragment, text);
    std::string smiles;
    std::string arrows;
    CSmilesWriter().WriteSmiles(fragment, smiles, arrows);
    return smiles;
}

TEST(CSmilesWriterExplore, Print)
{
    for (const char* text : {"C", "O", "N", "[NH4+]", "[OH-]", "[Na+]", "[13CH4]", "[2H]C", "[H][H]",
                             "[Al+3]", "[N-3]", "[*]", "C=C", "CC=O", "c1ccsc1", "c1cc[nH]c1",
                             "c1ccccc1", "CCO", "CCCCCC", "C[C@H](N)C(=O)O", "C/C=C/C", "C/C=C\\C",
                             "O=C(O)c1ccccc1O", "C1CC1.O", "CN1C=NC2=C1C(=O)N(C(=O)N2C)C", "C1=CCCCC1", "C1=CCCCCCC1", "C/C=C\\1CCCCCCC1", "CC=N", "C/C=N/[H]", "F/C=C/F", "F/C=C\\F", "N[C@@H](C)C(=O)O", "OC[C@@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O", "C[C@H]1CC[C@@H](C)CC1", "[O-][N+](=O)c1ccccc1", "C[N+](C)(C)C", "c1ccc2ccccc2c1", "c1ccncc1", "c1cocc1", "CC(=O)[O-].[Na+]", "[H]C([H])([H])[H]"}) {
        // The output is fed back in once more: a stable writer prints the same text after "again".
        const std::string once = WriteOf(text);
        std::cout << text << " -> " << once << "   again " << WriteOf(once) << "\n";
    }
}

} // namespace
