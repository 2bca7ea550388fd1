#include "core/model/EntityArena.h"

#include "core/model/Center.h"
#include "core/model/EntityEdits.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {
// A chain of atoms joined by single bonds, cut from the arena.
void AddChain(CFragment& fragment, CEntityArena& arena, int atoms)
{
    fragment.m_pArena = &arena;
    for (int i = 0; i < atoms; ++i) {
        fragment.AddNamedAtom("C" + std::to_string(i), 6, 4, 0, 1.5 * i, 0.0, 0.0);
        if (i > 0)
            fragment.AddNamedLink("", fragment.m_atoms[i - 1].get(), fragment.m_atoms[i].get(),
                                  CLink::kSingle);
    }
    fragment.m_pArena = nullptr;
}

// Enough atoms and bonds for several blocks.
int AtomsForBlocks(int blocks)
{
    return static_cast<int>(blocks * CEntityArena::kBlockBytes / (sizeof(CCenter) + sizeof(CLink)));
}

// Deletes `count` atoms one at a time from the given end, as the builder
// does (each leaves free valences on its neighbours).
void DeleteAtomsOneByOne(CGeometry& geometry, std::size_t count, bool fromBack)
{
    for (std::size_t i = 0; i < count && !geometry.m_atoms.empty(); ++i)
        RemoveAtom(geometry,
                   fromBack ? geometry.m_atoms.back().get() : geometry.m_atoms.front().get());
    for (const auto& pLink : geometry.m_links) {
        EXPECT_FALSE(pLink->AtomA()->IsDeleting());
        EXPECT_FALSE(pLink->AtomB()->IsDeleting());
    }
}
} // namespace

TEST(CEntityArena, ObjectsAreAlignedApartAndWritableInEveryBlock)
{
    CEntityArena arena;
    std::vector<std::pair<char*, std::size_t>> objects;
    for (std::size_t i = 0; i < 20000; ++i) {
        const std::size_t size = 1 + (i * 37) % 500;
        auto* pObject = static_cast<char*>(arena.Allocate(size));
        ASSERT_NE(pObject, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pObject) % 8, 0u) << i;
        std::memset(pObject, static_cast<int>(i & 0xFF), size);
        objects.emplace_back(pObject, size);
    }
    std::vector<std::pair<char*, std::size_t>> sorted = objects;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        ASSERT_LE(sorted[i - 1].first + sorted[i - 1].second, sorted[i].first) << i;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].first[0], static_cast<char>(i & 0xFF)) << i;
        EXPECT_EQ(objects[i].first[objects[i].second - 1], static_cast<char>(i & 0xFF)) << i;
    }
    for (const auto& object : objects)
        CEntityArena::Free(object.first);
}

