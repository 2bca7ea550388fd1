#include "core/model/CFDGroup.h"

#include "core/model/Center.h"
#include "core/storage/Card.h"

namespace {

constexpr uint32_t kFeatureGroupRecord = 0xBD000441;
constexpr uint8_t kAtomRefCode = 1;
constexpr uint8_t kRingRefCode = 129;

template <class TEntity>
TEntity* EntityAt(const std::vector<std::unique_ptr<TEntity>>& list, int32_t serial)
{
    return serial >= 0 && static_cast<size_t>(serial) < list.size() ? list[serial].get() : nullptr;
}

} // namespace

CCFDGroup::CCFDGroup(std::string name, uint32_t kind, std::string label, int32_t attribute)
    : CMeta(std::move(name), 0), m_kind(kind), m_attribute(attribute), m_label(std::move(label))
{
    m_class = QV_CFDGROUP;
}

void CCFDGroup::Draw(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    // TODO: draw the feature sphere through the rendering context once the
    // rendering area exists.
}

std::unique_ptr<CMeta> CCFDGroup::Clone() const
{
    return std::make_unique<CCFDGroup>(*this);
}

bool CCFDGroup::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kFeatureGroupRecord);
    card.PutString(m_name);
    card.PutUInt(m_kind);
    card.PutInt(m_attribute);
    card.PutDouble(m_radius);
    card.PutDouble(m_secondReal);
    card.PutInt(m_similarityState);
    card.PutInt(m_alignState);
    card.PutString(m_label);
    PutParentRefs(card);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

void CCFDGroup::Read(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms,
                     const std::vector<std::unique_ptr<CMeta>>& metas)
{
    card.GetString(m_name);
    card.GetUInt(m_kind);
    card.GetInt(m_attribute);
    card.GetDouble(m_radius);
    card.GetDouble(m_secondReal);
    card.GetInt(m_similarityState);
    card.GetInt(m_alignState);
    card.GetString(m_label);
    int16_t count = 0;
    card.GetShort(count);
    for (int i = 0; i < count; ++i) {
        uint8_t code = 0;
        int32_t serial = 0;
        if (!card.GetEntityRef(code, serial))
            break;
        CEntity* pMember = nullptr;
        if (code == kAtomRefCode) {
            pMember = EntityAt(atoms, serial);
        } else if (code == kRingRefCode) {
            CMeta* pMeta = EntityAt(metas, serial);
            pMember = pMeta && pMeta->IsClass(QV_CYCLE) ? pMeta : nullptr;
        } else {
            return; // any other reference ends the record
        }
        if (pMember)
            pMember->AddChild(this);
    }
    GetColorAndModel(card);
}
