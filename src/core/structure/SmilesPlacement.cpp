// 3-D placement of a connection table: depth-first from atom to atom, whole
// rings from templates, rings turned to face the metal of a ligand centre,
// and disconnected pieces moved apart.
#include "core/structure/Smiles.h"

#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/ElementData.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/structure/SmilesSupport.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// Placement state in the atoms' scratch mark.
constexpr int kNotPlaced = 0;
constexpr int kVisited = 1;
constexpr int kPlacedByTemplate = 2;

// Distance of a ligand centre from the atom it is bonded to.
constexpr double kCentreDistance = 2.0;
// Half the angle between the two substituents of a tetrahedral ring atom.
constexpr double kHalfTetrahedral = 54.75 * M_PI / 180.0;

Vec operator+(const Vec& a, const Vec& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec operator-(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec operator*(double f, const Vec& v)
{
    return {f * v[0], f * v[1], f * v[2]};
}

double Dot(const Vec& a, const Vec& b)
{
    return dotProduct3d(a.data(), b.data());
}

Vec Cross(const Vec& a, const Vec& b)
{
    Vec out;
    crossProduct3d(a.data(), b.data(), out.data());
    return out;
}

double Length(const Vec& v)
{
    return vectorLength3d(v.data());
}

// Unit vector; a zero vector stays zero.
Vec Unit(Vec v)
{
    const double length = Length(v);
    if (length < 1e-12)
        return {0.0, 0.0, 0.0};
    return (1.0 / length) * v;
}

bool IsZero(const Vec& v)
{
    return Length(v) < 1e-12;
}

// normalise(normalise(v) x (1, 0, 0)), or normalise(v) x (0, 1, 0) when that
// is zero; zero for a zero v.
Vec PerpendicularTo(const Vec& v)
{
    const Vec u = Unit(v);
    if (IsZero(u))
        return u;
    const Vec p = Unit(Cross(u, {1.0, 0.0, 0.0}));
    return IsZero(p) ? Unit(Cross(u, {0.0, 1.0, 0.0})) : p;
}

// The place used while positions are computed: a ligand centre's own
// coordinates, every other atom's position.
Vec Where(const CCenter& atom)
{
    Vec p;
    if (atom.IsCentroid())
        atom.GetOwnPosition(p.data());
    else
        atom.GetPosition(p.data());
    return p;
}

void MoveTo(CCenter& atom, const Vec& p)
{
    atom.SetPosition(p.data());
}

std::vector<CLink*> LinksOf(const CCenter& atom)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    return links;
}

// The bonded atoms of P that are placed, in P's bond order.
std::vector<CCenter*> PlacedNeighbors(const CCenter& atom)
{
    std::vector<CCenter*> placed;
    for (const CLink* pLink : LinksOf(atom)) {
        CCenter* pOther = pLink->OtherAtom(&atom);
        if (pOther && pOther->m_mark != kNotPlaced)
            placed.push_back(pOther);
    }
    return placed;
}

Vec LinearPosition(const Vec& o, const std::vector<CCenter*>& placed)
{
    if (placed.size() == 1)
        return o + Unit(o - Where(*placed[0]));
    return o + Vec{1.0, 0.0, 0.0};
}

Vec TrigonalPosition(const Vec& o, const std::vector<CCenter*>& placed)
{
    if (placed.size() == 1) {
        const Vec d = Unit(o - Where(*placed[0]));
        const Vec a = Unit(Where(*placed[0]) - o);
        const Vec w = Unit(Cross(d, PerpendicularTo(a)));
        return o + d + 1.732 * w;
    }
    if (placed.size() == 2) {
        const Vec n1 = Where(*placed[0]);
        const Vec m = 0.5 * (n1 + Where(*placed[1]));
        if (Length(m - o) > 0.01)
            return 2.0 * o - m;
        if (Length(n1 - o) > 0.01)
            return o + PerpendicularTo(n1);
    }
    return o + Vec{1.0, 0.0, 0.0};
}

Vec TetrahedralPosition(const CCenter& atom, const Vec& o, const std::vector<CCenter*>& placed)
{
    switch (placed.size()) {
    case 1: {
        const CCenter& n1 = *placed[0];
        const Vec d = Unit(o - Where(n1));
        Vec p = PerpendicularTo(d);
        const std::vector<CCenter*> beyond = PlacedNeighbors(n1);
        if (beyond.size() == 2) {
            const CCenter* pM = beyond[0] == &atom ? beyond[1] : beyond[0];
            const Vec v = Unit(Where(*pM) - Where(n1));
            const Vec w = Cross(v, d);
            if (!IsZero(w))
                p = Unit(Cross(w, d));
        }
        return o + d + 2.828 * p;
    }
    case 2: {
        const Vec n1 = Where(*placed[0]);
        const Vec m = 0.5 * (n1 + Where(*placed[1]));
        const Vec d = Unit(o - m);
        const Vec e = Unit(o - n1);
        const Vec w = atom.m_chirality == 1 ? Unit(Cross(e, d)) : Unit(Cross(d, e));
        return o + 0.707 * d + w;
    }
    case 3: {
        const Vec sum = Where(*placed[0]) + Where(*placed[1]) + Where(*placed[2]);
        return 2.0 * o - (1.0 / 3.0) * sum;
    }
    default:
        return o + Vec{1.0, 0.0, 0.0};
    }
}

// The corner of an octahedron about o farthest from the placed neighbours,
// the octahedron turned onto the first of them and the second's side.
Vec OctahedralPosition(const Vec& o, const std::vector<CCenter*>& placed)
{
    if (placed.empty())
        return o + Vec{1.0, 0.0, 0.0};
    std::vector<Vec> bonds;
    for (const CCenter* pAtom : placed)
        bonds.push_back(Unit(Where(*pAtom) - o));
    const Vec u = IsZero(bonds[0]) ? Vec{1.0, 0.0, 0.0} : bonds[0];
    Vec v = PerpendicularTo(u);
    for (size_t i = 1; i < bonds.size(); ++i) {
        const Vec side = bonds[i] - Dot(bonds[i], u) * u;
        if (Length(side) > 0.1) {
            v = Unit(side);
            break;
        }
    }
    const Vec w = Cross(u, v);
    Vec best = -1.0 * u;
    double bestNearest = 2.0;
    for (const Vec& corner : {u, -1.0 * u, v, -1.0 * v, w, -1.0 * w}) {
        double nearest = -1.0;
        for (const Vec& bond : bonds)
            nearest = std::max(nearest, Dot(corner, bond));
        if (nearest < bestNearest - 1e-9) {
            bestNearest = nearest;
            best = corner;
        }
    }
    return o + best;
}

// Where X goes from P by P's hybrid, without moving it.  A centre of more
// than four bonds (a metal holding chelate rings, a hexafluoride) has no
// room for them in tetrahedral directions: it takes them at the corners of
// an octahedron.
Vec PositionFrom(const CCenter& previous)
{
    const Vec o = Where(previous);
    const std::vector<CCenter*> placed = PlacedNeighbors(previous);
    if (IsOctahedralCentre(previous))
        return OctahedralPosition(o, placed);
    switch (previous.m_hybrid) {
    case 2:
        return LinearPosition(o, placed);
    case 3:
        return TrigonalPosition(o, placed);
    default:
        return TetrahedralPosition(previous, o, placed);
    }
}

// A rigid transform x -> origin + R (x - from), R as three rows.
struct CRigid
{
    Vec from{};
    Vec origin{};
    Vec rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Vec Apply(const Vec& x) const
    {
        const Vec d = x - from;
        return origin + Vec{Dot(rows[0], d), Dot(rows[1], d), Dot(rows[2], d)};
    }
};

// The rotation taking unit a onto unit b: about a x b; for parallel vectors
// none when they agree (cosine above 0.9), else a half turn about an axis
// perpendicular to a.
CRigid RotationOnto(const Vec& a, const Vec& b)
{
    CRigid rigid;
    Vec axis = Cross(a, b);
    double angle = std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
    if (IsZero(axis)) {
        if (Dot(a, b) > 0.9)
            return rigid;
        axis = PerpendicularTo(a);
        angle = M_PI;
    }
    axis = Unit(axis);
    for (int i = 0; i < 3; ++i) {
        Vec e = {0.0, 0.0, 0.0};
        e[static_cast<size_t>(i)] = 1.0;
        RotatePoint(e.data(), Vec{0, 0, 0}.data(), axis.data(), angle);
        for (int r = 0; r < 3; ++r)
            rigid.rows[r][static_cast<size_t>(i)] = e[static_cast<size_t>(r)];
    }
    return rigid;
}

// The orthonormal frame (u, t, w) of an origin o, a point a along u and a
// point r on the side of t.
struct CFrame
{
    Vec u, t, w;
};

CFrame FrameOf(const Vec& o, const Vec& a, const Vec& r)
{
    CFrame f;
    f.u = Unit(a - o);
    Vec v = Unit(r - o);
    Vec w = Cross(f.u, v);
    if (IsZero(w))
        w = PerpendicularTo(f.u);
    f.w = Unit(w);
    f.t = Unit(Cross(f.w, f.u));
    return f;
}

// The transform mapping the template frame (origin to, along ta, side tr)
// onto the molecule frame (origin o, along a, side r).
CRigid MapFrames(const Vec& to, const Vec& ta, const Vec& tr, const Vec& o, const Vec& a,
                 const Vec& r)
{
    const CFrame ft = FrameOf(to, ta, tr);
    const CFrame fm = FrameOf(o, a, r);
    CRigid rigid;
    rigid.from = to;
    rigid.origin = o;
    for (size_t row = 0; row < 3; ++row)
        for (size_t col = 0; col < 3; ++col)
            rigid.rows[row][col] =
                fm.u[row] * ft.u[col] + fm.t[row] * ft.t[col] + fm.w[row] * ft.w[col];
    return rigid;
}

// Ring templates: point 0 an anchor outside the ring, points 1..n the ring.
using Template = std::vector<Vec>;

const Template kPlanar[6] = {
    {{0, 0, 0}, {0, 0, 1}, {0, -0.733, 2.273}, {0, 0.733, 2.273}},
    {{0, 0, 0}, {0, 0, 1}, {0, -1.025, 2.025}, {0, 0, 3.05}, {0, 1.025, 2.025}},
    {{0, 0, 0},
     {0, 0, 1.082},
     {0, -1.162557, 1.926647},
     {0, -0.7185, 3.292454},
     {0, 0.7185, 3.292454},
     {0, 1.162557, 1.926647}},
    {{0, 0, 0},
     {0, 0, 1.075606},
     {0, -1.200468, 1.768697},
     {0, -1.200467, 3.154877},
     {0, 0, 3.847967},
     {0, 1.200468, 3.154877},
     {0, 1.200467, 1.768696}},
    {{0, 0, 0},
     {0, 0, 1},
     {0, -1.48, 1.713},
     {0, -1.846, 3.314},
     {0, -0.821, 4.599},
     {0, 0.821, 4.599},
     {0, 1.846, 3.314},
     {0, 1.48, 1.713}},
    {{0, 0, 0},
     {0, 0, 1},
     {0, -1.336, 1.553},
     {0, -1.889, 2.889},
     {0, -1.336, 4.225},
     {0, 0, 4.778},
     {0, 1.336, 4.225},
     {0, 1.889, 2.889},
     {0, 1.336, 1.553}}};

const Template kPuckered[6] = {{{0.00047, 0.899208, 1.461318},
                                {0.000372, 0.004021, 0.864659},
                                {-0.749005, 0.003966, -0.432007},
                                {0.748633, 0.003984, -0.43265}},
                               {{0, 0, 0},
                                {0, 0, 1.080001},
                                {-1.334977, -0.427234, 1.769629},
                                {-0.518252, -1.336096, 2.751326},
                                {0.697713, -1.215684, 1.76963}},
                               {{0, 0, 0},
                                {0, 0, 1.11614},
                                {1.094698, 0.893283, 1.71164},
                                {0.649893, 1.060926, 3.171593},
                                {-0.88964, 1.022196, 3.13967},
                                {-1.281095, 0.597037, 1.713186}},
                               {{0, 0, 0},
                                {0, 0, 1.08},
                                {0.25534, 1.449982, 1.521538},
                                {0.142489, 1.549675, 3.05122},
                                {-1.264927, 1.117437, 3.492757},
                                {-1.520266, -0.332546, 3.05122},
                                {-1.407415, -0.432239, 1.521539}},
                               {{0.947168, -1.186006, 1.627604},
                                {0.758604, -0.120859, 1.543613},
                                {1.514308, 0.412085, 0.310739},
                                {1.247679, -0.412776, -0.964974},
                                {0, 0, -1.775426},
                                {-1.247679, 0.412776, -0.964974},
                                {-1.514308, -0.412085, 0.310739},
                                {-0.758604, 0.120859, 1.543613}},
                               {{-0.582447, 2.126855, 1.660557},
                                {0.080619, 1.305926, 1.388946},
                                {0.635288, 1.604167, -0.017132},
                                {-0.326144, 1.316614, -1.191399},
                                {-0.075968, 0, -1.944187},
                                {-0.326144, -1.316614, -1.191399},
                                {0.635288, -1.604167, -0.017132},
                                {0.080619, -1.305926, 1.388946},
                                {-0.700033, 0, 1.584401}}};

std::vector<CCenter*> RingAtoms(const CCycle& ring)
{
    std::vector<CCenter*> atoms;
    if (!ring.GetOrderedAtoms(atoms) ||
        std::any_of(atoms.begin(), atoms.end(), [](const CCenter* p) { return !p; }))
        atoms.clear();
    return atoms;
}

const Template* RingTemplateOf(const std::vector<CCenter*>& atoms)
{
    const size_t n = atoms.size();
    if (n < 3 || n > 8)
        return nullptr;
    const bool planar =
        std::all_of(atoms.begin(), atoms.end(), [](const CCenter* p) { return p->m_hybrid == 3; });
    return planar ? &kPlanar[n - 3] : &kPuckered[n - 3];
}

// The length a ring bond is laid at: a bond in a flat ring of five or six
// trigonal atoms at the aromatic length of its elements (while a text is
// completed such rings hold single and double bonds), any other at its own.
double RingBondTarget(const CCenter& a, const CCenter& b, bool trigonalRing, size_t ringSize)
{
    const CLink* pLink = CSmiles::LinkBetween(&a, &b);
    const int type = trigonalRing && (ringSize == 5 || ringSize == 6) ? CLink::kAromatic
                     : pLink                                         ? pLink->m_bondType
                                                                     : CLink::kSingle;
    return EstimateBondLength(a.m_element, a.m_hybrid, b.m_element, b.m_hybrid, type);
}

// Distances a fitted ring is laid from: its bonds, its angles at the
// template's, and its farther pairs at the template's distances scaled by
// the bonds.
struct CRingTarget
{
    size_t i;
    size_t k;
    double length;
    double weight;
};

std::vector<CRingTarget> RingTargets(const Template& points, const std::vector<double>& bonds)
{
    const size_t n = bonds.size();
    auto at = [&points, n](size_t i) { return points[i % n + 1]; };
    double templateSum = 0.0;
    double bondSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        templateSum += Length(at(i + 1) - at(i));
        bondSum += bonds[i];
    }
    const double scale = bondSum / templateSum;
    std::vector<CRingTarget> targets;
    for (size_t i = 0; i < n; ++i) {
        targets.push_back({i, (i + 1) % n, bonds[i], 20.0});
        // The angle at i + 1 between bonds i and i + 1 as the template has it.
        const double angle = pointAngle3d(at(i).data(), at(i + 1).data(), at(i + 2).data());
        const double a = bonds[i];
        const double b = bonds[(i + 1) % n];
        if (n > 3)
            targets.push_back(
                {i, (i + 2) % n, std::sqrt(a * a + b * b - 2.0 * a * b * std::cos(angle)), 2.0});
        for (size_t k = i + 3; k < n && k + 3 <= i + n; ++k)
            targets.push_back({i, k, scale * Length(at(k) - at(i)), 0.5});
    }
    return targets;
}

