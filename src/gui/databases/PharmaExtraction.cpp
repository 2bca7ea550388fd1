#include "gui/databases/PharmaExtraction.h"

#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Peptide.h"
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "gui/databases/PharmacophoreModel.h"

#include <algorithm>
#include <set>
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
    const std::set<const CEntity*> atoms(members.begin(), members.end());
    std::set<const CLink*> added;
    const size_t count = members.size();
    for (size_t i = 0; i < count; ++i) {
        if (!(members[i]->GetClass() & QV_ATOM))
            continue;
        std::vector<CLink*> links;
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

// Deletes what is not picked as CMolecule::DeleteUnpicked does, without its
// undo copy: these molecules have no undo, and a copy of the whole complex per
// ligand would cost more than the model itself.
void RemoveUnpicked(CMolecule& molecule)
{
    CGeometry& geometry = molecule.m_geometry;
    if (geometry.m_pSelectedLink != nullptr && geometry.m_pSelectedLink->m_pick == 0)
        (void)geometry.SetSelectedLink(nullptr);
    geometry.m_rotatingSide.clear();
    const uint64_t changes = geometry.DeleteUnpicked();
    (void)geometry.UpdateRotatingSide();
    molecule.UpdateView();
    molecule.m_modified |= static_cast<uint32_t>(changes);
    molecule.Changed(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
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
void KeepOnly(CMolecule& model, const std::vector<CEntity*>& kept)
{
    (void)model.SetPicks(kept);
    RemoveUnpicked(model);
    model.m_translation = {0, 0, 0};
    (void)model.Unpick(0xFFFFFFFF, 0xFFFFFFFF);
}
} // namespace

CCFDList LigandFeatures(const CMolecule& source, int ligand)
{
    CCFDList features;
    CMolecule scratch("", "");
    scratch.CopyGeometry(source);
    CMeta* pHet = HetGroupAt(scratch, ligand);
    if (pHet == nullptr)
        return features;
    std::vector<CEntity*> picks = AtomsOf(*pHet);
    AddBondsWithin(picks);
    (void)scratch.SetPicks(picks);
    RemoveUnpicked(scratch);
    (void)scratch.GrowHydrogens(false);
    int perceived = 0;
    (void)scratch.RegisterCFDs(&perceived);
    scratch.m_geometry.ExportCFDs(features);
    return features;
}

std::unique_ptr<CMolecule> BuildLigandModel(const CMolecule& source, int ligand, uint32_t options)
{
    auto pModel = std::make_unique<CMolecule>("", "");
    CMolecule& model = *pModel;
    model.CopyGeometry(source);
    model.SetMode(static_cast<uint32_t>(MODE_VIEW), static_cast<uint32_t>(MODE_VIEW >> 32));
    (void)model.ClearModelBits(kStyleBits, kRibbonsHi);
    (void)model.AddModelBits(kBallAndSpoke, 0);
    // The group is found before the features go: they share its list.
    CMeta* pHet = HetGroupAt(model, ligand);
    model.DeleteCFDs(0xFFFFFFFF);
    const std::vector<CEntity*> ligandAtoms = pHet ? AtomsOf(*pHet) : std::vector<CEntity*>();
    if (ligandAtoms.empty())
        return pModel;

    const CCFDList features = LigandFeatures(source, ligand);
    model.m_geometry.NumberAtoms();
    std::vector<CEntity*> selection{ligandAtoms.front()};
    std::vector<CEntity*> partners;
    std::string message;
    (void)BuildPharmacophoreModel(model, features, selection, partners, message);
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
        KeepOnly(model, kept);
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
