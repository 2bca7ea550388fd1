/*
 * Keeps the parts of a molecule in seven lists that own them and carries out the work that spans
 * them: adding, copying, deleting, naming and counting. Deletion has two steps: entities are
 * flagged while new ones gather in a CreatedEntities list, then AdoptEntities takes these in and
 * PurgeDeleted destroys the flagged ones. Copying also passes over the lists twice, first to make
 * the copies, then to remap their links. m_usedNames is an optional index of upper-cased names;
 * while empty it counts as not kept, and adding, renaming and purging leave it alone.
 */
#include "core/model/Fragment.h"

#include "core/model/AdjustUnfilledValence.h"
#include "core/model/AromaticHydrogens.h"
#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/EntityArena.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/render/ColorTable.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace {

constexpr const char* kAssertSource = "VUZovu/Fragment";
constexpr size_t kInitialAtomRoom = 30;
constexpr int kNameCounterElements = 110; // per-element counters when adopting
constexpr int kLastFormulaElement = 103;
constexpr uint32_t kKindTopBit = 0x80000000;
constexpr uint64_t kStaticConstraints = 0x380;   // distance, angle, dihedral
constexpr uint64_t kDynamicConstraints = 0x7000; // their dynamic forms
constexpr uint64_t kExtendedConstraints = 0x3CULL << kEntityClassHigh;

// Destroys the flagged entities of one list, keeping the order of the rest,
// each shown to `forget` first; answers whether any was flagged.
template <class TEntity, class TForget>
bool PurgeList(std::vector<std::unique_ptr<TEntity>>& list, TForget forget)
{
    // remove_if moves kept entities over flagged ones, which destroys the flagged ones during the
    // pass. So `forget` has to see an entity here; after the call it may be gone.
    auto firstRemoved = std::remove_if(list.begin(), list.end(), [&forget](const auto& pEntity) {
        if (!pEntity->IsDeleting())
            return false;
        forget(*pEntity);
        return true;
    });
    const bool any = firstRemoved != list.end();
    list.erase(firstRemoved, list.end());
    return any;
}

// Replaces `target` by copies of `source` made by the copy constructor, each
// remembered in its original's m_pCopy.
template <class TEntity>
void CopyList(std::vector<std::unique_ptr<TEntity>>& target,
              const std::vector<std::unique_ptr<TEntity>>& source)
{
    target.clear();
    target.reserve(source.size());
    for (const auto& pEntity : source) {
        auto pCopy = std::make_unique<TEntity>(*pEntity);
        // This writes to the source entity although the list is const, because constness stops at
        // the unique_ptr. The mark holds one copy at a time, so remapping has to finish before the
        // same source is copied again.
        pEntity->m_pCopy = pCopy.get();
        target.push_back(std::move(pCopy));
    }
}

// A separate pass, run once the lists are copied: an entity may refer to one in a later list,
// whose copy did not exist yet when its own was made.
template <class TEntity> void RemapList(const std::vector<std::unique_ptr<TEntity>>& list)
{
    for (const auto& pEntity : list)
        pEntity->RemapLinks();
}

// Only the owning pointers move; the entities stay at their addresses, so pointers between them
// remain good. The source list ends empty.
template <class TEntity>
void AppendList(std::vector<std::unique_ptr<TEntity>>& target,
                std::vector<std::unique_ptr<TEntity>>& source)
{
    target.reserve(target.size() + source.size());
    for (auto& pEntity : source)
        target.push_back(std::move(pEntity));
    source.clear();
}

// The classes CCenter::Residue looks for among an atom's children.
constexpr uint64_t kResidueClasses = QV_PEPTIDE | QV_NUCLEOTIDE | QV_HET;

// Whether the name, upper-cased, equals `upperName`; copies nothing, since
// name searches run over every entity of a geometry.
bool UpperEquals(const std::string& name, const std::string& upperName)
{
    if (name.size() != upperName.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char beyond ASCII can have.
        if (static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) != upperName[i])
            return false;
    }
    return true;
}

template <class TEntity>
CEntity* FindByPlainName(const std::vector<std::unique_ptr<TEntity>>& list,
                         const std::string& upperName)
{
    for (const auto& pEntity : list) {
        if (UpperEquals(pEntity->m_name, upperName))
            return pEntity.get();
    }
    return nullptr;
}

// The number after `prefix` in `name` when the rest is all digits; -1 otherwise.
int NumberAfterPrefix(const std::string& name, const std::string& prefix)
{
    // A name that is just the prefix has no number and gives -1, as does "Cl5" for the prefix "C",
    // where a letter follows.
    if (name.size() <= prefix.size() ||
        !EqualsNoCase(std::string_view(name).substr(0, prefix.size()), prefix))
        return -1;
    long long value = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isdigit(c))
            return -1;
        // Capped at each digit, so a long run of digits ends at INT_MAX and the multiplication
        // cannot overflow.
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

// The bond count of an atom when all its bonds are one single bond.
bool HasOneSingleBondOnly(const CCenter& atom)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    return links.size() == 1 && links[0]->m_bondType == CLink::kSingle;
}


// The feature kind of a feature or feature group; 0 for other metas.
uint32_t FeatureKind(const CMeta& meta)
{
    if (const auto* pFeature = dynamic_cast<const CCFD*>(&meta))
        return pFeature->m_kind;
    if (const auto* pGroup = dynamic_cast<const CCFDGroup*>(&meta))
        return pGroup->m_kind;
    return 0;
}

