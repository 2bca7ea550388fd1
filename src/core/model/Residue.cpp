/*
 * Implements what concrete residue classes share: deletion, the display model, the common part of
 * the stored record and the search for an adjoining residue. The members of a residue are its
 * m_parents, and the residue is in turn one of their children, so Delete has to undo both
 * directions. Loading takes two calls on the same card: ReadResidueHeader, then ReadResidueBody,
 * which carries on where the first stopped. WriteResidueRecord puts the fields in that same order.
 */
#include "core/model/Residue.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Card.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

#include <algorithm>

namespace {

constexpr const char* kAssertSource = "VUZovu/Residue";
constexpr uint8_t kAtomRefCode = 1;
constexpr int kLastChain = 26;
constexpr int kLastSecondaryStructure = 3;
constexpr int kHydrogen = 1;

// The atom a reference names in `atoms`, or null.
CCenter* ResolveAtom(uint8_t code, int32_t serial,
                     const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    // With 10 atoms, serials 0 to 9 are in range and 10 gives null. ReadResidueBody treats null as
    // a failure for a member but accepts it for a backbone atom.
    if (code != kAtomRefCode || serial < 0 || static_cast<size_t>(serial) >= atoms.size())
        return nullptr;
    return atoms[serial].get(); // null where the atom's own record was unreadable
}

} // namespace

CResidue::CResidue(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
                   char insertionCode)
    : CMeta(std::move(name), 0), m_residueNumber(residueNumber), m_insertionCode(insertionCode),
      m_chain(chain), m_residueName(std::move(residueName))
{
    m_class = QV_RESIDUE;
}

void CResidue::Delete(CreatedEntities& created)
{
    // A member or child whose own deletion leads back here finds the flag set and returns at once,
    // so the calls cannot recurse without end.
    if (m_deleting)
        return;
    m_deleting = true;

    // A deletion that started at a member atom only detaches the residue.
    const std::vector<CEntity*> members = m_parents.ToVector();
    bool startedAtMember = false;
    // The loop runs over a copy and removes the residue from all members before any is deleted, so
    // their deletion no longer meets it as a child.
    for (CEntity* pMember : members) {
        startedAtMember = startedAtMember || pMember->IsDeleting();
        pMember->RemoveChild(this);
    }
    m_parents.clear();
    if (!startedAtMember) {
        for (CEntity* pMember : members) {
            // No member was being deleted when the loop began, so this holds back one whose
            // deletion was started by that of an earlier member.
            if (!pMember->IsDeleting())
                pMember->Delete(created);
        }
    }

    // The front is fetched anew on each pass because one deletion may remove several children. A
    // pass that removes none would repeat without end, which is what the assertion reports.
    while (!m_children.empty()) {
        const size_t numberOfChildren = m_children.size();
        m_children.front()->Delete(created);
        if (numberOfChildren <= m_children.size())
            FailAssertion(kAssertSource, __LINE__, "numberOfChildren > NumberOfChildren()");
    }
}

bool CResidue::SetModel(uint64_t model)
{
    bool changed = CEntity::SetModel(model);
    for (CEntity* pMember : m_parents) {
        // The call stands left of the || so that it still runs once changed is true; the other way
        // round, the first change would stop the update of later members.
        changed = pMember->SetModel(model) || changed;
        if (!pMember->IsClass(QV_ATOM))
            continue;
        std::vector<CLink*> links;
        static_cast<CCenter*>(pMember)->GetLinks(links);
        for (CLink* pLink : links)
            changed = pLink->SetModel(model) || changed;
    }
    return changed;
}

CCenter* CResidue::AtomAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_parents.size())
        return nullptr;
    CEntity* pMember = m_parents[index];
    return pMember->IsClass(QV_ATOM) ? static_cast<CCenter*>(pMember) : nullptr;
}

bool CResidue::WriteResidueRecord(CStream& stream, uint32_t recordId, int16_t residueCode,
                                  const std::vector<const CCenter*>& backbone) const
{
    CCard card;
    card.BeginRecord(recordId);
    card.PutString(m_name);
    card.PutShort(m_chain);
    card.PutString(m_residueName);
    card.PutShort(static_cast<int16_t>(m_secondaryStructure));
    card.PutInt(m_residueNumber);
    card.PutShort(residueCode);
    PutParentRefs(card);
    // No count is written for these references, so the reader must be given a vector with the same
    // number of slots.
    for (const CCenter* pAtom : backbone)
        CEntity::PutRef(card, pAtom);
    // The tail is written whole or left out, since the reader goes by position: an insertion code
    // alone still brings a zero colour and model with it.
    if (m_color != 0 || m_model != 0 || m_insertionCode != 0) {
        card.PutUInt(m_color);
        card.PutInt64(m_model);
        card.PutByte(static_cast<uint8_t>(m_insertionCode));
    }
    return card.WriteRecord(&stream);
}

