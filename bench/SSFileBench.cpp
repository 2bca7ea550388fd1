// Compound-file documents: many storages of small streams plus one large
// stream, written, reopened, listed and read back; the large-stream write
// beside a plain write() of the same bytes; and one tree of files on disk
// made into a compound file by our engine beside libgsf's "gsf createole".

#include "BenchTempDir.h"
#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"
#include "core/storage/Stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// The tree both writers take: Molecules/m<i>/Stream<k> (12 small files per
// storage) and Large (50 MB), below root.
bool MakeTree(const std::string& root, int storages)
{
    const std::vector<char> small = Bytes(400);
    for (int s = 0; s < storages; ++s) {
        const std::string dir = root + "/Molecules/m" + std::to_string(s);
        std::filesystem::create_directories(dir);
        for (int k = 0; k < kSmallStreams; ++k) {
            std::ofstream out(dir + "/Stream" + std::to_string(k), std::ios::binary);
            out.write(small.data(), 40 + 30 * k);
            if (!out)
                return false;
        }
    }
    const std::vector<char> chunk = Bytes(kChunk);
    std::ofstream out(root + "/Large", std::ios::binary);
    for (uint32_t at = 0; at < kLargeBytes; at += kChunk)
        out.write(chunk.data(), kChunk);
    return static_cast<bool>(out);
}

bool CopyFileIn(CSSFile& file, const std::filesystem::path& from, const std::string& to,
                std::vector<char>& buffer)
{
    std::ifstream in(from, std::ios::binary);
    CStream out;
    if (!in || !out.OpenStorageStream(to, "w", &file))
        return false;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0 && !out.Write(buffer.data(), static_cast<uint32_t>(in.gcount())))
            return false;
    }
    return true;
}

// Our engine: every file of the tree read and written as a stream, every
// directory as a storage.
bool EngineFromTree(const std::string& root, const std::string& target)
{
    CSSFile file;
    if (file.OpenCompoundFile(target, "w", 9) != OPEN_OK)
        return false;
    std::vector<char> buffer(kChunk);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path =
            "/" + std::filesystem::relative(entry.path(), root).generic_string();
        const bool ok = entry.is_directory() ? file.CreateStorage(path) == 1
                                             : CopyFileIn(file, entry.path(), path, buffer);
        if (!ok)
            return false;
    }
    return true;
}

// "gsf createole target Molecules Large" run in root; its messages are dropped.
// 0 success, 127 gsf not found, else failure.
int GsfFromTree(const std::string& root, const std::string& target)
{
    const char* script = "cd \"$1\" && command -v gsf >/dev/null || exit 127; "
                         "exec gsf createole \"$2\" Molecules Large >/dev/null 2>&1";
    const char* argv[] = {"sh", "-c", script, "sh", root.c_str(), target.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// One tree of 2,000 storages x 12 small files and one 50 MB file, made into a
// compound file by our engine and by libgsf; the ratio is ours over theirs
// (goal: at most 0.5).
void BM_TreeBesideGsf(benchmark::State& state)
{
    const int storages = static_cast<int>(state.range(0));
    CBenchTempDir dir;
    const std::string root = dir.File("tree");
    if (!MakeTree(root, storages)) {
        state.SkipWithError("cannot make the tree");
        return;
    }
    double ours = 0;
    double gsf = 0;
    bool haveGsf = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!EngineFromTree(root, dir.File("ours.qvd"))) {
            state.SkipWithError("our engine failed");
            return;
        }
        ours += Seconds(start);
        start = std::chrono::steady_clock::now();
        const int result = GsfFromTree(root, dir.File("gsf.ole"));
        gsf += Seconds(start);
        if (result == 127) {
            haveGsf = false;
        } else if (result != 0) {
            state.SkipWithError("gsf createole failed");
            return;
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / runs;
    if (haveGsf) {
        state.counters["gsf_s"] = gsf / runs;
        state.counters["ours_over_gsf"] = ours / gsf;
    } else {
        std::printf("gsf not found (Debian package libgsf-bin): no ratio\n");
    }
}
BENCHMARK(BM_TreeBesideGsf)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
