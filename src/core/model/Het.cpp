#include "core/model/Het.h"

#include "core/model/Center.h"
#include "core/storage/Card.h"

namespace {

constexpr uint32_t kHetRecord = 0xBD000450;
constexpr uint8_t kAtomRefCode = 1;

} // namespace

CHet::CHet(std::string name, int8_t chain, int32_t residueNumber, std::string residueName,
           char insertionCode, std::string hetName)
    : CResidue(std::move(name), chain, residueNumber, std::move(residueName), insertionCode),
      m_hetName(std::move(hetName))
{
    m_class = QV_HET;
}

void CHet::Draw(uint32_t drawOptions, uint64_t displayWord)
{
    DrawRibbon(drawOptions, EffectiveModel(displayWord));
}

void CHet::DrawLabel(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}

std::unique_ptr<CMeta> CHet::Clone() const
{
    return std::make_unique<CHet>(*this);
}

bool CHet::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kHetRecord);
    card.PutString(m_name);
    card.PutString(m_hetName);
    card.PutShort(static_cast<int16_t>(m_parents.size()));
    for (const CEntity* pMember : m_parents)
        CEntity::PutRef(card, pMember);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

void CHet::Read(CCard& card, const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    card.GetString(m_name);
    card.GetString(m_hetName);
    int16_t count = 0;
    card.GetShort(count);
    for (int i = 0; i < count; ++i) {
        uint8_t code = 0;
        int32_t serial = 0;
        if (!card.GetEntityRef(code, serial))
            break;
        if (code == kAtomRefCode && serial >= 0 && static_cast<size_t>(serial) < atoms.size() &&
            atoms[serial])
            atoms[serial]->AddChild(this);
    }
    GetColorAndModel(card);
}

void CHet::DrawBonds(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}

void CHet::DrawRibbon(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    // TODO: draw stippled spheres at the non-hydrogen members through the
    // rendering context once the rendering area exists.
}

void CHet::DrawTrace(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}
