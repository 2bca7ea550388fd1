// The feature points of a feature group: where its acceptor, donor, charge
// or ring centre sits and where a lone pair points, computed from the
// members' current coordinates.
#include "core/model/CFDGroup.h"

#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "util/VectorMath.h"

#include <cmath>
#include <map>

namespace {

using CPoints = std::vector<std::array<double, 3>>;
using CVec = std::array<double, 3>;

// Combined kinds are the single ones OR-ed together: 0x80040011 is the positive charge 0x80040000
// with the donor centre 0x80000010 and the acceptor centre 0x80000001.
constexpr uint32_t kKindHbaCenter = 0x80000001u;
constexpr uint32_t kKindHbdCenter = 0x80000010u;
constexpr uint32_t kKindHbCenter = 0x80000011u;
constexpr uint32_t kKindNeg = 0x80080000u;
constexpr uint32_t kKindHbCenterNeg = 0x80080011u;
constexpr uint32_t kKindPosHbCenter = 0x80040011u;
constexpr uint32_t kKindPosHbAcceptor = 0x80040001u;
// Recorded as the radius of the direction points, in place of the group's m_radius.
constexpr double kDirectionRadius = 2.0;

// Bond profiles: bonds per type in 4-bit digits.
constexpr uint32_t kTwoSingle = 0x20;
constexpr uint32_t kThreeSingle = 0x30;
constexpr uint32_t kOneDouble = 0x100;
// One single bond (second digit) and one double bond (third digit). Profiles are compared as whole
// words, so one more bond of any type ends the match.
constexpr uint32_t kSingleAndDouble = 0x110;
constexpr uint32_t kOneAromatic = 0x100000;
constexpr uint32_t kTwoAromatic = 0x200000;

CVec Position(const CEntity& entity)
{
    CVec p{};
    entity.GetPosition(p.data());
    return p;
}

// Answers a + scale * b; a scale of -1 gives the difference a - b.
CVec Add(const CVec& a, const CVec& b, double scale = 1.0)
{
    return {a[0] + scale * b[0], a[1] + scale * b[1], a[2] + scale * b[2]};
}

CVec Cross(const CVec& a, const CVec& b)
{
    CVec out{};
    crossProduct3d(a.data(), b.data(), out.data());
    return out;
}

double Dot(const CVec& a, const CVec& b)
{
    return dotProduct3d(a.data(), b.data());
}

// unit(v); false for a vector that cannot be normalised.
bool Unit(CVec& v)
{
    const double length = vectorLength3d(v.data());
    // Written as a negated "greater than" so that a NaN length is refused along with a zero one.
    if (!(length > 1e-12))
        return false;
    for (double& c : v)
        c /= length;
    return true;
}

// The unit vectors from each bonded neighbour to the atom.
bool BondDirections(const CCenter& atom, std::vector<CVec>& e)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    const CVec p = Position(atom);
    for (const CCenter* pNeighbor : neighbors) {
        // Points from the neighbour to the atom and on to its far side, so the sum of these
        // vectors leads away from the bonds. A neighbour at the atom's own position has no
        // direction and fails the whole atom.
        CVec d = Add(p, Position(*pNeighbor), -1.0);
        if (!Unit(d))
            return false;
        e.push_back(d);
    }
    return true;
}

CVec Perpendicular(const CVec& v)
{
    CVec out{};
    perpendicularVector3d(v.data(), out.data());
    return out;
}