// The template with its bonds of other elements than carbon at their
// estimated lengths (atomAt[j] is laid on point j + 1): the templates are
// rings of carbons, and a bond of oxygen or nitrogen is up to a sixth of an
// angstrom shorter, one of sulfur longer.  Bonds between carbons keep the
// template's length, bonds already placed (a ring fused onto another) the
// length they have, so the ring closes onto them.  The ring keeps its shape
// and the place and frame of its first point, so the anchor stays where
// the template has it.  Rings of carbons alone are laid as the template has
// them.
Template FittedTemplate(const Template& points, const std::vector<CCenter*>& atomAt)
{
    const size_t n = atomAt.size();
    if (std::all_of(atomAt.begin(), atomAt.end(),
                    [](const CCenter* p) { return p->m_element == 6; }))
        return points;
    const bool trigonal = std::all_of(atomAt.begin(), atomAt.end(),
                                      [](const CCenter* p) { return p->m_hybrid == 3; });
    std::vector<double> bonds(n);
    bool fits = true;
    for (size_t i = 0; i < n; ++i) {
        const CCenter& a = *atomAt[i];
        const CCenter& b = *atomAt[(i + 1) % n];
        const double laid = Length(points[(i + 1) % n + 1] - points[i + 1]);
        if (a.m_mark != kNotPlaced && b.m_mark != kNotPlaced)
            bonds[i] = Length(Where(a) - Where(b));
        else if (a.m_element == 6 && b.m_element == 6)
            bonds[i] = laid;
        else
            bonds[i] = RingBondTarget(a, b, trigonal, n);
        fits = fits && std::fabs(bonds[i] - laid) < 0.01;
    }
    if (fits)
        return points;
    const std::vector<CRingTarget> targets = RingTargets(points, bonds);
    std::vector<double> x;
    for (size_t i = 1; i <= n; ++i)
        x.insert(x.end(), points[i].begin(), points[i].end());
    MinimiseByConjugateGradients(
        x,
        [&targets](const std::vector<double>& at, std::vector<double>* pGradient) {
            double energy = 0.0;
            for (const CRingTarget& t : targets) {
                const Vec d = {at[3 * t.i] - at[3 * t.k], at[3 * t.i + 1] - at[3 * t.k + 1],
                               at[3 * t.i + 2] - at[3 * t.k + 2]};
                const double r = std::max(Length(d), 1e-9);
                energy += t.weight * (r - t.length) * (r - t.length);
                if (!pGradient)
                    continue;
                const double f = 2.0 * t.weight * (r - t.length) / r;
                for (size_t c = 0; c < 3; ++c) {
                    (*pGradient)[3 * t.i + c] += f * d[c];
                    (*pGradient)[3 * t.k + c] -= f * d[c];
                }
            }
            return energy;
        },
        400);
    auto fitted = [&x](size_t point) {
        return Vec{x[3 * point - 3], x[3 * point - 2], x[3 * point - 1]};
    };
    const CRigid back =
        MapFrames(fitted(1), fitted(2), fitted(n), points[1], points[2], points[n]);
    Template out = points;
    for (size_t i = 1; i <= n; ++i)
        out[i] = back.Apply(fitted(i));
    return out;
}

