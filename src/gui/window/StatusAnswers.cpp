#include "gui/window/StatusAnswers.h"

#include "core/molecule/Molecule.h"
#include "gui/common/NameDatabase.h"
#include "gui/document/QuorDoc.h"

namespace {
// Beyond this many structures the oldest answers are not worth their memory:
// all go and are asked again when needed.
constexpr size_t kMostStructuresKept = 4096;
// The document answers "no" above this size without searching.
constexpr int kMostAtomsForTautomers = 100;
} // namespace

CStatusAnswers::CAnswer& CStatusAnswers::AnswerFor(const std::string& smiles)
{
    if (m_answers.size() >= kMostStructuresKept && m_answers.count(smiles) == 0)
        m_answers.clear();
    return m_answers[smiles];
}

bool CStatusAnswers::FindName(CMolecule& molecule, const CNameDatabase& index, std::string& name,
                              std::string& smiles)
{
    (void)molecule.m_geometry.GetSmiles(smiles);
    CAnswer& answer = AnswerFor(smiles);
    if (!answer.m_named) {
        std::string key = smiles;
        uint32_t cas = 0;
        answer.m_found = index.LookupName(key, answer.m_name, cas);
        answer.m_named = true;
        ++m_computations;
    }
    name = answer.m_name;
    return answer.m_found;
}

bool CStatusAnswers::HasTautomers(CQuorDoc& document)
{
    CMolecule* pFocus = document.GetFocus();
    if (pFocus == nullptr || pFocus->NumberOfAtoms() > kMostAtomsForTautomers)
        return document.HasTautomers();
    std::string smiles;
    (void)pFocus->m_geometry.GetSmiles(smiles);
    // No text to keep the answer under (an empty molecule): cheap to ask.
    if (smiles.empty())
        return document.HasTautomers();
    CAnswer& answer = AnswerFor(smiles);
    if (!answer.m_tautomersKnown) {
        answer.m_tautomers = document.HasTautomers();
        answer.m_tautomersKnown = true;
        ++m_computations;
    }
    return answer.m_tautomers;
}

void CStatusAnswers::ForgetNames()
{
    for (auto& [smiles, answer] : m_answers) {
        answer.m_named = false;
        answer.m_name.clear();
        answer.m_found = false;
    }
}
