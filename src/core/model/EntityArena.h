#pragma once

#include <cstddef>

// Memory for the many entities of one large read (a protein file gives tens
// of thousands of atoms and bonds at once).  Entities are cut one after
// another from 2 MB blocks, each faulted in at once as a huge page where the
// system has them, instead of one heap block and several page faults each:
// a first read in a fresh process otherwise spends most of its time faulting
// in fresh heap pages one by one.  Meant for large reads only, as even a
// small one takes a whole block.
//
// The molecules and fragments a read makes for its records are cut from the
// same blocks (AllocateInScope).
//
// Each entity still frees on its own (the builder deletes atoms one at a
// time, fragments hand entities to each other): a block counts its live
// entities and is freed when the last one and the arena have let go of it,
// from whatever thread: freed blocks, up to 256 MB of them, are kept for the
// next arenas (all but a few with their pages left for the system to take
// back when it needs them), the others go back to the system at once.
// Freed room inside a block is not reused.
// An arena is used by one thread at a time.
class CEntityArena
{
public:
    CEntityArena() = default;
    CEntityArena(const CEntityArena&) = delete;
    CEntityArena& operator=(const CEntityArena&) = delete;
    ~CEntityArena();

    // Room for an object of `size` bytes, 8-byte aligned behind one word of
    // its own (every entity class needs no more), on the heap (16-byte
    // aligned) when it does not fit a block or no block can be had.  Free
    // takes it back.
    void* Allocate(std::size_t size);
    // The same on the ordinary heap, with the mark Free tells them apart by.
    static void* AllocateOnHeap(std::size_t size);
    // The same from the arena of this thread's innermost scope when one is
    // open, else on the heap: where the objects a read makes by the thousand
    // (entities, and the molecules and fragments that hold them) go.
    static void* AllocateInScope(std::size_t size);
    // Frees what either allocation gave; null is ignored.
    static void Free(void* pObject) noexcept;

    // The bytes an object either allocation gave takes: in a block its size
    // rounded as it was cut and its word, on the heap its size and the
    // header.  For reports of where a read's memory goes.
    static std::size_t RoomOf(const void* pObject);
    // Whether Allocate cut the object from a block.
    static bool IsInBlock(const void* pObject);

    // Bytes of the blocks live entities or open arenas hold now, all arenas
    // together (not the spare blocks kept for later): what the heap's own
    // counts leave out, for reports of the memory a read holds.
    static std::size_t BlockBytesHeld();

    // One huge page: a larger object goes to the heap.
    static constexpr std::size_t kBlockBytes = std::size_t(1) << 21;

    // The atoms from which a read of one molecule turns to an arena: below
    // them most of a block would stay empty.
    static constexpr std::size_t kLargeReadAtoms = 3000;

    // The arena of the innermost CEntityArenaScope alive on this thread, or
    // null: where an entity made without an arena of its own is cut from.
    static CEntityArena* ThreadArena();

private:
    struct CBlock;
    // A block faulted in: a spare one when a freed block was kept (a few
    // are), else a fresh one; null when none can be had.
    static void* TakeBlock();
    // Lets go of the open block (freed at once when nothing lives in it).
    void ReleaseBlock();
    // One hold less; the last frees the block.
    static void DropHold(CBlock* pBlock) noexcept;

    CBlock* m_pBlock = nullptr;
};

// For the length of a read of many entities (a file of many records, a large
// stored molecule): every entity this thread makes without naming an arena,
// and every molecule and fragment it makes, is cut from the scope's own
// arena instead of the heap.  The first read in a process otherwise faults
// in each fresh heap page on its own, several times the read's own work on
// a busy machine, and a read after a large free faults them in again once
// the heap has been trimmed.  Entities still free one by one and outlive the
// scope (their blocks with them).  Scopes nest; each ends on the thread that
// began it, the innermost first.
class CEntityArenaScope
{
public:
    CEntityArenaScope();
    ~CEntityArenaScope();
    CEntityArenaScope(const CEntityArenaScope&) = delete;
    CEntityArenaScope& operator=(const CEntityArenaScope&) = delete;

private:
    CEntityArena m_arena;
    CEntityArena* m_pOuter;
};
