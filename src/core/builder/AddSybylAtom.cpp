// Attaching a template of the builder library at a free valence, a point, a
// place in space, or into an empty molecule.
#include "core/builder/AddSybylAtom.h"

#include "core/builder/FragmentLibrary.h"
#include "core/builder/MakeLink.h"
#include "core/builder/TorsionSnap.h"
#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/ElementData.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/LigandCentre.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "util/MatrixMath.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr const char* kSource = "AddSybylAtom";
// Placeholder names that take the two joined free valences out of naming.
const char* const kAttachName = "\r";
const char* const kTemplateValenceName = "\n";

// Which selector chose the template: it decides the bond-type check.
enum class TemplateKind
{
    Shape,
    AtomType,
    Group,
    Ring,
    Ligand,
    Complex,
    Substituent,
    Fragment,
    Custom,
    Smiles
};

struct CSelectors
{
    int shape;
    int element;
    int atomType;
    int group;
    int ring;
    int ligand;
    int complexCode;
    int customIndex;
    int useSmiles;
    int substituent;
    const CFragment* pFragment;
};

struct CChoice
{
    const CFragment* pTemplate = nullptr;
    TemplateKind kind = TemplateKind::AtomType;
    int attachLink = 0;
};

// Entry `index` of a library list, or null outside it.
const CFragment* Entry(const CFragmentLibrary::FragmentList& list, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return nullptr;
    return list[static_cast<size_t>(index)].get();
}

bool HasAttachment(const CFragment& fragment)
{
    std::string name;
    return fragment.GetAttachmentName(name);
}

void Warn(CMsgStack& messages, const std::string& text)
{
    messages.Add(kMsgWarning, text, kSource, 0);
}

// The custom, clipboard and SMILES templates: an empty one, or one without
// an attachment where a bond is needed, is refused with a warning.
bool CheckUserTemplate(const CFragment* pTemplate, const std::string& emptyText,
                       const std::string& name, bool needsAttachment, CMsgStack& messages)
{
    if (!pTemplate || pTemplate->m_atoms.empty()) {
        Warn(messages, emptyText);
        return false;
    }
    if (needsAttachment && !HasAttachment(*pTemplate)) {
        Warn(messages,
             name + "fragment contains no free valences\nand cannot be attached.\nUse INSERT.");
        return false;
    }
    return true;
}

// The template of the first applicable selector; false when it cannot be
// used (warnings for the user's own templates).
bool ChooseTemplate(const CSelectors& s, bool needsAttachment, CChoice& choice, CMsgStack& messages)
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    if (s.shape != 0 && s.element != 0) {
        choice = {Entry(library.m_heteroGroups, s.shape), TemplateKind::Shape, 0};
    } else if (s.atomType != 0) {
        choice = {Entry(library.m_atomTypes, s.atomType), TemplateKind::AtomType, 0};
    } else if (s.group != 0) {
        choice = {Entry(library.m_groups, s.group), TemplateKind::Group, 0};
    } else if (s.ring != 0) {
        int attachLink = 0;
        const CFragment* pRing = library.GetRing(s.ring, attachLink);
        choice = {pRing, TemplateKind::Ring, attachLink};
    } else if (s.ligand != 0) {
        choice = {Entry(library.m_ligands, s.ligand), TemplateKind::Ligand, 0};
    } else if (s.complexCode != 0) {
        choice = {Entry(library.m_complexes, s.complexCode), TemplateKind::Complex, 0};
    } else if (s.substituent != 0) {
        choice = {Entry(library.m_substituents, s.substituent), TemplateKind::Substituent, 0};
    } else if (s.pFragment) {
        if (!HasAttachment(*s.pFragment))
            return false;
        choice = {s.pFragment, TemplateKind::Fragment, 0};
    } else if (s.customIndex != 0) {
        const bool clipboard = s.customIndex == 1;
        const CFragment* pEntry = Entry(library.m_customFragments, s.customIndex);
        if (!CheckUserTemplate(pEntry,
                               clipboard ? "The clipboard contains no structure."
                                         : "The custom fragment contains no structure.",
                               clipboard ? "The clipboard " : "The custom ", needsAttachment,
                               messages))
            return false;
        choice = {pEntry, TemplateKind::Custom, 0};
    } else if (s.useSmiles != 0) {
        const CFragment* pSmiles = library.m_pSmilesFragment.get();
        if (!CheckUserTemplate(pSmiles, "The smiles fragment contains no structure.", "The smiles ",
                               needsAttachment, messages))
            return false;
        choice = {pSmiles, TemplateKind::Smiles, 0};
    } else {
        // The builder pages always choose something; a call without a
        // choice adds nothing.
        return false;
    }
    return choice.pTemplate && !choice.pTemplate->m_atoms.empty();
}

