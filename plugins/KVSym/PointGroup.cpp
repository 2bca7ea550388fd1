#include "PointGroup.h"

#include "Superposition.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kHighestOrder = 8;
// Directions from points this close to the centre are too uncertain to
// propose an axis.
constexpr double kShortestArm = 0.3;
// A proposed operation only has to bring each atom this near a partner (and
// nearer than half way to any other atom of its element): the partners found
// are then fitted exactly, and the fit must meet the tolerance.
constexpr double kMatchReach = 0.3;
constexpr double kMatchShare = 0.45;
// How far an atom's height along a proposed axis and its distance from it may
// be from those of its partner before the axis is given up untried: wide
// enough for the proposals of atoms moved by noise, narrow enough to pass
// over most directions at once.
constexpr double kBand = 0.05;
constexpr int kPivots = 8;
// Two axes of one operation kind closer than this (|cos|) are one axis.
constexpr double kSameAxis = 0.99;
// A direction this close (|cos|) to an axis already searched adds nothing.
constexpr double kSearched = 0.9999;
// The atoms of a set nearest to an atom, with which it spans faces.
constexpr size_t kFaceNeighbours = 5;
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kCheapSet = 24;
// Larger than any group a molecule can have with axes up to the highest
// order tried; a closure that grows past it was fed near-misses.
constexpr size_t kLargestGroup = 240;

struct CVec
{
    double x = 0, y = 0, z = 0;
};