bool CResidue::ReadResidueBody(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms,
                               std::vector<CCenter*>& backbone)
{
    int16_t residueCode = 0; // derived from the residue name again
    int16_t count = 0;
    if (!card.GetShort(residueCode) || !card.GetShort(count) || count < 0)
        return false;
    // Every member is resolved before any is joined, so a damaged record
    // leaves no atom pointing at a residue that is thrown away.
    std::vector<CCenter*> members;
    uint8_t code = 0;
    int32_t serial = 0;
    for (int i = 0; i < count; ++i) {
        if (!card.GetEntityRef(code, serial))
            return false;
        if (code != kAtomRefCode)
            continue; // only atoms become members
        CCenter* pAtom = ResolveAtom(code, serial, atoms);
        if (!pAtom)
            return false;
        members.push_back(pAtom);
    }
    // The caller sets the size of backbone, and with it how many references are read. On a false
    // return the earlier slots have already been overwritten.
    for (CCenter*& pBackbone : backbone) {
        if (!card.GetEntityRef(code, serial))
            return false;
        pBackbone = ResolveAtom(code, serial, atoms);
    }
    for (CCenter* pAtom : members)
        pAtom->AddChild(this);
    uint32_t color = 0;
    uint64_t model = 0;
    uint8_t insertionCode = 0;
    // The locals are stored together, so a tail that breaks off after the colour changes none of
    // the three fields, and the record still counts as read.
    if (card.GetUInt(color) && card.GetInt64(model) && card.GetByte(insertionCode)) {
        m_color = color;
        m_model = model;
        m_insertionCode = static_cast<char>(insertionCode);
    }
    return true;
}

void CResidue::RemapBackbone(CCenter*& pAtom)
{
    // The atoms must have been copied first, with m_pCopy set; an atom whose m_pCopy is null turns
    // the caller's pointer into null.
    if (pAtom)
        pAtom = static_cast<CCenter*>(pAtom->m_pCopy);
}

CResidue* CResidue::ResidueThroughNeighbours(const CCenter* pAtom, uint64_t residueClass,
                                             std::initializer_list<const CCenter*> skip,
                                             bool skipHydrogens) const
{
    // On a long chain each object read is likely a cache miss: this residue
    // and the skipped atoms are known by address, so they are not read.
    for (const CEntity* pBond : pAtom->Children()) {
        if (pBond == this || !pBond->IsClass(QV_BOND))
            continue;
        const CCenter* pNeighbour = static_cast<const CLink*>(pBond)->OtherAtom(pAtom);
        if (!pNeighbour || std::find(skip.begin(), skip.end(), pNeighbour) != skip.end())
            continue;
        if (skipHydrogens && pNeighbour->AtomicNumber() == kHydrogen)
            continue;
        for (CEntity* pChild : pNeighbour->Children()) {
            // A neighbour that belongs to this residue alone gives no match, and the search moves
            // on to the next bond.
            if (pChild != this && pChild->IsClass(residueClass))
                return static_cast<CResidue*>(pChild);
        }
    }
    return nullptr;
}

std::string ResidueNameKey(const std::string& residueName)
{
    return ToUpper(residueName);
}

bool ReadResidueHeader(CCard& card, CResidueHeader& header)
{
    int16_t chain = 0;
    int16_t secondaryStructure = 0;
    // Each read stands left of the &&, so the later fields are still attempted after a failure.
    bool complete = card.GetString(header.name);
    complete = card.GetShort(chain) && complete;
    complete = card.GetString(header.residueName) && complete;
    complete = card.GetShort(secondaryStructure) && complete;
    complete = card.GetInt(header.residueNumber) && complete;
    // The range is tested on the 16-bit value, before narrowing: 257 would become chain 1 as an
    // int8_t, but here it becomes 0. A replaced value does not make the result false.
    header.chain = chain >= 0 && chain <= kLastChain ? static_cast<int8_t>(chain) : 0;
    header.secondaryStructure =
        secondaryStructure >= 0 && secondaryStructure <= kLastSecondaryStructure
            ? secondaryStructure
            : 0;
    return complete;
}