// The ring atoms on the template points, atomAt[j] on point j + 1, when the
// atoms are laid from the rotated ring `atoms` walking forwards or, walking
// backwards, with atoms[pivot] on the first point.
std::vector<CCenter*> PointAtoms(const std::vector<CCenter*>& atoms, bool forwards, size_t pivot)
{
    const size_t n = atoms.size();
    std::vector<CCenter*> atomAt(n);
    for (size_t j = 0; j < n; ++j)
        atomAt[j] = forwards ? atoms[j] : atoms[(n + pivot - j) % n];
    return atomAt;
}

// The ring atoms rotated to start at index `start`, walking forwards.
std::vector<CCenter*> Rotated(const std::vector<CCenter*>& atoms, size_t start)
{
    std::vector<CCenter*> out;
    for (size_t i = 0; i < atoms.size(); ++i)
        out.push_back(atoms[(start + i) % atoms.size()]);
    return out;
}

bool BothPlaced(const CLink* pLink)
{
    const CCenter* pA = pLink->AtomA();
    const CCenter* pB = pLink->AtomB();
    return pA && pB && pA->m_mark != kNotPlaced && pB->m_mark != kNotPlaced;
}

struct CCandidate
{
    CCycle* pRing = nullptr;
    int kind = -1;
    size_t size = 0;
    CLink* pBondA = nullptr; // kind 2: the placed bond; kind 3: the first
    CLink* pBondB = nullptr; // kind 3: the last other placed bond
};

