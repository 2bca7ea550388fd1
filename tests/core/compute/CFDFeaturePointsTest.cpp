/*
 * Checks which feature records a group derives from its label, kind and member atoms, and where
 * they are placed. The tests build small molecules by hand or from SMILES, link a group to atoms
 * through AddChild and compare the kinds and positions that ExportFeatures puts into a CCFDList.
 * The two functions that place points around an atom are also tested on their own, by distance and
 * angle, because with few neighbours the orientation is free. Groups made by AddGroup belong to
 * the geometry; local ones are detached by the test that made them.
 */
#include "core/model/CFDGroup.h"

#include "../model/GeometryFixture.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CPoint = std::array<double, 3>;

constexpr uint32_t kHbaCenter = 0x80000001;
constexpr uint32_t kDirEmpty = 0x80000080;

CPoint PositionOf(const CEntity& entity)
{
    CPoint p{};
    entity.GetPosition(p.data());
    return p;
}

CPoint Minus(const CPoint& a, const CPoint& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double Length(const CPoint& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double AngleDegrees(const CPoint& a, const CPoint& b)
{
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (Length(a) * Length(b));
    // For parallel vectors rounding can take the cosine slightly past 1, where acos returns NaN,
    // hence the clamp. Neither vector may have length zero.
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

CPoint RecordPosition(const CCFDList& list, int i)
{
    CPoint p{};
    list.GetPosition(i, p.data());
    return p;
}

CCFDGroup* AddGroup(CGeometry& geometry, const std::string& label,
                    const std::vector<CEntity*>& members, uint32_t kind = 0)
{
    // The geometry owns the group. The returned pointer stays valid when m_metas grows, since the
    // vector holds pointers and the group itself does not move.
    geometry.m_metas.push_back(std::make_unique<CCFDGroup>("cfd1", kind, label, 1));
    auto* pGroup = static_cast<CCFDGroup*>(geometry.m_metas.back().get());
    // The members are linked in the order given, which some tests use to put a hydrogen or carbon
    // ahead of the atom that counts.
    for (CEntity* pMember : members)
        pMember->AddChild(pGroup);
    return pGroup;
}

void ReadMolecule(CGeometry& geometry, const std::string& smiles)
{
    CSmilesReader reader;
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(reader.ReadSmiles(geometry, smiles), 0) << smiles;
    ASSERT_TRUE(reader.m_error.empty()) << reader.m_error;
    geometry.UpdateLinks();
}

CCenter* FirstOfElement(CGeometry& geometry, int element)
{
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element == element)
            return pAtom.get();
    // Null if the element does not occur.
    return nullptr;
}

// An atom at the origin with k carbon neighbours 1.5 A away along the
// directions given (tetrahedral or trigonal).
CCenter* AtomWithNeighbors(CGeometry& geometry, const std::vector<CPoint>& directions, size_t k)
{
    CCenter* pAtom = AddTestAtom(geometry, "X", 7, 0.0);
    // There must be at least k directions. Each is scaled to 1.5 A, so (1, 1, 1) puts the carbon
    // at 0.866 on every axis.
    for (size_t i = 0; i < k; ++i) {
        CPoint d = directions[i];
        const double length = Length(d);
        CCenter* pNeighbor = AddTestAtom(geometry, "C" + std::to_string(i + 1), 6,
                                         1.5 * d[0] / length, 1.5 * d[1] / length,
                                         1.5 * d[2] / length);
        AddTestBond(geometry, pAtom, pNeighbor);
    }
    return pAtom;
}

} // namespace

TEST(PointPlacement, PointsSitAtTheIdealAnglesOrFail)
{
    const std::vector<CPoint> tetrahedral = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    const std::vector<CPoint> trigonal = {{1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}};
    struct Case
    {
        bool tetrahedralPlacement;
        int n;
        size_t k;
        bool placed;
    };
    // The rows follow one rule: n new points and k neighbours must fit into the places available,
    // four for tetrahedral and three for trigonal. Thus n = 2 with k = 2 works in the first case
    // (4 of 4) and fails in the second (4 of 3).
    const Case cases[] = {
        {true, 1, 0, true},   {true, 1, 1, true},   {true, 1, 2, true},  {true, 1, 3, true},
        {true, 2, 0, true},   {true, 2, 1, true},   {true, 2, 2, true},  {true, 3, 0, true},
        {true, 3, 1, true},   {true, 4, 0, true},   {true, 2, 3, false}, {true, 3, 2, false},
        {true, 1, 4, false},  {true, 5, 0, false},  {false, 1, 0, true}, {false, 1, 1, true},
        {false, 1, 2, true},  {false, 2, 0, true},  {false, 2, 1, true}, {false, 3, 0, true},
        {false, 3, 1, false}, {false, 2, 2, false}, {false, 1, 3, false}, {false, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tetrahedralPlacement ? "tetrahedral" : "trigonal") +
                     " n=" + std::to_string(c.n) + " k=" + std::to_string(c.k));
        CGeometry geometry;
        const auto& directions = c.tetrahedralPlacement ? tetrahedral : trigonal;
        CCenter* pAtom = AtomWithNeighbors(geometry, c.tetrahedralPlacement && c.k == 4
                                                         ? tetrahedral
                                                         : directions,
                                           c.k);
        std::vector<CPoint> points;
        const bool placed = c.tetrahedralPlacement
                                ? PlaceTetrahedralPoints(*pAtom, c.n, 2.5, points)
                                : PlaceTrigonalPoints(*pAtom, c.n, 2.5, points);
        ASSERT_EQ(placed, c.placed);
        if (!placed)
            continue;
        ASSERT_EQ(points.size(), static_cast<size_t>(c.n));
        const double ideal = c.tetrahedralPlacement ? 109.47 : 120.0;
        std::vector<CPoint> arms;
        for (size_t i = 0; i < c.k; ++i)
            arms.push_back(directions[i]);
        for (const CPoint& point : points) {
            // The central atom is at the origin, so the point's own length is its distance from
            // the atom.
            EXPECT_NEAR(Length(point), 2.5, 1e-9);
            for (const CPoint& arm : arms)
                EXPECT_NEAR(AngleDegrees(point, arm), ideal, 1.0);
            // An accepted point becomes an arm for those after it, so the new points are also
            // checked against each other. With n = 4 and k = 0 the first has nothing to compare
            // with and the fourth is compared with three.
            arms.push_back(point);
        }
    }
}

