#include "core/smiles/SmilesReader.h"

#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Fraction.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/smiles/SmilesLonePair.h"
#include "core/structure/SmilesSupport.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int kEnd = -1;
// "%(N)" ring closures carry up to five digits (99999).
constexpr int kLongClosureDigits = 5;

std::vector<CLink*> LinksOf(const CCenter& atom)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    return links;
}
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Element symbols of bracket atoms, index = atomic number ("*" is 0).
constexpr std::array<std::string_view, 104> kElementSymbols = {
    "*",  "H",  "HE", "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NE", "NA", "MG", "AL", "SI",
    "P",  "S",  "CL", "AR", "K",  "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI", "CU",
    "ZN", "GA", "GE", "AS", "SE", "BR", "KR", "RB", "SR", "Y",  "ZR", "NB", "MO", "TC", "RU",
    "RH", "PD", "AG", "CD", "IN", "SN", "SB", "TE", "I",  "XE", "CS", "BA", "LA", "CE", "PR",
    "ND", "PM", "SM", "EU", "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF", "TA", "W",
    "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC",
    "TH", "PA", "U",  "NP", "PU", "AM", "CM", "BK", "CF", "ES", "FM", "MD", "NO", "LR"};

struct COrganicEntry
{
    std::string_view symbol;
    int element;
};

// The elements written outside brackets.
constexpr std::array<COrganicEntry, 10> kOrganicSubset = {{{"B", 5},
                                                           {"C", 6},
                                                           {"N", 7},
                                                           {"O", 8},
                                                           {"F", 9},
                                                           {"P", 15},
                                                           {"S", 16},
                                                           {"CL", 17},
                                                           {"BR", 35},
                                                           {"I", 53}}};

constexpr std::string_view kBondSymbols = "~-=#!:?\\/";
constexpr std::array<int, 9> kBondCodes = {
    0, 1, 2, 3, 4, 5, 6, CSmiles::kMarkBackslash, CSmiles::kMarkSlash};

constexpr std::array<std::string_view, 7> kChiralClasses = {"TH", "AL", "SQ", "BP",
                                                            "OH", "TB", "SP"};

// The bond code of a bond symbol, -1 for any other character.
int BondCodeOf(int c)
{
    if (c == kEnd)
        return -1;
    const size_t at = kBondSymbols.find(static_cast<char>(c));
    return at == std::string_view::npos ? -1 : kBondCodes[at];
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// Appends a decimal digit; false when the number would leave 32 bits.
bool AppendDigit(int64_t& number, int c)
{
    number = 10 * number + (c - '0');
    return number <= kInt32Max;
}

std::string MessageOf(int code)
{
    switch (code) {
    case CSmilesReader::kSyntaxError:
        return "_<-- Syntax error.\r\n";
    case CSmilesReader::kUnexpectedEnd:
        return "_<-- Smiles string unexpectedly ended.\r\n";
    case CSmilesReader::kSymbolExpected:
        return "_<-- Atomic symbol expected.\r\n";
    case CSmilesReader::kParenExpected:
        return "_<-- \")\" expected.\r\n";
    case CSmilesReader::kBracketExpected:
        return "_<-- \"]\" expected.\r\n";
    case CSmilesReader::kParenNotExpected:
        return "_<-- \")\" not expected.\r\n";
    case CSmilesReader::kBraceExpected:
        return "_<-- \"}\" expected.\r\n";
    case CSmilesReader::kDuplicateClosure:
        return "_<-- Duplicate closure number.\r\n";
    case CSmilesReader::kRepeatedBond:
        return "_<-- Ring closure joins two atoms already bonded.\r\n";
    default:
        return std::string();
    }
}

// What the explicit descent does next, and what a finished step returns to.
enum class Step
{
    Element,
    Continuation,
    Branch
};
enum class Pending
{
    Continuation,
    CloseBranch
};

struct CPendingStep
{
    Pending kind;
    CCenter* pAtom;
};

using Vec = std::array<double, 3>;

Vec PositionOf(const CCenter& atom)
{
    Vec p{};
    atom.GetPosition(p.data());
    return p;
}

Vec Minus(const Vec& a, const Vec& b)
{
    Vec out{};
    subtractVector3d(a.data(), b.data(), out.data());
    return out;
}

Vec Cross(const Vec& a, const Vec& b)
{
    Vec out{};
    crossProduct3d(a.data(), b.data(), out.data());
    return out;
}

double Dot(const Vec& a, const Vec& b)
{
    return dotProduct3d(a.data(), b.data());
}

// Whether two of the neighbours are bonded: the centre lies on a ring of
// three atoms.
bool IsInThreeRing(const std::vector<CCenter*>& neighbours)
{
    for (size_t i = 0; i < neighbours.size(); ++i)
        for (size_t k = i + 1; k < neighbours.size(); ++k)
            if (neighbours[i]->IsBondedTo(neighbours[k]))
                return true;
    return false;
}

// The volume spanned by the four neighbours in the order given: negative
// when, seen from the first, the other three turn anticlockwise.  The centre
// of a ring of three atoms may stand outside the tetrahedron of its
// neighbours, two of them so close together, but never outside that of its
// bond directions: there the ends of its unit bonds span the volume.
double SignedVolume(const CCenter& centre, const std::vector<CCenter*>& neighbours)
{
    const Vec at = PositionOf(centre);
    const bool directions = IsInThreeRing(neighbours);
    std::array<Vec, 4> ends;
    for (size_t i = 0; i < 4; ++i) {
        ends[i] = PositionOf(*neighbours[i]);
        if (!directions)
            continue;
        ends[i] = Minus(ends[i], at);
        if (normalizeVector3d(ends[i].data()) == 0)
            return 0.0;
    }
    const Vec a = Minus(ends[1], ends[0]);
    const Vec b = Minus(ends[2], ends[0]);
    const Vec c = Minus(ends[3], ends[0]);
    return Dot(a, Cross(b, c));
}

// The atoms reached from `start` without passing `centre`; empty when the
// walk comes back to the centre (the start lies on a ring through it) or
// finds more than `most` atoms.
std::vector<CCenter*> SideOf(const CCenter& centre, CCenter& start,
                             size_t most = std::numeric_limits<size_t>::max())
{
    std::vector<CCenter*> side = {&start};
    std::unordered_set<const CCenter*> seen = {&centre, &start};
    for (size_t i = 0; i < side.size(); ++i) {
        for (CLink* pLink : LinksOf(*side[i])) {
            CCenter* pNext = pLink->OtherAtom(side[i]);
            if (!pNext)
                continue;
            if (pNext == &centre && side[i] != &start)
                return {};
            if (seen.insert(pNext).second)
                side.push_back(pNext);
            if (side.size() > most)
                return {};
        }
    }
    return side;
}

// The bonds of the molecule that lie on a ring, found once: walking a centre's
// sides to learn this costs the whole molecule per centre, and a long chain of
// centres then grows with the cube of its length.
class CRingBonds
{
public:
    explicit CRingBonds(const CFragment& fragment)
    {
        for (const auto& pAtom : fragment.m_atoms)
            m_index.emplace(pAtom.get(), m_index.size());
        std::vector<std::vector<size_t>> neighbours(m_index.size());
        for (const auto& [pAtom, i] : m_index)
            for (CLink* pLink : LinksOf(*pAtom)) {
                const auto found = m_index.find(pLink->OtherAtom(pAtom));
                // A pair joined twice is one way through, as SideOf walks it.
                if (found != m_index.end() && found->second != i &&
                    std::find(neighbours[i].begin(), neighbours[i].end(), found->second) ==
                        neighbours[i].end())
                    neighbours[i].push_back(found->second);
            }
        m_bridges = SmilesBridgeBonds(neighbours);
    }

    // Whether the bond between the two atoms lies on a ring (SideOf from one
    // past the other comes back).
    bool OnRing(const CCenter& a, const CCenter& b) const
    {
        const auto foundA = m_index.find(&a);
        const auto foundB = m_index.find(&b);
        if (foundA == m_index.end() || foundB == m_index.end())
            return false;
        const auto pair = std::minmax(foundA->second, foundB->second);
        return !std::binary_search(m_bridges.begin(), m_bridges.end(),
                                   std::make_pair(pair.first, pair.second));
    }

private:
    std::unordered_map<const CCenter*, size_t> m_index;
    std::vector<std::pair<size_t, size_t>> m_bridges; // sorted
};

// A centre with one substituent outside its rings: the centre goes to its
// mirror image in the plane of its ring neighbours and the substituent turns
// with it, so the centre stays tetrahedral.
void InvertRingCentre(CCenter& centre, const std::vector<CCenter*>& ringNeighbours,
                      CCenter& substituent, const std::vector<CCenter*>& side)
{
    const Vec c = PositionOf(centre);
    const Vec q = PositionOf(*ringNeighbours[0]);
    Vec n =
        Cross(Minus(PositionOf(*ringNeighbours[1]), q), Minus(PositionOf(*ringNeighbours[2]), q));
    if (normalizeVector3d(n.data()) == 0)
        return;
    const double height = Dot(Minus(c, q), n);
    const Vec shift = {-2.0 * height * n[0], -2.0 * height * n[1], -2.0 * height * n[2]};
    Vec d = Minus(PositionOf(substituent), c);
    const double along = Dot(d, n);
    Vec mirrored = {d[0] - 2.0 * along * n[0], d[1] - 2.0 * along * n[1],
                    d[2] - 2.0 * along * n[2]};
    normalizeVector3d(d.data());
    normalizeVector3d(mirrored.data());
    Vec axis = Cross(d, mirrored);
    const double angle = std::acos(std::clamp(Dot(d, mirrored), -1.0, 1.0));
    if (normalizeVector3d(axis.data()) == 0)
        axis = n;
    for (CCenter* pAtom : side) {
        Vec p = PositionOf(*pAtom);
        RotatePoint(p.data(), c.data(), axis.data(), angle);
        const Vec moved = {p[0] + shift[0], p[1] + shift[1], p[2] + shift[2]};
        pAtom->SetPosition(moved.data());
    }
    const Vec placed = {c[0] + shift[0], c[1] + shift[1], c[2] + shift[2]};
    centre.SetPosition(placed.data());
}

// Whether at least three of the centre's neighbours lie on rings through it.
bool IsHeldByRings(const CCenter& centre, const std::vector<CCenter*>& neighbours,
                   const CRingBonds& ringBonds)
{
    const auto inRings = std::count_if(neighbours.begin(), neighbours.end(), [&](const CCenter* p) {
        return ringBonds.OnRing(centre, *p);
    });
    return inRings >= 3;
}

// Whether a bond of the atom lies on a ring of the sizes perceived (up to
// nine atoms).
bool OnSmallRing(const CCenter& atom)
{
    const std::vector<CLink*> links = LinksOf(atom);
    return std::any_of(links.begin(), links.end(), [](const CLink* pLink) {
        return pLink->FindChildOfClass(0, static_cast<uint32_t>(QV_CYCLE >> 32)) != nullptr;
    });
}

// How far (degrees) the most bent angle at a ring neighbour of the centre,
// between the bond to the centre and another bond, lies from its hybrid's;
// angles of rings of three and four atoms, small by nature, are left out.
double MostBentRingAngle(const CCenter& centre, const std::vector<CCenter*>& neighbours,
                         const CRingBonds& ringBonds)
{
    const Vec c = PositionOf(centre);
    double most = 0.0;
    for (const CCenter* pNeighbour : neighbours) {
        if (!ringBonds.OnRing(centre, *pNeighbour))
            continue;
        const Vec q = PositionOf(*pNeighbour);
        Vec u = Minus(c, q);
        if (normalizeVector3d(u.data()) == 0)
            continue;
        const double ideal = pNeighbour->m_hybrid == 2   ? 180.0
                             : pNeighbour->m_hybrid == 3 ? 120.0
                                                         : 109.47;
        for (CLink* pLink : LinksOf(*pNeighbour)) {
            const CCenter* pOther = pLink->OtherAtom(pNeighbour);
            if (!pOther || pOther == &centre || pOther->IsBondedTo(&centre))
                continue;
            std::vector<CCenter*> around;
            pOther->GetNeighbors(around);
            if (std::any_of(around.begin(), around.end(), [&](const CCenter* p) {
                    return p != pNeighbour && p->IsBondedTo(&centre);
                }))
                continue;
            Vec v = Minus(PositionOf(*pOther), q);
            if (normalizeVector3d(v.data()) == 0)
                continue;
            const double angle = std::acos(std::clamp(Dot(u, v), -1.0, 1.0)) * 180.0 / M_PI;
            most = std::max(most, std::fabs(angle - ideal));
        }
    }
    return most;
}

// Whether the placed centre turns against its mark, seen along the
// neighbours in the mark's order; a flat one turns neither way.
bool IsWrongWayRound(const CCenter& atom, const std::vector<CCenter*>& neighbours)
{
    const double volume = SignedVolume(atom, neighbours);
    return volume != 0.0 && (volume < 0.0) != (atom.m_chirality == 1);
}

// The volume of three unit bonds of a regular tetrahedral centre, and the
// share of it that any three bonds of a centre must span the right way: a
// centre left nearly flat on one face reads either way.
constexpr double kRegularVolume = 0.7698;
constexpr double kLeastShare = 0.1;
// The most (degrees) a ring angle of five atoms or more may be bent from its
// hybrid's in a layout a real molecule can have.
constexpr double kMostRingAngleBend = 35.0;

// Whether the placed centre has the configuration of its mark beyond doubt:
// the tetrahedron of its neighbours turns the marked way, and any three of
// them about the centre turn their way by a clear volume, so that no reader
// of the coordinates can take it the other way round however it orders the
// neighbours.  With the neighbours n0..n3 in the mark's order, three about
// the centre turn as the whole tetrahedron does when the one left out stands
// at an even place, the other way at an odd place.  The centre of a ring of
// three atoms may stand outside the tetrahedron of its neighbours, two of
// them so close together: there the tetrahedron of its bonds alone decides,
// unless threeRingFaces asks for its faces as well (a sound epoxide carbon
// stands inside each three of its bonds, as any other centre).
bool ReachesMark(const CCenter& atom, const std::vector<CCenter*>& neighbours,
                 bool threeRingFaces = false)
{
    const double volume = SignedVolume(atom, neighbours);
    if (volume == 0.0 || IsWrongWayRound(atom, neighbours))
        return false;
    if (IsInThreeRing(neighbours) && !threeRingFaces)
        return true;
    const Vec c = PositionOf(atom);
    for (size_t out = 0; out < 4; ++out) {
        std::vector<Vec> arms;
        double size = kLeastShare * kRegularVolume;
        for (size_t i = 0; i < 4; ++i)
            if (i != out) {
                arms.push_back(Minus(PositionOf(*neighbours[i]), c));
                size *= std::sqrt(Dot(arms.back(), arms.back()));
            }
        const double turn = Dot(arms[0], Cross(arms[1], arms[2]));
        const double expected = (volume > 0.0) == (out % 2 == 0) ? 1.0 : -1.0;
        if (turn * expected < size)
            return false;
    }
    return true;
}

// For every centre held by rings, the sense its first three ring neighbours
// must span about it.  With the neighbours n0..n3 in the mark's order and
// the centre inside their tetrahedron, the volume of any three about the
// centre has the sign of the whole tetrahedron's when the one left out
// stands at an even place, the other sign at an odd place.
std::vector<CRingCentreSense>
HeldCentreSenses(const std::vector<std::pair<CCenter*, std::vector<CCenter*>>>& centres)
{
    std::vector<CRingCentreSense> senses;
    for (const auto& [pAtom, neighbours] : centres) {
        CRingCentreSense sense;
        sense.pCentre = pAtom;
        size_t inRings = 0;
        size_t leftOut = 0;
        for (size_t i = 0; i < neighbours.size(); ++i) {
            if (inRings < 3 && SideOf(*pAtom, *neighbours[i]).empty())
                sense.neighbours[inRings++] = neighbours[i];
            else
                leftOut = i;
        }
        if (inRings < 3)
            continue;
        const double whole = pAtom->m_chirality == 1 ? -1.0 : 1.0;
        sense.sign = leftOut % 2 == 0 ? whole : -whole;
        senses.push_back(sense);
    }
    return senses;
}

// The sense the three neighbours of a centre with a free place (a lone
// pair, a hydrogen added later) must span about it.  The mark reads the
// free place second: the three about the centre turn against the whole.
CRingCentreSense PyramidSense(CCenter& centre, const std::vector<CCenter*>& neighbours)
{
    CRingCentreSense sense;
    sense.pCentre = &centre;
    std::copy(neighbours.begin(), neighbours.end(), sense.neighbours.begin());
    sense.sign = centre.m_chirality == 1 ? 1.0 : -1.0;
    return sense;
}

// Every atom to its mirror image in the plane z = 0.
void MirrorPlacement(CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->IsCentroid())
            continue;
        Vec p = PositionOf(*pAtom);
        p[2] = -p[2];
        pAtom->SetPosition(p.data());
    }
    fragment.UpdateLinks();
}

