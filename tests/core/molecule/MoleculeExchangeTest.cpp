/*
 * Writes molecules to reaction and exchange records in memory, then reads them back or inspects
 * the raw bytes. Each target of a read starts under a different path, so finding the source's path
 * there proves that it came from the record. Integers in the exchange format are big-endian, which
 * is why the display test decodes them with BigEndianAt.
 */
#include "core/molecule/Molecule.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Exchange.h"
#include "core/storage/Stream.h"
#include "util/ByteOrder.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Oxygen goes in first, so both bonds can start from index 0.
void BuildWater(CGeometry& geometry)
{
    geometry.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    geometry.AddNamedAtom("H1", 1, 1, 0, 0.96, 0.0, 0.0);
    geometry.AddNamedAtom("H2", 1, 1, 0, -0.24, 0.93, 0.0);
    geometry.AddLinkByIndex(0, 1, CLink::kSingle);
    geometry.AddLinkByIndex(0, 2, CLink::kSingle);
}

// The offset counts bytes, and four bytes must follow it; the display test asserts the total size
// before calling this.
int32_t BigEndianAt(const std::string& bytes, size_t offset)
{
    return static_cast<int32_t>(
        ReadBigEndian32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset));
}

TEST(CMoleculeExchange, EmptyMoleculeHasNoInChI)
{
    CMolecule molecule("M0001", "M0001");
    EXPECT_EQ(molecule.GetInChI(), "");
}

TEST(CMoleculeExchange, ReactionRecordCarriesThePathAsName)
{
    CMolecule molecule("Hydrolysis", "M0001");
    BuildWater(molecule.m_geometry);
    molecule.m_geometry.AddTransition(1, 0, 2, -1);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(molecule.WriteReactionRecord(stream));
    stream.Rewind();
    CMolecule back("M0002", "M0002");
    ASSERT_TRUE(back.ReadReactionRecord(stream));
    EXPECT_EQ(back.GetPath(), "Hydrolysis");
    EXPECT_EQ(back.m_geometry.m_atoms.size(), 3u);
    EXPECT_EQ(back.m_geometry.m_transitions.size(), 1u);
}

TEST(CMoleculeExchange, DisplayRecordHoldsStyleFlagsAndPath)
{
    CMolecule molecule("water", "M0001");
    molecule.m_geometry.m_displayModel = 0x10 | 0x80;
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    EXPECT_EQ(molecule.WriteExchangeDisplay(exchange), 1);
    const std::string bytes = MemoryBytes(exchange);
    // The record is a 12-byte header plus 82 bytes of data: 77 fixed ones and the five letters of
    // "water". The 77 include the path's closing zero byte.
    ASSERT_EQ(bytes.size(), 12u + 5 + 77);
    EXPECT_EQ(BigEndianAt(bytes, 4), 0);
    // The length field covers the data only, not the header.
    EXPECT_EQ(BigEndianAt(bytes, 8), 5 + 77);
    EXPECT_EQ(BigEndianAt(bytes, 12), 4); // space filling
    EXPECT_EQ(BigEndianAt(bytes, 16), 0);
    EXPECT_EQ(BigEndianAt(bytes, 20), 1);
    // The explicit length of 6 keeps the closing zero, which a plain literal would lose.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("water\0", 6));
}

TEST(CMoleculeExchange, MoleculeRecordReadsBackWithPathAndDipole)
{
    CMolecule molecule("water", "M0001");
    BuildWater(molecule.m_geometry);
    const double dipole[3] = {0.0, 1.8, 0.0};
    molecule.m_properties.SetValues("DIPOLE_VEC", 1, 3, dipole);
    CExchange exchange;
    ASSERT_TRUE(exchange.OpenMemory());
    const double v[3] = {0.0, 0.0, 0.0};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // EndRecord(3) stops the program when the declared size is wrong.
    EXPECT_EQ(molecule.WriteExchangeRecord(exchange, 1, v, identity), 1);
    EXPECT_EQ(exchange.GetSize(), molecule.GetExchangeRecordSize());

    exchange.Rewind();
    int32_t id = 0;
    int32_t length = 0;
    // The caller reads the first header and passes its id and length on. ReadExchangeGeometry then
    // updates id to that of the record it stopped at, here the end of the data.
    ASSERT_TRUE(exchange.ReadRecordHeader(id, &length));
    ASSERT_EQ(id, 3);
    CMolecule back("M0002", "M0002");
    ASSERT_TRUE(back.ReadExchangeGeometry(exchange, id, length));
    EXPECT_EQ(id, CExchange::kEndOfData);
    EXPECT_EQ(back.GetPath(), "water");
    EXPECT_EQ(back.m_geometry.m_atoms.size(), 3u);
    // The value indices count from 1, so 2 picks the y component, 1.8.
    const double* pY = back.m_properties.GetValue("DIPOLE_VEC", 1, 2);
    ASSERT_NE(pY, nullptr);
    EXPECT_EQ(*pY, 1.8);
}

} // namespace
