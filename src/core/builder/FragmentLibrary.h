#pragma once

#include <memory>
#include <vector>

class CFragment;

// The builder's template library: the insert switch of the add tool and the
// residue templates that residue perception looks for.  Each residue
// template is a fragment whose one model residue (a CPeptide or CNucleotide
// in its group list) has the template's atoms as parents; entry 0 of each
// list is never read.  The library owns its templates.
class CFragmentLibrary
{
public:
    // The one library of the program, with its built-in templates.
    static CFragmentLibrary& Instance();

    CFragmentLibrary();
    ~CFragmentLibrary();
    CFragmentLibrary(const CFragmentLibrary&) = delete;
    CFragmentLibrary& operator=(const CFragmentLibrary&) = delete;

    // Fill the residue-template lists from the embedded template texts; each
    // runs once, from the constructor, on an empty list.
    void LoadPeptideTemplates();
    void LoadNucleotideTemplates();

    // On: the add tool places templates at the clicked location.
    bool m_insert = false;
    std::vector<std::unique_ptr<CFragment>> m_peptideTemplates;
    std::vector<std::unique_ptr<CFragment>> m_nucleotideTemplates;
};