// The position of every atom but ligand centres, in the fragment's order.
std::vector<Vec> Positions(const CFragment& fragment)
{
    std::vector<Vec> positions;
    for (const auto& pAtom : fragment.m_atoms)
        positions.push_back(PositionOf(*pAtom));
    return positions;
}

// Every atom but ligand centres back where Positions found it.
void MoveTo(CFragment& fragment, const std::vector<Vec>& positions)
{
    for (size_t i = 0; i < fragment.m_atoms.size() && i < positions.size(); ++i)
        if (!fragment.m_atoms[i]->IsCentroid())
            fragment.m_atoms[i]->SetPosition(positions[i].data());
    fragment.UpdateLinks();
}

// Substituents of more atoms than this are not weighed against each other
// when a centre is inverted: a long chain is walked only once.
constexpr size_t kMostExchangedAtoms = 64;

// Inverts an acyclic centre by exchanging the places of its two smallest
// substituents outside rings, each turned rigidly about the centre onto the
// other's direction.  Exchanging the bonds a chain runs through would turn
// the chain back on itself, and a long chain of centres inverted one after
// another folds onto itself.  False when fewer than two substituents are
// small enough to weigh, for the model's exchange to do.
bool ExchangeSmallestSubstituents(CCenter& centre, const std::vector<CCenter*>& neighbours)
{
    std::vector<std::pair<CCenter*, std::vector<CCenter*>>> small;
    for (CCenter* pNeighbour : neighbours) {
        std::vector<CCenter*> side = SideOf(centre, *pNeighbour, kMostExchangedAtoms);
        if (!side.empty())
            small.emplace_back(pNeighbour, std::move(side));
    }
    if (small.size() < 2)
        return false;
    std::stable_sort(small.begin(), small.end(), [](const auto& a, const auto& b) {
        return a.second.size() < b.second.size();
    });
    const Vec c = PositionOf(centre);
    Vec u = Minus(PositionOf(*small[0].first), c);
    Vec v = Minus(PositionOf(*small[1].first), c);
    if (normalizeVector3d(u.data()) == 0 || normalizeVector3d(v.data()) == 0)
        return false;
    Vec axis = Cross(u, v);
    if (normalizeVector3d(axis.data()) == 0)
        return false;
    const double angle = std::acos(std::clamp(Dot(u, v), -1.0, 1.0));
    for (size_t k = 0; k < 2; ++k)
        for (CCenter* pAtom : small[k].second) {
            Vec p = PositionOf(*pAtom);
            RotatePoint(p.data(), c.data(), axis.data(), k == 0 ? angle : -angle);
            pAtom->SetPosition(p.data());
        }
    return true;
}

// Turns a placed centre into its mirror image about itself.  Two substituents
// outside rings exchange places; a ring-fusion centre is mirrored in the
// plane of its ring neighbours; a spiro centre is left to the model.
void InvertPlacedCentre(CFragment& fragment, CCenter& centre,
                        const std::vector<CCenter*>& neighbours, const CRingBonds& ringBonds)
{
    std::vector<CCenter*> ringNeighbours;
    CCenter* pSubstituent = nullptr;
    int outside = 0;
    for (CCenter* pNeighbour : neighbours) {
        if (ringBonds.OnRing(centre, *pNeighbour))
            ringNeighbours.push_back(pNeighbour);
        else if (++outside == 1)
            pSubstituent = pNeighbour;
    }
    if (outside == 1) {
        InvertRingCentre(centre, ringNeighbours, *pSubstituent, SideOf(centre, *pSubstituent));
        fragment.UpdateLinks();
        return;
    }
    // The caller updates the bond frames once for all the centres exchanged.
    if (outside >= 2 && ExchangeSmallestSubstituents(centre, neighbours))
        return;
    // The model inverts labelled centres only; this one is labelled for the call.
    const int32_t label = centre.m_stereoCenter;
    centre.m_stereoCenter = label != 0 ? label : 1;
    fragment.InvertCenter(&centre);
    centre.m_stereoCenter = label;
}

// A sulfoxide, a sulfonium ion or a phosphine: three neighbours and a lone
// pair, which stands where LonePairPlace puts it in the neighbour order.
bool HasStereoLonePair(const CCenter& atom)
{
    const int charge = atom.IsFormalChargeSet() ? atom.m_formalCharge.Numerator() : 0;
    for (CLink* pLink : LinksOf(atom))
        if (const CCenter* pOther = pLink->OtherAtom(&atom); !pOther || pOther->m_element == 1)
            return false;
    return IsLonePairCentre(atom.m_element, charge, atom.BondProfile());
}

// A neutral nitrogen of three single bonds to heavy atoms: pyramidal, with
// its lone pair where a sulfoxide's stands in the mark's order.
bool IsAmineNitrogen(const CCenter& atom)
{
    const int charge = atom.IsFormalChargeSet() ? atom.m_formalCharge.Numerator() : 0;
    for (CLink* pLink : LinksOf(atom))
        if (const CCenter* pOther = pLink->OtherAtom(&atom); !pOther || pOther->m_element == 1)
            return false;
    return atom.m_element == 7 && atom.BondProfile() == kLonePairThreeSingle && charge == 0;
}

