// Prints every loaded residue template as one line of JSON for the RDKit
// cross-check: list, entry, residue name, our formula, atoms and links.
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Residue.h"

#include <cstdio>
#include <string>

namespace {

// Takes the name from the first meta classed as a peptide or nucleotide; the class check must come
// before the cast to CResidue. A fragment with no such meta yields "-", so the JSON field is still
// filled.
std::string ResidueName(const CFragment& fragment)
{
    for (const auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE))
            return static_cast<const CResidue*>(pMeta.get())->m_residueName;
    }
    return "-";
}

// Compares by pointer, so the result is the atom's place in m_atoms, the same order in which Print
// writes the "atoms" array. A link end outside the fragment comes out as -1.
int IndexOf(const CFragment& fragment, const CEntity* pAtom)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        if (fragment.m_atoms[i].get() == pAtom)
            return static_cast<int>(i);
    }
    return -1;
}

void Print(const char* list, size_t entry, const CFragment& fragment)
{
    std::printf("{\"list\": \"%s\", \"entry\": %zu, \"residue\": \"%s\", \"formula\": \"%s\", "
                "\"atoms\": [",
                list, entry, ResidueName(fragment).c_str(), fragment.GetFormula().c_str());
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        const CCenter& atom = *fragment.m_atoms[i];
        double p[3];
        atom.GetPosition(p);
        // The separator goes before each entry but the first, because JSON allows no trailing
        // comma.
        std::printf("%s[\"%s\", %d, %.9f, %.9f, %.9f]", i ? ", " : "", atom.m_name.c_str(),
                    atom.AtomicNumber(), p[0], p[1], p[2]);
    }
    std::printf("], \"links\": [");
    for (size_t i = 0; i < fragment.m_links.size(); ++i) {
        const CLink& link = *fragment.m_links[i];
        std::printf("%s[%d, %d, %d]", i ? ", " : "", IndexOf(fragment, link.FirstParent()),
                    IndexOf(fragment, link.SecondParent()), link.m_bondType);
    }
    std::printf("]}\n");
}

} // namespace

int main()
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    // Entry 0 is skipped in both lists, so the printed number is the index used to pick a
    // template. An empty list prints nothing, since 1 < 0 fails at once.
    for (size_t k = 1; k < library.m_peptideTemplates.size(); ++k)
        Print("peptide", k, *library.m_peptideTemplates[k]);
    for (size_t k = 1; k < library.m_nucleotideTemplates.size(); ++k)
        Print("nucleotide", k, *library.m_nucleotideTemplates[k]);
    return 0;
}