// The directions of the tetrahedral table, by count and neighbour count.
bool TetrahedralDirections(int n, const std::vector<CVec>& e, std::vector<CVec>& d)
{
    // Here k is the number of bonded neighbours and n the number of points wanted. Together they
    // may not exceed the four corners of a tetrahedron; other combinations answer false. The
    // directions have different lengths, since ToPoints normalises them and only their ratios
    // count.
    const size_t k = e.size();
    if (k == 0) {
        // Without neighbours nothing orients the atom, so fixed axes are used. The three vectors
        // and (-2.121, 0, 0) all have length 2.121 and add up to zero. The dot product of any two
        // is -1.5, a cosine of -1/3, which is the tetrahedral angle of 109.5 degrees.
        const std::vector<CVec> three = {
            {0.707, -1.732, 1}, {0.707, 1.732, 1}, {0.707, 0, -2}};
        if (n == 1)
            d = {{1, 0, 0}};
        else if (n == 2)
            d = {{1, 1.414, 0}, {1, -1.414, 0}};
        else if (n == 3)
            d = three;
        else if (n == 4)
            d = {three[0], three[1], three[2], {-2.121, 0, 0}};
        else
            return false;
        return true;
    }
    if (k == 1 && n >= 1 && n <= 3) {
        // One bond leaves the rotation about itself open; the perpendicular w settles it.
        const CVec w = Perpendicular(e[0]);
        if (n == 1) {
            // With w of unit length the vector has length 3 and a cosine of 1/3 to e[0], which
            // makes 109.5 degrees to the bond, as the bond runs the opposite way.
            d = {Add(e[0], w, 2.828)};
            return true;
        }
        CVec u = Cross(e[0], w);
        Unit(u);
        const CVec base = {0.707 * e[0][0], 0.707 * e[0][1], 0.707 * e[0][2]};
        // The corners left free by one bond. Each has length 2.121 and a share of 0.707 along
        // e[0], again a cosine of 1/3; the third, added for n == 3, is base - 2u.
        d = {Add(Add(base, w, 1.732), u), Add(Add(base, w, -1.732), u)};
        if (n == 3)
            d.push_back(Add(base, u, -2.0));
        return true;
    }
    if (k == 2 && (n == 1 || n == 2)) {
        // s halves the angle between the two directions and u stands upright on the bond plane. s
        // + 1.414u and s - 1.414u have the cosine (1 - 2) / 3 to each other, again 109.5 degrees.
        // Two neighbours exactly opposite each other cancel in s, and the answer is false.
        CVec s = Add(e[0], e[1]);
        if (!Unit(s))
            return false;
        CVec u = Cross(e[0], s);
        Unit(u);
        d = {Add(s, u, 1.414)};
        if (n == 2)
            d.push_back(Add(s, u, -1.414));
        return true;
    }
    if (k == 3 && n == 1) {
        CVec m1 = Cross(e[0], e[1]);
        CVec m2 = Cross(e[1], e[2]);
        // m1 and m2 are normals of two bond pairs. They count as parallel within about 8 degrees
        // (cosine 0.99), which means the three bonds lie flat.
        const bool planar = Unit(m1) && Unit(m2) && std::fabs(Dot(m1, m2)) >= 0.99;
        if (!planar) {
            // In a pyramid the sum points out of its tip, where the fourth corner is.
            d = {Add(Add(e[0], e[1]), e[2])};
            return true;
        }
        // In a flat atom the three directions nearly cancel, so the plane normal replaces their
        // sum. Which face it points to depends on the order of the neighbours.
        CVec normal = Cross(e[0], e[1]);
        if (!Unit(normal)) {
            normal = Cross(e[0], e[2]);
            if (!Unit(normal))
                return false;
        }
        d = {normal};
        return true;
    }
    return false;
}

// The plane normal of the atom's first bond (column 1 of its frame).
CVec FirstBondNormal(const CCenter& atom)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    // An atom without bonds has no frame to ask, so the z axis stands in.
    if (links.empty())
        return {0, 0, 1};
    const std::array<double, 16> frame = links.front()->Frame();
    return {frame[4], frame[5], frame[6]};
}

bool TrigonalDirections(const CCenter& atom, int n, const std::vector<CVec>& e,
                        std::vector<CVec>& d)
{
    // The flat counterpart of TetrahedralDirections: neighbours and wanted points together may not
    // exceed three, and the directions are 120 degrees apart in one plane.
    const size_t k = e.size();
    if (k == 0) {
        if (n == 1)
            d = {{1, 0, 0}};
        else if (n == 2)
            d = {{0.5, -0.866, 0}, {0.5, 0.866, 0}};
        else if (n == 3)
            d = {{0.5, -0.866, 0}, {0.5, 0.866, 0}, {-1, 0, 0}};
        else
            return false;
        return true;
    }
    if (k == 1 && (n == 1 || n == 2)) {
        // w lies in the plane of the bond and at right angles to it, so the points stay in that
        // plane. e[0] + 1.732w has length 2 and is 60 degrees from e[0], hence 120 from the bond;
        // the two points are 120 degrees apart as well.
        CVec w = Cross(e[0], FirstBondNormal(atom));
        if (!Unit(w))
            return false;
        d = {Add(e[0], w, 1.732)};
        if (n == 2)
            d.push_back(Add(e[0], w, -1.732));
        return true;
    }
    if (k == 2 && n == 1) {
        // The cosine between the two directions. Normally the sum halves the angle: at 120 degrees
        // c is -0.5 and the sum has length 1. Near -1 the atom is linear and the sum would vanish,
        // so a perpendicular is taken; near 1 either direction will do.
        const double c = Dot(e[0], e[1]);
        if (c > 0.99)
            d = {e[0]};
        else if (c < -0.99)
            d = {Perpendicular(e[0])};
        else
            d = {Add(e[0], e[1])};
        return true;
    }
    return false;
}

