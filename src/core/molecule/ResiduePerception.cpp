// Perception of amino-acid and nucleotide units from the builder's templates.
#include "core/molecule/ResiduePerception.h"

#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "platform/Assert.h"

#include <memory>
#include <vector>

namespace {

constexpr const char* kAssertSource = "VUZovu/GrowPeptides";

// Follows the link from a template atom to the target atom it was matched with. Null passes
// through, so backbone atoms a template lacks stay null in the new residue.
CCenter* Partner(CCenter* pTemplateAtom)
{
    return pTemplateAtom ? pTemplateAtom->m_pPartner : nullptr;
}

// A copied residue still points at template atoms, and this moves each pointer to the matched
// target atom. Run it once per copy: a second pass would follow the partners of target atoms
// instead.
void RepointBackbone(CPeptide& residue)
{
    residue.m_nitrogen = Partner(residue.m_nitrogen);
    residue.m_alphaCarbon = Partner(residue.m_alphaCarbon);
    residue.m_carbonylOxygen = Partner(residue.m_carbonylOxygen);
    residue.m_carbonylCarbon = Partner(residue.m_carbonylCarbon);
}

void RepointBackbone(CNucleotide& residue)
{
    residue.m_phosphorus = Partner(residue.m_phosphorus);
    residue.m_phosphateOxygen1 = Partner(residue.m_phosphateOxygen1);
    residue.m_phosphateOxygen2 = Partner(residue.m_phosphateOxygen2);
    residue.m_threePrimeOxygen = Partner(residue.m_threePrimeOxygen);
    residue.m_fivePrimeOxygen = Partner(residue.m_fivePrimeOxygen);
}

// The overloads let the shared AddResidue pick the table entry for the default name, by amino acid
// here and by base for nucleotides.
int TableIndex(const CPeptide& residue)
{
    return residue.m_aminoAcid;
}

int TableIndex(const CNucleotide& residue)
{
    return residue.m_base;
}

// The residue kind a template describes: its class and assertion texts.
struct CResidueKind
{
    uint64_t classWord;
    const char* missingModel;
    const char* modelWithChildren;
};

constexpr CResidueKind kPeptideKind{QV_PEPTIDE, "pModelPeptide",
                                    "pModelPeptide->NumberOfChildren() == 0"};
constexpr CResidueKind kNucleotideKind{QV_NUCLEOTIDE, "pModelNucleotide",
                                       "pModelNucleotide->NumberOfChildren() == 0"};

// The template's model residue; null for the nucleotide list's phosphate
// linkers, which hold none.  A peptide template without one is an internal error.
template <class TResidue> TResidue* ModelResidue(const CFragment& pattern, const CResidueKind& kind)
{
    // Searched from the back, so the last entry of the class wins when a template holds several.
    for (auto it = pattern.m_metas.rbegin(); it != pattern.m_metas.rend(); ++it) {
        if ((*it)->IsClass(kind.classWord))
            return static_cast<TResidue*>(it->get());
    }
    if (kind.classWord == QV_PEPTIDE)
        FailAssertion(kAssertSource, __LINE__, kind.missingModel);
    return nullptr;
}

// Some matched member already belongs to a residue of the kind.
bool AlreadyCovered(const CResidue& model, const CResidueKind& kind)
{
    const uint32_t lo = static_cast<uint32_t>(kind.classWord);
    const uint32_t hi = static_cast<uint32_t>(kind.classWord >> kEntityClassHigh);
    // The model's parents are template atoms, so this reads the partners of the current match and
    // must run before the next MatchPattern call.
    for (size_t i = 0; i < model.NumberOfParents(); ++i) {
        const CCenter* pTarget = Partner(model.AtomAt(static_cast<int32_t>(i)));
        // One covered atom is enough to reject the match. As AddResidue makes each new residue a
        // child of its atoms, an earlier template wins over later ones that overlap it.
        if (pTarget && pTarget->FindChildOfClass(lo, hi))
            return true;
    }
    return false;
}

// A copy of the model residue joined to the matched atoms.
template <class TResidue>
void AddResidue(CFragment& target, const TResidue& model, const CResidueKind& kind, int& counter)
{
    auto pResidue = std::make_unique<TResidue>(model);
    // The copy must not stay tied to the template's atoms. ToVector gives a separate list to walk
    // while the links are being removed.
    for (CEntity* pParent : pResidue->Parents().ToVector())
        pResidue->RemoveParent(pParent);
    for (CEntity* pChild : pResidue->Children().ToVector())
        pResidue->RemoveChild(pChild);
    pResidue->m_name = target.NextDefaultName(kind.classWord, TableIndex(model), &counter);
    RepointBackbone(*pResidue);
    // Taken before the move below, which leaves pResidue empty; the fragment owns the residue from
    // then on.
    TResidue* pView = pResidue.get();
    target.m_metas.push_back(std::move(pResidue));
    // Walks the model's parents because the copy's own were removed above. Template atoms without
    // a partner are skipped.
    for (size_t i = 0; i < model.NumberOfParents(); ++i) {
        if (CCenter* pTarget = Partner(model.AtomAt(static_cast<int32_t>(i))))
            pTarget->AddChild(pView);
    }
}

// Tries the templates in list order and, for each, steps through its matches in the target. The
// name counter starts at 1 and is shared by all templates of one run.
template <class TResidue>
int GrowResidues(CFragment& target, const std::vector<std::unique_ptr<CFragment>>& templates,
                 const CResidueKind& kind)
{
    int created = 0;
    int counter = 1;
    // Starts at 1, so entry 0 of the list is not matched; an empty list creates nothing.
    for (size_t t = 1; t < templates.size(); ++t) {
        CFragment& pattern = *templates[t];
        const TResidue* pModel = ModelResidue<TResidue>(pattern, kind);
        if (!pModel)
            continue;
        if (pModel->NumberOfChildren() != 0)
            FailAssertion(kAssertSource, __LINE__, kind.modelWithChildren);
        CMatchResult match;
        int start = 0;
        while (target.MatchPattern(pattern, start, 1, 0, match, false, 1, true)) {
            // Moves on before the coverage test, since otherwise a skipped match would be found
            // again without end. A match at 7 resumes the search at 8, so overlapping matches are
            // still tried.
            start = match.start + 1;
            if (AlreadyCovered(*pModel, kind))
                continue;
            AddResidue(target, *pModel, kind, counter);
            ++created;
        }
    }
    return created;
}

} // namespace

int GrowPeptides(CFragment& fragment)
{
    return GrowResidues<CPeptide>(fragment, CFragmentLibrary::Instance().m_peptideTemplates,
                                  kPeptideKind);
}

int GrowNucleotides(CFragment& fragment)
{
    return GrowResidues<CNucleotide>(fragment, CFragmentLibrary::Instance().m_nucleotideTemplates,
                                     kNucleotideKind);
}
