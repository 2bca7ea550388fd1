// Density files of 1, 4 and 16 million-vertex surfaces: WriteDensityFile and
// ReadMesh each beside writing and reading the same bytes with plain
// fwrite and fread (goal: within 2x); the property range with its histogram
// trim, time per vertex from 1 to 16 million (goal: within 1.3x); ColorMesh
// beside a plain loop over the same values (goal: within 1.5x).  A plain
// main printing medians and ratios.
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/IsoSurface.h"

#include "BenchTempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int32_t kStripLength = 1000;

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(Seconds(work));
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<size_t>(runs / 2)];
}

// A wavy sheet of `count` vertices in strips, with a property value each.
void FillSurface(CIsoSurface& surface, size_t count)
{
    surface.m_meshType = CIsoSurface::kSingleMesh;
    surface.m_posIndex.assign(count / kStripLength, kStripLength);
    surface.m_posMesh.resize(6 * count);
    surface.m_potential.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 4096) * 0.01f;
        const float y = static_cast<float>(i / 4096) * 0.01f;
        float* v = &surface.m_posMesh[6 * i];
        v[0] = x;
        v[1] = y;
        v[2] = std::sin(x) * std::cos(y);
        v[3] = 0.0f;
        v[4] = 0.6f;
        v[5] = 0.8f;
        surface.m_potential[i] = std::sin(3.0f * x + y) + (i % 997 == 0 ? 50.0f : 0.0f);
    }
}

std::vector<char> FileBytes(const std::string& path)
{
    std::vector<char> bytes;
    if (FILE* pFile = std::fopen(path.c_str(), "rb")) {
        std::fseek(pFile, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(pFile)));
        std::fseek(pFile, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), pFile) != bytes.size())
            bytes.clear();
        std::fclose(pFile);
    }
    return bytes;
}

void MeasureFiles(const CBenchTempDir& dir, const CIsoSurface& surface, size_t count)
{
    const std::string density = dir.File("density");
    const std::string plain = dir.File("plain");
    const double write = Median(kRuns, [&] {
        CStream out;
        if (!out.OpenFile(density, "w"))
            return;
        WriteDensityFile(surface, out);
        (void)out.CloseChecked();
    });
    const std::vector<char> bytes = FileBytes(density);
    const double fwriteTime = Median(kRuns, [&] {
        FILE* pFile = std::fopen(plain.c_str(), "wb");
        if (!pFile)
            return;
        (void)std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        std::fclose(pFile);
    });
    size_t readVertices = 0;
    const double read = Median(kRuns, [&] {
        CStream in;
        if (!in.OpenFile(density, "r"))
            return;
        CIsoSurface back("b", "SURFACE=DENSITY PROPERTY=ELPOT completed", "g", nullptr, nullptr,
                         nullptr, nullptr);
        CMsgStack messages;
        if (back.ReadMesh(in, messages))
            readVertices = static_cast<size_t>(back.VertexCount());
    });
    // Like the reader, the plain read fills memory it has just allocated.
    const double freadTime = Median(kRuns, [&] {
        FILE* pFile = std::fopen(plain.c_str(), "rb");
        if (!pFile)
            return;
        std::unique_ptr<char[]> pBuffer(new char[bytes.size()]);
        (void)std::fread(pBuffer.get(), 1, bytes.size(), pFile);
        std::fclose(pFile);
    });
    std::remove(density.c_str());
    std::remove(plain.c_str());
    std::printf("%5.1f M vertices, %6.1f MB: write %.3f s (fwrite %.3f s, ratio %.2f), "
                "read %.3f s (fread %.3f s, ratio %.2f)%s\n",
                count / 1048576.0, bytes.size() / 1048576.0, write, fwriteTime, write / fwriteTime, read,
                freadTime, read / freadTime, readVertices == count ? "" : "  READ FAILED");
}

// Seconds per vertex of the trimmed range, and ColorMesh against a plain loop.
void MeasureColours(CIsoSurface& surface, size_t count, double& rangePerVertex)
{
    float low = 0.0f;
    float high = 0.0f;
    rangePerVertex = Median(kRuns, [&] { surface.ComputePropertyRange(&low, &high); }) /
                     static_cast<double>(count);
    surface.m_rangeMin = low;
    surface.m_rangeMax = high;
    const double color = Median(kRuns, [&] { surface.ColorMesh(); });
    std::vector<int32_t> indexes(count);
    const double plain = Median(kRuns, [&] {
        const float span = std::fabs(high - low);
        for (size_t i = 0; i < count; ++i) {
            const float value = surface.m_potential[i];
            const float scaled = (value - low) * 256.0f / span;
            indexes[i] = std::isnan(value) ? 256 : std::clamp(static_cast<int>(scaled), 0, 255);
        }
    });
    std::printf("%5.1f M vertices: range %.2f ns per vertex [%.3f, %.3f]; ColorMesh %.3f s "
                "(plain loop %.3f s, ratio %.2f)\n",
                count / 1048576.0, rangePerVertex * 1e9, low, high, color, plain, color / plain);
}

} // namespace

int main()
{
    // glibc raises its mmap threshold to the size of a large block once it is
    // freed, so later blocks up to 32 MB come from the heap instead: from the
    // second run on, the plain fread of the 1 M-vertex file (28 MB) landed in
    // pages an earlier run had already faulted in, while the reader's arrays
    // did not always, and the ratio measured the page faults (63x).  A fixed
    // threshold gives every large block fresh pages on both sides, as on a
    // document's first load.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    CBenchTempDir dir;
    if (dir.Path().empty())
        return 1;
    double first = 0.0;
    for (size_t millions : {1u, 4u, 16u}) {
        const size_t count = millions << 20;
        CIsoSurface surface("s", "SURFACE=DENSITY PROPERTY=ELPOT completed", "Graphic1", nullptr,
                            nullptr, nullptr, nullptr);
        FillSurface(surface, count - count % kStripLength);
        const size_t vertices = static_cast<size_t>(surface.VertexCount());
        MeasureFiles(dir, surface, vertices);
        double perVertex = 0.0;
        MeasureColours(surface, vertices, perVertex);
        if (millions == 1)
            first = perVertex;
        else
            std::printf("      range time per vertex against 1 M: ratio %.2f\n", perVertex / first);
    }
    return 0;
}
