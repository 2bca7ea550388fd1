/*
 * Checks how a molecule goes to and from a sketch, and how spectrum files end up in its property
 * archive. The sketch tests build one small carbonyl molecule, write it into a memory stream and
 * either search the text for exact lines or rewind the stream and read it into a second molecule.
 * The spectrum tests feed literal text to the readers, then look at the stored numbers, the
 * messages and the change bits. Both spectrum tests plant an old text form of the archive first,
 * because a successful read has to drop it.
 */
#include "core/molecule/Molecule.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kShowHydrogens = 0x40;

// A carbonyl carbon at (1, 1, 0) with its oxygen at (2, 3, 0.5) and a
// free-valence hydrogen; the view turns about the carbon.
void BuildCarbonyl(CMolecule& molecule)
{
    // Links refer to atoms by their zero-based order of adding, so the carbon has to stay first.
    // The centre is set by hand to the carbon's position, which puts that atom at the fixed page
    // point (2880, 3600) under every rotation.
    CGeometry& geometry = molecule.m_geometry;
    geometry.AddAtom(6, 3, 0, 1.0, 1.0, 0.0);
    geometry.AddAtom(8, 3, 0, 2.0, 3.0, 0.5);
    geometry.AddAtom(1, 1, 1, 0.5, 0.2, 0.0);
    geometry.AddLinkByIndex(0, 1, CLink::kDouble);
    geometry.AddLinkByIndex(0, 2, CLink::kSingle);
    molecule.m_center = {1.0, 1.0, 0.0};
    molecule.m_translation = {0.0, 0.0, 0.0};
}

std::string WrittenText(CMolecule& molecule)
{
    // EXPECT is used here because the ASSERT macros of Google Test return without a value and so
    // don't compile in a function that returns a string. The line end is set before writing, as
    // the expected lines end in "\n".
    CStream out;
    EXPECT_TRUE(out.OpenMemory());
    out.SetLineEnd(1);
    EXPECT_TRUE(molecule.WriteSketchText(out));
    return MemoryBytes(out);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void SetText(CTextBlock& block, const std::string& text)
{
    // The copy takes size() + 1 bytes so that the terminating null goes along; the block then
    // takes the buffer over through the moved pointer.
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    block.SetData(std::move(pText));
}

std::vector<double> Stored(const CPropertyArchive& archive, const std::string& key)
{
    // An absent key gives an empty vector, so a missing entry fails the comparison instead of
    // dereferencing null. The dimensions are dropped: callers compare the flat order of the values
    // only.
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = archive.GetValues(key, rows, cols);
    return pValues != nullptr ? *pValues : std::vector<double>();
}

} // namespace

TEST(MoleculeSketch, WriterPutsTheViewOnThePage)
{
    struct Case
    {
        const char* name;
        CMolecule::Matrix rotation;
        const char* oxygenCoords;
        const char* oxygenDepth;
    };
    // The oxygen lies (1, 2, 0.5) from the centre: 144 page units per
    // Angstrom about (2880, 3600), y and z turned over.
    const Case cases[] = {
        {"identity", CMolecule::kIdentity, "$Atom_coords: 3024.00000 3312.00000\n",
         "$ATOM_ZCOORDS: -72.00000\n"},
        // The default view takes x to depth, y to -x and z to -y.
        {"default view", CMolecule::kDefaultRotation, "$Atom_coords: 2592.00000 3672.00000\n",
         "$ATOM_ZCOORDS: -144.00000\n"},
    };
    // For the default view the offset (1, 2, 0.5) turns into (-2, -0.5, 1): x = 2880 - 2 * 144 =
    // 2592, y = 3600 + 0.5 * 144 = 3672 and depth = -1 * 144 = -144.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMolecule molecule("M", "M");
        BuildCarbonyl(molecule);
        molecule.m_rotation = c.rotation;
        const std::string text = WrittenText(molecule);
        EXPECT_TRUE(Contains(text, "$Atom_coords: 2880.00000 3600.00000\n")) << text;
        EXPECT_TRUE(Contains(text, c.oxygenCoords)) << text;
        EXPECT_TRUE(Contains(text, c.oxygenDepth)) << text;
    }
}

TEST(MoleculeSketch, HydrogensFollowTheDisplay)
{
    CMolecule molecule("M", "M");
    BuildCarbonyl(molecule);
    molecule.ClearModelBits(kShowHydrogens, 0);
    // Carbon, oxygen and their bond make three objects; showing hydrogens adds the hydrogen and
    // its bond, which makes five.
    EXPECT_TRUE(Contains(WrittenText(molecule), "$Totobjs: 3\n"));
    molecule.AddModelBits(kShowHydrogens, 0);
    EXPECT_TRUE(Contains(WrittenText(molecule), "$Totobjs: 5\n"));
}