// Whether a pyramidal centre, with its lone pair at `lonePairAt` of its
// bonds in text order, turns against its mark; a flat one turns neither way.
bool LonePairIsWrongWayRound(const CCenter& atom, const std::vector<CLink*>& links,
                             size_t lonePairAt)
{
    const Vec c = PositionOf(atom);
    std::vector<Vec> around;
    Vec lonePair = c;
    for (CLink* pLink : links) {
        Vec d = Minus(PositionOf(*pLink->OtherAtom(&atom)), c);
        if (normalizeVector3d(d.data()) == 0)
            return false;
        lonePair = Minus(lonePair, d);
        around.push_back(PositionOf(*pLink->OtherAtom(&atom)));
    }
    if (Dot(Minus(lonePair, c), Minus(lonePair, c)) < 1e-4)
        return false; // flat: no side to keep
    around.insert(around.begin() + static_cast<std::ptrdiff_t>(lonePairAt), lonePair);
    const Vec a = Minus(around[1], around[0]);
    const Vec b = Minus(around[2], around[0]);
    const Vec d = Minus(around[3], around[0]);
    const double volume = Dot(a, Cross(b, d));
    return volume != 0.0 && (volume < 0.0) != (atom.m_chirality == 1);
}

// A pyramidal centre that turns against its mark exchanges two of its
// substituents, as a centre of four does: moving the centre itself through
// the plane of its neighbours would bend every bond at them, and squash a
// neighbour that is a centre too (a sulfoxide beside a carbinol).  Where no
// two substituents can be exchanged, the centre goes to its mirror image in
// that plane: every bond keeps its length.  Answers whether it moved.
bool KeepLonePairMark(CCenter& atom, const std::vector<CLink*>& links, size_t lonePairAt)
{
    if (!LonePairIsWrongWayRound(atom, links, lonePairAt))
        return false;
    std::vector<CCenter*> neighbours;
    for (CLink* pLink : links)
        neighbours.push_back(pLink->OtherAtom(&atom));
    if (ExchangeSmallestSubstituents(atom, neighbours))
        return true;
    const Vec c = PositionOf(atom);
    const Vec q = PositionOf(*links[0]->OtherAtom(&atom));
    Vec n = Cross(Minus(PositionOf(*links[1]->OtherAtom(&atom)), q),
                  Minus(PositionOf(*links[2]->OtherAtom(&atom)), q));
    if (normalizeVector3d(n.data()) == 0)
        return false;
    const double height = Dot(Minus(c, q), n);
    const Vec mirrored = {c[0] - 2.0 * height * n[0], c[1] - 2.0 * height * n[1],
                          c[2] - 2.0 * height * n[2]};
    atom.SetPosition(mirrored.data());
    return true;
}

// A nitrogen outside brackets written with five bonds and a double bond to
// a terminal oxygen ("O=N1=CC=CC=C1", "O=n1ccccc1", "CN(=O)=O") is the
// charge-separated group other programs read it as: N+ single-bonded to O-.
// Outside rings a lower-case nitrogen has no ring share: "O=nO" is the
// program's own text of nitrous acid.  inRing is by atom position.
void SeparateFiveBondNitrogenCharges(CFragment& fragment, const std::vector<bool>& inRing)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        CCenter& nitrogen = *fragment.m_atoms[i];
        if (nitrogen.m_element != 7 || nitrogen.m_hydrogenCount != -1 ||
            nitrogen.IsFormalChargeSet())
            continue;
        const std::vector<CLink*> links = LinksOf(nitrogen);
        int valence = nitrogen.m_hybrid == 3 && inRing[i] ? 1 : 0; // a lower-case atom's ring share
        CLink* pOxide = nullptr;
        for (CLink* pLink : links) {
            const int type = pLink->m_bondType;
            valence += type == CLink::kDouble || type == CLink::kTriple ? type : 1;
            const CCenter* pOther = pLink->OtherAtom(&nitrogen);
            if (!pOxide && type == CLink::kDouble && pOther && pOther->m_element == 8 &&
                pOther->m_hydrogenCount == -1 && !pOther->IsFormalChargeSet() &&
                LinksOf(*pOther).size() == 1)
                pOxide = pLink;
        }
        if (!pOxide || valence <= 3)
            continue;
        pOxide->m_bondType = CLink::kSingle;
        nitrogen.m_formalCharge = CFraction(1);
        pOxide->OtherAtom(&nitrogen)->m_formalCharge = CFraction(-1);
    }
}

// The position look-ups of the completion (bridges, rings, segments) answer
// at once for an atom whose serial is its position.
void NumberAtomsByPosition(CFragment& fragment)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
}

} // namespace

int CSmilesReader::ReadSmiles(CFragment& fragment, const std::string& text)
{
    return Read(fragment, text, true);
}

int CSmilesReader::ReadConnectivity(CFragment& fragment, const std::string& text)
{
    return Read(fragment, text, false);
}

int CSmilesReader::ReadBondTable(CFragment& fragment, const std::string& text)
{
    m_bondTableOnly = true;
    const int code = Read(fragment, text, false);
    m_bondTableOnly = false;
    return code;
}

void CSmilesReader::ResetFields()
{
    m_error.clear();
    m_closures.clear();
    m_refusedClosure = -1;
    m_labels.clear();
    m_marksAtClosingDigit.clear();
    m_tetrahedralMarks.clear();
    m_aromaticHydrogens.clear();
    m_quotedNames.clear();
    m_marksFromDrawing = false;
    m_pos = 0;
    m_input.clear();
}

int CSmilesReader::Read(CFragment& fragment, const std::string& text, bool place)
{
    fragment.Clear();
    ResetFields();
    m_input = text;
    if (text.empty())
        return 0;
    CEntityArena arena;
    CEntityArena* pPrevious = fragment.m_pArena;
    if (pPrevious == nullptr && text.size() >= kArenaCharacters)
        fragment.m_pArena = &arena;
    const int code = ReadText(fragment, place);
    fragment.m_pArena = pPrevious;
    return code;
}

int CSmilesReader::ReadText(CFragment& fragment, bool place)
{
    const int code = ParseChain(fragment);
    RemoveUnmatchedClosures(fragment);
    // The whole text is judged before anything is placed: a refused text
    // (an error, a ring closure left open) is completed but not placed, as no
    // caller keeps it and its rings would take most of the read to lay.
    const bool refused = code != 0 || !m_closures.empty();
    if (!place || refused)
        NumberAtomsByPosition(fragment);
    CompleteMolecule(fragment, place && !refused);
    ComposeErrorText(code);
    return code;
}

int CSmilesReader::ReadSmilesWithTransitions(CFragment& fragment, const std::string& text,
                                             const std::string& transitions)
{
    const int code = ReadSmiles(fragment, text);
    AddTransitions(fragment, transitions);
    return code;
}

int CSmilesReader::ReadConnectivityWithTransitions(CFragment& fragment, const std::string& text,
                                                   const std::string& transitions)
{
    const int code = ReadConnectivity(fragment, text);
    AddTransitions(fragment, transitions);
    return code;
}

void CSmilesReader::AddTransitions(CFragment& fragment, const std::string& transitions) const
{
    if (transitions.empty())
        return;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    ParseTransitions(fragment, transitions);
}

// A bond table is read for its atoms and bonds alone: the default names
// ("C3", "Bond7") would only be built to be thrown away with the scratch.
CCenter* CSmilesReader::AddTextAtom(CFragment& fragment, int element, int hybrid) const
{
    if (m_bondTableOnly)
        return fragment.AddNamedAtom(std::string(), element, hybrid, 0, 0.0, 0.0, 0.0);
    return fragment.AddAtom(element, hybrid, 0, 0.0, 0.0, 0.0);
}

CLink* CSmilesReader::AddTextBond(CFragment& fragment, CCenter* pAtomA, CCenter* pAtomB,
                                  int code) const
{
    if (!m_bondTableOnly)
        return AddBond(fragment, pAtomA, pAtomB, code);
    CLink* pLink = fragment.AddNamedLink(std::string(), pAtomA, pAtomB, kUnspecified);
    SetBondCode(*pLink, code);
    return pLink;
}

int CSmilesReader::PeekChar() const
{
    if (m_pos < static_cast<int>(m_input.size()))
        return static_cast<unsigned char>(m_input[static_cast<size_t>(m_pos)]);
    return kEnd;
}

// The chain, its continuations and branches as an explicit stack rather than
// nested calls: a long chain or deeply nested branches must not exhaust the
// call stack.  Each step answers 0 or an error code; the first error stops.
int CSmilesReader::ParseChain(CFragment& fragment)
{
    std::vector<CPendingStep> pending;
    Step step = Step::Element;
    CCenter* pAtom = nullptr; // the previous atom of an element, else the atom continued
    int code = kUnspecified;
    for (;;) {
        bool finished = false;
        switch (step) {
        case Step::Element: {
            CCenter* pNew = nullptr;
            if (const int rc = ParseChainElement(fragment, pAtom, code, pNew))
                return rc;
            pAtom = pNew;
            step = Step::Continuation;
            break;
        }
        case Step::Continuation: {
            const int c = PeekChar();
            if (c == kEnd) {
                ResolveLabelGroups();
                finished = true;
            } else if (c == ')') {
                finished = true;
            } else if (c == '(') {
                pending.push_back({Pending::Continuation, pAtom});
                step = Step::Branch;
            } else if (c == '.' || c == ';') {
                if (c == '.')
                    ResolveLabelGroups();
                ++m_pos;
                pAtom = nullptr;
                code = kUnspecified;
                step = Step::Element;
            } else {
                code = ParseBondSymbol();
                step = Step::Element;
            }
            break;
        }
        case Step::Branch: {
            ++m_pos; // the "(" seen by the continuation
            const int c = PeekChar();
            if (c == kEnd)
                return kUnexpectedEnd;
            pending.push_back({Pending::CloseBranch, pAtom});
            if (c == '(') {
                pending.push_back({Pending::Continuation, pAtom});
            } else {
                code = ParseBondSymbol();
                step = Step::Element;
            }
            break;
        }
        }
        while (finished) {
            if (pending.empty())
                return PeekChar() == ')' ? kParenNotExpected : 0;
            const CPendingStep next = pending.back();
            pending.pop_back();
            if (next.kind == Pending::Continuation) {
                pAtom = next.pAtom;
                step = Step::Continuation;
                finished = false;
            } else if (PeekChar() != ')') {
                return kParenExpected;
            } else {
                ++m_pos;
            }
        }
    }
}

int CSmilesReader::ParseChainElement(CFragment& fragment, CCenter* pPrevious, int code,
                                     CCenter*& pAtom)
{
    if (const int rc = ParseAtom(fragment, pAtom))
        return rc;
    if (pAtom->m_chirality != 0)
        m_tetrahedralMarks.push_back({pAtom, pPrevious != nullptr, 0});
    if (pPrevious)
        AddTextBond(fragment, pPrevious, pAtom, code);
    return ParseRingClosures(fragment, *pAtom);
}

