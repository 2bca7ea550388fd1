// A library with one thread-local pointer.  Loaded with dlopen, its storage is
// dynamic: each thread's block is allocated on the thread's first use.
namespace {
thread_local void* t_slot = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) void** QvDynamicTlsSlot()
{
    return &t_slot;
}