TEST(MoleculeSketch, BothEncodingsReadBackAsSeen)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CMolecule source("M", "M");
        BuildCarbonyl(source);
        source.m_rotation = CMolecule::kIdentity;
        source.AddModelBits(kShowHydrogens, 0);
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        ASSERT_TRUE(binary ? source.WriteSketch(stream) : source.WriteSketchText(stream));
        // Reading starts at the stream's current position, which is the end after writing.
        stream.Rewind();

        CMolecule copy("C", "C");
        int kind = 0;
        ASSERT_TRUE(binary ? copy.ReadSketch(stream, kind) : copy.ReadSketchText(stream, kind));
        EXPECT_EQ(kind, 3);
        // This rotation keeps x and negates y and z, undoing the turnover of y and z on the page.
        // The stored model coordinates therefore have y and z negated against the source.
        const CMolecule::Matrix front{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
        EXPECT_EQ(copy.m_rotation, front);
        ASSERT_EQ(copy.NumberOfAtoms(), 3);
        EXPECT_EQ(copy.GetAtomicNumber(0), 6);
        EXPECT_EQ(copy.GetAtomicNumber(1), 8);
        EXPECT_EQ(copy.GetAtomicNumber(2), 1);
        ASSERT_EQ(copy.m_geometry.m_links.size(), 2u);
        EXPECT_EQ(copy.m_geometry.m_links[0]->m_bondType, CLink::kDouble);

        // Scaled back from page units, the bond keeps its direction in the
        // view: seen through the front rotation, the oxygen lies up and right.
        double carbon[3];
        double oxygen[3];
        copy.GetAtomPosition(0, carbon);
        copy.GetAtomPosition(1, oxygen);
        const double d[3] = {oxygen[0] - carbon[0], oxygen[1] - carbon[1], oxygen[2] - carbon[2]};
        // The source bond is sqrt(1 + 4 + 0.25) = sqrt(5.25), about 2.29 long, but the copy's must
        // lie between 1.0 and 1.5. Reading changes the scale, so only the direction can be
        // compared, with both vectors divided by their lengths.
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_GT(length, 1.0);
        EXPECT_LT(length, 1.5);
        EXPECT_NEAR(d[0] / length, 1 / std::sqrt(5.25), 1e-4);
        EXPECT_NEAR(-d[1] / length, 2 / std::sqrt(5.25), 1e-4);
        EXPECT_NEAR(-d[2] / length, 0.5 / std::sqrt(5.25), 1e-4);
        // The centre of the copy is the mean of its three atoms, hydrogen included, and not the
        // carbon that the source turned about.
        EXPECT_NEAR(copy.m_center[0], (carbon[0] + oxygen[0] + copy.GetAtom(2)->GetX()) / 3, 1e-9);
    }
}

TEST(MoleculeSketch, TruncatedSketchIsAFailure)
{
    CMolecule molecule("M", "M");
    // The input stops inside the atom object, with neither the object nor the sketch closed.
    CTextStream in("$Begsketch:\n$Obj: atom\n$Atom_coords: 1 2\n$Atom_symbol: \"C\"\n");
    int kind = 0;
    EXPECT_FALSE(molecule.ReadSketchText(in.Stream(), kind));
}

TEST(MoleculeSpectra, JcampSpectrumReplacesTheArchiveText)
{
    CMolecule molecule("M", "M");
    SetText(molecule.m_propertyArchiveText, "old text form");
    // Three points from 100 to 300 give a step of 100, hence x = 100, 200, 300. The second data
    // record has one y value where three are due.
    CTextStream in("##TITLE= t\n##NPOINTS= 3\n##FIRSTX= 100\n##LASTX= 300\n##YUNITS= ABSORBANCE\n"
                   "##XYDATA= (X++(Y..Y))\n100 1 2 3\n##XYDATA= (X++(Y..Y))\n100 1\n");
    CMsgStack messages;
    EXPECT_FALSE(molecule.ReadJCAMPSpectrum(in.Stream(), messages)); // the second record is short
    // All x values come first, then all y values. The good first record stays stored although the
    // call as a whole returns false.
    EXPECT_EQ(Stored(molecule.m_properties, "XYDATA"),
              (std::vector<double>{100, 200, 300, 1, 2, 3}));
    EXPECT_FALSE(molecule.m_propertyArchiveText.HasText());
    EXPECT_NE(molecule.m_modified & CHANGE_PROPERTIES, 0u);
    EXPECT_GE(messages.Count(), 1u);
}

TEST(MoleculeSpectra, NmrPeakListReportsItsChange)
{
    CMolecule molecule("M", "M");
    SetText(molecule.m_propertyArchiveText, "old text form");
    CTextStream in("<spectra><spectrum type=\"1H\"><peak xValue=\"7.26\"/><peak xValue=\"1.5\"/>"
                   "</spectrum></spectra>");
    CMsgStack messages;
    EXPECT_EQ(molecule.ReadNMRSpectrum(in.Stream(), 6, messages), CHANGE_PROPERTIES);
    // The key ends in 1, following the 1H type in the input, although 6 is passed to the reader.
    // Positions come first in input order, followed by a 1 for each peak.
    EXPECT_EQ(Stored(molecule.m_properties, "NMR_EXP_1"), (std::vector<double>{7.26, 1.5, 1, 1}));
    EXPECT_FALSE(molecule.m_propertyArchiveText.HasText());
    EXPECT_NE(molecule.m_modified & CHANGE_PROPERTIES, 0u);

    CMolecule unchanged("M", "M");
    CTextStream broken("<spectra><spectrum");
    // Input that breaks off inside a tag must give an empty change mask and leave the molecule's
    // own properties bit unset.
    EXPECT_EQ(unchanged.ReadNMRSpectrum(broken.Stream(), 6, messages), 0u);
    EXPECT_EQ(unchanged.m_modified & CHANGE_PROPERTIES, 0u);
}
