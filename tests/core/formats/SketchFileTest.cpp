/*
 * Checks CSketchFile, which writes a fragment as a molecule sketch and reads it back, as keyword
 * text or as counted binary records. The writer tests send the molecule of BuildCarbonyl to a
 * memory stream and compare the bytes; RoundTrip reads such a stream into a second fragment. The
 * reader tests feed hand-made input instead, literal text or records strung together by
 * CSketchBytes. In both encodings a bond names its ends by their place among the objects, atoms
 * and bonds counted together from 0, so the order of writing matters.
 */
#include "core/formats/SketchFile.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both matrices keep the translation in their last row, so a point is a row vector: kPage gives x'
// = 144 * x + 2880.
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// 144 page units per angstrom, y and z flipped, origin at (2880, 3600).
constexpr double kPage[16] = {144, 0, 0, 0, 0, -144, 0, 0, 0, 0, -144, 0, 2880, 3600, 0, 1};

// A carbon with a free valence, doubly bonded to an oxygen of charge +20 and
// mass 18; the free valence's bond comes last.
void BuildCarbonyl(CFragment& fragment, double carbonZ)
{
    // The order of the calls fixes the object numbers: carbon 0, oxygen 1, free valence 2. The
    // double bond has to be added first, because the round trip takes m_links[0] for C=O.
    fragment.AddAtom(6, 3, 0, 1.0, 0.5, carbonZ);
    CCenter* pOxygen = fragment.AddAtom(8, 3, 0, 2.0, 0.5, 0.0);
    // A charge beyond the limit of 15 shows the cut: the writers store 15 + 16 = 31, and reading
    // gives 15.
    pOxygen->m_formalCharge = CFraction(20, 1);
    pOxygen->m_massNumber = 18;
    fragment.AddAtom(1, 1, 1, 0.5, 1.0, 0.0);
    fragment.AddLinkByIndex(0, 1, 2);
    fragment.AddLinkByIndex(0, 2, 1);
}

TEST(SketchText, WriterSpellsTheTableKeywords)
{
    CFragment fragment;
    BuildCarbonyl(fragment, 0.0);
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    out.SetLineEnd(1);
    CSketchFile file;
    // Without hydrogens the free valence and its bond drop out; two atoms and one bond make the
    // total of 3. The carbon at (1.0, 0.5) lands at 144 * 1 + 2880 = 3024 and 3600 - 144 * 0.5 =
    // 3528. Mass 18 is two above oxygen's 16 and is written as 21, an offset of 19.
    ASSERT_TRUE(file.WriteText(out, fragment, kPage, false));
    const std::string expected =
        "$Obj: mol\n\n$RxnAtch: -1 -1\n\n$Begsketch:\n\n$Totobjs: 3\n\n"
        "$Obj: atom\n"
        "$Atom_coords: 3024.00000 3528.00000\n"
        "$ATOM_ZCOORDS: 0.00000\n"
        "$Atom_symbol: \"C\"\n"
        "$Atom_number: 1\n"
        "$Atom_dispflags: 0004\n"
        "$Atom_marginwidth: 15\n\n"
        "$Obj: atom\n"
        "$Atom_coords: 3168.00000 3528.00000\n"
        "$ATOM_ZCOORDS: 0.00000\n"
        "$Atom_symbol: \"O\"\n"
        "$Atom_number: 2\n"
        "$Atom_dispflags: 0004\n"
        "$Atom_marginwidth: 15\n"
        "$Atom_chg: 31\n"
        "$ATOM_MSDIF: 21\n\n"
        "$Obj: bond\n$Pen_width 7\n$Bond_atoms: 0 1\n$Bond_type: double\n\n"
        "$Endsketch:\n";
    EXPECT_EQ(MemoryBytes(out), expected);
}