// A large read makes about two objects an atom: each takes its size,
// rounded up to 8 bytes, and one word, and no more.
TEST(CEntityArena, ObjectsTakeTheirSizeRoundedToEightBytesAndOneWord)
{
    struct CCase
    {
        const char* what;
        std::vector<std::size_t> sizes;
    };
    const CCase cases[] = {
        {"small sizes", {1, 7, 8, 9, 15, 16, 17, 24}},
        {"entity sizes", {sizeof(CEntity), sizeof(CCenter), sizeof(CLink), sizeof(CCenter)}},
        {"odd after even", {300, 301, 8, 296, 5}},
        {"no bytes, still an object of its own", {0, 0, 8, 0}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CEntityArena arena; // a block of its own
        std::vector<char*> objects;
        for (std::size_t size : c.sizes)
            objects.push_back(static_cast<char*>(arena.Allocate(size)));
        for (std::size_t i = 1; i < objects.size(); ++i) {
            const std::size_t rounded = (std::max<std::size_t>(c.sizes[i - 1], 1) + 7) / 8 * 8;
            EXPECT_EQ(objects[i] - objects[i - 1], static_cast<std::ptrdiff_t>(rounded + 8)) << i;
            EXPECT_EQ(CEntityArena::RoomOf(objects[i - 1]), rounded + 8) << i;
            EXPECT_TRUE(CEntityArena::IsInBlock(objects[i - 1])) << i;
        }
        for (char* pObject : objects)
            CEntityArena::Free(pObject);
    }
}

TEST(CEntityArena, ObjectsLargerThanABlockAndHeapObjectsFreeTheSameWay)
{
    CEntityArena arena;
    void* pLarge = arena.Allocate(CEntityArena::kBlockBytes);
    void* pHeap = CEntityArena::AllocateOnHeap(64);
    ASSERT_NE(pLarge, nullptr);
    ASSERT_NE(pHeap, nullptr);
    std::memset(pLarge, 1, CEntityArena::kBlockBytes);
    std::memset(pHeap, 2, 64);
    // Both behind the heap's header of two words.
    EXPECT_EQ(CEntityArena::RoomOf(pLarge), CEntityArena::kBlockBytes + 16);
    EXPECT_EQ(CEntityArena::RoomOf(pHeap), 64u + 16);
    EXPECT_EQ(CEntityArena::RoomOf(nullptr), 0u);
    EXPECT_FALSE(CEntityArena::IsInBlock(pLarge));
    EXPECT_FALSE(CEntityArena::IsInBlock(pHeap));
    EXPECT_FALSE(CEntityArena::IsInBlock(nullptr));
    CEntityArena::Free(pLarge);
    CEntityArena::Free(pHeap);
    CEntityArena::Free(nullptr);
}

// Entities outlive the arena that made them, whatever the order in which
// they and their fragments go, and fragments of arena and heap entities mix.
TEST(CEntityArena, EntitiesOutliveTheArenaAndDeleteOneByOne)
{
    struct CCase
    {
        const char* what;
        int blocks;
        bool arenaGoesFirst;
        bool fromBack;
    };
    const CCase cases[] = {
        {"one block, arena first, from the front", 1, true, false},
        {"several blocks, arena first, from the back", 3, true, true},
        {"several blocks, arena last, from the front", 3, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGeometry fragment;
        auto pArena = std::make_unique<CEntityArena>();
        const int atoms = AtomsForBlocks(c.blocks);
        AddChain(fragment, *pArena, atoms);
        fragment.AddNamedAtom("O", 8, 4, 0, -1.0, 0.0, 0.0); // on the heap
        if (c.arenaGoesFirst)
            pArena.reset();
        ASSERT_EQ(fragment.m_atoms.size(), static_cast<std::size_t>(atoms) + 1);
        ASSERT_EQ(fragment.m_links.size(), static_cast<std::size_t>(atoms) - 1);
        EXPECT_EQ(fragment.m_atoms[atoms / 2]->m_name, "C" + std::to_string(atoms / 2));
        EXPECT_EQ(fragment.m_links.back()->AtomB(), fragment.m_atoms[atoms - 1].get());
        DeleteAtomsOneByOne(fragment, static_cast<std::size_t>(atoms) / 2, c.fromBack);
        EXPECT_LT(fragment.m_atoms.size(), static_cast<std::size_t>(atoms));
    }
}

TEST(CEntityArena, EntitiesMovedToAnotherFragmentOrCopiedStayWhole)
{
    CFragment target;
    CFragment copy;
    {
        CEntityArena arena;
        CFragment source;
        AddChain(source, arena, AtomsForBlocks(2));
        copy.Assign(source);
        target.TakeEntities(source);
    }
    ASSERT_EQ(target.m_atoms.size(), copy.m_atoms.size());
    for (std::size_t i = 0; i < target.m_atoms.size(); ++i) {
        EXPECT_EQ(target.m_atoms[i]->m_name, copy.m_atoms[i]->m_name);
        EXPECT_EQ(target.m_atoms[i]->GetX(), copy.m_atoms[i]->GetX());
    }
    target.Clear();
    EXPECT_EQ(copy.m_links.front()->AtomA(), copy.m_atoms.front().get());
}

// A copy of a large molecule (a save types one, an edit keeps one for undo)
// is cut from an arena of its own wherever its source lives; a small one
// stays on the heap.  Either is whole, outlives its source and lets its
// atoms go one by one.
TEST(CEntityArena, LargeCopiesAreCutFromAnArena)
{
    struct CCase
    {
        const char* what;
        int atoms;
        bool inBlock;
    };
    const int large = static_cast<int>(CEntityArena::kLargeReadAtoms);
    const CCase cases[] = {
        {"below the large-read size", large - 1, false},
        {"at the large-read size", large, true},
        {"several blocks", AtomsForBlocks(3), true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGeometry copy;
        {
            CGeometry source; // on the heap: no arena of its own
            for (int i = 0; i < c.atoms; ++i) {
                source.AddNamedAtom("C" + std::to_string(i), 6, 4, 0, 1.5 * i, 0.25 * (i % 3), 0.0);
                if (i > 0)
                    source.AddNamedLink("", source.m_atoms[i - 1].get(), source.m_atoms[i].get(),
                                        i % 2 == 0 ? CLink::kDouble : CLink::kSingle);
            }
            ASSERT_FALSE(CEntityArena::IsInBlock(source.m_atoms.back().get()));
            copy.Assign(source);
            ASSERT_EQ(copy.m_atoms.size(), source.m_atoms.size());
            ASSERT_EQ(copy.m_links.size(), source.m_links.size());
        }
        EXPECT_EQ(CEntityArena::ThreadArena(), nullptr);
        for (int i = 0; i < c.atoms; ++i) {
            const CCenter& atom = *copy.m_atoms[i];
            ASSERT_EQ(CEntityArena::IsInBlock(&atom), c.inBlock) << i;
            EXPECT_EQ(atom.m_name, "C" + std::to_string(i));
            EXPECT_EQ(atom.GetX(), 1.5 * i);
            EXPECT_EQ(atom.GetY(), 0.25 * (i % 3));
        }
        for (int i = 1; i < c.atoms; ++i) {
            const CLink& link = *copy.m_links[i - 1];
            ASSERT_EQ(CEntityArena::IsInBlock(&link), c.inBlock) << i;
            EXPECT_EQ(link.AtomA(), copy.m_atoms[i - 1].get());
            EXPECT_EQ(link.AtomB(), copy.m_atoms[i].get());
            EXPECT_EQ(link.m_bondType, i % 2 == 0 ? CLink::kDouble : CLink::kSingle);
        }
        DeleteAtomsOneByOne(copy, 50, false);
        EXPECT_LT(copy.m_atoms.size(), static_cast<std::size_t>(c.atoms));
    }
}

// Copies of arena atoms carry blocks of their own: each is freed once, with
// its atom, whichever goes first (the address and leak checkers watch).
TEST(CEntityArena, RareFieldsOfArenaAtomsAreCopiedAndFreedWithThem)
{
    CFragment copy;
    {
        CEntityArena arena;
        CGeometry source;
        AddChain(source, arena, 64);
        for (std::size_t i = 0; i < source.m_atoms.size(); i += 2)
            source.m_atoms[i]->SetExtra(&CCenterExtras::m_mullikenCharge, 0.5 + i);
        copy.Assign(source);
        source.m_atoms[0]->SetExtra(&CCenterExtras::m_mullikenCharge, -1.0);
        RemoveAtom(source, source.m_atoms[2].get());
    }
    for (std::size_t i = 0; i < copy.m_atoms.size(); ++i) {
        const CCenter& atom = *copy.m_atoms[i];
        EXPECT_EQ(atom.HasExtras(), i % 2 == 0) << i;
        if (i % 2 == 0)
            EXPECT_EQ(atom.Extras().m_mullikenCharge, 0.5 + i) << i;
    }
}

// A scope sends the entities made without an arena into its own, the
// innermost scope's while scopes nest, and only on its own thread; a named
// arena still wins, and the entities outlive their scope.
TEST(CEntityArena, ScopesTakeEntitiesMadeWithoutAnArenaOnTheirThreadOnly)
{
    CGeometry fragment;
    CEntityArena named;
    bool otherThreadInBlock = true;
    {
        const CEntityArenaScope outer;
        CCenter* pOuter = fragment.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        CEntityArena* pOuterArena = CEntityArena::ThreadArena();
        {
            const CEntityArenaScope inner;
            EXPECT_NE(CEntityArena::ThreadArena(), pOuterArena);
            CCenter* pInner = fragment.AddAtom(8, 4, 0, 1.2, 0.0, 0.0);
            fragment.AddLink(pOuter, pInner, CLink::kSingle);
            fragment.m_pArena = &named;
            fragment.AddAtom(7, 4, 0, 2.4, 0.0, 0.0);
            fragment.m_pArena = nullptr;
            std::thread other([&otherThreadInBlock] {
                const std::unique_ptr<CEntity> pAtom(
                    new CCenter("N", 7, 4, 0, 0, 0, 0, -1, 0.0, 0.0, 0.0));
                otherThreadInBlock = CEntityArena::IsInBlock(pAtom.get());
            });
            other.join();
        }
        EXPECT_EQ(CEntityArena::ThreadArena(), pOuterArena);
    }
    EXPECT_EQ(CEntityArena::ThreadArena(), nullptr);
    fragment.AddAtom(1, 1, 0, -1.0, 0.0, 0.0);
    EXPECT_FALSE(otherThreadInBlock);
    ASSERT_EQ(fragment.m_atoms.size(), 4u);
    for (const auto& pAtom : fragment.m_atoms)
        EXPECT_EQ(CEntityArena::IsInBlock(pAtom.get()), pAtom->AtomicNumber() != 1)
            << pAtom->m_name;
    EXPECT_TRUE(CEntityArena::IsInBlock(fragment.m_links.front().get()));
    // Three blocks hold these entities (each scope's and the named arena's),
    // and the atoms delete one by one long after their scopes.
    EXPECT_GE(CEntityArena::BlockBytesHeld(), 3 * CEntityArena::kBlockBytes);
    DeleteAtomsOneByOne(fragment, 4, false);
    EXPECT_TRUE(fragment.m_atoms.empty());
}

// A fragment made inside a scope shares the blocks of its entities, one made
// outside lives on the heap, one of each kind made inside and outside a
// scope outlives it with its entities, and `delete` frees each kind (the
// address and leak checkers watch), before or after the scope ends.
TEST(CEntityArena, FragmentsMadeInAScopeShareTheBlocksOfTheirEntities)
{
    std::vector<std::unique_ptr<CFragment>> fragments;
    std::unique_ptr<CGeometry> pOuterGeometry;
    {
        const CEntityArenaScope scope;
        for (int i = 0; i < 3; ++i) {
            fragments.push_back(std::make_unique<CFragment>());
            fragments.back()->AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        }
        pOuterGeometry = std::make_unique<CGeometry>();
        pOuterGeometry->AddAtom(8, 4, 0, 0.0, 0.0, 0.0);
        fragments.erase(fragments.begin() + 1);
    }
    fragments.push_back(std::make_unique<CFragment>());
    fragments.back()->AddAtom(7, 4, 0, 0.0, 0.0, 0.0);
    ASSERT_EQ(fragments.size(), 3u);
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        const bool inScope = i < 2;
        EXPECT_EQ(CEntityArena::IsInBlock(fragments[i].get()), inScope) << i;
        EXPECT_EQ(CEntityArena::IsInBlock(fragments[i]->m_atoms.front().get()), inScope) << i;
    }
    EXPECT_TRUE(CEntityArena::IsInBlock(pOuterGeometry.get()));
    EXPECT_EQ(pOuterGeometry->m_atoms.front()->AtomicNumber(), 8);
    fragments.clear();
    EXPECT_GT(CEntityArena::BlockBytesHeld(), 0u);
    pOuterGeometry.reset();
}

// A fragment read on a worker thread is handed to another thread, which
// frees it while the worker still cuts new entities from the same arena.
TEST(CEntityArena, EntitiesFreeOnAnotherThread)
{
    CEntityArena arena;
    auto pFirst = std::make_unique<CFragment>();
    AddChain(*pFirst, arena, 3000);
    std::thread freer([pHanded = std::move(pFirst)]() mutable { pHanded.reset(); });
    CFragment second;
    AddChain(second, arena, 3000);
    freer.join();
    EXPECT_EQ(second.m_atoms.back()->m_name, "C2999");
}

// A block is kept for later arenas only once nothing holds it: a later
// arena never cuts over an entity that still lives, whichever let go last.
TEST(CEntityArena, LaterArenasNeverCutOverALiveEntity)
{
    constexpr std::size_t kObjectBytes = 4096;
    constexpr std::size_t kObjects = 3 * CEntityArena::kBlockBytes / kObjectBytes;
    for (const bool entityOutlivesArena : {true, false}) {
        SCOPED_TRACE(entityOutlivesArena ? "the entity outlives its arena" : "the arena goes last");
        auto pFirst = std::make_unique<CEntityArena>();
        auto* pSurvivor = static_cast<char*>(pFirst->Allocate(kObjectBytes));
        std::memset(pSurvivor, 0x5A, kObjectBytes);
        if (entityOutlivesArena)
            pFirst.reset();
        // Several arenas come and go while the survivor lives, each filling
        // more than the blocks that could be kept.
        for (int round = 0; round < 3; ++round) {
            CEntityArena later;
            std::vector<char*> objects;
            for (std::size_t i = 0; i < kObjects; ++i) {
                auto* pObject = static_cast<char*>(later.Allocate(kObjectBytes));
                ASSERT_TRUE(pObject + kObjectBytes <= pSurvivor ||
                            pSurvivor + kObjectBytes <= pObject);
                std::memset(pObject, round, kObjectBytes);
                objects.push_back(pObject);
            }
            for (char* pObject : objects)
                CEntityArena::Free(pObject);
        }
        EXPECT_EQ(std::count(pSurvivor, pSurvivor + kObjectBytes, 0x5A),
                  static_cast<std::ptrdiff_t>(kObjectBytes));
        CEntityArena::Free(pSurvivor);
        pFirst.reset();
        // Blocks freed whole serve again, every byte writable.
        CEntityArena again;
        std::vector<void*> objects;
        for (std::size_t i = 0; i < kObjects; ++i) {
            objects.push_back(again.Allocate(kObjectBytes));
            std::memset(objects.back(), 1, kObjectBytes);
        }
        for (void* pObject : objects)
            CEntityArena::Free(pObject);
    }
}

// A read of many blocks counts them while its entities live; once they are
// gone, the blocks (kept ready, kept for the system to take, or given back)
// serve a later read whole, and keep what it writes.
TEST(CEntityArena, ManyBlocksAreCountedWhileHeldAndServeAgainWhole)
{
    constexpr std::size_t kObjectBytes = 64 * 1024;
    constexpr std::size_t kBlocks = 12;
    const std::size_t perBlock = (CEntityArena::kBlockBytes - 64) / (kObjectBytes + 16);
    const std::size_t before = CEntityArena::BlockBytesHeld();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<unsigned char*> objects;
        {
            CEntityArena arena;
            for (std::size_t i = 0; i < kBlocks * perBlock; ++i) {
                objects.push_back(static_cast<unsigned char*>(arena.Allocate(kObjectBytes)));
                std::memset(objects.back(), static_cast<int>(i + round) & 0xFF, kObjectBytes);
            }
            EXPECT_EQ(CEntityArena::BlockBytesHeld(), before + kBlocks * CEntityArena::kBlockBytes);
        }
        // The arena gone, its entities still hold every block.
        EXPECT_EQ(CEntityArena::BlockBytesHeld(), before + kBlocks * CEntityArena::kBlockBytes);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto value = static_cast<unsigned char>((i + round) & 0xFF);
            ASSERT_EQ(objects[i][0], value) << i;
            ASSERT_EQ(objects[i][kObjectBytes - 1], value) << i;
        }
        for (unsigned char* pObject : objects)
            CEntityArena::Free(pObject);
        EXPECT_EQ(CEntityArena::BlockBytesHeld(), before);
    }
}
