#pragma once

#include <string>

class CFragment;

// Writes the canonical SMILES of a structure and the text of its reaction
// arrows.  Nothing of the structure changes but each atom's ranking value.
class CSmilesWriter
{
public:
    void WriteSmiles(CFragment& fragment, std::string& smiles, std::string& arrows);
};
