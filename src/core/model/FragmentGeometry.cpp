// Whole-fragment geometry of CFragment: centroids, extents, transforms,
// rotations and the inversion of stereocentres; and the attachment geometry
// RotateLastAtoms and AxisFrameMatrix.
#include "core/model/Fragment.h"

#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/FragmentGeometry.h"
#include "core/model/Ligands.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/RadiusSet.h"
#include "core/model/Vec3.h"
#include "platform/Assert.h"
#include "util/MatrixMath.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr const char* kAssertSource = "VUZovu/Fragment";
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kBoundingMargin = 2.5;
constexpr double kBoundingScale = 1.1;
// The builder's own rounded values: 0.3333 for a third, 3.1415 for a half
// turn.  Kept so that inverted geometries stay what they always were.
constexpr double kThird = 0.3333;
constexpr double kHalfTurn = 3.1415;

using Matrix3 = std::array<double, 9>; // row vectors: p' = p M

Vec3 PositionOf(const CEntity& entity)
{
    Vec3 p;
    entity.GetPosition(p.data());
    return p;
}

// The features of a fragment: groups of class exactly QV_CFD.
std::vector<const CCFD*> Features(const CFragment& fragment)
{
    std::vector<const CCFD*> features;
    for (const auto& pMeta : fragment.m_metas)
        if (pMeta->IsClass(QV_CFD))
            features.push_back(static_cast<const CCFD*>(pMeta.get()));
    return features;
}

// The matrix that maps each `from` vector onto its `to` vector (three
// orthonormal pairs): M = sum of from_k to_k^T.
Matrix3 BasisMap(const Vec3 from[3], const Vec3 to[3])
{
    Matrix3 m{};
    for (int pair = 0; pair < 3; ++pair)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                m[3 * k + i] += from[pair][k] * to[pair][i];
    return m;
}

Matrix3 Transposed(const Matrix3& m)
{
    Matrix3 t;
    transposeMatrix3d(m.data(), t.data());
    return t;
}

// Rotation by `angle` radians about the unit axis, counterclockwise when
// looking against the axis (right-hand rule).
Matrix3 RotationAbout(const Vec3& axis, double angle)
{
    Matrix3 m;
    rotationMatrix3d(m.data(), angle, axis.data());
    // rotationMatrix3d is written for column vectors; ours are rows.
    return Transposed(m);
}

void MoveAbout(const std::vector<CCenter*>& atoms, const Matrix3& m, const Vec3& centre)
{
    for (CCenter* pAtom : atoms) {
        const Vec3 offset = PositionOf(*pAtom) - centre;
        Vec3 turned;
        transformVector3d(offset.data(), m.data(), turned.data());
        const Vec3 place = centre + turned;
        pAtom->SetPosition(place.data());
    }
}

// Atoms and links of a fragment as plain views, for the graph walks.
struct CGraphViews
{
    explicit CGraphViews(const CFragment& fragment)
    {
        atoms.reserve(fragment.m_atoms.size());
        for (const auto& pAtom : fragment.m_atoms)
            atoms.push_back(pAtom.get());
        links.reserve(fragment.m_links.size());
        for (const auto& pLink : fragment.m_links)
            links.push_back(pLink.get());
    }

    // The moved set of neighbour N of A: A, N and the atoms reached from N
    // without the bond A-N.  Answers whether N is acyclic (A not reached).
    bool MovedSet(CCenter* pAtom, CCenter* pNeighbor, std::vector<CCenter*>& moved) const
    {
        moved = {pAtom, pNeighbor};
        return !CollectMovingSide(atoms, links, moved, false);
    }

    std::vector<CCenter*> atoms;
    std::vector<CLink*> links;
};

// The mean of the positions; the zero vector for none.
template <class TRange, class TPredicate>
int MeanPosition(const TRange& entities, TPredicate include, double out[3])
{
    CPositionMean mean;
    for (const auto& pEntity : entities)
        if (include(*pEntity))
            mean.Add(*pEntity);
    return mean.Mean(out);
}

} // namespace

void CPositionMean::Add(const CEntity& entity)
{
    const Vec3 p = PositionOf(entity);
    for (int i = 0; i < 3; ++i)
        m_sum[i] = m_sum[i] + p[i];
    ++m_count;
}