void Consider(CCycle& ring, CCandidate& best)
{
    std::vector<CCenter*> atoms = RingAtoms(ring);
    std::vector<CLink*> links;
    ring.GetLinks(links);
    const size_t n = atoms.size();
    if (n == 0)
        return;
    const size_t placed = static_cast<size_t>(std::count_if(
        atoms.begin(), atoms.end(), [](const CCenter* p) { return p->m_mark != kNotPlaced; }));
    std::vector<CLink*> placedBonds;
    for (CLink* pLink : links)
        if (BothPlaced(pLink))
            placedBonds.push_back(pLink);
    CCandidate c{&ring, -1, n, nullptr, nullptr};
    if (placed == 0) {
        c.kind = 0;
        if (best.kind < 0 || (best.kind == 0 && best.size < n))
            best = c;
    } else if (placed == 2 && !placedBonds.empty()) {
        c.kind = 2;
        c.pBondA = placedBonds.back();
        if (best.kind < 0 || best.kind == 0 || (best.kind == 2 && best.size < n))
            best = c;
    } else if (placed == 3 && n >= 4 && placedBonds.size() >= 2) {
        c.kind = 3;
        c.pBondA = placedBonds.front();
        c.pBondB = placedBonds.back();
        if (!(best.kind == 3 && best.size >= n))
            best = c;
    }
}

void PlaceRingAtoms(const std::vector<CCenter*>& atoms, const Template& points, const CRigid& rigid,
                    const std::vector<size_t>& pointOf)
{
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (pointOf[i] == 0 || atoms[i]->m_mark != kNotPlaced)
            continue;
        MoveTo(*atoms[i], rigid.Apply(points[pointOf[i]]));
        atoms[i]->m_mark = kPlacedByTemplate;
    }
}

bool PlaceKind0(CCenter* pPrevious, CCenter& atom, const std::vector<CCenter*>& ringAtoms,
                const Template& basePoints)
{
    const auto at = std::find(ringAtoms.begin(), ringAtoms.end(), &atom);
    const std::vector<CCenter*> atoms =
        Rotated(ringAtoms, static_cast<size_t>(at - ringAtoms.begin()));
    const Template points = FittedTemplate(basePoints, atoms);
    CRigid rigid;
    if (pPrevious) {
        const Vec p = Where(*pPrevious);
        const Vec q = PositionFrom(*pPrevious);
        rigid = RotationOnto(Unit(points[1] - points[0]), Unit(q - p));
        rigid.from = points[0];
        rigid.origin = p;
    }
    std::vector<size_t> pointOf(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i)
        pointOf[i] = i + 1;
    PlaceRingAtoms(atoms, points, rigid, pointOf);
    if (!pPrevious)
        return true;
    const CLink* pLink = CSmiles::LinkBetween(pPrevious, &atom);
    const double wanted = EstimateBondLength(pPrevious->m_element, 1, atom.m_element, 1,
                                             pLink ? pLink->m_bondType : 1);
    const double current = Length(Where(atom) - Where(*pPrevious));
    std::vector<CEntity*> moving = {pPrevious};
    moving.insert(moving.end(), atoms.begin(), atoms.end());
    // The bonds are refreshed once the whole fragment is placed: refreshing
    // them for every ring makes a long chain of rings cost its square.
    ShiftAlongAxis(pPrevious, &atom, wanted - current, moving);
    return true;
}

// A placed atom r bonded to a1 (not a0) in another fully placed ring through
// the bond, else any placed neighbour of a1 other than a0.
const CCenter* SideReference(const CLink& bond, const CCycle& ring, const CCenter& a0,
                             const CCenter& a1)
{
    for (CEntity* pChild : bond.Children()) {
        if (!pChild->IsClass(QV_CYCLE) || pChild == &ring)
            continue;
        const std::vector<CCenter*> other = RingAtoms(*static_cast<CCycle*>(pChild));
        if (other.empty() || std::any_of(other.begin(), other.end(),
                                         [](const CCenter* p) { return p->m_mark == kNotPlaced; }))
            continue;
        for (const CCenter* pAtom : other)
            if (pAtom != &a0 && a1.IsBondedTo(pAtom))
                return pAtom;
    }
    for (const CCenter* pAtom : PlacedNeighbors(a1))
        if (pAtom != &a0)
            return pAtom;
    return nullptr;
}

bool PlaceKind2(const CCandidate& c, const std::vector<CCenter*>& ringAtoms,
                const Template& basePoints)
{
    CCenter* pA0 = c.pBondA->AtomA();
    CCenter* pA1 = c.pBondA->AtomB();
    const size_t n = ringAtoms.size();
    size_t start = n;
    for (size_t i = 0; i < n; ++i) {
        const CCenter* p = ringAtoms[i];
        const CCenter* q = ringAtoms[(i + 1) % n];
        if ((p == pA0 && q == pA1) || (p == pA1 && q == pA0))
            start = i;
    }
    if (start == n)
        return false;
    const std::vector<CCenter*> atoms = Rotated(ringAtoms, start);
    const bool forwards = atoms[0] == pA1;
    const Template points = FittedTemplate(basePoints, PointAtoms(atoms, forwards, 1));
    const CCenter* pR = SideReference(*c.pBondA, *c.pRing, *pA0, *pA1);
    const Vec a1 = Where(*pA1);
    const Vec a0 = Where(*pA0);
    const Vec r = pR ? Where(*pR) : a1 + PerpendicularTo(a0 - a1);
    const CRigid rigid = MapFrames(points[1], points[2], points[0], a1, a0, r);
    std::vector<size_t> pointOf(n, 0);
    for (size_t k = 2; k < n; ++k)
        pointOf[forwards ? k : n + 1 - k] = k + 1;
    PlaceRingAtoms(atoms, points, rigid, pointOf);
    return true;
}

