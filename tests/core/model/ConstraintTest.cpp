/*
 * Checks how a constraint derives its class from its atoms, step count and last constructor
 * argument, how it computes position and length from its atoms, and which bytes it writes.
 * Constructing a constraint also makes it a child of its atoms, so one that lives on the stack has
 * to be taken off them before it goes. The record tests build the expected bytes field by field
 * and compare them with a memory stream.
 */
#include "core/model/Constraint.h"

#include "GraphFixture.h"
#include "RecordBytes.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CConstraintClass, ChosenFromParentsAndSteps)
{
    struct CCase
    {
        int parents;
        int steps;
        uint64_t expected;
    };
    // The number of atoms picks the kind, and a nonzero step count, negative included, picks
    // another class for it: four atoms give 0x200 with no steps and 0x4000 with -2.
    const CCase cases[] = {
        {2, 0, 0x80},   {2, 10, 0x1000}, {3, 0, 0x100},
        {3, 1, 0x2000}, {4, 0, 0x200},   {4, -2, 0x4000},
    };
    CTestGraph graph;
    CCenter* atoms[4];
    for (int i = 0; i < 4; ++i)
        atoms[i] = graph.Atom("A", 6, i, 0, 0);
    for (const CCase& c : cases) {
        CConstraint constraint("Con1", atoms[0], atoms[1], c.parents > 2 ? atoms[2] : nullptr,
                               c.parents > 3 ? atoms[3] : nullptr, 1.0, 0, 0, c.steps, 0, 0, 0);
        EXPECT_EQ(constraint.GetClass(), c.expected) << c.parents << " " << c.steps;
        EXPECT_TRUE(atoms[0]->HasChild(&constraint));
        // The constraint dies at the end of each pass while the atoms live on, so without this
        // they would keep a pointer to a dead child.
        for (CCenter* pAtom : atoms)
            pAtom->RemoveChild(&constraint);
    }
    // The last argument decides here: two atoms and no steps would otherwise give 0x80.
    CConstraint noe("N", atoms[0], atoms[1], nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0x10);
    EXPECT_EQ(noe.GetClass(), QV_NOE);
    atoms[0]->RemoveChild(&noe);
    atoms[1]->RemoveChild(&noe);
}

TEST(CConstraintGeometry, PositionAndLength)
{
    CTestGraph graph;
    CCenter* p1 = graph.Atom("1", 6, 0, 0, 0);
    CCenter* p2 = graph.Atom("2", 6, 2, 0, 0);
    CCenter* p3 = graph.Atom("3", 6, 2, 4, 0);
    CCenter* p4 = graph.Atom("4", 6, 2, 4, 6);
    auto* pDihedral =
        graph.Add(std::make_unique<CConstraint>("D", p1, p2, p3, p4, 60, 0, 0, 0, 0, 0, 0));
    auto* pAngle =
        graph.Add(std::make_unique<CConstraint>("A", p1, p2, p3, nullptr, 90, 0, 0, 0, 0, 0, 0));
    auto* pDistance = graph.Add(
        std::make_unique<CConstraint>("L", p1, p3, nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0));
    double position[3];
    // A dihedral sits halfway between its second and third atoms: (2, 0, 0) and (2, 4, 0) give (2,
    // 2, 0).
    pDihedral->GetPosition(position);
    EXPECT_EQ(position[0], 2.0);
    EXPECT_EQ(position[1], 2.0);
    EXPECT_EQ(position[2], 0.0);
    // An angle sits on its middle atom, p2.
    pAngle->GetPosition(position);
    EXPECT_EQ(position[0], 2.0);
    EXPECT_EQ(position[1], 0.0);
    // A distance sits halfway between its two atoms: (0, 0, 0) and (2, 4, 0) give (1, 2, 0), and
    // their separation is the root of 4 + 16.
    pDistance->GetPosition(position);
    EXPECT_EQ(position[0], 1.0);
    EXPECT_EQ(position[1], 2.0);

    double length = -1;
    EXPECT_TRUE(pDistance->GetLength(&length));
    EXPECT_NEAR(length, std::sqrt(20.0), 1e-12);
    // An angle has no length: the call fails but still writes 0 over the value left by the
    // distance.
    EXPECT_FALSE(pAngle->GetLength(&length));
    EXPECT_EQ(length, 0.0);
}

