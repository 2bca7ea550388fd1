#pragma once

#include "core/model/Entity.h"
#include "core/model/HitTest.h"

#include <memory>
#include <vector>

// Builds a pick buffer as the 3-D view fills it: the header, then selection
// records back to back.
class CPickBufferBuilder
{
public:
    CPickBufferBuilder() { Header(10, 20, 300, 400, 0); }

    void Header(uint32_t y, uint32_t x, uint32_t height, uint32_t width, uint32_t flags)
    {
        Buffer()[0] = y;
        Buffer()[1] = x;
        Buffer()[2] = height;
        Buffer()[3] = width;
        Buffer()[4] = flags;
    }

    // A record with the given names and minimum depth; answers its offset.
    size_t Record(const std::vector<uint32_t>& names, uint32_t depth)
    {
        const size_t start = m_offset;
        Buffer()[m_offset++] = static_cast<uint32_t>(names.size());
        Buffer()[m_offset++] = depth;
        Buffer()[m_offset++] = depth + 10;
        for (uint32_t name : names)
            Buffer()[m_offset++] = name;
        ++m_hits;
        return start;
    }

    // The record drawing makes for an entity: 0, document, molecule, class
    // word low and high, entity handle, part.
    size_t Hit(const CEntity& entity, uint32_t depth)
    {
        const uint64_t word = entity.GetClass();
        return Record({0, 1, 2, static_cast<uint32_t>(word), static_cast<uint32_t>(word >> 32),
                       entity.SelectionHandle(), 0},
                      depth);
    }

    PickBuffer& Buffer() { return *m_pBuffer; }
    int Hits() const { return m_hits; }

private:
    std::unique_ptr<PickBuffer> m_pBuffer = std::make_unique<PickBuffer>(); // zero-filled
    size_t m_offset = kPickHeaderWords;
    int m_hits = 0;
};
