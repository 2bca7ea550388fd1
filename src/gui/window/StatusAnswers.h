#pragma once

// What the status bar shows of the focus molecule and costs a walk over its
// structure: its entry in the molecular name index and whether it has
// tautomers.  The SMILES text they are asked with is kept by the molecule's
// geometry until its structure changes; the answers are kept here under that
// text, so a tick that finds the structure unchanged asks nothing again.
#include <map>
#include <string>

class CMolecule;
class CNameDatabase;
class CQuorDoc;

class CStatusAnswers
{
public:
    // Whether the index knows the molecule's SMILES (also handed back in
    // smiles), with its name; an empty name when it does not.
    bool FindName(CMolecule& molecule, const CNameDatabase& index, std::string& name,
                  std::string& smiles);
    // The document's answer for its focus molecule; false without one.
    bool HasTautomers(CQuorDoc& document);
    // The index was loaded again or shut down: its entries are gone.
    void ForgetNames();
    // How many name lookups and tautomer searches were made.
    int Computations() const { return m_computations; }

private:
    struct CAnswer
    {
        bool m_named = false;
        std::string m_name;
        bool m_found = false;
        bool m_tautomersKnown = false;
        bool m_tautomers = false;
    };
    CAnswer& AnswerFor(const std::string& smiles);

    std::map<std::string, CAnswer> m_answers;
    int m_computations = 0;
};
