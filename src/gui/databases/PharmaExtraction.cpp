#include "gui/databases/PharmaExtraction.h"

#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Peptide.h"
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "gui/databases/ComplexPart.h"
#include "gui/databases/PharmacophoreModel.h"
#include "gui/databases/SortedGrid.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {
constexpr uint32_t kStyleBits = 0x0F40003F;
constexpr uint32_t kRibbonsHi = 0x4;
constexpr uint32_t kBallAndSpoke = 0x8;
constexpr uint32_t kTube = 0x4;
constexpr uint32_t kFeatureDisplayHi = 0x400000;
constexpr uint32_t kExcludedVolumeDisplayHi = 0x1000000;
constexpr uint32_t kHydrophobeKinds = 0x8000FF00;
constexpr uint32_t kHydrogenBondKinds = 0x800C0011;
constexpr uint32_t kExcludedVolumeKinds = 0xC0000000;

CMeta* HetGroupAt(const CMolecule& molecule, int position)
{
    if (position < 0 || position >= molecule.NumberOfMetas())
        return nullptr;
    CMeta* pMeta = molecule.GetMeta(position);
    return pMeta != nullptr && pMeta->IsClass(QV_HET) ? pMeta : nullptr;
}

std::vector<CEntity*> AtomsOf(const CEntity& group)
{
    std::vector<CEntity*> atoms;
    for (CEntity* pParent : group.Parents())
        if (pParent->GetClass() & QV_ATOM)
            atoms.push_back(pParent);
    return atoms;
}

// Appends every bond whose two atoms are members of the list, each once, in
// the order of the members' bond lists.
void AddBondsWithin(std::vector<CEntity*>& members)
{
    const CEntitySet atoms(members.begin(), members.end());
    CEntitySet added;
    const size_t count = members.size();
    std::vector<CLink*> links;
    for (size_t i = 0; i < count; ++i) {
        if (!(members[i]->GetClass() & QV_ATOM))
            continue;
        static_cast<const CCenter*>(members[i])->GetLinks(links);
        for (CLink* pLink : links)
            if (atoms.count(pLink->AtomA()) && atoms.count(pLink->AtomB()) &&
                added.insert(pLink).second)
                members.push_back(pLink);
    }
}

// The carbonyl carbon and oxygen of the residue before and the nitrogen of
// the one after, so that the environment's peptide bonds stay whole.
void AddPeptideLinkAtoms(const CPeptide& residue, std::vector<CEntity*>& members)
{
    auto addUnpicked = [&members](CCenter* pAtom) {
        if (pAtom != nullptr && pAtom->m_pick == 0 &&
            std::find(members.begin(), members.end(), pAtom) == members.end())
            members.push_back(pAtom);
    };
    if (const CPeptide* pPrevious = residue.PreviousResidue()) {
        addUnpicked(pPrevious->m_carbonylCarbon);
        addUnpicked(pPrevious->m_carbonylOxygen);
    }
    if (const CPeptide* pNext = residue.NextResidue())
        addUnpicked(pNext->m_nitrogen);
}

std::vector<CEntity*> EnvironmentStructure(CMolecule& model, const std::vector<CEntity*>& residues)
{
    std::vector<CEntity*> members;
    for (const CEntity* pResidue : residues) {
        const std::vector<CEntity*> atoms = AtomsOf(*pResidue);
        members.insert(members.end(), atoms.begin(), atoms.end());
    }
    (void)model.SetPicks(members);
    for (const CEntity* pResidue : residues)
        if (pResidue->GetClass() & QV_PEPTIDE)
            AddPeptideLinkAtoms(static_cast<const CPeptide&>(*pResidue), members);
    AddBondsWithin(members);
    for (CEntity* pMember : members)
        (void)pMember->SetModel(kTube);
    return members;
}

