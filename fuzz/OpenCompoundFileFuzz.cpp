// The compound-file engine opening arbitrary bytes as a document: whatever it
// accepts is listed and read, then changed (streams written, created and
// removed).  Refusing the input is fine; a crash, leak or hang is not.  After
// a new stream is written, the file must reopen and every stream that read
// back whole before must keep its bytes: the new stream's sectors come from
// free ones, which no readable chain may use.

#include "core/storage/OpenResult.h"
#include "core/storage/SSFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Bounds that keep one input fast whatever sizes and trees it claims.
constexpr int kMaxStorages = 64;
constexpr int kMaxDepth = 6;
constexpr uint32_t kMaxReadPerStream = 1 << 18;

// The engine works on a file: one scratch file per process, rewritten for
// each input and removed at exit.
class CScratchFile
{
public:
    CScratchFile()
    {
        const char* dir = std::getenv("TMPDIR");
        m_path =
            std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/qv_fuzz_compound_XXXXXX";
        const int fd = mkstemp(m_path.data());
        if (fd >= 0)
            close(fd);
    }
    ~CScratchFile() { unlink(m_path.c_str()); }
    CScratchFile(const CScratchFile&) = delete;
    CScratchFile& operator=(const CScratchFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& ScratchPath()
{
    static const CScratchFile scratch;
    return scratch.Path();
}

bool WriteScratch(const uint8_t* pData, std::size_t size)
{
    FILE* pFile = std::fopen(ScratchPath().c_str(), "wb");
    if (pFile == nullptr)
        return false;
    const bool ok = std::fwrite(pData, 1, size, pFile) == size;
    return std::fclose(pFile) == 0 && ok;
}

void Walk(CSSFile& file, const std::string& storage, int depth, int& budget, bool change)
{
    if (depth > kMaxDepth || --budget < 0)
        return;
    std::vector<std::string> streams;
    std::vector<std::string> storages;
    (void)file.ListStreams(storage, streams);
    (void)file.ListStorages(storage, storages);
    std::vector<uint8_t> buffer(4096, 0x5A);
    for (const std::string& name : streams) {
        const int32_t id = file.OpenStream(storage + "/" + name, change ? 12 : 8);
        if (id < 0)
            continue;
        uint32_t done = 0;
        for (uint32_t at = 0; at < kMaxReadPerStream; at += done) {
            if (file.ReadStream(id, at, buffer.data(), 4096, done) != 1 || done == 0)
                break;
        }
        (void)file.GetStreamSize(id);
        if (change) {
            (void)file.WriteStream(id, 7, buffer.data(), 300, done);
            (void)file.WriteStream(id, 4000, buffer.data(), 200, done);
        }
    }
    for (const std::string& name : storages)
        Walk(file, storage + "/" + name, depth + 1, budget, change);
}

bool ReadWhole(CSSFile& file, const std::string& path, std::vector<uint8_t>& bytes)
{
    const int32_t id = file.OpenStream(path, 8);
    const int64_t size = file.GetStreamSize(id);
    if (id < 0 || size < 0 || size > kMaxReadPerStream)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    uint32_t done = 0;
    return file.ReadStream(id, 0, bytes.data(), static_cast<uint32_t>(size), done) == 1 &&
           done == size;
}

// Every stream below storage that reads back whole, by path.
void ReadAll(CSSFile& file, const std::string& storage, int depth, int& budget,
             std::map<std::string, std::vector<uint8_t>>& streams)
{
    if (depth > kMaxDepth || --budget < 0)
        return;
    std::vector<std::string> names;
    (void)file.ListStreams(storage, names);
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes;
        if (ReadWhole(file, storage + "/" + name, bytes))
            streams[storage + "/" + name] = std::move(bytes);
    }
    names.clear();
    (void)file.ListStorages(storage, names);
    for (const std::string& name : names)
        ReadAll(file, storage + "/" + name, depth + 1, budget, streams);
}

// Writes a new stream (through the mini stream into ordinary sectors); the
// file must then reopen with every other readable stream unchanged.
void CheckNewStreamKeepsTheRest()
{
    std::map<std::string, std::vector<uint8_t>> before;
    {
        CSSFile file;
        const int result = file.OpenCompoundFile(ScratchPath(), "r+", 9);
        if (result != OPEN_OK && result != OPEN_IN_USE)
            return;
        int budget = kMaxStorages;
        ReadAll(file, "", 0, budget, before);
        if (before.count("/Fuzz/Added") != 0)
            return;
        std::vector<uint8_t> bytes(6000, 0x22);
        uint32_t done = 0;
        const int32_t id = file.OpenStream("/Fuzz/Added", 15);
        (void)file.WriteStream(id, 0, bytes.data(), 100, done);
        (void)file.WriteStream(id, 100, bytes.data(), 6000, done);
    }
    CSSFile file;
    const int result = file.OpenCompoundFile(ScratchPath(), "r", 9);
    if (result != OPEN_OK && result != OPEN_IN_USE)
        std::abort();
    for (const auto& [path, bytes] : before) {
        std::vector<uint8_t> now;
        if (!ReadWhole(file, path, now) || now != bytes)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t size)
{
    if (size > (1u << 20) || !WriteScratch(pData, size))
        return 0;
    CheckNewStreamKeepsTheRest();
    if (!WriteScratch(pData, size))
        return 0;
    {
        CSSFile file;
        const int result = file.OpenCompoundFile(ScratchPath(), "r", 9);
        if (result == OPEN_OK || result == OPEN_IN_USE) {
            int budget = kMaxStorages;
            Walk(file, "", 0, budget, false);
        }
    }
    {
        CSSFile file;
        const int result = file.OpenCompoundFile(ScratchPath(), "r+", 9);
        if (result == OPEN_OK || result == OPEN_IN_USE) {
            int budget = kMaxStorages;
            Walk(file, "", 0, budget, true);
            std::vector<uint8_t> bytes(5000, 0x11);
            uint32_t done = 0;
            const int32_t id = file.OpenStream("/Fuzz/New/Stream", 15);
            (void)file.WriteStream(id, 0, bytes.data(), 100, done);
            (void)file.WriteStream(id, 100, bytes.data(), 5000, done);
            std::vector<std::string> names;
            (void)file.ListStorages("", names);
            if (!names.empty())
                (void)file.RemoveTree("/" + names.front());
            names.clear();
            (void)file.ListStreams("", names);
            if (!names.empty())
                (void)file.RemoveEntry("/" + names.back());
        }
    }
    return 0;
}
