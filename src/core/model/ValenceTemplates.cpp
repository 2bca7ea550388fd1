// The free-valence placement of CCenter and its direction templates.
#include "core/model/Center.h"

#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Vec3.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The template constants are the rounded values the builder has always used,
// not the exact roots, so that placed geometries stay reproducible.
constexpr double kRoot3 = 1.732;
// Twice root 2 is the ratio of the sideways to the forward part of a direction that makes the
// tetrahedral angle with one existing bond.
constexpr double kTwoRoot2 = 2.828;
constexpr double kRoot2 = 1.414;
constexpr double kHalfRoot2 = 0.707;
// Gives the fourth corner of the tetrahedron the length of the other three: 0.707² + 1.732² + 1²
// is about 4.5, and so is 2.121².
constexpr double kThreeHalvesRoot2 = 2.121;
constexpr Vec3 kE = {1.0, 0.0, 0.0};

// The atom, its position and its bonded neighbours with the unit vectors
// u[i] = unit(A - N[i]) pointing from each neighbour to the atom.
struct CSite
{
    // Neighbours, their positions and the unit vectors are filled in the same order, so one index
    // serves all three lists.
    explicit CSite(CCenter& center) : atom(center)
    {
        atom.GetPosition(position.data());
        atom.GetNeighbors(neighbors);
        for (CCenter* pNeighbor : neighbors) {
            Vec3 n;
            pNeighbor->GetPosition(n.data());
            neighborPositions.push_back(n);
            u.push_back(Unit(position - n));
        }
    }

    size_t Count() const { return neighbors.size(); }

    // Borrowed, not owned: a site must not outlive its atom.
    CCenter& atom;
    Vec3 position{};
    std::vector<CCenter*> neighbors;
    std::vector<Vec3> neighborPositions;
    std::vector<Vec3> u;
};

// Creates one free valence per direction, in order: the atom, its residue
// membership, the bond, then the standard length.
void Place(CCenter& atom, const std::vector<Vec3>& directions, CreatedEntities& created,
           CEntityArena* pArena)
{
    Vec3 a;
    atom.GetPosition(a.data());
    for (const Vec3& direction : directions) {
        // Directions are not unit vectors (u0 + 2.828 w has length 3, for instance), so this point
        // only fixes the side on which the hydrogen lies; the length is corrected at the end of
        // the loop body.
        const Vec3 p = a + direction;
        CMeta* pResidue = atom.Residue();
        std::string name = pResidue ? atom.HydrogenName() : std::string();
        // Without a residue the hydrogen gets no name and the free-valence flag 1; in a residue it
        // is an ordinary named hydrogen with flag 0.
        auto pHydrogen = std::unique_ptr<CCenter>(new (pArena) CCenter(
            std::move(name), 1, 1, 0, 0, atom.m_segment, pResidue ? 0 : 1, -1, p[0], p[1], p[2]));
        pHydrogen->SetModelWord(atom.GetModel());
        // Ownership goes to the created list, so a plain pointer is kept for the residue and bond
        // steps that follow.
        CCenter* pHydrogenView = pHydrogen.get();
        created.push_back(std::move(pHydrogen));
        if (pResidue)
            pHydrogenView->AddChild(pResidue);

        auto pLink = std::unique_ptr<CLink>(
            new (pArena) CLink(std::string(), &atom, pHydrogenView, CLink::kSingle, -1));
        pLink->SetModelWord(atom.GetModel());
        CLink* pLinkView = pLink.get();
        created.push_back(std::move(pLink));
        // Needs both the bond and the placed hydrogen, hence its place as the last step.
        AdjustUnfilledValence(pLinkView, pHydrogenView, 0.0);
    }
}

// The four directions of a regular tetrahedron about the x axis; the
// one-neighbour templates turn its x axis onto the existing bond.
const Vec3 kTetrahedron[4] = {{kHalfRoot2, -kRoot3, 1.0},
                              {kHalfRoot2, kRoot3, 1.0},
                              {kHalfRoot2, 0.0, -2.0},
                              {-kThreeHalvesRoot2, 0.0, 0.0}};

// One valence continues the line from the first neighbour through the atom, or takes the x axis on
// a bare atom. Two valences lie along the x axis whatever neighbours exist.
std::vector<Vec3> LinearDirections(const CSite& site, int count)
{
    if (count == 1)
        return {site.Count() >= 1 ? site.position - site.neighborPositions[0] : kE};
    if (count == 2)
        return {kE, -1.0 * kE};
    return {};
}