uint32_t DroppedFeatureKinds(uint32_t options)
{
    uint32_t mask = 0;
    if (!(options & PharmaOption::kHydrophobes))
        mask |= kHydrophobeKinds;
    if (!(options & PharmaOption::kHydrogenBondCentres))
        mask |= kHydrogenBondKinds;
    if (!(options & PharmaOption::kExcludedVolumes))
        mask |= kExcludedVolumeKinds;
    return mask & 0x7FFFFFFFu;
}

// Deletes the structure that is not kept (the features stay); the model is
// centred.
void KeepOnly(CMolecule& model, const std::vector<CEntity*>& kept, const CComplexPart* pPart)
{
    (void)model.SetPicks(kept);
    DeletePartUnpicked(model, pPart);
    model.m_translation = {0, 0, 0};
    (void)model.Unpick(0xFFFFFFFF, 0xFFFFFFFF);
}

// ---- The part of the complex a model needs ----

constexpr double kExcludedVolumeReach = 5.0;
constexpr uint64_t kReceptorClasses = QV_PEPTIDE | QV_NUCLEOTIDE;
constexpr uint64_t kResidueClasses = QV_PEPTIDE | QV_NUCLEOTIDE | QV_HET;

void AddAtoms(const CEntity* pGroup, CEntitySet& atoms)
{
    if (pGroup == nullptr)
        return;
    for (const CEntity* pParent : pGroup->Parents())
        if (pParent->GetClass() & QV_ATOM)
            atoms.insert(pParent);
}

// The residue the model builder follows the ligand's bonds in: the first
// residue of its first atom.
const CEntity* WalkedResidue(const CEntity& firstAtom)
{
    for (const CEntity* pChild : firstAtom.Children())
        if (pChild->GetClass() & kResidueClasses)
            return pChild;
    return nullptr;
}

// An atom's receptor residues whole, with the residues before and after a
// peptide residue, whose link atoms an environment keeps.  `added` holds the
// residues whose atoms are in already: most atoms near a ligand share their
// residues with others.
void AddReceptorResidues(const CEntity& atom, CEntitySet& atoms, CEntitySet& added)
{
    const auto addResidue = [&atoms, &added](const CEntity* pResidue) {
        if (pResidue != nullptr && added.insert(pResidue).second)
            AddAtoms(pResidue, atoms);
    };
    for (const CEntity* pChild : atom.Children()) {
        if (!(pChild->GetClass() & kReceptorClasses))
            continue;
        addResidue(pChild);
        if (pChild->GetClass() & QV_PEPTIDE) {
            const auto& residue = static_cast<const CPeptide&>(*pChild);
            addResidue(residue.PreviousResidue());
            addResidue(residue.NextResidue());
        }
    }
}

} // namespace

// Every atom of the source within reach of a point, by a grid over the
// source's atoms at the positions its index read.
class CLigandSourceAtoms
{
public:
    CLigandSourceAtoms(const CComplexIndex& index, double reach)
        : m_source(index.Source()), m_reach(reach), m_points(index.AtomPoints()),
          m_bounds(index.AtomBounds())
    {
        const int count = m_source.NumberOfAtoms();
        // Without a grid (no memory for its cells) every atom is looked at.
        m_built = count > 0 &&
                  OctTreeBuild(m_grid, count, m_points.data(), reach, m_bounds.data(), false) == 0;
    }

    // The box of the model builder's grid over the whole complex.
    const double* Bounds() const { return m_bounds.data(); }

