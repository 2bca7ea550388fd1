#include "core/structure/Smiles.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/ElementData.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/smiles/SmilesReader.h"
#include "core/structure/DrawnStereo.h"
#include "core/structure/SmilesSupport.h"
#include "core/tools/StereoLabels.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

void ReadInto(CFragment& fragment, const std::string& text)
{
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(fragment, text), 0) << text;
}

// A flat drawing to 3-D as the import turns it; no centre may be left unreached.
void ConvertDrawing(CFragment& fragment)
{
    CSmilesReader reader;
    reader.ConvertDrawing(fragment);
    EXPECT_EQ(reader.m_error, "");
}

Vec PositionOf(const CCenter& atom)
{
    Vec p;
    atom.GetPosition(p.data());
    return p;
}

// The three ways a text's molecule reaches 3-D: placed from the text, placed
// again from its graph alone, and converted from a flat drawing of it.
enum class Path
{
    Text,
    Again,
    Drawing
};

void PlaceAlong(CFragment& fragment, const char* text, Path path)
{
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(fragment, text), 0);
    ASSERT_EQ(reader.m_error, "");
    if (path == Path::Again) {
        CSmiles::RegenerateCoordinates(fragment);
    } else if (path == Path::Drawing) {
        for (const auto& pAtom : fragment.m_atoms) {
            Vec p = PositionOf(*pAtom);
            p[2] = 0.0;
            pAtom->SetPosition(p.data());
        }
        ConvertDrawing(fragment);
    }
}

double Distance(const CCenter& a, const CCenter& b)
{
    return distance3d(PositionOf(a).data(), PositionOf(b).data());
}

double AngleAt(const CCenter& a, const CCenter& b, const CCenter& c)
{
    return pointAngle3d(PositionOf(a).data(), PositionOf(b).data(), PositionOf(c).data()) * 180.0 /
           M_PI;
}

// Largest distance of the ring atoms from their best plane through the
// first three.
double RingPucker(const std::vector<CCenter*>& atoms)
{
    const Vec a = PositionOf(*atoms[0]);
    const Vec b = PositionOf(*atoms[1]);
    const Vec c = PositionOf(*atoms[2]);
    Vec ab, ac, n;
    subtractVector3d(b.data(), a.data(), ab.data());
    subtractVector3d(c.data(), a.data(), ac.data());
    crossProduct3d(ab.data(), ac.data(), n.data());
    double largest = 0.0;
    for (const CCenter* pAtom : atoms)
        largest = std::max(
            largest, std::fabs(planeSeparation3d(PositionOf(*pAtom).data(), a.data(), n.data())));
    return largest;
}

std::vector<CCenter*> FirstRing(const CFragment& fragment)
{
    std::vector<CCenter*> atoms;
    static_cast<CCycle*>(fragment.m_metas[0].get())->GetOrderedAtoms(atoms);
    return atoms;
}

} // namespace

TEST(CSmilesPlacement, SingleAtomAtTheOriginAndBondAlongX)
{
    CFragment fragment;
    ReadInto(fragment, "[C]");
    EXPECT_EQ(PositionOf(*fragment.m_atoms[0]), (Vec{0.0, 0.0, 0.0}));

    ReadInto(fragment, "CC");
    const Vec b = PositionOf(*fragment.m_atoms[1]);
    EXPECT_NEAR(b[0], 1.5, 0.1);
    EXPECT_NEAR(b[1], 0.0, 1e-9);
    EXPECT_NEAR(b[2], 0.0, 1e-9);
}

TEST(CSmilesPlacement, AnglesByHybrid)
{
    struct Case
    {
        std::string text;
        double angle;
    };
    const Case cases[] = {{"CCC", 109.47}, {"C=CC", 120.0}, {"C#CC", 180.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        EXPECT_NEAR(AngleAt(*fragment.m_atoms[0], *fragment.m_atoms[1], *fragment.m_atoms[2]),
                    c.angle, 0.5);
    }
}

TEST(CSmilesPlacement, RingsFromTemplatesAndAtomByAtom)
{
    CFragment fragment;
    ReadInto(fragment, "c1ccccc1");
    EXPECT_LT(RingPucker(FirstRing(fragment)), 1e-6);

    ReadInto(fragment, "C1CCCCC1");
    EXPECT_GT(RingPucker(FirstRing(fragment)), 0.2);

    ReadInto(fragment, "C1CCCCCCCC1");
    const std::vector<CCenter*> nine = FirstRing(fragment);
    ASSERT_EQ(nine.size(), 9u);
    for (size_t i = 0; i < nine.size(); ++i)
        for (size_t j = i + 1; j < nine.size(); ++j)
            EXPECT_GT(Distance(*nine[i], *nine[j]), 0.5) << i << " " << j;
}

TEST(CSmilesPlacement, FusedRingSharesThePlane)
{
    CFragment fragment;
    ReadInto(fragment, "c1ccc2ccccc2c1");
    std::vector<CCenter*> carbons;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element == 6)
            carbons.push_back(pAtom.get());
    EXPECT_LT(RingPucker(carbons), 0.05);
    for (size_t i = 0; i < carbons.size(); ++i)
        for (size_t j = i + 1; j < carbons.size(); ++j)
            EXPECT_GT(Distance(*carbons[i], *carbons[j]), 1.0) << i << " " << j;
}

TEST(CSmilesPlacement, SeparatePiecesLieApartAlongY)
{
    CFragment fragment;
    ReadInto(fragment, "[C].[C]");
    const Vec a = PositionOf(*fragment.m_atoms[0]);
    const Vec b = PositionOf(*fragment.m_atoms[1]);
    EXPECT_NEAR(b[1] - a[1], 3.3, 1e-9);
    EXPECT_NEAR(b[0] - a[0], 0.0, 1e-9);

    ReadInto(fragment, "[C].[C].[C]");
    EXPECT_NEAR(PositionOf(*fragment.m_atoms[2])[1], 6.6, 1e-9);
}

TEST(CSmilesPlacement, DoubleBondMarks)
{
    struct Case
    {
        std::string text;
        bool trans;
    };
    const Case cases[] = {{"F/C=C/F", true}, {"F/C=C\\F", false}, {"C(\\F)=C/F", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        const CCenter* pF1 = nullptr;
        const CCenter* pF2 = nullptr;
        for (const auto& pAtom : fragment.m_atoms)
            if (pAtom->m_element == 9)
                (pF1 ? pF2 : pF1) = pAtom.get();
        const CLink* pDouble = nullptr;
        for (const auto& pLink : fragment.m_links)
            if (pLink->m_bondType == CLink::kDouble)
                pDouble = pLink.get();
        ASSERT_TRUE(pF1 && pF2 && pDouble);
        const CCenter* pA = pDouble->AtomA();
        const CCenter* pB = pDouble->AtomB();
        if (!pA->IsBondedTo(pF1))
            std::swap(pA, pB);
        double dihedral = 0.0;
        ASSERT_EQ(DihedralValue(pF1, pA, pB, pF2, &dihedral), 1);
        if (c.trans) {
            EXPECT_GE(std::fabs(dihedral), 90.0);
        } else {
            // Placed trans, the side is turned by the full measured angle.
            EXPECT_NEAR(dihedral, 0.0, 1e-6);
        }
    }
}

// A placed double bond whose marks then ask for the other side: one no ring
// runs through is turned about, its side moving whole and nothing flipped;
// one of a large ring cannot turn about itself, so its far neighbours are
// flipped (for the relaxation to close the ring) and counted.
TEST(CSmilesPlacement, MarkedDoubleBondsAreTurnedOrFlipped)
{
    struct Case
    {
        std::string text;
        int flipped;
    };
    const Case cases[] = {{"CCCC/C=C\\CCCC", 0}, {"C1CCCCC/C=C\\CCCC1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        CLink* pDouble = nullptr;
        for (const auto& pLink : fragment.m_links)
            if (pLink->m_bondType == CLink::kDouble)
                pDouble = pLink.get();
        ASSERT_TRUE(pDouble);
        const CCenter* pA = pDouble->AtomA();
        const CCenter* pB = pDouble->AtomB();
        const CCenter* ends[2] = {nullptr, nullptr};
        for (int side = 0; side < 2; ++side) {
            std::vector<CLink*> links;
            (side == 0 ? pA : pB)->GetLinks(links);
            for (CLink* pLink : links) {
                const CCenter* pOther = pLink->OtherAtom(side == 0 ? pA : pB);
                if (pLink == pDouble || pOther->m_element != 6)
                    continue;
                ends[side] = pOther;
                // The mark after the double bond turns: the text now asks for trans.
                if (side == 1)
                    pLink->m_directionMark = pLink->m_directionMark == CSmiles::kMarkSlash
                                                 ? CSmiles::kMarkBackslash
                                                 : CSmiles::kMarkSlash;
            }
        }
        ASSERT_TRUE(ends[0] && ends[1]);
        double dihedral = 0.0;
        ASSERT_EQ(DihedralValue(ends[0], pA, pB, ends[1], &dihedral), 1);
        ASSERT_LT(std::fabs(dihedral), 90.0);
        EXPECT_EQ(CSmiles::ApplyDoubleBondMarks(fragment), c.flipped);
        ASSERT_EQ(DihedralValue(ends[0], pA, pB, ends[1], &dihedral), 1);
        EXPECT_GT(std::fabs(dihedral), 90.0);
    }
}

TEST(CSmilesPlacement, ChiralityMarksGiveMirrorImages)
{
    CFragment left;
    CFragment right;
    ReadInto(left, "[C@H](F)(Cl)Br");
    ReadInto(right, "[C@@H](F)(Cl)Br");
    double leftDihedral = 0.0;
    double rightDihedral = 0.0;
    DihedralValue(left.m_atoms[1].get(), left.m_atoms[0].get(), left.m_atoms[2].get(),
                  left.m_atoms[3].get(), &leftDihedral);
    DihedralValue(right.m_atoms[1].get(), right.m_atoms[0].get(), right.m_atoms[2].get(),
                  right.m_atoms[3].get(), &rightDihedral);
    EXPECT_GT(std::fabs(leftDihedral), 60.0);
    EXPECT_NEAR(leftDihedral, -rightDihedral, 1e-6);
}

TEST(CSmilesPlacement, RingFacesTheMetalThroughItsLigandCentre)
{
    CFragment fragment;
    ReadInto(fragment, "c{1}1c{1}c{1}c{1}c{1}1;[Fe][*]{1}");
    const CCenter* pCentre = nullptr;
    const CCenter* pMetal = nullptr;
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_element == 0)
            pCentre = pAtom.get();
        if (pAtom->m_element == 26)
            pMetal = pAtom.get();
    }
    ASSERT_TRUE(pCentre && pMetal);
    Vec own;
    pCentre->GetOwnPosition(own.data());
    const Vec centroid = PositionOf(*pCentre);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(centroid[static_cast<size_t>(k)], own[static_cast<size_t>(k)], 1e-6);
    EXPECT_NEAR(Distance(*pCentre, *pMetal), 2.0, 1e-6);

    // Every ring carbon is equally far from the metal: the ring's normal
    // points along the centre-metal line.
    std::vector<double> distances;
    for (const auto& pAtom : fragment.m_atoms)
        if (pAtom->m_element == 6)
            distances.push_back(Distance(*pAtom, *pMetal));
    ASSERT_EQ(distances.size(), 5u);
    for (double d : distances)
        EXPECT_NEAR(d, distances[0], 0.05);
}

