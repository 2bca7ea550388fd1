/*
 * Checks how a geometry hands out entity names. NewEntityName builds a stem from the class word
 * plus a table index or a given prefix, then appends the first free number, while MakeUniqueName
 * keeps an entity's own name if it is free and otherwise falls back to those defaults. Both lean
 * on state kept in the geometry: per-class and per-element counters that start at one, and a set
 * of used names compared without regard to case. Because that state moves with each answer, the
 * order of calls in a test matters.
 */
#include "core/model/Geometry.h"

#include "GeometryFixture.h"
#include "core/model/Constraint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CGeometryNewEntityName, CountsOnPastTakenNames)
{
    CGeometry fresh;
    EXPECT_EQ(fresh.NewEntityName(QV_BOND, 0), "Bond1");
    EXPECT_EQ(fresh.NewEntityName(QV_BOND, 0), "Bond2");
    EXPECT_EQ(fresh.NewEntityName(QV_BOND, 0), "Bond3");

    // BOND2 blocks Bond2 despite its case. The counter starts at 1 and gives Bond1, then steps
    // over 2, gives Bond3 and ends at 4. Carbon goes the same way on its own element counter: C1
    // and C2 are taken, so C3 is answered and 4 is next.
    CGeometry geometry;
    CCenter* pA = AddTestAtom(geometry, "C1", 6, 0.0);
    CCenter* pB = AddTestAtom(geometry, "C2", 6, 1.5);
    geometry.AddNamedLink("BOND2", pA, pB, 1);
    EXPECT_EQ(geometry.NewEntityName(QV_BOND, 0), "Bond1");
    EXPECT_EQ(geometry.NewEntityName(QV_BOND, 0), "Bond3");
    EXPECT_EQ(geometry.m_classCounters[CGeometry::kBondCounter], 4);
    EXPECT_EQ(geometry.NewEntityName(QV_ATOM, 6), "C3");
    EXPECT_EQ(geometry.m_elementCounters[6], 4);
}

TEST(CGeometryNewEntityName, PatternByClassWord)
{
    struct Case
    {
        uint64_t classWord;
        int tableIndex;
        std::string name;
    };
    // The table index matters for residues and atoms, where it picks the stem. Atom index 112
    // falls back to Unk, the stem that a dynamic distance also gets.
    const Case cases[] = {{QV_DYNAMIC_DISTANCE, 0, "Unk1"},
                          {kConstraintMask, 0, "Con1"},
                          {QV_ANGLE_CONSTRAINT, 0, "Con1"},
                          {QV_POINT, 0, "Point1"},
                          {QV_PLANE, 0, "Plane1"},
                          {QV_TRANSITION, 0, "Trans1"},
                          {QV_RING, 0, "Ring1"},
                          {QV_META, 0, "Meta1"},
                          {QV_CYCLE, 0, "Cycle1"},
                          {QV_CFD, 0, "cfd1"},
                          {QV_CFDGROUP, 0, "cfd1"},
                          {QV_PEPTIDE, 1, "GLY1"},
                          {QV_NUCLEOTIDE, 1, "A1"},
                          {QV_ATOM, 110, "Ds1"},
                          {QV_ATOM, 112, "Unk1"}};
    // A new geometry per case keeps the counters at one, so cases that share a stem, such as the
    // two Con1 rows, cannot push each other on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGeometry geometry;
        EXPECT_EQ(geometry.NewEntityName(c.classWord, c.tableIndex), c.name);
    }
    // This overload takes the class word as two 32-bit halves, low one first. Both calls draw on
    // one cfd counter, hence cfd2 for the second.
    CGeometry geometry;
    EXPECT_EQ(geometry.NewEntityName(0, 0x1000, 0, ""), "cfd1");
    EXPECT_EQ(geometry.NewEntityName(static_cast<uint32_t>(QV_CFDGROUP), 0, 0, ""), "cfd2");
}

TEST(CGeometryNewEntityName, AttachmentPointsRestartAtOne)
{
    // With a prefix, an answer reserves nothing: R1 comes back until an atom really bears that
    // name.
    CGeometry geometry;
    EXPECT_EQ(geometry.NewEntityName(QV_SUPERCENTER, 0, "R"), "R1");
    EXPECT_EQ(geometry.NewEntityName(QV_SUPERCENTER, 0, "R"), "R1");
    AddTestAtom(geometry, "R1", 0, 0.0);
    EXPECT_EQ(geometry.NewEntityName(QV_SUPERCENTER, 0, "R"), "R2");
}