int CSmilesReader::ParseAtom(CFragment& fragment, CCenter*& pAtom)
{
    const int c = PeekChar();
    if (c == kEnd)
        return kUnexpectedEnd;
    const int rc = c == '[' ? ParseBracketAtom(fragment, pAtom) : ParseOrganicAtom(fragment, pAtom);
    if (rc)
        return rc;
    if (const int nameRc = ParseQuotedName(*pAtom))
        return nameRc;
    return ParseLabels(*pAtom);
}

int CSmilesReader::ParseBracketAtom(CFragment& fragment, CCenter*& pAtom)
{
    ++m_pos; // "["
    int massNumber = 0;
    if (const int rc = ParseIsotope(massNumber))
        return rc;
    int element = 0;
    bool lowerCase = false;
    if (const int rc = ParseElementSymbol(false, element, lowerCase))
        return rc;
    pAtom = AddTextAtom(fragment, element, lowerCase ? 3 : 0);
    pAtom->m_hydrogenCount = 0;
    if (massNumber > 0)
        pAtom->m_massNumber = massNumber;
    ParseChirality(*pAtom);
    ParseHydrogenCount(*pAtom);
    if (const int rc = ParseCharge(*pAtom))
        return rc;
    const int c = PeekChar();
    if (c == kEnd)
        return kUnexpectedEnd;
    if (c != ']')
        return kBracketExpected;
    ++m_pos;
    return 0;
}

int CSmilesReader::ParseOrganicAtom(CFragment& fragment, CCenter*& pAtom)
{
    int element = 0;
    bool lowerCase = false;
    if (const int rc = ParseElementSymbol(true, element, lowerCase))
        return rc;
    pAtom = AddTextAtom(fragment, element, lowerCase ? 3 : 0);
    pAtom->m_hydrogenCount = -1;
    return 0;
}

int CSmilesReader::ParseIsotope(int& massNumber)
{
    int c = PeekChar();
    if (c < '1' || c > '9')
        return 0;
    int64_t number = 0;
    while (IsDigit(c)) {
        if (!AppendDigit(number, c))
            return kSyntaxError;
        ++m_pos;
        c = PeekChar();
    }
    massNumber = static_cast<int>(number);
    return 0;
}

// Two letters are tried before one, upper-cased, so "Cl" and "cl" are
// chlorine and "Sc" outside brackets is sulfur and an aromatic carbon.
int CSmilesReader::ParseElementSymbol(bool organicSubset, int& element, bool& lowerCase)
{
    const int c = PeekChar();
    if (c == kEnd)
        return kUnexpectedEnd;
    const char first = static_cast<char>(c);
    auto find = [organicSubset](std::string_view key) -> int {
        if (organicSubset) {
            for (const COrganicEntry& entry : kOrganicSubset)
                if (entry.symbol == key)
                    return entry.element;
            return -1;
        }
        const auto it = std::find(kElementSymbols.begin(), kElementSymbols.end(), key);
        return it == kElementSymbols.end() ? -1 : static_cast<int>(it - kElementSymbols.begin());
    };
    const size_t pos = static_cast<size_t>(m_pos);
    if (pos + 1 < m_input.size() && IsLetter(first) && IsLetter(m_input[pos + 1])) {
        const char key[2] = {Upper(first), Upper(m_input[pos + 1])};
        const int found = find(std::string_view(key, 2));
        if (found >= 0) {
            element = found;
            lowerCase = std::islower(static_cast<unsigned char>(first)) != 0;
            m_pos += 2;
            return 0;
        }
    }
    const char key[1] = {Upper(first)};
    const int found = find(std::string_view(key, 1));
    if (found < 0)
        return kSymbolExpected;
    element = found;
    lowerCase = std::islower(static_cast<unsigned char>(first)) != 0;
    ++m_pos;
    return 0;
}

void CSmilesReader::ParseChirality(CCenter& atom)
{
    if (PeekChar() != '@')
        return;
    ++m_pos;
    atom.m_chirality = 1;
    if (PeekChar() == '@') {
        while (PeekChar() == '@') {
            atom.m_chirality = atom.m_chirality == 1 ? 2 : 1;
            ++m_pos;
        }
        return;
    }
    // A chirality class and its number are read over; the mark stays "@".
    const size_t pos = static_cast<size_t>(m_pos);
    if (pos + 2 > m_input.size())
        return;
    const std::string_view next(m_input.data() + pos, 2);
    if (std::find(kChiralClasses.begin(), kChiralClasses.end(), next) == kChiralClasses.end())
        return;
    m_pos += 2;
    const int c = PeekChar();
    if (c >= '1' && c <= '9')
        ++m_pos;
}

void CSmilesReader::ParseHydrogenCount(CCenter& atom)
{
    if (PeekChar() != 'H')
        return;
    ++m_pos;
    atom.m_hydrogenCount = 1;
    const int c = PeekChar();
    if (IsDigit(c)) {
        atom.m_hydrogenCount = c - '0';
        ++m_pos;
    }
}

// The charge state machine: 0 start, 1 after "-", 2 after "--", 3 after "+",
// 4 after "++", 5 numerator digits, 6 after "/", 7 denominator digits.
// Stopping leaves the character for the "]" test.  Numbers beyond 32 bits and
// a zero denominator are syntax errors: the fraction type cannot hold them.
int CSmilesReader::ParseCharge(CCenter& atom)
{
    int state = 0;
    bool set = false;
    int64_t charge = 0;
    int64_t denominatorOfCharge = 1;
    int64_t sign = 1;
    int64_t numerator = 0;
    int64_t denominator = 0;
    for (;;) {
        const int c = PeekChar();
        if (c == ' ' || c == '\t') {
            ++m_pos;
            continue;
        }
        const bool digit = IsDigit(c);
        const bool signChar = c == '+' || c == '-';
        bool stop = false;
        switch (state) {
        case 0:
            stop = !signChar;
            if (signChar) {
                set = true;
                sign = c == '-' ? -1 : 1;
                charge = sign;
                state = c == '-' ? 1 : 3;
            }
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            if (digit && (state == 1 || state == 3)) {
                AppendDigit(numerator, c);
                state = 5;
            } else if (c == (sign < 0 ? '-' : '+')) {
                charge += sign;
                if (charge > kInt32Max || charge < -kInt32Max)
                    return kSyntaxError;
                state = state == 1 || state == 3 ? state + 1 : state;
            } else {
                stop = true;
            }
            break;
        case 5:
            if (digit) {
                if (!AppendDigit(numerator, c))
                    return kSyntaxError;
            } else if (c == '/') {
                state = 6;
            } else {
                if (!signChar)
                    charge = sign * numerator;
                stop = true;
            }
            break;
        case 6:
            if (digit) {
                AppendDigit(denominator, c);
                state = 7;
            } else if (signChar) {
                stop = true;
            } else {
                charge = sign * numerator;
                if (c != kEnd)
                    return kSyntaxError;
                stop = true;
            }
            break;
        case 7:
            if (digit) {
                if (!AppendDigit(denominator, c))
                    return kSyntaxError;
            } else {
                if (!signChar) {
                    if (denominator == 0)
                        return kSyntaxError;
                    charge = sign * numerator;
                    denominatorOfCharge = denominator;
                }
                stop = true;
            }
            break;
        }
        if (stop) {
            if (set)
                atom.m_formalCharge = CFraction(static_cast<int32_t>(charge),
                                                static_cast<int32_t>(denominatorOfCharge));
            return 0;
        }
        ++m_pos;
    }
}

int CSmilesReader::ParseBondSymbol()
{
    const int code = BondCodeOf(PeekChar());
    if (code < 0)
        return kUnspecified;
    ++m_pos;
    return code;
}

namespace {
// The closure number of "%(N)" with one to five digits, the text at `pos`
// being the "("; leaves `pos` at the ")".  0, or the reader's error code.
int ReadLongClosureNumber(const std::string& text, int& pos, int& number)
{
    number = 0;
    int digits = 0;
    for (std::size_t i = static_cast<std::size_t>(pos) + 1; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        if (c == ')' && digits > 0) {
            pos = static_cast<int>(i);
            return 0;
        }
        if (!IsDigit(c) || ++digits > kLongClosureDigits) {
            pos = static_cast<int>(i);
            return CSmilesReader::kSyntaxError;
        }
        number = 10 * number + (c - '0');
    }
    pos = static_cast<int>(text.size());
    return CSmilesReader::kUnexpectedEnd;
}
} // namespace

// States: 0 between closures, 1 after "%", 3 after "%" and one digit, 2 after
// a bond symbol (which belongs to the next bond when no digit follows).
int CSmilesReader::ParseRingClosures(CFragment& fragment, CCenter& atom)
{
    int state = 0;
    int code = kUnspecified;
    int firstDigit = 0;
    for (;;) {
        const int c = PeekChar();
        if (c == kEnd) {
            if (state == 1 || state == 3)
                return kUnexpectedEnd;
            if (state == 2)
                --m_pos;
            return 0;
        }
        const int bond = BondCodeOf(c);
        const bool digit = IsDigit(c);
        int number = -1;
        switch (state) {
        case 0:
        case 2:
            if (bond >= 0) {
                if (state == 2)
                    return kSyntaxError;
                code = bond;
                state = 2;
            } else if (c == '%') {
                state = 1;
            } else if (digit) {
                number = c - '0';
            } else {
                if (state == 2)
                    --m_pos;
                return 0;
            }
            break;
        case 1:
            if (c == '(') {
                if (const int rc = ReadLongClosureNumber(m_input, m_pos, number))
                    return rc;
                break;
            }
            if (!digit)
                return kSyntaxError;
            firstDigit = c - '0';
            state = 3;
            break;
        case 3:
            if (!digit)
                return kSyntaxError;
            number = 10 * firstDigit + (c - '0');
            break;
        }
        ++m_pos;
        if (number >= 0) {
            if (const int rc = CloseRing(fragment, atom, number, code))
                return rc;
            code = kUnspecified;
            state = 0;
        }
    }
}

int CSmilesReader::CloseRing(CFragment& fragment, CCenter& atom, int number, int code)
{
    const auto it = m_closures.find(number);
    if (it == m_closures.end()) {
        m_closures[number] = AddTextBond(fragment, &atom, nullptr, code);
        CountRingDigit(atom);
        return 0;
    }
    CLink* pLink = it->second;
    const int refusal = pLink->AtomA() == &atom              ? kDuplicateClosure
                        : LinkBetween(pLink->AtomA(), &atom) ? kRepeatedBond
                                                             : 0;
    if (refusal != 0) {
        m_refusedClosure = number;
        return refusal;
    }
    atom.AddChild(pLink);
    CountRingDigit(atom);
    if (code != kUnspecified)
        SetBondCode(*pLink, code); // the closing symbol wins
    if (code == kMarkBackslash || code == kMarkSlash)
        m_marksAtClosingDigit.push_back(pLink);
    m_closures.erase(it);
    return 0;
}

// The digits follow the atom just read, whose mark (if any) is the last.
void CSmilesReader::CountRingDigit(const CCenter& atom)
{
    if (!m_tetrahedralMarks.empty() && m_tetrahedralMarks.back().pAtom == &atom)
        ++m_tetrahedralMarks.back().ringDigits;
}