TEST(CSmilesPlacement, LongChainIsPlacedWithoutRecursion)
{
    std::string chain(20000, 'C');
    CFragment fragment;
    ReadInto(fragment, chain);
    EXPECT_NEAR(Distance(*fragment.m_atoms[19998], *fragment.m_atoms[19999]), 1.5, 0.1);
}

TEST(CSmilesConvertTo3D, WedgedCentreKeepsItsLabel)
{
    struct Case
    {
        int wedge;
        int label;
    };
    const Case cases[] = {{CLink::kStereoUp, 1}, {CLink::kStereoDown, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wedge);
        // A flat drawing of CHFClBr with the C-F bond wedged.
        CFragment fragment;
        CCenter* pC = fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
        CCenter* pF = fragment.AddAtom(9, 0, 0, 1.0, 0.0, 0.0);
        CCenter* pCl = fragment.AddAtom(17, 0, 0, 0.0, 1.0, 0.0);
        CCenter* pBr = fragment.AddAtom(35, 0, 0, -1.0, 0.0, 0.0);
        CCenter* pH = fragment.AddAtom(1, 0, 0, 0.0, -1.0, 0.0);
        fragment.AddLink(pC, pF, 1)->m_stereo = c.wedge;
        fragment.AddLink(pC, pCl, 1);
        fragment.AddLink(pC, pBr, 1);
        fragment.AddLink(pC, pH, 1);
        ConvertDrawing(fragment);
        EXPECT_EQ(pC->m_stereoCenter, c.label);
        EXPECT_NEAR(Distance(*pC, *pBr), 1.9, 0.2);
        EXPECT_NEAR(AngleAt(*pF, *pC, *pCl), 109.5, 5.0);
    }
}

// The sense the drawing gives a centre, asked in any order of its four
// neighbours (the hydrogen the conversion adds among them), is the sense its
// placed neighbours span in that order.
TEST(CDrawnStereo, SenseInEveryNeighbourOrderIsThatOfThePlacement)
{
    for (const bool hydrogenDrawn : {true, false}) {
        SCOPED_TRACE(hydrogenDrawn);
        // CHFClBr drawn flat with the C-F bond wedged.
        CFragment fragment;
        CCenter* pC = fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
        fragment.AddLink(pC, fragment.AddAtom(9, 0, 0, 1.0, 0.0, 0.0), 1)->m_stereo =
            CLink::kStereoUp;
        fragment.AddLink(pC, fragment.AddAtom(17, 0, 0, 0.0, 1.0, 0.0), 1);
        fragment.AddLink(pC, fragment.AddAtom(35, 0, 0, -1.0, -0.2, 0.0), 1);
        if (hydrogenDrawn)
            fragment.AddLink(pC, fragment.AddAtom(1, 0, 0, 0.2, -1.0, 0.0), 1);
        else
            pC->m_hydrogenCount = 1;
        CDrawnStereo drawn;
        drawn.Take(fragment);
        ConvertDrawing(fragment);
        std::vector<CCenter*> neighbours;
        pC->GetNeighbors(neighbours);
        ASSERT_EQ(neighbours.size(), 4u);
        std::sort(neighbours.begin(), neighbours.end());
        int orders = 0;
        do {
            const Vec a = PositionOf(*neighbours[0]);
            auto arm = [&a](const CCenter* pAtom) {
                const Vec p = PositionOf(*pAtom);
                return Vec{p[0] - a[0], p[1] - a[1], p[2] - a[2]};
            };
            const Vec b = arm(neighbours[1]);
            const Vec c = arm(neighbours[2]);
            const Vec d = arm(neighbours[3]);
            const double volume = b[0] * (c[1] * d[2] - c[2] * d[1]) -
                                  b[1] * (c[0] * d[2] - c[2] * d[0]) +
                                  b[2] * (c[0] * d[1] - c[1] * d[0]);
            const std::vector<const CCenter*> order(neighbours.begin(), neighbours.end());
            EXPECT_EQ(drawn.DrawnSense(*pC, order), volume > 0.0 ? 1 : -1) << orders;
            ++orders;
        } while (std::next_permutation(neighbours.begin(), neighbours.end()));
        EXPECT_EQ(orders, 24);
    }
}

// A centre of three drawn with its two plain bonds along one line (a T, as
// fused rings are often drawn) spans no volume with its wedge: the plain
// bonds lean away from the wedge, and the free place stands with them,
// opposite the wedged neighbour.
TEST(CDrawnStereo, TShapedCentreOfThreeReadsItsWedge)
{
    struct Case
    {
        int wedge;
        double wedgeX; // the wedged bond off the perpendicular of the line
        int sense;     // wedged, west, east, free place
    };
    const Case cases[] = {
        {CLink::kStereoUp, 0.0, 1},
        {CLink::kStereoDown, 0.0, -1},
        {CLink::kStereoUp, 0.5, 1},
        {CLink::kStereoDown, -0.5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wedge);
        SCOPED_TRACE(c.wedgeX);
        CFragment fragment;
        CCenter* pC = fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
        CCenter* pW = fragment.AddAtom(8, 0, 0, c.wedgeX, 1.0, 0.0);
        CCenter* pWest = fragment.AddAtom(6, 0, 0, -1.0, 0.0, 0.0);
        CCenter* pEast = fragment.AddAtom(7, 0, 0, 1.0, 0.0, 0.0);
        fragment.AddLink(pC, pW, 1)->m_stereo = c.wedge;
        fragment.AddLink(pC, pWest, 1);
        fragment.AddLink(pC, pEast, 1);
        CDrawnStereo drawn;
        drawn.Take(fragment);
        EXPECT_EQ(drawn.DrawnSense(*pC, {pW, pWest, pEast, nullptr}), c.sense);
        EXPECT_EQ(drawn.DrawnSense(*pC, {pWest, pW, pEast, nullptr}), -c.sense);
    }
}

TEST(CSmilesConvertTo3D, RingCentreWithAcyclicBranchesKeepsItsLabel)
{
    // 3-Fluoro-1-methylcyclohexanol drawn flat with the C-O bond hashed: the placement
    // decides the side, the drawing's label is kept.
    for (int wedge : {CLink::kStereoUp, CLink::kStereoDown}) {
        SCOPED_TRACE(wedge);
        CFragment fragment;
        std::vector<CCenter*> ring;
        for (int i = 0; i < 6; ++i)
            ring.push_back(
                fragment.AddAtom(6, 0, 0, std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0.0));
        for (int i = 0; i < 6; ++i)
            fragment.AddLink(ring[static_cast<size_t>(i)], ring[static_cast<size_t>((i + 1) % 6)],
                             1);
        CCenter* pO = fragment.AddAtom(8, 0, 0, 2.0, 0.3, 0.0);
        CCenter* pMethyl = fragment.AddAtom(6, 0, 0, 2.0, -0.3, 0.0);
        fragment.AddLink(ring[0], pO, 1)->m_stereo = wedge;
        fragment.AddLink(ring[0], pMethyl, 1);
        fragment.AddLink(ring[2], fragment.AddAtom(9, 0, 0, -1.0, 1.8, 0.0), 1);

        CFragment flat;
        flat.Assign(fragment);
        CSmiles::AssignWedgeDepths(flat);
        CSmiles::AddHydrogens(flat);
        AssignRSLabels(flat);

        ConvertDrawing(fragment);
        EXPECT_NE(fragment.m_atoms[0]->m_stereoCenter, 0);
        EXPECT_EQ(fragment.m_atoms[0]->m_stereoCenter, flat.m_atoms[0]->m_stereoCenter);
    }
}