// The template's attachment: its free valence and the atom that gets bonded.
struct CAttachment
{
    CCenter* pValence = nullptr;
    CCenter* pAtom = nullptr;
};

CAttachment AttachmentOf(const CLink& link)
{
    CCenter* pA = link.AtomA();
    CCenter* pB = link.AtomB();
    if (pA->IsFreeValence())
        return {pA, pB};
    return {pB, pA};
}

// The first link of the bond type with a free valence at one end.
bool FindLinkOfType(const CFragment& fragment, int bondType, CAttachment& attachment)
{
    for (const auto& pLink : fragment.m_links) {
        if (pLink->m_bondType != bondType || !pLink->AtomA() || !pLink->AtomB())
            continue;
        if (pLink->AtomA()->IsFreeValence() || pLink->AtomB()->IsFreeValence()) {
            attachment = AttachmentOf(*pLink);
            return true;
        }
    }
    return false;
}

// Whether the template fits a free valence whose bond has the type; an
// atom-type template may take another of its free valences for it.
bool FitBondType(const CFragment& fragment, const CChoice& choice, int bondType,
                 CAttachment& attachment)
{
    switch (choice.kind) {
    case TemplateKind::AtomType:
        return FindLinkOfType(fragment, bondType, attachment);
    case TemplateKind::Group:
    case TemplateKind::Ring:
    case TemplateKind::Custom:
        return static_cast<size_t>(choice.attachLink) < fragment.m_links.size() &&
               fragment.m_links[static_cast<size_t>(choice.attachLink)]->m_bondType == bondType;
    default:
        return true;
    }
}

void Translation(const double to[3], const CEntity& from, double m[16])
{
    double p[3];
    from.GetPosition(p);
    identityMatrix4d(m);
    translateMatrix4d(m, to[0] - p[0], to[1] - p[1], to[2] - p[2]);
}

void TranslationTo(const CEntity& to, const CEntity& from, double m[16])
{
    double p[3];
    to.GetPosition(p);
    Translation(p, from, m);
}

// Lays the template's attachment bond (free valence to atom) along the line
// from P through F, its atom at distance `length` from P.
void BondPlacement(const CCenter& neighbour, const CCenter& attach, const CAttachment& attachment,
                   double length, double m[16])
{
    double target[16];
    double inverse[16];
    CGeometry::BondFrame(neighbour, attach, target);
    if (invertMatrix4d(target, inverse) == 0)
        identityMatrix4d(inverse);
    double templateFrame[16];
    CGeometry::BondFrame(*attachment.pValence, *attachment.pAtom, templateFrame);
    double a[3];
    double b[3];
    attachment.pValence->GetPosition(a);
    attachment.pAtom->GetPosition(b);
    const double z = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                               (b[2] - a[2]) * (b[2] - a[2]));
    copyMatrix4d(m, inverse);
    translateMatrix4d(m, 0.0, 0.0, length - z);
    multiplyMatrix4d(m, templateFrame);
}

// The length of the bond that joins the template to the molecule: the
// table's, but from an atom to a ligand centre (either side) the one that
// puts the atom at bond length from the ligand's atoms.
double AttachmentLength(const CCenter& neighbour, const CCenter& attached, int bondType)
{
    const bool toCentre = attached.IsCentroid() && !neighbour.IsCentroid();
    const bool fromCentre = neighbour.IsCentroid() && !attached.IsCentroid();
    if (toCentre || fromCentre) {
        const double length = toCentre ? LengthToLigandCentre(neighbour, attached)
                                       : LengthToLigandCentre(attached, neighbour);
        if (length > 0.0)
            return length;
    }
    return EstimateBondLength(neighbour.m_element, neighbour.m_hybrid, attached.m_element,
                              attached.m_hybrid, bondType);
}

