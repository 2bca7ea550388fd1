// Capping peptide chain ends with carboxyl and amino groups.
#include "core/builder/TerminatePeptides.h"

#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "platform/Assert.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kTolerance = 0.0001;
// The tetrahedral angle, and half of it: the angle between the outward
// bisector of two tetrahedral bonds and each of the other two.
constexpr double kTetrahedralAngle = 1.9106328761092164;
constexpr double kHalfTetrahedralAngle = 0.9553146927253563;
constexpr int kHydrogen = 1;
constexpr int kOxygen = 8;
constexpr int kTerminalHybrid = 1;
constexpr int kTrigonalHybrid = 3;
constexpr int kTetrahedralHybrid = 4;

struct CVec
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

CVec Position(const CEntity& entity)
{
    double p[3];
    entity.GetPosition(p);
    return {p[0], p[1], p[2]};
}

CVec operator-(const CVec& a, const CVec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CVec operator+(const CVec& a, const CVec& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

CVec operator*(double f, const CVec& a)
{
    return {f * a.x, f * a.y, f * a.z};
}

CVec Cross(const CVec& a, const CVec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const CVec& a, const CVec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Unit vector of v; false when v is shorter than the tolerance.
bool Normalise(const CVec& v, CVec& out)
{
    const double length = std::sqrt(Dot(v, v));
    if (length < kTolerance)
        return false;
    out = (1.0 / length) * v;
    return true;
}

// A unit vector perpendicular to v, from the coordinate axis of v's
// smallest component.
CVec Perpendicular(const CVec& v)
{
    const double ax = std::fabs(v.x);
    const double ay = std::fabs(v.y);
    const double az = std::fabs(v.z);
    CVec axis{0.0, 0.0, 1.0};
    if (ax <= ay && ax <= az)
        axis = {1.0, 0.0, 0.0};
    else if (ay <= ax && ay <= az)
        axis = {0.0, 1.0, 0.0};
    CVec out;
    (void)Normalise(Cross(v, axis), out);
    return out;
}

// v turned by the angle (radians, right-handed) about the unit axis.
CVec Turned(const CVec& v, const CVec& axis, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return c * v + s * Cross(axis, v) + ((1.0 - c) * Dot(axis, v)) * axis;
}

void MoveTo(CCenter& atom, const CVec& p)
{
    const double q[3] = {p.x, p.y, p.z};
    atom.SetPosition(q);
}

// The number of links of the whole geometry that end at the atom.
int LinkCount(const CGeometry& geometry, const CCenter* pAtom)
{
    int count = 0;
    for (const auto& pLink : geometry.m_links) {
        if (pLink->AtomA() == pAtom || pLink->AtomB() == pAtom)
            ++count;
    }
    return count;
}

// The carbonyl oxygen of a carboxyl end: the first recorded neighbour that
// is an oxygen, which must be terminal; null otherwise.
CCenter* CarbonylOxygen(const CGeometry& geometry, const CChainEnd& end)
{
    int chosen = -1;
    if (end.pNeighbours[0]->m_element == kOxygen)
        chosen = 0;
    else if (end.pNeighbours[1]->m_element == kOxygen)
        chosen = 1;
    if (chosen < 0 || LinkCount(geometry, end.pNeighbours[chosen]) != 1)
        return nullptr;
    return end.pNeighbours[chosen];
}

// The free valence becomes an oxygen of the hybrid, bonded by the type at
// its ideal length.
void MakeOxygen(CGeometry& geometry, const CChainEnd& end, int hybrid, int bondType)
{
    CCenter& valence = *end.pValence;
    valence.m_name = geometry.NewEntityName(QV_ATOM, kOxygen);
    valence.SetAtomicNumber(kOxygen, true);
    valence.SetHybrid(hybrid);
    end.pValenceLink->SetBondType(bondType);
    AdjustUnfilledValence(end.pValenceLink, &valence, 0.0);
}

// A new hydrogen at the place, bonded to the atom at the ideal length, in
// the fragment of the free valence it goes with.
void AddHydrogen(CGeometry& geometry, CCenter& atom, const CVec& place, int segment)
{
    CCenter* pHydrogen = geometry.AddNamedAtom(geometry.NewEntityName(QV_ATOM, kHydrogen),
                                               kHydrogen, kTerminalHybrid, 0, place.x, place.y,
                                               place.z);
    pHydrogen->m_segment = segment;
    CLink* pLink = geometry.AddNamedLink(geometry.NewEntityName(QV_BOND, 0), &atom, pHydrogen,
                                         CLink::kSingle);
    AdjustUnfilledValence(pLink, pHydrogen, 0.0);
}

// The outward bisector and the normal of the plane of an amino end's two
// other neighbours; false for a degenerate geometry.
bool AminoFrame(const CChainEnd& end, CVec& bisector, CVec& normal)
{
    const CVec x = Position(*end.pAtom);
    CVec a;
    CVec b;
    if (!Normalise(x - Position(*end.pNeighbours[0]), a) ||
        !Normalise(x - Position(*end.pNeighbours[1]), b))
        return false;
    if (!Normalise(a + b, bisector))
        bisector = Perpendicular(a);
    if (!Normalise(Cross(a, b), normal))
        normal = Perpendicular(a);
    return true;
}

// An amino end's tetrahedral place on one side (+1 or -1) of the plane.
CVec AminoPlace(const CChainEnd& end, const CVec& bisector, const CVec& normal, double side)
{
    return Position(*end.pAtom) + std::cos(kHalfTetrahedralAngle) * bisector +
           (side * std::sin(kHalfTetrahedralAngle)) * normal;
}

// Walks the atom's bonds: its last free valence and its first two other
// neighbours.  False when the end is not open or has fewer neighbours.
bool FindChainEnd(CCenter* pAtom, CChainEnd& end)
{
    end = CChainEnd{};
    end.pAtom = pAtom;
    int recorded = 0;
    for (size_t i = 0; i < pAtom->Children().size(); ++i) {
        CCenter* pNeighbour = pAtom->Neighbor(static_cast<int>(i));
        if (!pNeighbour)
            continue;
        auto* pLink = static_cast<CLink*>(pAtom->Children()[i]);
        if (pNeighbour->IsFreeValence()) {
            end.pValence = pNeighbour;
            end.pValenceLink = pLink;
        } else if (recorded < 2) {
            end.pNeighbours[recorded] = pNeighbour;
            end.pNeighbourLinks[recorded] = pLink;
            ++recorded;
        }
    }
    return end.pValence && recorded == 2;
}

bool CapCarboxyl(CGeometry& geometry, CCenter* pCarbon, int choice)
{
    CChainEnd end;
    if ((choice != 0 && choice != 1) || !FindChainEnd(pCarbon, end))
        return false;
    return choice == 0 ? TerminateCO2Minus(geometry, end) : TerminateCO2H(geometry, end);
}

bool CapAmino(CGeometry& geometry, CCenter* pNitrogen, int choice)
{
    CChainEnd end;
    if ((choice != 0 && choice != 1) || !FindChainEnd(pNitrogen, end))
        return false;
    return choice == 0 ? TerminateNH3Plus(geometry, end) : TerminateNH2(geometry, end);
}

} // namespace

bool TerminateCO2Minus(CGeometry& geometry, const CChainEnd& end)
{
    CCenter* pOxygen = CarbonylOxygen(geometry, end);
    if (!pOxygen)
        return false;
    CLink* pOxygenLink = pOxygen == end.pNeighbours[0] ? end.pNeighbourLinks[0]
                                                       : end.pNeighbourLinks[1];
    pOxygenLink->SetBondType(CLink::kAromatic);
    AdjustUnfilledValence(pOxygenLink, pOxygen, 0.0);
    MakeOxygen(geometry, end, kTrigonalHybrid, CLink::kAromatic);
    // The two oxygens share the bonds; the charge goes on the new one, which
    // files write single bonded.
    end.pValence->m_formalCharge = CFraction(-1);
    end.pValenceLink->UpdateFrame();
    end.pNeighbourLinks[0]->UpdateFrame();
    end.pNeighbourLinks[1]->UpdateFrame();
    return true;
}

bool TerminateCO2H(CGeometry& geometry, const CChainEnd& end)
{
    CCenter* pOxygen = CarbonylOxygen(geometry, end);
    if (!pOxygen)
        return false;
    const int segment = end.pValence->m_segment;
    const CVec x = Position(*end.pAtom);
    CVec u;
    CVec v;
    if (!Normalise(x - Position(*pOxygen), u) || !Normalise(x - Position(*end.pValence), v)) {
        FailureHook();
        return false;
    }
    CVec axis;
    if (!Normalise(Cross(u, v), axis))
        axis = Perpendicular(u);
    const CVec w = Turned(v, axis, kTetrahedralAngle);
    MakeOxygen(geometry, end, kTetrahedralHybrid, CLink::kSingle);
    AddHydrogen(geometry, *end.pValence, Position(*end.pValence) + w, segment);
    end.pValenceLink->UpdateFrame();
    return true;
}

bool TerminateNH2(CGeometry& /*geometry*/, const CChainEnd& end)
{
    end.pAtom->SetHybrid(kTetrahedralHybrid);
    CVec bisector;
    CVec normal;
    if (!AminoFrame(end, bisector, normal)) {
        FailureHook();
        return true;
    }
    MoveTo(*end.pValence, AminoPlace(end, bisector, normal, -1.0));
    end.pValence->m_freeValence = 0;
    AdjustUnfilledValence(end.pValenceLink, end.pValence, 0.0);
    return true;
}

bool TerminateNH3Plus(CGeometry& geometry, const CChainEnd& end)
{
    const int segment = end.pValence->m_segment;
    end.pAtom->SetHybrid(kTetrahedralHybrid);
    CVec bisector;
    CVec normal;
    if (!AminoFrame(end, bisector, normal)) {
        FailureHook();
        return true;
    }
    MoveTo(*end.pValence, AminoPlace(end, bisector, normal, -1.0));
    end.pValence->m_freeValence = 0;
    AdjustUnfilledValence(end.pValenceLink, end.pValence, 0.0);
    AddHydrogen(geometry, *end.pAtom, AminoPlace(end, bisector, normal, 1.0), segment);
    end.pAtom->m_formalCharge = CFraction(1);
    return true;
}

int TerminatePeptides(CGeometry& geometry, int cTerminus, int nTerminus)
{
    bool capped = false;
    const size_t count = geometry.m_metas.size();
    for (size_t i = 0; i < count; ++i) {
        CMeta* pMeta = geometry.m_metas[i].get();
        if (!pMeta->IsClass(QV_PEPTIDE))
            continue;
        auto* pResidue = static_cast<CPeptide*>(pMeta);
        if (!pResidue->HasBackbone())
            continue;
        capped |= CapAmino(geometry, pResidue->m_nitrogen, nTerminus);
        capped |= CapCarboxyl(geometry, pResidue->m_carbonylCarbon, cTerminus);
    }
    if (capped)
        geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return static_cast<int>(count);
}