namespace {

// The connected piece of each atom, numbered from 0.
std::vector<int> PiecesOf(const CFragment& fragment)
{
    std::vector<int> piece(fragment.m_atoms.size(), -1);
    std::map<const CCenter*, size_t> index;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        index[fragment.m_atoms[i].get()] = i;
    int count = 0;
    for (size_t seed = 0; seed < piece.size(); ++seed) {
        if (piece[seed] >= 0)
            continue;
        std::vector<size_t> stack = {seed};
        piece[seed] = count;
        while (!stack.empty()) {
            std::vector<CCenter*> neighbours;
            fragment.m_atoms[stack.back()]->GetNeighbors(neighbours);
            stack.pop_back();
            for (const CCenter* pNext : neighbours) {
                const size_t k = index.at(pNext);
                if (piece[k] < 0) {
                    piece[k] = count;
                    stack.push_back(k);
                }
            }
        }
        ++count;
    }
    return piece;
}

// The smallest distance between two atoms that are neither bonded nor
// bonded to one same atom; with pieces given, of two atoms of one piece.
double LeastSeparation(const CFragment& fragment, const std::vector<int>& pieces = {})
{
    double least = 1e300;
    const auto& atoms = fragment.m_atoms;
    for (size_t i = 0; i < atoms.size(); ++i)
        for (size_t k = i + 1; k < atoms.size(); ++k) {
            if (!pieces.empty() && pieces[i] != pieces[k])
                continue;
            const CCenter& a = *atoms[i];
            const CCenter& b = *atoms[k];
            std::vector<CCenter*> neighbours;
            a.GetNeighbors(neighbours);
            const bool near = std::any_of(neighbours.begin(), neighbours.end(), [&b](CCenter* p) {
                return p == &b || p->IsBondedTo(&b);
            });
            if (!near)
                least = std::min(least, Distance(a, b));
        }
    return least;
}

std::vector<int> RSLabels(CFragment& fragment)
{
    AssignRSLabels(fragment);
    std::vector<int> labels;
    for (const auto& pAtom : fragment.m_atoms)
        labels.push_back(pAtom->m_stereoCenter);
    return labels;
}

// The volume the first three heavy neighbours of the atom span about it, in
// bond order: its sign is the handedness of a centre with an implied fourth.
double HeavyNeighbourVolume(const CCenter& atom)
{
    std::vector<CCenter*> neighbours;
    atom.GetNeighbors(neighbours);
    std::vector<Vec> bonds;
    for (const CCenter* pNeighbour : neighbours) {
        if (pNeighbour->m_element == 1 || bonds.size() == 3)
            continue;
        Vec d;
        subtractVector3d(PositionOf(*pNeighbour).data(), PositionOf(atom).data(), d.data());
        bonds.push_back(d);
    }
    if (bonds.size() != 3)
        return 0.0;
    Vec cross;
    crossProduct3d(bonds[1].data(), bonds[2].data(), cross.data());
    return dotProduct3d(bonds[0].data(), cross.data());
}

} // namespace

TEST(CSmilesCrowding, TurnsPartCrowdedAtomsAndKeepEveryCentre)
{
    // Laid atom by atom these put atoms on top of each other (the carbonyl
    // oxygens of aspirin, hydrogens of ibuprofen, the tert-butyl groups);
    // the centres on rings sit right beside the crowded parts.
    const std::string crowded[] = {
        "CC(=O)Oc1ccccc1C(=O)O",
        "CC(C)Cc1ccc(cc1)[C@H](C)C(=O)O",
        "CC(C)(C)c1ccccc1C(C)(C)C",
        "CC(C)(C)C(C(C)(C)C)C(C)(C)C",
        "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1OC(=O)C(C)(C)C",
        "CC(C)(C)[C@H]1CCCC[C@@H]1C(C)(C)C",
        "O[C@@H]1CCCC[C@H]1c1c(C)cccc1C",
        "CC(C)(C)OC(=O)N[C@@H](Cc1ccccc1)[C@@H](O)CN(CC(C)C)S(=O)(=O)c1ccc(N)cc1",
    };
    int crowdedBefore = 0;
    for (const std::string& text : crowded) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        EXPECT_GE(LeastSeparation(fragment), 1.0);

        // Laid again without the turns, then turned.
        CSmiles::PlaceFragment(fragment);
        const std::vector<int> before = RSLabels(fragment);
        crowdedBefore += LeastSeparation(fragment) < 1.0 ? 1 : 0;
        CSmiles::TurnCrowdedSegments(fragment);
        EXPECT_GE(LeastSeparation(fragment), 1.0);
        EXPECT_EQ(RSLabels(fragment), before);
    }
    // The table shows the fault it guards against.
    EXPECT_GE(crowdedBefore, 3);
}

// The pieces of a dotted text are laid about one spot before they are moved
// apart: each is turned against its own atoms, and every piece comes out
// uncrowded however many pieces share the spot.
TEST(CSmilesCrowding, EveryDottedPieceIsTurnedApart)
{
    for (const std::string text : {"CC(C)(C)c1ccccc1C(C)(C)C", "CC(C)(C)[C@H]1CCCC[C@@H]1C(C)(C)C",
                                   "CC(C)(C)C(C(C)(C)C)C(C)(C)C"}) {
        SCOPED_TRACE(text);
        CFragment dotted;
        ReadInto(dotted, text + "." + text + "." + text);
        const std::vector<int> pieces = PiecesOf(dotted);
        ASSERT_EQ(*std::max_element(pieces.begin(), pieces.end()), 2);
        // Laid again without the turns (each piece crowded), then turned.
        CSmiles::PlaceFragment(dotted);
        EXPECT_LT(LeastSeparation(dotted, pieces), 1.0);
        CSmiles::TurnCrowdedSegments(dotted);
        EXPECT_GE(LeastSeparation(dotted, pieces), 1.0);
    }
}

// Every centre of a long chain of them is placed by its own mark: the two
// spellings give opposite labels at every carbon inside the chain (the two
// end carbons, with three neighbours, are no centres).
TEST(CSmilesPlacement, LongStereoChainKeepsEveryCentre)
{
    std::string left;
    std::string right;
    for (int i = 0; i < 40; ++i) {
        left += "[C@H](F)";
        right += "[C@@H](F)";
    }
    CFragment leftFragment;
    CFragment rightFragment;
    ReadInto(leftFragment, left);
    ReadInto(rightFragment, right);
    const std::vector<int> leftLabels = RSLabels(leftFragment);
    const std::vector<int> rightLabels = RSLabels(rightFragment);
    ASSERT_EQ(leftLabels.size(), rightLabels.size());
    int opposite = 0;
    for (size_t i = 0; i < leftLabels.size(); ++i)
        if (leftFragment.m_atoms[i]->m_element == 6 && leftLabels[i] != 0 && rightLabels[i] != 0 &&
            leftLabels[i] != rightLabels[i])
            ++opposite;
    EXPECT_EQ(opposite, 38);
}

// An open chain of centres is always placed, every centre tetrahedral: laid
// with a gauche turn at every atom, such chains coiled onto themselves, and
// parting the coil squashed centres until their marks were refused.
TEST(CSmilesPlacement, OpenChainsOfCentresArePlacedTetrahedral)
{
    struct Case
    {
        const char* unit;
        int copies;
    };
    const Case cases[] = {
        {"[C@H](O)[C@@H](F)", 16},  {"[C@H](O)[C@@H](F)", 17},  {"[C@H](O)[C@@H](F)", 18},
        {"[C@H](O)[C@@H](F)", 19},  {"[C@H](O)[C@@H](F)", 20},  {"[C@H](O)[C@@H](F)", 41},
        {"[C@@H](O)[C@@H](F)", 20}, {"[C@H](CO)[C@H](CF)", 20}, {"[C@H](N)C(=O)", 20},
    };
    for (const Case& c : cases) {
        std::string text = "C";
        for (int i = 0; i < c.copies; ++i)
            text += c.unit;
        SCOPED_TRACE(std::to_string(c.copies) + " x " + c.unit);
        CFragment fragment;
        CSmilesReader reader;
        EXPECT_EQ(reader.ReadSmiles(fragment, text), 0);
        EXPECT_EQ(reader.m_error, "");
        for (const auto& pAtom : fragment.m_atoms) {
            std::vector<CCenter*> neighbours;
            pAtom->GetNeighbors(neighbours);
            if (pAtom->m_element != 6 || neighbours.size() != 4)
                continue;
            for (size_t x = 0; x < 4; ++x)
                for (size_t y = x + 1; y < 4; ++y) {
                    const double angle = AngleAt(*neighbours[x], *pAtom, *neighbours[y]);
                    EXPECT_GT(angle, 100.0) << pAtom->m_name;
                    EXPECT_LT(angle, 120.0) << pAtom->m_name;
                }
        }
        EXPECT_GE(LeastSeparation(fragment), 1.0);
    }
}