int CSmilesReader::ParseQuotedName(CCenter& atom)
{
    if (PeekChar() != '"')
        return 0;
    ++m_pos;
    std::string name;
    for (;;) {
        int c = PeekChar();
        if (c == kEnd)
            return kUnexpectedEnd;
        ++m_pos;
        if (c == '"')
            break;
        if (c == '\\') {
            c = PeekChar();
            if (c == kEnd)
                return kUnexpectedEnd;
            ++m_pos;
        }
        name.push_back(static_cast<char>(c));
    }
    if (!name.empty()) {
        atom.m_name = name;
        m_quotedNames.push_back(&atom);
    }
    return 0;
}

int CSmilesReader::ParseLabels(CCenter& atom)
{
    if (PeekChar() != '{')
        return 0;
    ++m_pos;
    for (;;) {
        int c = PeekChar();
        if (c == kEnd)
            return kUnexpectedEnd;
        if (!IsDigit(c))
            return kSyntaxError;
        int64_t number = 0;
        while (IsDigit(c)) {
            if (!AppendDigit(number, c))
                return kSyntaxError;
            ++m_pos;
            c = PeekChar();
        }
        const std::pair<int, CCenter*> entry(static_cast<int>(number), &atom);
        if (std::find(m_labels.begin(), m_labels.end(), entry) == m_labels.end())
            m_labels.push_back(entry);
        if (c == kEnd)
            return kUnexpectedEnd;
        ++m_pos;
        if (c == '}')
            return 0;
        if (c != ',') {
            --m_pos;
            return kBraceExpected;
        }
    }
}

// A "*" atom becomes the ligand centre of the atoms sharing its label.  Only
// atoms that are not "*" become its parents: two "*" atoms defining each
// other would make their positions undefined.
void CSmilesReader::ResolveLabelGroups()
{
    for (const auto& [label, pCentre] : m_labels) {
        if (pCentre->m_element != 0)
            continue;
        pCentre->m_hybrid = CCenter::kCentroidHybrid;
        for (const auto& [otherLabel, pMember] : m_labels)
            if (otherLabel == label && pMember->m_element != 0)
                pMember->AddChild(pCentre);
    }
    m_labels.clear();
}

// The closure numbers stay in the map (with no bond) for the error text.
void CSmilesReader::RemoveUnmatchedClosures(CFragment& fragment)
{
    for (auto& [number, pLink] : m_closures) {
        if (!pLink)
            continue;
        if (CCenter* pAtom = pLink->AtomA())
            pAtom->RemoveChild(pLink);
        auto& links = fragment.m_links;
        links.erase(std::remove_if(links.begin(), links.end(),
                                   [pLink = pLink](const auto& p) { return p.get() == pLink; }),
                    links.end());
        pLink = nullptr;
    }
}

// Every closure number still open is named, whatever the result, except one
// refused where it closed: that closure found its partner, and calling it
// unmatched would hide the real fault behind a wrong one.
void CSmilesReader::ComposeErrorText(int code)
{
    const std::string message = MessageOf(code);
    if (!message.empty())
        m_error = "*ERROR* " + m_input.substr(0, static_cast<size_t>(m_pos)) + message;
    for (const auto& entry : m_closures)
        if (entry.first != m_refusedClosure)
            m_error +=
                "*ERROR* Ring closure code " + std::to_string(entry.first) + " not matched.\r\n";
}

// The atoms of the text are named as every reader names atoms: the element
// symbol and a count of that element from 1, in text order (C1, C2, O1).
// Quoted names stay and are not taken twice; the hydrogens added later
// continue the hydrogen count.
void CSmilesReader::NameAtomsByElement(CFragment& fragment) const
{
    auto upper = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    };
    std::set<std::string> quoted;
    for (const CCenter* pAtom : m_quotedNames)
        quoted.insert(upper(pAtom->m_name));
    std::map<int, int> counters;
    for (const auto& pAtom : fragment.m_atoms) {
        if (std::find(m_quotedNames.begin(), m_quotedNames.end(), pAtom.get()) !=
            m_quotedNames.end())
            continue;
        const std::string symbol = g_colorTable.ElementSymbol(pAtom->m_element);
        do {
            pAtom->m_name = symbol + std::to_string(++counters[pAtom->m_element]);
        } while (quoted.count(upper(pAtom->m_name)) != 0);
    }
}

namespace {

// Per atom position: true for an atom on a bond that some ring passes
// through, given FindBridges() of the fragment.
std::vector<bool> AtomsInRings(const CFragment& fragment, const std::vector<bool>& bridges)
{
    const CAtomPositions positions(fragment.m_atoms);
    std::vector<bool> inRing(fragment.m_atoms.size(), false);
    for (size_t b = 0; b < fragment.m_links.size(); ++b) {
        if (bridges[b])
            continue;
        for (const CCenter* pEnd : {fragment.m_links[b]->AtomA(), fragment.m_links[b]->AtomB()}) {
            const size_t position = positions.Find(pEnd);
            if (position != CAtomPositions::kNone)
                inRing[position] = true;
        }
    }
    return inRing;
}

bool HasWrittenMultipleBond(const CCenter& atom)
{
    for (const CLink* pLink : CBondsOf(atom))
        if (pLink->m_bondType >= CLink::kDouble && pLink->m_bondType <= CLink::kQuad)
            return true;
    return false;
}

// What the forced bonds need of an atom: whether it was written in lower
// case and its hydrogens as written or implied (-1 unknown).
struct CKekuleAtom
{
    bool lowerCase = false;
    int hydrogens = -1;
};

// A lower-case uncharged carbon without a double, triple or aromatic bond
// whose bonds and hydrogens make three: it still needs its one double bond.
bool NeedsDoubleBond(const CCenter& atom, const CKekuleAtom& kekule)
{
    if (atom.m_element != 6 || !kekule.lowerCase || kekule.hydrogens < 0 ||
        (atom.IsFormalChargeSet() && atom.FormalCharge().Numerator() != 0))
        return false;
    int bonds = 0;
    for (const CLink* pLink : CBondsOf(atom)) {
        const int type = pLink->m_bondType;
        if (type >= CLink::kDouble && type <= CLink::kAromatic)
            return false;
        bonds += pLink->OtherAtom(&atom) != nullptr ? 1 : 0;
    }
    return bonds + kekule.hydrogens == 3;
}

// Settles the bonds between lower-case atoms that leave no choice: a carbon
// that still needs its double bond and has one unsettled bond to a
// lower-case atom, the other end a carbon in the same need, takes it double;
// a carbon that got its double bond takes its other unsettled bonds single.
// Every sound reading has these bonds so; without them the rules that follow
// may take a bond that leaves a carbon beside boron without its double bond
// ("c1ccBc1").  A bare bond to an upper-case atom is single.
void SettleForcedDoubleBonds(CFragment& fragment, const std::vector<CKekuleAtom>& kekule)
{
    const CAtomPositions positions(fragment.m_atoms);
    std::vector<char> needs(fragment.m_atoms.size(), 0);
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        needs[i] = NeedsDoubleBond(*fragment.m_atoms[i], kekule[i]);
    const auto settleOthers = [](CCenter& atom, const CLink* pDouble) {
        for (CLink* pLink : CBondsOf(atom))
            if (pLink != pDouble && pLink->m_bondType == CSmiles::kUnspecified)
                pLink->m_bondType = CLink::kSingle;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
            if (!needs[i])
                continue;
            CCenter& atom = *fragment.m_atoms[i];
            CLink* pOnly = nullptr;
            size_t only = 0;
            int open = 0;
            for (CLink* pLink : CBondsOf(atom)) {
                const size_t other = positions.Find(pLink->OtherAtom(&atom));
                if (pLink->m_bondType != CSmiles::kUnspecified || other == CAtomPositions::kNone ||
                    !kekule[other].lowerCase)
                    continue;
                ++open;
                pOnly = pLink;
                only = other;
            }
            if (open != 1 || !needs[only])
                continue;
            pOnly->m_bondType = CLink::kDouble;
            needs[i] = needs[only] = 0;
            settleOthers(atom, pOnly);
            settleOthers(*fragment.m_atoms[only], pOnly);
            changed = true;
        }
    }
}

// What a lower-case atom can do with the bonds left open: it must take one
// double bond (a carbon in need), may take one (a pyridine-type nitrogen, a
// ring atom whose positive charge frees a bond), or takes none.
enum class EShare
{
    None,
    May,
    Must
};

EShare ShareOf(const CCenter& atom, const CKekuleAtom& kekule)
{
    if (!kekule.lowerCase)
        return EShare::None;
    if (NeedsDoubleBond(atom, kekule))
        return EShare::Must;
    if (kekule.hydrogens != 0)
        return EShare::None;
    int bonds = 0;
    for (const CLink* pLink : CBondsOf(atom)) {
        const int type = pLink->m_bondType;
        if (type >= CLink::kDouble && type <= CLink::kAromatic)
            return EShare::None;
        bonds += pLink->OtherAtom(&atom) != nullptr ? 1 : 0;
    }
    const int charge = atom.IsFormalChargeSet() ? atom.FormalCharge().Numerator() : 0;
    switch (atom.m_element) {
    case 7:
    case 15:
        return (bonds == 2 && charge == 0) || (bonds == 3 && charge == 1) ? EShare::May
                                                                          : EShare::None;
    case 8:
    case 16:
    case 34:
        return bonds == 2 && charge == 1 ? EShare::May : EShare::None;
    case 6:
        return bonds == 3 && charge != 0 ? EShare::May : EShare::None;
    default:
        return EShare::None;
    }
}

// The lower-case atoms that can take a double bond and the bonds still open
// between them, with a search for a choice of double bonds that gives every
// carbon in need its one.
class CForcedBonds
{
public:
    CForcedBonds(const CFragment& fragment, const std::vector<CKekuleAtom>& kekule);
    // Sets the bonds that have one order in every sound reading.
    void Settle();

private:
    struct CBond
    {
        CLink* pLink;
        size_t a, b;
    };
    enum class EFound
    {
        No,
        Yes,
        GaveUp
    };

    EFound Search(const std::vector<size_t>& musts, long& steps);
    EFound SearchWith(const std::vector<size_t>& musts, size_t bond, bool asDouble);

    std::vector<EShare> m_share;
    std::vector<CBond> m_bonds;
    std::vector<std::vector<size_t>> m_bondsOf; // open bonds of each atom
    std::vector<char> m_taken;
    std::vector<char> m_excluded; // of each bond
    std::vector<size_t> m_chosen; // double bonds of the try
};

// The most steps one search takes before it settles nothing (each step one
// call deeper), and the largest system searched: a larger one is left to the
// rules, as each of its bonds costs a search.
constexpr long kForcedSearchSteps = 4000;
constexpr size_t kLargestForcedSystem = 200;

