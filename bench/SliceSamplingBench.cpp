// Slice sampling: the 3600 grid vertices of a turned plane and of a sphere
// slice looked up in a 64^3 volume (colouring included on our side) beside
// SciPy's RegularGridInterpolator (linear, NaN outside) at the same points.
// Goal: at most 1.0x SciPy's time.  A plain main printing ratios; the
// baseline runs in Debian's /usr/bin/python3 (python3-scipy, installed by
// scripts/bench).  A failed baseline, or values that disagree, fail the
// benchmark.
#include "core/storage/MsgStack.h"
#include "core/surfaces/Slice.h"
#include "core/surfaces/Volume.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kGrid = 64;
constexpr int kRounds = 2000;

// A molecule-like sum of Gaussians from -4 to 4 on every axis.
CVolume Field()
{
    CVolume volume;
    volume.m_divx = volume.m_divy = volume.m_divz = kGrid;
    volume.m_resolution = 8.0f / static_cast<float>(kGrid - 1);
    volume.m_xmin = volume.m_ymin = volume.m_zmin = -4.0f;
    volume.m_xmax = volume.m_ymax = volume.m_zmax = 4.0f;
    const float centres[3][3] = {{0, 0, 0}, {1.2f, 0, 0}, {-0.4f, 1.1f, 0.3f}};
    for (int k = 0; k < kGrid; ++k)
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const float p[3] = {-4.0f + i * volume.m_resolution, -4.0f + j * volume.m_resolution,
                                    -4.0f + k * volume.m_resolution};
                float v = 0.0f;
                for (const auto& c : centres)
                    v += std::exp(-((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) +
                                    (p[2] - c[2]) * (p[2] - c[2])));
                volume.m_values.push_back(v);
            }
    return volume;
}

// The model points that BuildMesh samples, as it computes them.
std::vector<float> ModelPoints(const CSlice& slice)
{
    const auto& m = slice.GetPlacement();
    std::vector<float> points;
    for (size_t k = 0; k < slice.GridPointCount(); ++k) {
        const double x = slice.m_vertices[3 * k];
        const double y = slice.m_vertices[3 * k + 1];
        const double z = slice.m_vertices[3 * k + 2];
        for (int axis = 0; axis < 3; ++axis)
            points.push_back(
                static_cast<float>(m[axis] * x + m[4 + axis] * y + m[8 + axis] * z + m[12 + axis]));
    }
    return points;
}

template <class T> void WriteRaw(const std::string& path, const std::vector<T>& values)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()),
               static_cast<std::streamsize>(values.size() * sizeof(T)));
}

// SciPy's best time per call and its values at the points; false when the
// run fails.
bool BaselineSeconds(const std::string& dir, const CVolume& volume, double& seconds,
                     std::vector<float>& values)
{
    const std::string script =
        "import sys,time,numpy as np\n"
        "from scipy.interpolate import RegularGridInterpolator\n"
        "n=" + std::to_string(kGrid) + "\n"
        "axis=np.linspace(" + std::to_string(volume.m_xmin) + "," + std::to_string(volume.m_xmax) +
        ",n)\n"
        "a=np.fromfile('" + dir + "/grid.raw',dtype=np.float32).reshape((n,n,n)).transpose(2,1,0)\n"
        "p=np.fromfile('" + dir + "/points.raw',dtype=np.float32).reshape((-1,3))\n"
        "f=RegularGridInterpolator((axis,axis,axis),a,method='linear',bounds_error=False,fill_value=np.nan)\n"
        "best=1e30\n"
        "for r in range(" + std::to_string(kRounds / 10) + "):\n"
        "  t=time.perf_counter()\n"
        "  v=f(p)\n"
        "  best=min(best,time.perf_counter()-t)\n"
        "v.astype(np.float32).tofile('" + dir + "/values.raw')\n"
        "print(best)\n";
    const std::string scriptPath = dir + "/baseline.py";
    std::ofstream(scriptPath) << script;
    const std::string command = std::string(kPython) + " " + scriptPath;
    FILE* pPipe = popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return false;
    const int read = std::fscanf(pPipe, "%lf", &seconds);
    if (pclose(pPipe) != 0 || read != 1)
        return false;
    values.assign(3600, 0.0f);
    std::ifstream in(dir + "/values.raw", std::ios::binary);
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
    return static_cast<bool>(in);
}

// Our best time per sampling of the slice's grid.
double OurSeconds(CSlice& slice)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        slice.m_rebuild = 1;
        const auto start = Clock::now();
        slice.BuildMesh();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The largest difference between two samplings; NaN must meet NaN.
double LargestDifference(const std::vector<float>& ours, const std::vector<float>& theirs)
{
    double largest = 0.0;
    for (size_t k = 0; k < ours.size(); ++k) {
        if (std::isnan(ours[k]) != std::isnan(theirs[k]))
            return 1e30;
        if (!std::isnan(ours[k]))
            largest = std::max(largest, std::fabs(static_cast<double>(ours[k]) - theirs[k]));
    }
    return largest;
}

} // namespace

int main()
{
    const std::string dir = std::filesystem::temp_directory_path() / "qv_slice_bench";
    std::filesystem::create_directories(dir);
    CVolume volume = Field();
    WriteRaw(dir + "/grid.raw", volume.m_values);

    // Turned 30 degrees about z and 20 about x, 2.5 wide, reaching past the box.
    const double c = std::cos(M_PI / 6.0);
    const double s = std::sin(M_PI / 6.0);
    const double cx = std::cos(M_PI / 9.0);
    const double sx = std::sin(M_PI / 9.0);
    const double k = 2.5;
    const double placement[16] = {k * c,  k * s * cx,  k * s * sx, 0, -k * s, k * c * cx,
                                  k * c * sx, 0, 0, -k * sx, k * cx, 0,
                                  0.3,    -0.2,        2.1,        1};
    bool failed = false;
    std::printf("%-8s %12s %12s %8s %12s\n", "shape", "ours (us)", "scipy (us)", "ratio",
                "largest diff");
    for (const int shape : {1, 2}) {
        CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume,
                     placement);
        slice.m_shape = shape;
        CMsgStack messages;
        if (!slice.Load(messages)) {
            std::fprintf(stderr, "the slice did not load\n");
            return 1;
        }
        WriteRaw(dir + "/points.raw", ModelPoints(slice));
        const double ours = OurSeconds(slice);
        double theirs = 0.0;
        std::vector<float> values;
        if (!BaselineSeconds(dir, volume, theirs, values)) {
            std::fprintf(stderr, "the baseline failed; is python3-scipy installed?\n");
            failed = true;
            continue;
        }
        const double difference = LargestDifference(slice.m_values, values);
        if (difference > 1e-5) {
            std::fprintf(stderr, "the samplings disagree by %g\n", difference);
            failed = true;
        }
        std::printf("%-8s %12.1f %12.1f %8.3f %12.2g\n", shape == 1 ? "plane" : "sphere",
                    ours * 1e6, theirs * 1e6, ours / theirs, difference);
    }
    std::printf("goal: ratio at most 1.0\n");
    std::filesystem::remove_all(dir);
    return failed ? 1 : 0;
}