bool ToPoints(const CCenter& atom, double distance, std::vector<CVec>& directions,
              CPoints& points)
{
    // Old points are cleared first, and each direction is normalised in place so that distance is
    // the true distance from the atom. A zero direction answers false with the list possibly part
    // filled, so use points only after true.
    const CVec p = Position(atom);
    points.clear();
    for (CVec& direction : directions) {
        if (!Unit(direction))
            return false;
        points.push_back(Add(p, direction, distance));
    }
    return true;
}

bool HasHydrogenNeighbor(const CCenter& atom, bool connected)
{
    // The flag changes both the list walked and the test: connected atoms by atomic number 1,
    // neighbours by IsHydrogen. AmidineFeature uses the second form, the other rules here the
    // first.
    std::vector<CCenter*> atoms;
    if (connected)
        atom.GetConnectedAtoms(atoms);
    else
        atom.GetNeighbors(atoms);
    for (const CCenter* pAtom : atoms)
        if (connected ? pAtom->AtomicNumber() == 1 : pAtom->IsHydrogen())
            return true;
    return false;
}

bool QualifiesAsAcceptor(const CCenter& atom)
{
    const int element = atom.AtomicNumber();
    const uint32_t profile = atom.BondProfile();
    // Only a scratch list. The answer is whether the lone pair positions can be built at all, so
    // the distances 3.0 and 2.5 do not affect it. A nitrogen with profile 0x30 and three
    // neighbours passes, as 3 + 1 fills the tetrahedron; a fourth neighbour would fail it.
    CPoints points;
    if (element == 8 || element == 16) {
        if (profile == kOneDouble || profile == kOneAromatic)
            return PlaceTrigonalPoints(atom, 2, 3.0, points);
        if (profile == kTwoSingle)
            return PlaceTetrahedralPoints(atom, 2, 3.0, points);
    } else if (element == 7) {
        if (profile == kSingleAndDouble || profile == kTwoAromatic)
            return PlaceTrigonalPoints(atom, 1, 3.0, points);
        if (profile == kThreeSingle)
            return PlaceTetrahedralPoints(atom, 1, 2.5, points);
    }
    return false;
}

} // namespace

bool PlaceTetrahedralPoints(const CCenter& atom, int count, double distance, CPoints& points)
{
    // The steps stop at the first failure. points is replaced only when ToPoints is reached, so an
    // earlier failure leaves its former contents.
    std::vector<CVec> e;
    std::vector<CVec> directions;
    return BondDirections(atom, e) && TetrahedralDirections(count, e, directions) &&
           ToPoints(atom, distance, directions, points);
}

bool PlaceTrigonalPoints(const CCenter& atom, int count, double distance, CPoints& points)
{
    std::vector<CVec> e;
    std::vector<CVec> directions;
    // The atom is passed on as well, because a single neighbour needs the frame of its bond to
    // find the plane.
    return BondDirections(atom, e) && TrigonalDirections(atom, count, e, directions) &&
           ToPoints(atom, distance, directions, points);
}

std::vector<CCenter*> CCFDGroup::AtomMembers() const
{
    // Members that are not atoms are skipped. The order of Parents() is kept, and it decides which
    // atom is "first" in the rules below.
    std::vector<CCenter*> atoms;
    for (CEntity* pMember : Parents())
        if (pMember->GetClass() == QV_ATOM)
            atoms.push_back(static_cast<CCenter*>(pMember));
    return atoms;
}

void CCFDGroup::AddRecord(CCFDList& list, uint32_t kind, const double point[3],
                          double radius) const
{
    // Points of one group share its attribute, second real and states; only kind, place and radius
    // differ from point to point.
    list.Add(kind, m_attribute, point, radius, m_secondReal, m_alignState, m_similarityState);
}

void CCFDGroup::AdoptDefaultKind(uint32_t kind)
{
    // A kind that is already set wins over the rule's default. The default is stored in the group,
    // so later exports keep it even if the atoms have changed since.
    if (m_kind == 0)
        m_kind = kind;
}

