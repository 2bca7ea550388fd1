/*
 * Keeps the substituent fragments that may replace one marked atom, and turns them into and out of
 * a single record. Adding a fragment stores a copy of its own, and m_current is the index that
 * GetSubstituent falls back to for -1. Write packs each fragment as a byte count followed by a
 * whole stream built in memory. ReadRecord walks the same layout and hands each block to
 * CFragment::ReadStream with nesting + 1, which bounds points inside substituents. Null entries
 * hold their place in the list and travel as a zero length, so indices survive a round trip.
 */
#include "core/model/SuperCenter.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/ModelHelpers.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <utility>

namespace {
constexpr uint32_t kSuperCenterRecord = 0xBD000340;
constexpr uint8_t kAtomRefCode = 1;

// One substituent as a complete fragment stream in memory; false when it
// could not be written.
bool WriteSubstituent(CFragment& substituent, CCard& card)
{
    // The stream goes to memory first because its byte count has to stand before the bytes;
    // ReadRecord needs that count to find the next substituent.
    CStream memory;
    if (!memory.OpenMemory() || !substituent.WriteStream(memory))
        return false;
    const int32_t size = memory.GetSize();
    card.PutInt(size);
    card.PutBytes(memory.GetData(), size);
    return true;
}
// Labels of older records may hold Latin-1 bytes (the superscript digits of
// the hybridisation families); valid UTF-8 is kept as it is.
bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int follow = 0;
        if (lead < 0x80)
            follow = 0;
        else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
            follow = 1;
        else if ((lead & 0xF0) == 0xE0)
            follow = 2;
        else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
            follow = 3;
        else
            return false;
        // The last follow byte sits at i + follow, so that index must lie inside the text: in a
        // 3-byte text ending in 0xC3, i = 2 and follow = 1 give 3 >= 3, a sequence cut short.
        if (i + static_cast<size_t>(follow) >= text.size() && follow > 0)
            return false;
        for (int k = 1; k <= follow; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += static_cast<size_t>(follow) + 1;
    }
    return true;
}

std::string Latin1ToUtf8(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Bytes from 0x80 up become two: 0xB2 gives 0xC0 | 2 = 0xC2 and 0x80 | 0x32 = 0xB2.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}
} // namespace

CSuperCenter::CSuperCenter(std::string name, std::string label, int32_t pick)
    : CMeta(std::move(name), pick), m_label(std::move(label))
{
    m_class = QV_SUPERCENTER;
}

CSuperCenter::CSuperCenter(const CSuperCenter& other)
    : CMeta(other), m_label(other.m_label), m_current(other.m_current)
{
    // Null entries are copied as null, so that m_current still means the same position.
    for (const auto& pSubstituent : other.m_substituents) {
        std::unique_ptr<CFragment> pCopy;
        if (pSubstituent) {
            pCopy = std::make_unique<CFragment>();
            pCopy->Assign(*pSubstituent);
        }
        m_substituents.push_back(std::move(pCopy));
    }
}

CSuperCenter::~CSuperCenter() = default;

CCenter* CSuperCenter::Atom() const
{
    if (NumberOfParents() == 0)
        return nullptr;
    CEntity* pParent = FirstParent();
    return pParent->IsClass(QV_ATOM) ? static_cast<CCenter*>(pParent) : nullptr;
}

CFragment* CSuperCenter::GetSubstituent(int index) const
{
    // When nothing is chosen m_current is itself -1, and the range test below turns that into
    // null.
    if (index == -1)
        index = m_current;
    if (index < 0 || index >= Count())
        return nullptr;
    return m_substituents[static_cast<size_t>(index)].get();
}

void CSuperCenter::SetCurrent(int index)
{
    m_current = index >= 0 && index < Count() ? index : -1;
}

int CSuperCenter::AddSubstituent(const CFragment& fragment)
{
    auto pCopy = std::make_unique<CFragment>();
    pCopy->Assign(fragment);
    if (!pCopy->SetAttachmentLink(std::string()))
        return -2;
    m_substituents.push_back(std::move(pCopy));
    return Count() - 1;
}

void CSuperCenter::RemoveSubstituent(int index)
{
    const int count = Count();
    if (index < 0 || index >= count)
        return;
    // Must run before the erase, since it tests the old count. With 2 chosen, removing 0 gives 1,
    // the same substituent; with 0 chosen, removing 0 leaves 0, now the next one, unless it was
    // the last one left, which gives -1.
    if (m_current != -1 && index <= m_current) {
        if (m_current > 0)
            --m_current;
        else if (count == 1)
            m_current = -1;
    }
    m_substituents.erase(m_substituents.begin() + index);
}