namespace {
// The dihedral O=C-X-R of every secondary amide and ester, in rings too: a
// carbonyl carbon singly bonded to a nitrogen with one hydrogen or to an
// oxygen, and that atom's other heavy neighbour.
std::vector<double> AmideAndEsterDihedrals(const CFragment& fragment)
{
    std::vector<double> dihedrals;
    for (const auto& pLink : fragment.m_links) {
        for (CCenter* pCarbon : {pLink->AtomA(), pLink->AtomB()}) {
            CCenter* pHetero = pLink->OtherAtom(pCarbon);
            if (pLink->m_bondType != CLink::kSingle || pCarbon->m_element != 6 ||
                (pHetero->m_element != 7 && pHetero->m_element != 8))
                continue;
            std::vector<CCenter*> around;
            pCarbon->GetNeighbors(around);
            const CCenter* pOxygen = nullptr;
            for (CCenter* p : around) {
                const CLink* pBond = CSmiles::LinkBetween(pCarbon, p);
                if (p->m_element == 8 && pBond->m_bondType == CLink::kDouble)
                    pOxygen = p;
            }
            std::vector<CCenter*> beyond;
            pHetero->GetNeighbors(beyond);
            const CCenter* pSubstituent = nullptr;
            int hydrogens = 0;
            for (CCenter* p : beyond) {
                if (p == pCarbon)
                    continue;
                if (p->m_element == 1)
                    ++hydrogens;
                else
                    pSubstituent = p;
            }
            const bool amide = pHetero->m_element == 7 && beyond.size() == 3 && hydrogens == 1;
            const bool ester = pHetero->m_element == 8 && beyond.size() == 2 && hydrogens == 0;
            double dihedral = 0.0;
            if (pOxygen && pSubstituent && (amide || ester) &&
                DihedralValue(pOxygen, pCarbon, pHetero, pSubstituent, &dihedral) == 1)
                dihedrals.push_back(dihedral);
        }
    }
    return dihedrals;
}
} // namespace

// Secondary amides and esters are found in the Z form (the carbonyl oxygen
// and the substituent of N or O on one side, as in a peptide bond), and are
// placed so from a text, when a molecule's coordinates are made again and
// when a drawing is turned to 3-D.  Imatinib's anilide came out E.  In a
// small ring (a lactam, a lactone) the ring holds the group E.
TEST(CSmilesPlacement, AcyclicAmidesAndEstersArePlacedZOnEveryPath)
{
    struct Case
    {
        const char* text;
        size_t groups;
        bool inRing = false;
    };
    const Case cases[] = {
        {"Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1", 1},
        {"CC(=O)NC", 1},
        {"O=CNC", 1},
        {"CC(=O)OC", 1},
        {"CC(=O)Nc1ccccc1", 1},
        {"O=C(Nc1ccccc1)Nc1ccccc1", 2},
        {"COC(=O)OC", 2},
        {"CC(C)(C)OC(=O)N[C@@H](Cc1ccccc1)C(=O)OC", 3},
        {"CC(=O)N[C@@H](C)C(=O)N[C@@H](C)C(=O)NC", 3},
        // crowded: turning the amide bond would part the bulky ends best
        {"CC(C)(C)C(C)(C)CC(=O)Nc1c(C)cccc1C", 1},
        {"c1ccccc1C(C)(C)CC(=O)NC(C(C)(C)C)C(C)(C)C", 1},
        {"O=C(c1ccccc1C(C)(C)C)NC(c1ccccc1)(c1ccccc1)c1ccccc1", 1},
        {"O=C1CCCCN1", 1, true},
        {"O=C1CCCO1", 1, true},
    };
    for (const Case& c : cases) {
        for (const Path path : {Path::Text, Path::Again, Path::Drawing}) {
            SCOPED_TRACE(std::string(c.text) + " path " + std::to_string(static_cast<int>(path)));
            CFragment fragment;
            ASSERT_NO_FATAL_FAILURE(PlaceAlong(fragment, c.text, path));
            const std::vector<double> dihedrals = AmideAndEsterDihedrals(fragment);
            EXPECT_EQ(dihedrals.size(), c.groups);
            for (const double dihedral : dihedrals)
                EXPECT_EQ(std::fabs(dihedral) < 30.0, !c.inRing) << dihedral;
            EXPECT_GE(LeastSeparation(fragment), 1.0);
        }
    }
}

// A double bond in a ring of fewer than eight atoms is cis: marks that put
// the ring's bonds at it trans cannot be kept, and the reader says so once,
// naming the bond.  Marks the ring can hold, and trans marks in larger
// rings, read without a word.
TEST(CSmilesPlacement, TransMarksInSmallRingsAreNamedAsNotKept)
{
    const std::string tail =
        " cannot be kept: they ask for it trans in a ring of fewer than eight atoms, where it is "
        "cis.\r\n";
    struct Case
    {
        const char* text;
        std::string error;
    };
    const Case cases[] = {
        {"C1/C=C/C1", "*ERROR* The marks of the double bond C2=C3" + tail},
        {"C1C/C=C/C1", "*ERROR* The marks of the double bond C3=C4" + tail},
        {"C1CC/C=C/C1", "*ERROR* The marks of the double bond C4=C5" + tail},
        {"F/C1=C\\CCCC1", "*ERROR* The marks of the double bond C1=C2" + tail},
        {"C1CC/C=C\\C1", ""},
        {"F/C1=C/CCCC1", ""},
        {"C1CCC/C=C/CC1", ""},
        // a ring double bond between two marked exocyclic ones: its marks are
        // theirs, however they fall across it, in any order and spelling
        {"C/C=C/C1=C(/C=C/C)CCC1", ""},
        {"C/C=C/C1=C(CCC1)/C=C/C", ""},
        {"C1(=C(Cl)/C(=C\\C)CCC1)/C=C/C", ""},
        {"ClC1/C(CCCC=1/C=C/C)=C\\C", ""},
        // one mark of its own is still read with the other
        {"C/C=C/C1=C\\CCCC1", "*ERROR* The marks of the double bond C4=C5" + tail},
        // marks shared only with double bonds of small rings are the ring's
        {"C/1=C/C=C/C=C/C1",
         "*ERROR* The marks of the double bond C3=C4" + tail +
             "*ERROR* The marks of the double bond C5=C6" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        CSmilesReader reader;
        EXPECT_EQ(reader.ReadSmiles(fragment, c.text), 0);
        EXPECT_EQ(reader.m_error, c.error);
    }
}

TEST(CSmilesCrowding, UncrowdedAndTinyMoleculesStayWhereTheyAre)
{
    for (const std::string text : {"CCO", "c1ccccc1", "[C].[C]", "F/C=C/F"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        std::vector<Vec> placed;
        for (const auto& pAtom : fragment.m_atoms)
            placed.push_back(PositionOf(*pAtom));
        CSmiles::TurnCrowdedSegments(fragment);
        for (size_t i = 0; i < placed.size(); ++i)
            EXPECT_EQ(PositionOf(*fragment.m_atoms[i]), placed[i]) << i;
    }
}

TEST(CSmilesConvertTo3D, DrawnDoubleBondGeometryIsKept)
{
    // 2-butene and but-2-enoic acid drawn flat, cis and trans.
    struct Case
    {
        bool cis;
        bool acid;
    };
    for (const Case c :
         {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.cis) + std::to_string(c.acid));
        CFragment fragment;
        CCenter* pA = fragment.AddAtom(6, 0, 0, -0.65, 0.0, 0.0);
        CCenter* pB = fragment.AddAtom(6, 0, 0, 0.65, 0.0, 0.0);
        CCenter* pEndA = fragment.AddAtom(6, 0, 0, -1.4, 1.3, 0.0);
        CCenter* pEndB = fragment.AddAtom(6, 0, 0, 1.4, c.cis ? 1.3 : -1.3, 0.0);
        fragment.AddLink(pA, pB, 2);
        fragment.AddLink(pA, pEndA, 1);
        fragment.AddLink(pB, pEndB, 1);
        if (c.acid) {
            fragment.AddLink(pEndB, fragment.AddAtom(8, 0, 0, 2.8, c.cis ? 1.3 : -1.3, 0.0), 2);
            fragment.AddLink(pEndB, fragment.AddAtom(8, 0, 0, 0.7, c.cis ? 2.6 : -2.6, 0.0), 1);
        }
        ConvertDrawing(fragment);
        double dihedral = 0.0;
        ASSERT_EQ(DihedralValue(pEndA, pA, pB, pEndB, &dihedral), 1);
        if (c.cis)
            EXPECT_LT(std::fabs(dihedral), 30.0);
        else
            EXPECT_GT(std::fabs(dihedral), 150.0);
    }
}

TEST(CSmilesConvertTo3D, CentreWithAnImpliedHydrogenKeepsItsHandedness)
{
    // L-alanine drawn flat without hydrogens, the methyl wedged or hashed on
    // either side; the handedness is compared with the placement of its
    // SMILES.
    CFragment reference;
    ReadInto(reference, "N[C@@H](C)C(=O)O");
    const bool lPositive = HeavyNeighbourVolume(*reference.m_atoms[1]) > 0.0;
    struct Case
    {
        double side; // 1: amino group on the left
        int wedge;
        bool isL;
    };
    const Case cases[] = {{1.0, CLink::kStereoDown, true},
                          {1.0, CLink::kStereoUp, false},
                          {-1.0, CLink::kStereoUp, true},
                          {-1.0, CLink::kStereoDown, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.wedge));
        CFragment fragment;
        CCenter* pN = fragment.AddAtom(7, 0, 0, -1.3 * c.side, 0.75, 0.0);
        CCenter* pAlpha = fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
        CCenter* pMethyl = fragment.AddAtom(6, 0, 0, 0.0, -1.5, 0.0);
        CCenter* pCarboxyl = fragment.AddAtom(6, 0, 0, 1.3 * c.side, 0.75, 0.0);
        fragment.AddLink(pN, pAlpha, 1);
        fragment.AddLink(pAlpha, pMethyl, 1)->m_stereo = c.wedge;
        fragment.AddLink(pAlpha, pCarboxyl, 1);
        fragment.AddLink(pCarboxyl, fragment.AddAtom(8, 0, 0, 2.6 * c.side, 0.0, 0.0), 2);
        fragment.AddLink(pCarboxyl, fragment.AddAtom(8, 0, 0, 1.3 * c.side, 2.25, 0.0), 1);
        ConvertDrawing(fragment);
        // The same neighbour order as the SMILES: N, methyl, carboxyl.
        const double volume = HeavyNeighbourVolume(*pAlpha);
        ASSERT_NE(volume, 0.0);
        EXPECT_EQ(volume > 0.0, c.isL == lPositive);
    }
}