void CCFDGroup::ExportFeatures(CCFDList& list)
{
    if (m_suppressed)
        return;
    using CRule = void (CCFDGroup::*)(CCFDList&);
    // Built once, on the first call. The label must match exactly, including case and spaces; any
    // other label is exported by CentroidFeature.
    static const std::map<std::string, CRule> kRules = {
        {"P acid", &CCFDGroup::PAcidFeature},
        {"Primary Amine", &CCFDGroup::AmineFeature},
        {"Secondary Amine", &CCFDGroup::AmineFeature},
        {"Thiol", &CCFDGroup::HeavyAtomFeature},
        {"Hydroxyl", &CCFDGroup::HeavyAtomFeature},
        {"Trifluoromethylsulfonamide", &CCFDGroup::FirstNitrogenFeature},
        {"1H-tetrazole", &CCFDGroup::FirstNitrogenFeature},
        {"2H-tetrazole", &CCFDGroup::FirstNitrogenFeature},
        {"Primary Aliphatic Amine", &CCFDGroup::AliphaticAmineFeature},
        {"Secondary Aliphatic Amine", &CCFDGroup::AliphaticAmineFeature},
        {"Tertiary Aliphatic Amine", &CCFDGroup::TertiaryAmineFeatures},
        {"H-Bond Acceptor", &CCFDGroup::AcceptorFeature},
        {"Aromatic Nitrogen", &CCFDGroup::AromaticNitrogenFeatures},
        {"R1 C1", &CCFDGroup::ImineNitrogenFeature},
        {"R1 C2", &CCFDGroup::ImineNitrogenFeature},
        {"R2 C1", &CCFDGroup::AmidineFeature},
        {"R2 C2", &CCFDGroup::AmidineFeature},
        {"R2 C3", &CCFDGroup::AmidineFeature},
        {"Hydrophobe", &CCFDGroup::HydrophobeFeature},
    };
    const auto found = kRules.find(m_label);
    (this->*(found != kRules.end() ? found->second : &CCFDGroup::CentroidFeature))(list);
}

void CCFDGroup::CentroidFeature(CCFDList& list)
{
    // No default kind is adopted here, so m_kind is exported as it stands, even 0.
    double point[3];
    GetPosition(point);
    AddRecord(list, m_kind, point, m_radius);
}

void CCFDGroup::PAcidFeature(CCFDList& list)
{
    // Looks for the first double-bonded oxygen and the first oxygen that has two single bonds and
    // a hydrogen. Both are needed; if either is missing, nothing is added and the kind stays as it
    // was.
    const CCenter* pDoubleBonded = nullptr;
    const CCenter* pHydroxyl = nullptr;
    for (const CCenter* pAtom : AtomMembers()) {
        if (pAtom->AtomicNumber() != 8)
            continue;
        const uint32_t profile = pAtom->BondProfile();
        if (profile == kOneDouble && !pDoubleBonded)
            pDoubleBonded = pAtom;
        else if (profile == kTwoSingle && !pHydroxyl && HasHydrogenNeighbor(*pAtom, true))
            pHydroxyl = pAtom;
        if (pDoubleBonded && pHydroxyl) {
            AdoptDefaultKind(kKindHbCenterNeg);
            const CVec mid = Add(Position(*pDoubleBonded), Position(*pHydroxyl));
            // Halfway between the two oxygens: x values of 0 and 2.4 give 1.2.
            const double point[3] = {mid[0] / 2, mid[1] / 2, mid[2] / 2};
            AddRecord(list, m_kind, point, m_radius);
            return;
        }
    }
}

void CCFDGroup::FirstNitrogenFeature(CCFDList& list)
{
    // A tetrazole has four nitrogens; the one that comes first among the members carries the
    // point.
    for (const CCenter* pAtom : AtomMembers()) {
        if (pAtom->AtomicNumber() == 7) {
            AdoptDefaultKind(kKindNeg);
            AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
            return;
        }
    }
}

void CCFDGroup::AliphaticAmineFeature(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        if (pAtom->AtomicNumber() == 7) {
            // Picks its nitrogen as FirstNitrogenFeature does, but defaults to positive charge
            // with acceptor centre.
            AdoptDefaultKind(kKindPosHbAcceptor);
            AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
            return;
        }
    }
}

