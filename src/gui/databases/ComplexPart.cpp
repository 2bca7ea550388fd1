#include "gui/databases/ComplexPart.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace {
bool IsAtom(const CEntity& entity)
{
    return (entity.GetClass() & QV_ATOM) != 0;
}

// The atoms bonded to an atom and the atoms it is a parent or child of.
template <class TVisit> void ForEachNeighbour(const CEntity& atom, TVisit visit)
{
    for (const CEntity* pChild : atom.Children()) {
        if (pChild->IsClass(QV_BOND)) {
            for (const CEntity* pEnd : pChild->Parents())
                if (pEnd != &atom)
                    visit(pEnd);
        } else if (IsAtom(*pChild)) {
            visit(pChild);
        }
    }
    for (const CEntity* pParent : atom.Parents())
        if (IsAtom(*pParent))
            visit(pParent);
}

// A character as MakeUpper folds it.
char FoldedUpper(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80)
        return static_cast<char>(std::toupper(byte));
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - ('a' - 'A')) : c;
}

// The n of a name "<prefix><n>" (any case, n without leading zeros), else 0.
int NameNumber(const std::string& name, const char* prefix)
{
    size_t length = 0;
    while (prefix[length] != '\0') {
        if (length >= name.size() || FoldedUpper(name[length]) != prefix[length])
            return 0;
        ++length;
    }
    if (name.size() == length || name.size() > length + 9 || name[length] == '0')
        return 0;
    int number = 0;
    for (size_t i = length; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Adds the numbers of an entity's names "BOND<n>" and "H<n>" as the used-name
// set files them (atoms by their full names, which a residue prefixes).
void NoteNameNumbers(const CEntity& entity, std::vector<int>& bonds, std::vector<int>& hydrogens)
{
    const char first = entity.m_name.empty() ? '\0' : entity.m_name[0];
    if (first != 'B' && first != 'b' && first != 'H' && first != 'h')
        return;
    // An atom's full name puts its residue's name and a backslash before its
    // own, which no number follows: only atoms outside residues can count.
    if (IsAtom(entity) && static_cast<const CCenter&>(entity).Residue() != nullptr)
        return;
    const std::string& key = entity.m_name;
    if (const int number = NameNumber(key, "BOND"))
        bonds.push_back(number);
    else if (const int number = NameNumber(key, "H"))
        hydrogens.push_back(number);
}

// Entities are read one after another from lists of pointers: asking for
// the fields of one a few places on early lets the reads overlap, where a
// large molecule's entities, far more than the caches hold, would otherwise
// each wait for memory in turn.
constexpr size_t kReadAhead = 8;

template <class TList> void ReadAhead(const TList& list, size_t i)
{
    if (i + kReadAhead >= list.size())
        return;
    const auto* pBytes = reinterpret_cast<const char*>(list[i + kReadAhead].get());
    for (size_t offset = 0; offset < sizeof(CEntity); offset += 64)
        __builtin_prefetch(pBytes + offset);
}

template <class TList>
void NoteListNumbers(const TList& list, std::vector<int>& bonds, std::vector<int>& hydrogens)
{
    for (size_t i = 0; i < list.size(); ++i) {
        ReadAhead(list, i);
        NoteNameNumbers(*list[i], bonds, hydrogens);
    }
}

// Names numbered as their entities were made come in order already; a
// number two entities' names share counts once.
void SortUnlessSorted(std::vector<int>& numbers)
{
    if (!std::is_sorted(numbers.begin(), numbers.end()))
        std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

void NoteFragmentNumbers(const CFragment& fragment, std::vector<int>& bonds,
                         std::vector<int>& hydrogens)
{
    NoteListNumbers(fragment.m_atoms, bonds, hydrogens);
    NoteListNumbers(fragment.m_links, bonds, hydrogens);
    NoteListNumbers(fragment.m_constraints, bonds, hydrogens);
    NoteListNumbers(fragment.m_points, bonds, hydrogens);
    NoteListNumbers(fragment.m_planes, bonds, hydrogens);
    NoteListNumbers(fragment.m_transitions, bonds, hydrogens);
    NoteListNumbers(fragment.m_metas, bonds, hydrogens);
    SortUnlessSorted(bonds);
    SortUnlessSorted(hydrogens);
}

// Hands out the numbers a deletion names new entities "<prefix><n>" with:
// from 1 upwards, those used in neither list (sorted, each number once).
class CUnusedNumbers
{
public:
    CUnusedNumbers(const std::vector<int>& used, const std::vector<int>& usedToo)
        : m_used(used), m_usedToo(usedToo)
    {}

    int Next()
    {
        while (PassRun(m_used, m_at) || PassRun(m_usedToo, m_atToo)) {
        }
        return m_counter++;
    }

private:
    // Moves the counter past the run of consecutive numbers of the list that
    // holds it, if the list holds it.  A large molecule's names are mostly
    // one run ("Bond1".."Bond9000"), passed in one step; the list is
    // searched from where the last search ended.
    bool PassRun(const std::vector<int>& list, size_t& at)
    {
        at = static_cast<size_t>(std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(at),
                                                  list.end(), m_counter) -
                                 list.begin());
        if (at == list.size() || list[at] != m_counter)
            return false;
        // In a run, a number less its place is the same for every member:
        // the last member is the last place where it still is.
        const int runKey = list[at] - static_cast<int>(at);
        size_t low = at;
        size_t high = list.size() - 1;
        while (low < high) {
            const size_t middle = low + (high - low + 1) / 2;
            if (list[middle] - static_cast<int>(middle) == runKey)
                low = middle;
            else
                high = middle - 1;
        }
        m_counter = list[low] + 1;
        at = low + 1;
        return true;
    }

    const std::vector<int>& m_used;
    const std::vector<int>& m_usedToo;
    size_t m_at = 0;
    size_t m_atToo = 0;
    int m_counter = 1;
};

bool ParentsCopied(const CEntity& entity, const CEntitySet& copied)
{
    return std::all_of(entity.Parents().begin(), entity.Parents().end(),
                       [&copied](const CEntity* pParent) { return copied.count(pParent) != 0; });
}

// Drops a copy's relations to what was left out, then points the rest at
// the copies.
void SettleRelations(CEntity& copy, const CEntitySet& copied, std::vector<CEntity*>& buffer)
{
    buffer.clear();
    for (CEntity* pChild : copy.Children())
        if (copied.count(pChild))
            buffer.push_back(pChild);
    if (buffer.size() != copy.NumberOfChildren())
        copy.RestoreChildren(buffer.data(), buffer.data() + buffer.size());
    buffer.clear();
    for (CEntity* pParent : copy.Parents())
        if (!copied.count(pParent))
            buffer.push_back(pParent);
    for (CEntity* pParent : buffer)
        copy.RemoveParent(pParent);
    copy.RemapLinks();
}

// The geometry's settings as CGeometry::Assign copies them, without entities.
void CopySettings(const CGeometry& from, CGeometry& to)
{
    to.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    to.Clear();
    to.m_calculations = from.m_calculations;
    to.m_reservedWord = from.m_reservedWord;
    to.m_atomResultsValid = from.m_atomResultsValid;
    to.m_energies = from.m_energies;
    to.m_name = from.m_name;
    to.m_currentSegment = from.m_currentSegment;
    to.m_numberOfSegments = from.m_numberOfSegments;
    to.m_reserved = from.m_reserved;
    to.m_hasFeatures = from.m_hasFeatures;
    to.m_modes = from.m_modes;
    to.m_rotatingSide.clear();
    to.m_pSelectedLink = nullptr;
    to.m_vibrationPhase = from.m_vibrationPhase;
    to.m_vibrationAmplitude = from.m_vibrationAmplitude;
    to.m_vibrationFrames = from.m_vibrationFrames;
    to.m_vibrationMode = from.m_vibrationMode;
    to.m_displayModel = from.m_displayModel;
    to.m_modified = from.m_modified;
    to.m_notes = from.m_notes;
    to.m_secondText = from.m_secondText;
    to.m_elementCounters = from.m_elementCounters;
    to.m_classCounters = from.m_classCounters;
    to.m_peptideCounters = from.m_peptideCounters;
    to.m_nucleotideCounters = from.m_nucleotideCounters;
    to.m_reservedText = from.m_reservedText;
    to.m_equilibrium = from.m_equilibrium;
    to.ClearCaches();
}

template <class TList> void IndexList(const TList& list, CEntitySet& out)
{
    out.reserve(list.size());
    for (const auto& pEntity : list)
        (void)out.insert(pEntity.get());
}

template <class TEntity>
TEntity* AddCopy(TEntity& entity, std::unique_ptr<TEntity> pCopy,
                 std::vector<std::unique_ptr<TEntity>>& list, std::vector<CEntity*>& copies)
{
    pCopy->m_pick = 0;
    entity.m_pCopy = pCopy.get();
    copies.push_back(pCopy.get());
    list.push_back(std::move(pCopy));
    return list.back().get();
}

// The positions of the source's bonds between two copied atoms, in order.
std::vector<int> LinksBetween(const CComplexIndex& index, const std::vector<int>& atoms,
                              const CEntitySet& copied)
{
    const CGeometry& from = index.Source().m_geometry;
    std::vector<int> links;
    for (int a : atoms)
        for (const CEntity* pChild : from.m_atoms[static_cast<size_t>(a)]->Children())
            if (pChild->IsClass(QV_BOND) && pChild->NumberOfParents() > 0 &&
                ParentsCopied(*pChild, copied))
                links.push_back(index.LinkPosition(pChild));
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    links.erase(std::remove(links.begin(), links.end(), -1), links.end());
    return links;
}

// Copies, in list order, every group whose parents are all copied, found
// among the groups without parents and the children of copied entities.
void CopyGroups(const CComplexIndex& index, const std::vector<CEntity*>& copiedSoFar,
                CEntitySet& copied, CGeometry& to, std::vector<CEntity*>& copies)
{
    const CGeometry& from = index.Source().m_geometry;
    std::vector<int> pending(index.ParentlessMetas().begin(), index.ParentlessMetas().end());
    auto addChildren = [&](const CEntity& entity) {
        for (const CEntity* pChild : entity.Children())
            if (const int position = index.MetaPosition(pChild); position >= 0)
                pending.push_back(position);
    };
    for (const CEntity* pCopy : copiedSoFar)
        addChildren(*pCopy);
    // A group whose parent group is found later is looked at again then, as
    // a child of that parent.
    std::vector<int> found;
    while (!pending.empty()) {
        const int position = pending.back();
        pending.pop_back();
        const CMeta& meta = *from.m_metas[static_cast<size_t>(position)];
        if (copied.count(&meta) || !ParentsCopied(meta, copied))
            continue;
        copied.insert(&meta);
        found.push_back(position);
        addChildren(meta);
    }
    std::sort(found.begin(), found.end());
    to.m_metas.reserve(found.size());
    for (int position : found) {
        CMeta& meta = *from.m_metas[static_cast<size_t>(position)];
        AddCopy<CMeta>(meta, meta.Clone(), to.m_metas, copies);
    }
}
} // namespace

CComplexIndex::CComplexIndex(const CMolecule& source) : m_source(source)
{
    const CGeometry& geometry = source.m_geometry;
    const auto& atoms = geometry.m_atoms;
    m_atoms.reserve(atoms.size());
    m_points.resize(3 * atoms.size());
    std::array<double, 6> bounds = {2e23, 2e23, 2e23, -2e23, -2e23, -2e23};
    for (size_t i = 0; i < atoms.size(); ++i) {
        ReadAhead(atoms, i);
        const CCenter& atom = *atoms[i];
        (void)m_atoms.insert(&atom);
        double p[3];
        atom.GetPosition(p);
        for (int axis = 0; axis < 3; ++axis) {
            m_points[3 * i + static_cast<size_t>(axis)] = p[axis];
            bounds[static_cast<size_t>(axis)] =
                std::min(bounds[static_cast<size_t>(axis)], p[axis]);
            bounds[3 + static_cast<size_t>(axis)] =
                std::max(bounds[3 + static_cast<size_t>(axis)], p[axis]);
        }
        NoteNameNumbers(atom, m_bondNumbers, m_hydrogenNumbers);
    }
    m_bounds = bounds;
    IndexList(geometry.m_links, m_links);
    const auto& metas = geometry.m_metas;
    m_metas.reserve(metas.size());
    for (size_t i = 0; i < metas.size(); ++i) {
        ReadAhead(metas, i);
        const CMeta& meta = *metas[i];
        (void)m_metas.insert(&meta);
        if (meta.NumberOfParents() == 0)
            m_parentlessMetas.push_back(static_cast<int>(i));
        NoteNameNumbers(meta, m_bondNumbers, m_hydrogenNumbers);
    }
}

void CComplexIndex::NoteNumbers() const
{
    if (m_numbersNoted)
        return;
    const CGeometry& geometry = m_source.m_geometry;
    NoteListNumbers(geometry.m_links, m_bondNumbers, m_hydrogenNumbers);
    NoteListNumbers(geometry.m_constraints, m_bondNumbers, m_hydrogenNumbers);
    NoteListNumbers(geometry.m_points, m_bondNumbers, m_hydrogenNumbers);
    NoteListNumbers(geometry.m_planes, m_bondNumbers, m_hydrogenNumbers);
    NoteListNumbers(geometry.m_transitions, m_bondNumbers, m_hydrogenNumbers);
    SortUnlessSorted(m_bondNumbers);
    SortUnlessSorted(m_hydrogenNumbers);
    m_numbersNoted = true;
}

const std::vector<int>& CComplexIndex::BondNumbers() const
{
    NoteNumbers();
    return m_bondNumbers;
}

const std::vector<int>& CComplexIndex::HydrogenNumbers() const
{
    NoteNumbers();
    return m_hydrogenNumbers;
}

void WithTwoBondShell(CEntitySet& atoms)
{
    std::vector<const CEntity*> frontier(atoms.begin(), atoms.end());
    std::vector<const CEntity*> next;
    for (int step = 0; step < 2; ++step) {
        next.clear();
        for (const CEntity* pAtom : frontier)
            ForEachNeighbour(*pAtom, [&](const CEntity* pNeighbour) {
                if (atoms.insert(pNeighbour).second)
                    next.push_back(pNeighbour);
            });
        frontier.swap(next);
    }
}

CComplexPart CopyComplexPart(const CComplexIndex& index, CEntitySet& atoms, CMolecule& target)
{
    const CGeometry& from = index.Source().m_geometry;
    CGeometry& to = target.m_geometry;
    CopySettings(from, to);
    CComplexPart part;
    part.pIndex = &index;

    std::vector<int> atomPositions;
    atomPositions.reserve(atoms.size());
    for (const CEntity* pAtom : atoms)
        if (const int position = index.AtomPosition(pAtom); position >= 0)
            atomPositions.push_back(position);
    std::sort(atomPositions.begin(), atomPositions.end());
    std::vector<CEntity*> copies;
    copies.reserve(3 * atomPositions.size());
    CEntitySet& copied = atoms;
    copied.clear();
    to.m_atoms.reserve(atomPositions.size());
    for (int a : atomPositions) {
        CCenter& atom = *from.m_atoms[static_cast<size_t>(a)];
        AddCopy(atom, std::make_unique<CCenter>(atom), to.m_atoms, copies)->m_serial = a;
        copied.insert(&atom);
    }
    const std::vector<int> linkPositions = LinksBetween(index, atomPositions, copied);
    to.m_links.reserve(linkPositions.size());
    for (int l : linkPositions) {
        CLink& link = *from.m_links[static_cast<size_t>(l)];
        AddCopy(link, std::make_unique<CLink>(link), to.m_links, copies);
        copied.insert(&link);
    }
    CopyGroups(index, std::vector<CEntity*>(copies), copied, to, copies);

    // Kept copies can refer to the source only through copies.
    std::vector<CEntity*> buffer;
    for (CEntity* pCopy : copies)
        SettleRelations(*pCopy, copied, buffer);
    if (from.m_pSelectedLink != nullptr && copied.count(from.m_pSelectedLink))
        to.m_pSelectedLink = static_cast<CLink*>(from.m_pSelectedLink->m_pCopy);
    (void)target.UpdateCentre();

    if (to.m_atoms.size() < from.m_atoms.size() || to.m_links.size() < from.m_links.size())
        part.leftOut |= kPurgedStructure;
    if (to.m_metas.size() < from.m_metas.size())
        part.leftOut |= kPurgedMetas;
    if (!from.m_constraints.empty())
        part.leftOut |= kPurgedConstraints;
    if (!from.m_points.empty())
        part.leftOut |= kPurgedPoints;
    if (!from.m_planes.empty())
        part.leftOut |= kPurgedPlanes;
    if (!from.m_transitions.empty())
        part.leftOut |= kPurgedTransitions;
    return part;
}

void DeletePartUnpicked(CMolecule& molecule, const CComplexPart* pPart)
{
    CGeometry& geometry = molecule.m_geometry;
    if (geometry.m_pSelectedLink != nullptr && geometry.m_pSelectedLink->m_pick == 0)
        (void)geometry.SetSelectedLink(nullptr);
    geometry.m_rotatingSide.clear();
    // The deletion names its new free valences and their bonds by the first
    // numbers unused among the names present; a part names them again among
    // the whole source's names too.
    std::vector<int> bondNumbers;
    std::vector<int> hydrogenNumbers;
    CEntitySet before;
    if (pPart != nullptr) {
        NoteFragmentNumbers(geometry, bondNumbers, hydrogenNumbers);
        for (const auto& pAtom : geometry.m_atoms)
            before.insert(pAtom.get());
        for (const auto& pLink : geometry.m_links)
            before.insert(pLink.get());
    }
    uint64_t changes = geometry.DeleteUnpicked();
    if (pPart != nullptr) {
        std::vector<CEntity*> newBonds;
        std::vector<CEntity*> newHydrogens;
        for (const auto& pLink : geometry.m_links)
            if (!before.count(pLink.get()))
                newBonds.push_back(pLink.get());
        for (const auto& pAtom : geometry.m_atoms)
            if (!before.count(pAtom.get()) && pAtom->m_element == 1)
                newHydrogens.push_back(pAtom.get());
        // The source's names are looked at only when there is something to name.
        if (!newBonds.empty()) {
            CUnusedNumbers bonds(bondNumbers, pPart->pIndex->BondNumbers());
            for (CEntity* pLink : newBonds)
                pLink->m_name = "Bond" + std::to_string(bonds.Next());
        }
        if (!newHydrogens.empty()) {
            CUnusedNumbers hydrogens(hydrogenNumbers, pPart->pIndex->HydrogenNumbers());
            for (CEntity* pAtom : newHydrogens)
                pAtom->m_name = "H" + std::to_string(hydrogens.Next());
        }
        changes |= pPart->leftOut;
    }
    (void)geometry.UpdateRotatingSide();
    molecule.UpdateView();
    molecule.m_modified |= static_cast<uint32_t>(changes);
    molecule.Changed(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
}
