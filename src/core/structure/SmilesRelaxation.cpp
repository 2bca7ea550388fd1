// A relaxation of a placed molecule where the placement left what no turn
// about a single bond mends: a ring too large for a template, laid atom by
// atom and closed wherever its last atom fell, or a double bond of a large
// ring turned to its marked sense, which leaves the ring bonds beyond it
// broken.  The bonds close first and the atoms part after; the atoms move
// towards their bond lengths and bond angles and apart from each other,
// while every centre keeps the sign of its volume and every double bond the
// side its substituents are on, so no configuration changes.
#include "core/structure/Smiles.h"

#include "core/structure/SmilesSupport.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/ElementData.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;
// A bond this much longer or shorter (angstrom) than its estimate is broken.
constexpr double kBrokenBond = 0.4;
// An angle this far (degrees) from its hybrid's is pulled to it.
constexpr double kWrongAngle = 30.0;
// A ring fusion centre with an angle smaller than this (degrees) outside
// rings of three and four atoms is squashed, as one beside a centre turned
// to its mark through the plane of its ring neighbours is left.
constexpr double kSquashedAngle = 80.0;
// Atoms closer than this that are neither bonded nor bonded to one same atom
// lie on top of each other: a relaxation must not bring any that close.
constexpr double kOverlap = 1.0;
// The least distances of atoms three or more bonds apart while relaxing.
constexpr double kHeavyApart = 2.6;
constexpr double kHydrogenApart = 2.2;
constexpr double kHydrogensApart = 1.8;
// Kept apart, atoms stand at least this much (angstrom) beyond their contact
// distance, so that rounding leaves no contact.
constexpr double kContactMargin = 0.1;
// The firmness of keeping atoms apart, relative to that of the bond angles,
// in the rounds of parting contacts: each round starts again from the
// placement, firmer, until no contact is left.
constexpr std::array<double, 7> kPartingScales = {1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0};
// A parting round that leaves a bond length further than this (angstrom) or
// a bond angle further than this (degrees) from where the relaxation leaves
// it without the parting distorts the molecule more than the contact it
// clears and is not kept.
constexpr double kMostBondChange = 0.08;
constexpr double kMostAngleChange = 15.0;
constexpr int kMostSteps = 3000;
// Pairs further apart than this (angstrom) are not kept apart while atoms on
// top of each other are only pushed apart.
constexpr double kPartingReach = 4.5;
constexpr int kMostPartingSteps = 300;
// The reach (angstrom) beyond its least distance within which a pair to keep
// apart is looked at while atoms move less than half of it, and what is
// left of that half for rounding.
constexpr double kApartSkin = 1.5;
constexpr double kApartSkinMargin = 1e-6;
// The volume three unit bonds of a regular tetrahedral centre span.
constexpr double kRegularVolume = 0.7698;
// No bond shorter than this (angstrom) is stretched to broken: the shortest
// estimates, of bonds to hydrogen, are about 1.0.
constexpr double kShortestBroken = 1.4;
// Rings of up to this many atoms are laid from templates.
constexpr size_t kLargestTemplateRing = 8;
// Rings of this many atoms or more can hold a double bond trans.
constexpr size_t kLeastTransRing = 8;
// The firmness of a bond to a metal, relative to that of any other bond.
constexpr double kMetalBondWeight = 100.0;
// Molecules larger than this are left as placed: each step sees every pair.
constexpr size_t kMostAtoms = 600;

Vec Sub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Norm(const Vec& a)
{
    return std::sqrt(Dot(a, a));
}

double IdealAngle(int hybrid)
{
    switch (hybrid) {
    case 2:
        return 180.0;
    case 3:
        return 120.0;
    default:
        return 109.47;
    }
}

// The distance of the outer atoms of an angle of the given size between
// bonds of lengths a and b.
double OppositeSide(double a, double b, double degrees)
{
    return std::sqrt(a * a + b * b - 2.0 * a * b * std::cos(degrees * kPi / 180.0));
}

struct CDistance
{
    size_t i = 0;
    size_t k = 0;
    double target = 0.0;
    double weight = 1.0;
};

// The angle a-centre-b a relaxation holds, degrees.
struct CAngle
{
    size_t a = 0;
    size_t centre = 0;
    size_t b = 0;
    double degrees = 0.0;
};

// The signed volume of a centre's first three neighbours about it.
struct CVolume
{
    size_t centre = 0;
    size_t a = 0;
    size_t b = 0;
    size_t c = 0;
    double target = 0.0;
};

// A centre of four neighbours whose every three span a volume of one sign
// about it (+1 or -1): it lies inside the tetrahedron of its neighbours.
struct CSense
{
    size_t centre = 0;
    std::array<size_t, 4> neighbours{};
    double sign = 0.0;
    // The least volume each three keep while guarded.
    double least = 0.0;
};

// The four sets of three neighbours, each in the order that gives one sign
// for every set at a tetrahedral centre.
constexpr std::array<std::array<size_t, 3>, 4> kFaces = {
    {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 1}}, {{1, 3, 2}}}};
// Guarded, each three of a centre's neighbours keep at least this share of
// a regular centre's volume.
constexpr double kLeastVolumeShare = 0.25;
// A face within this share of a regular centre's volume of flat counts as on
// the centre's side when the centres to guard are chosen.
constexpr double kFlatFaceShare = 0.1;
// Parting keeps each face of a centre of four neighbours at least this share
// of a regular centre's volume (or as it was placed, when less): a reader
// takes a centre flatter than a tenth as not reaching its configuration.
constexpr double kKeptFaceShare = 0.15;