CForcedBonds::CForcedBonds(const CFragment& fragment, const std::vector<CKekuleAtom>& kekule)
{
    const CAtomPositions positions(fragment.m_atoms);
    const size_t n = fragment.m_atoms.size();
    m_share.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_share[i] = ShareOf(*fragment.m_atoms[i], kekule[i]);
    m_bondsOf.resize(n);
    for (const auto& pLink : fragment.m_links) {
        if (pLink->m_bondType != CSmiles::kUnspecified)
            continue;
        const size_t a = positions.Find(pLink->AtomA());
        const size_t b = positions.Find(pLink->AtomB());
        if (a == CAtomPositions::kNone || b == CAtomPositions::kNone ||
            m_share[a] == EShare::None || m_share[b] == EShare::None)
            continue;
        m_bondsOf[a].push_back(m_bonds.size());
        m_bondsOf[b].push_back(m_bonds.size());
        m_bonds.push_back({pLink.get(), a, b});
    }
    m_taken.assign(n, 0);
    m_excluded.assign(m_bonds.size(), 0);
}

// Gives the carbon in need with the fewest ways left its double bond, each
// way in turn, until every one has its own.
CForcedBonds::EFound CForcedBonds::Search(const std::vector<size_t>& musts, long& steps)
{
    if (++steps > kForcedSearchSteps)
        return EFound::GaveUp;
    size_t chosen = CAtomPositions::kNone;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (const size_t i : musts) {
        if (m_taken[i])
            continue;
        size_t ways = 0;
        for (const size_t k : m_bondsOf[i]) {
            const CBond& bond = m_bonds[k];
            ways += !m_excluded[k] && !m_taken[bond.a == i ? bond.b : bond.a] ? 1 : 0;
        }
        if (ways < fewest) {
            fewest = ways;
            chosen = i;
        }
    }
    if (chosen == CAtomPositions::kNone)
        return EFound::Yes;
    for (const size_t k : m_bondsOf[chosen]) {
        const CBond& bond = m_bonds[k];
        const size_t other = bond.a == chosen ? bond.b : bond.a;
        if (m_excluded[k] || m_taken[other])
            continue;
        m_taken[chosen] = m_taken[other] = 1;
        m_chosen.push_back(k);
        const EFound found = Search(musts, steps);
        if (found != EFound::No)
            return found; // the choice stays in m_chosen; the caller clears
        m_chosen.pop_back();
        m_taken[chosen] = m_taken[other] = 0;
    }
    return EFound::No;
}

// A search with one bond given: double (its atoms taken) or single.
CForcedBonds::EFound CForcedBonds::SearchWith(const std::vector<size_t>& musts, size_t bond,
                                              bool asDouble)
{
    std::fill(m_taken.begin(), m_taken.end(), 0);
    m_chosen.clear();
    if (asDouble)
        m_taken[m_bonds[bond].a] = m_taken[m_bonds[bond].b] = 1;
    else
        m_excluded[bond] = 1;
    long steps = 0;
    const EFound found = Search(musts, steps);
    m_excluded[bond] = 0;
    return found;
}

// Bonds between lower-case atoms that leave no choice, found by looking
// ahead as far as the system reaches: one that no sound reading has double
// is single, and one that every sound reading has double is double.  Each
// system of atoms joined by open bonds is searched on its own.
void CForcedBonds::Settle()
{
    const size_t n = m_share.size();
    std::vector<size_t> system(n, CAtomPositions::kNone);
    std::vector<int> settled(m_bonds.size(), 0); // CLink type, or 0
    for (size_t seed = 0; seed < n; ++seed) {
        if (system[seed] != CAtomPositions::kNone || m_bondsOf[seed].empty())
            continue;
        std::vector<size_t> members{seed};
        system[seed] = seed;
        for (size_t next = 0; next < members.size(); ++next)
            for (const size_t k : m_bondsOf[members[next]]) {
                const size_t other = m_bonds[k].a == members[next] ? m_bonds[k].b : m_bonds[k].a;
                if (system[other] == CAtomPositions::kNone) {
                    system[other] = seed;
                    members.push_back(other);
                }
            }
        std::vector<size_t> musts;
        std::vector<size_t> bonds;
        for (const size_t i : members) {
            if (m_share[i] == EShare::Must)
                musts.push_back(i);
            for (const size_t k : m_bondsOf[i])
                if (m_bonds[k].a == i)
                    bonds.push_back(k);
        }
        if (musts.empty() || members.size() > kLargestForcedSystem)
            continue;
        std::fill(m_taken.begin(), m_taken.end(), 0);
        m_chosen.clear();
        long steps = 0;
        if (Search(musts, steps) != EFound::Yes)
            continue; // no sound reading, or too many to weigh
        const std::vector<size_t> reading = m_chosen;
        for (const size_t k : bonds) {
            const bool inReading = std::find(reading.begin(), reading.end(), k) != reading.end();
            // The reading found answers the other question.
            if (SearchWith(musts, k, !inReading) == EFound::No)
                settled[k] = inReading ? CLink::kDouble : CLink::kSingle;
        }
    }
    for (size_t k = 0; k < m_bonds.size(); ++k) {
        if (settled[k] != CLink::kDouble)
            continue;
        CLink* pDouble = m_bonds[k].pLink;
        pDouble->m_bondType = CLink::kDouble;
        for (CCenter* pAtom : {pDouble->AtomA(), pDouble->AtomB()})
            for (CLink* pOther : CBondsOf(*pAtom))
                if (pOther != pDouble && pOther->m_bondType == CSmiles::kUnspecified)
                    pOther->m_bondType = CLink::kSingle;
    }
    for (size_t k = 0; k < m_bonds.size(); ++k)
        if (settled[k] == CLink::kSingle)
            m_bonds[k].pLink->m_bondType = CLink::kSingle;
}

void SettleEveryForcedBond(CFragment& fragment, const std::vector<CKekuleAtom>& kekule)
{
    CForcedBonds(fragment, kekule).Settle();
}

// The carbons in need of a double bond, before the bonds are settled.
std::vector<char> CarbonsInNeed(const CFragment& fragment, const std::vector<CKekuleAtom>& kekule)
{
    std::vector<char> needs(fragment.m_atoms.size(), 0);
    for (size_t i = 0; i < needs.size(); ++i)
        needs[i] = NeedsDoubleBond(*fragment.m_atoms[i], kekule[i]);
    return needs;
}

// Whether every carbon that needed a double bond ended with one and no
// aromatic bond, or with aromatic bonds only.
bool CarbonsSettledSoundly(const CFragment& fragment, const std::vector<char>& needs)
{
    for (size_t i = 0; i < needs.size(); ++i) {
        if (!needs[i])
            continue;
        int doubles = 0;
        int aromatic = 0;
        for (const CLink* pLink : CBondsOf(*fragment.m_atoms[i])) {
            doubles += pLink->m_bondType == CLink::kDouble ? 1 : 0;
            aromatic += pLink->m_bondType == CLink::kAromatic ? 1 : 0;
        }
        if (!(doubles == 1 && aromatic == 0) && !(doubles == 0 && aromatic >= 2))
            return false;
    }
    return true;
}

// Whether a bond of the atom other than the double bond carries a mark.
bool HasMarkBeside(const CCenter& atom, const CLink* pDouble)
{
    for (const CLink* pLink : CBondsOf(atom))
        if (pLink != pDouble && (pLink->m_directionMark == CSmiles::kMarkSlash ||
                                 pLink->m_directionMark == CSmiles::kMarkBackslash))
            return true;
    return false;
}

// A double bond gets its geometry from the text only with a mark beside both
// of its atoms; the others (and every imine hydrogen the text does not mark)
// were placed where there was room, which depends on the order of the text.
void MarkOpenDoubleBonds(CFragment& fragment)
{
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (pLink->m_bondType != CLink::kDouble || !pA || !pB)
            continue;
        if (!HasMarkBeside(*pA, pLink.get()) || !HasMarkBeside(*pB, pLink.get()))
            pLink->m_directionMark = CSmiles::kOpenGeometry;
    }
}

} // namespace

// The turns of the double-bond marks start from the placement as it was
// laid and break the rings they turn: a ring double bond beside another
// turned one (the polyene of a macrolide, a diene in an ansa ring) is judged
// and turned against a neighbour already moved off its bonds, and the
// substituents set while the ring is open may put a turned bond back on its
// old side.  Once the rings are closed, each double bond still against its
// marks is turned again from a sound geometry and its ring closed anew, a
// few rounds at most; a round is kept only when its ring closed and it left
// fewer configurations against their marks.  Where the ring cannot keep the
// turn of the bond's second atom's side as it closes (that side held by a
// fused ring system), the first atom's side turns instead.
constexpr int kMostMarkRounds = 3;

int CSmilesReader::CountMisplacedStereo(const CFragment& fragment) const
{
    const COrderedCentres centres = OrderedCentres();
    const auto centresOff = std::count_if(centres.begin(), centres.end(), [](const auto& centre) {
        return !ReachesMark(*centre.first, centre.second);
    });
    return static_cast<int>(centresOff) +
           static_cast<int>(MisplacedDoubleBonds(fragment, m_marksAtClosingDigit).size());
}

void CSmilesReader::SettlePlacement(CFragment& fragment, int turnedRingBonds)
{
    if (turnedRingBonds > 0)
        KeepTetrahedralMarks(fragment, false);
    SetRingSubstituents(fragment);
    TurnCrowdedSegments(fragment);
    RelaxPlacement(fragment, turnedRingBonds > 0);
    // A centre beside a turned ring double bond (a macrocycle bridged into
    // two rings, its centre on three ring bonds) may be left the wrong way
    // round while the turn broke its ring, where no inversion reaches the
    // mark: it turns once the relaxation has closed the ring.
    if (turnedRingBonds > 0)
        KeepTetrahedralMarks(fragment, false);
    auto turnAgain = [this, &fragment](bool firstAtomSide) {
        const int misplaced = CountMisplacedStereo(fragment);
        const std::vector<Vec> before = Positions(fragment);
        const bool turned =
            ApplyDoubleBondMarks(fragment, m_marksAtClosingDigit, firstAtomSide) > 0;
        if (turned)
            KeepTetrahedralMarks(fragment, false);
        const bool closed = !turned || RelaxPlacement(fragment, true);
        if (turned)
            KeepTetrahedralMarks(fragment, false);
        if (closed && CountMisplacedStereo(fragment) < misplaced)
            return true;
        MoveTo(fragment, before);
        return false;
    };
    for (int round = 0; round < kMostMarkRounds; ++round)
        if (MisplacedDoubleBonds(fragment, m_marksAtClosingDigit).empty() ||
            (!turnAgain(false) && !turnAgain(true)))
            break;
}

