#include "GridVolume.h"

#include "core/storage/StringHelpers.h"
#include "core/surfaces/Volume.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace {

// More points than any grid of a molecule needs: a damaged count stops here.
constexpr long kMostGridPoints = 64L * 1024 * 1024;

bool ParseDouble(const std::string& token, double& value)
{
    if (token.empty())
        return false;
    std::string text = token;
    // Fortran writers may use D for the exponent.
    for (char& c : text)
        if (c == 'D' || c == 'd')
            c = 'E';
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

bool ParseInt(const std::string& token, long& value)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(token.c_str(), &end, 10);
    return end == token.c_str() + token.size() && errno == 0;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

} // namespace

double SpacingOfResolution(const std::string& resolution)
{
    const std::string word = ToLower(resolution);
    if (word == "coarse" || word == "low")
        return 0.40;
    if (word == "med" || word == "medium")
        return 0.25;
    if (word == "fine" || word == "high")
        return 0.15;
    double value = 0.0;
    if (ParseDouble(word, value) && value >= 0.05 && value <= 2.0)
        return value;
    return 0.0;
}

CGridBox BoxAround(const std::vector<double>& positions, double margin, double spacing)
{
    CGridBox box;
    box.m_spacing = spacing;
    for (int axis = 0; axis < 3; ++axis) {
        double low = std::numeric_limits<double>::max();
        double high = -low;
        for (size_t i = axis; i < positions.size(); i += 3) {
            low = std::min(low, positions[i]);
            high = std::max(high, positions[i]);
        }
        if (positions.empty())
            low = high = 0.0;
        box.m_origin[axis] = low - margin;
        const double extent = high - low + 2.0 * margin;
        // A hair of tolerance: an extent that is a whole number of steps
        // gets no extra point from rounding.
        box.m_points[axis] = static_cast<int>(std::ceil(extent / spacing - 1e-9)) + 1;
    }
    return box;
}

bool CCubeGrid::Sample(const std::array<double, 3>& point, double& value) const
{
    int cell[3];
    double fraction[3];
    for (int axis = 0; axis < 3; ++axis) {
        const int n = m_points[axis];
        double t = (point[axis] - m_origin[axis]) / m_step[axis];
        constexpr double kAllowance = 1e-3; // of a step: rounding in the file
        if (!(t >= -kAllowance && t <= n - 1 + kAllowance))
            return false;
        t = std::clamp(t, 0.0, static_cast<double>(n - 1));
        // The file's positions carry six decimals in bohr: a point that far
        // from a grid point is that grid point, not a blend of a steep field.
        if (std::fabs(t - std::round(t)) < kAllowance)
            t = std::round(t);
        cell[axis] = n == 1 ? 0 : std::min(static_cast<int>(t), n - 2);
        fraction[axis] = t - cell[axis];
    }
    auto at = [this](int i, int j, int k) {
        return m_values[static_cast<size_t>(i) +
                        static_cast<size_t>(m_points[0]) *
                            (static_cast<size_t>(j) + static_cast<size_t>(m_points[1]) * k)];
    };
    value = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1.0;
        int index[3];
        for (int axis = 0; axis < 3; ++axis) {
            const int upper = corner >> axis & 1;
            if (upper != 0 && m_points[axis] == 1) {
                weight = 0.0;
                break;
            }
            index[axis] = cell[axis] + upper;
            weight *= upper != 0 ? fraction[axis] : 1.0 - fraction[axis];
        }
        if (weight != 0.0)
            value += weight * at(index[0], index[1], index[2]);
    }
    return true;
}