class CRelaxation
{
public:
    // With a mask (an entry for each atom of the fragment's list), only the
    // atoms it gives move and count, and the bonds between them: one
    // molecule of several relaxes as if read alone.
    explicit CRelaxation(CFragment& fragment, const std::vector<char>& mask = {})
    {
        for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
            CCenter* pAtom = fragment.m_atoms[i].get();
            if (!mask.empty() && (i >= mask.size() || !mask[i])) {
                pAtom->m_mark = -1;
                continue;
            }
            pAtom->m_mark = static_cast<int32_t>(m_atoms.size());
            m_atoms.push_back(pAtom);
        }
        const size_t n = m_atoms.size();
        m_positions.resize(n);
        m_neighbours.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_atoms[i]->GetPosition(m_positions[i].data());
        for (const auto& pLink : fragment.m_links) {
            const CCenter* pA = pLink->AtomA();
            const CCenter* pB = pLink->AtomB();
            if (!pA || !pB || pA->IsCentroid() || pB->IsCentroid() || pA->m_mark < 0 ||
                pB->m_mark < 0)
                continue;
            m_bonds.push_back(pLink.get());
            m_neighbours[Index(*pA)].push_back(Index(*pB));
            m_neighbours[Index(*pB)].push_back(Index(*pA));
        }
    }

    // Small enough for a relaxation that sees every pair, and without
    // ligand centres, whose positions follow their parents.
    bool Fits() const { return m_atoms.size() <= kMostAtoms && !HasCentroid(); }

    // Whether a bond that lies in no ring of a template's size is broken: a
    // larger ring is laid atom by atom like a chain and closed wherever its
    // last atom falls.  Bonds broken within template rings belong to cages,
    // whose placed centres already disagree with each other.
    bool HasBrokenChainRing() const
    {
        return std::any_of(m_bonds.begin(), m_bonds.end(), [this](const CLink* pLink) {
            return !InTemplateRing(*pLink) &&
                   std::fabs(Length(*pLink) - EstimateOf(*pLink)) > kBrokenBond;
        });
    }

    // With onlyParting the bonds are all closed and the atoms on top of each
    // other are only pushed apart: they move little, so only pairs already
    // near each other are kept apart.
    // Answers whether the atoms moved: a relaxation that would change a
    // configuration or crowd atoms is not kept.
    bool Run(bool onlyParting)
    {
        CollectBonds();
        CollectAngles();
        CollectDoubleBonds();
        CollectVolumes();
        CollectSenses();
        CollectApart(onlyParting ? kPartingReach : std::numeric_limits<double>::infinity());
        const double before = LeastSeparation();
        const std::vector<Vec> placed = m_positions;
        Relax(onlyParting);
        // A strained centre held by its rings can pass through the face of
        // three neighbours while the volume of its first three keeps its
        // sign: its sense turns.  Such a relaxation starts again with every
        // face of those centres guarded.
        if (!KeepsSenses()) {
            m_positions = placed;
            m_guardSenses = true;
            Relax(onlyParting);
        }
        if (!KeepsConfigurations() || !KeepsSenses() ||
            LeastSeparation() < std::min(before, kOverlap))
            return false;
        for (size_t i = 0; i < m_atoms.size(); ++i)
            m_atoms[i]->SetPosition(m_positions[i].data());
        return true;
    }

    // Atoms that touch are pushed apart with the bonds at their placed
    // lengths: each round from the placement, firmer, until a round leaves no
    // contact.  The round that clears the most is kept, if it keeps every
    // configuration and leaves the worst contact wider than placed.
    bool PartContacts()
    {
        m_partContacts = true;
        CollectBonds();
        CollectAngles();
        CollectDoubleBonds();
        CollectVolumes();
        CollectSenses();
        CollectApart(kPartingReach);
        const double before = WorstContact();
        if (before >= 1.0)
            return false;
        const std::vector<Vec> placed = m_positions;
        m_apartScale = 0.0;
        Relax(true);
        const std::vector<Vec> settled = m_positions;
        std::vector<Vec> best;
        double bestContact = before;
        for (const double scale : kPartingScales) {
            m_positions = placed;
            m_apartScale = scale;
            m_guardSenses = false;
            Relax(true);
            if (!KeepsSenses()) {
                m_positions = placed;
                m_guardSenses = true;
                Relax(true);
            }
            if (!KeepsConfigurations() || !KeepsSenses() || !KeepsFaces(placed) ||
                Distorts(settled))
                continue;
            const double after = WorstContact();
            if (after > bestContact) {
                bestContact = after;
                best = m_positions;
            }
            if (after >= 1.0)
                break;
        }
        if (best.empty())
            return false;
        for (size_t i = 0; i < m_atoms.size(); ++i)
            m_atoms[i]->SetPosition(best[i].data());
        return true;
    }