    template <class TVisit> void ForEachNear(const double* p, TVisit visit) const
    {
        if (!m_built) {
            for (int a = 0; a < m_source.NumberOfAtoms(); ++a)
                VisitWithinReach(a, p, visit);
            return;
        }
        const int ci = m_grid.CellCoordinate(0, p[0]);
        const int cj = m_grid.CellCoordinate(1, p[1]);
        const int ck = m_grid.CellCoordinate(2, p[2]);
        for (int k = std::max(ck - 1, 0); k <= std::min(ck + 1, m_grid.m_nz - 1); ++k)
            for (int j = std::max(cj - 1, 0); j <= std::min(cj + 1, m_grid.m_ny - 1); ++j)
                for (int i = std::max(ci - 1, 0); i <= std::min(ci + 1, m_grid.m_nx - 1); ++i)
                    for (int a = m_grid.m_head[i + j * m_grid.m_nx + k * m_grid.m_nxy]; a >= 0;
                         a = m_grid.m_next[a])
                        VisitWithinReach(a, p, visit);
    }

private:
    template <class TVisit> void VisitWithinReach(int atom, const double* p, TVisit& visit) const
    {
        const double* q = &m_points[3 * static_cast<size_t>(atom)];
        const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
        if (dx * dx + dy * dy + dz * dz <= m_reach * m_reach)
            visit(*m_source.GetAtom(atom));
    }

    const CMolecule& m_source;
    double m_reach = 0;
    const std::vector<double>& m_points; // the index's
    const std::array<double, 6>& m_bounds;
    CSortedGrid m_grid;
    bool m_built = false;
};

namespace {

// The atoms a model can keep or its builder can find: the ligand, every
// atom within reach of a feature or of a ligand atom with its receptor
// residues whole (the builder finds partners within "MaxLigandDist" of a
// feature and excluded volumes within 5 A of a ligand atom), and two bonds
// around them all.
CEntitySet SiteAtoms(const CLigandSourceAtoms& source, const CEntity& het, const CCFDList& features)
{
    CEntitySet atoms;
    AddAtoms(&het, atoms);
    AddAtoms(WalkedResidue(*AtomsOf(het).front()), atoms);
    std::vector<std::array<double, 3>> centres;
    for (const CEntity* pAtom : atoms) {
        std::array<double, 3> p{};
        pAtom->GetPosition(p.data());
        centres.push_back(p);
    }
    for (int f = 0; f < features.Count(); ++f) {
        std::array<double, 3> p{};
        features.GetPosition(f, p.data());
        centres.push_back(p);
    }
    std::vector<const CEntity*> near;
    for (const auto& centre : centres)
        source.ForEachNear(centre.data(), [&near](const CEntity& atom) { near.push_back(&atom); });
    CEntitySet residues;
    for (const CEntity* pAtom : near) {
        atoms.insert(pAtom);
        AddReceptorResidues(*pAtom, atoms, residues);
    }
    WithTwoBondShell(atoms);
    return atoms;
}
} // namespace

CLigandModelBuilder::CLigandModelBuilder(const CMolecule& source) : m_source(source) {}

CLigandModelBuilder::~CLigandModelBuilder() = default;

const CComplexIndex& CLigandModelBuilder::Index()
{
    if (!m_pIndex)
        m_pIndex = std::make_unique<CComplexIndex>(m_source);
    return *m_pIndex;
}

const CLigandSourceAtoms& CLigandModelBuilder::Atoms()
{
    if (!m_pAtoms) {
        // The builder finds partners within "MaxLigandDist" of a feature and
        // excluded volumes within 5 A of a ligand atom.
        const double reach = std::max(GetPreferences().m_maxLigandDist, kExcludedVolumeReach);
        m_pAtoms = std::make_unique<CLigandSourceAtoms>(Index(), reach);
    }
    return *m_pAtoms;
}

CCFDList CLigandModelBuilder::Features(int ligand)
{
    CCFDList features;
    const CMeta* pSourceHet = HetGroupAt(m_source, ligand);
    if (pSourceHet == nullptr)
        return features;
    // The ligand with what its cut bonds need, not the whole complex.
    CEntitySet atoms;
    AddAtoms(pSourceHet, atoms);
    WithTwoBondShell(atoms);
    CMolecule scratch("", "");
    const CComplexPart part = CopyComplexPart(Index(), atoms, scratch);
    const auto* pHet = static_cast<const CEntity*>(pSourceHet->m_pCopy);
    std::vector<CEntity*> picks = AtomsOf(*pHet);
    AddBondsWithin(picks);
    (void)scratch.SetPicks(picks);
    DeletePartUnpicked(scratch, &part);
    (void)scratch.GrowHydrogens(false);
    int perceived = 0;
    (void)scratch.RegisterCFDs(&perceived);
    scratch.m_geometry.ExportCFDs(features);
    return features;
}

