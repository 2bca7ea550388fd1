// Iso-surface extraction beside scikit-image's marching cubes on the same
// arrays: a smooth sum of Gaussians (molecule-like) and a noisy field at
// 64^3, 128^3 and 256^3, one core, normals included on our side; the area
// of a sphere's mesh from both; and reading a 256^3 volume file beside
// `cat` of it.  A plain main printing ratios; the baseline runs in Debian's
// /usr/bin/python3 (python3-skimage, installed by scripts/bench).  A failed
// baseline fails the benchmark.  Those are the full sizes (--full); by
// default each edge is halved.
#include "BenchSize.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Volume.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPython = "/usr/bin/python3";

// Samples a cube from -4 to 4 on each axis at n points per edge, with i (x) running fastest, then
// j, then k. The step divides by n - 1, so n must be at least 2.
CVolume Field(int n, bool noisy)
{
    CVolume volume;
    volume.m_divx = volume.m_divy = volume.m_divz = n;
    // The n samples include both faces of the cube, so there are n - 1 steps: for n = 64 the step
    // is 8/63, about 0.127, and index 63 lands on +4.
    volume.m_resolution = 8.0f / static_cast<float>(n - 1);
    volume.m_xmin = volume.m_ymin = volume.m_zmin = -4.0f;
    volume.m_xmax = volume.m_ymax = volume.m_zmax = 4.0f;
    volume.m_values.resize(static_cast<size_t>(n) * n * n);
    const float centres[4][3] = {{0, 0, 0}, {1.2f, 0, 0}, {-0.4f, 1.1f, 0}, {0, -0.5f, 1.3f}};
    // The fixed seed gives every run the same noise for a given n, so timings of different runs
    // concern the same surface.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    size_t at = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float p[3] = {-4.0f + i * volume.m_resolution, -4.0f + j * volume.m_resolution,
                                    -4.0f + k * volume.m_resolution};
                float v = 0.0f;
                if (noisy) {
                    v = noise(random);
                } else {
                    // Each centre adds a peak of height 1. At the origin the sum is 1 + 0.237 +
                    // 0.254 + 0.144, about 1.635, and at the cube's faces it is close to 0, so the
                    // surface at level 0.3 closes inside the grid.
                    for (const auto& c : centres)
                        v += std::exp(-((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                                        (p[2] - c[2]) * (p[2] - c[2])));
                }
                volume.m_values[at++] = v;
            }
    return volume;
}

// Returns the fastest of three extractions. The area, when asked for, is summed afterwards from
// the mesh the last round left, outside the timed part.
double OurSeconds(const CVolume& volume, float level, double* pArea = nullptr)
{
    CIsoSurface surface("bench");
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        surface.ExtractPositivePhase(&volume, level);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (pArea != nullptr) {
        double area = 0.0;
        size_t first = 0;
        const std::vector<float>& m = surface.m_posMesh;
        // The mesh is a run of triangle strips laid end to end, six floats per vertex with the
        // position in the first three. Each index entry is one strip's vertex count, and first is
        // the vertex where that strip starts.
        for (const int32_t length : surface.m_posIndex) {
            // A strip of 5 vertices gives 3 triangles, (0,1,2), (1,2,3) and (2,3,4); one shorter
            // than 3 gives none but still moves first onward.
            for (int32_t t = 0; t + 2 < length; ++t) {
                const float* a = &m[(first + t) * 6];
                const float* b = &m[(first + t + 1) * 6];
                const float* c = &m[(first + t + 2) * 6];
                const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const double x[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                     u[0] * w[1] - u[1] * w[0]};
                // Half the length of the cross product is the triangle's area. The length ignores
                // direction, so the alternating winding within a strip does not matter, and a
                // collapsed triangle adds 0.
                area += 0.5 * std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            }
            first += static_cast<size_t>(length);
        }
        *pArea = area;
    }
    return best;
}

// scikit-image's time (best of three) and mesh area for the raw float32
// array in the file (x fastest); false when the run fails.
bool BaselineSeconds(const std::string& path, int n, float spacing, float level, double& seconds,
                     double& area)
{
    // Only the marching_cubes call is inside Python's clock, so starting the interpreter,
    // importing and reading the file are not counted. The reshape makes the last axis the fastest,
    // which matches the order the values were written in. The single printed line holds the two
    // numbers read back below.
    const std::string script =
        "import sys,time,numpy as np\n"
        "from skimage import measure\n"
        "n=" + std::to_string(n) + "\n"
        "a=np.fromfile('" + path + "',dtype=np.float32).reshape((n,n,n))\n"
        "best=1e30\n"
        "for r in range(3):\n"
        "  t=time.perf_counter()\n"
        "  v,f,nm,val=measure.marching_cubes(a," + std::to_string(level) + ",spacing=(" +
        std::to_string(spacing) + ",)*3)\n"
        "  best=min(best,time.perf_counter()-t)\n"
        "print(best, measure.mesh_surface_area(v,f))\n";
    const std::string scriptPath = path + ".py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(scriptPath) << script;
    const std::string command = std::string(kPython) + " " + scriptPath;
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return false;
    const int read = std::fscanf(pPipe, "%lf %lf", &seconds, &area);
    // pclose comes first so that the child is waited for even when the numbers could not be read;
    // success needs both a zero exit status and two parsed values.
    return pclose(pPipe) == 0 && read == 2;
}

