// The builder's template library and its built-in residue templates.
#include "core/builder/FragmentLibrary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"

#include <string>

namespace {

constexpr int kHydrogen = 1;
constexpr int kCarbon = 6;
constexpr int kNitrogen = 7;
constexpr int kOxygen = 8;
constexpr int kTetrahedral = 4;
constexpr int kTrigonal = 3;
constexpr int kTerminal = 1;

CCenter* AddTemplateAtom(CFragment& fragment, const std::string& name, int element, int hybrid,
                         double x, double y)
{
    return fragment.AddNamedAtom(name, element, hybrid, 0, x, y, 0.0);
}

CCenter* AddFreeValence(CFragment& fragment, CCenter* pAtom, double x, double y)
{
    CCenter* pValence = fragment.AddNamedAtom("", kHydrogen, kTerminal, 1, x, y, 0.0);
    fragment.AddNamedLink("", pAtom, pValence, CLink::kSingle);
    return pValence;
}

// One amino-acid unit as it sits inside a chain: -NH-CH(R)-C(=O)- with free
// valences at both ends; `withMethyl` gives alanine, else glycine.
std::unique_ptr<CFragment> AminoAcidTemplate(const std::string& residueName, bool withMethyl)
{
    auto pTemplate = std::make_unique<CFragment>();
    CFragment& t = *pTemplate;
    CCenter* pN = AddTemplateAtom(t, "N", kNitrogen, kTrigonal, 0.0, 0.0);
    CCenter* pH = AddTemplateAtom(t, "H", kHydrogen, kTerminal, -0.5, 0.9);
    CCenter* pCA = AddTemplateAtom(t, "CA", kCarbon, kTetrahedral, 1.2, -0.8);
    CCenter* pHA = AddTemplateAtom(t, "HA", kHydrogen, kTerminal, 1.2, -1.9);
    CCenter* pC = AddTemplateAtom(t, "C", kCarbon, kTrigonal, 2.5, 0.0);
    CCenter* pO = AddTemplateAtom(t, "O", kOxygen, kTrigonal, 2.5, 1.2);
    t.AddNamedLink("", pN, pH, CLink::kSingle);
    t.AddNamedLink("", pN, pCA, CLink::kSingle);
    t.AddNamedLink("", pCA, pHA, CLink::kSingle);
    t.AddNamedLink("", pCA, pC, CLink::kSingle);
    t.AddNamedLink("", pC, pO, CLink::kDouble);
    std::vector<CCenter*> members = {pN, pH, pCA, pHA, pC, pO};
    CCenter* pSide = nullptr;
    if (withMethyl) {
        pSide = AddTemplateAtom(t, "CB", kCarbon, kTetrahedral, 1.2, -2.3);
        members.push_back(pSide);
        for (int i = 0; i < 3; ++i) {
            CCenter* pHB = AddTemplateAtom(t, "HB" + std::to_string(i + 1), kHydrogen, kTerminal,
                                           0.8 + 0.4 * i, -3.2);
            t.AddNamedLink("", pSide, pHB, CLink::kSingle);
            members.push_back(pHB);
        }
    } else {
        pSide = AddTemplateAtom(t, "HA2", kHydrogen, kTerminal, 1.6, -1.6);
        members.push_back(pSide);
    }
    t.AddNamedLink("", pCA, pSide, CLink::kSingle);
    AddFreeValence(t, pN, -1.0, -0.6);
    AddFreeValence(t, pC, 3.5, -0.6);
    t.SetFragmentNumber(1);

    CPeptide* pResidue = t.AddPeptide(residueName);
    for (CCenter* pMember : members)
        pMember->AddChild(pResidue);
    pResidue->m_nitrogen = pN;
    pResidue->m_alphaCarbon = pCA;
    pResidue->m_carbonylCarbon = pC;
    pResidue->m_carbonylOxygen = pO;
    return pTemplate;
}

} // namespace

namespace {

CFragmentLibrary::SmilesReader g_smilesReader = nullptr;

// The highest ring code of the builder pages; 13..17 share one template.
constexpr int kLastRingCode = 17;
constexpr int kSharedRingTemplate = 13;

} // namespace

CFragmentLibrary& CFragmentLibrary::Instance()
{
    static CFragmentLibrary library;
    return library;
}

void CFragmentLibrary::RegisterSmilesReader(SmilesReader reader)
{
    g_smilesReader = reader;
}

// TODO: the full amino-acid and nucleotide template sets come with the
// builder's template library; until then glycine and alanine stand for them
// and the nucleotide list holds only its unused entry 0.
CFragmentLibrary::CFragmentLibrary()
{
    LoadRingTemplates();
    LoadAtomTypeTemplates();
    LoadGroupTemplates();
    LoadLigandTemplates();
    LoadHeteroGroupTemplates();
    LoadComplexTemplates();
    m_peptideTemplates.push_back(std::make_unique<CFragment>());
    m_peptideTemplates.push_back(AminoAcidTemplate("GLY", false));
    m_peptideTemplates.push_back(AminoAcidTemplate("ALA", true));
    m_nucleotideTemplates.push_back(std::make_unique<CFragment>());
    (void)SetSmilesFragment(std::string(), std::string());
    LoadSubstituentMasks();
}

CFragmentLibrary::~CFragmentLibrary()
{
    DeleteFragments();
}

void CFragmentLibrary::DeleteFragments()
{
    for (FragmentList* pList :
         {&m_atomTypes, &m_groups, &m_rings, &m_ligands, &m_complexes, &m_heteroGroups,
          &m_peptideTemplates, &m_nucleotideTemplates, &m_substituentMasks, &m_customFragments,
          &m_substituents})
        pList->clear();
    m_pSmilesFragment.reset();
}

const CFragment* CFragmentLibrary::GetRing(int index, int& attachLink) const
{
    attachLink = 0;
    if (index < 0 || index > kLastRingCode)
        return nullptr;
    int entry = index;
    if (index >= kSharedRingTemplate) {
        attachLink = index - kSharedRingTemplate;
        entry = kSharedRingTemplate;
    }
    if (static_cast<size_t>(entry) >= m_rings.size()) {
        attachLink = 0;
        return nullptr;
    }
    return m_rings[entry].get();
}

std::string CFragmentLibrary::SetSmilesFragment(const std::string& smiles,
                                                const std::string& arrows)
{
    if (!m_pSmilesFragment)
        m_pSmilesFragment = std::make_unique<CFragment>();
    if (smiles.empty())
        return std::string();
    if (!g_smilesReader)
        return "No SMILES reader is available.";
    std::string message = g_smilesReader(*m_pSmilesFragment, smiles, arrows);
    (void)m_pSmilesFragment->SetAttachmentLink(std::string());
    return message;
}

// TODO: the ring, group, ligand, hetero-group, complex and mask templates come
// with their own builders; until then each list holds only its empty entry
// (the masks, which have none, stay empty).
void CFragmentLibrary::LoadRingTemplates()
{
    m_rings.push_back(std::make_unique<CFragment>());
}

void CFragmentLibrary::LoadGroupTemplates()
{
    m_groups.push_back(std::make_unique<CFragment>());
}

void CFragmentLibrary::LoadLigandTemplates()
{
    m_ligands.push_back(std::make_unique<CFragment>());
}

void CFragmentLibrary::LoadHeteroGroupTemplates()
{
    m_heteroGroups.push_back(std::make_unique<CFragment>());
}

void CFragmentLibrary::LoadComplexTemplates()
{
    m_complexes.push_back(std::make_unique<CFragment>());
}

void CFragmentLibrary::LoadSubstituentMasks() {}
