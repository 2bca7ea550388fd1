// The SMILES reader fed arbitrary text: the first line is the SMILES string,
// the rest the transitions string.  Errors are fine, a crash, leak or hang is
// not.  Inputs are kept short: completion and placement grow with the atoms.
// Whatever was read is written back as canonical SMILES.

#include "core/model/Fragment.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(pData), size);
    const size_t lineEnd = text.find('\n');
    const std::string smiles = text.substr(0, lineEnd);
    const std::string transitions = lineEnd == std::string::npos ? "" : text.substr(lineEnd + 1);
    CFragment fragment;
    CSmilesReader reader;
    (void)reader.ReadSmilesWithTransitions(fragment, smiles, transitions);
    std::string written;
    std::string arrows;
    CSmilesWriter().WriteSmiles(fragment, written, arrows);
    return 0;
}