bool PlaceKind3(const CCandidate& c, const std::vector<CCenter*>& ringAtoms,
                const Template& basePoints)
{
    CCenter* pM = nullptr;
    for (CCenter* p : {c.pBondA->AtomA(), c.pBondA->AtomB()})
        if (p == c.pBondB->AtomA() || p == c.pBondB->AtomB())
            pM = p;
    if (!pM)
        return false;
    CCenter* pX = c.pBondA->OtherAtom(pM);
    CCenter* pY = c.pBondB->OtherAtom(pM);
    const size_t n = ringAtoms.size();
    size_t start = n;
    for (size_t i = 0; i < n; ++i) {
        const CCenter* first = ringAtoms[i];
        const CCenter* third = ringAtoms[(i + 2) % n];
        if (ringAtoms[(i + 1) % n] == pM &&
            ((first == pX && third == pY) || (first == pY && third == pX)))
            start = i;
    }
    if (start == n)
        return false;
    const std::vector<CCenter*> atoms = Rotated(ringAtoms, start);
    const bool forwards = atoms[2] == pX;
    const Template points = FittedTemplate(basePoints, PointAtoms(atoms, forwards, 2));
    const CRigid rigid =
        MapFrames(points[2], points[3], points[1], Where(*pM), Where(*pX), Where(*pY));
    std::vector<size_t> pointOf(n, 0);
    for (size_t k = 3; k < n; ++k)
        pointOf[forwards ? k : n + 2 - k] = k + 1;
    PlaceRingAtoms(atoms, points, rigid, pointOf);
    return true;
}

bool PlaceRingFromTemplate(CCenter* pPrevious, CCenter& atom)
{
    CCandidate best;
    for (const CLink* pLink : LinksOf(atom))
        for (CEntity* pChild : pLink->Children())
            if (pChild->IsClass(QV_CYCLE))
                Consider(*static_cast<CCycle*>(pChild), best);
    if (best.kind < 0)
        return false;
    const std::vector<CCenter*> ringAtoms = RingAtoms(*best.pRing);
    const Template* pPoints = RingTemplateOf(ringAtoms);
    if (!pPoints)
        return false;
    switch (best.kind) {
    case 0:
        return PlaceKind0(pPrevious, atom, ringAtoms, *pPoints);
    case 2:
        return PlaceKind2(best, ringAtoms, *pPoints);
    default:
        return PlaceKind3(best, ringAtoms, *pPoints);
    }
}

void PlaceFromPrevious(CCenter* pPrevious, CCenter& atom)
{
    if (!pPrevious)
        FailAssertion("SmilesPlacement.cpp", __LINE__, "pPrevAtom");
    const Vec o = Where(*pPrevious);
    const Vec q = PositionFrom(*pPrevious);
    MoveTo(atom, q);
    atom.m_mark = kVisited;
    CLink* pLink = CSmiles::LinkBetween(pPrevious, &atom);
    if (!pLink)
        return;
    if (!pPrevious->IsCentroid() && !atom.IsCentroid()) {
        AdjustUnfilledValence(pLink, &atom, 0.0);
        return;
    }
    const Vec direction = Unit(q - o);
    MoveTo(atom, o + kCentreDistance * (IsZero(direction) ? Vec{1, 0, 0} : direction));
    pLink->UpdateFrame();
}

// Ring systems laid as a whole, found by their atoms.
class CLaidSystems
{
public:
    explicit CLaidSystems(std::vector<CLaidRingSystem> systems) : m_systems(std::move(systems))
    {
        for (size_t s = 0; s < m_systems.size(); ++s)
            for (size_t i = 0; i < m_systems[s].atoms.size(); ++i)
                m_where[m_systems[s].atoms[i]] = {s, i};
    }

    // Places the whole system of the atom when it has one: rigidly, the atom
    // where the walk from P puts it and the system turned away from P (its
    // outward side facing P).
    bool Place(CCenter* pPrevious, CCenter& atom) const
    {
        const auto found = m_where.find(&atom);
        if (found == m_where.end())
            return false;
        const CLaidRingSystem& system = m_systems[found->second.first];
        const Vec e = system.positions[found->second.second];
        CRigid rigid;
        rigid.from = e;
        rigid.origin = e;
        if (pPrevious) {
            const Vec p = Where(*pPrevious);
            Vec direction = Unit(PositionFrom(*pPrevious) - p);
            if (IsZero(direction))
                direction = {1.0, 0.0, 0.0};
            const CLink* pLink = CSmiles::LinkBetween(pPrevious, &atom);
            const double length =
                EstimateBondLength(pPrevious->m_element, pPrevious->m_hybrid, atom.m_element,
                                   atom.m_hybrid, pLink ? pLink->m_bondType : 1);
            rigid = RotationOnto(Unit(Outward(system, found->second.second)), -1.0 * direction);
            rigid.from = e;
            rigid.origin = p + length * direction;
        }
        for (size_t i = 0; i < system.atoms.size(); ++i) {
            if (system.atoms[i]->m_mark != kNotPlaced)
                continue;
            MoveTo(*system.atoms[i], rigid.Apply(system.positions[i]));
            system.atoms[i]->m_mark = kPlacedByTemplate;
        }
        return true;
    }

private:
    // Away from the atom's neighbours in the system: where a substituent of
    // the atom goes, out of the plane of the two ring bonds of a tetrahedral
    // atom; else away from the system's middle.
    Vec Outward(const CLaidRingSystem& system, size_t at) const
    {
        const Vec e = system.positions[at];
        std::vector<Vec> bonds;
        std::vector<CCenter*> neighbours;
        system.atoms[at]->GetNeighbors(neighbours);
        for (const CCenter* pNeighbour : neighbours) {
            const auto found = m_where.find(pNeighbour);
            if (found != m_where.end() && &m_systems[found->second.first] == &system)
                bonds.push_back(Unit(system.positions[found->second.second] - e));
        }
        Vec sum{};
        for (const Vec& u : bonds)
            sum = sum + u;
        Vec outward = -1.0 * sum;
        if (bonds.size() == 2 && system.atoms[at]->m_hybrid == 4) {
            const Vec normal = Unit(Cross(bonds[0], bonds[1]));
            outward =
                std::cos(kHalfTetrahedral) * Unit(outward) + std::sin(kHalfTetrahedral) * normal;
        }
        if (Length(outward) < 0.1) {
            Vec middle{};
            for (const Vec& q : system.positions)
                middle = middle + q;
            outward = e - (1.0 / static_cast<double>(system.positions.size())) * middle;
        }
        return IsZero(outward) ? Vec{1.0, 0.0, 0.0} : outward;
    }