// A double bond of a ring of eight atoms or more takes its marked sense (in
// a smaller ring it stays cis whatever its marks); the ring is closed again
// with every bond at its length and no atoms on top of each other.
TEST(CSmilesPlacement, LargeRingDoubleBondTakesItsMarkedSenseAndStaysClosed)
{
    struct Case
    {
        std::string text;
        bool trans;
    };
    const Case cases[] = {
        {"C1CCC/C=C/CC1", true},         {"C1CCC/C=C\\CC1", false},
        {"C/1=C/CCCCCC1", false},        {"C/1=C\\CCCCCC1", true},
        {"C1CCCCC/C=C/CCCC1", true},     {"C1CCCCC/C=C\\CCCC1", false},
        {"C1CCCCCCC/C=C/CCCCCC1", true}, {"C1CCCC/C=C/CCC1", true},
        {"O[C@@H]1CCC/C=C/CCC1", true},  {"C1CC/C=C/CC1", false},
        // the double bond is the ring closure, its order on either digit or both
        {"C1\\CCCCCC/C=1", false},      {"C1/CCCCCC/C=1", true},
        {"C=1\\CCCCCCC\\C1", true},     {"C=1\\CCCCCC/C=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        const CLink* pDouble = nullptr;
        for (const auto& pLink : fragment.m_links)
            if (pLink->m_bondType == CLink::kDouble)
                pDouble = pLink.get();
        ASSERT_TRUE(pDouble);
        auto carbonBeside = [](const CCenter* pAtom, const CCenter* pOther) {
            std::vector<CCenter*> neighbours;
            pAtom->GetNeighbors(neighbours);
            for (const CCenter* p : neighbours)
                if (p != pOther && p->m_element == 6)
                    return p;
            return static_cast<const CCenter*>(nullptr);
        };
        const CCenter* pA = pDouble->AtomA();
        const CCenter* pB = pDouble->AtomB();
        const CCenter* pD = carbonBeside(pA, pB);
        const CCenter* pE = carbonBeside(pB, pA);
        ASSERT_TRUE(pD && pE);
        double dihedral = 0.0;
        ASSERT_EQ(DihedralValue(pD, pA, pB, pE, &dihedral), 1);
        EXPECT_EQ(std::fabs(dihedral) > 90.0, c.trans) << dihedral;
        for (const auto& pLink : fragment.m_links) {
            const CCenter& a = *pLink->AtomA();
            const CCenter& b = *pLink->AtomB();
            const double wanted = EstimateBondLength(a.m_element, a.m_hybrid, b.m_element,
                                                     b.m_hybrid, pLink->m_bondType);
            EXPECT_NEAR(Distance(a, b), wanted, 0.25);
        }
        EXPECT_GE(LeastSeparation(fragment), 1.0);
    }
}

// A large ring of many trans double bonds: each takes its marked sense (no
// bond of the ring is turned about, each is flipped), and the relaxation,
// which keeps in view only the pairs that can come close, closes the ring
// again with every bond at its length and no atoms on top of each other.
TEST(CSmilesPlacement, MacrocycleOfTransDoubleBondsIsClosedWithEveryBondTrans)
{
    for (const int units : {6, 12}) {
        std::string text = "C1";
        for (int i = 0; i < units; ++i)
            text += "/C=C/C";
        text += "1";
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        int doubles = 0;
        for (const auto& pLink : fragment.m_links) {
            const CCenter* pA = pLink->AtomA();
            const CCenter* pB = pLink->AtomB();
            const double wanted = EstimateBondLength(pA->m_element, pA->m_hybrid, pB->m_element,
                                                     pB->m_hybrid, pLink->m_bondType);
            EXPECT_NEAR(Distance(*pA, *pB), wanted, 0.25);
            if (pLink->m_bondType != CLink::kDouble)
                continue;
            ++doubles;
            const CCenter* ends[2] = {nullptr, nullptr};
            for (int side = 0; side < 2; ++side) {
                const CCenter* pAt = side == 0 ? pA : pB;
                std::vector<CCenter*> neighbours;
                pAt->GetNeighbors(neighbours);
                for (const CCenter* p : neighbours)
                    if (p->m_element == 6 && p != pA && p != pB)
                        ends[side] = p;
            }
            ASSERT_TRUE(ends[0] && ends[1]);
            double dihedral = 0.0;
            ASSERT_EQ(DihedralValue(ends[0], pA, pB, ends[1], &dihedral), 1);
            EXPECT_GT(std::fabs(dihedral), 90.0) << pA->m_name << "=" << pB->m_name;
        }
        EXPECT_EQ(doubles, units);
        EXPECT_GE(LeastSeparation(fragment), 1.0);
    }
}

// A ring too large for a template is laid atom by atom and closed again,
// from a text and from a flat drawing alike: no bond left far from its
// length (laid as a chain, the last one spans the whole ring) and no atoms on
// top of each other.
TEST(CSmilesPlacement, LargeRingsAreClosed)
{
    auto expectClosed = [](const CFragment& fragment) {
        for (const auto& pLink : fragment.m_links) {
            const CCenter& a = *pLink->AtomA();
            const CCenter& b = *pLink->AtomB();
            EXPECT_NEAR(Distance(a, b),
                        EstimateBondLength(a.m_element, a.m_hybrid, b.m_element, b.m_hybrid,
                                           pLink->m_bondType),
                        0.6);
        }
        EXPECT_GE(LeastSeparation(fragment), 1.0);
    };
    for (const char* text :
         {"O=C1CCCCCCCCCCCCCCO1", "C[C@H]1CCCCCCCCCCC(=O)O1", "C1CCC2CCCCCCCCC2CC1"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        expectClosed(fragment);
    }
    for (const int size : {10, 14}) {
        SCOPED_TRACE(size);
        CFragment fragment;
        for (int i = 0; i < size; ++i) {
            const double angle = 2.0 * 3.14159265358979 * i / size;
            fragment.AddAtom(i == 0 ? 8 : 6, 0, 0, 3.0 * std::cos(angle), 3.0 * std::sin(angle),
                             0.0);
        }
        for (int i = 0; i < size; ++i)
            fragment.AddLinkByIndex(i, (i + 1) % size, CLink::kSingle);
        ConvertDrawing(fragment);
        expectClosed(fragment);
    }
}

// Ring systems whose rings share more than one bond (cages, bridged rings),
// spiro centres, fused systems and rings too large for a template: laid
// one ring after another onto the bonds already placed, a cage put two
// atoms on one spot, the second ring at a spiro atom closed onto a hydrogen
// of the first, and a large ring was left with its last bond across the
// ring.  Every bond has its length (so every ring is closed), no two atoms
// are closer than 0.7 A, and none that are neither bonded nor bonded to one
// same atom closer than 1 A.  The ring templates are rings of carbons, so a
// bond of another element in a ring keeps a carbon's length: such bonds may
// be a little further off.
TEST(CSmilesPlacement, RingSystemsAreClosedWithBondLengthsAndNoAtomsOnEachOther)
{
    const char* const systems[] = {
        // bridged rings and cages
        "C1CC2CCC1C2",
        "C1CC2CC1C=C2",
        "C1CC2CCC1O2",
        "C1CC2CCC1CC2",
        "C1CN2CCC1CC2",
        "C12CC(C1)C2",
        "C1C2CC3CC1CC(C2)C3",
        "OC1C2CC3CC1CC(C2)C3",
        "NC12CC3CC(CC(C3)C1)C2",
        "O=C1C2CC3CC1CC(C2)C3",
        "C12C3C4C1C5C2C3C45",
        "C1CC2CC3CCC1C3C2",
        "CC1(C)[C@@H]2CC[C@@]1(C)C(=O)C2",
        "O[C@H]1C[C@@H]2CC[C@H]1C2",
        "CN1[C@H]2CC[C@@H]1[C@H]([C@H](C2)OC(=O)c1ccccc1)C(=O)OC",
        // rings of three atoms, centres inverted at a fusion
        "[C@H]1(F)CC1",
        "C[C@@H]1C[C@H]1C",
        "F[C@H]1C[C@@H]1F",
        "[C@@H]12CCCC[C@@H]1CCCC2",
        // spiro centres
        "C1CC11CCCC1",
        "C1CC2(C1)CC2",
        "C1CCC2(CC1)CCCCC2",
        "C1C[C@]2(CC1)CCCO2",
        "C1CCC2(C1)OCCO2",
        "c1ccc2c(c1)C1(CCCC1)c1ccccc21",
        // fused rings, substituents at the fusion atoms
        "C[C@]12CCC[C@@H]1CCC2",
        "C[C@@]12CCCC[C@H]1CCCC2",
        "C[C@]12CC[C@H]3[C@@H](CC=C4C[C@@H](O)CC[C@]34C)[C@@H]1CC[C@@H]2O",
        "C1CC2CCC3CCCC4CCC1C2C34",
        "c1ccc2c(c1)CCC2",
        "c1ccc2cc3ccccc3cc2c1",
        // rings too large for a template
        "C1CCCCCCCCCCCCCCCCC1",
        "C1CCCCCCCCCCCCCCCCCCCCCCCCCCCCC1",
        "O=C1CCCCCCCCCCCCCCO1",
        "C[C@H]1CCCCCCCCCCC(=O)O1",
        "C[C@@H]1CCCCCCCCC[C@H](C)CCCCC1",
        "O=C1CCCCCCCCCCCN1",
    };
    for (const char* text : systems) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        for (const auto& pLink : fragment.m_links) {
            const CCenter& a = *pLink->AtomA();
            const CCenter& b = *pLink->AtomB();
            const bool carbons = a.m_element == 6 && b.m_element == 6;
            EXPECT_NEAR(Distance(a, b),
                        EstimateBondLength(a.m_element, a.m_hybrid, b.m_element, b.m_hybrid,
                                           pLink->m_bondType),
                        carbons || a.m_element == 1 || b.m_element == 1 ? 0.1 : 0.2)
                << a.m_element << " " << b.m_element;
        }
        const auto& atoms = fragment.m_atoms;
        for (size_t i = 0; i < atoms.size(); ++i)
            for (size_t k = i + 1; k < atoms.size(); ++k)
                EXPECT_GE(Distance(*atoms[i], *atoms[k]), 0.7) << i << " " << k;
        EXPECT_GE(LeastSeparation(fragment), 1.0);
    }
}

// Drawings of bridged rings whose bridgeheads come out of the first placement
// some the drawn way round and some not.  Turning a bridgehead on its own
// through the plane of its ring neighbours breaks its cage: the cage is laid
// again with every bridgehead's sense, or, where the drawing gives the two
// bridgeheads of a bicycle configurations no cage has together, laid whole
// and the bridgehead it leaves the other way round named.  Either way every
// bond keeps its length and no angle opens nearly straight.
TEST(CSmilesConvertTo3D, BridgeheadsTurnWithTheirCage)
{
    struct Atom
    {
        int element;
        double x;
        double y;
    };
    struct Bond
    {
        size_t a;
        size_t b;
        int stereo; // molfile code: 1 wedge, 6 hashed wedge
    };
    struct Case
    {
        const char* name;
        std::vector<Atom> atoms;
        std::vector<Bond> bonds;
        bool counted; // hydrogens counted on the atoms
        const char* error;
    };
    const std::vector<Atom> diazabicyclooctanes = {
        {6, 1.3144, -1.3482},  {6, 0.0143, -0.6000},  {7, 1.2628, -0.5264},  {6, 2.6124, -0.5963},
        {6, 1.3102, 1.6518},   {6, -2.5859, 0.8964},  {7, -1.3353, -0.5300}, {6, 2.6103, 0.9037},
        {7, 1.2609, 0.8299},   {7, -1.3372, 0.8263},  {6, 0.0164, -2.1000},  {6, -1.2879, 1.6482},
        {6, -1.2837, -1.3518}, {6, -2.5838, -0.6036}, {6, 0.0122, 0.9000}};
    const std::vector<Bond> diazabicyclooctaneBonds = {
        {10, 1, 0}, {0, 3, 6},  {1, 14, 0}, {14, 11, 0}, {12, 1, 0}, {11, 5, 6},
        {7, 3, 0},  {12, 6, 0}, {9, 6, 0},  {0, 1, 0},   {4, 7, 6},  {12, 13, 6},
        {2, 0, 0},  {2, 8, 0},  {5, 13, 0}, {4, 14, 0},  {11, 9, 0}, {8, 4, 0}};
    const std::vector<Atom> norbornane = {
        {7, 1.3034, -1.9852}, {6, 0.2580, -0.9095}, {6, -1.2267, -1.1229}, {6, -2.5534, -0.4228},
        {6, -2.2975, 1.0552}, {6, -0.8128, 1.2686}, {6, -0.1510, -0.0775}, {6, 0.5139, 0.5685},
        {6, 1.8600, 1.2303},  {8, 3.1062, 0.3954}};
    const std::vector<Bond> norbornaneBonds = {{1, 0, 1}, {1, 2, 0}, {2, 3, 1}, {3, 4, 0},
                                               {5, 4, 6}, {5, 6, 0}, {5, 7, 0}, {7, 8, 1},
                                               {8, 9, 0}, {7, 1, 0}, {6, 2, 0}};
    const Case cases[] = {
        {"two diazabicyclooctanes on one bond", diazabicyclooctanes, diazabicyclooctaneBonds, true,
         ""},
        {"the same without hydrogens", diazabicyclooctanes, diazabicyclooctaneBonds, false, ""},
        {"a norbornane whose bridgeheads no cage has together", norbornane, norbornaneBonds, true,
         "*ERROR* The placement cannot give C5 the configuration its wedges show.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFragment fragment;
        std::vector<CCenter*> atoms;
        for (const Atom& atom : c.atoms)
            atoms.push_back(fragment.AddAtom(atom.element, 0, 0, atom.x, atom.y, 0.0));
        for (const Bond& bond : c.bonds)
            fragment.AddLink(atoms[bond.a], atoms[bond.b], 1)->m_stereo =
                bond.stereo == 1   ? CLink::kStereoUp
                : bond.stereo == 6 ? CLink::kStereoDown
                                   : 0;
        // the hydrogens a molfile's reader counts, or none (a CDX or sketch
        // import: its hydrogens are grown after the conversion)
        for (CCenter* pAtom : atoms) {
            std::vector<CCenter*> neighbours;
            pAtom->GetNeighbors(neighbours);
            const int valence = pAtom->m_element == 6 ? 4 : pAtom->m_element == 7 ? 3 : 2;
            pAtom->m_hydrogenCount = c.counted ? valence - static_cast<int>(neighbours.size()) : 0;
        }
        CSmilesReader reader;
        reader.ConvertDrawing(fragment);
        EXPECT_EQ(reader.m_error, c.error);
        for (const auto& pLink : fragment.m_links) {
            const CCenter& a = *pLink->AtomA();
            const CCenter& b = *pLink->AtomB();
            if (a.m_element != 1 && b.m_element != 1)
                EXPECT_NEAR(Distance(a, b), 1.5, 0.1) << a.m_name << "-" << b.m_name;
        }
        for (CCenter* pAtom : atoms) {
            std::vector<CCenter*> heavy;
            pAtom->GetNeighbors(heavy);
            heavy.erase(std::remove_if(heavy.begin(), heavy.end(),
                                       [](const CCenter* p) { return p->m_element == 1; }),
                        heavy.end());
            for (size_t i = 0; i < heavy.size(); ++i)
                for (size_t k = i + 1; k < heavy.size(); ++k)
                    EXPECT_LT(AngleAt(*heavy[i], *pAtom, *heavy[k]), 150.0) << pAtom->m_name;
        }
    }
}

// Ring fusion centres of androstanediols end tetrahedral whichever atom the
// text begins at: a methyl laid before the rings of its centre, or a centre
// beside one turned to its mark through the plane of its ring neighbours,
// once left two bonds of a centre a few degrees or some seventy apart.
TEST(CSmilesPlacement, RingFusionCentresEndTetrahedral)
{
    const char* const spellings[] = {
        "C[C@]12[C@H](C[C@@H](O)CC2)CC[C@H]2[C@@H]3CC[C@H](O)[C@]3(CC[C@H]12)C",
        "C[C@@]12[C@@H](O)CC[C@H]1[C@H]1[C@@H]([C@@]3([C@@H](CC1)C[C@@H](O)CC3)C)CC2",
        "[C@@H]12[C@](C)(CC[C@H](C1)O)[C@H]1CC[C@@]3([C@@H](CC[C@H]3[C@@H]1CC2)O)C",
        "C1[C@@H]2[C@]3(CC[C@@H](C[C@@H]3CC[C@H]2[C@H]2[C@@](C)([C@H](CC2)O)C1)O)C",
        "[C@@H]12CC[C@H]3C[C@@H](O)CC[C@]3(C)[C@H]1CC[C@]1(C)[C@@H](O)CC[C@@H]21",
    };
    for (const char* text : spellings) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        for (const auto& pAtom : fragment.m_atoms) {
            std::vector<CCenter*> neighbours;
            pAtom->GetNeighbors(neighbours);
            if (pAtom->m_element != 6 || neighbours.size() != 4)
                continue;
            for (size_t x = 0; x < 4; ++x)
                for (size_t y = x + 1; y < 4; ++y) {
                    const double angle = AngleAt(*neighbours[x], *pAtom, *neighbours[y]);
                    EXPECT_GT(angle, 80.0) << pAtom->m_serial;
                    EXPECT_LT(angle, 135.0) << pAtom->m_serial;
                }
        }
    }
}

namespace {

// The least volume any three unit bonds of the carbon of four neighbours
// span about it, turned its way, as a share of a regular centre's: below 0
// the carbon stands outside the tetrahedron of its neighbours.
double LeastFaceShare(const CCenter& centre)
{
    std::vector<CCenter*> neighbours;
    centre.GetNeighbors(neighbours);
    std::array<Vec, 4> arms;
    for (size_t i = 0; i < 4; ++i) {
        const Vec p = PositionOf(*neighbours[i]);
        const Vec c = PositionOf(centre);
        const double length = Distance(*neighbours[i], centre);
        arms[i] = {(p[0] - c[0]) / length, (p[1] - c[1]) / length, (p[2] - c[2]) / length};
    }
    auto volume = [&arms](size_t a, size_t b, size_t c) {
        const Vec& u = arms[a];
        const Vec& v = arms[b];
        const Vec& w = arms[c];
        return u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) +
               u[2] * (v[0] * w[1] - v[1] * w[0]);
    };
    const std::array<double, 4> faces = {volume(0, 1, 2), volume(0, 2, 3), volume(0, 3, 1),
                                         volume(1, 3, 2)};
    const double sign = faces[0] + faces[1] + faces[2] + faces[3] > 0.0 ? 1.0 : -1.0;
    double least = 1.0;
    for (const double face : faces)
        least = std::min(least, sign * face / 0.7698);
    return least;
}

// Whether the two neighbours of an atom lie on a ring of three or four
// atoms with it, where its angle between them is small by nature.
bool InSmallRingWith(const CCenter& a, const CCenter& centre, const CCenter& b)
{
    if (a.IsBondedTo(&b))
        return true;
    std::vector<CCenter*> around;
    a.GetNeighbors(around);
    return std::any_of(around.begin(), around.end(),
                       [&](const CCenter* p) { return p != &centre && p->IsBondedTo(&b); });
}

} // namespace