int CPositionMean::Mean(double out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_count > 0 ? (1.0 / m_count) * m_sum[i] : m_sum[i];
    return m_count;
}

int CFragment::GetCentroid(double out[3]) const
{
    std::vector<const CEntity*> points;
    for (const auto& pAtom : m_atoms)
        points.push_back(pAtom.get());
    for (const CCFD* pFeature : Features(*this))
        points.push_back(pFeature);
    return MeanPosition(
        points, [](const CEntity&) { return true; }, out);
}

int CFragment::GetAtomCentroid(double out[3]) const
{
    return MeanPosition(
        m_atoms, [](const CEntity&) { return true; }, out);
}

int CFragment::GetSegmentCentroid(double out[3], int segment) const
{
    if (!(segment <= m_numberOfSegments && segment >= 0))
        FailAssertion(kAssertSource, __LINE__, "segment <= m_numberOfSegments && segment >= 0");
    return MeanPosition(
        m_atoms, [segment](const CEntity& atom) { return atom.GetSegment() == segment; }, out);
}

double CFragment::GetSegmentRadius(int segment) const
{
    Vec3 centre;
    if (GetSegmentCentroid(centre.data(), segment) == 0)
        return 0.0;
    double radius = 0.0;
    for (const auto& pAtom : m_atoms) {
        if (pAtom->m_segment != segment)
            continue;
        const double reach =
            Distance(PositionOf(*pAtom), centre) + g_radiusSet.Radius(pAtom->m_element);
        radius = std::max(radius, reach);
    }
    return radius;
}

double CFragment::GetBoundingRadius() const
{
    Vec3 centre;
    GetCentroid(centre.data());
    double radius = 0.0;
    for (const auto& pAtom : m_atoms)
        radius = std::max(radius, Distance(PositionOf(*pAtom), centre));
    for (const CCFD* pFeature : Features(*this))
        radius = std::max(radius, Distance(PositionOf(*pFeature), centre) + pFeature->m_radius);
    return (radius + kBoundingMargin) * kBoundingScale;
}

void CFragment::Transform(const double matrix[16])
{
    MoveEntities(matrix);
    (void)UpdateLinks();
}

void CFragment::MoveEntities(const double matrix[16])
{
    auto moveEntity = [matrix](CEntity& entity) {
        const Vec3 p = PositionOf(entity);
        Vec3 moved;
        MovePoint(matrix, p.data(), moved.data());
        entity.SetPosition(moved.data());
    };
    for (const auto& pAtom : m_atoms)
        moveEntity(*pAtom);
    for (const auto& pMeta : m_metas)
        if (pMeta->IsClass(QV_CFD))
            moveEntity(*pMeta);
}