// Three valences ignore the neighbours and form a flat star; one or two are fitted to what is
// already bonded. Any other count gives an empty list, for which Place creates nothing.
std::vector<Vec3> TrigonalDirections(const CSite& site, int count)
{
    const Vec3 kLower = {1.0, -kRoot3, 0.0};
    const Vec3 kUpper = {1.0, kRoot3, 0.0};
    // Each vector has length 2 and each pair a dot product of about -2, so the cosine is -0.5 and
    // the angle 120 degrees.
    if (count == 3)
        return {kLower, kUpper, {-2.0, 0.0, 0.0}};
    if (count != 1 && count != 2)
        return {};
    if (site.Count() == 0)
        return count == 1 ? std::vector<Vec3>{kE} : std::vector<Vec3>{kLower, kUpper};
    // The valence points away from the midpoint of the first two neighbours. With the atom at the
    // origin and neighbours at (-0.5, 0.87, 0) and (-0.5, -0.87, 0), the midpoint is (-0.5, 0, 0)
    // and the direction (0.5, 0, 0).
    if (count == 1 && site.Count() >= 2) {
        const Vec3 middle = 0.5 * (site.neighborPositions[0] + site.neighborPositions[1]);
        // On a nearly straight site the midpoint falls on the atom and gives no usable direction,
        // so a perpendicular of the first bond is taken, or the x axis if that neighbour coincides
        // with the atom too.
        if (Distance(middle, site.position) > 0.01)
            return {site.position - middle};
        if (Distance(site.neighborPositions[0], site.position) > 0.01)
            return {Perpendicular(site.neighborPositions[0] - site.position)};
        return {kE};
    }
    // In the plane of the first bond and its reference plane, 120 degrees
    // from the bond to the first neighbour.
    const Vec3 d = site.u[0];
    Vec3 n = {0.0, 0.0, 0.0};
    std::vector<CLink*> links;
    if (site.atom.GetLinks(links) > 0)
        links[0]->AxisY(n.data());
    // w is perpendicular to d, so d plus or minus 1.732 w has length 2 and a cosine of -0.5 to the
    // existing bond, which runs along -d.
    const Vec3 w = Unit(Cross(d, n));
    if (count == 1)
        return {d + kRoot3 * w};
    return {d + kRoot3 * w, d - kRoot3 * w};
}

// Chooses by the number of neighbours first and by the count second. Combinations that would
// exceed four bonds fall through to an empty list.
std::vector<Vec3> TetrahedralDirections(const CSite& site, int count)
{
    const size_t neighbors = site.Count();
    if (neighbors == 0) {
        switch (count) {
        case 1:
            return {kE};
        case 2:
            // The dot product is 1 - 2 = -1 at a squared length of 3, so the cosine is -1/3, the
            // tetrahedral angle.
            return {{1.0, kRoot2, 0.0}, {1.0, -kRoot2, 0.0}};
        case 3:
            return {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2]};
        case 4:
            return {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2], kTetrahedron[3]};
        default:
            return {};
        }
    }
    const Vec3& u0 = site.u[0];
    // u0, w and v form a perpendicular frame; the turn about the existing bond is whatever
    // Perpendicular happens to choose.
    const Vec3 w = Perpendicular(u0);
    const Vec3 v = Unit(Cross(u0, w));
    if (neighbors == 1) {
        switch (count) {
        case 1:
            return {u0 + kTwoRoot2 * w};
        case 2:
            // Squared length 0.5 + 3 + 1 = 4.5, and -0.707 / 2.121 is -1/3 against the existing
            // bond. The two directions have a dot product of 0.5 - 3 + 1 = -1.5, again -1/3.
            return {kHalfRoot2 * u0 + kRoot3 * w + v, kHalfRoot2 * u0 - kRoot3 * w + v};
        case 3:
            return {kHalfRoot2 * u0 + kRoot3 * w + v, kHalfRoot2 * u0 - kRoot3 * w + v,
                    kHalfRoot2 * u0 - 2.0 * v};
        default:
            return {};
        }
    }
    if (neighbors == 2 && (count == 1 || count == 2)) {
        // The sum points away from both neighbours, in their plane; it vanishes when they lie on
        // opposite sides of the atom.
        const Vec3 sum = u0 + site.u[1];
        if (!CanNormalize(sum))
            return {}; // the two bonds point in opposite directions
        const Vec3 s = Unit(sum);
        // c is normal to the plane of the two bonds, so the new valences lie above and below that
        // plane.
        const Vec3 c = Unit(Cross(u0, s));
        if (count == 1)
            return {s + kRoot2 * c};
        return {s + kRoot2 * c, s - kRoot2 * c};
    }
    if (neighbors == 3 && count == 1) {
        const Vec3& u1 = site.u[1];
        const Vec3& u2 = site.u[2];
        const Vec3 c1 = Cross(u0, u1);
        const Vec3 c2 = Cross(u0, u2);
        // The triple product measures how far the three bonds are from one plane: about 0.77 at
        // tetrahedral angles, 0 when flat. Only a clear pyramid has a sum that points reliably
        // away from all three.
        if (std::fabs(dotProduct3d(c1.data(), u2.data())) > 0.1)
            return {u0 + u1 + u2};
        // On a flat site the valence is the normal of the plane. If the first two bonds are
        // parallel their product vanishes and the third bond is tried; if all lie on one line, any
        // perpendicular serves.
        if (CanNormalize(c1))
            return {Unit(c1)};
        if (CanNormalize(c2))
            return {Unit(c2)};
        return {w};
    }
    return {};
}

