#include "core/model/EntityName.h"

#include "core/model/EntityArena.h"

#include <limits>
#include <ostream>
#include <stdexcept>

// The inline form and the block pointer tell each other apart by byte 0's
// low bit, which is the pointer's lowest byte on a little-endian machine only.
#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
#endif

void CEntityName::SetText(std::string_view text)
{
    if (text.size() <= kInlineChars) {
        SetEmpty();
        m_bytes[0] = static_cast<unsigned char>(2 * text.size() + 1);
        // An empty view may hold no address at all.
        if (!text.empty())
            std::memcpy(m_bytes + 1, text.data(), text.size());
        return;
    }
    if (text.size() >= std::numeric_limits<uint32_t>::max())
        throw std::length_error("CEntityName");
    // Arena and heap room alike are at least 8-byte aligned: the pointer is even.
    auto* pBlock = static_cast<CBlock*>(
        CEntityArena::AllocateInScope(sizeof(CBlock) + text.size() + 1));
    pBlock->length = static_cast<uint32_t>(text.size());
    char* pText = reinterpret_cast<char*>(pBlock + 1);
    std::memcpy(pText, text.data(), text.size());
    pText[text.size()] = '\0';
    std::memcpy(m_bytes, &pBlock, sizeof pBlock);
}

void CEntityName::FreeBlock() noexcept
{
    if (!IsInline())
        CEntityArena::Free(Block());
}

std::size_t CEntityName::BlockRoom() const
{
    return IsInline() ? 0 : CEntityArena::RoomOf(Block());
}

bool CEntityName::BlockInArena() const
{
    return !IsInline() && CEntityArena::IsInBlock(Block());
}

void CEntityName::Assign(std::string_view text)
{
    // The text may lie in this name (a part of itself): it is set before the
    // old block goes.
    CEntityName replacement(text);
    *this = std::move(replacement);
}

CEntityName& CEntityName::operator+=(std::string_view text)
{
    std::string joined = str();
    joined.append(text.data(), text.size());
    Assign(joined);
    return *this;
}

std::ostream& operator<<(std::ostream& out, const CEntityName& name)
{
    return out << name.view();
}