// Every link of the template at its ideal length, its free-valence end moved.
void AdjustUnfilledValences(CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links) {
        if (pLink->AtomA() && pLink->AtomB() && pLink->AtomA() != pLink->AtomB())
            AdjustUnfilledValence(pLink.get(), nullptr, 0.0);
    }
}

// The first bond of the free valence to another atom, or null.
CLink* BondOfFreeValence(const CCenter& attach, CCenter*& pNeighbour)
{
    for (size_t i = 0; i < attach.Children().size(); ++i) {
        pNeighbour = attach.Neighbor(static_cast<int>(i));
        if (pNeighbour)
            return static_cast<CLink*>(attach.Children()[i]);
    }
    pNeighbour = nullptr;
    return nullptr;
}

// A join that was refused leaves the placeholders, and a template whose
// attachment is not a free valence keeps its own; they get ordinary names.
// A placeholder the join consumed is not searched for (a whole-molecule
// scan per name).
void NamePlaceholders(CGeometry& geometry, bool attachConsumed, bool templateValenceConsumed)
{
    for (const char* pName : {kAttachName, kTemplateValenceName}) {
        const bool consumed =
            pName == kAttachName ? attachConsumed : templateValenceConsumed;
        if (consumed)
            continue;
        CEntity* pLeft = geometry.FindEntity(pName);
        if (!pLeft)
            continue;
        pLeft->m_name.clear();
        geometry.RebuildNameSet();
        pLeft->m_name = geometry.MakeUniqueName(*pLeft);
    }
}

// The pieces of a template about to join segment n are numbered as
// splitting n after the append would number them: the molecule's part of n
// comes first in the atom list and keeps n, and each piece takes the next
// number in list order.  Only the template is flooded, not all of n.
void NumberJoiningPieces(CGeometry& geometry, CGeometry& pieces)
{
    const int count = pieces.RenumberSegments();
    for (auto& pAtom : pieces.m_atoms)
        pAtom->m_segment += geometry.m_numberOfSegments;
    geometry.m_numberOfSegments += count;
}

// The appended template atoms still in the molecule: the tail of its atom
// list (a purge keeps the order), matched against the template's pointers
// (no atom was made since the join freed any of them).
std::vector<CCenter*> SurvivingAtoms(const CGeometry& geometry, std::vector<CCenter*> appended)
{
    std::sort(appended.begin(), appended.end());
    std::vector<CCenter*> surviving;
    for (auto it = geometry.m_atoms.rbegin(); it != geometry.m_atoms.rend(); ++it) {
        if (!std::binary_search(appended.begin(), appended.end(), it->get()))
            break;
        surviving.push_back(it->get());
    }
    return surviving;
}

template <class T> void SortUnique(std::vector<T*>& items)
{
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

// A bond frame reads the positions of its atoms, their neighbours and its
// ring: after a join only the bonds of the changed atoms and of their
// neighbours can differ, so only those are refreshed.
void RefreshFramesNear(std::vector<CCenter*> changed)
{
    std::vector<CCenter*> near = changed;
    std::vector<CCenter*> neighbours;
    for (const CCenter* pAtom : changed) {
        pAtom->GetNeighbors(neighbours);
        near.insert(near.end(), neighbours.begin(), neighbours.end());
    }
    SortUnique(near);
    std::vector<CLink*> links;
    for (const CCenter* pAtom : near) {
        for (CEntity* pChild : pAtom->Children()) {
            if (pChild->IsClass(QV_BOND))
                links.push_back(static_cast<CLink*>(pChild));
        }
    }
    SortUnique(links);
    for (CLink* pLink : links)
        pLink->UpdateFrame();
}

} // namespace

