#include "PointGroup.h"

#include "Superposition.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int kHighestOrder = 8;
// Directions from points this close to the centre are too uncertain to
// propose an axis.
constexpr double kShortestArm = 0.3;
constexpr double kParallel = 1e-3; // 1 - |cos| below this: the same direction
constexpr double kPerpendicular = 0.02;
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kCheapSet = 24;

struct CVec
{
    double x = 0, y = 0, z = 0;
};

CVec Sub(const CVec& a, const CVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVec Add(const CVec& a, const CVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVec Scale(const CVec& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const CVec& a, const CVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVec Cross(const CVec& a, const CVec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const CVec& a) { return std::sqrt(Dot(a, a)); }

// A symmetry operation: x' = M x (row-major 3 x 3), about the centre.
struct COperation
{
    double m[9];
    CVec Apply(const CVec& v) const
    {
        return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z};
    }
};

// Rotation by angle about the unit axis, then a reflection through the plane
// normal to it when improper.
COperation Rotation(const CVec& u, double angle, bool improper)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1 - c;
    COperation op{{t * u.x * u.x + c, t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y,
                   t * u.x * u.y + s * u.z, t * u.y * u.y + c, t * u.y * u.z - s * u.x,
                   t * u.x * u.z - s * u.y, t * u.y * u.z + s * u.x, t * u.z * u.z + c}};
    if (improper) {
        // (I - 2uu^T) * R
        const double h[9] = {1 - 2 * u.x * u.x, -2 * u.x * u.y, -2 * u.x * u.z,
                             -2 * u.x * u.y,    1 - 2 * u.y * u.y, -2 * u.y * u.z,
                             -2 * u.x * u.z,    -2 * u.y * u.z, 1 - 2 * u.z * u.z};
        COperation product{};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                product.m[r * 3 + col] = h[r * 3] * op.m[col] + h[r * 3 + 1] * op.m[3 + col] +
                                         h[r * 3 + 2] * op.m[6 + col];
        return product;
    }
    return op;
}

COperation Reflection(const CVec& normal)
{
    return Rotation(normal, 0.0, true);
}

COperation Inversion()
{
    return COperation{{-1, 0, 0, 0, -1, 0, 0, 0, -1}};
}

class CSymmetrySearch
{
public:
    CSymmetrySearch(const CPointGroupInput& input, const CVec& centre) : m_tolerance(input.m_tolerance)
    {
        for (int i = 0; i < input.m_count; ++i) {
            const double* p = input.m_pCoordinates + 3 * i;
            m_atoms.push_back(Sub({p[0], p[1], p[2]}, centre));
            m_elements.push_back(input.m_pElements[i]);
        }
    }

    bool Holds(const COperation& op) const
    {
        const double tolerance2 = m_tolerance * m_tolerance;
        for (size_t i = 0; i < m_atoms.size(); ++i) {
            const CVec image = op.Apply(m_atoms[i]);
            bool found = false;
            for (size_t j = 0; j < m_atoms.size() && !found; ++j) {
                if (m_elements[j] != m_elements[i])
                    continue;
                const CVec d = Sub(image, m_atoms[j]);
                found = Dot(d, d) <= tolerance2;
            }
            if (!found)
                return false;
        }
        return true;
    }

    bool IsLinear() const
    {
        size_t far = 0;
        for (size_t i = 1; i < m_atoms.size(); ++i)
            if (Length(m_atoms[i]) > Length(m_atoms[far]))
                far = i;
        if (Length(m_atoms[far]) < m_tolerance)
            return true;
        const CVec u = Scale(m_atoms[far], 1.0 / Length(m_atoms[far]));
        for (const CVec& a : m_atoms)
            if (Length(Sub(a, Scale(u, Dot(a, u)))) > m_tolerance)
                return false;
        return true;
    }

    // Unit directions worth testing, without repeats.
    std::vector<CVec> CandidateDirections(const double* pAxes) const
    {
        std::vector<CVec> directions;
        for (int k = 0; k < 3; ++k)
            AddDirection(directions, {pAxes[3 * k], pAxes[3 * k + 1], pAxes[3 * k + 2]});
        for (const std::vector<int>& set : ProposingSets()) {
            for (size_t a = 0; a < set.size(); ++a) {
                const CVec& pa = m_atoms[set[a]];
                AddDirection(directions, pa);
                for (size_t b = a + 1; b < set.size(); ++b) {
                    const CVec& pb = m_atoms[set[b]];
                    AddDirection(directions, Scale(Add(pa, pb), 0.5));
                    AddDirection(directions, Cross(pa, pb));
                    AddDirection(directions, Sub(pa, pb));
                }
            }
        }
        return directions;
    }

    // Normals of planes that contain the axis: through the atoms and the
    // midpoints of the proposing sets.
    std::vector<CVec> PlanesContaining(const CVec& axis) const
    {
        std::vector<CVec> normals;
        for (const std::vector<int>& set : ProposingSets()) {
            for (size_t a = 0; a < set.size(); ++a) {
                AddDirection(normals, Cross(axis, m_atoms[set[a]]));
                for (size_t b = a + 1; b < set.size(); ++b)
                    AddDirection(normals,
                                 Cross(axis, Scale(Add(m_atoms[set[a]], m_atoms[set[b]]), 0.5)));
            }
        }
        return normals;
    }

private:
    static void AddDirection(std::vector<CVec>& directions, const CVec& v)
    {
        const double length = Length(v);
        if (length < kShortestArm)
            return;
        const CVec u = Scale(v, 1.0 / length);
        for (const CVec& known : directions)
            if (1.0 - std::fabs(Dot(known, u)) < kParallel)
                return;
        directions.push_back(u);
    }

    // The sets of atoms alike (element and distance from the centre) that
    // propose elements: the smallest, and every set small enough that its
    // pairs are cheap (a perpendicular twofold axis may pass only between
    // atoms of a larger set than the one on the main axis).
    std::vector<std::vector<int>> ProposingSets() const
    {
        std::vector<std::vector<int>> sets;
        std::vector<double> radii;
        std::vector<int> setElements;
        for (size_t i = 0; i < m_atoms.size(); ++i) {
            const double r = Length(m_atoms[i]);
            size_t s = 0;
            while (s < sets.size() &&
                   (setElements[s] != m_elements[i] || std::fabs(radii[s] - r) > 2 * m_tolerance))
                ++s;
            if (s == sets.size()) {
                sets.emplace_back();
                radii.push_back(r);
                setElements.push_back(m_elements[i]);
            }
            sets[s].push_back(static_cast<int>(i));
        }
        // Sets of one atom on the centre propose nothing; skip them.
        size_t smallest = m_atoms.size() + 1;
        for (size_t s = 0; s < sets.size(); ++s)
            if (radii[s] >= kShortestArm)
                smallest = std::min(smallest, sets[s].size());
        std::vector<std::vector<int>> chosen;
        for (size_t s = 0; s < sets.size(); ++s)
            if (radii[s] >= kShortestArm &&
                (sets[s].size() == smallest || sets[s].size() <= kCheapSet))
                chosen.push_back(sets[s]);
        return chosen;
    }

    double m_tolerance;
    std::vector<CVec> m_atoms;
    std::vector<int> m_elements;
};

struct CAxis
{
    CVec m_direction;
    int m_order;
};

// The group of a molecule that has a main axis of this order (2 or more) and
// no second axis of order 3 or more.
std::string AxialGroup(const CSymmetrySearch& search, const CVec& main, int order,
                       const std::vector<CAxis>& axes)
{
    const std::string n = std::to_string(order);
    bool perpendicularTwofold = false;
    for (const CAxis& axis : axes)
        if (axis.m_order % 2 == 0 && std::fabs(Dot(axis.m_direction, main)) < kPerpendicular)
            perpendicularTwofold = true;
    const bool horizontal = search.Holds(Reflection(main));
    bool vertical = false;
    for (const CVec& normal : search.PlanesContaining(main))
        if (search.Holds(Reflection(normal))) {
            vertical = true;
            break;
        }
    if (perpendicularTwofold) {
        if (horizontal)
            return "D" + n + "H";
        return vertical ? "D" + n + "D" : "D" + n;
    }
    if (horizontal)
        return "C" + n + "H";
    if (vertical)
        return "C" + n + "V";
    if (search.Holds(Rotation(main, kPi / order, true)))
        return "S" + std::to_string(2 * order);
    return "C" + n;
}

// A rank among the groups of one main-axis order, for choosing between
// main axes of equal order (D2d shows only from its S4 axis).
int AxialRank(const std::string& name)
{
    const char last = name.back();
    if (name[0] == 'D')
        return last == 'H' ? 6 : last == 'D' ? 5 : 4;
    return last == 'H' ? 3 : last == 'V' ? 2 : name[0] == 'S' ? 1 : 0;
}

std::string CubicGroup(const CSymmetrySearch& search, const std::vector<CAxis>& axes,
                       const std::vector<CVec>& directions)
{
    int highest = 0;
    for (const CAxis& axis : axes)
        highest = std::max(highest, axis.m_order);
    const bool inversion = search.Holds(Inversion());
    if (highest == 5)
        return inversion ? "IH" : "I";
    if (highest == 4)
        return inversion ? "OH" : "O";
    if (inversion)
        return "TH";
    for (const CVec& normal : directions)
        if (search.Holds(Reflection(normal)))
            return "TD";
    return "T";
}

void PrincipalAxes(const CSymmetrySearch& /*search*/, const CPointGroupInput& input,
                   const CVec& centre, double* pAxes)
{
    double tensor[9] = {};
    for (int i = 0; i < input.m_count; ++i) {
        const double* p = input.m_pCoordinates + 3 * i;
        const CVec r = Sub({p[0], p[1], p[2]}, centre);
        const double w = input.m_pElements[i] > 0 ? input.m_pElements[i] : 1;
        const double c[3] = {r.x, r.y, r.z};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                tensor[a * 3 + b] += w * ((a == b ? Dot(r, r) : 0.0) - c[a] * c[b]);
    }
    double values[3];
    double vectors[9];
    SymmetricEigen(3, tensor, values, vectors);
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r)
            pAxes[3 * k + r] = vectors[r * 3 + k];
}

} // namespace

