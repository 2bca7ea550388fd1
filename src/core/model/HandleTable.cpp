/*
 * Keeps two maps in step, object to handle and handle to object, so Acquire repeats an object's
 * handle until Release drops both entries.
 */
#include "core/model/HandleTable.h"

uint32_t CHandleTable::Acquire(const void* pObject)
{
    auto it = m_handles.find(pObject);
    if (it != m_handles.end())
        return it->second;
    // Skip 0 and handles still in use after the counter wraps.
    while (m_next == 0 || m_objects.count(m_next) != 0)
        ++m_next;
    const uint32_t handle = m_next++;
    m_handles.emplace(pObject, handle);
    m_objects.emplace(handle, pObject);
    return handle;
}

void CHandleTable::Release(const void* pObject)
{
    auto it = m_handles.find(pObject);
    if (it == m_handles.end())
        return;
    // The reverse entry goes first, because the handle is read through the iterator that the next
    // line invalidates.
    m_objects.erase(it->second);
    m_handles.erase(it);
}

const void* CHandleTable::Find(uint32_t handle) const
{
    auto it = m_objects.find(handle);
    return it != m_objects.end() ? it->second : nullptr;
}

CHandleTable& GetHandleTable()
{
    static CHandleTable table;
    return table;
}