uint64_t AddSybylAtom(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint, const double* pPlace,
                      int shape, int element, int atomType, int group, int ring, int ligand,
                      int complexCode, int customIndex, int useSmiles, int substituent,
                      const CFragment* pFragment, CMsgStack& messages)
{
    if (pAttach && !pAttach->IsFreeValence())
        return 0;
    if (pAttach) {
        pPoint = nullptr;
        pPlace = nullptr;
    } else if (pPoint) {
        pPlace = nullptr;
    }
    const CSelectors selectors{shape,       element,     atomType,  group,       ring,     ligand,
                               complexCode, customIndex, useSmiles, substituent, pFragment};
    CChoice choice;
    if (!ChooseTemplate(selectors, !pPlace && geometry.HasAtoms(), choice, messages))
        return 0;

    CGeometry copy;
    static_cast<CFragment&>(copy).Assign(*choice.pTemplate);
    CAttachment attachment;
    int fold = 0;
    if (!copy.m_links.empty()) {
        if (static_cast<size_t>(choice.attachLink) >= copy.m_links.size())
            return 0;
        attachment = AttachmentOf(*copy.m_links[static_cast<size_t>(choice.attachLink)]);
        fold = copy.m_links.front()->Fold();
    } else {
        attachment.pAtom = copy.m_atoms.front().get();
    }
    if (choice.kind == TemplateKind::Shape) {
        attachment.pAtom->SetAtomicNumber(element, true);
        attachment.pAtom->m_name = copy.NextDefaultName(QV_ATOM, element, nullptr);
    }
    if (pAttach || pPoint || pPlace)
        AdjustUnfilledValences(copy);

    uint64_t flags = 0;
    CCenter* pNeighbour = nullptr;
    double length = 0.0;
    int segment = 0;
    if (pAttach) {
        CLink* pBond = BondOfFreeValence(*pAttach, pNeighbour);
        if (pBond) {
            const int bondType = pBond->m_bondType;
            flags |= static_cast<uint64_t>(geometry.SetSelectedLink(pBond));
            if (!FitBondType(copy, choice, bondType, attachment) || !attachment.pValence) {
                flags |= static_cast<uint64_t>(geometry.SetSelectedLink(nullptr));
                return flags;
            }
            length = AttachmentLength(*pNeighbour, *attachment.pAtom, bondType);
        }
        segment = pAttach->m_segment;
    } else {
        segment = ++geometry.m_numberOfSegments;
    }

    double placement[16];
    identityMatrix4d(placement);
    if (pAttach && pNeighbour) {
        BondPlacement(*pNeighbour, *pAttach, attachment, length, placement);
    } else if (pAttach) {
        TranslationTo(*pAttach, *attachment.pAtom, placement);
        RemoveAtom(geometry, pAttach);
        pAttach = nullptr;
    } else if (pPoint) {
        TranslationTo(*pPoint, *attachment.pAtom, placement);
        RemoveAtom(geometry, pPoint);
    } else if (pPlace) {
        Translation(pPlace, *attachment.pAtom, placement);
    }
    copy.Transform(placement);

    const bool join = pAttach && attachment.pValence;
    if (join) {
        NumberJoiningPieces(geometry, copy);
        geometry.RenameEntity(*pAttach, kAttachName);
        attachment.pValence->m_name = kTemplateValenceName;
    } else {
        copy.SetFragmentNumber(segment);
    }
    std::vector<CCenter*> appended;
    for (const auto& pAtom : copy.m_atoms)
        appended.push_back(pAtom.get());
    geometry.ResetNameCounters();
    AppendFragment(geometry, copy);
    bool sideCurrent = false;
    if (join) {
        const bool valenceConsumable = attachment.pValence->IsFreeValence();
        // The append left the name set holding exactly the molecule's names.
        const uint64_t made = MakeLink(geometry, pAttach, attachment.pValence, false, messages,
                                       NameSetState::Current);
        // A made bond consumed both free valences and left the rotating side
        // of the new selected bond current.
        sideCurrent = (made & CHANGE_STRUCTURE) != 0;
        appended = SurvivingAtoms(geometry, appended);
        NamePlaceholders(geometry, sideCurrent, sideCurrent && valenceConsumable);
    } else {
        geometry.SplitSegment(segment);
    }

    if (CLink* pSelected = geometry.m_pSelectedLink) {
        if (!sideCurrent)
            geometry.UpdateRotatingSide();
        SnapTorsion(geometry, BondFrames::CallerRefreshes); // the frames are refreshed below
        pSelected->UpdateFrame();
        pSelected->SetFold(fold);
    }
    if (join) {
        appended.insert(appended.end(), geometry.m_rotatingSide.begin(),
                        geometry.m_rotatingSide.end());
        appended.push_back(pNeighbour);
        RefreshFramesNear(std::move(appended));
    } else {
        geometry.UpdateLinks();
    }
    geometry.m_currentSegment = segment;
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return flags | CHANGE_STRUCTURE;
}
