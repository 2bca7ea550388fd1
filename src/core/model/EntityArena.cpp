#include "core/model/EntityArena.h"

#include "platform/HugePages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

struct CEntityArena::CBlock
{
    // Live objects, plus one while the arena still cuts from the block.
    std::atomic<std::size_t> holds{1};
    std::size_t used = 0; // bytes cut so far, this record included
};

namespace {

// Room no live object holds is marked for the address checker, so that a
// stale entity pointer is reported as it would be on the heap.
void Poison(void* pMemory, std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_poison_memory_region(pMemory, bytes);
#else
    (void)pMemory;
    (void)bytes;
#endif
}

void Unpoison(void* pMemory, std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_unpoison_memory_region(pMemory, bytes);
#else
    (void)pMemory;
    (void)bytes;
#endif
}

// Arena objects are cut at 8-byte steps: no entity class holds anything
// aligned beyond 8 bytes (pointers, doubles, 64-bit words), and a large read
// makes about two objects an atom, so each 8 bytes saved counts.
constexpr std::size_t kArenaAlignment = 8;

// The word before every object: its size for an arena object, whose block
// its address gives (blocks are kBlockBytes-aligned); 0 for a heap object,
// which keeps the heap's 16-byte alignment behind a header of two words, its
// size and the 0.
using ObjectWord = std::size_t;
constexpr std::size_t kHeapHeaderBytes = 16;

constexpr std::size_t RoundUp(std::size_t bytes, std::size_t alignment)
{
    return (bytes + alignment - 1) & ~(alignment - 1);
}

ObjectWord* WordOf(void* pObject)
{
    return static_cast<ObjectWord*>(pObject) - 1;
}

// Blocks the last entity has let go of, kept for the next large read:
// without them every read maps, clears and unmaps its blocks afresh, which
// costs a read in a running program about as much as its parsing, and a file
// of many models several times its parsing.  A few are kept as they are; the
// others the system may take back whenever it needs the memory (until it
// does, they serve again without a fault), and beyond those the blocks go
// back to the system at once.
class CSpareBlocks
{
public:
    // A kept block, faulted in, or null when none is kept.
    void* Take()
    {
        void* pBlock = nullptr;
        std::size_t place = 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_count == 0)
                return nullptr;
            place = --m_count;
            pBlock = m_blocks[place];
        }
        // The system may have taken back the pages of a block beyond the
        // first few: they fault in again at once.
        if (place >= kReadyBlocks)
            PrefaultPages(pBlock, CEntityArena::kBlockBytes);
        return pBlock;
    }
    // Keeps the block unless the list is full; whether it was kept.
    bool Keep(void* pBlock)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count == m_blocks.size())
            return false;
        // Before the block is listed: another thread may take it at once.
        if (m_count >= kReadyBlocks)
            LetPagesGoLazily(pBlock, CEntityArena::kBlockBytes);
        m_blocks[m_count++] = pBlock;
        return true;
    }

private:
    // Kept as they are: a small read takes and gives back a few blocks over
    // and over.
    static constexpr std::size_t kReadyBlocks = 4;
    // 256 MB, more than the entities of a 60-model NMR entry fill.
    static constexpr std::size_t kMostBlocks = 128;
    std::mutex m_mutex;
    std::array<void*, kMostBlocks> m_blocks{};
    std::size_t m_count = 0;
};

// Blocks cut from or holding entities, over all arenas.
std::atomic<std::size_t> g_blocksHeld{0};

// The arena of the innermost scope of this thread.
thread_local CEntityArena* t_pScopeArena = nullptr;

// Never destroyed: entities of static objects may be freed after it would be.
CSpareBlocks& SpareBlocks()
{
    static auto* pSpares = new CSpareBlocks;
    return *pSpares;
}

} // namespace

CEntityArena::~CEntityArena()
{
    ReleaseBlock();
}