std::unique_ptr<CMolecule> CLigandModelBuilder::Build(int ligand, uint32_t options)
{
    auto pModel = std::make_unique<CMolecule>("", "");
    CMolecule& model = *pModel;
    const CMeta* pSourceHet = HetGroupAt(m_source, ligand);
    const bool hasAtoms = pSourceHet != nullptr && !AtomsOf(*pSourceHet).empty();
    // The part around the ligand is searched on the whole complex's grid.
    const bool cut = hasAtoms && !(options & PharmaOption::kBiopolymer);
    CCFDList features;
    CComplexPart part;
    CMeta* pHet = nullptr;
    if (cut) {
        features = Features(ligand);
        CEntitySet atoms = SiteAtoms(Atoms(), *pSourceHet, features);
        part = CopyComplexPart(Index(), atoms, model);
        pHet = static_cast<CMeta*>(pSourceHet->m_pCopy);
    } else {
        model.CopyGeometry(m_source);
        // The group is found before the features go: they share its list.
        pHet = HetGroupAt(model, ligand);
    }
    model.SetMode(static_cast<uint32_t>(MODE_VIEW), static_cast<uint32_t>(MODE_VIEW >> 32));
    (void)model.ClearModelBits(kStyleBits, kRibbonsHi);
    (void)model.AddModelBits(kBallAndSpoke, 0);
    model.DeleteCFDs(0xFFFFFFFF);
    if (!hasAtoms)
        return pModel;
    const std::vector<CEntity*> ligandAtoms = AtomsOf(*pHet);

    if (!cut) {
        features = Features(ligand);
        model.m_geometry.NumberAtoms();
    }
    std::vector<CEntity*> selection{ligandAtoms.front()};
    std::vector<CEntity*> partners;
    std::string message;
    (void)BuildPharmacophoreModel(model, features, selection, partners, message,
                                  cut ? Atoms().Bounds() : nullptr);
    std::vector<CEntity*> residues;
    for (CEntity* pResidue : partners)
        if (std::find(residues.begin(), residues.end(), pResidue) == residues.end())
            residues.push_back(pResidue);

    (void)model.Unpick(0xFFFFFFFF, 0xFFFFFFFF);
    std::vector<CEntity*> kept;
    if (options & PharmaOption::kLigand) {
        kept = ligandAtoms;
        AddBondsWithin(kept);
    }
    if (options & PharmaOption::kEnvironment) {
        const std::vector<CEntity*> environment = EnvironmentStructure(model, residues);
        kept.insert(kept.end(), environment.begin(), environment.end());
    }
    if (const uint32_t dropped = DroppedFeatureKinds(options))
        model.DeleteCFDs(dropped);
    if (!(options & PharmaOption::kBiopolymer))
        KeepOnly(model, kept, cut ? &part : nullptr);
    if (options & PharmaOption::kRepairBonds)
        (void)model.AssignBondOrders();
    if (options & PharmaOption::kGrowHydrogens)
        (void)model.GrowHydrogens(false);

    model.m_geometry.m_hasFeatures = true;
    int count = 0;
    (void)model.CountCFDs(&count, 0xFFFFFFFF, false);
    if (count > 0) {
        const uint32_t excluded =
            (options & PharmaOption::kExcludedVolumes) ? kExcludedVolumeDisplayHi : 0;
        (void)model.AddModelBits(kBallAndSpoke, kFeatureDisplayHi | excluded);
    }
    return pModel;
}

CCFDList LigandFeatures(const CMolecule& source, int ligand)
{
    return CLigandModelBuilder(source).Features(ligand);
}

std::unique_ptr<CMolecule> BuildLigandModel(const CMolecule& source, int ligand, uint32_t options)
{
    return CLigandModelBuilder(source).Build(ligand, options);
}
