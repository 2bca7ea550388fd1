// The builder's template library and its built-in residue templates.
#include "core/builder/FragmentLibrary.h"

#include "core/biopolymers/ResidueTemplates.h"
#include "core/model/Fragment.h"

CFragmentLibrary& CFragmentLibrary::Instance()
{
    static CFragmentLibrary library;
    return library;
}

CFragmentLibrary::CFragmentLibrary()
{
    LoadPeptideTemplates();
    LoadNucleotideTemplates();
}

CFragmentLibrary::~CFragmentLibrary() = default;

void CFragmentLibrary::LoadPeptideTemplates()
{
    LoadResidueTemplates(ResidueTemplateKind::Peptide, m_peptideTemplates);
}

void CFragmentLibrary::LoadNucleotideTemplates()
{
    LoadResidueTemplates(ResidueTemplateKind::Nucleotide, m_nucleotideTemplates);
}