void CEntityArena::DropHold(CBlock* pBlock) noexcept
{
    if (pBlock->holds.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    pBlock->~CBlock();
    g_blocksHeld.fetch_sub(1, std::memory_order_relaxed);
    // A kept block stays marked as room no object holds.
    if (SpareBlocks().Keep(pBlock))
        return;
    Unpoison(pBlock, kBlockBytes);
    UnmapHugePageBlock(pBlock, kBlockBytes);
}

void CEntityArena::ReleaseBlock()
{
    if (m_pBlock != nullptr)
        DropHold(m_pBlock);
    m_pBlock = nullptr;
}

void* CEntityArena::Allocate(std::size_t requested)
{
    // Never 0, the word of a heap object.
    const std::size_t size = std::max<std::size_t>(requested, 1);
    const std::size_t bytes = sizeof(ObjectWord) + RoundUp(size, kArenaAlignment);
    const std::size_t first = RoundUp(sizeof(CBlock), kArenaAlignment);
    if (bytes > kBlockBytes - first)
        return AllocateOnHeap(size);
    if (m_pBlock == nullptr || m_pBlock->used + bytes > kBlockBytes) {
        ReleaseBlock();
        void* pMemory = TakeBlock();
        if (pMemory == nullptr)
            return AllocateOnHeap(size);
        Poison(pMemory, kBlockBytes);
        Unpoison(pMemory, sizeof(CBlock));
        m_pBlock = new (pMemory) CBlock;
        g_blocksHeld.fetch_add(1, std::memory_order_relaxed);
        m_pBlock->used = first;
    }
    char* pStart = reinterpret_cast<char*>(m_pBlock) + m_pBlock->used;
    Unpoison(pStart, bytes);
    m_pBlock->used += bytes;
    m_pBlock->holds.fetch_add(1, std::memory_order_relaxed);
    auto* pWord = new (pStart) ObjectWord(size);
    return pWord + 1;
}

void* CEntityArena::TakeBlock()
{
    if (void* pSpare = SpareBlocks().Take())
        return pSpare;
    void* pMemory = MapHugePageBlock(kBlockBytes);
    if (pMemory != nullptr)
        PrefaultPages(pMemory, kBlockBytes);
    return pMemory;
}

std::size_t CEntityArena::BlockBytesHeld()
{
    return g_blocksHeld.load(std::memory_order_relaxed) * kBlockBytes;
}

void* CEntityArena::AllocateOnHeap(std::size_t size)
{
    char* pMemory = static_cast<char*>(::operator new(kHeapHeaderBytes + size));
    char* pObject = pMemory + kHeapHeaderBytes;
    new (pMemory) std::size_t(size);
    new (WordOf(pObject)) ObjectWord(0);
    return pObject;
}

void* CEntityArena::AllocateInScope(std::size_t size)
{
    CEntityArena* pArena = ThreadArena();
    return pArena != nullptr ? pArena->Allocate(size) : AllocateOnHeap(size);
}

std::size_t CEntityArena::RoomOf(const void* pObject)
{
    if (pObject == nullptr)
        return 0;
    const ObjectWord size = *WordOf(const_cast<void*>(pObject));
    if (size == 0)
        return kHeapHeaderBytes + *reinterpret_cast<const std::size_t*>(
                                      static_cast<const char*>(pObject) - kHeapHeaderBytes);
    return sizeof(ObjectWord) + RoundUp(size, kArenaAlignment);
}

bool CEntityArena::IsInBlock(const void* pObject)
{
    return pObject != nullptr && *WordOf(const_cast<void*>(pObject)) != 0;
}

void CEntityArena::Free(void* pObject) noexcept
{
    if (pObject == nullptr)
        return;
    const ObjectWord size = *WordOf(pObject);
    if (size == 0) {
        ::operator delete(static_cast<char*>(pObject) - kHeapHeaderBytes);
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(pObject);
    auto* pBlock = reinterpret_cast<CBlock*>(address & ~(kBlockBytes - 1));
    // The freed room is never cut again.
    Poison(WordOf(pObject), sizeof(ObjectWord) + RoundUp(size, kArenaAlignment));
    DropHold(pBlock);
}

CEntityArena* CEntityArena::ThreadArena()
{
    return t_pScopeArena;
}

CEntityArenaScope::CEntityArenaScope() : m_pOuter(t_pScopeArena)
{
    t_pScopeArena = &m_arena;
}

CEntityArenaScope::~CEntityArenaScope()
{
    t_pScopeArena = m_pOuter;
}
