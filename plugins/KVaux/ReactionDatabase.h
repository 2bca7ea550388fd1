#pragma once

#include "AuxMolecule.h"

#include <string>
#include <vector>

// One end of a class's arrow: its kind and elements (one for an atom, two
// for a bond or a pair).
struct CArrowEnd
{
    enum Kind
    {
        kAtom,
        kBond,
        kPair,
    };
    Kind m_kind = kAtom;
    int m_elements[2] = {0, 0};
};

struct CClassArrow
{
    CArrowEnd m_tail;
    CArrowEnd m_head;
    double m_formLength = 0.0;  // 0: none
    double m_breakLength = 0.0; // 0: none
};

struct CReactionClass
{
    std::string m_name;
    bool m_refine = false;
    std::vector<CClassArrow> m_arrows;
};

// Reads the classes of a transition-state file; false, with a message naming
// the file and line in `error`, when it cannot be read or is malformed.
bool ReadReactionDatabase(const std::string& path, std::vector<CReactionClass>& classes,
                          std::string& error);

// Matches the molecule's arrows against the classes; on the first match sets
// the molecule's reaction name, refinement flag and constraints, moves the
// atoms to the class's lengths and returns true.
bool MatchReaction(const std::vector<CReactionClass>& classes, CAuxMolecule& molecule);