    std::vector<CLaidRingSystem> m_systems;
    std::unordered_map<const CCenter*, std::pair<size_t, size_t>> m_where;
};

void PlaceAtom(const CLaidSystems* pLaid, CCenter* pPrevious, CCenter& atom)
{
    if (pLaid && pLaid->Place(pPrevious, atom))
        return;
    if (atom.FirstCycle() && PlaceRingFromTemplate(pPrevious, atom))
        return;
    if (pPrevious) {
        PlaceFromPrevious(pPrevious, atom);
    } else {
        MoveTo(atom, {0.0, 0.0, 0.0});
        atom.m_mark = kVisited;
    }
}

// How many atoms lie beyond each bond no ring runs through, seen from either
// end, and which atoms lie on rings.  From one spanning tree of the molecule
// (every such bond is a tree bond): beyond a tree bond lie the subtree of its
// lower end or, seen the other way, the rest of its piece.  Found once for a
// walk, so that a long chain costs no more than its atoms.
class CSidesBeyond
{
public:
    explicit CSidesBeyond(const CFragment& fragment)
    {
        const size_t n = fragment.m_atoms.size();
        for (size_t i = 0; i < n; ++i)
            m_index.emplace(fragment.m_atoms[i].get(), i);
        std::vector<std::vector<size_t>> neighbours(n);
        for (size_t u = 0; u < n; ++u)
            for (const CLink* pLink : LinksOf(*fragment.m_atoms[u])) {
                const size_t v = IndexOf(pLink->OtherAtom(fragment.m_atoms[u].get()));
                if (v != kNone && v != u)
                    neighbours[u].push_back(v);
            }
        std::vector<size_t> bridgeBonds(n, 0);
        for (const auto& [a, b] : SmilesBridgeBonds(neighbours)) {
            ++bridgeBonds[a];
            ++bridgeBonds[b];
        }
        m_onRing.resize(n);
        for (size_t u = 0; u < n; ++u)
            m_onRing[u] = bridgeBonds[u] < neighbours[u].size();
        m_parent.assign(n, kNone);
        m_subtree.assign(n, 1);
        m_piece.assign(n, 0);
        std::vector<char> seen(n, 0);
        std::vector<size_t> order;
        for (size_t root = 0; root < n; ++root) {
            if (seen[root])
                continue;
            const size_t first = order.size();
            std::vector<size_t> stack = {root};
            seen[root] = 1;
            while (!stack.empty()) {
                const size_t u = stack.back();
                stack.pop_back();
                order.push_back(u);
                for (const size_t v : neighbours[u])
                    if (!seen[v]) {
                        seen[v] = 1;
                        m_parent[v] = u;
                        stack.push_back(v);
                    }
            }
            // Children follow their parents in the order: sum from the end.
            for (size_t k = order.size(); k-- > first + 1;)
                m_subtree[m_parent[order[k]]] += m_subtree[order[k]];
            for (size_t k = first; k < order.size(); ++k)
                m_piece[order[k]] = m_subtree[root];
        }
    }

    bool OnRing(const CCenter& atom) const
    {
        const size_t u = IndexOf(&atom);
        return u == kNone || m_onRing[u];
    }