private:
    size_t Index(const CCenter& atom) const { return static_cast<size_t>(atom.m_mark); }

    static double AngleAt(const std::vector<Vec>& p, size_t a, size_t c, size_t b)
    {
        const Vec u = Sub(p[a], p[c]);
        const Vec v = Sub(p[b], p[c]);
        const double nu = Norm(u);
        const double nv = Norm(v);
        if (nu < 1e-9 || nv < 1e-9)
            return 0.0;
        return std::acos(std::clamp(Dot(u, v) / (nu * nv), -1.0, 1.0)) * 180.0 / kPi;
    }

    // Whether every centre of four neighbours keeps each face of its
    // neighbours on the side it had at `placed`, and not flatter than it was
    // there or than kKeptFaceShare of a regular centre's: the volume of its
    // first three neighbours alone lets a hydrogen pass through, and a
    // squashed centre no longer reads as the configuration it was given.
    bool KeepsFaces(const std::vector<Vec>& placed) const
    {
        for (size_t c = 0; c < m_atoms.size(); ++c) {
            const std::vector<size_t>& list = m_neighbours[c];
            if (list.size() != 4 || m_atoms[c]->m_hybrid != 4)
                continue;
            const CSense sense{c, {list[0], list[1], list[2], list[3]}, 1.0, 0.0};
            for (const std::array<size_t, 3>& face : kFaces) {
                const double before = FaceVolume(placed, sense, face);
                double least = kKeptFaceShare * kRegularVolume;
                for (size_t x : face)
                    least *= Norm(Sub(m_positions[sense.neighbours[x]], m_positions[c]));
                const double after = FaceVolume(m_positions, sense, face);
                if (before * after <= 0.0 || std::fabs(after) < std::min(std::fabs(before), least))
                    return false;
            }
        }
        return true;
    }

    // Whether a bond length or a bond angle lies too far from where the
    // same relaxation without the parting (`settled`) leaves it.
    bool Distorts(const std::vector<Vec>& settled) const
    {
        for (const auto& entry : m_length) {
            const auto& [i, k] = entry.first;
            if (std::fabs(Norm(Sub(m_positions[i], m_positions[k])) -
                          Norm(Sub(settled[i], settled[k]))) > kMostBondChange)
                return true;
        }
        for (const CAngle& t : m_angles)
            if (std::fabs(AngleAt(m_positions, t.a, t.centre, t.b) -
                          AngleAt(settled, t.a, t.centre, t.b)) > kMostAngleChange)
                return true;
        return false;
    }

    // The bonds close first, the atoms part after: pushed apart from the
    // start, a long chain folds onto itself before its ends meet.
    void Relax(bool onlyParting)
    {
        if (!onlyParting) {
            m_keepApart = false;
            Minimise(kMostSteps);
        }
        m_keepApart = true;
        Minimise(onlyParting ? kMostPartingSteps : kMostSteps);
    }

    bool HasCentroid() const
    {
        return std::any_of(m_atoms.begin(), m_atoms.end(), [](const CCenter* p) {
            return p->IsCentroid() || p->NumberOfParents();
        });
    }

    bool IsBonded(size_t i, size_t k) const
    {
        const std::vector<size_t>& list = m_neighbours[i];
        return std::find(list.begin(), list.end(), k) != list.end();
    }

    bool IsNear(size_t i, size_t k) const
    {
        if (IsBonded(i, k))
            return true;
        for (size_t j : m_neighbours[i])
            if (IsBonded(j, k))
                return true;
        return false;
    }

    static bool InRingSmallerThan(const CLink& link, size_t size)
    {
        for (const CEntity* pChild : link.Children()) {
            if (!pChild->IsClass(QV_CYCLE))
                continue;
            std::vector<CCenter*> atoms;
            static_cast<const CCycle*>(pChild)->GetOrderedAtoms(atoms);
            if (atoms.size() < size)
                return true;
        }
        return false;
    }

    static bool InTemplateRing(const CLink& link)
    {
        for (const CEntity* pChild : link.Children()) {
            if (!pChild->IsClass(QV_CYCLE))
                continue;
            std::vector<CCenter*> atoms;
            static_cast<const CCycle*>(pChild)->GetOrderedAtoms(atoms);
            if (atoms.size() <= kLargestTemplateRing)
                return true;
        }
        return false;
    }

    double Length(const CLink& link) const
    {
        return Norm(Sub(m_positions[Index(*link.AtomA())], m_positions[Index(*link.AtomB())]));
    }

    static double EstimateOf(const CLink& link)
    {
        const CCenter& a = *link.AtomA();
        const CCenter& b = *link.AtomB();
        return EstimateBondLength(a.m_element, a.m_hybrid, b.m_element, b.m_hybrid,
                                  link.m_bondType);
    }

    // Bonds keep their placed lengths unless broken.  A bond to a metal
    // holds firmer: the angles at a metal between chelate rings and its
    // other ligands give way before the long, soft bond does.
    void CollectBonds()
    {
        for (const CLink* pLink : m_bonds) {
            const double placed = Length(*pLink);
            const double estimate = EstimateOf(*pLink);
            const double target = std::fabs(placed - estimate) > kBrokenBond ? estimate : placed;
            const bool metal = pLink->AtomA()->IsMetal() || pLink->AtomB()->IsMetal();
            m_distances.push_back({Index(*pLink->AtomA()), Index(*pLink->AtomB()), target,
                                   metal ? kMetalBondWeight : 1.0});
            m_length[Key(Index(*pLink->AtomA()), Index(*pLink->AtomB()))] = target;
        }
    }

    static std::pair<size_t, size_t> Key(size_t i, size_t k)
    {
        return {std::min(i, k), std::max(i, k)};
    }

    double TargetLength(size_t i, size_t k) const
    {
        const auto it = m_length.find(Key(i, k));
        return it != m_length.end() ? it->second : 1.5;
    }

    // Angles keep their placed size, unless far from their hybrid's outside
    // rings of three and four atoms (whose angles are small by nature) or
    // next to a broken bond.
    void CollectAngles()
    {
        for (size_t c = 0; c < m_atoms.size(); ++c) {
            const std::vector<size_t>& list = m_neighbours[c];
            for (size_t x = 0; x < list.size(); ++x)
                for (size_t y = x + 1; y < list.size(); ++y)
                    AddAngle(list[x], c, list[y]);
        }
    }

    void AddAngle(size_t a, size_t c, size_t b)
    {
        if (IsBonded(a, b) || SharesAnotherNeighbour(a, b, c))
            return;
        const double la = TargetLength(a, c);
        const double lb = TargetLength(b, c);
        const Vec u = Sub(m_positions[a], m_positions[c]);
        const Vec v = Sub(m_positions[b], m_positions[c]);
        const double nu = Norm(u);
        const double nv = Norm(v);
        const double ideal = IdealAngle(m_atoms[c]->m_hybrid);
        double angle = ideal;
        if (nu > 1e-6 && nv > 1e-6) {
            const double cosine = std::clamp(Dot(u, v) / (nu * nv), -1.0, 1.0);
            const double placed = std::acos(cosine) * 180.0 / kPi;
            const bool broken =
                std::fabs(nu - la) > kBrokenBond || std::fabs(nv - lb) > kBrokenBond;
            if (!broken && std::fabs(placed - ideal) <= kWrongAngle)
                angle = placed;
        }
        m_distances.push_back({a, b, OppositeSide(la, lb, angle), 0.5});
        m_angles.push_back({a, c, b, angle});
    }

    bool SharesAnotherNeighbour(size_t a, size_t b, size_t c) const
    {
        for (size_t j : m_neighbours[a])
            if (j != c && IsBonded(j, b))
                return true;
        return false;
    }

    // Substituents across a double bond keep their side: cis or trans at the
    // distance of a planar bond with angles of 120 degrees.
    void CollectDoubleBonds()
    {
        for (const CLink* pLink : m_bonds) {
            if (pLink->m_bondType != CLink::kDouble)
                continue;
            const size_t a = Index(*pLink->AtomA());
            const size_t b = Index(*pLink->AtomB());
            const bool inSmallRing = InRingSmallerThan(*pLink, kLeastTransRing);
            for (size_t d : m_neighbours[a])
                for (size_t e : m_neighbours[b])
                    if (d != b && e != a && d != e)
                        AddAcross(d, a, b, e, inSmallRing);
        }
    }

    // A double bond of a ring of fewer than kLeastTransRing atoms has the
    // ring's side, whatever the placement left: the side is held as placed
    // but not judged.
    void AddAcross(size_t d, size_t a, size_t b, size_t e, bool ringSide)
    {
        const bool cis = Dot(Normal(d, a, b), Normal(e, b, a)) > 0.0;
        const double ad = TargetLength(a, d);
        const double be = TargetLength(b, e);
        const double ab = TargetLength(a, b);
        const double h = std::sqrt(3.0) / 2.0;
        const double dx = ab + 0.5 * ad + 0.5 * be;
        const double dy = cis ? h * (be - ad) : h * (be + ad);
        m_distances.push_back({d, e, std::sqrt(dx * dx + dy * dy), 1.0});
        if (!ringSide)
            m_across.push_back({d, a, b, e, cis ? 1.0 : -1.0});
    }

    // The part of d - a at right angles to the bond a - b.
    Vec Normal(size_t d, size_t a, size_t b) const
    {
        const Vec axis = Sub(m_positions[b], m_positions[a]);
        const Vec side = Sub(m_positions[d], m_positions[a]);
        const double along = Dot(axis, axis) > 0.0 ? Dot(side, axis) / Dot(axis, axis) : 0.0;
        return {side[0] - along * axis[0], side[1] - along * axis[1], side[2] - along * axis[2]};
    }

    // Centres of four neighbours that could be stereogenic (at most one
    // hydrogen) keep their volume; trigonal atoms stay flat.
    void CollectVolumes()
    {
        for (size_t c = 0; c < m_atoms.size(); ++c) {
            const std::vector<size_t>& list = m_neighbours[c];
            const int hybrid = m_atoms[c]->m_hybrid;
            if (hybrid == 3 && list.size() == 3) {
                m_volumes.push_back({c, list[0], list[1], list[2], 0.0});
                continue;
            }
            if (list.size() < 3 || hybrid != 4)
                continue;
            const auto hydrogens = std::count_if(
                list.begin(), list.end(), [this](size_t j) { return m_atoms[j]->m_element == 1; });
            if (hydrogens > 1)
                continue;
            // The sign as placed, the size of a regular centre with the
            // bonds at their lengths: a broken bond must not keep its reach.
            CVolume volume{c, list[0], list[1], list[2], 0.0};
            const double placed = VolumeOf(volume);
            if (std::fabs(placed) <= 1e-3)
                continue;
            const double size = kRegularVolume * TargetLength(c, list[0]) *
                                TargetLength(c, list[1]) * TargetLength(c, list[2]);
            volume.target = placed > 0.0 ? size : -size;
            m_volumes.push_back(volume);
        }
    }

    // Tetrahedral centres of three ring bonds or more that lie inside the
    // tetrahedron of their neighbours as placed.
    void CollectSenses()
    {
        for (size_t c = 0; c < m_atoms.size(); ++c) {
            const std::vector<size_t>& list = m_neighbours[c];
            if (list.size() != 4 || m_atoms[c]->m_hybrid != 4 || RingBondsOf(c) < 3)
                continue;
            // The side most faces take: one face nearly flat about the centre,
            // as the placement leaves some fusion centres, still has that side,
            // and the guard pushes it back out rather than letting the centre
            // pass through it.
            CSense sense{c, {list[0], list[1], list[2], list[3]}, 0.0, 0.0};
            double sum = 0.0;
            for (const std::array<size_t, 3>& face : kFaces)
                sum += FaceVolume(m_positions, sense, face);
            sense.sign = sum > 0.0 ? 1.0 : -1.0;
            const double regular = kRegularVolume * TargetLength(c, list[0]) *
                                   TargetLength(c, list[1]) * TargetLength(c, list[2]);
            if (!IsInside(m_positions, sense, -kFlatFaceShare * regular))
                continue;
            sense.least = kLeastVolumeShare * regular;
            m_senses.push_back(sense);
        }
    }

    int RingBondsOf(size_t c) const
    {
        return static_cast<int>(
            std::count_if(m_bonds.begin(), m_bonds.end(), [this, c](const CLink* p) {
                return (Index(*p->AtomA()) == c || Index(*p->AtomB()) == c) && InRing(*p);
            }));
    }

    static bool InRing(const CLink& link)
    {
        const CRelationList& children = link.Children();
        return std::any_of(children.begin(), children.end(),
                           [](const CEntity* p) { return p->IsClass(QV_CYCLE); });
    }

    static double FaceVolume(const std::vector<Vec>& p, const CSense& sense,
                             const std::array<size_t, 3>& face)
    {
        const Vec& o = p[sense.centre];
        return Dot(
            Sub(p[sense.neighbours[face[0]]], o),
            Cross(Sub(p[sense.neighbours[face[1]]], o), Sub(p[sense.neighbours[face[2]]], o)));
    }

    // Every face turns the centre's way by more than `least` (a negative
    // least lets a face stand that much the other way).
    static bool IsInside(const std::vector<Vec>& p, const CSense& sense, double least = 0.0)
    {
        return std::all_of(kFaces.begin(), kFaces.end(), [&](const std::array<size_t, 3>& face) {
            return FaceVolume(p, sense, face) * sense.sign > least;
        });
    }

    bool KeepsSenses() const
    {
        return std::all_of(m_senses.begin(), m_senses.end(),
                           [this](const CSense& sense) { return IsInside(m_positions, sense); });
    }

    // Each face of a guarded centre that comes closer to it than its least
    // volume is pushed back.
    double GuardEnergy(const std::vector<Vec>& p, std::vector<Vec>* pGradient) const
    {
        double energy = 0.0;
        for (const CSense& sense : m_senses) {
            for (const std::array<size_t, 3>& face : kFaces) {
                const double gap = FaceVolume(p, sense, face) * sense.sign - sense.least;
                if (gap >= 0.0)
                    continue;
                energy += gap * gap;
                if (!pGradient)
                    continue;
                const size_t ia = sense.neighbours[face[0]];
                const size_t ib = sense.neighbours[face[1]];
                const size_t ic = sense.neighbours[face[2]];
                const Vec& o = p[sense.centre];
                const Vec a = Sub(p[ia], o);
                const Vec b = Sub(p[ib], o);
                const Vec c = Sub(p[ic], o);
                const Vec ga = Cross(b, c);
                const Vec gb = Cross(c, a);
                const Vec gc = Cross(a, b);
                const double f = 2.0 * gap * sense.sign;
                for (size_t x = 0; x < 3; ++x) {
                    (*pGradient)[ia][x] += f * ga[x];
                    (*pGradient)[ib][x] += f * gb[x];
                    (*pGradient)[ic][x] += f * gc[x];
                    (*pGradient)[sense.centre][x] -= f * (ga[x] + gb[x] + gc[x]);
                }
            }
        }
        return energy;
    }

    double VolumeOf(const CVolume& v) const
    {
        const Vec& o = m_positions[v.centre];
        return Dot(Sub(m_positions[v.a], o),
                   Cross(Sub(m_positions[v.b], o), Sub(m_positions[v.c], o)));
    }

    // Atoms three bonds apart or further: each pair within the molecule
    // closer than `reach`.
    // Pairs of separate molecules are placed apart afterwards and never count.
    void CollectApart(double reach)
    {
        const std::vector<size_t> molecule = Molecules();
        for (size_t i = 0; i < m_atoms.size(); ++i)
            for (size_t k = i + 1; k < m_atoms.size(); ++k)
                if (molecule[i] == molecule[k] &&
                    Norm(Sub(m_positions[i], m_positions[k])) < reach && !IsNear(i, k))
                    m_apart.push_back({i, k, LeastDistance(i, k), 0.5});
    }

    // The connected piece each atom belongs to, numbered from 0.
    std::vector<size_t> Molecules() const
    {
        const size_t none = std::numeric_limits<size_t>::max();
        std::vector<size_t> molecule(m_atoms.size(), none);
        size_t count = 0;
        for (size_t start = 0; start < m_atoms.size(); ++start) {
            if (molecule[start] != none)
                continue;
            std::vector<size_t> stack = {start};
            molecule[start] = count;
            while (!stack.empty()) {
                const size_t i = stack.back();
                stack.pop_back();
                for (size_t j : m_neighbours[i])
                    if (molecule[j] == none) {
                        molecule[j] = count;
                        stack.push_back(j);
                    }
            }
            ++count;
        }
        return molecule;
    }

    double LeastDistance(size_t i, size_t k) const
    {
        const int hydrogens = (m_atoms[i]->m_element == 1) + (m_atoms[k]->m_element == 1);
        const double usual =
            hydrogens == 0 ? kHeavyApart : (hydrogens == 1 ? kHydrogenApart : kHydrogensApart);
        return m_partContacts ? std::max(usual, Contact(i, k) + kContactMargin) : usual;
    }

    double Contact(size_t i, size_t k) const
    {
        return CSmiles::ContactDistance(m_atoms[i]->m_element, m_atoms[k]->m_element);
    }

    // The least ratio of distance to contact distance over the pairs to keep
    // apart; 1 or more when no two touch.
    double WorstContact() const
    {
        double worst = std::numeric_limits<double>::infinity();
        for (const CDistance& t : m_apart)
            worst =
                std::min(worst, Norm(Sub(m_positions[t.i], m_positions[t.k])) / Contact(t.i, t.k));
        return worst;
    }

    // The pairs to keep apart that can be too close at p, as positions in
    // m_apart, in its order: every pair of the list closer than its least
    // distance plus kApartSkin when the list was made, which holds while no
    // atom has moved half the skin since.  The others lie apart and add
    // nothing, and a large molecule has far more of them than of near pairs.
    const std::vector<size_t>& ApartWithinReach(const std::vector<Vec>& p) const
    {
        bool fresh = m_apartListedAt.size() == p.size();
        for (size_t i = 0; fresh && i < p.size(); ++i)
            fresh = Norm(Sub(p[i], m_apartListedAt[i])) < 0.5 * kApartSkin - kApartSkinMargin;
        if (fresh)
            return m_apartWithinReach;
        m_apartListedAt = p;
        m_apartWithinReach.clear();
        for (size_t index = 0; index < m_apart.size(); ++index) {
            const CDistance& t = m_apart[index];
            if (Norm(Sub(p[t.i], p[t.k])) < t.target + kApartSkin)
                m_apartWithinReach.push_back(index);
        }
        return m_apartWithinReach;
    }

    double Energy(const std::vector<Vec>& p, std::vector<Vec>* pGradient) const
    {
        double energy = 0.0;
        auto pull = [&](const CDistance& t, bool onlyCloser) {
            const Vec d = Sub(p[t.i], p[t.k]);
            const double r = std::max(Norm(d), 1e-9);
            const double gap = r - t.target;
            if (onlyCloser && gap >= 0.0)
                return;
            energy += t.weight * gap * gap;
            if (!pGradient)
                return;
            const double f = 2.0 * t.weight * gap / r;
            for (size_t x = 0; x < 3; ++x) {
                (*pGradient)[t.i][x] += f * d[x];
                (*pGradient)[t.k][x] -= f * d[x];
            }
        };
        for (const CDistance& t : m_distances)
            pull(t, false);
        if (m_keepApart)
            for (const size_t index : ApartWithinReach(p)) {
                CDistance t = m_apart[index];
                t.weight *= m_apartScale;
                pull(t, true);
            }
        for (const CVolume& v : m_volumes) {
            const Vec& o = p[v.centre];
            const Vec a = Sub(p[v.a], o);
            const Vec b = Sub(p[v.b], o);
            const Vec c = Sub(p[v.c], o);
            const double gap = Dot(a, Cross(b, c)) - v.target;
            energy += gap * gap;
            if (!pGradient)
                continue;
            const Vec ga = Cross(b, c);
            const Vec gb = Cross(c, a);
            const Vec gc = Cross(a, b);
            for (size_t x = 0; x < 3; ++x) {
                (*pGradient)[v.a][x] += 2.0 * gap * ga[x];
                (*pGradient)[v.b][x] += 2.0 * gap * gb[x];
                (*pGradient)[v.c][x] += 2.0 * gap * gc[x];
                (*pGradient)[v.centre][x] -= 2.0 * gap * (ga[x] + gb[x] + gc[x]);
            }
        }
        if (m_guardSenses)
            energy += GuardEnergy(p, pGradient);
        return energy;
    }

    // Conjugate gradients over the coordinates as one vector, at most
    // `steps` steps.
    void Minimise(int steps)
    {
        const size_t n = m_positions.size();
        std::vector<double> x(n * 3);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 3; ++c)
                x[i * 3 + c] = m_positions[i][c];
        auto energyOf = [this, n](const std::vector<double>& at, std::vector<double>* pGradient) {
            std::vector<Vec> p(n);
            for (size_t i = 0; i < n; ++i)
                for (size_t c = 0; c < 3; ++c)
                    p[i][c] = at[i * 3 + c];
            std::vector<Vec> gradient(pGradient ? n : 0, Vec{0.0, 0.0, 0.0});
            const double energy = Energy(p, pGradient ? &gradient : nullptr);
            if (pGradient)
                for (size_t i = 0; i < n; ++i)
                    for (size_t c = 0; c < 3; ++c)
                        (*pGradient)[i * 3 + c] += gradient[i][c];
            return energy;
        };
        MinimiseByConjugateGradients(x, energyOf, steps);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 3; ++c)
                m_positions[i][c] = x[i * 3 + c];
    }

    double LeastSeparation() const
    {
        double least = 1e300;
        for (const CDistance& t : m_apart)
            least = std::min(least, Norm(Sub(m_positions[t.i], m_positions[t.k])));
        return least;
    }

    bool KeepsConfigurations() const
    {
        for (const CVolume& v : m_volumes)
            if (v.target != 0.0 && VolumeOf(v) * v.target <= 0.0)
                return false;
        for (const CVolume& v : m_across) {
            const double side = Dot(Normal(v.centre, v.a, v.b), Normal(v.c, v.b, v.a));
            if (side * v.target <= 0.0)
                return false;
        }
        return true;
    }

    std::vector<CCenter*> m_atoms;
    std::vector<Vec> m_positions;
    std::vector<std::vector<size_t>> m_neighbours;
    std::vector<const CLink*> m_bonds;
    std::map<std::pair<size_t, size_t>, double> m_length;
    std::vector<CDistance> m_distances;
    // The bond angles as the relaxation holds them.
    std::vector<CAngle> m_angles;
    std::vector<CDistance> m_apart;
    // ApartWithinReach's list and the positions it was made at.
    mutable std::vector<size_t> m_apartWithinReach;
    mutable std::vector<Vec> m_apartListedAt;
    std::vector<CVolume> m_volumes;
    std::vector<CSense> m_senses;
    bool m_keepApart = true;
    bool m_guardSenses = false;
    double m_apartScale = 1.0;
    // Parting contacts: atoms are kept at least their contact distance apart.
    bool m_partContacts = false;
    // Double bonds as d, a, b, e with +1 for cis and -1 for trans.
    std::vector<CVolume> m_across;
};