bool ReadCubeText(const std::string& text, CCubeGrid& grid, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    auto fail = [&error](const std::string& reason) {
        error = "Damaged cube file: " + reason;
        return false;
    };
    // Two comment lines.
    for (int i = 0; i < 2; ++i)
        if (!std::getline(in, line))
            return fail("no header");
    if (!std::getline(in, line))
        return fail("no atom count");
    std::vector<std::string> words = Words(line);
    long atoms = 0;
    if (words.size() < 4 || !ParseInt(words[0], atoms))
        return fail("no atom count");
    // A negative count announces a line of orbital numbers after the atoms.
    const bool orbitalLine = atoms < 0;
    atoms = std::labs(atoms);
    if (atoms > 100000)
        return fail("too many atoms");
    double origin[3];
    for (int axis = 0; axis < 3; ++axis)
        if (!ParseDouble(words[1 + axis], origin[axis]))
            return fail("a bad origin");
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::getline(in, line))
            return fail("an axis is missing");
        words = Words(line);
        long count = 0;
        double vector[3];
        if (words.size() != 4 || !ParseInt(words[0], count) || count == 0 ||
            std::labs(count) > kMostGridPoints)
            return fail("a bad point count");
        for (int k = 0; k < 3; ++k)
            if (!ParseDouble(words[1 + k], vector[k]))
                return fail("a bad axis vector");
        for (int k = 0; k < 3; ++k)
            if (k != axis && vector[k] != 0.0)
                return fail("axes that are not those of x, y and z");
        // A positive count gives bohr, a negative one angstrom.
        const double unit = count > 0 ? kAngstromPerBohr : 1.0;
        if (!(vector[axis] > 0.0))
            return fail("a step that is not positive");
        grid.m_points[axis] = static_cast<int>(std::labs(count));
        grid.m_step[axis] = vector[axis] * unit;
        grid.m_origin[axis] = origin[axis] * unit;
    }
    const long total = static_cast<long>(grid.m_points[0]) * grid.m_points[1] * grid.m_points[2];
    if (total > kMostGridPoints)
        return fail("too many points");
    for (long i = 0; i < atoms; ++i)
        if (!std::getline(in, line) || Words(line).size() != 5)
            return fail("an atom line is damaged");
    if (orbitalLine && !std::getline(in, line))
        return fail("the orbital line is missing");
    // The file runs z fastest; the grid keeps x fastest.
    grid.m_values.assign(static_cast<size_t>(total), 0.0);
    const size_t nx = static_cast<size_t>(grid.m_points[0]);
    const size_t ny = static_cast<size_t>(grid.m_points[1]);
    const size_t nz = static_cast<size_t>(grid.m_points[2]);
    std::string token;
    for (size_t i = 0; i < nx; ++i)
        for (size_t j = 0; j < ny; ++j)
            for (size_t k = 0; k < nz; ++k) {
                double value = 0.0;
                if (!(in >> token) || !ParseDouble(token, value))
                    return fail("values are missing or not numbers");
                grid.m_values[i + nx * (j + ny * k)] = value;
            }
    return true;
}

void BoundPotentialOnNuclei(CCubeGrid& cube, const std::vector<double>& positions)
{
    const std::array<int, 3>& n = cube.m_points;
    auto index = [&n](int i, int j, int k) {
        return static_cast<size_t>(i) +
               static_cast<size_t>(n[0]) * (j + static_cast<size_t>(n[1]) * k);
    };
    for (size_t a = 0; a + 2 < positions.size(); a += 3) {
        int point[3];
        bool onGrid = true;
        for (int axis = 0; axis < 3 && onGrid; ++axis) {
            const double t = (positions[a + axis] - cube.m_origin[axis]) / cube.m_step[axis];
            point[axis] = static_cast<int>(std::lround(t));
            onGrid = point[axis] >= 0 && point[axis] < n[axis] &&
                     std::fabs(t - point[axis]) * cube.m_step[axis] < kOnNucleusAngstrom;
        }
        if (!onGrid)
            continue;
        double highest = -std::numeric_limits<double>::infinity();
        for (int axis = 0; axis < 3; ++axis)
            for (const int step : {-1, 1}) {
                int neighbour[3] = {point[0], point[1], point[2]};
                neighbour[axis] += step;
                if (neighbour[axis] >= 0 && neighbour[axis] < n[axis])
                    highest = std::max(
                        highest, cube.m_values[index(neighbour[0], neighbour[1], neighbour[2])]);
            }
        if (std::isfinite(highest))
            cube.m_values[index(point[0], point[1], point[2])] = highest;
    }
}

bool ResampleCube(const CCubeGrid& cube, const CGridBox& box, std::vector<float>& values,
                  std::string& error)
{
    values.assign(box.Count(), 0.0f);
    size_t n = 0;
    for (int k = 0; k < box.m_points[2]; ++k)
        for (int j = 0; j < box.m_points[1]; ++j)
            for (int i = 0; i < box.m_points[0]; ++i) {
                double value = 0.0;
                if (!cube.Sample({box.Coordinate(0, i), box.Coordinate(1, j), box.Coordinate(2, k)},
                                 value)) {
                    error = "The engine's grid does not cover the volume's box";
                    return false;
                }
                values[n++] = static_cast<float>(value);
            }
    return true;
}

void FillVolume(CVolume& volume, const CGridBox& box, std::vector<float> values,
                const std::string& request)
{
    volume.m_request = request;
    volume.m_status = 1;
    volume.m_saveSource = 2;
    volume.m_divx = box.m_points[0];
    volume.m_divy = box.m_points[1];
    volume.m_divz = box.m_points[2];
    volume.m_xmin = static_cast<float>(box.m_origin[0]);
    volume.m_ymin = static_cast<float>(box.m_origin[1]);
    volume.m_zmin = static_cast<float>(box.m_origin[2]);
    volume.m_resolution = static_cast<float>(box.m_spacing);
    volume.m_xmax = static_cast<float>(box.Coordinate(0, box.m_points[0] - 1));
    volume.m_ymax = static_cast<float>(box.Coordinate(1, box.m_points[1] - 1));
    volume.m_zmax = static_cast<float>(box.Coordinate(2, box.m_points[2] - 1));
    volume.m_values = std::move(values);
    float low = 0.0f;
    float high = 0.0f;
    volume.GetRange(&low, &high);
    volume.m_minValue = low;
    volume.m_maxValue = high;
}