void CSmilesReader::CompleteMolecule(CFragment& fragment, bool place)
{
    // Matching and counting never read a name.
    if (place)
        NameAtomsByElement(fragment);
    // Nothing below adds or removes a bond before the rings are perceived.
    const std::vector<bool> bridges = fragment.FindBridges();
    const std::vector<bool> inRing = AtomsInRings(fragment, bridges);
    SeparateFiveBondNitrogenCharges(fragment, inRing);
    for (CTetrahedralMark& mark : m_tetrahedralMarks)
        mark.textBonds = LinksOf(*mark.pAtom).size();
    // Lower-case atoms take their hydrogens from the aromatic model, whatever
    // bond orders the completion settles on.  Outside rings a lower-case atom
    // with a double bond written is the program's own mark of a trigonal
    // carbon whose bond orders are all given ("O=c(O)C", "S=c"): it takes the
    // ordinary valence, not one bond more.  In rings a written double bond is
    // the atom's share already ("c1=cCCCC1").
    std::vector<CKekuleAtom> kekule(fragment.m_atoms.size());
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        CCenter* pAtom = fragment.m_atoms[i].get();
        const bool writtenMultiple = HasWrittenMultipleBond(*pAtom);
        kekule[i].lowerCase = pAtom->m_hybrid == 3;
        kekule[i].hydrogens = pAtom->m_hydrogenCount;
        if (pAtom->m_hydrogenCount == -1 && pAtom->m_hybrid == 3 &&
            (inRing[i] || !writtenMultiple)) {
            kekule[i].hydrogens = ImpliedHydrogenCount(*pAtom, !writtenMultiple);
            m_aromaticHydrogens.emplace_back(pAtom, kekule[i].hydrogens);
        }
    }
    PerceiveRings(fragment, bridges);
    AssignHybrids(fragment);
    AssignAromaticSystems(fragment);
    AssignIsolatedRings(fragment);
    // The rules settle a bond at a time, the nearest first; where that left
    // a carbon without its double bond or beside an aromatic bond (a
    // quinazoline-2-thione spelled from the carbon beside its fused ring,
    // "Cc1c2c(cccc2)[nH]c(=S)n1", gave that carbon the fused ring's double
    // bond), they run again from the bonds every sound reading has.
    const std::vector<char> needs = CarbonsInNeed(fragment, kekule);
    std::vector<std::pair<int, int>> before; // each bond's type and mark
    for (const auto& pLink : fragment.m_links)
        before.emplace_back(pLink->m_bondType, pLink->m_directionMark);
    std::vector<int> hybrids;
    for (const auto& pAtom : fragment.m_atoms)
        hybrids.push_back(pAtom->m_hybrid);
    const auto settle = [&fragment]() {
        ResolveUnspecifiedBonds(fragment);
        AssignHybrids(fragment);
        SingleAtTetrahedral(fragment);
        do {
            ResolveUnspecifiedBonds(fragment);
        } while (ForceFirstUnspecified(fragment));
    };
    SettleForcedDoubleBonds(fragment, kekule);
    settle();
    if (!CarbonsSettledSoundly(fragment, needs)) {
        for (size_t i = 0; i < fragment.m_links.size(); ++i) {
            fragment.m_links[i]->m_bondType = before[i].first;
            fragment.m_links[i]->m_directionMark = before[i].second;
        }
        for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
            fragment.m_atoms[i]->m_hybrid = hybrids[i];
        SettleEveryForcedBond(fragment, kekule);
        settle();
    }
    if (place)
        PlaceFragment(fragment);
    for (const auto& [pAtom, count] : m_aromaticHydrogens)
        if (count >= 0)
            pAtom->m_hydrogenCount = count;
    AddHydrogens(fragment, place);
    if (!place) {
        NumberAtomsByPosition(fragment);
        PerceiveAromaticity(fragment, false);
        if (!m_bondTableOnly)
            fragment.RenumberSegments();
        return;
    }
    KeepTetrahedralMarks(fragment, true);
    const int turnedRingBonds = ApplyDoubleBondMarks(fragment, m_marksAtClosingDigit);
    SettlePlacement(fragment, turnedRingBonds);
    PerceiveAromaticity(fragment);
    FinishPlacement(fragment);
    MarkOpenDoubleBonds(fragment);
    ReportMisplacedStereo(fragment);
}

// "@" means: seen from the first neighbour, the other three turn
// anticlockwise, in the standard neighbour order: the preceding atom, the
// hydrogens of the brackets (first of all when nothing precedes), then the
// bonds in the order the text gives them (ring-closure digits where they stand
// on the atom, then branches and the following atom).
CSmilesReader::COrderedCentres CSmilesReader::OrderedCentres() const
{
    COrderedCentres centres;
    for (const CTetrahedralMark& mark : m_tetrahedralMarks) {
        CCenter& atom = *mark.pAtom;
        const std::vector<CLink*> links = LinksOf(atom);
        if (links.size() != 4 || mark.textBonds > links.size())
            continue;
        const auto textEnd = links.begin() + static_cast<std::ptrdiff_t>(mark.textBonds);
        const auto hydrogensAt = links.begin() + (mark.afterAtom && mark.textBonds > 0 ? 1 : 0);
        std::vector<CLink*> ordered(links.begin(), hydrogensAt);
        ordered.insert(ordered.end(), textEnd, links.end());
        ordered.insert(ordered.end(), hydrogensAt, textEnd);
        std::vector<CCenter*> neighbours;
        for (CLink* pLink : ordered)
            if (CCenter* pOther = pLink->OtherAtom(&atom))
                neighbours.push_back(pOther);
        if (neighbours.size() == 4)
            centres.emplace_back(&atom, std::move(neighbours));
    }
    return centres;
}

// The placement only starts the geometry; a centre that came out the wrong
// way round is inverted.  Only the first call, before any double bond is
// turned to its marks, may place the molecule again.
void CSmilesReader::KeepTetrahedralMarks(CFragment& fragment, bool mayPlaceAgain)
{
    if (m_tetrahedralMarks.empty())
        return;
    const COrderedCentres centres = OrderedCentres();
    // A drawing's centre of three ring bonds and a free place (a bridgehead
    // whose hydrogen is added later) is held by its rings as well.
    COrderedCentres pyramids = PyramidalCentres(fragment);
    const CRingBonds ringBonds(fragment);
    pyramids.erase(std::remove_if(pyramids.begin(), pyramids.end(),
                                  [&ringBonds](const auto& pyramid) {
                                      return !IsHeldByRings(*pyramid.first, pyramid.second,
                                                            ringBonds);
                                  }),
                   pyramids.end());
    auto pyramidWrong = [this](const auto& pyramid) {
        return LonePairIsWrongWayRound(*pyramid.first, LinksOf(*pyramid.first),
                                       LonePairPlaceOf(*pyramid.first));
    };
    // A centre held by three ring bonds (a bridgehead, a fusion atom) turns
    // with its ring system only: when more of them came out the wrong way
    // round than the right way, the whole placement is mirrored first.
    int wrong = 0;
    int right = 0;
    for (const auto& [pAtom, neighbours] : centres)
        if (SignedVolume(*pAtom, neighbours) != 0.0 && IsHeldByRings(*pAtom, neighbours, ringBonds))
            ++(IsWrongWayRound(*pAtom, neighbours) ? wrong : right);
    for (const auto& pyramid : pyramids)
        ++(pyramidWrong(pyramid) ? wrong : right);
    if (wrong > right)
        MirrorPlacement(fragment);
    // A held centre bonded to no other (a bridgehead: its rings meet again
    // beyond its neighbours, not at a fusion bond) cannot turn on its own
    // through the plane of its ring neighbours without breaking its cage.
    // Only small rings make a cage: a centre whose ring bonds lie on no ring
    // of up to nine atoms (one where the bridges of a macrocycle meet) turns
    // as any ring centre does, and the relaxation bends its long rings after.
    std::vector<const CCenter*> held;
    for (const auto& [pAtom, neighbours] : centres)
        if (IsHeldByRings(*pAtom, neighbours, ringBonds))
            held.push_back(pAtom);
    for (const auto& pyramid : pyramids)
        held.push_back(pyramid.first);
    auto isBridgehead = [&held](const CCenter* pAtom, const std::vector<CCenter*>& neighbours) {
        return std::find(held.begin(), held.end(), pAtom) != held.end() && OnSmallRing(*pAtom) &&
               std::none_of(neighbours.begin(), neighbours.end(), [&held](const CCenter* p) {
                   return std::find(held.begin(), held.end(), p) != held.end();
               });
    };
    std::vector<const CCenter*> bridgeheadsWrong;
    for (const auto& [pAtom, neighbours] : centres)
        if (isBridgehead(pAtom, neighbours) && IsWrongWayRound(*pAtom, neighbours))
            bridgeheadsWrong.push_back(pAtom);
    for (const auto& pyramid : pyramids)
        if (isBridgehead(pyramid.first, pyramid.second) && pyramidWrong(pyramid))
            bridgeheadsWrong.push_back(pyramid.first);
    // A fusion centre turned through the plane of its ring neighbours keeps
    // the lengths of its own bonds but bends the ring angles at those
    // neighbours (a spiro neighbour's ring angle squashed to 90 degrees, an
    // epoxide carbon left outside the tetrahedron of its neighbours), and
    // the relaxation keeps such angles as placed.
    COrderedCentres heldTurned;
    std::vector<const CCenter*> heldTurnedAtoms;
    for (const auto& centre : centres)
        if (IsHeldByRings(*centre.first, centre.second, ringBonds) &&
            IsWrongWayRound(*centre.first, centre.second))
            heldTurned.push_back(centre);
    for (const auto& pyramid : pyramids)
        if (pyramidWrong(pyramid))
            heldTurned.push_back(pyramid);
    for (const auto& centre : heldTurned)
        heldTurnedAtoms.push_back(centre.first);
    const std::vector<Vec> unturned =
        bridgeheadsWrong.empty() ? std::vector<Vec>() : Positions(fragment);
    TurnCentresToMarks(fragment, centres);
    // A held centre no turn of its own mends (one of four ring bonds, one
    // left squashed through its neighbours, or a bridgehead whose turn breaks
    // its cage) turns only with its ring system, which is laid again with
    // every held centre's sense.
    const bool broken =
        !bridgeheadsWrong.empty() && IsRingSystemMisplacedAt(fragment, bridgeheadsWrong);
    auto reached = [&ringBonds](const auto& centre) {
        return !IsHeldByRings(*centre.first, centre.second, ringBonds) ||
               ReachesMark(*centre.first, centre.second);
    };
    auto allReached = [&]() {
        return std::all_of(centres.begin(), centres.end(), reached) &&
               std::none_of(pyramids.begin(), pyramids.end(), pyramidWrong);
    };
    const bool unreached = broken || !allReached();
    // The system of a turned fusion centre is laid again as well, but that
    // layout is kept only where a real molecule could have it: every held
    // centre reaches its mark inside each three of its bonds, the system is
    // laid as LayMisplacedRingSystems accepts, and no ring angle at a turned
    // centre's neighbours is bent far from its hybrid's (a trans-fused
    // cyclopropane on a six-membered ring is laid so, and its centre then
    // goes flat as the bonds relax).  Else the turned placement stays: it
    // reaches every mark already.
    auto relaidSoundly = [&]() {
        return std::none_of(pyramids.begin(), pyramids.end(), pyramidWrong) &&
               std::all_of(centres.begin(), centres.end(),
                           [&ringBonds](const auto& centre) {
                               return !IsHeldByRings(*centre.first, centre.second, ringBonds) ||
                                      ReachesMark(*centre.first, centre.second, true);
                           }) &&
               !IsRingSystemMisplacedAt(fragment, heldTurnedAtoms) &&
               std::all_of(heldTurned.begin(), heldTurned.end(), [&ringBonds](const auto& centre) {
                   return MostBentRingAngle(*centre.first, centre.second, ringBonds) <=
                          kMostRingAngleBend;
               });
    };
    if (mayPlaceAgain && (unreached || !heldTurned.empty())) {
        const std::vector<Vec> turned = unreached ? std::vector<Vec>() : Positions(fragment);
        std::vector<CRingCentreSense> senses = HeldCentreSenses(centres);
        for (const auto& [pAtom, neighbours] : pyramids)
            senses.push_back(PyramidSense(*pAtom, neighbours));
        if (PlaceWithRingCentreSenses(fragment, senses)) {
            TurnCentresToMarks(fragment, centres);
            if (!unreached && !relaidSoundly())
                MoveTo(fragment, turned);
            return;
        }
        if (!unreached) {
            MoveTo(fragment, turned);
            return;
        }
    }
    // No layout gives every held centre its sense (a cage drawn with two
    // bridgeheads that no real cage has): the system stays as it was laid,
    // whole, and the bridgeheads it holds the other way round are named.
    if (broken) {
        MoveTo(fragment, unturned);
        TurnCentresToMarks(fragment, centres, bridgeheadsWrong);
    }
}