// A quick look before the molecule is taken apart: most placements stretch
// no bond.
bool StretchesABond(const CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (!pA || !pB)
            continue;
        Vec a;
        Vec b;
        pA->GetPosition(a.data());
        pB->GetPosition(b.data());
        const double length = Norm(Sub(a, b));
        if (length > kShortestBroken &&
            length - EstimateBondLength(pA->m_element, pA->m_hybrid, pB->m_element, pB->m_hybrid,
                                        pLink->m_bondType) >
                kBrokenBond)
            return true;
    }
    return false;
}

bool AreNear(const CCenter& a, const CCenter& b)
{
    if (a.IsBondedTo(&b))
        return true;
    std::vector<CCenter*> neighbours;
    a.GetNeighbors(neighbours);
    return std::any_of(neighbours.begin(), neighbours.end(),
                       [&b](const CCenter* p) { return p->IsBondedTo(&b); });
}

// Whether two atoms that are neither bonded nor bonded to one same atom lie
// on top of each other, as hydrogens of rings laid from templates can, where
// no turn about a single bond reaches.  A sweep along x sees only the pairs
// that close along it.
bool HasOverlap(const CFragment& fragment)
{
    std::vector<std::pair<Vec, const CCenter*>> placed;
    for (const auto& pAtom : fragment.m_atoms) {
        Vec p;
        pAtom->GetPosition(p.data());
        placed.emplace_back(p, pAtom.get());
    }
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first[0] < b.first[0]; });
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t k = i + 1;
             k < placed.size() && placed[k].first[0] - placed[i].first[0] < kOverlap; ++k)
            if (Norm(Sub(placed[i].first, placed[k].first)) < kOverlap &&
                !AreNear(*placed[i].second, *placed[k].second))
                return true;
    return false;
}