// A ring-fusion centre placed the wrong way round and turned to its mark
// through the plane of its ring neighbours keeps its own bonds but bends the
// rings at those neighbours: an epoxide carbon left outside the tetrahedron
// of its neighbours, a spiro centre's ring angle squashed to 90 degrees with
// a hydrogen beside it in contact.  Its ring system is laid again with every
// centre's sense, on every path: SMILES texts, and drawings with their
// hydrogens counted or none drawn (a CDX or sketch import).
TEST(CSmilesPlacement, TurnedFusionCentresLeaveTheirRingsSound)
{
    const char* const texts[] = {
        "[C@H]12OCOC[C@H]1OC[C@@H]1[C@H]2O1",
        "C1C[C@@H]2[C@@H](O2)[C@H]3OCCO[C@H]13",
        // bis-acetal epoxides and a spiro dithiole as they were placed crowded
        "[C@H]12O[C@@H]([C@H]3[C@@H]([C@@H]1OC(OC2)c1ccccc1)O3)O[C@@H]1[C@H]2[C@H](O2)[C@H]2"
        "[C@H](O1)COC(c1ccccc1)O2",
        "CCOC(=O)C1=C(C(=O)OCC)SC2(S1)C(C(=O)OCC)=C(C(=O)OCC)S[C@@H]1[C@@H]2C2=C(C=CC(C)=C2)"
        "N(C)C1(C)C",
    };
    auto judge = [](const CFragment& fragment) {
        EXPECT_GE(CSmiles::WorstContact(fragment), 1.0);
        for (const auto& pAtom : fragment.m_atoms) {
            std::vector<CCenter*> neighbours;
            pAtom->GetNeighbors(neighbours);
            if (pAtom->m_element != 6 || pAtom->m_hybrid != 4)
                continue;
            if (neighbours.size() == 4)
                EXPECT_GT(LeastFaceShare(*pAtom), 0.3) << pAtom->m_name;
            for (size_t x = 0; x < neighbours.size(); ++x)
                for (size_t y = x + 1; y < neighbours.size(); ++y)
                    if (!InSmallRingWith(*neighbours[x], *pAtom, *neighbours[y])) {
                        const double angle = AngleAt(*neighbours[x], *pAtom, *neighbours[y]);
                        EXPECT_NEAR(angle, 109.5, 20.0) << pAtom->m_name;
                    }
        }
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        judge(fragment);
    }
    // the first epoxide drawn with its wedges
    struct Atom
    {
        int element;
        double x;
        double y;
    };
    const Atom drawn[] = {{8, -2.9734, 0.3214},  {6, 2.4239, -0.0237},  {6, -1.8665, 1.3337},
                          {8, 2.7472, -1.4884},  {6, -2.6501, -1.1434}, {6, -0.4363, 0.8812},
                          {8, 0.6706, 1.8935},   {6, 2.1007, 1.4411},   {6, 1.3170, -1.0360},
                          {8, -1.2200, -1.5958}, {6, -0.1131, -0.5835}};
    const std::array<int, 3> bonds[] = {{4, 0, 0},  {0, 2, 0}, {5, 2, 1}, {5, 10, 0}, {10, 9, 1},
                                        {10, 8, 0}, {8, 3, 1}, {3, 1, 0}, {1, 7, 1},  {7, 6, 0},
                                        {9, 4, 0},  {1, 8, 0}, {6, 5, 0}};
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "hydrogens counted" : "no hydrogens drawn");
        CFragment fragment;
        std::vector<CCenter*> atoms;
        for (const Atom& atom : drawn)
            atoms.push_back(fragment.AddAtom(atom.element, 0, 0, atom.x, atom.y, 0.0));
        for (const auto& [a, b, stereo] : bonds)
            fragment.AddLink(atoms[a], atoms[b], 1)->m_stereo = stereo == 1 ? CLink::kStereoUp : 0;
        for (CCenter* pAtom : atoms) {
            std::vector<CCenter*> neighbours;
            pAtom->GetNeighbors(neighbours);
            const int valence = pAtom->m_element == 6 ? 4 : 2;
            pAtom->m_hydrogenCount = counted ? valence - static_cast<int>(neighbours.size()) : 0;
        }
        ConvertDrawing(fragment);
        judge(fragment);
    }
}

