#include "core/model/HydrogenBond.h"

#include "core/model/Center.h"
#include "core/storage/Card.h"
#include "util/VectorMath.h"

namespace {

constexpr uint32_t kHydrogenBondRecord = 0xBD000330;

CEntity* ParentAt(const std::vector<CEntity*>& parents, size_t i)
{
    return i < parents.size() ? parents[i] : nullptr;
}

CCenter* AsAtom(CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_ATOM) ? static_cast<CCenter*>(pEntity) : nullptr;
}

} // namespace

CHydrogenBond::CHydrogenBond(std::string name, CCenter* pAtomA, CCenter* pAtomB, int32_t pick)
    : CMeta(std::move(name), pick)
{
    m_class = QV_HBOND;
    if (pAtomA)
        pAtomA->AddChild(this);
    if (pAtomB)
        pAtomB->AddChild(this);
}

double CHydrogenBond::GetLength() const
{
    if (m_parents.size() < 2)
        return 0.0;
    double first[3];
    double second[3];
    m_parents[0]->GetPosition(first);
    m_parents[1]->GetPosition(second);
    return distance3d(first, second);
}

CCenter* CHydrogenBond::GetHydrogen() const
{
    CCenter* pFirst = AsAtom(ParentAt(m_parents, 0));
    CCenter* pSecond = AsAtom(ParentAt(m_parents, 1));
    if (!pFirst || !pSecond)
        return nullptr;
    if (pFirst->IsHydrogen())
        return pFirst;
    return pSecond->IsHydrogen() ? pSecond : nullptr;
}

CCenter* CHydrogenBond::GetPartner() const
{
    CCenter* pFirst = AsAtom(ParentAt(m_parents, 0));
    CCenter* pSecond = AsAtom(ParentAt(m_parents, 1));
    if (!pFirst || !pSecond)
        return nullptr;
    if (pFirst->IsHydrogen())
        return pSecond;
    return pSecond->IsHydrogen() ? pFirst : nullptr;
}

void CHydrogenBond::Draw(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    // TODO: draw the dashed line between the two ends through the rendering
    // context once the rendering area exists.
}

void CHydrogenBond::DrawLabel(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (!IsLabelShown(displayWord))
        return;
    // TODO: draw m_name at the bond's middle through the rendering context
    // once the rendering area exists.
}

std::unique_ptr<CMeta> CHydrogenBond::Clone() const
{
    return std::make_unique<CHydrogenBond>(*this);
}

bool CHydrogenBond::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kHydrogenBondRecord);
    card.PutString(m_name);
    CEntity::PutRef(card, ParentAt(m_parents, 0));
    CEntity::PutRef(card, ParentAt(m_parents, 1));
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}
