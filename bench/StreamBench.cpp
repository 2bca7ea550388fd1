// Line reading of CStream against getline on the same 100 MB file, the
// record round trip of CCard through a memory stream, and 200 MB written into
// a memory stream against the same appends to a std::string.

#include "BenchTempDir.h"
#include "core/records/Card.h"
#include "core/storage/Stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTextBytes = 100u * 1024u * 1024u;

// The benchmark's text file in a temporary directory, made on first use and
// removed at exit.
class CTextFile
{
public:
    static const std::string& Path()
    {
        static CTextFile file;
        return file.m_path;
    }

private:
    CTextFile() : m_path(m_dir.File("lines.txt"))
    {
        // Lines of 10 to 150 characters, like the atom lines of chemistry files.
        FILE* pFile = std::fopen(m_path.c_str(), "wb");
        if (pFile == nullptr)
            std::abort();
        std::string line;
        std::size_t written = 0;
        for (unsigned i = 0; written < kTextBytes; ++i) {
            line.assign("ATOM  ");
            line += std::to_string(i);
            line.append(4 + (i * 7919u) % 141u, static_cast<char>('A' + i % 26));
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), pFile);
            written += line.size();
        }
        std::fclose(pFile);
    }

    CBenchTempDir m_dir; // before m_path, which is made from it
    std::string m_path;
};

std::size_t ReadWithCStream(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        std::abort();
    std::vector<char> buffer(2048);
    std::size_t lines = 0;
    while (stream.GetLine(buffer.data(), static_cast<int32_t>(buffer.size())))
        ++lines;
    return lines;
}

std::size_t ReadWithStdGetline(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

std::size_t ReadWithPosixGetline(const std::string& path)
{
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (pFile == nullptr)
        std::abort();
    char* pLine = nullptr;
    std::size_t capacity = 0;
    std::size_t lines = 0;
    while (getline(&pLine, &capacity, pFile) > 0)
        ++lines;
    std::free(pLine);
    std::fclose(pFile);
    return lines;
}

template <std::size_t (*Reader)(const std::string&)> void BM_ReadLines(benchmark::State& state)
{
    const std::string& path = CTextFile::Path();
    for (auto _ : state)
        benchmark::DoNotOptimize(Reader(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextBytes));
}
BENCHMARK_TEMPLATE(BM_ReadLines, ReadWithCStream)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadLines, ReadWithStdGetline)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadLines, ReadWithPosixGetline)->Unit(benchmark::kMillisecond);

double SecondsOf(std::size_t (*reader)(const std::string&), const std::string& path)
{
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(reader(path));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three readers in turn on the same file; the counters are CStream's time
// over each baseline's (the goal is at most 1.5 against std::getline).
void BM_GetLineRatio(benchmark::State& state)
{
    const std::string& path = CTextFile::Path();
    double ours = 0, stdGetline = 0, posixGetline = 0;
    for (auto _ : state) {
        ours += SecondsOf(ReadWithCStream, path);
        stdGetline += SecondsOf(ReadWithStdGetline, path);
        posixGetline += SecondsOf(ReadWithPosixGetline, path);
    }
    state.counters["cstream_over_std_getline"] = ours / stdGetline;
    state.counters["cstream_over_posix_getline"] = ours / posixGetline;
}
BENCHMARK(BM_GetLineRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

// One million small records (id, int, double, short string) written into a
// memory stream and read back.
void BM_CardWriteRead(benchmark::State& state)
{
    constexpr int32_t kRecords = 1000000;
    for (auto _ : state) {
        CStream stream;
        if (!stream.OpenMemory())
            std::abort();
        CCard card;
        for (int32_t i = 0; i < kRecords; ++i) {
            card.BeginRecord(0xBD000150);
            card.PutInt(i);
            card.PutDouble(i * 0.5);
            card.PutCString("C1");
            if (!card.WriteRecord(&stream))
                std::abort();
        }
        stream.Rewind();
        uint32_t id = 0;
        int64_t sum = 0;
        while (card.ReadRecord(&stream, id) && id != kRecordEnd) {
            int32_t value = 0;
            double real = 0;
            std::string text;
            card.GetInt(value);
            card.GetDouble(real);
            card.GetString(text);
            sum += value + static_cast<int64_t>(text.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["records_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kRecords, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CardWriteRead)->Unit(benchmark::kMillisecond);

constexpr std::size_t kMemoryWriteBytes = 200u * 1024u * 1024u;

// Pieces of 1 to 256 bytes, like the records and text lines a writer emits.
const std::vector<std::string>& WritePieces()
{
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> made;
        for (unsigned i = 0; i < 997; ++i)
            made.emplace_back(1 + (i * 7919u) % 256u, static_cast<char>('a' + i % 26));
        return made;
    }();
    return pieces;
}

std::size_t WriteWithCStream()
{
    const std::vector<std::string>& pieces = WritePieces();
    CStream stream;
    if (!stream.OpenMemory())
        std::abort();
    std::size_t written = 0;
    for (std::size_t i = 0; written < kMemoryWriteBytes; ++i) {
        const std::string& piece = pieces[i % pieces.size()];
        if (!stream.Write(piece.data(), static_cast<uint32_t>(piece.size())))
            std::abort();
        written += piece.size();
    }
    return static_cast<std::size_t>(stream.GetSize());
}

std::size_t WriteWithStdString()
{
    const std::vector<std::string>& pieces = WritePieces();
    std::string text;
    std::size_t written = 0;
    for (std::size_t i = 0; written < kMemoryWriteBytes; ++i) {
        const std::string& piece = pieces[i % pieces.size()];
        text.append(piece);
        written += piece.size();
    }
    benchmark::DoNotOptimize(text.data());
    return text.size();
}

template <std::size_t (*Writer)()> void BM_MemoryWrite(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Writer());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemoryWriteBytes));
}
BENCHMARK_TEMPLATE(BM_MemoryWrite, WriteWithCStream)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MemoryWrite, WriteWithStdString)->Unit(benchmark::kMillisecond);

double SecondsOf(std::size_t (*writer)())
{
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(writer());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both writers in turn; the counter is CStream's time over std::string's (the
// goal is at most 1.5).
void BM_MemoryWriteRatio(benchmark::State& state)
{
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        ours += SecondsOf(WriteWithCStream);
        baseline += SecondsOf(WriteWithStdString);
    }
    state.counters["cstream_over_std_string"] = ours / baseline;
}
BENCHMARK(BM_MemoryWriteRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