TEST(CGeometryNewEntityName, LongNamesAreCut)
{
    // The cut at 99 characters falls on the finished name, so with a prefix this long the number
    // is lost as well.
    CGeometry geometry;
    const std::string name = geometry.NewEntityName(QV_SUPERCENTER, 0, std::string(120, 'x'));
    EXPECT_EQ(name, std::string(99, 'x'));
}

TEST(CGeometryMakeUniqueName, KeepsAFreeNameAndRecordsIt)
{
    CGeometry geometry;
    CCenter* pAtom = AddTestAtom(geometry, "C7", 6, 0.0);
    EXPECT_EQ(geometry.MakeUniqueName(*pAtom), "C7");
    EXPECT_TRUE(geometry.IsNameUsed("c7"));
    EXPECT_EQ(geometry.m_elementCounters[6], 1);

    // C7 was recorded by the call above, so this atom gets a default name. The carbon counter
    // still stood at 1, as keeping a free name does not move it.
    CCenter* pClash = AddTestAtom(geometry, "C7", 6, 1.0);
    EXPECT_EQ(geometry.MakeUniqueName(*pClash), "C1");
    EXPECT_EQ(geometry.m_elementCounters[6], 2);

    // An empty name goes straight to the defaults. O1 is put into the set by hand, without an
    // atom, and is still skipped.
    CCenter* pUnnamed = AddTestAtom(geometry, "", 8, 2.0);
    geometry.m_usedNames.insert("O1");
    EXPECT_EQ(geometry.MakeUniqueName(*pUnnamed), "O2");
    EXPECT_EQ(geometry.m_elementCounters[8], 3);

    CLink* pLink = AddTestBond(geometry, pAtom, pClash);
    pLink->m_name = "";
    EXPECT_EQ(geometry.MakeUniqueName(*pLink), "Bond1");
}

// Clashing names probe the default names from the counter on, past every
// taken one (any case); the counter ends past the name answered, so the
// next clash goes on from there.
TEST(CGeometryMakeUniqueName, SkipsRunsOfTakenNumbers)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> taken;
        int element; // 0: a bond
        std::vector<std::string> expected;
        int counterAfter;
    };
    // Number 17 is in lower case, so a probe that minded case would stop at C17 instead of C41.
    std::vector<std::string> longRun;
    for (int i = 1; i <= 40; ++i)
        longRun.push_back((i == 17 ? "c" : "C") + std::to_string(i));
    std::vector<std::string> bonds;
    for (int i = 1; i <= 30; ++i)
        bonds.push_back("Bond" + std::to_string(i));
    // In the gaps row the counter passes 1 and 2 and gives C3, passes 4 and gives C5, then gives
    // C6 and rests at 7; C10 is never reached.
    const Case cases[] = {
        {"long run", longRun, 6, {"C41", "C42"}, 43},
        {"gaps", {"C1", "C2", "C4", "C10"}, 6, {"C3", "C5", "C6"}, 7},
        {"other stems do not count", {"C1", "Cl2", "C2x", "CA3"}, 6, {"C2", "C3"}, 4},
        {"bonds", bonds, 0, {"Bond31"}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CGeometry geometry;
        // The taken names go onto carbon atoms even in the bonds row, so that row also shows that
        // bonds and atoms share one set of names.
        for (size_t i = 0; i < c.taken.size(); ++i)
            AddTestAtom(geometry, c.taken[i], 6, static_cast<double>(i));
        // Counters go back to one and the set is refilled from the atoms just added, so the
        // probing below begins at number 1 with the taken names known.
        geometry.ResetNameCounters();
        geometry.RebuildNameSet();
        CCenter* pA = AddTestAtom(geometry, c.taken.front(), 6, -1.0);
        CCenter* pB = AddTestAtom(geometry, "Xx", 6, -2.0);
        for (const std::string& expected : c.expected) {
            if (c.element == 0) {
                CLink* pLink = AddTestBond(geometry, pA, pB);
                pLink->m_name = c.taken.front();
                EXPECT_EQ(geometry.MakeUniqueName(*pLink), expected);
            } else {
                CCenter* pClash = AddTestAtom(geometry, c.taken.front(), c.element, -3.0);
                EXPECT_EQ(geometry.MakeUniqueName(*pClash), expected);
            }
        }
        EXPECT_EQ(c.element == 0 ? geometry.m_classCounters[CGeometry::kBondCounter]
                                 : geometry.m_elementCounters[static_cast<size_t>(c.element)],
                  c.counterAfter);
    }
}

} // namespace