    // The atoms reached from `to` without the bond from `from`, for a bond
    // no ring runs through.
    size_t Beyond(const CCenter& from, const CCenter* pTo) const
    {
        const size_t u = IndexOf(&from);
        const size_t v = IndexOf(pTo);
        if (u == kNone || v == kNone)
            return 0;
        if (m_parent[v] == u)
            return m_subtree[v];
        if (m_parent[u] == v)
            return m_piece[u] - m_subtree[u];
        return m_piece[u];
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    size_t IndexOf(const CCenter* pAtom) const
    {
        const auto found = m_index.find(pAtom);
        return found == m_index.end() ? kNone : found->second;
    }

    std::unordered_map<const CCenter*, size_t> m_index;
    std::vector<bool> m_onRing;
    std::vector<size_t> m_parent;
    std::vector<size_t> m_subtree;
    std::vector<size_t> m_piece;
};

// The bonds the walk leaves an atom by.  From a tetrahedral atom on no
// ring the bonds with the most atoms beyond them go first: the first bond
// laid from such an atom runs anti to the bond before, so the main chain
// keeps its zigzag course while short branches (a hydroxyl, a halogen, a
// methyl) take the gauche places.  Laid in the order of the text, a long
// chain of centres turns gauche at every atom and coils onto itself.
std::vector<CLink*> WalkOrder(const CCenter& atom, const CSidesBeyond& sides)
{
    std::vector<CLink*> links = LinksOf(atom);
    if (atom.m_hybrid != 4 || sides.OnRing(atom))
        return links;
    std::stable_sort(links.begin(), links.end(), [&atom, &sides](const CLink* a, const CLink* b) {
        return sides.Beyond(atom, a->OtherAtom(&atom)) > sides.Beyond(atom, b->OtherAtom(&atom));
    });
    return links;
}

// The depth-first walk with an explicit stack: long chains must not exhaust
// the call stack.
void Visit(const CLaidSystems* pLaid, const CSidesBeyond& sides, CCenter& start)
{
    struct CStep
    {
        CCenter* pAtom;
        std::vector<CLink*> links;
        size_t next;
    };
    auto enter = [pLaid, &sides](CCenter* pPrevious, CCenter& atom,
                                 std::vector<CStep>& stack) {
        if (atom.m_mark == kNotPlaced)
            PlaceAtom(pLaid, pPrevious, atom);
        atom.m_mark = kVisited;
        stack.push_back({&atom, WalkOrder(atom, sides), 0});
    };
    std::vector<CStep> stack;
    enter(nullptr, start, stack);
    while (!stack.empty()) {
        CStep& top = stack.back();
        if (top.next >= top.links.size()) {
            stack.pop_back();
            continue;
        }
        CCenter* pAtom = top.pAtom;
        CCenter* pNext = top.links[top.next++]->OtherAtom(pAtom);
        if (pNext && pNext->m_mark != kVisited)
            enter(pAtom, *pNext, stack);
    }
}

// Marks with 1 every atom reached from the seeds through bonds (and, with
// children, through atom parents and children) that is not marked yet, and
// answers them.
std::vector<CCenter*> Flood(std::vector<CCenter*> seeds, bool throughAtomLinks)
{
    std::vector<CCenter*> reached;
    while (!seeds.empty()) {
        CCenter* pAtom = seeds.back();
        seeds.pop_back();
        if (pAtom->m_mark != 0)
            continue;
        pAtom->m_mark = 1;
        reached.push_back(pAtom);
        std::vector<CCenter*> next;
        if (throughAtomLinks)
            pAtom->GetConnectedAtoms(next);
        else
            pAtom->GetNeighbors(next);
        for (CCenter* p : next)
            if (p && p->m_mark == 0)
                seeds.push_back(p);
    }
    return reached;
}

std::vector<CCenter*> AtomParents(const CCenter& atom)
{
    std::vector<CCenter*> parents;
    for (CEntity* pParent : atom.Parents())
        if (pParent->IsClass(QV_ATOM))
            parents.push_back(static_cast<CCenter*>(pParent));
    return parents;
}

// The normal of the plane of the parents about their centre c.
Vec ParentNormal(const std::vector<CCenter*>& parents, const Vec& c)
{
    Vec first{};
    for (size_t i = 0; i < parents.size(); ++i) {
        const Vec di = Where(*parents[i]) - c;
        if (IsZero(di))
            continue;
        if (IsZero(first)) {
            first = di;
            continue;
        }
        const Vec n = Cross(first, di);
        if (!IsZero(Unit(n)) && Length(n) > 1e-6 * Length(first) * Length(di))
            return Unit(n);
    }
    return PerpendicularTo(first);
}

void FaceRing(CFragment& fragment, CCenter& centre)
{
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->m_mark = 0;
    Flood({&centre}, false);
    const std::vector<CLink*> links = LinksOf(centre);
    const std::vector<CCenter*> parents = AtomParents(centre);
    if (links.size() != 1 || centre.BondProfile() != 0x10 || parents.size() < 2)
        return;
    CCenter* pZ = links[0]->OtherAtom(&centre);
    if (!pZ)
        return;
    Vec c;
    centre.GetPosition(c.data());
    Vec s;
    centre.GetOwnPosition(s.data());
    const Vec n = ParentNormal(parents, c);
    const Vec v = Unit(Where(*pZ) - s);
    if (IsZero(v) || IsZero(n))
        return;
    CRigid rigid = RotationOnto(n, v);
    rigid.from = c;
    rigid.origin = s;
    for (CCenter* pAtom : Flood({parents[0]}, true)) {
        if (pAtom->NumberOfParents() > 0)
            continue;
        MoveTo(*pAtom, rigid.Apply(Where(*pAtom)));
    }
}

// Depth of Y reached from X through a bond with a wedge code.
double WedgeDepth(const CLink& link, const CCenter& x, const CCenter& y, double z)
{
    const bool first = link.AtomA() == &x;
    const bool xLabel = x.m_stereoCenter != 0;
    const bool yLabel = y.m_stereoCenter != 0;
    if (link.m_stereo == CLink::kStereoUp)
        return first ? z + 2.0 : z - 2.0;
    if (link.m_stereo == CLink::kStereoDown) {
        if (first)
            return xLabel ? z - 2.0 : yLabel ? z + 2.0 : z - 2.0;
        return yLabel ? z + 2.0 : xLabel ? z - 2.0 : z + 2.0;
    }
    return z;
}

// The step along a ring bond leaving `from`: +1 or -1 by wedge code and by
// which end the walk leaves through; 0 unwedged.
double RingStep(const CLink& link, const CCenter& from)
{
    const double sign = link.AtomA() == &from ? 1.0 : -1.0;
    if (link.m_stereo == CLink::kStereoUp)
        return sign;
    if (link.m_stereo == CLink::kStereoDown)
        return -sign;
    return 0.0;
}

bool IsWedged(const CLink& link)
{
    return link.m_stereo == CLink::kStereoUp || link.m_stereo == CLink::kStereoDown;
}

// The ring walk from Y at depth z: depths around a ring with wedged bonds
// whose atoms are all unvisited.  Answers the ring atoms from Y, or empty
// when the walk does not apply.
std::vector<CCenter*> WalkRing(CCenter& y, double z)
{
    const CMeta* pMeta = y.FirstCycle();
    if (!pMeta)
        return {};
    const CCycle& ring = *static_cast<const CCycle*>(pMeta);
    std::vector<CLink*> links;
    ring.GetLinks(links);
    std::vector<CCenter*> atoms = RingAtoms(ring);
    if (atoms.empty() ||
        std::none_of(links.begin(), links.end(), [](const CLink* p) { return IsWedged(*p); }) ||
        std::any_of(atoms.begin(), atoms.end(), [](const CCenter* p) { return p->m_mark != 0; }))
        return {};
    const auto at = std::find(atoms.begin(), atoms.end(), &y);
    atoms = Rotated(atoms, static_cast<size_t>(at - atoms.begin()));
    const size_t n = atoms.size();
    std::vector<double> depth(n + 1, z);
    int unwedged = 0;
    for (size_t i = 0; i < n; ++i) {
        const CLink* pLink = CSmiles::LinkBetween(atoms[(i + 1) % n], atoms[i]);
        depth[i + 1] = depth[i] + (pLink ? RingStep(*pLink, *atoms[i]) : 0.0);
        unwedged += pLink && !IsWedged(*pLink) ? 1 : 0;
    }
    const double mismatch = z - depth[n];
    if (std::fabs(mismatch) > 1e-12 && unwedged > 0) {
        const double share = mismatch / unwedged;
        for (size_t i = 0; i < n; ++i) {
            const CLink* pLink = CSmiles::LinkBetween(atoms[(i + 1) % n], atoms[i]);
            const double step = pLink ? RingStep(*pLink, *atoms[i]) : 0.0;
            depth[i + 1] = depth[i] + (pLink && !IsWedged(*pLink) ? share : step);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        atoms[i]->SetZ(depth[i]);
        atoms[i]->m_mark = 1;
    }
    return atoms;
}

// The depth-first walk of the wedge depths with an explicit stack; a frame
// either walks one atom's bonds or continues from a list of ring atoms.
void WalkDepths(CCenter& start)
{
    struct CStep
    {
        CCenter* pAtom = nullptr;
        std::vector<CLink*> links;
        std::vector<CCenter*> ring;
        size_t next = 0;
    };
    std::vector<CStep> stack;
    auto enter = [&stack](CCenter& atom, double z) {
        atom.m_mark = 1;
        atom.SetZ(z);
        stack.push_back({&atom, LinksOf(atom), {}, 0});
    };
    enter(start, 0.0);
    while (!stack.empty()) {
        CStep& top = stack.back();
        if (!top.pAtom) {
            if (top.next >= top.ring.size()) {
                stack.pop_back();
                continue;
            }
            CCenter* pAtom = top.ring[top.next++];
            stack.push_back({pAtom, LinksOf(*pAtom), {}, 0});
            continue;
        }
        if (top.next >= top.links.size()) {
            stack.pop_back();
            continue;
        }
        CCenter& x = *top.pAtom;
        const CLink& link = *top.links[top.next++];
        CCenter* pY = link.OtherAtom(&x);
        if (!pY || pY->m_mark != 0)
            continue;
        const double z = WedgeDepth(link, x, *pY, Where(x)[2]);
        std::vector<CCenter*> ring = WalkRing(*pY, z);
        if (ring.empty())
            enter(*pY, z);
        else
            stack.push_back({nullptr, {}, ring, 0});
    }
}

void PlaceAll(CFragment& fragment, const CLaidSystems* pLaid)
{
    const CSidesBeyond sides(fragment);
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->m_mark = kNotPlaced;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_mark == kNotPlaced)
            Visit(pLaid, sides, *pAtom);
}

} // namespace

