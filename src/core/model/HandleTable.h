#pragma once

#include <cstdint>
#include <unordered_map>

// Selection names are 32 bits wide while addresses are wider: every object
// that drawing names (document, molecule, entity) gets a 32-bit handle from
// this table, and a hit's handle maps back to the object while it lives.
// Handle 0 is never given out.  GUI thread only.
class CHandleTable
{
public:
    // The object's handle, made on first use.
    uint32_t Acquire(const void* pObject);
    // Forgets the object; its handle is not given out again while others remain.
    void Release(const void* pObject);
    // The live object of a handle, or null.
    const void* Find(uint32_t handle) const;

private:
    std::unordered_map<const void*, uint32_t> m_handles;
    std::unordered_map<uint32_t, const void*> m_objects;
    uint32_t m_next = 1;
};

// The process's handle table.
CHandleTable& GetHandleTable();