TEST(PointPlacement, ThreeNeighboursInAPlaneGiveTheNormal)
{
    CGeometry geometry;
    CCenter* pAtom =
        AtomWithNeighbors(geometry, {{1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}}, 3);
    std::vector<CPoint> points;
    ASSERT_TRUE(PlaceTetrahedralPoints(*pAtom, 1, 2.5, points));
    // The three directions add up to zero, so there is no free side opposite the neighbours and
    // the point goes along the plane's normal. Either side is right, hence the absolute value.
    EXPECT_NEAR(std::fabs(points[0][2]), 2.5, 1e-6);
}

TEST(FeaturePoints, ALoneAromaticNitrogenPointsOutOfItsRingInThePlane)
{
    CGeometry geometry;
    ReadMolecule(geometry, "c1ccncc1");
    CCenter* pNitrogen = FirstOfElement(geometry, 7);
    ASSERT_NE(pNitrogen, nullptr);
    CCFDGroup* pGroup = AddGroup(geometry, "", {pNitrogen});
    // Has to run before the export: it sets the label from which the acceptor rule is chosen, as
    // the group starts with neither label nor kind.
    pGroup->CheckAromaticNitrogen();
    ASSERT_EQ(pGroup->m_label, "Aromatic Nitrogen");

    CCFDList list;
    pGroup->ExportFeatures(list);
    ASSERT_EQ(list.Count(), 2);
    // The export also stores the kind of the first record in the group, which began with 0.
    EXPECT_EQ(pGroup->m_kind, kHbaCenter);
    EXPECT_EQ(list.GetKind(0), kHbaCenter);
    EXPECT_EQ(list.GetKind(1), kDirEmpty);
    EXPECT_EQ(list.GetRadius(1), 2.0);
    const CPoint n = PositionOf(*pNitrogen);
    EXPECT_NEAR(Length(Minus(RecordPosition(list, 0), n)), 0.0, 1e-9);
    const CPoint out = Minus(RecordPosition(list, 1), n);
    EXPECT_NEAR(Length(out), 2.5, 1e-9);
    // In the ring plane and away from the ring centre.
    CPoint centre{};
    std::vector<CPoint> ring;
    // Hydrogens are left out. All heavy atoms of this molecule belong to the ring, so their mean
    // is the ring centre.
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element > 1)
            ring.push_back(PositionOf(*pAtom));
    for (const CPoint& p : ring)
        for (int k = 0; k < 3; ++k)
            centre[k] += p[k] / static_cast<double>(ring.size());
    const CPoint inward = Minus(centre, n);
    // 180 degrees from the inward direction means straight out of the ring.
    EXPECT_NEAR(AngleDegrees(out, inward), 180.0, 1.0);
    // The cross product of two vectors from the first ring atom is normal to the ring; a direction
    // at 90 degrees to it lies in the ring plane.
    const CPoint normal = {Minus(ring[1], ring[0])[1] * Minus(ring[2], ring[0])[2] -
                               Minus(ring[1], ring[0])[2] * Minus(ring[2], ring[0])[1],
                           Minus(ring[1], ring[0])[2] * Minus(ring[2], ring[0])[0] -
                               Minus(ring[1], ring[0])[0] * Minus(ring[2], ring[0])[2],
                           Minus(ring[1], ring[0])[0] * Minus(ring[2], ring[0])[1] -
                               Minus(ring[1], ring[0])[1] * Minus(ring[2], ring[0])[0]};
    EXPECT_NEAR(AngleDegrees(out, normal), 90.0, 1.0);
}