// Ring systems the templates laid badly are laid again as a whole, and the
// molecule is placed again around them.
void CSmiles::PlaceFragment(CFragment& fragment)
{
    PlaceAll(fragment, nullptr);
    std::vector<CLaidRingSystem> laid = LayMisplacedRingSystems(fragment);
    if (!laid.empty()) {
        const CLaidSystems systems(std::move(laid));
        PlaceAll(fragment, &systems);
    }
    FreeFusionCorners(fragment);
    FaceMultiCentreRings(fragment);
    fragment.UpdateLinks();
}

// Systems the templates lay badly in the new walk are laid again as well,
// as PlaceFragment lays them.
bool PlaceWithRingCentreSenses(CFragment& fragment, const std::vector<CRingCentreSense>& senses)
{
    std::vector<CLaidRingSystem> laid = LayRingSystemsWithSenses(fragment, senses);
    if (laid.empty())
        return false;
    const CLaidSystems first(laid);
    PlaceAll(fragment, &first);
    std::vector<CLaidRingSystem> misplaced = LayMisplacedRingSystems(fragment);
    misplaced.erase(std::remove_if(misplaced.begin(), misplaced.end(),
                                   [&laid](const CLaidRingSystem& system) {
                                       return std::any_of(laid.begin(), laid.end(),
                                                          [&system](const CLaidRingSystem& other) {
                                                              return other.atoms == system.atoms;
                                                          });
                                   }),
                    misplaced.end());
    if (!misplaced.empty()) {
        laid.insert(laid.end(), misplaced.begin(), misplaced.end());
        const CLaidSystems all(std::move(laid));
        PlaceAll(fragment, &all);
    }
    CSmiles::FreeFusionCorners(fragment);
    CSmiles::FaceMultiCentreRings(fragment);
    fragment.UpdateLinks();
    return true;
}

void CSmiles::FaceMultiCentreRings(CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_hybrid == CCenter::kCentroidHybrid)
            FaceRing(fragment, *pAtom);
}

// Each molecule after the first is centred on a line along y from the first
// one's centre, a bounding sphere's width (and a margin) beyond the one
// before it, wherever the placement left it: molecules are placed each about
// their own first atom, so one may lie on top of another.
void CSmiles::SeparateSegments(CFragment& fragment)
{
    const int count = fragment.RenumberSegments();
    if (count < 2)
        return;
    std::vector<std::vector<CCenter*>> segments(static_cast<size_t>(count) + 1);
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_segment >= 1 && pAtom->m_segment <= count && pAtom->NumberOfParents() == 0)
            segments[static_cast<size_t>(pAtom->m_segment)].push_back(pAtom.get());
    std::vector<double> radius(segments.size(), 0.0);
    std::vector<Vec> centre(segments.size(), Vec{0.0, 0.0, 0.0});
    for (size_t j = 1; j < segments.size(); ++j) {
        if (segments[j].empty())
            continue;
        Vec mean{};
        for (const CCenter* pAtom : segments[j])
            mean = mean + Where(*pAtom);
        mean = (1.0 / static_cast<double>(segments[j].size())) * mean;
        double largest = 0.0;
        for (const CCenter* pAtom : segments[j])
            largest = std::max(largest, Length(Where(*pAtom) - mean));
        radius[j] = (largest + 1.5) * 1.1;
        centre[j] = mean;
    }
    double shift = radius[1];
    for (size_t j = 2; j < segments.size(); ++j) {
        if (segments[j].empty())
            continue;
        shift += radius[j];
        const Vec move = centre[1] + Vec{0.0, shift, 0.0} - centre[j];
        for (CCenter* pAtom : segments[j])
            MoveTo(*pAtom, Where(*pAtom) + move);
        shift += radius[j];
    }
    fragment.UpdateLinks();
}

void CSmiles::FinishPlacement(CFragment& fragment)
{
    ClearContacts(fragment);
    SeparateSegments(fragment);
}

void CSmiles::RegenerateCoordinates(CFragment& fragment)
{
    PerceiveRings(fragment);
    for (const auto& pAtom : fragment.m_atoms)
        if (!pAtom->IsCentroid())
            pAtom->m_hybrid = 0;
    AssignHybrids(fragment);
    PlaceFragment(fragment);
    AddHydrogens(fragment);
    SetRingSubstituents(fragment);
    TurnCrowdedSegments(fragment);
    RelaxPlacement(fragment);
    FinishPlacement(fragment);
}

void CSmiles::PlacedNeighbourNormal(const CCenter& atom, double inOut[3])
{
    const std::vector<CCenter*> placed = PlacedNeighbors(atom);
    const Vec a = Where(atom);
    Vec n;
    if (placed.empty()) {
        n = {0.0, 0.0, 1.0};
    } else if (placed.size() == 1) {
        const Vec d = Unit(a - Where(*placed[0]));
        n = Unit(Cross(d, std::fabs(d[0]) >= 0.9 ? Vec{0, 1, 0} : Vec{1, 0, 0}));
    } else if (placed.size() == 2) {
        n = Unit(Cross(Unit(a - Where(*placed[0])), Unit(a - Where(*placed[1]))));
    } else {
        return;
    }
    std::copy(n.begin(), n.end(), inOut);
}

void CSmiles::AssignWedgeDepths(CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->m_mark = 0;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_mark == 0)
            WalkDepths(*pAtom);
    PerceiveAromaticity(fragment);
    fragment.UpdateLinks();
}