// The name prefix of a class's default names.
std::string DefaultNamePrefix(uint64_t classWord, int tableIndex)
{
    // Expects a single class word; the constraint mask is the one combined mask accepted, and
    // anything else asserts. tableIndex matters just for atoms, peptides and nucleotides, so other
    // callers can pass 0.
    switch (classWord) {
    case QV_ATOM:
        return g_colorTable.ElementSymbol(tableIndex);
    case QV_BOND:
        return "Bond";
    case QV_POINT:
        return "Point";
    case QV_DISTANCE_CONSTRAINT:
    case QV_ANGLE_CONSTRAINT:
    case QV_DIHEDRAL_CONSTRAINT:
    case kConstraintMask:
        return "Con";
    case QV_PLANE:
        return "Plane";
    case QV_TRANSITION:
        return "Trans";
    case QV_META:
        return "Meta";
    case QV_RING:
        return "Ring";
    case QV_PEPTIDE:
        return CPeptide::AminoAcidName(tableIndex);
    case QV_NUCLEOTIDE:
        return CNucleotide::BaseName(tableIndex);
    case QV_CFDGROUP:
    case QV_CFD:
        return "cfd";
    case QV_CYCLE:
        return "Cycle";
    default:
        FailAssertion(kAssertSource, __LINE__, "false");
    }
}

} // namespace

// True for an unpicked bond that joins a picked atom to a free valence. DeleteUnpicked uses it to
// let a picked atom keep its free valences although the user's pick does not cover them.
bool IsFreeValenceOfPickedAtom(const CLink& link)
{
    const CCenter* pA = link.AtomA();
    const CCenter* pB = link.AtomB();
    if (link.m_pick != 0 || !pA || !pB)
        return false;
    return (pA->m_pick != 0 && pB->IsFreeValence()) || (pB->m_pick != 0 && pA->IsFreeValence());
}

// Arena objects are only 8-byte aligned (CEntityArena::Allocate).
static_assert(alignof(CFragment) <= 8);

// Memory obtained here goes back through CEntityArena::Free in operator delete, so the two
// operators have to change together.
void* CFragment::operator new(std::size_t size)
{
    return CEntityArena::AllocateInScope(size);
}

void CFragment::operator delete(void* pObject) noexcept
{
    CEntityArena::Free(pObject);
}

CFragment::CFragment()
{
    m_atoms.reserve(kInitialAtomRoom);
    m_links.reserve(kInitialAtomRoom);
}

CFragment::~CFragment()
{
    // Clearing here frees the entities list by list, atoms first, instead of in the order in which
    // the members themselves are destroyed.
    Clear();
}

void CFragment::Clear()
{
    m_currentSegment = 0;
    m_numberOfSegments = 0;
    m_declared3D = false;
    ClearEntities();
}

void CFragment::ClearEntities()
{
    // Front to back, list by list, as the entities were added.
    auto clearList = [](auto& list) {
        // Reset one by one because the standard does not fix the order in which vector::clear
        // destroys its elements.
        for (auto& pEntity : list)
            pEntity.reset();
        list.clear();
    };
    clearList(m_atoms);
    clearList(m_links);
    clearList(m_constraints);
    clearList(m_points);
    clearList(m_planes);
    clearList(m_transitions);
    clearList(m_metas);
}

void CFragment::Assign(const CFragment& source)
{
    // Without this test ClearEntities would destroy the entities about to be copied.
    if (&source == this)
        return;
    m_name = source.m_name;
    m_currentSegment = source.m_currentSegment;
    m_numberOfSegments = source.m_numberOfSegments;
    m_reserved = source.m_reserved;
    m_hasFeatures = source.m_hasFeatures;
    m_declared3D = source.m_declared3D;

    // The old entities go first, in the order Clear frees them: the copies
    // are then cut from freed memory that has merged back into large blocks
    // instead of from many scattered chunks (an undo copy replaces a
    // geometry as large as itself on every edit).
    ClearEntities();
    // A large copy is cut from an arena, as a large read is: the heap the
    // freed entities of earlier copies and reads left behind has its free
    // chunks scattered over a large molecule's memory, and cutting one
    // chunk an entity from it grows dearer per entity with the molecule
    // (a save types a copy of the whole molecule).
    std::optional<CEntityArenaScope> arenaScope;
    // The scope stays open until Assign returns, so the atoms and the lists after them are made
    // inside it; for a smaller source the optional stays empty.
    if (source.m_atoms.size() >= CEntityArena::kLargeReadAtoms)
        arenaScope.emplace();
    CopyList(m_atoms, source.m_atoms);
    CopyList(m_links, source.m_links);
    CopyList(m_constraints, source.m_constraints);
    CopyList(m_points, source.m_points);
    CopyList(m_planes, source.m_planes);
    CopyList(m_transitions, source.m_transitions);
    m_metas.clear();
    m_metas.reserve(source.m_metas.size());
    for (const auto& pMeta : source.m_metas) {
        // Metas are of several derived classes behind one base pointer, so CopyList, which builds
        // the list's static type, would lose the derived part. Clone makes the copy from the real
        // class, and a null answer asserts.
        std::unique_ptr<CMeta> pCopy = pMeta->Clone();
        if (!pCopy)
            FailAssertion(kAssertSource, __LINE__, "pMeta != NULL");
        pMeta->m_pCopy = pCopy.get();
        m_metas.push_back(std::move(pCopy));
    }

    // Starts after the metas are copied, so that m_pCopy is set on every source entity before the
    // first link is remapped.
    RemapList(m_atoms);
    RemapList(m_links);
    RemapList(m_constraints);
    RemapList(m_points);
    RemapList(m_planes);
    RemapList(m_transitions);
    RemapList(m_metas);
}

