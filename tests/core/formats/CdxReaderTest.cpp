/*
 * Builds small CDX documents byte by byte and checks what ReadCDX makes of them. CCdxBytes
 * assembles the header, the nested objects and their properties, Read feeds the bytes to the
 * reader, and the assertions look at the atoms and links left in a CFragment. The tests go from a
 * correct pair of nodes with a bond, through the mapping of bond codes and the objects that are
 * passed over, to malformed input and what it leaves behind.
 */
#include "core/formats/CdxReader.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include "CdxBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool Read(const std::string& bytes, CFragment& fragment)
{
    CTextStream in(bytes);
    return ReadCDX(in.Stream(), fragment);
}

TEST(CdxReader, NodesAndBondBecomeAtomsAndBond)
{
    CCdxBytes cdx = OpenFragment();
    // This node has no element property, so it becomes carbon (6). Coordinates come out divided by
    // 1000000 with the sign of y kept: 943718 gives 0.943718 and -1000000 gives -1.0.
    cdx.Object(0x8004, 10).Point(943718, -1000000).End();
    cdx.Object(0x8004, 11)
        .Point(0, 2000000)
        .PropU16(0x0402, 7)
        .PropU16(0x0420, 15)
        .PropI8(0x0421, -1)
        .End();
    // The bond names its ends by object id, 10 and 11, not by position in the atom list.
    cdx.Object(0x8005, 12).PropI32(0x0604, 10).PropI32(0x0605, 11).PropU16(0x0600, 2).End();
    CFragment fragment;
    ASSERT_TRUE(Read(CloseFragment(cdx), fragment));
    ASSERT_EQ(fragment.m_atoms.size(), 2u);
    const CCenter& carbon = *fragment.m_atoms[0];
    EXPECT_EQ(carbon.AtomicNumber(), 6);
    EXPECT_DOUBLE_EQ(carbon.GetX(), 0.943718);
    EXPECT_DOUBLE_EQ(carbon.GetY(), -1.0);
    EXPECT_DOUBLE_EQ(carbon.GetZ(), 0.0);
    EXPECT_FALSE(carbon.IsFormalChargeSet());
    const CCenter& nitrogen = *fragment.m_atoms[1];
    EXPECT_EQ(nitrogen.AtomicNumber(), 7);
    EXPECT_EQ(nitrogen.m_massNumber, 15);
    EXPECT_DOUBLE_EQ(nitrogen.FormalChargeValue(), -1.0);
    ASSERT_EQ(fragment.m_links.size(), 1u);
    const CLink& bond = *fragment.m_links[0];
    EXPECT_EQ(bond.m_bondType, 2);
    EXPECT_EQ(bond.AtomA(), &carbon);
    EXPECT_EQ(bond.AtomB(), &nitrogen);
    // The length follows from the scaled positions: dx 0.943718 and dy 3.0 give the root of
    // 9.8906, about 3.14493.
    EXPECT_NEAR(bond.m_length, 3.14493, 1e-4);
}

TEST(CdxReader, OrderAndDisplayMapToTypeAndWedge)
{
    struct CCase
    {
        uint16_t order;
        uint16_t display;
        int type;
        int stereo;
        bool swapped;
    };
    // Order 0x0006 has two bits set and falls back to type 1. Displays 4 and 7 give the same
    // stereo value as 3 and 6 but exchange the ends, so AtomA becomes the second atom. Display 8
    // leaves stereo at 0.
    const CCase cases[] = {
        {0x0080, 0, 5, 0, false}, {0x0040, 0, 0, 0, false}, {0x0001, 0, 1, 0, false},
        {0x0006, 0, 1, 0, false}, {0x0004, 0, 3, 0, false}, {0x0008, 0, 4, 0, false},
        {0x0001, 3, 1, 2, false}, {0x0001, 4, 1, 2, true},  {0x0001, 5, 1, 3, false},
        {0x0001, 6, 1, 1, false}, {0x0001, 7, 1, 1, true},  {0x0001, 8, 1, 0, false},
    };
    for (const CCase& c : cases) {
        CCdxBytes cdx = OpenFragment();
        cdx.Object(0x8004, 1).Point(0, 0).End();
        cdx.Object(0x8004, 2).Point(1000000, 0).End();
        cdx.Object(0x8005, 3)
            .PropU16(0x0600, c.order)
            .PropU16(0x0601, c.display)
            .PropI32(0x0604, 1)
            .PropI32(0x0605, 2)
            .End();
        CFragment fragment;
        ASSERT_TRUE(Read(CloseFragment(cdx), fragment));
        ASSERT_EQ(fragment.m_links.size(), 1u);
        const CLink& bond = *fragment.m_links[0];
        EXPECT_EQ(bond.m_bondType, c.type) << c.order;
        EXPECT_EQ(bond.m_stereo, c.stereo) << c.display;
        EXPECT_EQ(bond.AtomA(), fragment.m_atoms[c.swapped ? 1 : 0].get()) << c.display;
    }
}

