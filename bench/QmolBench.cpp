// The molecule container with large surface data, and its Base64 codec
// against coreutils base64 on the same bytes.  Prints, as ratios:
//   - our encoding and decoding time over coreutils' (goal: at most 1.5);
//   - WriteQmolFile with 100 MB of surface data, and GetFromQmol of the
//     result, over GetFromQmol of a container with 1 MB (goal: at most 1.2,
//     since the reader only points at the data);
//   - the peak resident memory growth of the whole run (goal: a few MiB,
//     the codec and copy windows, never the data).
// A plain main: each step runs once, as a user saves or opens a file once.

#include "core/molecule/Molecule.h"
#include "core/molecule/QmolContainer.h"
#include "core/storage/Base64.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLargeBytes = 100u * 1024u * 1024u;
constexpr uint32_t kSmallBytes = 1024u * 1024u;

double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes `size` bytes of a fixed, poorly compressible pattern, 1 MiB at a time.
void WriteRaw(const std::string& path, uint32_t size)
{
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    std::vector<unsigned char> block(1 << 20);
    uint32_t state = 12345;
    for (uint32_t written = 0; written < size;) {
        for (unsigned char& byte : block) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<unsigned char>(state >> 24);
        }
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(block.size()), size - written);
        std::fwrite(block.data(), 1, n, pFile);
        written += n;
    }
    std::fclose(pFile);
}

int Transcode(const std::string& from, const std::string& to, bool encode)
{
    CStream in;
    CStream out;
    if (!in.OpenFile(from, "r") || !out.OpenFile(to, "w"))
        return -1;
    return TranscodeBase64(in, static_cast<unsigned>(in.GetSize()), out, encode);
}

// A molecule with one completed surface whose data are the encoded file.
int WriteContainer(const std::string& directory, const std::string& name,
                   const std::string& encoded)
{
    CMolecule molecule(name, name);
    molecule.m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    const CQmolData data(encoded, 0, static_cast<int32_t>(std::filesystem::file_size(encoded)));
    auto pSurface = std::make_unique<CIsoSurface>("Surface1", "surface=density resolution=med",
                                                  "Graphic1", nullptr, nullptr, nullptr, &data);
    pSurface->m_status = kGraphicCompleted;
    molecule.m_graphics.Add(std::move(pSurface));
    molecule.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    return WriteQmolFile(molecule, directory);
}

int ReadContainer(const std::string& path)
{
    CMolecule molecule("read", "read");
    CStream in;
    if (!in.OpenFile(path, "r"))
        return -1;
    return GetFromQmol(molecule, in, path);
}

double Ratio(double ours, double theirs)
{
    return theirs > 0.0 ? ours / theirs : 0.0;
}

} // namespace

int main()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qmolbenchXXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const std::string dir = pattern;
    const long startKiB = PeakKiB();
    WriteRaw(dir + "/raw", kLargeBytes);
    WriteRaw(dir + "/small", kSmallBytes);

    int code = 0;
    const double ourEncode =
        Seconds([&] { code |= Transcode(dir + "/raw", dir + "/ours.b64", true); });
    const double theirEncode = Seconds([&] {
        code |= std::system(("base64 -w 80 " + dir + "/raw > " + dir + "/cu.b64").c_str());
    });
    const double ourDecode =
        Seconds([&] { code |= Transcode(dir + "/ours.b64", dir + "/ours.bin", false); });
    const double theirDecode = Seconds([&] {
        code |= std::system(("base64 -d " + dir + "/cu.b64 > " + dir + "/cu.bin").c_str());
    });
    code |= Transcode(dir + "/small", dir + "/small.b64", true);
    // Line breaks differ at chunk ends; the decoded bytes must not.
    const bool sameBytes =
        std::system(("cmp -s " + dir + "/raw " + dir + "/ours.bin && base64 -d " + dir +
                     "/ours.b64 | cmp -s - " + dir + "/raw")
                        .c_str()) == 0;

    int written = 0;
    const double writeLarge =
        Seconds([&] { written = WriteContainer(dir, "large", dir + "/ours.b64"); });
    written += WriteContainer(dir, "small", dir + "/small.b64");
    int readCodes = 0;
    // The fastest of a few reads of each, so that a cold first call does not count.
    double readLarge = 1e9, readSmall = 1e9;
    for (int i = 0; i < 7; ++i) {
        readSmall =
            std::min(readSmall, Seconds([&] { readCodes |= ReadContainer(dir + "/small.qmol"); }));
        readLarge =
            std::min(readLarge, Seconds([&] { readCodes |= ReadContainer(dir + "/large.qmol"); }));
    }

    std::printf("base64 encode 100 MiB: ours %.3f s, coreutils %.3f s, ratio %.2f (goal <= 1.5)\n",
                ourEncode, theirEncode, Ratio(ourEncode, theirEncode));
    std::printf("base64 decode 100 MiB: ours %.3f s, coreutils %.3f s, ratio %.2f (goal <= 1.5)\n",
                ourDecode, theirDecode, Ratio(ourDecode, theirDecode));
    std::printf("decoded bytes equal the input (ours and coreutils decoding ours): %s\n",
                sameBytes ? "yes" : "NO");
    std::printf("WriteQmolFile with 100 MiB of surface data: %.3f s (result %d, goal 2)\n",
                writeLarge, written);
    std::printf(
        "GetFromQmol 100 MiB %.6f s over 1 MiB %.6f s: ratio %.2f (goal <= 1.2; results %d)\n",
        readLarge, readSmall, Ratio(readLarge, readSmall), readCodes);
    std::printf("peak resident memory growth: %ld KiB\n", PeakKiB() - startKiB);
    std::filesystem::remove_all(dir);
    return code == 0 && sameBytes && written == 2 && readCodes == 0 ? 0 : 1;
}