void CFragment::TakeEntities(CFragment& source)
{
    // Given the same fragment, AppendList would end by clearing the very list it had just filled.
    if (&source == this)
        return;
    // Names are neither changed nor entered in m_usedNames here, so a name set kept from before
    // needs RefreshNameSet afterwards.
    AppendList(m_atoms, source.m_atoms);
    AppendList(m_links, source.m_links);
    AppendList(m_constraints, source.m_constraints);
    AppendList(m_points, source.m_points);
    AppendList(m_planes, source.m_planes);
    AppendList(m_transitions, source.m_transitions);
    AppendList(m_metas, source.m_metas);
}

CCenter* CFragment::AddNamedAtom(std::string name, int element, int hybrid, int freeValence,
                                 double x, double y, double z)
{
    m_atoms.push_back(std::unique_ptr<CCenter>(new (m_pArena) CCenter(
        std::move(name), element, hybrid, 0, 0, 0, freeValence, -1, x, y, z)));
    NoteNewName(*m_atoms.back());
    return m_atoms.back().get();
}

CCenter* CFragment::AddAtom(int element, int hybrid, int freeValence, double x, double y, double z)
{
    // The number is the atom count before the add, counted over all elements: the first atom ends
    // in 0, the sixth in 5. Existing names are not looked at.
    const std::string name = g_colorTable.ElementSymbol(element) + std::to_string(m_atoms.size());
    return AddNamedAtom(name, element, hybrid, freeValence, x, y, z);
}

CLink* CFragment::AddNamedLink(std::string name, CCenter* pAtomA, CCenter* pAtomB, int bondType)
{
    m_links.push_back(std::unique_ptr<CLink>(
        new (m_pArena) CLink(std::move(name), pAtomA, pAtomB, bondType, -1)));
    CLink* pLink = m_links.back().get();
    NoteNewName(*pLink);
    // A bond's frame needs both ends; one made with a null atom is left without it.
    if (pAtomA && pAtomB)
        pLink->UpdateFrame();
    return pLink;
}

CLink* CFragment::AddLink(CCenter* pAtomA, CCenter* pAtomB, int bondType)
{
    return AddNamedLink("Bond" + std::to_string(m_links.size()), pAtomA, pAtomB, bondType);
}

CLink* CFragment::AddNamedLinkByIndex(std::string name, int i, int j, int bondType)
{
    // at() throws std::out_of_range for a bad index, a negative one included, before any bond is
    // added.
    return AddNamedLink(std::move(name), m_atoms.at(i).get(), m_atoms.at(j).get(), bondType);
}

CLink* CFragment::AddLinkByIndex(int i, int j, int bondType)
{
    return AddNamedLinkByIndex("Bond" + std::to_string(m_links.size()), i, j, bondType);
}

// Builds an arrow from tail atoms a, b to head atoms c, d, where -1 means absent. Two tail atoms
// stand for their bond, which must exist; two head atoms stand for their bond if there is one,
// else for two separate atoms. With (0, 1, 1, 2) and no bond between 1 and 2, the tail is bond
// 0-1, the head atom 1 and the third entity atom 2.
CTransition* CFragment::AddTransition(int a, int b, int c, int d)
{
    const int count = static_cast<int>(m_atoms.size());
    for (int index : {a, b, c, d}) {
        // The indices are checked before use, so a bad one answers null and adds nothing.
        if (index < -1 || index >= count)
            return nullptr;
    }
    auto atom = [this](int index) -> CCenter* {
        return index == -1 ? nullptr : m_atoms[index].get();
    };
    auto bondOf = [this](int i, int j) { return FindLink(m_atoms[i].get(), m_atoms[j].get()); };

    CEntity* pTail = nullptr;
    if (a != -1 && b != -1) {
        pTail = bondOf(a, b);
        if (!pTail)
            FailAssertion(kAssertSource, __LINE__, "0");
    } else {
        pTail = a != -1 ? atom(a) : atom(b);
    }

    CEntity* pHead = nullptr;
    CEntity* pThird = nullptr;
    if (c != -1 && d != -1) {
        pHead = bondOf(c, d);
        // Unlike the tail, the head may name atoms not yet bonded, as for an arrow that forms a
        // bond.
        if (!pHead) {
            pHead = atom(c);
            pThird = atom(d);
        }
    } else if (c != -1 || d != -1) {
        pHead = c != -1 ? atom(c) : atom(d);
    } else {
        // Without head atoms the arrow ends on a tail atom, b before a. If all four are absent
        // this asserts, so the tail fallback further down can count on c or d.
        pHead = b != -1 ? atom(b) : atom(a);
        if (!pHead)
            FailAssertion(kAssertSource, __LINE__, "0");
    }
    // An arrow without tail atoms starts at the first head atom.
    if (a == -1 && b == -1)
        pTail = c != -1 ? atom(c) : atom(d);

    m_transitions.push_back(std::make_unique<CTransition>("", pTail, pHead, pThird, 0));
    CTransition* pTransition = m_transitions.back().get();
    // Numbered after the push, so the first is "Trans1", whereas atoms and bonds count from 0.
    pTransition->m_name = "Trans" + std::to_string(m_transitions.size());
    return pTransition;
}