CPointGroupResult FindPointGroup(const CPointGroupInput& input)
{
    CPointGroupResult result;
    double total = 0.0;
    CVec centre;
    for (int i = 0; i < input.m_count; ++i) {
        const double w = input.m_pElements[i] > 0 ? input.m_pElements[i] : 1;
        const double* p = input.m_pCoordinates + 3 * i;
        centre = Add(centre, Scale({p[0], p[1], p[2]}, w));
        total += w;
    }
    if (total > 0)
        centre = Scale(centre, 1.0 / total);
    result.m_centre[0] = centre.x;
    result.m_centre[1] = centre.y;
    result.m_centre[2] = centre.z;
    const CSymmetrySearch search(input, centre);
    PrincipalAxes(search, input, centre, result.m_axes);
    if (input.m_count == 1) {
        result.m_name = "KH";
        return result;
    }
    if (search.IsLinear()) {
        result.m_name = search.Holds(Inversion()) ? "D*H" : "C*V";
        return result;
    }

    const std::vector<CVec> directions = search.CandidateDirections(result.m_axes);
    std::vector<CAxis> axes;
    for (const CVec& u : directions)
        for (int order = kHighestOrder; order >= 2; --order)
            if (search.Holds(Rotation(u, 2 * kPi / order, false))) {
                axes.push_back({u, order});
                break;
            }
    int highOrderAxes = 0;
    int mainOrder = 1;
    for (const CAxis& axis : axes) {
        if (axis.m_order >= 3)
            ++highOrderAxes;
        mainOrder = std::max(mainOrder, axis.m_order);
    }
    if (highOrderAxes >= 2) {
        result.m_name = CubicGroup(search, axes, directions);
        return result;
    }
    if (mainOrder == 1) {
        for (const CVec& normal : directions)
            if (search.Holds(Reflection(normal))) {
                result.m_name = "CS";
                return result;
            }
        result.m_name = search.Holds(Inversion()) ? "CI" : "C1";
        return result;
    }
    for (const CAxis& axis : axes) {
        if (axis.m_order != mainOrder)
            continue;
        const std::string name = AxialGroup(search, axis.m_direction, mainOrder, axes);
        if (result.m_name.empty() || AxialRank(name) > AxialRank(result.m_name))
            result.m_name = name;
    }
    return result;
}

std::string PrettyGroupName(const std::string& name)
{
    std::string pretty = name;
    for (size_t i = 1; i < pretty.size(); ++i)
        if (pretty[i] >= 'A' && pretty[i] <= 'Z')
            pretty[i] = static_cast<char>(pretty[i] - 'A' + 'a');
    return pretty;
}