// The neighbours of an atom split for hydrogen placement: the hydrogens
// (element 1, free valences included) with their bonds, and the others, in
// child order.
struct CHydrogenSite
{
    // Bonds without another atom at the far end are skipped. Hydrogens and hydrogenLinks grow
    // together, so PlaceHydrogens can use one index for both.
    explicit CHydrogenSite(const CCenter& center)
    {
        center.GetPosition(position.data());
        for (const CEntity* pChild : center.Children()) {
            if (!pChild->IsClass(QV_BOND))
                continue;
            CLink* pLink = const_cast<CLink*>(static_cast<const CLink*>(pChild));
            CCenter* pNeighbor = pLink->OtherAtom(&center);
            if (!pNeighbor || pNeighbor == &center)
                continue;
            if (pNeighbor->m_element == 1) {
                hydrogens.push_back(pNeighbor);
                hydrogenLinks.push_back(pLink);
                continue;
            }
            Vec3 n;
            pNeighbor->GetPosition(n.data());
            others.push_back(n);
            if (!pFirstOtherLink)
                pFirstOtherLink = pLink;
        }
    }

    Vec3 position{};
    std::vector<CCenter*> hydrogens;
    std::vector<CLink*> hydrogenLinks;
    std::vector<Vec3> others;
    // The bond to others[0]; it is set exactly when others is not empty.
    CLink* pFirstOtherLink = nullptr;
};

// Here the hydrogens already exist, so their number takes the part that the count has in
// LinearDirections.
std::vector<Vec3> LinearHydrogenDirections(const CHydrogenSite& site)
{
    const size_t h = site.hydrogens.size();
    if (h == 1)
        return {site.others.empty() ? kE : site.position - site.others[0]};
    if (h == 2)
        return {kE, -1.0 * kE};
    return {};
}

std::vector<Vec3> TrigonalHydrogenDirections(const CHydrogenSite& site)
{
    const Vec3 kLower = {1.0, -kRoot3, 0.0};
    const Vec3 kUpper = {1.0, kRoot3, 0.0};
    const size_t h = site.hydrogens.size();
    if (h == 3)
        return {kLower, kUpper, {-2.0, 0.0, 0.0}};
    if (h != 1 && h != 2)
        return {};
    if (site.others.empty())
        return h == 1 ? std::vector<Vec3>{kE} : std::vector<Vec3>{kLower, kUpper};
    const Vec3& a = site.position;
    if (h == 1 && site.others.size() >= 2) {
        const Vec3 middle = 0.5 * (site.others[0] + site.others[1]);
        if (Distance(middle, a) > 0.01)
            return {a - middle};
        // The perpendicular of the bond, not of the neighbour's position
        // vector, so that the result does not depend on where the molecule
        // sits in space.
        if (Distance(site.others[0], a) > 0.01)
            return {Perpendicular(site.others[0] - a)};
        return {kE};
    }
    const Vec3 d = Unit(a - site.others[0]);
    Vec3 r = {0.0, 0.0, 0.0};
    // The pointer is valid because a site without other neighbours has returned above, and its
    // axis belongs to the same bond as d.
    site.pFirstOtherLink->AxisY(r.data());
    const Vec3 p = Unit(Cross(d, r));
    if (h == 1)
        return {d + kRoot3 * p};
    return {d + kRoot3 * p, d - kRoot3 * p};
}