CCFD* CFragment::AddCFD(uint32_t kind)
{
    auto pFeature = std::make_unique<CCFD>(NextDefaultName(QV_CFD, 0, nullptr), kind, nullptr, -1,
                                           1.0, 0.0, 5, 5);
    // Taken before the move below, which leaves pFeature empty.
    CCFD* pView = pFeature.get();
    m_metas.push_back(std::move(pFeature));
    return pView;
}

CPeptide* CFragment::AddPeptide(const std::string& residueName)
{
    auto pPeptide = std::make_unique<CPeptide>("", 0, 0, residueName, 0);
    CPeptide* pView = pPeptide.get();
    m_metas.push_back(std::move(pPeptide));
    return pView;
}

CNucleotide* CFragment::AddNucleotide(const std::string& residueName)
{
    auto pNucleotide = std::make_unique<CNucleotide>("", 0, 0, residueName, 0);
    CNucleotide* pView = pNucleotide.get();
    m_metas.push_back(std::move(pNucleotide));
    return pView;
}

CHydrogenBond* CFragment::AddHydrogenBond(CCenter* pAtomA, CCenter* pAtomB)
{
    auto pBond = std::make_unique<CHydrogenBond>("", pAtomA, pAtomB, 0);
    CHydrogenBond* pView = pBond.get();
    m_metas.push_back(std::move(pBond));
    // The number is the bond's position among all metas, not among hydrogen bonds: added after two
    // other metas it is "HBond2".
    pView->m_name = "HBond" + std::to_string(m_metas.size() - 1);
    return pView;
}

// Takes ownership of new atoms and bonds and empties the given list; any other class asserts. With
// `rename` the name set is rebuilt first, since the numbers are chosen against it. Answers whether
// there was anything to adopt.
bool CFragment::AdoptEntities(CreatedEntities& entities, bool rename)
{
    if (rename && !entities.empty())
        RebuildNameSet();
    int bondCounter = 1;
    std::array<int, kNameCounterElements> elementCounters;
    elementCounters.fill(1);
    // The set knows each stem's numbers in order: a run of thousands of used
    // names ("Bond1".."Bond20000" before the first new bond) is passed at
    // once, with no look-up per name in a table far larger than the caches.
    auto nextUnused = [this](const std::string& prefix, int& counter) {
        const int32_t number = m_usedNames.FirstFreeNumber(ToUpper(prefix), counter);
        counter = number + 1;
        return prefix + std::to_string(number);
    };

    const bool any = !entities.empty();
    for (auto& pEntity : entities) {
        if (pEntity->IsClass(QV_BOND)) {
            std::unique_ptr<CLink> pLink(static_cast<CLink*>(pEntity.release()));
            if (rename)
                pLink->m_name = nextUnused("Bond", bondCounter);
            m_links.push_back(std::move(pLink));
        } else if (pEntity->IsClass(QV_ATOM)) {
            std::unique_ptr<CCenter> pAtom(static_cast<CCenter*>(pEntity.release()));
            const int element = pAtom->m_element;
            // The element indexes elementCounters, so an atom outside 0 to 109 keeps the name it
            // came with.
            if (rename && element >= 0 && element < kNameCounterElements)
                pAtom->m_name =
                    nextUnused(g_colorTable.ElementSymbol(element), elementCounters[element]);
            m_atoms.push_back(std::move(pAtom));
        } else {
            FailAssertion(kAssertSource, __LINE__, "false");
        }
    }
    entities.clear();
    return any;
}

// Makes the centroid a child of the other atom. When both are centroids the first becomes the
// child; when neither is, nothing happens. A bad index throws.
void CFragment::LinkCentroidAtom(int i, int j)
{
    CCenter* pFirst = m_atoms.at(i).get();
    CCenter* pSecond = m_atoms.at(j).get();
    if (pFirst->IsCentroid())
        pSecond->AddChild(pFirst);
    else if (pSecond->IsCentroid())
        pFirst->AddChild(pSecond);
}

// Destroys the flagged entities and answers which kinds went, as kPurged bits. Bonds and atoms
// share the structure bit. Atoms go last, after the bonds and other entities that refer to them.
// Raw pointers to flagged entities are dead afterwards.
uint64_t CFragment::PurgeDeleted()
{
    // A kept name set loses the names of the entities that go.
    const bool kept = !m_usedNames.empty();
    auto forget = [this, kept](const CEntity& entity) {
        if (kept)
            (void)m_usedNames.erase(NameKey(entity));
    };
    uint64_t changes = 0;
    if (PurgeList(m_metas, forget))
        changes |= kPurgedMetas;
    if (PurgeList(m_points, forget))
        changes |= kPurgedPoints;
    if (PurgeList(m_planes, forget))
        changes |= kPurgedPlanes;
    if (PurgeList(m_transitions, forget))
        changes |= kPurgedTransitions;
    if (PurgeList(m_constraints, forget))
        changes |= kPurgedConstraints;
    if (PurgeList(m_links, forget))
        changes |= kPurgedStructure;
    if (PurgeList(m_atoms, forget))
        changes |= kPurgedStructure;
    return changes;
}