TEST(CdxReader, SkipsWhatItDoesNotImport)
{
    CCdxBytes cdx;
    cdx.Header().Object(0x8000, 1);
    // A fragment directly in the document, an unknown object with a property.
    cdx.Object(0x8003, 2).Object(0x8004, 3).End().End();
    cdx.Object(0x8100, 4).PropU16(0x0402, 8).End();
    cdx.Object(0x8001, 5).Object(0x8002, 6).Object(0x8003, 7);
    // A node holding an abbreviation fragment with a node of its own.
    cdx.Object(0x8004, 8).PropU16(0x0402, 8).PropI8(0x0421, -128);
    cdx.Object(0x8003, 9).Object(0x8004, 10).End().End();
    cdx.End();
    // A bond to a node that does not exist, and one from an atom to itself.
    cdx.Object(0x8005, 11).PropI32(0x0604, 8).PropI32(0x0605, 99).End();
    cdx.Object(0x8005, 12).PropI32(0x0604, 8).PropI32(0x0605, 8).End();
    // Four of these close objects 7, 6, 5 and 1; the fifth writes the final tag.
    cdx.End().End().End().End().End();
    CFragment fragment;
    ASSERT_TRUE(Read(cdx.Bytes(), fragment));
    ASSERT_EQ(fragment.m_atoms.size(), 1u);
    // Only node 8 becomes an atom, as nodes 3 and 10 sit in fragments that are passed over. Its
    // charge of -128 counts as not set.
    EXPECT_EQ(fragment.m_atoms[0]->AtomicNumber(), 8);
    EXPECT_FALSE(fragment.m_atoms[0]->IsFormalChargeSet());
    EXPECT_TRUE(fragment.m_links.empty());
}

TEST(CdxReader, MalformedDocumentsFail)
{
    CCdxBytes node = OpenFragment();
    node.Object(0x8004, 1).Point(5000000, 0).End();
    const std::string good = CloseFragment(node);
    std::string badHeader = good;
    badHeader[8] = 5;
    CCdxBytes wrongLength = OpenFragment();
    // The element property gets one byte here, where PropU16 writes two.
    wrongLength.Object(0x8004, 1).Tag(0x0402).U16(1).Raw("\x06");
    CCdxBytes wrongRect;
    wrongRect.Header().Object(0x8000, 1).Tag(0x0204).U16(8).I32(0).I32(0).End().End();
    CCdxBytes badElement = OpenFragment();
    badElement.Object(0x8004, 1).PropU16(0x0402, 112).End();
    // The 300 nested objects are all closed again and followed by the final tag, so the depth is
    // what makes this read fail.
    CCdxBytes deep;
    deep.Header();
    for (int i = 0; i < 300; ++i)
        deep.Object(0x8100, i);
    for (int i = 0; i < 300; ++i)
        deep.End();
    deep.End();
    struct CCase
    {
        const char* what;
        std::string bytes;
        // Atoms left after the failed read. A failure does not empty the fragment: the document
        // that lacks just its two-byte final tag still leaves one.
        size_t atoms;
    };
    const CCase cases[] = {
        {"no final tag", good.substr(0, good.size() - 2), 1},
        {"short header", good.substr(0, 21), 0},
        {"wrong header", badHeader, 0},
        {"element of length 1", CloseFragment(wrongLength), 0},
        {"rectangle of length 8", wrongRect.Bytes(), 0},
        {"element beyond the table", CloseFragment(badElement), 0},
        {"nesting too deep", deep.Bytes(), 0},
        {"empty", "", 0},
    };
    for (const CCase& c : cases) {
        CFragment fragment;
        EXPECT_FALSE(Read(c.bytes, fragment)) << c.what;
        EXPECT_EQ(fragment.m_atoms.size(), c.atoms) << c.what;
    }
    // Without the final tag the atom stays unscaled.
    CFragment fragment;
    // Scaling waits for the final tag: the same node gives 5000000.0 here and 5.0 from the
    // complete document below.
    Read(good.substr(0, good.size() - 2), fragment);
    EXPECT_DOUBLE_EQ(fragment.m_atoms[0]->GetX(), 5000000.0);
    CFragment whole;
    EXPECT_TRUE(Read(good, whole));
    EXPECT_DOUBLE_EQ(whole.m_atoms[0]->GetX(), 5.0);
}

} // namespace
