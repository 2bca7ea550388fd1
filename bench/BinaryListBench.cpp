// CBinaryList::IsModified with one unpacked 5 MB file.  The unchanged copy is
// answered from its size and modification time; the touched copy gets a new
// time before every call and so is read back and checksummed each time, which
// is what every call cost before the check was cached.

#include "BenchTempDir.h"
#include "core/records/Binary.h"
#include "core/records/BinaryList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kFileSize = 5000000;

// A list holding one saved-looking 5 MB file unpacked into a temporary directory.
class CUnpackedList
{
public:
    CUnpackedList()
    {
        if (m_dir.Path().empty())
            return;
        std::string bytes(kFileSize, '\0');
        uint32_t x = 12345;
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        CStream in;
        CMsgStack messages;
        if (!in.OpenMemory() || !in.Write(bytes.data(), kFileSize) ||
            !m_list.Add("data.bin", in, messages))
            return;
        CStream saved; // as after a save: nothing left to write
        if (!saved.OpenMemory() || !m_list.Find("data.bin")->WriteCompressed(saved))
            return;
        if (!m_list.MakeUnpackDirectory(m_dir.Path(), messages) ||
            !m_list.Unpack("data.bin", messages))
            return;
        m_path = m_list.GetUnpackDirectory() + "data.bin";
        SetTime(3600);
        m_ready = m_list.IsModified() == 0;
    }
    ~CUnpackedList() { m_list.RemoveUnpacked(); }

    bool Ready() const { return m_ready; }
    CBinaryList& List() { return m_list; }

    // Gives the copy a modification time `secondsAgo` in the past.
    void SetTime(long secondsAgo)
    {
        timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= secondsAgo;
        times[1] = times[0];
        utimensat(AT_FDCWD, m_path.c_str(), times, 0);
    }

private:
    CBenchTempDir m_dir; // declared first: removed after the list is gone
    std::string m_path;
    CBinaryList m_list;
    bool m_ready = false;
};

void BM_IsModifiedUnchangedCopy(benchmark::State& state)
{
    CUnpackedList fixture;
    if (!fixture.Ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.List().IsModified());
}
BENCHMARK(BM_IsModifiedUnchangedCopy);

void BM_IsModifiedTouchedCopy(benchmark::State& state)
{
    CUnpackedList fixture;
    if (!fixture.Ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    long secondsAgo = 7200;
    for (auto _ : state) {
        fixture.SetTime(++secondsAgo);
        benchmark::DoNotOptimize(fixture.List().IsModified());
    }
}
BENCHMARK(BM_IsModifiedTouchedCopy)->Unit(benchmark::kMillisecond);

} // namespace
