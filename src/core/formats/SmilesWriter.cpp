#include "core/formats/SmilesWriter.h"

void CSmilesWriter::WriteSmiles(CFragment& /*fragment*/, std::string& smiles, std::string& arrows)
{
    // TODO: the canonical ranking and the writer come with the SMILES
    // formats; until then the text is empty, which callers take as "not
    // computed".
    smiles.clear();
    arrows.clear();
}
