// The leak checker as the test tree runs it (cmake/QuorvatTest.cmake sets its
// options for every test): it finds a leak, takes what a loaded library's
// thread-local storage holds as reachable, and survives a thread-local block
// that lies 16 bytes into a page.  Clang 14's runtime takes such a block for an
// old glibc's, whose header sat in front of it, and reads the allocator's own
// chunk header as that block's range; its leak check then scans an unmapped
// address and dies ("Tracer caught signal 11").  The GUI tests met it at random
// at exit, wherever Qt's plugins or the GL driver happened to get their blocks.
#include "ChildProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

// The offset into a page at which the runtime misreads a thread-local block.
constexpr std::uintptr_t kMisreadOffset = 0x10;
constexpr std::uintptr_t kPageMask = 0xfff;
constexpr int kMaxSteps = 4096;

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// The test library, loaded for one test.
class CTlsLibrary
{
public:
    CTlsLibrary() : m_handle(dlopen(QUORVAT_DYNAMIC_TLS_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~CTlsLibrary()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    CTlsLibrary(const CTlsLibrary&) = delete;
    CTlsLibrary& operator=(const CTlsLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    // The calling thread's slot; the first call on a thread allocates its block.
    void** Slot() const
    {
        using SlotFunction = void** (*)();
        return reinterpret_cast<SlotFunction>(dlsym(m_handle, "QvDynamicTlsSlot"))();
    }

private:
    void* m_handle;
};

// Allocates blocks the size of the library's thread-local storage until, as
// far as the last two show the allocator's order, the calling thread's next
// one of that size lands kMisreadOffset into a page.  What it allocated goes
// to pKept, which must have room for kMaxSteps entries.
void SteerNextAllocation(std::vector<void*>* pKept)
{
    constexpr std::size_t size = sizeof(void*);
    pKept->push_back(std::malloc(size));
    for (int step = 0; step < kMaxSteps - 1; ++step) {
        pKept->push_back(std::malloc(size));
        const std::uintptr_t last = Address(pKept->back());
        const std::uintptr_t next = 2 * last - Address((*pKept)[pKept->size() - 2]);
        if ((next & kPageMask) == kMisreadOffset)
            return;
    }
}

// Puts a heap block in the calling thread's slot, which the first call on the
// thread allocates; says whether the slot lies where the runtime misreads it.
// Out of line, so that afterwards only the thread-local storage points to the
// block.
__attribute__((noinline)) bool HoldABlockInTheSlot(const CTlsLibrary& library)
{
    void** pSlot = library.Slot();
    *pSlot = std::malloc(64);
    return (Address(pSlot) & kPageMask) == kMisreadOffset;
}

// One thread that gets its block of the library's storage where the runtime
// misreads it, holds a heap block there and lives until this object goes.
class CMisreadTlsThread
{
public:
    explicit CMisreadTlsThread(const CTlsLibrary& library)
    {
        // A try whose block landed elsewhere ends its thread; the next thread
        // steers an allocation cache of its own.
        for (int attempt = 0; attempt < 8 && !m_landed; ++attempt) {
            std::promise<bool> landed;
            std::future<bool> answer = landed.get_future();
            m_release = std::promise<void>();
            m_thread = std::thread(Run, std::cref(library), std::move(landed),
                                   m_release.get_future());
            m_landed = answer.get();
            if (!m_landed)
                m_thread.join();
        }
    }
    ~CMisreadTlsThread()
    {
        if (m_thread.joinable()) {
            m_release.set_value();
            m_thread.join();
        }
    }
    CMisreadTlsThread(const CMisreadTlsThread&) = delete;
    CMisreadTlsThread& operator=(const CMisreadTlsThread&) = delete;

    bool Landed() const { return m_landed; }

private:
    static void Run(const CTlsLibrary& library, std::promise<bool> landed,
                    std::future<void> released)
    {
        std::vector<void*> kept;
        kept.reserve(kMaxSteps);
        SteerNextAllocation(&kept);
        const bool misread = HoldABlockInTheSlot(library);
        landed.set_value(misread);
        if (misread)
            released.wait();
        void** pSlot = library.Slot();
        std::free(*pSlot);
        *pSlot = nullptr;
        for (void* p : kept)
            std::free(p);
    }

    std::thread m_thread;
    std::promise<void> m_release;
    bool m_landed = false;
};

// Loses the only pointer to a block; kept out of line so that no copy of it
// stays in the caller's frame.
__attribute__((noinline)) void LoseABlock()
{
    void* volatile pBlock = std::malloc(48);
    pBlock = nullptr;
    static_cast<void>(pBlock);
}

TEST(CLeakCheckTest, FindsABlockNothingPointsTo)
{
    // In a child, so that the leak stays out of this program's own exit check;
    // the child's report is not wanted in this log.
    const int leaks = RunInChild([] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        LoseABlock();
        return __lsan_do_recoverable_leak_check();
    });
    EXPECT_EQ(leaks, 1);
}

TEST(CLeakCheckTest, ScansPastThreadLocalBlocksTheRuntimeMisreads)
{
    const CTlsLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    const CMisreadTlsThread thread(library);
    ASSERT_TRUE(thread.Landed())
        << "no thread-local block lay " << kMisreadOffset << " bytes into a page";
    // Dies in the tracer where the runtime reads thread-local blocks by their
    // old header; no leak, the block held by the storage included.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

} // namespace