TEST(FeaturePoints, APlanarTertiaryAmineGetsItsDirectionAcrossThePlane)
{
    CGeometry geometry;
    CCenter* pNitrogen =
        AtomWithNeighbors(geometry, {{1, 0, 0}, {-0.5, 0.866, 0}, {-0.5, -0.866, 0}}, 3);
    CCFDGroup* pGroup = AddGroup(geometry, "Tertiary Aliphatic Amine", {pNitrogen}, 0x80040001);
    CCFDList list;
    pGroup->ExportFeatures(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetKind(0), 0x80040001u);
    EXPECT_EQ(list.GetKind(1), kDirEmpty);
    const CPoint p = RecordPosition(list, 1);
    // As the neighbours cancel out, the direction can only run along z, up or down, at the full
    // 2.5 A; x and y stay at the nitrogen's 0.
    EXPECT_NEAR(std::fabs(p[2]), 2.5, 1e-6);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 0.0, 1e-6);
}

TEST(FeaturePoints, LabelsChooseTheirRules)
{
    CGeometry geometry;
    // A tiny hand-made molecule: C0=O1, C0-O2-H3, C0-N4.
    CCenter* pC = AddTestAtom(geometry, "C", 6, 0.0);
    CCenter* pOd = AddTestAtom(geometry, "Od", 8, 0.0, 1.2);
    CCenter* pOh = AddTestAtom(geometry, "Oh", 8, 1.2, -0.6);
    CCenter* pH = AddTestAtom(geometry, "H", 1, 2.0, -0.2);
    CCenter* pN = AddTestAtom(geometry, "N", 7, -1.2, -0.6);
    AddTestBond(geometry, pC, pOd, CLink::kDouble);
    AddTestBond(geometry, pC, pOh);
    AddTestBond(geometry, pOh, pH);
    AddTestBond(geometry, pC, pN);
    struct Case
    {
        const char* label;
        std::vector<CEntity*> members;
        uint32_t groupKind;
        int records;
        uint32_t kind;     // of the first record
        CPoint position;   // of the first record
    };
    // Midpoint of the two oxygens at (0, 1.2) and (1.2, -0.6), where the acid record is expected.
    const CPoint mid = {0.6, 0.3, 0.0};
    // With no label, or as a hydrophobe or ring, the record lies at the mean of the members; for
    // the hydrophobe x is (0 - 1.2 + 2) / 3 = 0.8 / 3. "P acid" needs two oxygens and otherwise
    // gives no record. "Hydroxyl" uses the oxygen although the hydrogen is listed first, and keeps
    // a kind the group already has: 0x80000020 stays, while 0 becomes 0x80000011.
    const Case cases[] = {
        {"", {pC, pN}, 0, 1, 0, {-0.6, -0.3, 0.0}},
        {"P acid", {pOd, pOh}, 0, 1, 0x80080011, mid},
        {"P acid", {pOd, pC}, 0, 0, 0, {}},
        {"P acid", {pOh}, 0, 0, 0, {}},
        {"Hydroxyl", {pH, pOh}, 0, 1, 0x80000011, {1.2, -0.6, 0.0}},
        {"Hydroxyl", {pH, pOh}, 0x80000020, 1, 0x80000020, {1.2, -0.6, 0.0}},
        {"1H-tetrazole", {pC, pN}, 0, 1, 0x80080000, {-1.2, -0.6, 0.0}},
        {"H-Bond Acceptor", {pC, pOd}, 0, 1, kHbaCenter, {0.0, 1.2, 0.0}},
        {"Hydrophobe", {pC, pN, pH}, 0x8000FF00, 1, 0x8000FF00, {0.8 / 3, -0.8 / 3, 0.0}},
        {"Aromatic Ring", {pC, pN}, 0x80010000, 1, 0x80010000, {-0.6, -0.3, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CCFDGroup group("cfd1", c.groupKind, c.label, 1);
        for (CEntity* pMember : c.members)
            pMember->AddChild(&group);
        CCFDList list;
        group.ExportFeatures(list);
        ASSERT_EQ(list.Count(), c.records);
        // Rows that expect no record have no first record to look at.
        if (c.records > 0) {
            EXPECT_EQ(list.GetKind(0), c.kind);
            EXPECT_EQ(group.m_kind, c.kind);
            const CPoint p = RecordPosition(list, 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], c.position[k], 1e-9);
        }
        // The atoms are shared by all rows, so the local group must be detached before the next
        // row adds its own.
        for (CEntity* pMember : c.members)
            pMember->RemoveChild(&group);
    }
}

TEST(FeaturePoints, ASuppressedGroupGivesNoRecord)
{
    CGeometry geometry;
    CCenter* pO = AddTestAtom(geometry, "O", 8, 0.0);
    CCFDGroup* pGroup = AddGroup(geometry, "Hydroxyl", {pO});
    pGroup->SetSuppressed(true);
    CCFDList list;
    pGroup->ExportFeatures(list);
    EXPECT_EQ(list.Count(), 0);
    // The kind stays 0 as well, while an exported "Hydroxyl" group would have received 0x80000011.
    EXPECT_EQ(pGroup->m_kind, 0u);
}

TEST(FeaturePoints, TheTetrahedralAcceptorSkipsAHydrogenAndTakesTheEtherOxygen)
{
    CGeometry geometry;
    ReadMolecule(geometry, "COC");
    CCenter* pOxygen = FirstOfElement(geometry, 8);
    CCenter* pHydrogen = FirstOfElement(geometry, 1);
    CCenter* pCarbon = FirstOfElement(geometry, 6);
    // The oxygen is put last on purpose: taking the first member, or the first that is not a
    // hydrogen, would give the wrong position.
    CCFDGroup* pGroup = AddGroup(geometry, "", {pHydrogen, pCarbon, pOxygen});
    CCFDList list;
    // Called directly, so the result does not depend on a label. It adds the centre record alone,
    // without a direction.
    pGroup->TetrahedralAcceptorFeature(list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetKind(0), kHbaCenter);
    EXPECT_NEAR(Length(Minus(RecordPosition(list, 0), PositionOf(*pOxygen))), 0.0, 1e-9);
}

TEST(FeaturePoints, TheFragmentExportsGroupsFirstThenPlainFeatures)
{
    CGeometry geometry;
    const double at[3] = {5.0, 0.0, 0.0};
    // The plain feature is stored ahead of the group, so the order checked below comes from the
    // export and not from the order in m_metas.
    geometry.m_metas.push_back(std::make_unique<CCFD>("cfd1", 0x80080000, at, 2, 1.0, 0, 5, 5));
    CCenter* pO = AddTestAtom(geometry, "O", 8, 1.0);
    CCenter* pH = AddTestAtom(geometry, "H", 1, 2.0);
    AddTestBond(geometry, pO, pH);
    AddGroup(geometry, "Hydroxyl", {pH, pO});
    CCFDList list;
    geometry.ExportCFDs(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetKind(0), 0x80000011u);
    // The group's record lies at the oxygen's x of 1, not at the hydrogen's 2.
    EXPECT_EQ(RecordPosition(list, 0)[0], 1.0);
    EXPECT_EQ(list.GetKind(1), 0x80080000u);
    // The attribute is the 2 passed to the feature's constructor, so it survives the export.
    EXPECT_EQ(list.GetAttribute(1), 2);
}