// Reduces the fragment to its picked part. Points, planes, transitions and constraints go first,
// then bonds, then atoms; what the deletions create is adopted at the end. Metas are not tested
// for a pick here, they go if something else has flagged them.
uint64_t CFragment::DeleteUnpicked()
{
    CreatedEntities scratch;
    auto deleteUnpicked = [&scratch](auto& list) {
        for (auto& pEntity : list) {
            // Deleting one entity may already have flagged another, so flagged ones are passed
            // over instead of being deleted twice.
            if (pEntity->m_pick == 0 && !pEntity->IsDeleting())
                pEntity->Delete(scratch);
        }
    };
    deleteUnpicked(m_points);
    deleteUnpicked(m_planes);
    deleteUnpicked(m_transitions);
    deleteUnpicked(m_constraints);

    // A bond between two unpicked atoms goes without leaving free valences.
    for (auto& pLink : m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (pLink->m_pick == 0 && pA && pB && pA->m_pick == 0 && pB->m_pick == 0)
            pLink->m_fillOnDelete = 0;
    }
    for (auto& pLink : m_links) {
        // The bond from a picked atom to its free valence stays, and the loop over the atoms keeps
        // the atom at its far end to match.
        if (pLink->m_pick == 0 && !pLink->IsDeleting() && !IsFreeValenceOfPickedAtom(*pLink))
            pLink->Delete(scratch);
    }

    for (auto& pAtom : m_atoms) {
        if (pAtom->m_pick != 0 || pAtom->IsDeleting())
            continue;
        // An unpicked free valence survives if one of its bonds is picked or leads to a picked
        // atom; without this the bond spared above would lose its end.
        if (pAtom->IsFreeValence()) {
            std::vector<CLink*> links;
            pAtom->GetLinks(links);
            if (std::any_of(links.begin(), links.end(), [](const CLink* pLink) {
                    return pLink->m_pick != 0 || IsFreeValenceOfPickedAtom(*pLink);
                }))
                continue;
        }
        pAtom->Delete(scratch);
    }

    // An entity created by an early deletion can be flagged by a later one; such entities are
    // dropped before they get a name or a place in the lists.
    scratch.erase(std::remove_if(scratch.begin(), scratch.end(),
                                 [](const auto& pEntity) { return pEntity->IsDeleting(); }),
                  scratch.end());
    // Adopting comes before purging: the flagged entities are still in the lists, so the new names
    // avoid theirs, and PurgeDeleted then takes the old names out of the set just built.
    const bool adopted = AdoptEntities(scratch, true);
    uint64_t changes = PurgeDeleted();
    // New atoms or bonds change the structure even when the purge removed none.
    if (adopted)
        changes |= kPurgedStructure;
    return changes;
}