// The marked centres of three bonds whose fourth place is free, each with
// its neighbours in bond order.
CSmilesReader::COrderedCentres CSmilesReader::PyramidalCentres(const CFragment& fragment) const
{
    COrderedCentres pyramids;
    std::unique_ptr<CRingBonds> pRingBonds; // only where a nitrogen asks
    for (const CTetrahedralMark& mark : m_tetrahedralMarks) {
        const std::vector<CLink*> links = LinksOf(*mark.pAtom);
        if (links.size() != 3 || mark.textBonds != 3)
            continue;
        std::vector<CCenter*> neighbours;
        for (CLink* pLink : links)
            neighbours.push_back(pLink->OtherAtom(mark.pAtom));
        if (!PyramidalMark(*mark.pAtom)) {
            // An amine nitrogen inverts freely, but not a bridgehead: its
            // three ring bonds hold its lone pair to the side it was named.
            if (!IsAmineNitrogen(*mark.pAtom))
                continue;
            if (!pRingBonds)
                pRingBonds = std::make_unique<CRingBonds>(fragment);
            if (!IsHeldByRings(*mark.pAtom, neighbours, *pRingBonds))
                continue;
        }
        pyramids.emplace_back(mark.pAtom, std::move(neighbours));
    }
    return pyramids;
}

// A drawing's centre of three bonds keeps the place of its fourth, where a
// hydrogen may be added later, as a sulfoxide of a text keeps its lone pair.
bool CSmilesReader::PyramidalMark(const CCenter& atom) const
{
    return m_marksFromDrawing || HasStereoLonePair(atom);
}

// Where the lone pair of a marked centre of three bonds stands among its
// bonds, which keep the order the text (or drawing) gave them.
size_t CSmilesReader::LonePairPlaceOf(const CCenter& atom) const
{
    const auto mark = std::find_if(m_tetrahedralMarks.begin(), m_tetrahedralMarks.end(),
                                   [&atom](const CTetrahedralMark& m) { return m.pAtom == &atom; });
    return LonePairPlace(atom.BondProfile(), mark != m_tetrahedralMarks.end() ? mark->ringDigits : 0);
}

// Pyramidal centres and centres the wrong way round go to their mirror
// images, but for those left as they are.
void CSmilesReader::TurnCentresToMarks(CFragment& fragment, const COrderedCentres& centres,
                                       const std::vector<const CCenter*>& left)
{
    auto turns = [&left](const CCenter* pAtom) {
        return std::find(left.begin(), left.end(), pAtom) == left.end();
    };
    bool inverted = false;
    for (const auto& [pAtom, neighbours] : PyramidalCentres(fragment))
        if (turns(pAtom))
            inverted = KeepLonePairMark(*pAtom, LinksOf(*pAtom), LonePairPlaceOf(*pAtom)) || inverted;
    const CRingBonds ringBonds(fragment);
    for (const auto& [pAtom, neighbours] : centres)
        if (IsWrongWayRound(*pAtom, neighbours) && turns(pAtom)) {
            InvertPlacedCentre(fragment, *pAtom, neighbours, ringBonds);
            inverted = true;
        }
    if (inverted)
        fragment.UpdateLinks();
}

namespace {

// A drawing's atoms may have no names: they are named by their place, from 1
// as a molfile numbers them.
std::string DrawnAtomName(const CFragment& fragment, const CCenter& atom)
{
    if (!atom.m_name.empty())
        return atom.m_name;
    const auto at = std::find_if(fragment.m_atoms.begin(), fragment.m_atoms.end(),
                                 [&atom](const auto& pAtom) { return pAtom.get() == &atom; });
    return "atom " + std::to_string(at - fragment.m_atoms.begin() + 1);
}

} // namespace

// Whatever the placement could not give the configuration the text asks for
// is named in the error text: a molecule is never silently another isomer.
void CSmilesReader::ReportMisplacedStereo(CFragment& fragment)
{
    auto report = [this, &fragment](const CCenter& atom) {
        if (m_marksFromDrawing)
            m_error += "*ERROR* The placement cannot give " + DrawnAtomName(fragment, atom) +
                       " the configuration its wedges show.\r\n";
        else
            m_error += "*ERROR* The placement cannot give " + atom.m_name +
                       " the configuration its \"" + (atom.m_chirality == 1 ? "@" : "@@") +
                       "\" mark asks for.\r\n";
    };
    for (const auto& [pAtom, neighbours] : OrderedCentres())
        if (!ReachesMark(*pAtom, neighbours))
            report(*pAtom);
    for (const auto& pyramid : PyramidalCentres(fragment))
        if (LonePairIsWrongWayRound(*pyramid.first, LinksOf(*pyramid.first),
                                    LonePairPlaceOf(*pyramid.first)))
            report(*pyramid.first);
    for (const CLink* pLink : MisplacedDoubleBonds(fragment, m_marksAtClosingDigit))
        m_error += "*ERROR* The placement cannot give the double bond " + pLink->AtomA()->m_name +
                   "=" + pLink->AtomB()->m_name + " the configuration its marks ask for.\r\n";
    // A drawing shows a small ring's double bond cis; marks beside it are
    // another bond's.
    if (!m_marksFromDrawing)
        for (const CLink* pLink : UnkeptSmallRingMarks(fragment, m_marksAtClosingDigit))
            m_error += "*ERROR* The marks of the double bond " + pLink->AtomA()->m_name + "=" +
                       pLink->AtomB()->m_name +
                       " cannot be kept: they ask for it trans in a ring of fewer than eight "
                       "atoms, where it is cis.\r\n";
}

// States: 0 outside, 1 after "<", 2 first tail token, 3 after ",", 4 second
// tail token, 5 after ":", 6 first head token, 7 after the head ",", 8
// second head token.  Anything unexpected starts over.
void CSmilesReader::ParseTransitions(CFragment& fragment, const std::string& transitions) const
{
    int state = 0;
    int ends[4] = {-1, -1, -1, -1}; // tail 1, tail 2, head 1, head 2
    bool hydrogen = false;
    int64_t number = 0;
    auto reset = [&]() {
        state = 0;
        std::fill(ends, ends + 4, -1);
        hydrogen = false;
        number = 0;
    };
    auto token = [&]() {
        return ResolveTransitionAtom(fragment, hydrogen, static_cast<int>(number));
    };
    auto makeArrow = [&]() {
        const int count = static_cast<int>(fragment.m_atoms.size());
        auto atom = [&](int i) { return fragment.m_atoms[static_cast<size_t>(i)].get(); };
        auto pairOk = [&](int a, int b) {
            return a < 0 || b < 0 || fragment.FindLink(atom(a), atom(b)) != nullptr;
        };
        // The arrow is made only between atoms that exist, its bonds bonded.
        const bool inRange = std::all_of(ends, ends + 4, [count](int i) { return i < count; });
        if (inRange && (ends[0] >= 0 || ends[1] >= 0) && (ends[2] >= 0 || ends[3] >= 0) &&
            pairOk(ends[0], ends[1]) && pairOk(ends[2], ends[3]))
            fragment.AddTransition(ends[0], ends[1], ends[2], ends[3]);
    };
    for (const char ch : transitions) {
        const bool digit = IsDigit(ch);
        const bool tokenStart = digit || ch == 'H';
        if ((state == 1 || state == 3 || state == 5 || state == 7) && tokenStart) {
            hydrogen = ch == 'H';
            number = digit ? ch - '0' : 0;
            ++state;
            continue;
        }
        if ((state == 2 || state == 4 || state == 6 || state == 8) && digit) {
            number = std::min<int64_t>(10 * number + (ch - '0'), kInt32Max);
            continue;
        }
        if (state == 0 && ch == '<') {
            state = 1;
        } else if (state == 2 && (ch == ',' || ch == ':')) {
            ends[0] = token();
            state = ch == ',' ? 3 : 5;
        } else if (state == 4 && ch == ':') {
            ends[1] = token();
            state = 5;
        } else if (state == 6 && ch == ',') {
            ends[2] = token();
            state = 7;
        } else if ((state == 6 || state == 8) && ch == '>') {
            ends[state == 6 ? 2 : 3] = token();
            makeArrow();
            reset();
        } else {
            reset();
        }
    }
}

int CSmilesReader::ResolveTransitionAtom(const CFragment& fragment, bool hydrogen, int number)
{
    if (number < 0 || number >= static_cast<int>(fragment.m_atoms.size()))
        return -1;
    if (!hydrogen)
        return number;
    std::vector<CCenter*> neighbors;
    fragment.m_atoms[static_cast<size_t>(number)]->GetNeighbors(neighbors);
    for (const CCenter* pNeighbor : neighbors)
        if (pNeighbor->m_element == 1)
            return pNeighbor->m_serial;
    return -1;
}

void CSmilesReader::DumpAtoms(const CFragment& fragment, std::string& out)
{
    int index = 0;
    for (const auto& pAtom : fragment.m_atoms) {
        const CFraction& charge = pAtom->m_formalCharge;
        char profile[16];
        std::snprintf(profile, sizeof profile, "%.8x", pAtom->BondProfile());
        out += "Atom #" + std::to_string(index++) + " " + std::to_string(pAtom->m_element) +
               " massNum=" + std::to_string(pAtom->m_massNumber) + ", charge=" + charge.ToString() +
               " " + std::to_string(pAtom->m_hydrogenCount) + "H, bondProfile " + profile + "\r\n";
    }
}

void CSmilesReader::DumpConnections(CFragment& fragment, std::string& out)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        fragment.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        out += "Connect atom " + std::to_string(pA ? pA->m_serial : -1) + " to atom " +
               std::to_string(pB ? pB->m_serial : -1) + " with type " +
               std::to_string(pLink->m_bondType) + " bond.\r\n";
    }
}