// Whether a and b, both bonded to centre, are bonded to another same atom:
// they lie on a ring of four atoms with it.
bool ShareAnotherNeighbour(const CCenter& a, const CCenter& b, const CCenter& centre)
{
    std::vector<CCenter*> neighbours;
    a.GetNeighbors(neighbours);
    return std::any_of(neighbours.begin(), neighbours.end(),
                       [&](const CCenter* p) { return p != &centre && p->IsBondedTo(&b); });
}

bool IsRingBond(const CLink& link)
{
    const CRelationList& children = link.Children();
    return std::any_of(children.begin(), children.end(),
                       [](const CEntity* p) { return p->IsClass(QV_CYCLE); });
}

// Whether the tetrahedral centre of three ring bonds or more has two
// neighbours closer than kSquashedAngle about it that are neither bonded
// nor share another neighbour.
bool IsSquashed(const CCenter& centre)
{
    std::vector<CCenter*> neighbours;
    centre.GetNeighbors(neighbours);
    if (centre.m_hybrid != 4 || neighbours.size() != 4 || centre.IsCentroid())
        return false;
    std::vector<CLink*> links;
    centre.GetLinks(links);
    if (std::count_if(links.begin(), links.end(), [](const CLink* p) { return IsRingBond(*p); }) <
        3)
        return false;
    Vec o;
    centre.GetPosition(o.data());
    for (size_t x = 0; x < neighbours.size(); ++x)
        for (size_t y = x + 1; y < neighbours.size(); ++y) {
            const CCenter& a = *neighbours[x];
            const CCenter& b = *neighbours[y];
            if (a.IsBondedTo(&b) || ShareAnotherNeighbour(a, b, centre))
                continue;
            Vec pa;
            Vec pb;
            a.GetPosition(pa.data());
            b.GetPosition(pb.data());
            const Vec u = Sub(pa, o);
            const Vec v = Sub(pb, o);
            const double cosine = std::clamp(Dot(u, v) / (Norm(u) * Norm(v)), -1.0, 1.0);
            if (std::acos(cosine) * 180.0 / kPi < kSquashedAngle)
                return true;
        }
    return false;
}