void CSuperCenter::DeleteSubstituents()
{
    m_substituents.clear();
}

void CSuperCenter::Delete(CreatedEntities& created)
{
    if (CCenter* pAtom = Atom(); pAtom && pAtom->IsHydrogen())
        pAtom->m_freeValence = 1;
    CMeta::Delete(created);
}

void CSuperCenter::DrawLabel(uint32_t /*drawOptions*/, uint64_t /*displayWord*/) {}

std::unique_ptr<CMeta> CSuperCenter::Clone() const
{
    return std::make_unique<CSuperCenter>(*this);
}

bool CSuperCenter::Write(CStream& stream) const
{
    // Skipping the point counts as success, so the caller does not take it for a failed write.
    if (NumberOfParents() != 1 || !Atom())
        return true;
    CCard card;
    card.BeginRecord(kSuperCenterRecord);
    card.PutString(m_name);
    card.PutString(m_label);
    CEntity::PutRef(card, FirstParent());
    card.PutInt(static_cast<int32_t>(m_substituents.size()));
    for (const auto& pSubstituent : m_substituents) {
        if (!pSubstituent)
            card.PutInt(0);
        else if (!WriteSubstituent(*pSubstituent, card))
            return false;
    }
    // The two values are written together or not at all; ReadRecord starts both at 0, which is
    // what their absence stands for.
    if (m_color != 0 || m_model != 0) {
        card.PutUInt(m_color);
        card.PutInt64(m_model);
    }
    return card.WriteRecord(&stream);
}

std::unique_ptr<CSuperCenter> CSuperCenter::ReadRecord(CCard& card, const EntityResolver& resolve,
                                                       CMsgStack& messages, int nesting)
{
    std::string name;
    std::string label;
    card.GetString(name);
    card.GetString(label);
    if (!IsUtf8(label))
        label = Latin1ToUtf8(label);
    auto pPoint = std::make_unique<CSuperCenter>(name, label, 0);
    uint8_t code = 0;
    int32_t serial = 0;
    if (!card.GetEntityRef(code, serial))
        return pPoint;
    CEntity* pAtom = code == kAtomRefCode ? resolve(code, serial) : nullptr;
    // A reference that does not lead to an atom leaves the point without a parent, but its
    // substituents are still read.
    if (pAtom && pAtom->IsClass(QV_ATOM))
        pAtom->AddChild(pPoint.get());

    const std::string where = "attachment point \"" + Clip(name) + "\": ";
    int32_t count = 0;
    card.GetInt(count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        if (!card.GetInt(length))
            break;
        // Checked before the buffer is made: a negative length would turn into a huge size_t, and
        // one past the record would allocate for bytes that are not there.
        if (length < 0 || length > card.RemainingBytes()) {
            messages.Add(kMsgWarning,
                         where + "substituent " + std::to_string(i + 1) + " of " +
                             std::to_string(length) + " bytes does not fit in the record",
                         __FILE__, __LINE__);
            break;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        if (length > 0)
            (void)card.GetBytes(bytes.data(), length); // fits: checked above
        // By now the bytes are consumed, so the card stands at the next length even when this
        // substituent is dropped.
        if (length > 0 && nesting >= kMaxNesting)
            messages.Add(kMsgWarning, where + "substituents nested too deeply are not read",
                         __FILE__, __LINE__);
        if (length == 0 || nesting >= kMaxNesting) {
            pPoint->m_substituents.push_back(nullptr);
            continue;
        }
        CStream nested;
        auto pSubstituent = std::make_unique<CFragment>();
        // The fragment is added whatever the read answers, so a failed one still keeps its index.
        if (nested.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(length))) {
            uint64_t scratchMask = 0;
            CMsgStack scratchMessages; // the nested read's own messages are dropped
            (void)pSubstituent->ReadStream(nested, scratchMask, scratchMessages, nesting + 1);
        }
        pPoint->m_substituents.push_back(std::move(pSubstituent));
    }
    uint32_t color = 0;
    uint64_t model = 0;
    card.GetUInt(color);
    card.GetInt64(model);
    pPoint->SetColor(color);
    pPoint->SetModelWord(model);
    return pPoint;
}