// The ring-bond test the placement steps share: a bond is a bridge exactly
// when no ring runs through it, a pair listed twice is a ring of two bonds,
// and pieces are numbered in the order their first atom comes.
TEST(CSmilesBridgeBonds, BondsNoRingRunsThrough)
{
    using Pairs = std::vector<std::pair<size_t, size_t>>;
    struct CCase
    {
        const char* name;
        std::vector<std::vector<size_t>> neighbours;
        Pairs bridges;
        std::vector<int> components;
    };
    const CCase cases[] = {
        {"chain", {{1}, {0, 2}, {1}}, {{0, 1}, {1, 2}}, {0, 0, 0}},
        {"triangle with a tail", {{1, 2}, {0, 2}, {1, 0, 3}, {2}}, {{2, 3}}, {0, 0, 0, 0}},
        {"two rings joined by a bond",
         {{1, 2}, {0, 2}, {0, 1, 3}, {2, 4, 5}, {3, 5}, {3, 4}},
         {{2, 3}},
         {0, 0, 0, 0, 0, 0}},
        {"doubly listed pair", {{1, 1}, {0, 0}}, {}, {0, 0}},
        {"two pieces and a lone atom", {{1}, {0}, {}, {4}, {3}}, {{0, 1}, {3, 4}}, {0, 0, 1, 2, 2}},
        {"nothing", {}, {}, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> components;
        EXPECT_EQ(SmilesBridgeBonds(c.neighbours, &components), c.bridges);
        EXPECT_EQ(components, c.components);
    }
}

TEST(CSmilesBridgeBonds, LongChainIsWalkedWithoutRecursion)
{
    const size_t n = 200000;
    std::vector<std::vector<size_t>> neighbours(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        neighbours[i].push_back(i + 1);
        neighbours[i + 1].push_back(i);
    }
    neighbours[0].push_back(n - 1);
    neighbours[n - 1].push_back(0);
    EXPECT_TRUE(SmilesBridgeBonds(neighbours).empty());
    neighbours[0].pop_back();
    neighbours[n - 1].pop_back();
    EXPECT_EQ(SmilesBridgeBonds(neighbours).size(), n - 1);
}

namespace {

// Whether the bond lies on a ring of five or six atoms that are all trigonal:
// such rings are laid with aromatic bond lengths whatever their written
// single and double bonds.
bool InFlatRingOfFiveOrSix(const CLink& link)
{
    for (const CEntity* pChild : link.Children()) {
        if (!pChild->IsClass(QV_CYCLE))
            continue;
        std::vector<CCenter*> atoms;
        static_cast<const CCycle*>(pChild)->GetOrderedAtoms(atoms);
        if ((atoms.size() == 5 || atoms.size() == 6) &&
            std::all_of(atoms.begin(), atoms.end(), [](const CCenter* p) { return p->m_hybrid == 3; }))
            return true;
    }
    return false;
}

bool InRing(const CLink& link)
{
    return std::any_of(link.Children().begin(), link.Children().end(),
                       [](const CEntity* p) { return p->IsClass(QV_CYCLE); });
}

double EstimateFor(const CLink& link, int bondType)
{
    const CCenter& a = *link.AtomA();
    const CCenter& b = *link.AtomB();
    return EstimateBondLength(a.m_element, a.m_hybrid, b.m_element, b.m_hybrid, bondType);
}

} // namespace

// The ring templates are rings of carbons: laid as they stand, a C-O bond
// came out 0.13 A long, a C-N bond 0.07 A, a C-S bond 0.3 A short.  Every
// ring bond to an atom other than carbon now has its estimated length, in
// rings laid alone, fused onto others (where the template is laid onto a
// bond already placed, in either direction) and with substituents.
TEST(CSmilesPlacement, HeteroatomRingBondsHaveTheirLengths)
{
    const char* const rings[] = {
        // saturated, three to eight atoms
        "C1CO1", "C1CN1", "C1CS1", "C1COC1", "C1CNC1", "C1CCOC1", "C1OCCO1", "C1CCNC1",
        "C1CCNCC1", "C1COCCN1", "C1COCCO1", "C1CCSCC1", "C1CCCNCC1", "O=C1CCCCCN1",
        "C1CCCOCCC1",
        // substituted, with centres
        "C[C@H]1O[C@@H]1C", "CN1CCOCC1", "C[C@@H]1CN(C)CCO1",
        "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O",
        // flat rings of five and six trigonal atoms
        "c1ccncc1", "c1cncnc1", "c1ccoc1", "c1ccsc1", "c1cc[nH]c1", "c1c[nH]cn1", "c1cocn1",
        "O=c1cc[nH]cc1",
        // fused onto rings already placed
        "c1ccc2[nH]ccc2c1", "c1ccc2ncccc2c1", "c1ccc2occc2c1", "c1ccc2c(c1)OCO2",
        "C1CCC2OCCCC2C1", "c1ccc2c(c1)CCN2", "O=C1CN=C(c2ccccc2)c2ccccc2N1",
    };
    for (const char* text : rings) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        for (const auto& pLink : fragment.m_links) {
            const CCenter& a = *pLink->AtomA();
            const CCenter& b = *pLink->AtomB();
            if (!InRing(*pLink) || (a.m_element == 6 && b.m_element == 6))
                continue;
            const int type = InFlatRingOfFiveOrSix(*pLink) ? CLink::kAromatic : pLink->m_bondType;
            EXPECT_NEAR(Distance(a, b), EstimateFor(*pLink, type), 0.03)
                << a.m_element << "-" << b.m_element;
        }
        EXPECT_GE(LeastSeparation(fragment), 1.0);
    }
}