bool HasSquashedCentre(const CFragment& fragment)
{
    return std::any_of(fragment.m_atoms.begin(), fragment.m_atoms.end(),
                       [](const auto& pAtom) { return IsSquashed(*pAtom); });
}

} // namespace

bool CSmiles::RelaxPlacement(CFragment& fragment, bool ringTurned)
{
    if (fragment.m_atoms.size() < 4)
        return false;
    const bool stretched = ringTurned || StretchesABond(fragment);
    const bool overlap = !stretched && HasOverlap(fragment);
    const bool squashed = !stretched && !overlap && HasSquashedCentre(fragment);
    if (!stretched && !overlap && !squashed)
        return false;
    CRelaxation relaxation(fragment);
    if (!relaxation.Fits() ||
        !(overlap || squashed || ringTurned || relaxation.HasBrokenChainRing()))
        return false;
    // Atoms on top of each other and squashed centres need small moves only.
    const bool relaxed = relaxation.Run(overlap || squashed);
    fragment.UpdateLinks();
    return relaxed;
}

namespace {

// The van der Waals radii of Bondi (J. Phys. Chem. 68 (1964) 441) by atomic
// number, with those of Mantina et al. (J. Phys. Chem. A 113 (2009) 5806)
// for the main-group elements Bondi has none for; 0 where neither has one.
constexpr std::array<double, 89> kVanDerWaalsRadii = {
    0.0,  1.20, 1.40, 1.82, 1.53, 1.92, 1.70, 1.55, 1.52, 1.47, 1.54, // 0-10
    2.27, 1.73, 1.84, 2.10, 1.80, 1.80, 1.75, 1.88, 2.75, 2.31,       // 11-20
    0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  1.63, 1.40, 1.39,       // 21-30
    1.87, 2.11, 1.85, 1.90, 1.85, 2.02, 3.03, 2.49,                   // 31-38
    0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  1.63, 1.72, 1.58,       // 39-48
    1.93, 2.17, 2.06, 2.06, 1.98, 2.16, 3.43, 2.68,                   // 49-56
    0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,        // 57-66
    0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,  0.0,        // 67-76
    0.0,  1.72, 1.66, 1.55, 1.96, 2.02, 2.07, 1.97, 2.02, 2.20, 3.48, // 77-87
    2.83};                                                            // 88
// The radius of an element neither table gives (transition metals and
// heavier): about that of the metals they give.
constexpr double kOtherRadius = 2.0;

} // namespace

