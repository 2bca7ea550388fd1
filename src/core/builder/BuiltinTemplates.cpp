// The ring, group, coordination-shape, ligand and metal-complex templates of
// the builder library, read from the tables embedded at build time
// (data/templates/*.txt).
#include "core/builder/FragmentLibrary.h"
#include "core/builder/TemplateTable.h"
#include "core/model/Fragment.h"

extern const char kRingsTable[];
extern const char kGroupsTable[];
extern const char kHeteroGroupsTable[];
extern const char kLigandsTable[];
extern const char kComplexesTable[];

namespace {

// Ring templates and ligands carry their rings before anyone copies them.
constexpr int kLargestRing = 9;

void PerceiveEveryCycle(CFragmentLibrary::FragmentList& list)
{
    for (auto& pTemplate : list)
        pTemplate->PerceiveCycles(kLargestRing, true);
}

} // namespace

void CFragmentLibrary::LoadRingTemplates()
{
    ReadTemplateTable(kRingsTable, m_rings);
    PerceiveEveryCycle(m_rings);
}

void CFragmentLibrary::LoadGroupTemplates()
{
    ReadTemplateTable(kGroupsTable, m_groups);
}

void CFragmentLibrary::LoadLigandTemplates()
{
    ReadTemplateTable(kLigandsTable, m_ligands);
    PerceiveEveryCycle(m_ligands);
}

void CFragmentLibrary::LoadHeteroGroupTemplates()
{
    ReadTemplateTable(kHeteroGroupsTable, m_heteroGroups);
}

void CFragmentLibrary::LoadComplexTemplates()
{
    ReadTemplateTable(kComplexesTable, m_complexes);
}