void CCFDGroup::TertiaryAmineFeatures(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        if (pAtom->AtomicNumber() != 7)
            continue;
        CPoints points;
        // Placed before the kind is adopted, so a failure changes nothing in the group. Only the
        // first nitrogen is tried; a later one is not looked at when this fails.
        if (!PlaceTetrahedralPoints(*pAtom, 1, 2.5, points))
            return;
        AdoptDefaultKind(kKindPosHbAcceptor);
        AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
        // The second record marks where the lone pair points, 2.5 from the nitrogen.
        AddRecord(list, kCFDDirEmpty, points[0].data(), kDirectionRadius);
        return;
    }
}

void CCFDGroup::ImineNitrogenFeature(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        if (pAtom->AtomicNumber() == 7 && pAtom->BondProfile() == kSingleAndDouble) {
            AdoptDefaultKind(kKindPosHbAcceptor);
            AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
            return;
        }
    }
}

void CCFDGroup::AmidineFeature(CCFDList& list)
{
    CVec sum{};
    int count = 0;
    for (const CCenter* pAtom : AtomMembers()) {
        // Nitrogens count when they have one single and one double bond, or carry a hydrogen. The
        // point is the mean of those that do, so it falls between the two of an amidine.
        if (pAtom->AtomicNumber() == 7 &&
            (pAtom->BondProfile() == kSingleAndDouble || HasHydrogenNeighbor(*pAtom, false))) {
            sum = Add(sum, Position(*pAtom));
            ++count;
        }
    }
    // Leaves before the kind is adopted and before the division by count.
    if (count == 0)
        return;
    AdoptDefaultKind(kKindPosHbAcceptor);
    const double point[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    AddRecord(list, m_kind, point, m_radius);
}

void CCFDGroup::HeavyAtomFeature(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        // Also passes over atoms with atomic number 0, not just hydrogens.
        if (pAtom->AtomicNumber() > 1) {
            AdoptDefaultKind(kKindHbCenter);
            AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
            return;
        }
    }
}

void CCFDGroup::AmineFeature(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        if (pAtom->AtomicNumber() < 2)
            continue;
        // The three branches choose a default only, so they have no effect on a group whose kind
        // is set. Hybrid 3 gives the donor centre; otherwise a connected hydrogen adds the donor
        // bit to positive charge and acceptor.
        if (pAtom->PerceiveHybrid() == 3)
            AdoptDefaultKind(kKindHbdCenter);
        else if (HasHydrogenNeighbor(*pAtom, true))
            AdoptDefaultKind(kKindPosHbCenter);
        else
            AdoptDefaultKind(kKindPosHbAcceptor);
        AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
        return;
    }
}

void CCFDGroup::AcceptorFeature(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        // Atoms that fail are passed over, and the first that qualifies gives the single record.
        if (QualifiesAsAcceptor(*pAtom)) {
            AdoptDefaultKind(kKindHbaCenter);
            AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
            return;
        }
    }
}

void CCFDGroup::TetrahedralAcceptorFeature(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        CPoints points;
        // The points serve only as a test that two tetrahedral corners are free, which limits the
        // atom to two neighbours. Just the atom's own position is recorded.
        if (!pAtom->IsHydrogen() && PlaceTetrahedralPoints(*pAtom, 2, 3.0, points)) {
            AdoptDefaultKind(kKindHbaCenter);
            AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
            return;
        }
    }
}

void CCFDGroup::AromaticNitrogenFeatures(CCFDList& list)
{
    for (const CCenter* pAtom : AtomMembers()) {
        CPoints points;
        // Unlike in TertiaryAmineFeatures, a nitrogen whose point cannot be placed is skipped and
        // the next one tried. An added single bond makes the profile 0x200010, which does not
        // match.
        if (pAtom->AtomicNumber() != 7 || pAtom->BondProfile() != kTwoAromatic ||
            !PlaceTrigonalPoints(*pAtom, 1, 2.5, points))
            continue;
        AdoptDefaultKind(kKindHbaCenter);
        AddRecord(list, m_kind, Position(*pAtom).data(), m_radius);
        AddRecord(list, kCFDDirEmpty, points[0].data(), kDirectionRadius);
        return;
    }
}

void CCFDGroup::HydrophobeFeature(CCFDList& list)
{
    const std::vector<CCenter*> atoms = AtomMembers();
    // Keeps the division below away from zero atoms.
    if (atoms.empty())
        return;
    CVec sum{};
    for (const CCenter* pAtom : atoms)
        sum = Add(sum, Position(*pAtom));
    const double n = static_cast<double>(atoms.size());
    // The unweighted mean of the atom members, worked out here instead of taken from GetPosition
    // as in CentroidFeature. The kind is exported without a default.
    const double point[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    AddRecord(list, m_kind, point, m_radius);
}