void CFragment::MovePoint(const double matrix[16], const double in[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = in[0] * matrix[i] + in[1] * matrix[4 + i] + in[2] * matrix[8 + i] + matrix[12 + i];
}

int CFragment::RotateAtoms(const CEntity* pAxisA, const CEntity* pAxisB, double angleDegrees,
                           const std::vector<CCenter*>& atoms)
{
    return TurnAtoms(pAxisA, pAxisB, angleDegrees, atoms) ? UpdateLinks() : 0;
}

bool CFragment::TurnAtoms(const CEntity* pAxisA, const CEntity* pAxisB, double angleDegrees,
                          const std::vector<CCenter*>& atoms)
{
    if (!pAxisA || !pAxisB)
        return false;
    const Vec3 origin = PositionOf(*pAxisA);
    Vec3 axis = PositionOf(*pAxisB) - origin;
    if (normalizeVector3d(axis.data()) == 0)
        return false;
    MoveAbout(atoms, RotationAbout(axis, angleDegrees * kDegreesToRadians), origin);
    return true;
}

int CFragment::InvertCenter(CCenter* pAtom)
{
    if (!pAtom)
        return 0;
    constexpr uint32_t kThreeSingleBonds = 0x30;
    if (pAtom->m_element == 7 && pAtom->BondProfile() == kThreeSingleBonds)
        return InvertPyramid(pAtom);
    return InvertStereoCenter(pAtom);
}

int CFragment::InvertStereoCenter(CCenter* pAtom)
{
    if (!pAtom || pAtom->m_stereoCenter == 0)
        return 0;
    const CGraphViews graph(*this);
    std::vector<CCenter*> neighbors;
    pAtom->GetNeighbors(neighbors);
    std::vector<CCenter*> acyclic;
    std::vector<std::vector<CCenter*>> movedSets;
    for (CCenter* pNeighbor : neighbors) {
        std::vector<CCenter*> moved;
        if (graph.MovedSet(pAtom, pNeighbor, moved)) {
            acyclic.push_back(pNeighbor);
            movedSets.push_back(std::move(moved));
        }
    }
    if (acyclic.empty())
        return InvertSpiro(pAtom);
    if (acyclic.size() == 1)
        return InvertBridgehead(pAtom, acyclic[0]);

    // The first two substituents exchange their directions.
    const Vec3 a = PositionOf(*pAtom);
    const Vec3 u = Unit(PositionOf(*acyclic[0]) - a);
    const Vec3 v = Unit(PositionOf(*acyclic[1]) - a);
    Vec3 w = Cross(u, v);
    if (normalizeVector3d(w.data()) == 0)
        return 0;
    const Vec3 from[3] = {u, w, Unit(Cross(w, u))};
    const Vec3 to[3] = {v, w, Unit(Cross(w, v))};
    const Matrix3 turn = BasisMap(from, to);
    MoveAbout(movedSets[0], turn, a);
    MoveAbout(movedSets[1], Transposed(turn), a);
    UpdateLinks();
    return 1;
}

int CFragment::InvertBridgehead(CCenter* pAtom, CCenter* pNeighbor)
{
    const CGraphViews graph(*this);
    std::vector<CCenter*> moved;
    graph.MovedSet(pAtom, pNeighbor, moved);

    std::vector<CCenter*> neighbors;
    pAtom->GetNeighbors(neighbors);
    Vec3 sum = {0.0, 0.0, 0.0};
    for (const CCenter* pOther : neighbors)
        if (pOther != pNeighbor)
            sum = sum + PositionOf(*pOther);
    const Vec3 mirror = kThird * sum;
    const Vec3 shift = 2.0 * (mirror - PositionOf(*pAtom));
    for (CCenter* pMoved : moved) {
        const Vec3 place = PositionOf(*pMoved) + shift;
        pMoved->SetPosition(place.data());
    }

    // Turn the substituent half round about an axis across its bond so
    // that it points to the other side.
    const Vec3 centre = PositionOf(*pAtom);
    Vec3 d = PositionOf(*pNeighbor) - centre;
    if (normalizeVector3d(d.data()) == 0)
        return 0;
    const Vec3 p = Perpendicular(d);
    const Vec3 from[3] = {d, p, Cross(d, p)};
    const Vec3 to[3] = {-1.0 * d, p, -1.0 * Cross(d, p)};
    MoveAbout(moved, BasisMap(from, to), centre);
    UpdateLinks();
    return 1;
}

int CFragment::InvertSpiro(CCenter* pAtom)
{
    std::vector<CCenter*> neighbors;
    if (pAtom->GetNeighbors(neighbors) != 4)
        return 0;
    const CGraphViews graph(*this);
    // Each neighbour's side with the centre as a barrier; two neighbours in
    // one ring system have the same side.
    std::vector<std::vector<CCenter*>> sides(4);
    for (int i = 0; i < 4; ++i) {
        sides[i] = {pAtom, neighbors[i]};
        CollectMovingSide(graph.atoms, graph.links, sides[i], true);
        std::stable_sort(sides[i].begin(), sides[i].end(), std::less<CCenter*>());
    }
    static const int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    int equalPairs = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (sides[kPairs[bit][0]] == sides[kPairs[bit][1]])
            equalPairs |= 1 << bit;
    int partner = 0;
    if (equalPairs == 33)
        partner = 1;
    else if (equalPairs == 18)
        partner = 2;
    else if (equalPairs == 12)
        partner = 3;
    else
        return 0;

    const Vec3 a = PositionOf(*pAtom);
    const Vec3 axis =
        Unit(Unit(PositionOf(*neighbors[0]) - a) + Unit(PositionOf(*neighbors[partner]) - a));
    // The side lists hold the centre twice; it lies on the axis and stays.
    MoveAbout(sides[0], RotationAbout(axis, kHalfTurn), a);
    UpdateLinks();
    return 1;
}

int CFragment::InvertPyramid(CCenter* pAtom)
{
    std::vector<CCenter*> neighbors;
    if (!pAtom || pAtom->GetNeighbors(neighbors) != 3)
        return 0;
    const CGraphViews graph(*this);
    std::vector<CCenter*> moved;
    CCenter* pSubstituent = nullptr;
    for (CCenter* pNeighbor : neighbors) {
        if (graph.MovedSet(pAtom, pNeighbor, moved)) {
            pSubstituent = pNeighbor;
            break;
        }
    }
    if (!pSubstituent)
        return 0;

    // The substituent takes the place of the lone pair.
    const Vec3 a = PositionOf(*pAtom);
    const Vec3 d = Unit(PositionOf(*pSubstituent) - a);
    Vec3 bondSum = {0.0, 0.0, 0.0};
    for (const CCenter* pNeighbor : neighbors)
        bondSum = bondSum + Unit(PositionOf(*pNeighbor) - a);
    const Vec3 lonePair = -1.0 * Unit(bondSum);
    Vec3 p = Cross(d, lonePair);
    if (normalizeVector3d(p.data()) == 0)
        return 0;
    const Vec3 from[3] = {d, p, Unit(Cross(p, d))};
    const Vec3 to[3] = {lonePair, p, Unit(Cross(p, lonePair))};
    MoveAbout(moved, BasisMap(from, to), a);
    UpdateLinks();
    return 1;
}

void RotateLastAtoms(CFragment& fragment, const CEntity* pTargetHead, const CEntity* pTargetTail,
                     const CEntity* pCentre, const CEntity* pSourceHead, int count)
{
    const Vec3 a = Unit(PositionOf(*pTargetHead) - PositionOf(*pTargetTail));
    const Vec3 centre = PositionOf(*pCentre);
    const Vec3 b = Unit(PositionOf(*pSourceHead) - centre);
    Vec3 n = Cross(a, b);
    if (normalizeVector3d(n.data()) == 0) {
        if (Dot(a, b) >= 0.0)
            return;
        // Opposite directions: a half turn about any axis across a.  The
        // axis is that of a's smallest component by size, so that it is
        // never a itself.
        const double x = std::fabs(a[0]);
        const double y = std::fabs(a[1]);
        const double z = std::fabs(a[2]);
        const Vec3 k = x < y && x < z ? Vec3{1.0, 0.0, 0.0}
                       : z <= y       ? Vec3{0.0, 0.0, 1.0}
                                      : Vec3{0.0, 1.0, 0.0};
        n = Unit(Cross(a, k));
    }
    const Vec3 from[3] = {b, n, Cross(n, b)};
    const Vec3 to[3] = {a, n, Cross(n, a)};
    const size_t total = fragment.m_atoms.size();
    const size_t moving = count > 0 ? std::min(static_cast<size_t>(count), total) : 0;
    std::vector<CCenter*> atoms;
    for (size_t i = total - moving; i < total; ++i)
        atoms.push_back(fragment.m_atoms[i].get());
    MoveAbout(atoms, BasisMap(from, to), centre);
}

void AxisFrameMatrix(const CEntity* pP, const CEntity* pQ, double matrix[16])
{
    const Vec3 p = PositionOf(*pP);
    const Vec3 d = Unit(PositionOf(*pQ) - p);
    const double c = std::sqrt(d[1] * d[1] + d[2] * d[2]);
    // Row vectors: the point is moved by -P, then turned about x into the
    // x-z plane, then about y onto z.
    double translation[16];
    identityMatrix4d(translation);
    translation[12] = -p[0];
    translation[13] = -p[1];
    translation[14] = -p[2];
    double aboutX[16];
    identityMatrix4d(aboutX);
    if (c != 0.0) {
        aboutX[5] = d[2] / c;
        aboutX[6] = d[1] / c;
        aboutX[9] = -d[1] / c;
        aboutX[10] = d[2] / c;
    }
    double aboutY[16];
    identityMatrix4d(aboutY);
    aboutY[0] = c;
    aboutY[2] = d[0];
    aboutY[8] = -d[0];
    aboutY[10] = c;
    double turned[16];
    multiplyMatrices4d(translation, aboutX, turned);
    multiplyMatrices4d(turned, aboutY, matrix);
}