// Writes with the encoding, reads back with the same encoding.
void RoundTrip(bool binary, bool withHydrogens, CFragment& back, int& dimension)
{
    CFragment fragment;
    BuildCarbonyl(fragment, 0.25);
    CStream stream;
    // A failed ASSERT leaves this helper but not the test that called it. The caller therefore
    // checks the atom and link counts with ASSERT before it takes an element of back.
    ASSERT_TRUE(stream.OpenMemory());
    CSketchFile writer;
    ASSERT_TRUE(binary ? writer.WriteBinary(stream, fragment, kIdentity, withHydrogens)
                       : writer.WriteText(stream, fragment, kIdentity, withHydrogens));
    stream.Rewind();
    CSketchFile reader;
    ASSERT_TRUE(binary ? reader.ReadBinary(stream, back) : reader.ReadText(stream, back));
    dimension = reader.Dimension();
}

TEST(SketchRoundTrip, BothEncodingsKeepAtomsBondsChargeMassAndZ)
{
    for (bool binary : {true, false}) {
        for (bool withHydrogens : {true, false}) {
            CFragment back;
            int dimension = 0;
            RoundTrip(binary, withHydrogens, back, dimension);
            SCOPED_TRACE(std::string(binary ? "binary" : "text") +
                         (withHydrogens ? " with hydrogens" : " without hydrogens"));
            ASSERT_EQ(back.m_atoms.size(), withHydrogens ? 3u : 2u);
            ASSERT_EQ(back.m_links.size(), withHydrogens ? 2u : 1u);
            const CCenter& carbon = *back.m_atoms[0];
            const CCenter& oxygen = *back.m_atoms[1];
            EXPECT_EQ(carbon.AtomicNumber(), 6);
            EXPECT_EQ(oxygen.AtomicNumber(), 8);
            EXPECT_EQ(carbon.m_name, "C1");
            EXPECT_EQ(oxygen.m_name, "O2");
            // A neutral atom comes back with its charge unset, not set to zero.
            EXPECT_FALSE(carbon.IsFormalChargeSet());
            EXPECT_DOUBLE_EQ(oxygen.FormalChargeValue(), 15.0);
            EXPECT_EQ(oxygen.m_massNumber, 18);
            EXPECT_EQ(carbon.m_massNumber, 12);
            EXPECT_EQ(dimension, 3);
            // Scaling keeps the shape: z over the C=O x offset stays 0.25.
            EXPECT_NEAR(carbon.GetZ() / (oxygen.GetX() - carbon.GetX()), 0.25, 1e-6);
            // The reader scales the drawing until this first bond has its ideal length, so the
            // coordinates differ from those written and only ratios can be compared with them.
            const CLink& bond = *back.m_links[0];
            EXPECT_EQ(bond.m_bondType, 2);
            EXPECT_NEAR(bond.CurrentLength(), bond.IdealLength(), 1e-9);
            EXPECT_EQ(carbon.m_segment, 1);
            if (withHydrogens) {
                EXPECT_EQ(back.m_atoms[2]->AtomicNumber(), 1);
            }
        }
    }
}

TEST(SketchBinary, RecordsCountWhatIsWrittenAndLimitTheCharge)
{
    for (bool withHydrogens : {true, false}) {
        CFragment fragment;
        BuildCarbonyl(fragment, 0.0);
        CStream out;
        ASSERT_TRUE(out.OpenMemory());
        ASSERT_TRUE(CSketchFile().WriteBinary(out, fragment, kIdentity, withHydrogens));
        const std::string bytes = MemoryBytes(out);
        // Molecule start, reaction attachment, begin sketch, then the total.
        ASSERT_GT(bytes.size(), 19u);
        // Each record is a code byte, a two-byte little-endian length that counts itself, and the
        // payload: 03 03 00 0C is code 3 with one payload byte. The explicit string lengths are
        // needed because a zero byte would end the literal.
        EXPECT_EQ(bytes.substr(0, 14), std::string("\x03\x03\x00\x0C\x30\x06\x00\xFF\xFF\xFF\xFF"
                                                   "\x13\x02\x00",
                                                   14));
        // Three atoms and two bonds make 5; without the free valence and its bond 3 are left.
        EXPECT_EQ(bytes.substr(14, 5),
                  std::string("\x02\x04\x00", 3) + static_cast<char>(withHydrogens ? 5 : 3) + '\0');
        EXPECT_NE(bytes.find(std::string("\x1B\x03\x00\x1F", 4)), std::string::npos);
        EXPECT_NE(bytes.find(std::string("\x1D\x03\x00\x15", 4)), std::string::npos);
        EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string("\x14\x02\x00", 3));
    }
}