// The time includes starting the shell that runs cat. A failed command gives -1, which the
// caller's ratio guards against.
double CatSeconds(const std::string& path)
{
    const auto start = Clock::now();
    const std::string command = "cat '" + path + "' > /dev/null";
    if (std::system(command.c_str()) != 0)
        return -1.0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const bool full = BenchFullSize(argc, argv, "fields of 32^3, 64^3 and 128^3, a 128^3 file",
                                    "fields of 64^3, 128^3 and 256^3, a 256^3 file");
    const int sizes[3] = {full ? 64 : 32, full ? 128 : 64, full ? 256 : 128};
    const std::string dir = std::filesystem::temp_directory_path() / "qv_mc_bench";
    std::filesystem::create_directories(dir);
    bool failed = false;
    double perCell[2][3] = {};
    std::printf("%-8s %6s %12s %12s %8s\n", "field", "n", "ours (s)", "skimage (s)", "ratio");
    for (const bool noisy : {false, true}) {
        int row = 0;
        for (const int n : sizes) {
            const CVolume volume = Field(n, noisy);
            // Level 0 cuts the noise, spread evenly from -1 to 1, in its middle, so about half the
            // samples fall on each side and the surface passes through nearly every cell.
            const float level = noisy ? 0.0f : 0.3f;
            const double ours = OurSeconds(volume, level);
            const std::string raw = dir + "/field.raw";
            std::ofstream(raw, std::ios::binary)
                .write(reinterpret_cast<const char*>(volume.m_values.data()),
                       static_cast<std::streamsize>(volume.m_values.size() * sizeof(float)));
            double theirs = 0.0;
            double unused = 0.0;
            // skimage indexes the array (z, y, x): the same cells in another order.
            if (!BaselineSeconds(raw, n, volume.m_resolution, level, theirs, unused)) {
                std::fprintf(stderr, "the baseline failed; is python3-skimage installed?\n");
                // A failed baseline does not stop the loop: the remaining sizes are still timed,
                // and the flag turns the exit status to 1 at the end.
                failed = true;
            }
            // A grid of n points has n - 1 cells per edge, so n = 128 divides by 127^3, or
            // 2,048,383.
            perCell[noisy][row++] = ours / std::pow(n - 1, 3);
            // Without the baseline there is no ratio: a printed 0 would read as met.
            if (theirs > 0)
                std::printf("%-8s %6d %12.4f %12.4f %8.2f\n", noisy ? "noisy" : "smooth", n, ours,
                            theirs, ours / theirs);
            else
                std::printf("%-8s %6d %12.4f %12s %8s\n", noisy ? "noisy" : "smooth", n, ours,
                            "failed", "n/a");
        }
        // A value near 1 means that the time grows in proportion to the number of cells between
        // the two larger sizes.
        std::printf("%s: time per cell %d^3 / %d^3 = %.2f (goal <= 1.3)\n",
                    noisy ? "noisy" : "smooth", sizes[2], sizes[1],
                    perCell[noisy][2] / perCell[noisy][1]);
    }

    // A sphere's area from both meshes.
    CVolume sphere;
    const int n = 128;
    sphere.m_divx = sphere.m_divy = sphere.m_divz = n;
    sphere.m_resolution = 4.0f / (n - 1);
    sphere.m_xmin = sphere.m_ymin = sphere.m_zmin = -2.0f;
    sphere.m_xmax = sphere.m_ymax = sphere.m_zmax = 2.0f;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float x = -2.0f + i * sphere.m_resolution;
                const float y = -2.0f + j * sphere.m_resolution;
                const float z = -2.0f + k * sphere.m_resolution;
                // The level 0.3 is crossed where r^2 = -ln 0.3, about 1.204, so the sphere has a
                // radius near 1.097, well inside the grid, and an exact area of about 15.13.
                sphere.m_values.push_back(std::exp(-(x * x + y * y + z * z)));
            }
    double ourArea = 0.0;
    OurSeconds(sphere, 0.3f, &ourArea);
    const std::string raw = dir + "/sphere.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(sphere.m_values.data()),
               static_cast<std::streamsize>(sphere.m_values.size() * sizeof(float)));
    double seconds = 0.0;
    double theirArea = 0.0;
    if (!BaselineSeconds(raw, n, sphere.m_resolution, 0.3f, seconds, theirArea))
        failed = true;
    if (theirArea > 0)
        std::printf("sphere area: ours %.5f, skimage %.5f, difference %.3f%% (goal <= 1%%)\n",
                    ourArea, theirArea, 100.0 * std::fabs(ourArea / theirArea - 1.0));
    else
        std::printf("sphere area: ours %.5f, skimage failed: no difference to judge\n", ourArea);

    // Reading the largest volume as a file beside cat.
    const CVolume big = Field(sizes[2], false);
    const std::string file = dir + "/big.volume";
    {
        CStream out;
        if (!out.OpenFile(file, "wb"))
            return 1;
        big.WriteData(out);
    }
    // Medians of three loads and three cats: one run of either is at the
    // mercy of the other processes on the machine.
    bool loaded = true;
    std::vector<double> loads;
    std::vector<double> cats;
    for (int run = 0; run < 3; ++run) {
        CVolume read;
        CMsgStack messages;
        const auto start = Clock::now();
        CStream in;
        // The previous result stands last, so that each run really loads the file and one failure
        // stays recorded.
        loaded = in.OpenFile(file, "rb") && read.LoadData(in, messages) && loaded;
        loads.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        cats.push_back(CatSeconds(file));
    }
    std::sort(loads.begin(), loads.end());
    std::sort(cats.begin(), cats.end());
    // Index 1 of three sorted values is the median.
    const double load = loads[1];
    const double cat = cats[1];
    std::printf("%d^3 volume file: load %.4f s, cat %.4f s, ratio %.2f (goal <= 2)\n", sizes[2],
                load, cat, cat > 0 ? load / cat : 0.0);
    std::filesystem::remove_all(dir);
    // Only failed baselines and failed loads decide the exit status; a missed goal is just visible
    // in the printed figures.
    return failed || !loaded ? 1 : 0;
}
