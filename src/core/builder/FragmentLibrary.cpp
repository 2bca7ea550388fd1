// The builder's template library and its built-in residue templates.
#include "core/builder/FragmentLibrary.h"

#include "core/biopolymers/ResidueTemplates.h"
#include "core/model/Fragment.h"

namespace {

// Both pointers are constant-initialised to null before any dynamic initialiser runs, so a reader
// can be registered whether or not the library exists yet.
CFragmentLibrary::SmilesReader g_smilesReader = nullptr;
CFragmentLibrary* g_pInstance = nullptr; // the program's library once built

// The highest ring code of the builder pages; 13..17 share one template.
constexpr int kLastRingCode = 17;
constexpr int kSharedRingTemplate = 13;

} // namespace

CFragmentLibrary& CFragmentLibrary::Instance()
{
    static CFragmentLibrary library;
    // Runs once, after the constructor above has finished, so g_pInstance is still null while the
    // templates load and never points to a half-built library.
    [[maybe_unused]] static const bool s_known = (g_pInstance = &library, true);
    return library;
}

void CFragmentLibrary::RegisterSmilesReader(SmilesReader reader)
{
    g_smilesReader = reader;
    // A reader registered before the library is built is only stored, and the constructor's own
    // LoadSubstituentMasks call finds it; one registered later has to trigger the load here.
    if (g_pInstance)
        g_pInstance->LoadSubstituentMasks();
}

bool CFragmentLibrary::SmilesReaderRegistered()
{
    return g_smilesReader != nullptr;
}

std::string CFragmentLibrary::ReadSmiles(CFragment& fragment, const std::string& smiles)
{
    if (!g_smilesReader)
        return "No SMILES reader is available.";
    return g_smilesReader(fragment, smiles, std::string());
}

CFragmentLibrary::CFragmentLibrary()
{
    LoadRingTemplates();
    LoadAtomTypeTemplates();
    LoadGroupTemplates();
    LoadLigandTemplates();
    LoadHeteroGroupTemplates();
    LoadComplexTemplates();
    LoadPeptideTemplates();
    LoadNucleotideTemplates();
    (void)SetSmilesFragment(std::string(), std::string());
    LoadSubstituentMasks();
}

CFragmentLibrary::~CFragmentLibrary()
{
    DeleteFragments();
}

void CFragmentLibrary::LoadPeptideTemplates()
{
    LoadResidueTemplates(ResidueTemplateKind::Peptide, m_peptideTemplates);
}

void CFragmentLibrary::LoadNucleotideTemplates()
{
    LoadResidueTemplates(ResidueTemplateKind::Nucleotide, m_nucleotideTemplates);
}

void CFragmentLibrary::DeleteFragments()
{
    // The lists own their fragments, so clearing them invalidates every raw pointer GetRing has
    // handed out. The selector codes keep their values.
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
        // Code 15, for example, gives attachLink 15 - 13 = 2 and entry 13.
        attachLink = index - kSharedRingTemplate;
        entry = kSharedRingTemplate;
    }
    if (static_cast<size_t>(entry) >= m_rings.size()) {
        // A shared code may already have set attachLink, so it is reset to make a null result
        // always come with 0.
        attachLink = 0;
        return nullptr;
    }
    return m_rings[entry].get();
}

std::string CFragmentLibrary::SetSmilesFragment(const std::string& smiles,
                                                const std::string& arrows)
{
    // Done before the empty-string return, so the constructor's call with two empty strings still
    // leaves a fragment to read into later.
    if (!m_pSmilesFragment)
        m_pSmilesFragment = std::make_unique<CFragment>();
    if (smiles.empty())
        return std::string();
    if (!g_smilesReader)
        return "No SMILES reader is available.";
    // The attachment is chosen after the read, since the reader replaces the contents, and also
    // when the reader returns a message.
    std::string message = g_smilesReader(*m_pSmilesFragment, smiles, arrows);
    (void)m_pSmilesFragment->SetAttachmentLink(std::string());
    return message;
}

