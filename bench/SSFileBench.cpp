// Compound-file documents: many storages of small streams plus one large
// stream, written, reopened, listed and read back; and the large-stream write
// beside a plain write() of the same bytes.

#include "BenchTempDir.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"
#include "core/storage/Stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kLargeBytes = 50u << 20;
constexpr uint32_t kChunk = 1u << 20;
constexpr int kSmallStreams = 12;

std::vector<char> Bytes(size_t size)
{
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + (i >> 8));
    return bytes;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool WriteLarge(CSSFile& file, const std::vector<char>& chunk)
{
    CStream out;
    if (!out.OpenStorageStream("/Large", "w", &file))
        return false;
    for (uint32_t at = 0; at < kLargeBytes; at += kChunk) {
        if (!out.Write(chunk.data(), kChunk))
            return false;
    }
    return true;
}

// A document of `storages` storages with 12 small streams each and one 50 MB
// stream; the counters split the time into creating and reading back, and
// give the small-stream part per storage, which must stay flat as the
// document grows.
void BM_CompoundDocument(benchmark::State& state)
{
    const int storages = static_cast<int>(state.range(0));
    const std::vector<char> chunk = Bytes(kChunk);
    const std::vector<char> small = Bytes(400);
    std::vector<char> buffer(kChunk);
    double createSmall = 0;
    double createLarge = 0;
    double readBack = 0;
    for (auto _ : state) {
        CBenchTempDir dir;
        const std::string path = dir.File("doc.qvd");
        CSSFile file;
        if (file.OpenCompoundFile(path, "w", 9) != OPEN_OK) {
            state.SkipWithError("cannot create the document");
            return;
        }
        auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < storages; ++s) {
            const std::string storage = "/Molecules/m" + std::to_string(s);
            for (int k = 0; k < kSmallStreams; ++k) {
                CStream out;
                if (!out.OpenStorageStream(storage + "/Stream" + std::to_string(k), "w", &file) ||
                    !out.Write(small.data(), static_cast<uint32_t>(40 + 30 * k))) {
                    state.SkipWithError("small stream write failed");
                    return;
                }
            }
        }
        createSmall += Seconds(start);
        start = std::chrono::steady_clock::now();
        if (!WriteLarge(file, chunk)) {
            state.SkipWithError("large stream write failed");
            return;
        }
        createLarge += Seconds(start);
        file.Close();

        start = std::chrono::steady_clock::now();
        if (file.OpenCompoundFile(path, "r", 9) != OPEN_OK) {
            state.SkipWithError("cannot reopen");
            return;
        }
        std::vector<std::string> names;
        (void)file.ListStorages("/Molecules", names);
        size_t bytes = 0;
        for (const std::string& name : names) {
            std::vector<std::string> streams;
            (void)file.ListStreams("/Molecules/" + name, streams);
            for (const std::string& stream : streams) {
                CStream in;
                if (in.OpenStorageStream("/Molecules/" + name + "/" + stream, "r", &file))
                    bytes += in.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
            }
        }
        CStream in;
        if (in.OpenStorageStream("/Large", "r", &file)) {
            for (uint32_t n = 1; n > 0; bytes += n)
                n = in.Read(buffer.data(), kChunk);
        }
        readBack += Seconds(start);
        benchmark::DoNotOptimize(bytes);
        if (names.size() != static_cast<size_t>(storages))
            state.SkipWithError("listing lost storages");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["create_small_s"] = createSmall / runs;
    state.counters["small_us_per_storage"] = createSmall / runs / storages * 1e6;
    state.counters["create_large_s"] = createLarge / runs;
    state.counters["reopen_list_read_s"] = readBack / runs;
}
BENCHMARK(BM_CompoundDocument)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 50 MB into one stream of a compound file, 1 MB per write.  Only the writes
// are timed: creating a document ends with an fsync, which says nothing about
// the stream.
void BM_LargeStreamWrite(benchmark::State& state)
{
    const std::vector<char> chunk = Bytes(kChunk);
    for (auto _ : state) {
        CBenchTempDir dir;
        CSSFile file;
        if (file.OpenCompoundFile(dir.File("doc.qvd"), "w", static_cast<int>(state.range(0))) !=
            OPEN_OK) {
            state.SkipWithError("cannot create the document");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!WriteLarge(file, chunk))
            state.SkipWithError("write failed");
        state.SetIterationTime(Seconds(start));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLargeBytes);
}
BENCHMARK(BM_LargeStreamWrite)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond)->UseManualTime();

// The baseline: the same bytes with plain write() calls of the same size.
void BM_PlainWrite(benchmark::State& state)
{
    const std::vector<char> chunk = Bytes(kChunk);
    for (auto _ : state) {
        CBenchTempDir dir;
        const int fd =
            open(dir.File("plain").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0;
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t at = 0; ok && at < kLargeBytes; at += kChunk)
            ok = write(fd, chunk.data(), kChunk) == static_cast<ssize_t>(kChunk);
        state.SetIterationTime(Seconds(start));
        if (fd >= 0)
            close(fd);
        if (!ok)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLargeBytes);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