void CFragment::DeleteCycles()
{
    // Runs from the back, so erasing an entry does not shift the ones still to be visited.
    for (size_t i = m_metas.size(); i-- > 0;) {
        if (!m_metas[i]->IsClass(QV_CYCLE))
            continue;
        // Whatever the deletion hands to scratch is discarded with it; nothing is adopted here.
        CreatedEntities scratch;
        m_metas[i]->Delete(scratch);
        m_metas.erase(m_metas.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CFragment::DeleteCFDs(uint32_t kindMask)
{
    for (size_t i = m_metas.size(); i-- > 0;) {
        CMeta& meta = *m_metas[i];
        if (!meta.MatchesMask(QV_CFDGROUP | QV_CFD))
            continue;
        // The top bit of a kind takes no part in the match: kind 0x80000004 goes for mask 4, and a
        // mask of the top bit alone deletes nothing.
        if ((FeatureKind(meta) & ~kKindTopBit & kindMask) == 0)
            continue;
        CreatedEntities scratch;
        meta.Delete(scratch);
        m_metas.erase(m_metas.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void CFragment::ExportCFDs(CCFDList& list)
{
    // Two passes, so the features of groups enter the list before the ones that stand alone,
    // whatever their order among the metas.
    for (const auto& pMeta : m_metas)
        if (pMeta->GetClass() == QV_CFDGROUP)
            static_cast<CCFDGroup&>(*pMeta).ExportFeatures(list);
    for (const auto& pMeta : m_metas)
        if (pMeta->GetClass() == QV_CFD)
            list.AddFromCFD(static_cast<const CCFD&>(*pMeta));
}

CLink* CFragment::FindLink(const CCenter* pAtomA, const CCenter* pAtomB) const
{
    if (!pAtomA || !pAtomB)
        return nullptr;
    return pAtomA->FindLinkTo(pAtomB);
}

CEntity* CFragment::FindEntity(const std::string& name) const
{
    const std::string upperName = ToUpper(name);
    // A backslash marks a full name, which atoms match by GetName; without one an atom matches by
    // its own name and the first such atom wins. The other lists compare plain names and are
    // searched when no atom fits, points first and metas last.
    const bool fullName = upperName.find('\\') != std::string::npos;
    for (const auto& pAtom : m_atoms) {
        if (fullName ? UpperEquals(pAtom->GetName(), upperName)
                     : UpperEquals(pAtom->m_name, upperName))
            return pAtom.get();
    }
    CEntity* pFound = FindByPlainName(m_points, upperName);
    if (!pFound)
        pFound = FindByPlainName(m_links, upperName);
    if (!pFound)
        pFound = FindByPlainName(m_constraints, upperName);
    if (!pFound)
        pFound = FindByPlainName(m_planes, upperName);
    if (!pFound)
        pFound = FindByPlainName(m_transitions, upperName);
    if (!pFound)
        pFound = FindByPlainName(m_metas, upperName);
    return pFound;
}

// Looks in the name set and not in the lists, so RebuildNameSet or RefreshNameSet has to come
// first. An empty name counts as used, so it is not taken for a free one.
bool CFragment::IsNameUsed(const std::string& name) const
{
    return name.empty() || m_usedNames.count(ToUpper(name)) != 0;
}

void CFragment::RebuildNameSet()
{
    m_usedNames.clear();
    FillNameSet(0);
}

void CFragment::FillNameSet(size_t room)
{
    m_usedNames.reserve(EntityCount() + room);
    // The key is taken by value because ForEachNameKey reuses its buffer, and the set needs a
    // string of its own to move in.
    ForEachNameKey([this](std::string key) { m_usedNames.add(std::move(key)); });
}

// Tells whether the set still matches the lists without building a second one. The number of
// additions must equal the entity count, and the weights of the current keys must sum to the set's
// fingerprint. A sum does not depend on order, so reordered lists still match.
bool CFragment::NameSetIsCurrent() const
{
    if (m_usedNames.additions() != EntityCount())
        return false;
    uint64_t fingerprint = 0;
    ForEachNameKey([&fingerprint](const std::string& key) {
        fingerprint += CNameSet::Weight(key);
    });
    return fingerprint == m_usedNames.fingerprint();
}

// Brings the set up to date and makes space for `room` more names. When it is current the names
// are read once and none is inserted, which spares the refill on repeated appends.
void CFragment::RefreshNameSet(size_t room)
{
    if (NameSetIsCurrent()) {
        m_usedNames.reserve(m_usedNames.size() + room);
        return;
    }
    m_usedNames.clear();
    FillNameSet(room);
}

void CFragment::RenameEntity(CEntity& entity, std::string name)
{
    // Noted before the erase: with a single name in the set, the erase empties it, and a test made
    // afterwards would skip adding the new name.
    const bool kept = !m_usedNames.empty();
    // Has to come before m_name changes, since NameKey works from the entity's present name.
    if (kept)
        (void)m_usedNames.erase(NameKey(entity));
    entity.m_name = std::move(name);
    if (kept)
        m_usedNames.add(NameKey(entity));
}

size_t CFragment::EntityCount() const
{
    return m_atoms.size() + m_links.size() + m_constraints.size() + m_points.size() +
           m_planes.size() + m_transitions.size() + m_metas.size();
}

// The form in which names enter and leave the set. Atoms use GetName, which can include their
// residue, so like-named atoms in different residues can be told apart; other entities use their
// plain name.
std::string CFragment::NameKey(const CEntity& entity)
{
    std::string key =
        entity.IsClass(QV_ATOM) ? static_cast<const CCenter&>(entity).GetName() : entity.m_name;
    MakeUpper(key);
    return key;
}

bool CFragment::HasResidues() const
{
    return std::any_of(m_metas.begin(), m_metas.end(),
                       [](const auto& pMeta) { return pMeta->MatchesMask(kResidueClasses); });
}

template <class TVisit> void CFragment::ForEachNameKey(TVisit visit) const
{
    // One key buffer for every name; and without residues among the metas
    // no atom has one, so an atom's key is its own name and its bonds need
    // not be read to find a residue (this pass runs on every append).
    std::string key;
    auto visitPlain = [&visit, &key](const CEntity& entity) {
        key = entity.m_name;
        MakeUpper(key);
        visit(static_cast<const std::string&>(key));
    };
    // Both branches must give the same key as NameKey, or erase in PurgeDeleted and RenameEntity
    // would look for names the set does not hold.
    if (HasResidues()) {
        for (const auto& pAtom : m_atoms)
            visit(NameKey(*pAtom));
    } else {
        for (const auto& pAtom : m_atoms)
            visitPlain(*pAtom);
    }
    auto visitList = [&visitPlain](const auto& list) {
        for (const auto& pEntity : list)
            visitPlain(*pEntity);
    };
    visitList(m_links);
    visitList(m_constraints);
    visitList(m_points);
    visitList(m_planes);
    visitList(m_transitions);
    visitList(m_metas);
}

void CFragment::NoteNewName(const CEntity& entity)
{
    // An empty set means none is kept. Adding to it would make it look kept while it held one name
    // out of many.
    if (!m_usedNames.empty())
        m_usedNames.add(NameKey(entity));
}

// Tries numbers upward until FindEntity finds no entity of that name, so it needs no name set but
// searches the lists at each try. With Ring1 and Ring2 present it gives Ring3 and leaves *pCounter
// at 4, which lets a run of calls go on from there instead of starting at 1.
std::string CFragment::NextDefaultName(uint64_t classWord, int tableIndex, int* pCounter) const
{
    const std::string prefix = DefaultNamePrefix(classWord, tableIndex);
    int number = pCounter ? *pCounter : 1;
    std::string name = prefix + std::to_string(number);
    while (FindEntity(name)) {
        ++number;
        name = prefix + std::to_string(number);
    }
    if (pCounter)
        *pCounter = number + 1;
    return name;
}

int CFragment::HighestNameNumber(const std::string& prefix) const
{
    // Names that do not fit count as -1 and leave the start value: C3, c7 and Cl9 give 7 for the
    // prefix "C", and no match at all gives 0.
    int highest = 0;
    auto scan = [&](const auto& list) {
        for (const auto& pEntity : list)
            highest = std::max(highest, NumberAfterPrefix(pEntity->m_name, prefix));
    };
    scan(m_atoms);
    scan(m_links);
    scan(m_constraints);
    scan(m_points);
    scan(m_planes);
    scan(m_transitions);
    scan(m_metas);
    return highest;
}

// The attachment bond is marked by its place alone, the front of m_links, and has to be a
// free-valence link. Code that reorders m_links therefore changes the attachment. `out` is emptied
// even when the answer is false.
bool CFragment::GetAttachmentName(std::string& out) const
{
    out.clear();
    if (m_links.empty() || !m_links.front()->IsFreeValenceLink())
        return false;
    out = m_links.front()->m_name;
    return true;
}

bool CFragment::SetAttachmentLink(const std::string& name)
{
    if (m_links.empty())
        return false;
    auto moveToFront = [this](size_t i) {
        // Rotating instead of swapping keeps the order of the other bonds: moving c in a, b, c, d
        // gives c, a, b, d.
        std::rotate(m_links.begin(), m_links.begin() + static_cast<std::ptrdiff_t>(i),
                    m_links.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    };
    if (!name.empty()) {
        const std::string upperName = ToUpper(name);
        for (size_t i = 0; i < m_links.size(); ++i) {
            if (m_links[i]->IsFreeValenceLink() && ToUpper(m_links[i]->m_name) == upperName) {
                moveToFront(i);
                return true;
            }
        }
    }
    // Reached when no name is given or none fits: the first free-valence link in the list is
    // taken, so true does not prove that the named one was found.
    for (size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i]->IsFreeValenceLink()) {
            moveToFront(i);
            return true;
        }
    }
    return false;
}

// Sends the front bond to the back and brings the next free-valence link forward. From f1, b, f2
// the rotation gives b, f2, f1 and the search makes it f2, b, f1; a second call brings f1 back. A
// lone free valence returns to the front itself.
bool CFragment::CycleAttachment()
{
    if (m_links.empty())
        return false;
    std::rotate(m_links.begin(), m_links.begin() + 1, m_links.end());
    return SetAttachmentLink(std::string());
}

int CFragment::CountConstraints() const
{
    return static_cast<int>(
        std::count_if(m_constraints.begin(), m_constraints.end(),
                      [](const auto& p) { return p->MatchesMask(kStaticConstraints); }));
}

int CFragment::CountDynamicConstraints() const
{
    return static_cast<int>(
        std::count_if(m_constraints.begin(), m_constraints.end(),
                      [](const auto& p) { return p->MatchesMask(kDynamicConstraints); }));
}

int CFragment::CountExtendedConstraints() const
{
    return static_cast<int>(
        std::count_if(m_constraints.begin(), m_constraints.end(),
                      [](const auto& p) { return p->MatchesMask(kExtendedConstraints); }));
}

int CFragment::CountDummyAtoms() const
{
    return static_cast<int>(std::count_if(m_atoms.begin(), m_atoms.end(), [](const auto& p) {
        // Centroids also carry element 0, so the element alone would count them as dummy atoms.
        return p->m_element == 0 && !p->IsCentroid();
    }));
}

double CFragment::GetMolecularWeight() const
{
    double weight = 0.0;
    for (const auto& pAtom : m_atoms)
        weight += g_colorTable.ElementMass(pAtom->m_element);
    return weight;
}

// Lists elements by atomic number, not in the usual carbon-first order, with a space after each
// entry: water gives "H=2 O=1 ". Dummy atoms and elements above 103 are left out.
std::string CFragment::GetFormula() const
{
    std::array<int, kLastFormulaElement + 1> counts{};
    for (const auto& pAtom : m_atoms) {
        if (pAtom->m_element >= 1 && pAtom->m_element <= kLastFormulaElement)
            ++counts[pAtom->m_element];
    }
    std::string formula;
    for (int element = 1; element <= kLastFormulaElement; ++element) {
        if (counts[element] > 0)
            formula +=
                g_colorTable.ElementSymbol(element) + "=" + std::to_string(counts[element]) + " ";
    }
    return formula;
}

int CFragment::MarkFreeValences()
{
    // The condition covers both tests, so any other atom has its mark reset to 0. Both atoms of a
    // hydrogen molecule are marked, since each has one single bond. The method returns the number
    // of atoms, not of marks.
    for (auto& pAtom : m_atoms)
        pAtom->m_freeValence = pAtom->m_element == 1 && HasOneSingleBondOnly(*pAtom) ? 1 : 0;
    return static_cast<int>(m_atoms.size());
}

int CFragment::PerceiveHybrids()
{
    for (auto& pAtom : m_atoms) {
        const bool terminalHydrogen = pAtom->m_element == 1 && HasOneSingleBondOnly(*pAtom);
        // A hydrogen at the end of one single bond gets 1 directly; a bridging or unbonded one
        // goes through PerceiveHybrid like other atoms.
        pAtom->m_hybrid = terminalHydrogen ? 1 : pAtom->PerceiveHybrid();
    }
    return static_cast<int>(m_atoms.size());
}

void CFragment::SetFragmentNumber(int number)
{
    for (auto& pAtom : m_atoms)
        pAtom->m_segment = number;
}

void CFragment::NumberAtoms()
{
    // The serial matches the list position until atoms are removed or reordered, so number again
    // after PurgeDeleted.
    for (size_t i = 0; i < m_atoms.size(); ++i)
        m_atoms[i]->m_serial = static_cast<int32_t>(i);
}

void CFragment::ClearAtomMarkers()
{
    for (auto& pAtom : m_atoms)
        pAtom->m_marker = 0;
}

// Answers 1 when there are no atoms or some fold is unset (negative), 2 when the folds are all 0,
// and 3 when at least one is positive. Folds 0, 0, 2 give 3, but 0, -1, 2 give 1.
int CFragment::FoldStatus() const
{
    CFoldTally tally;
    for (const auto& pAtom : m_atoms)
        tally.Note(*pAtom);
    for (const auto& pLink : m_links)
        tally.Note(*pLink);
    return tally.Status();
}

void CFragment::CFoldTally::Note(const CCenter& atom)
{
    // Set before the early return, so a fragment of dummy atoms alone still counts as having atoms
    // and can reach status 2.
    m_anyAtom = true;
    // Centroids and dummy atoms have no fold of their own.
    if (atom.IsCentroid() || atom.m_element == 0)
        return;
    m_anyUnset = m_anyUnset || atom.m_fold < 0;
    m_anyPositive = m_anyPositive || atom.m_fold > 0;
}

void CFragment::CFoldTally::Note(const CLink& link)
{
    m_anyUnset = m_anyUnset || link.m_fold < 0;
    m_anyPositive = m_anyPositive || link.m_fold > 0;
}

int CFragment::CFoldTally::Status() const
{
    // An unset fold outweighs positive ones, because the assignment is then incomplete.
    if (!m_anyAtom || m_anyUnset)
        return 1;
    return m_anyPositive ? 3 : 2;
}

// Puts atoms and bonds back to the unset value -1, which FoldStatus reports as 1 as soon as there
// is an ordinary atom.
void CFragment::ResetFolds()
{
    for (auto& pAtom : m_atoms)
        pAtom->m_fold = -1;
    for (auto& pLink : m_links)
        pLink->SetFold(-1);
}

namespace {

// Calls f on every entity of the fragment, list by list; answers whether any
// call answered true.
template <class TFunction> bool AnyOverEntities(CFragment& fragment, TFunction f)
{
    bool changed = false;
    auto overList = [&](auto& list) {
        for (auto& pEntity : list)
            changed = f(*pEntity) || changed;
    };
    overList(fragment.m_atoms);
    overList(fragment.m_links);
    overList(fragment.m_points);
    overList(fragment.m_planes);
    overList(fragment.m_constraints);
    overList(fragment.m_transitions);
    overList(fragment.m_metas);
    return changed;
}

} // namespace

bool CFragment::AddModelBits(uint32_t low, uint32_t high)
{
    return AnyOverEntities(*this, [=](CEntity& e) { return e.AddModelBits(low, high); });
}

bool CFragment::ClearModelBits(uint32_t low, uint32_t high)
{
    return AnyOverEntities(*this, [=](CEntity& e) { return e.ClearModelBits(low, high); });
}

bool CFragment::SetAllColors(uint32_t color)
{
    return AnyOverEntities(*this, [=](CEntity& e) { return e.SetColor(color); });
}

// Recomputes the frames of the bonds from their atoms, so it belongs after any step that moves
// atoms. Returns the number of bonds.
int CFragment::UpdateLinks()
{
    for (auto& pLink : m_links)
        pLink->UpdateFrame();
    return static_cast<int>(m_links.size());
}

void CFragment::ResetLinkLengths()
{
    for (auto& pLink : m_links)
        AdjustUnfilledValence(pLink.get(), nullptr, 0.0);
}

// Fills open valences with new hydrogens and returns how many were added. The new entities are
// handed back in `created` instead of going into the fragment's lists, so the caller passes them
// on, for instance to AdoptEntities. Atoms in `leftAlone` are skipped, and without useHybrids a
// hybrid of 0 is passed for each atom.
int CFragment::AddMissingFreeValences(CreatedEntities& created, bool useHybrids,
                                      CEntityArena* pArena,
                                      const std::vector<const CCenter*>& leftAlone)
{
    // Aromatic systems are counted as wholes before any atom is filled:
    // the hydrogens added change the bonds the count looks at.
    const CAromaticHydrogens aromatic(*this);
    // Turned into a set because the loop asks once per atom, and searching the vector each time
    // would be slow for long lists.
    const std::unordered_set<const CCenter*> skipped(leftAlone.begin(), leftAlone.end());
    int added = 0;
    for (const auto& pAtom : m_atoms)
        if (skipped.count(pAtom.get()) == 0)
            added += aromatic.Fill(*pAtom, created, useHybrids ? pAtom->m_hybrid : 0, pArena);
    return added;
}

void CFragment::RegularizeAtoms()
{
    for (const auto& pAtom : m_atoms)
        pAtom->PlaceHydrogens();
    // Double-bond frames take their plane from the neighbours just moved.
    UpdateLinks();
}
