#pragma once

#include "MmKeywords.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMmMolecule;
namespace RDKit {
class RWMol;
}

// The conformer search of a minimiser molecule: distance-geometry
// conformers, each minimised and fitted onto the pharmacophore points or the
// structure template that the program sent.  The kept fits go into the
// molecule's matches, best first.  Or, as a conformer analysis, the
// molecule's distinct minima, lowest first.
class CMmConformerSearch
{
public:
    static constexpr int kNothingToSearch = 5;

    using Log = std::function<void(const std::string&)>;

    CMmConformerSearch(const CMmKeywords& keys, const std::atomic<bool>& stop, Log log);

    // 0, the library's "stopped" result when the stop flag was raised
    // between conformers, 4 for a molecule RDKit cannot read, or
    // kNothingToSearch.
    int Run(CMmMolecule& molecule, int stoppedResult, int badMoleculeResult);
    // The conformer analysis: the conformers, each minimised with MMFF94, go
    // into the molecule's matches lowest energy first (the energy as the
    // score, kcal/mol), one of each energy; the molecule takes the lowest's
    // coordinates and energy.  Results as Run's; badMoleculeResult also for
    // a molecule MMFF94 cannot type.  `progress` is told after every batch of
    // conformers embedded and every conformer minimised.
    int Analyse(CMmMolecule& molecule, int stoppedResult, int badMoleculeResult,
                const std::function<void()>& progress);

private:
    // The molecule as RDKit reads it, its stereo taken from the coordinates;
    // null, said in the log, when RDKit cannot read it.
    std::unique_ptr<RDKit::RWMol> ReadIntoRdkit(const CMmMolecule& molecule,
                                                std::vector<int>& fieldIndex);

    const CMmKeywords& m_keys;
    const std::atomic<bool>& m_stop;
    Log m_log;
};