CVec Sub(const CVec& a, const CVec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
CVec Add(const CVec& a, const CVec& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
CVec Scale(const CVec& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(const CVec& a, const CVec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
CVec Cross(const CVec& a, const CVec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const CVec& a)
{
    return std::sqrt(Dot(a, a));
}

// x' = M x (row-major 3 x 3), about the centre.
struct CMatrix
{
    double m[9];
    CVec Apply(const CVec& v) const
    {
        return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z};
    }
    double Trace() const { return m[0] + m[4] + m[8]; }
};

// Rotation by angle about the unit axis, then a reflection through the plane
// normal to it when improper.
CMatrix Rotation(const CVec& u, double angle, bool improper)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1 - c;
    const CMatrix op{{t * u.x * u.x + c, t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y,
                      t * u.x * u.y + s * u.z, t * u.y * u.y + c, t * u.y * u.z - s * u.x,
                      t * u.x * u.z - s * u.y, t * u.y * u.z + s * u.x, t * u.z * u.z + c}};
    if (!improper)
        return op;
    // (I - 2uu^T) * R
    const double h[9] = {1 - 2 * u.x * u.x, -2 * u.x * u.y,    -2 * u.x * u.z,
                         -2 * u.x * u.y,    1 - 2 * u.y * u.y, -2 * u.y * u.z,
                         -2 * u.x * u.z,    -2 * u.y * u.z,    1 - 2 * u.z * u.z};
    CMatrix product{};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            product.m[r * 3 + col] =
                h[r * 3] * op.m[col] + h[r * 3 + 1] * op.m[3 + col] + h[r * 3 + 2] * op.m[6 + col];
    return product;
}

// The unit axis of a proper rotation matrix (not the identity): the longest
// column of R + R^T - (trace - 1) I, which is 2 (1 - cos angle) u u^T.
CVec RotationAxis(const CMatrix& r)
{
    const double t = r.Trace() - 1;
    CVec best;
    for (int c = 0; c < 3; ++c) {
        const CVec column{r.m[c] + r.m[3 * c] - (c == 0 ? t : 0.0),
                          r.m[3 + c] + r.m[3 * c + 1] - (c == 1 ? t : 0.0),
                          r.m[6 + c] + r.m[3 * c + 2] - (c == 2 ? t : 0.0)};
        if (Length(column) > Length(best))
            best = column;
    }
    return Length(best) > 0 ? Scale(best, 1.0 / Length(best)) : CVec{0, 0, 1};
}

CMatrix Negated(const CMatrix& a)
{
    CMatrix n = a;
    for (double& value : n.m)
        value = -value;
    return n;
}

// A symmetry operation as the atoms see it: where each atom goes and whether
// the operation turns the molecule inside out.  Planar molecules have two
// operations per permutation, which the flag tells apart.
struct COperation
{
    std::vector<int> m_image;
    bool m_improper = false;
    CMatrix m_matrix{};
    bool m_fitted = false; // products get their matrix when they join the group

    bool operator<(const COperation& other) const
    {
        return std::tie(m_improper, m_image) < std::tie(other.m_improper, other.m_image);
    }
};

class CAtoms
{
public:
    CAtoms(const CPointGroupInput& input, const CVec& centre) : m_tolerance(input.m_tolerance)
    {
        for (int i = 0; i < input.m_count; ++i) {
            const double* p = input.m_pCoordinates + 3 * i;
            m_atoms.push_back(Sub({p[0], p[1], p[2]}, centre));
            m_elements.push_back(input.m_pElements[i]);
        }
        m_reach = kMatchReach;
        for (size_t i = 0; i < m_atoms.size(); ++i)
            for (size_t j = i + 1; j < m_atoms.size(); ++j)
                if (m_elements[i] == m_elements[j])
                    m_reach = std::min(m_reach, kMatchShare * Length(Sub(m_atoms[i], m_atoms[j])));
        m_reach = std::max(m_reach, 2 * m_tolerance);
    }

    size_t Count() const { return m_atoms.size(); }
    const CVec& At(size_t i) const { return m_atoms[i]; }
    double Tolerance() const { return m_tolerance; }

    // Where the matrix sends each atom: the nearest atom of its element
    // within reach, all different; false as soon as one has none.
    bool Partners(const CMatrix& op, double reach, std::vector<int>& image) const
    {
        image.assign(m_atoms.size(), -1);
        std::vector<char>& taken = m_taken;
        taken.assign(m_atoms.size(), 0);
        for (size_t i = 0; i < m_atoms.size(); ++i) {
            const CVec moved = op.Apply(m_atoms[i]);
            double nearest = reach * reach;
            for (size_t j = 0; j < m_atoms.size(); ++j) {
                if (m_elements[j] != m_elements[i])
                    continue;
                const CVec d = Sub(moved, m_atoms[j]);
                if (Dot(d, d) <= nearest) {
                    nearest = Dot(d, d);
                    image[i] = static_cast<int>(j);
                }
            }
            if (image[i] < 0 || taken[static_cast<size_t>(image[i])])
                return false;
            taken[static_cast<size_t>(image[i])] = 1;
        }
        return true;
    }

    // The orthogonal matrix of the given handedness that best sends each
    // atom onto its image (the quaternion fit; an improper one is minus the
    // proper fit of the inverted atoms).
    CMatrix Fit(const std::vector<int>& image, bool improper) const
    {
        double s[9] = {};
        for (size_t i = 0; i < m_atoms.size(); ++i) {
            const CVec a = improper ? Scale(m_atoms[i], -1.0) : m_atoms[i];
            const CVec& b = m_atoms[static_cast<size_t>(image[i])];
            const double pa[3] = {a.x, a.y, a.z};
            const double pb[3] = {b.x, b.y, b.z};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    s[r * 3 + c] += pa[r] * pb[c];
        }
        const double sxx = s[0], sxy = s[1], sxz = s[2], syx = s[3], syy = s[4], syz = s[5],
                     szx = s[6], szy = s[7], szz = s[8];
        const double n[16] = {sxx + syy + szz, syz - szy,       szx - sxz,        sxy - syx,
                              syz - szy,       sxx - syy - szz, sxy + syx,        szx + sxz,
                              szx - sxz,       sxy + syx,       -sxx + syy - szz, syz + szy,
                              sxy - syx,       szx + sxz,       syz + szy,        -sxx - syy + szz};
        double values[4];
        double vectors[16];
        SymmetricEigen(4, n, values, vectors);
        const double w = vectors[3], x = vectors[7], y = vectors[11], z = vectors[15];
        const CMatrix r{{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
                         2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
                         2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
        return improper ? Negated(r) : r;
    }

    bool FitsWithin(const CMatrix& op, const std::vector<int>& image, double tolerance) const
    {
        for (size_t i = 0; i < m_atoms.size(); ++i) {
            const CVec d = Sub(op.Apply(m_atoms[i]), m_atoms[static_cast<size_t>(image[i])]);
            if (Dot(d, d) > tolerance * tolerance)
                return false;
        }
        return true;
    }

    // The operation a proposed matrix stands for: its partners, then the
    // exact operation of those partners, which must hold within the
    // tolerance.  A proposal a little off its axis is so refined to the
    // axis itself.
    bool Refine(const CMatrix& proposal, bool improper, COperation& op) const
    {
        if (!Partners(proposal, m_reach, op.m_image))
            return false;
        op.m_improper = improper;
        op.m_matrix = Fit(op.m_image, improper);
        op.m_fitted = true;
        return FitsWithin(op.m_matrix, op.m_image, m_tolerance);
    }

    // Whether some turn about the axis (reflected through the plane normal to
    // it when mirrored) could send the first few atoms off the axis to atoms
    // of their element: each partner must have its atom's distance from the
    // axis and height along it (the opposite height when mirrored).  A few
    // passes that spare the tries of most directions.
    bool MayTurnAbout(const CVec& u, bool mirrored) const
    {
        int pivots = 0;
        for (size_t i = 0; i < m_atoms.size() && pivots < kPivots; ++i) {
            if (Length(Sub(m_atoms[i], Scale(u, Dot(m_atoms[i], u)))) <= m_reach)
                continue;
            if (!HasPartnerAbout(u, mirrored, i))
                return false;
            ++pivots;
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

    bool HoldsInversion() const
    {
        COperation op;
        return Refine(Negated(Rotation({0, 0, 1}, 0.0, false)), true, op);
    }

    bool HasPartnerAbout(const CVec& u, bool mirrored, size_t atom) const
    {
        const double band = std::min(kBand, m_reach);
        const double height = Dot(m_atoms[atom], u) * (mirrored ? -1.0 : 1.0);
        const double radius = Length(Sub(m_atoms[atom], Scale(u, Dot(m_atoms[atom], u))));
        for (size_t j = 0; j < m_atoms.size(); ++j) {
            if (m_elements[j] != m_elements[atom] || (j == atom && !mirrored))
                continue;
            const double h = Dot(m_atoms[j], u);
            if (std::fabs(h - height) <= band &&
                std::fabs(Length(Sub(m_atoms[j], Scale(u, h))) - radius) <= band)
                return true;
        }
        return false;
    }

    // Unit directions worth trying: the principal axes; the atoms, pair
    // midpoints, pair normals and pair differences of the proposing sets; and
    // the centroids and normals of the faces each atom spans with two of its
    // nearest neighbours in its set (axes through rings and polyhedron faces).
    std::vector<CVec> CandidateDirections(const double* pAxes) const
    {
        std::vector<CVec> directions;
        for (int k = 0; k < 3; ++k)
            AddDirection(directions, {pAxes[3 * k], pAxes[3 * k + 1], pAxes[3 * k + 2]});
        for (const std::vector<int>& set : ProposingSets()) {
            for (size_t a = 0; a < set.size(); ++a) {
                const CVec& pa = m_atoms[static_cast<size_t>(set[a])];
                AddDirection(directions, pa);
                for (size_t b = a + 1; b < set.size(); ++b) {
                    const CVec& pb = m_atoms[static_cast<size_t>(set[b])];
                    AddDirection(directions, Scale(Add(pa, pb), 0.5));
                    AddDirection(directions, Cross(pa, pb));
                    AddDirection(directions, Sub(pa, pb));
                }
                AddFaceDirections(directions, set, set[a]);
            }
        }
        return directions;
    }

private:
    static void AddDirection(std::vector<CVec>& directions, const CVec& v)
    {
        const double length = Length(v);
        if (length >= kShortestArm)
            directions.push_back(Scale(v, 1.0 / length));
    }

    void AddFaceDirections(std::vector<CVec>& directions, const std::vector<int>& set,
                           int atom) const
    {
        const CVec& pa = m_atoms[static_cast<size_t>(atom)];
        std::vector<std::pair<double, int>> byDistance;
        for (int other : set)
            if (other != atom)
                byDistance.emplace_back(Length(Sub(m_atoms[static_cast<size_t>(other)], pa)),
                                        other);
        const size_t nearest = std::min(kFaceNeighbours, byDistance.size());
        std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<long>(nearest),
                          byDistance.end());
        for (size_t b = 0; b < nearest; ++b)
            for (size_t c = b + 1; c < nearest; ++c) {
                const CVec& pb = m_atoms[static_cast<size_t>(byDistance[b].second)];
                const CVec& pc = m_atoms[static_cast<size_t>(byDistance[c].second)];
                AddDirection(directions, Add(Add(pa, pb), pc));
                const CVec normal = Cross(Sub(pb, pa), Sub(pc, pa));
                if (Length(normal) > 1e-6)
                    directions.push_back(Scale(normal, 1.0 / Length(normal)));
            }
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
    double m_reach = kMatchReach;
    mutable std::vector<char> m_taken; // scratch of Partners, kept between its many calls
    std::vector<CVec> m_atoms;
    std::vector<int> m_elements;
};

// The operations found, closed under composition: whatever candidates were
// missed, the group holds every product of what was found.
class CGroup
{
public:
    explicit CGroup(const CAtoms& atoms) : m_atoms(atoms)
    {
        COperation identity;
        for (size_t i = 0; i < atoms.Count(); ++i)
            identity.m_image.push_back(static_cast<int>(i));
        identity.m_matrix = Rotation({0, 0, 1}, 0.0, false);
        identity.m_fitted = true;
        Insert(identity);
    }

    const std::vector<COperation>& Operations() const { return m_operations; }

    bool Contains(const COperation& op) const { return m_known.count(op) > 0; }

    // Adds the operation and the products it makes with the group.  A
    // product joins only when it holds on the atoms within twice the
    // tolerance, as a product of two operations that hold does: operations
    // near misses made may compose to ones far off.
    void Add(const COperation& op)
    {
        if (Contains(op))
            return;
        std::vector<COperation> pending{op};
        while (!pending.empty() && m_operations.size() < kLargestGroup) {
            COperation next = std::move(pending.back());
            pending.pop_back();
            if (Contains(next) || m_rejected.count(next) > 0)
                continue;
            if (!next.m_fitted) {
                next.m_matrix = m_atoms.Fit(next.m_image, next.m_improper);
                next.m_fitted = true;
                if (!m_atoms.FitsWithin(next.m_matrix, next.m_image, 2 * m_atoms.Tolerance())) {
                    m_rejected.insert(std::move(next));
                    continue;
                }
            }
            Insert(std::move(next));
            const size_t count = m_operations.size();
            for (size_t k = 0; k < count; ++k) {
                const COperation left = Product(m_operations[k], m_operations[count - 1]);
                const COperation right = Product(m_operations[count - 1], m_operations[k]);
                if (!Contains(left))
                    pending.push_back(left);
                if (!Contains(right))
                    pending.push_back(right);
            }
        }
    }

    // Leaves a group some structure within the tolerance of the atoms has:
    // drops the operations that take part in missing products until the
    // rest is closed, then, while the atoms averaged over the group stray
    // further than the tolerance, the operation that fits worst and again
    // what no longer closes.  The identity stays.
    void KeepAdmittedPart()
    {
        for (;;) {
            KeepClosedPart();
            if (m_operations.size() == 1 || SymmetrisedWithin())
                return;
            size_t worst = 1;
            for (size_t k = 2; k < m_operations.size(); ++k)
                if (Deviation(m_operations[k]) > Deviation(m_operations[worst]))
                    worst = k;
            Remove(worst);
        }
    }

    // The number of times the operation is applied to come back to the identity.
    int Order(const COperation& op) const
    {
        std::vector<int> power = op.m_image;
        bool improper = op.m_improper;
        for (int order = 1; order <= static_cast<int>(kLargestGroup); ++order) {
            bool identity = !improper;
            for (size_t i = 0; i < power.size() && identity; ++i)
                identity = power[i] == static_cast<int>(i);
            if (identity)
                return order;
            for (int& image : power)
                image = op.m_image[static_cast<size_t>(image)];
            improper = improper != op.m_improper;
        }
        return 0;
    }

private:
    // While some product of two operations kept is missing, drops the
    // operation that takes part in the most missing products.
    void KeepClosedPart()
    {
        // Without a product refused or the size bound met, Add closed the set.
        if (m_rejected.empty() && m_operations.size() < kLargestGroup)
            return;
        for (;;) {
            std::vector<size_t> misses(m_operations.size(), 0);
            bool closed = true;
            for (size_t a = 0; a < m_operations.size(); ++a)
                for (size_t b = 0; b < m_operations.size(); ++b)
                    if (!Contains(Product(m_operations[a], m_operations[b]))) {
                        ++misses[a];
                        ++misses[b];
                        closed = false;
                    }
            if (closed)
                return;
            // Entry 0 is the identity, whose products are always present.
            Remove(static_cast<size_t>(std::max_element(misses.begin() + 1, misses.end()) -
                                       misses.begin()));
        }
    }

    void Remove(size_t index)
    {
        m_known.erase(m_operations[index]);
        m_operations.erase(m_operations.begin() + static_cast<long>(index));
    }

    // The largest distance of an atom's image from its partner.
    double Deviation(const COperation& op) const
    {
        double largest = 0.0;
        for (size_t i = 0; i < m_atoms.Count(); ++i)
            largest = std::max(largest, Length(Sub(op.m_matrix.Apply(m_atoms.At(i)),
                                                   m_atoms.At(static_cast<size_t>(op.m_image[i])))));
        return largest;
    }

    // Whether each atom lies within the tolerance of the mean of its
    // partners under every operation, each turned back: the structure with
    // the group's symmetry nearest the atoms.
    bool SymmetrisedWithin() const
    {
        const double share = 1.0 / static_cast<double>(m_operations.size());
        for (size_t i = 0; i < m_atoms.Count(); ++i) {
            CVec mean;
            for (const COperation& op : m_operations) {
                const CMatrix& m = op.m_matrix;
                const CMatrix back{{m.m[0], m.m[3], m.m[6], m.m[1], m.m[4], m.m[7], m.m[2],
                                    m.m[5], m.m[8]}};
                const CVec turned = back.Apply(m_atoms.At(static_cast<size_t>(op.m_image[i])));
                mean = {mean.x + turned.x, mean.y + turned.y, mean.z + turned.z};
            }
            if (Length(Sub(Scale(mean, share), m_atoms.At(i))) > m_atoms.Tolerance())
                return false;
        }
        return true;
    }

    // a after b: each atom goes where b sends it, then where a sends that.
    COperation Product(const COperation& a, const COperation& b) const
    {
        COperation product;
        product.m_improper = a.m_improper != b.m_improper;
        product.m_image.resize(b.m_image.size());
        for (size_t i = 0; i < b.m_image.size(); ++i)
            product.m_image[i] = a.m_image[static_cast<size_t>(b.m_image[i])];
        return product;
    }

    void Insert(COperation op)
    {
        m_known.insert(op);
        m_operations.push_back(std::move(op));
    }

    const CAtoms& m_atoms;
    std::vector<COperation> m_operations;
    std::set<COperation> m_known;
    std::set<COperation> m_rejected; // products that did not hold
};

// Tries every rotation and rotation-reflection about the direction; adds
// what holds.  Returns the refined axis of the first operation that held.
bool TryAxis(const CAtoms& atoms, const CVec& u, CGroup& group, CVec& refined)
{
    bool found = false;
    const auto attempt = [&](double angle, bool improper) {
        COperation op;
        if (!atoms.Refine(Rotation(u, angle, improper), improper, op))
            return;
        if (!found)
            refined = RotationAxis(improper ? Negated(op.m_matrix) : op.m_matrix);
        found = true;
        group.Add(op);
    };
    if (atoms.MayTurnAbout(u, false))
        for (int order = 2; order <= kHighestOrder; ++order)
            attempt(2 * kPi / order, false);
    if (atoms.MayTurnAbout(u, true)) {
        attempt(0.0, true); // the plane normal to the direction
        for (int order = 3; order <= kHighestOrder; ++order)
            attempt(2 * kPi / order, true);
    }
    return found;
}

void SearchOperations(const CAtoms& atoms, const std::vector<CVec>& directions, CGroup& group)
{
    std::vector<CVec> searched;
    const auto seen = [&searched](const CVec& u) {
        for (const CVec& axis : searched)
            if (std::fabs(Dot(axis, u)) > kSearched)
                return true;
        return false;
    };
    for (const CVec& u : directions) {
        if (seen(u))
            continue;
        CVec refined;
        if (!TryAxis(atoms, u, group, refined))
            continue;
        searched.push_back(u);
        if (!seen(refined)) {
            CVec again;
            TryAxis(atoms, refined, group, again);
            searched.push_back(refined);
        }
    }
}

// What the classification needs to know of the group.
struct CGroupShape
{
    size_t m_size = 0;
    size_t m_rotations = 0; // proper operations, the identity included
    int m_mainOrder = 1;
    std::vector<CVec> m_mainAxes; // axes of the proper operations of the main order
    std::vector<CVec> m_highAxes; // distinct axes of order 3 or more
    std::vector<CVec> m_mirrors;  // normals of the reflections
    bool m_inversion = false;
};

void AddAxis(std::vector<CVec>& axes, const CVec& u)
{
    for (const CVec& known : axes)
        if (std::fabs(Dot(known, u)) > kSameAxis)
            return;
    axes.push_back(u);
}

CGroupShape Shape(const CGroup& group)
{
    CGroupShape shape;
    shape.m_size = group.Operations().size();
    for (const COperation& op : group.Operations())
        if (!op.m_improper) {
            ++shape.m_rotations;
            shape.m_mainOrder = std::max(shape.m_mainOrder, group.Order(op));
        }
    for (const COperation& op : group.Operations()) {
        const int order = group.Order(op);
        if (!op.m_improper) {
            if (order >= 3)
                AddAxis(shape.m_highAxes, RotationAxis(op.m_matrix));
            if (order == shape.m_mainOrder && order >= 2)
                AddAxis(shape.m_mainAxes, RotationAxis(op.m_matrix));
        } else if (order == 2 && op.m_matrix.Trace() < -2.0) {
            shape.m_inversion = true;
        } else if (order == 2) {
            AddAxis(shape.m_mirrors, RotationAxis(Negated(op.m_matrix)));
        }
    }
    return shape;
}

bool HasHorizontalMirror(const CGroupShape& shape)
{
    for (const CVec& axis : shape.m_mainAxes)
        for (const CVec& normal : shape.m_mirrors)
            if (std::fabs(Dot(axis, normal)) > kSameAxis)
                return true;
    return false;
}

std::string CubicName(const CGroupShape& shape)
{
    const bool improper = shape.m_size > shape.m_rotations;
    if (shape.m_mainOrder == 5)
        return improper ? "IH" : "I";
    if (shape.m_mainOrder == 4)
        return improper ? "OH" : "O";
    if (shape.m_inversion)
        return "TH";
    return improper ? "TD" : "T";
}

std::string Name(const CGroupShape& shape)
{
    if (shape.m_highAxes.size() >= 2)
        return CubicName(shape);
    const size_t n = static_cast<size_t>(shape.m_mainOrder);
    if (n == 1) {
        if (!shape.m_mirrors.empty())
            return "CS";
        return shape.m_inversion ? "CI" : "C1";
    }
    const std::string order = std::to_string(n);
    // The proper operations form Cn (n of them) or Dn (2n).
    const bool dihedral = shape.m_rotations == 2 * n;
    const bool improper = shape.m_size > shape.m_rotations;
    if (dihedral) {
        if (!improper)
            return "D" + order;
        return HasHorizontalMirror(shape) ? "D" + order + "H" : "D" + order + "D";
    }
    if (!improper)
        return "C" + order;
    if (HasHorizontalMirror(shape))
        return "C" + order + "H";
    if (!shape.m_mirrors.empty())
        return "C" + order + "V";
    return "S" + std::to_string(2 * n);
}

void PrincipalAxes(const CPointGroupInput& input, const CVec& centre, double* pAxes)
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
    const CAtoms atoms(input, centre);
    PrincipalAxes(input, centre, result.m_axes);
    if (input.m_count == 1) {
        result.m_name = "KH";
        return result;
    }
    if (atoms.IsLinear()) {
        result.m_name = atoms.HoldsInversion() ? "D*H" : "C*V";
        return result;
    }
    CGroup group(atoms);
    // The plane of a planar molecule leaves every atom in place: no
    // direction through the atoms proposes it.
    COperation op;
    std::vector<int> identity(atoms.Count());
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = static_cast<int>(i);
    const CMatrix plane = atoms.Fit(identity, true);
    if (atoms.FitsWithin(plane, identity, atoms.Tolerance()))
        group.Add({identity, true, plane, true});
    if (atoms.Refine(Negated(Rotation({0, 0, 1}, 0.0, false)), true, op))
        group.Add(op);
    SearchOperations(atoms, atoms.CandidateDirections(result.m_axes), group);
    group.KeepAdmittedPart();
    result.m_name = Name(Shape(group));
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