// A binary sketch assembled record by record.
class CSketchBytes
{
public:
    // The length goes low byte first and includes its own two bytes, so an empty payload gives 2.
    CSketchBytes& Record(uint8_t code, const std::string& payload = std::string())
    {
        m_bytes += static_cast<char>(code);
        m_bytes += static_cast<char>((payload.size() + 2) & 0xFF);
        m_bytes += static_cast<char>((payload.size() + 2) >> 8);
        m_bytes += payload;
        return *this;
    }
    CSketchBytes& Atom(const std::string& xy, const char* symbol)
    {
        Record(3, "\x21").Record(22, xy);
        return Record(232, std::string(1, static_cast<char>(std::string(symbol).size())) + symbol);
    }
    // The ends are 16-bit object numbers whose high byte is zero; the brace list keeps those zero
    // bytes. The extra bytes are appended raw and must be a whole record with its own code and
    // length.
    CSketchBytes& Bond(char a, char b, const std::string& extra = std::string())
    {
        Record(3, " ").Record(39, std::string{a, 0, b, 0});
        m_bytes += extra;
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Little-endian floats 0.0, 1.0 and 2.0 as eight-byte x, y pairs.
const std::string kAtOrigin(8, '\0');
const std::string kAtTwoZero = std::string("\0\0\0\x40\0\0\0\0", 8);

TEST(SketchBinary, ReaderJoinsBondsOnlyBetweenAtoms)
{
    CSketchBytes sketch;
    // The atoms are objects 0 and 1 and the first bond is object 2. The bonds to object 2 and to
    // the absent object 9 are dropped, and the read still succeeds.
    sketch.Record(19)
        .Atom(kAtOrigin, "c")
        .Atom(kAtTwoZero, "Cl")
        .Bond(0, 1, std::string("\x29\x03\x00\x06", 4))
        .Bond(0, 2) // object 2 is the first bond
        .Bond(0, 9)
        .Record(20);
    CTextStream in(sketch.Bytes());
    CFragment fragment;
    CSketchFile file;
    ASSERT_TRUE(file.ReadBinary(in.Stream(), fragment));
    EXPECT_EQ(file.Dimension(), 2);
    ASSERT_EQ(fragment.m_atoms.size(), 2u);
    EXPECT_EQ(fragment.m_atoms[0]->AtomicNumber(), 6);
    EXPECT_EQ(fragment.m_atoms[1]->AtomicNumber(), 17);
    ASSERT_EQ(fragment.m_links.size(), 1u);
    EXPECT_EQ(fragment.m_links[0]->m_stereo, 2);
    EXPECT_NEAR(fragment.m_links[0]->CurrentLength(), fragment.m_links[0]->IdealLength(), 1e-9);

    // The same data cut before the end-sketch record.
    const std::string cut = sketch.Bytes().substr(0, sketch.Bytes().size() - 3);
    CTextStream shortIn(cut);
    CFragment partial;
    EXPECT_FALSE(CSketchFile().ReadBinary(shortIn.Stream(), partial));
    // A length of 1 is less than the two bytes of the length itself, so the record is malformed.
    CTextStream brokenIn(std::string("\x13\x01\x00", 3));
    EXPECT_FALSE(CSketchFile().ReadBinary(brokenIn.Stream(), partial));
}

TEST(SketchBinary, FirstBondOfLengthZeroIsNotScaled)
{
    // The first two atoms coincide, so the first bond has length 0 and gives no scale. The reader
    // must then leave the coordinates alone, although the second bond, 10 long, could have given
    // one.
    CSketchBytes sketch;
    const std::string far = std::string("\0\0\x20\x41\0\0\0\0", 8); // x 10
    sketch.Record(19)
        .Atom(kAtOrigin, "C")
        .Atom(kAtOrigin, "C")
        .Atom(far, "C")
        .Bond(0, 1)
        .Bond(1, 2)
        .Record(20);
    CTextStream in(sketch.Bytes());
    CFragment fragment;
    ASSERT_TRUE(CSketchFile().ReadBinary(in.Stream(), fragment));
    ASSERT_EQ(fragment.m_atoms.size(), 3u);
    EXPECT_DOUBLE_EQ(fragment.m_atoms[2]->GetX(), 10.0);
}

TEST(SketchText, ReaderKeywordsValuesAndOldSpellings)
{
    const std::string text = "$Obj: mol\n"
                             "  $BEGSKETCH:  \n"
                             "$Obj: atom\n$Atom_coords: 0 0\n$Atom_zcoord: 1.5\n"
                             "$Atom_symbol: \"N\"\n$Atom_msdif 20\n$Atom_chg: 15\n"
                             "$Obj: atom\n$atom_coords: 2 0\n$Atom_symbol: \"C\"\n"
                             "$Obj: atom\n$Atom_coords: 4 0\n$Atom_symbol: \"C\"\n"
                             "$Obj: bond\n$Bond_atoms: 0 1\n$Bond_type: dbl/any\n"
                             "$Bond_stereo_type: either\n"
                             "$Obj: bond\n$Bond_atoms: 1 2\n$Bond_type: Triple\n"
                             "$Bond_stereo_type: up\n"
                             "$Obj: bond\n$Bond_atoms: 2 0\n$Bond_type: single\n"
                             "$Bond_stereo_type: DOWN\n"
                             "$Obj: bond\n$Bond_atoms: 2 3\n"
                             "$Endsketch:\n";
    CTextStream in(text);
    CFragment fragment;
    CSketchFile file;
    ASSERT_TRUE(file.ReadText(in.Stream(), fragment));
    EXPECT_EQ(file.Dimension(), 3);
    ASSERT_EQ(fragment.m_atoms.size(), 3u);
    const CCenter& nitrogen = *fragment.m_atoms[0];
    EXPECT_EQ(nitrogen.AtomicNumber(), 7);
    EXPECT_EQ(nitrogen.m_massNumber, 15);
    // The stored 15 less the offset of 16 is -1; likewise the stored mass 20 less 19 is one above
    // nitrogen's 14.
    EXPECT_DOUBLE_EQ(nitrogen.FormalChargeValue(), -1.0);
    EXPECT_NE(nitrogen.GetZ(), 0.0);
    // The fourth bond names object 3, which is the first bond and not an atom, so it is dropped.
    ASSERT_EQ(fragment.m_links.size(), 3u);
    const int types[] = {2, 3, 1};
    const int stereo[] = {0, 1, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fragment.m_links[i]->m_bondType, types[i]) << i;
        EXPECT_EQ(fragment.m_links[i]->m_stereo, stereo[i]) << i;
    }
}

TEST(SketchText, ReaderFailures)
{
    const char* cases[] = {
        "$Begsketch:\n$Obj: atom\n$Atom_coords: 0 0\n",                // no end record
        "$Begsketch:\n$Endsketch:\n",                                  // no atoms
        "$Begsketch:\n$Obj: atom\n$Atom_coords: nan 0\n$Endsketch:\n", // not a number
        "",
    };
    for (const char* text : cases) {
        CTextStream in(text);
        CFragment fragment;
        EXPECT_FALSE(CSketchFile().ReadText(in.Stream(), fragment)) << text;
    }
}

// The lookup is stricter than ReadText, which also takes lower-case keywords: here a lower-case
// spelling or a lacking colon gives 0.
TEST(SketchFile, KeywordCodesMatchExactly)
{
    const CSketchFile file;
    EXPECT_EQ(file.KeywordCode("$ATOM_ZCOORDS:"), 78);
    EXPECT_EQ(file.KeywordCode("$ATOM_SYMBOL:"), 232);
    EXPECT_EQ(file.KeywordCode("$VERSION:"), 1);
    EXPECT_EQ(file.KeywordCode("$atom_symbol:"), 0);
    EXPECT_EQ(file.KeywordCode("$ATOM_SYMBOL"), 0);
}

} // namespace