double CSmiles::VanDerWaalsRadius(int element)
{
    if (element == 92)
        return 1.86;
    if (element < 1 || static_cast<size_t>(element) >= kVanDerWaalsRadii.size() ||
        kVanDerWaalsRadii[static_cast<size_t>(element)] == 0.0)
        return kOtherRadius;
    return kVanDerWaalsRadii[static_cast<size_t>(element)];
}

double CSmiles::ContactDistance(int elementA, int elementB)
{
    return kContactShare * (VanDerWaalsRadius(elementA) + VanDerWaalsRadius(elementB));
}

// Each molecule of several parts on its own: one whose contacts no parting
// clears keeps no other from being parted.
bool CSmiles::PartContacts(CFragment& fragment)
{
    if (fragment.m_atoms.size() < 4)
        return false;
    const std::vector<std::vector<char>> molecules = MoleculeMasks(fragment);
    bool moved = false;
    for (const std::vector<char>& mask : molecules) {
        if (molecules.size() > 1 && WorstContact(fragment, mask) >= 1.0)
            continue;
        CRelaxation relaxation(fragment, molecules.size() > 1 ? mask : std::vector<char>());
        moved = (relaxation.Fits() && relaxation.PartContacts()) || moved;
    }
    if (moved)
        fragment.UpdateLinks();
    return moved;
}