namespace {

// For each exocyclic bond of an atom with two or three ring bonds, its
// smallest angle (degrees) to a ring bond of that atom; listed by atom.
struct CExocyclicAngle
{
    const CCenter* pAtom;
    size_t ringBonds;
    size_t exocyclicBonds;
    double least;
};

std::vector<CExocyclicAngle> ExocyclicAngles(const CFragment& fragment)
{
    std::vector<CExocyclicAngle> found;
    for (const auto& pAtom : fragment.m_atoms) {
        std::vector<CLink*> links;
        pAtom->GetLinks(links);
        std::vector<const CCenter*> ring;
        std::vector<const CCenter*> exo;
        for (const CLink* pLink : links)
            (InRing(*pLink) ? ring : exo).push_back(pLink->OtherAtom(pAtom.get()));
        if (ring.size() < 2 || exo.empty())
            continue;
        double least = 180.0;
        for (const CCenter* pExo : exo)
            for (const CCenter* pRing : ring)
                least = std::min(least, AngleAt(*pExo, *pAtom, *pRing));
        found.push_back({pAtom.get(), ring.size(), exo.size(), least});
    }
    return found;
}

} // namespace

// A substituent of a ring atom leaves it outside the ring: two of them on
// either side of the ring bonds' plane, about 118 degrees from the bonds of
// a ring of three atoms and near the tetrahedral angle elsewhere; one at a
// trigonal atom bisects the outside angle.  Hydrogens at atoms of rings of
// three fused onto larger rings, and at the neighbours of a fusion centre
// that was inverted to its marked configuration, sat 72 to 90 degrees from
// a ring bond.  The centres keep their labels.
TEST(CSmilesPlacement, RingSubstituentsLeaveTheRingOutside)
{
    struct CCase
    {
        const char* text;
        double least; // the smallest angle allowed at any ring atom
    };
    const CCase cases[] = {
        {"C1CC1", 112.0},
        {"CC1(C)CC1", 112.0},
        {"C[C@@H]1C[C@H]1C", 112.0},
        {"F[C@H]1C[C@@H]1F", 112.0},
        {"O=C1CC1", 112.0},
        {"CN1CC1", 112.0},
        {"C[C@H]1O[C@@H]1C", 112.0},
        {"C1CCC2CC2C1", 100.0},
        {"C[C@@]12CCCC[C@@H]1C2", 100.0},
        {"[C@@H]12CCCC[C@@H]1CCCC2", 95.0},
        {"[C@@H]12CCCC[C@H]1CCCC2", 95.0},
        {"C[C@]12CCC[C@@H]1CCC2", 95.0},
        {"C[C@]12CC[C@H]3[C@@H](CC=C4C[C@@H](O)CC[C@]34C)[C@@H]1CC[C@@H]2O", 95.0},
        {"c1ccc2c(c1)CC2", 95.0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        const std::vector<int> labels = RSLabels(fragment);
        for (const CExocyclicAngle& at : ExocyclicAngles(fragment)) {
            EXPECT_GE(at.least, c.least) << "atom " << at.pAtom->m_name;
            // Three-membered rings: neither bond of a CH2 or CR2 group
            // wider than a little past the tetrahedral-trigonal middle.
            if (at.ringBonds == 2 && at.exocyclicBonds == 2 && at.pAtom->m_hybrid == 4 &&
                c.least > 110.0)
                EXPECT_LE(at.least, 124.0) << "atom " << at.pAtom->m_name;
        }
        CFragment again;
        ReadInto(again, c.text);
        EXPECT_EQ(RSLabels(again), labels);
    }
}

// Closed shells of trigonal atoms were laid ring by ring from templates,
// which left fullerene bonds up to 5.5 A long and atoms on top of each
// other: their atoms are not flat, so the flat-atom re-lay refused them.
// Laid as shells now: every bond within 0.1 A of its estimate, no atoms
// crowded, and every atom nearly the same distance from the middle.
TEST(CSmilesPlacement, ClosedCagesAreLaidAsShells)
{
    const char* const cages[] = {
        // C60
        "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8"
        "C%10=C%10C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5"
        "C(=C81)C%10=C23",
        // the twenty-atom shell of twelve rings of five
        "C12=C3C4=C5C1=C1C6=C2C2=C7C6=C6C1=C5C1=C4C(=C32)C7=C61",
        // the saturated cages keep their laying
        "C12C3C4C5C1C1C6C2C2C3C3C4C4C5C1C1C6C2C3C41",
        "C12C3C4C1C5C2C3C45",
    };
    for (const char* text : cages) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        for (const auto& pLink : fragment.m_links)
            EXPECT_NEAR(Distance(*pLink->AtomA(), *pLink->AtomB()),
                        EstimateFor(*pLink, pLink->m_bondType), 0.1);
        EXPECT_GE(LeastSeparation(fragment), 1.0);
        Vec middle{};
        size_t carbons = 0;
        for (const auto& pAtom : fragment.m_atoms)
            if (pAtom->m_element == 6) {
                const Vec p = PositionOf(*pAtom);
                for (size_t c = 0; c < 3; ++c)
                    middle[c] += p[c];
                ++carbons;
            }
        for (double& m : middle)
            m /= static_cast<double>(carbons);
        double nearest = 1e300;
        double farthest = 0.0;
        for (const auto& pAtom : fragment.m_atoms)
            if (pAtom->m_element == 6) {
                const double r = distance3d(PositionOf(*pAtom).data(), middle.data());
                nearest = std::min(nearest, r);
                farthest = std::max(farthest, r);
            }
        EXPECT_LT(farthest - nearest, 0.3) << nearest << " " << farthest;
    }
}

// A metal holding chelate rings, on every path to a placement (a text, new
// coordinates for it, a flat drawing of it): each bond to the metal keeps its
// estimated length, and the neighbours of a centre of six stand at the
// corners of an octahedron, cis or trans.
TEST(CSmilesPlacement, MetalChelatesKeepTheirBondsAndShape)
{
    const char* const texts[] = {
        "[Cr+3]123(NCCN1)(NCCN2)NCCN3",
        "CC1=CC(C)=[O+][Co-3]23(O1)(OC(C)=CC(C)=[O+]2)OC(C)=CC(C)=[O+]3",
        "[Fe-4]123([n+]4ccccc4-c5cccc[n+]15)([n+]4ccccc4-c5cccc[n+]25)[n+]4ccccc4-c5cccc[n+]35",
        "N#C[Fe-4](C#N)(C#N)(C#N)(C#N)C#N",
        "CCN(CC)C1=[S+][Hg-2]2(S1)SC(=[S+]2)N(CC)CC",
        "[Ni-2]123Oc4ccccc4C=[N+]1CC[N+]2=Cc5ccccc5O3",
    };
    for (const char* text : texts) {
        for (const Path path : {Path::Text, Path::Again, Path::Drawing}) {
            SCOPED_TRACE(std::string(text) + " path " + std::to_string(static_cast<int>(path)));
            CFragment fragment;
            ASSERT_NO_FATAL_FAILURE(PlaceAlong(fragment, text, path));
            for (const auto& pAtom : fragment.m_atoms) {
                if (!pAtom->IsMetal())
                    continue;
                std::vector<CLink*> links;
                pAtom->GetLinks(links);
                std::vector<CCenter*> neighbours;
                for (const CLink* pLink : links) {
                    EXPECT_NEAR(Distance(*pLink->AtomA(), *pLink->AtomB()),
                                EstimateFor(*pLink, pLink->m_bondType), 0.15);
                    neighbours.push_back(pLink->OtherAtom(pAtom.get()));
                }
                if (neighbours.size() != 6)
                    continue;
                for (size_t x = 0; x < neighbours.size(); ++x)
                    for (size_t y = x + 1; y < neighbours.size(); ++y) {
                        const double angle = AngleAt(*neighbours[x], *pAtom, *neighbours[y]);
                        EXPECT_LT(std::min(std::fabs(angle - 90.0), std::fabs(angle - 180.0)), 20.0)
                            << angle;
                    }
            }
            EXPECT_GE(LeastSeparation(fragment), 1.0);
        }
    }
}
