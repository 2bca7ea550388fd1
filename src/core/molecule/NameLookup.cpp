#include "core/molecule/NameLookup.h"

#include <atomic>

namespace {

// Registered once at start-up, read by formula evaluations on any thread.
std::atomic<const CNameLookup*> g_pNameLookup{nullptr};

} // namespace

void RegisterNameLookup(const CNameLookup* pLookup)
{
    g_pNameLookup.store(pLookup, std::memory_order_release);
}

const CNameLookup* RegisteredNameLookup()
{
    return g_pNameLookup.load(std::memory_order_acquire);
}
