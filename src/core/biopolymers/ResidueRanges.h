#pragma once

#include <cstdint>
#include <vector>

class CFragment;

// A range of residue numbers with a secondary-structure code (1 helix,
// 2 sheet, 3 turn), as a PDB file's HELIX, SHEET and TURN records give it,
// with the chain identifier of its first residue (a blank when none).
struct CResidueRange
{
    int32_t first = 0;
    int32_t last = 0;
    int32_t code = 0;
    char chain = ' ';
};

// Gives every peptide and nucleotide residue of the fragment's groups whose
// number lies in a range (ends included) that range's code; later ranges win.
// A range with a chain identifier applies to that chain only; one without
// applies to every chain.  Answers the number of ranges.
int ApplyResidueRanges(const std::vector<CResidueRange>& ranges, CFragment& fragment);