std::vector<std::vector<char>> CSmiles::MoleculeMasks(const CFragment& fragment)
{
    const size_t n = fragment.m_atoms.size();
    std::map<const CCenter*, size_t> index;
    for (size_t i = 0; i < n; ++i)
        index.emplace(fragment.m_atoms[i].get(), i);
    std::vector<size_t> molecule(n, n);
    std::vector<std::vector<char>> masks;
    for (size_t seed = 0; seed < n; ++seed) {
        if (molecule[seed] != n)
            continue;
        masks.emplace_back(n, 0);
        molecule[seed] = masks.size() - 1;
        masks.back()[seed] = 1;
        std::vector<size_t> stack = {seed};
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            std::vector<CCenter*> neighbours;
            fragment.m_atoms[i]->GetNeighbors(neighbours);
            for (const CCenter* pNext : neighbours) {
                const auto found = index.find(pNext);
                if (found != index.end() && molecule[found->second] == n) {
                    molecule[found->second] = molecule[seed];
                    masks.back()[found->second] = 1;
                    stack.push_back(found->second);
                }
            }
        }
    }
    return masks;
}

double CSmiles::WorstContact(const CFragment& fragment, const std::vector<char>& mask)
{
    // Each atom's molecule, and the atoms in order along x so that only the
    // pairs within the longest contact distance along it are looked at.
    std::map<const CCenter*, size_t> index;
    std::vector<const CCenter*> atoms;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        if (const auto& pAtom = fragment.m_atoms[i];
            !pAtom->IsCentroid() && (mask.empty() || (i < mask.size() && mask[i]))) {
            index.emplace(pAtom.get(), atoms.size());
            atoms.push_back(pAtom.get());
        }
    std::vector<size_t> molecule(atoms.size(), atoms.size());
    double longest = 0.0;
    for (size_t seed = 0; seed < atoms.size(); ++seed) {
        longest =
            std::max(longest, ContactDistance(atoms[seed]->m_element, atoms[seed]->m_element));
        if (molecule[seed] != atoms.size())
            continue;
        molecule[seed] = seed;
        std::vector<size_t> stack = {seed};
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            std::vector<CCenter*> neighbours;
            atoms[i]->GetNeighbors(neighbours);
            for (const CCenter* pNext : neighbours) {
                const auto found = index.find(pNext);
                if (found != index.end() && molecule[found->second] == atoms.size()) {
                    molecule[found->second] = seed;
                    stack.push_back(found->second);
                }
            }
        }
    }
    std::vector<std::pair<Vec, size_t>> placed;
    for (size_t i = 0; i < atoms.size(); ++i) {
        Vec p;
        atoms[i]->GetPosition(p.data());
        placed.emplace_back(p, i);
    }
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first[0] < b.first[0]; });
    double worst = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t k = i + 1;
             k < placed.size() && placed[k].first[0] - placed[i].first[0] < longest; ++k) {
            const CCenter& a = *atoms[placed[i].second];
            const CCenter& b = *atoms[placed[k].second];
            if (molecule[placed[i].second] != molecule[placed[k].second] || AreNear(a, b))
                continue;
            worst = std::min(worst, Norm(Sub(placed[i].first, placed[k].first)) /
                                        ContactDistance(a.m_element, b.m_element));
        }
    return worst;
}

void CSmiles::ClearContacts(CFragment& fragment)
{
    PartContacts(fragment);
    if (WorstContact(fragment) >= 1.0)
        return;
    TurnContactsApart(fragment);
    PartContacts(fragment);
}