TEST(CConstraintRecord, DistanceRecordIsByteExactWithOptionalTail)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
    // The record refers to atoms by serial, not by pointer, so these values reappear below as
    // Ref(1, 3) and Ref(1, 7).
    pA->m_serial = 3;
    pB->m_serial = 7;
    auto* pConstraint = graph.Add(std::make_unique<CConstraint>("Con1", pA, pB, nullptr, nullptr,
                                                                1.5, 100.0, 2.5, 10, 9, 0, 0));

    CStream plain;
    ASSERT_TRUE(plain.OpenMemory());
    ASSERT_TRUE(pConstraint->Write(plain));
    CRecordBytes expected(0xBD000040);
    expected.Str("Con1").F64(1.5).F64(100.0).Ref(1, 3).Ref(1, 7).F64(2.5).I32(10).I32(9);
    EXPECT_EQ(StreamBytes(plain), expected.Bytes());

    pConstraint->SetColor(0x11223344);
    CStream coloured;
    ASSERT_TRUE(coloured.OpenMemory());
    ASSERT_TRUE(pConstraint->Write(coloured));
    // The tail is written only once a colour is set; the builder still holds the earlier fields,
    // so just the 32-bit colour and a 64-bit zero are appended.
    expected.U32(0x11223344).U64(0);
    EXPECT_EQ(StreamBytes(coloured), expected.Bytes());
}

TEST(CConstraintRecord, RecordIdByClassAndNothingForKeywordKinds)
{
    CTestGraph graph;
    CCenter* atoms[4];
    for (int i = 0; i < 4; ++i) {
        atoms[i] = graph.Atom("A", 6, i, 0, 0);
        atoms[i]->m_serial = i;
    }
    auto* pAngle = graph.Add(std::make_unique<CConstraint>("Ang", atoms[0], atoms[1], atoms[2],
                                                           nullptr, 90, 0, 0, 0, 0, 0, 0));
    CStream angle;
    ASSERT_TRUE(angle.OpenMemory());
    ASSERT_TRUE(pAngle->Write(angle));
    CRecordBytes angleBytes(0xBD000050);
    // Same field order as the distance record, with a third atom reference before the last three
    // numbers.
    angleBytes.Str("Ang").F64(90).F64(0).Ref(1, 0).Ref(1, 1).Ref(1, 2).F64(0).I32(0).I32(0);
    EXPECT_EQ(StreamBytes(angle), angleBytes.Bytes());

    auto* pDihedral = graph.Add(std::make_unique<CConstraint>("Dih", atoms[0], atoms[1], atoms[2],
                                                              atoms[3], 60, 0, 0, 5, 0, 0, 0));
    CStream dihedral;
    ASSERT_TRUE(dihedral.OpenMemory());
    ASSERT_TRUE(pDihedral->Write(dihedral));
    CRecordBytes dihedralBytes(0xBD000060);
    dihedralBytes.Str("Dih")
        .F64(60)
        .F64(0)
        .Ref(1, 0)
        .Ref(1, 1)
        .Ref(1, 2)
        .Ref(1, 3)
        .F64(0)
        .I32(5)
        .I32(0);
    EXPECT_EQ(StreamBytes(dihedral), dihedralBytes.Bytes());

    auto* pNoe = graph.Add(std::make_unique<CConstraint>("Noe", atoms[2], atoms[3], nullptr,
                                                         nullptr, 3.5, 1, 2, 0, 0, 0, 0x10));
    CStream noe;
    ASSERT_TRUE(noe.OpenMemory());
    ASSERT_TRUE(pNoe->Write(noe));
    CRecordBytes noeBytes(0xBD000400);
    // This kind has a shorter record: the 1 and 2 passed after the 3.5 and the step count are not
    // written.
    noeBytes.Str("Noe").F64(3.5).Ref(1, 2).Ref(1, 3);
    EXPECT_EQ(StreamBytes(noe), noeBytes.Bytes());

    auto* pShake = graph.Add(std::make_unique<CConstraint>("Shk", atoms[0], atoms[1], nullptr,
                                                           nullptr, 1, 0, 0, 0, 0, 0, 0x20));
    pShake->m_keyword = "SHAK";
    CStream keyword;
    ASSERT_TRUE(keyword.OpenMemory());
    // Write reports success without emitting a byte, so its result does not tell a caller that the
    // constraint was skipped.
    EXPECT_TRUE(pShake->Write(keyword));
    EXPECT_TRUE(StreamBytes(keyword).empty());
}