std::vector<Vec3> TetrahedralHydrogenDirections(const CHydrogenSite& site)
{
    const size_t h = site.hydrogens.size();
    const size_t others = site.others.size();
    // Four hydrogens fill the whole tetrahedron, so other neighbours are ignored then, as they are
    // when there are none.
    if (others == 0 || h == 4) {
        switch (h) {
        case 1:
            return {kE};
        case 2:
            return {{1.0, kRoot2, 0.0}, {1.0, -kRoot2, 0.0}};
        case 3:
            return {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2]};
        case 4:
            return {kTetrahedron[0], kTetrahedron[1], kTetrahedron[2], kTetrahedron[3]};
        default:
            return {};
        }
    }
    const Vec3& a = site.position;
    const Vec3 d = Unit(a - site.others[0]);
    const Vec3 p = Unit(Perpendicular(d));
    const Vec3 q = Unit(Cross(d, p));
    if (others == 1) {
        switch (h) {
        case 1:
            return {d + kTwoRoot2 * p};
        case 2:
            return {kHalfRoot2 * d + kRoot3 * p + q, kHalfRoot2 * d - kRoot3 * p + q};
        case 3:
            return {kHalfRoot2 * d + q + kRoot3 * p, kHalfRoot2 * d + q - kRoot3 * p,
                    kHalfRoot2 * d - 2.0 * q};
        default:
            return {};
        }
    }
    const Vec3 e = Unit(a - site.others[1]);
    // With three or more other neighbours a single hydrogen points away from the first three.
    if (h == 1 && others >= 3)
        return {d + e + Unit(a - site.others[2])};
    // Three hydrogens beside two or more others are arranged about the first bond alone.
    if (h == 3)
        return {kHalfRoot2 * d + q + kRoot3 * p, kHalfRoot2 * d + q - kRoot3 * p,
                kHalfRoot2 * d - 2.0 * q};
    if (h != 1 && h != 2)
        return {};
    const Vec3 sum = d + e;
    if (!CanNormalize(sum))
        return {}; // the two bonds point in opposite directions
    const Vec3 b = Unit(sum);
    const Vec3 c = Unit(Cross(d, b));
    if (h == 1)
        return {b + kRoot2 * c};
    return {b + kRoot2 * c, b - kRoot2 * c};
}

} // namespace

void CCenter::AddLinearFreeValences(int count, CreatedEntities& created, CEntityArena* pArena)
{
    // The directions are complete before Place adds its first bond, so new hydrogens never count
    // as neighbours for one another.
    Place(*this, LinearDirections(CSite(*this), count), created, pArena);
}

void CCenter::AddTrigonalFreeValences(int count, CreatedEntities& created, CEntityArena* pArena)
{
    Place(*this, TrigonalDirections(CSite(*this), count), created, pArena);
}

void CCenter::AddTetrahedralFreeValences(int count, CreatedEntities& created, CEntityArena* pArena)
{
    Place(*this, TetrahedralDirections(CSite(*this), count), created, pArena);
}

// Moves the existing hydrogens of the atom onto the template chosen by m_hybrid, creating nothing.
// Both exits return 0.
int CCenter::PlaceHydrogens()
{
    const CHydrogenSite site(*this);
    std::vector<Vec3> directions;
    switch (m_hybrid) {
    case 2:
        directions = LinearHydrogenDirections(site);
        break;
    case 3:
        directions = TrigonalHydrogenDirections(site);
        break;
    case 4:
        directions = TetrahedralHydrogenDirections(site);
        break;
    default:
        break;
    }
    // An empty list from a template, or an unhandled m_hybrid, leaves the hydrogens where they are
    // instead of moving some of them.
    if (directions.size() != site.hydrogens.size())
        return 0;
    for (size_t i = 0; i < directions.size(); ++i) {
        const Vec3 place = site.position + directions[i];
        site.hydrogens[i]->SetPosition(place.data());
        AdjustUnfilledValence(site.hydrogenLinks[i], site.hydrogens[i], 0.0);
    }
    return 0;
}
