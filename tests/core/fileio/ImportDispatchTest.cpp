/*
 * Runs small hand-written files through ImportMoleculeStream, ImportMoleculeFile and
 * ExportMoleculeFile and checks what comes out. The helpers at the top make the input, as text
 * literals or as CDX bytes put together object by object; ImportText feeds it to the importer and
 * gathers the result code, the title and the messages in one CImport. The tests compare these with
 * the state left in the CMolecule, such as its atoms, centre, charge, view and property archive.
 * The export tests write into a temporary directory and read the files back. Each test makes its
 * own molecules and message stacks, so none depends on another.
 */
#include "core/fileio/ImportFile.h"

#include "core/calcsettings/Calculations.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Entity.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "CdxBytes.h"
#include "FileContents.h"
#include "TempDir.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What one import hands back besides the molecule it fills. A result of 1 means that something was
// read, even if only part of the file, and 0 that nothing was; the type of the message, warning or
// failure, goes with it.
struct CImport
{
    int result = 0;
    std::string name;
    CMsgStack messages;
};

// Runs one import from memory. The stream check is an EXPECT and not an ASSERT because a fatal
// assertion returns without a value, so it compiles only in functions returning void. The molecule
// belongs to the caller, who can look at what the import left in it even after a failure.
CImport ImportText(CMolecule& molecule, const std::string& content)
{
    CImport import;
    CTextStream in(content);
    EXPECT_TRUE(in.IsOpen());
    import.result = ImportMoleculeStream(molecule, in.Stream(), import.name, import.messages);
    return import;
}

// Looks for a record of this type with exactly this text, at any position, so both wording and
// severity are pinned. Tests that use one stack for several calls need not care what was pushed
// earlier.
bool HasMessage(const CMsgStack& messages, int32_t type, const std::string& text)
{
    for (const CMsgRecord& record : messages.Records())
        if (record.m_type == type && record.m_text == text)
            return true;
    return false;
}

int CountElement(const CMolecule& molecule, int element)
{
    int count = 0;
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i)
        if (molecule.GetAtomicNumber(i) == element)
            ++count;
    return count;
}

// Returns a copy of the values under the key as one flat list and drops the row and column counts.
// An absent key gives an empty list, so a comparison fails normally where following the null
// pointer would crash.
std::vector<double> Stored(const CPropertyArchive& archive, const std::string& key)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = archive.GetValues(key, rows, cols);
    return pValues != nullptr ? *pValues : std::vector<double>();
}

// Hands the block its own copy of the text. The buffer comes from std::malloc because a CMallocPtr
// takes it over, and it has one byte more than the text for the terminating NUL: "the output\n"
// has 11 characters and takes 12 bytes.
void SetText(CTextBlock& block, const std::string& text)
{
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    block.SetData(std::move(pText));
}

// Water in the numeric SYBYL MOL layout; the third atom line is cut off when
// `atomLines` is 2.
std::string SybylMolWater(int atomLines)
{
    // The first line promises three atoms whatever the argument is, so with 2 the text ends before
    // the count is met and has no bond section either. The second column is a SYBYL atom type and
    // not an atomic number, which is why the hydrogens carry 13.
    std::string text = "   3 MOL water\n"
                       "   1   8   0.0000   0.0000   0.0000 O1 \n"
                       "   2  13   0.9572   0.0000   0.0000 H2 \n";
    if (atomLines == 3)
        text += "   3  13  -0.2400   0.9266   0.0000 H3 \n"
                "   2 MOL\n"
                "   1   1   2            1\n"
                "   2   1   3            1\n"
                "   0 MOL\n";
    return text;
}

// The title makes a bad entry name: it has leading dots, two slashes and a control character. A
// hex escape runs on over every hex digit behind it, so the text after \x01 must not start with
// one; the blank sees to that.
const char* const kSdRecord = "../evil/name\x01 of it\n"
                              "  Quorvat 01012600003D\n"
                              "\n"
                              "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                              "    1.5000    0.0000    0.0000 O   0  0  0  0  0  0\n"
                              "  1  2  1  0\n"
                              "M  END\n"
                              "$$$$\n";

// A single atom at (2, 4, 6), so the centroid is the atom itself. The title has blanks around it,
// to be trimmed, and a slash inside it, to be kept in the label.
const char* const kMol2 = "@<TRIPOS>MOLECULE\n"
                          "  Sodium/Ion  \n"
                          "1 0\n"
                          "SMALL\n"
                          "@<TRIPOS>ATOM\n"
                          "  1 Na1 2.0 4.0 6.0 Na 1 X\n";

// A carbon with fluorine, chlorine and bromine drawn around it (CDX units of
// 0.000001 Angstrom, bonds of 1.5); its hydrogen is implicit.
std::string ThreeSubstituentCdx()
{
    // Tag 0x8004 makes an atom and 0x8005 a bond. The second argument is an id, by which
    // properties 0x0604 and 0x0605 name the two ends of a bond. Property 0x0402 gives the atomic
    // number, and an atom without it is carbon. Atoms are numbered in the order written, so id 10
    // becomes atom 0 and the fluorine, id 11, atom 1.
    CCdxBytes cdx = OpenFragment();
    cdx.Object(0x8004, 10).Point(0, 0).End();
    cdx.Object(0x8004, 11).Point(0, 1500000).PropU16(0x0402, 9).End();
    // 1299038 is 1.5 times the cosine of 30 degrees and 750000 is 1.5 times its sine, in
    // millionths, so the three bonds are equally long and 120 degrees apart.
    cdx.Object(0x8004, 12).Point(-1299038, -750000).PropU16(0x0402, 17).End();
    cdx.Object(0x8004, 13).Point(1299038, -750000).PropU16(0x0402, 35).End();
    cdx.Object(0x8005, 20).PropI32(0x0604, 10).PropI32(0x0605, 11).End();
    cdx.Object(0x8005, 21).PropI32(0x0604, 10).PropI32(0x0605, 12).End();
    cdx.Object(0x8005, 22).PropI32(0x0604, 10).PropI32(0x0605, 13).End();
    return CloseFragment(cdx);
}

// A carbon with F, Cl, Br and I drawn in a cross, the bond to iodine drawn
// with `display` (6 wedge, 3 hashed wedge).
std::string ChiralCdx(uint16_t display)
{
    // The iodine is written last and so becomes atom 4, the index at which the test looks for it.
    // The other three bonds are plain, so the display value alone decides the handedness of the
    // centre.
    CCdxBytes cdx = OpenFragment();
    cdx.Object(0x8004, 10).Point(0, 0).End();
    cdx.Object(0x8004, 11).Point(0, 1500000).PropU16(0x0402, 9).End();
    cdx.Object(0x8004, 12).Point(-1500000, 0).PropU16(0x0402, 17).End();
    cdx.Object(0x8004, 13).Point(0, -1500000).PropU16(0x0402, 35).End();
    cdx.Object(0x8004, 14).Point(1500000, 0).PropU16(0x0402, 53).End();
    cdx.Object(0x8005, 20).PropI32(0x0604, 10).PropI32(0x0605, 11).End();
    cdx.Object(0x8005, 21).PropI32(0x0604, 10).PropI32(0x0605, 12).End();
    cdx.Object(0x8005, 22).PropI32(0x0604, 10).PropI32(0x0605, 13).End();
    cdx.Object(0x8005, 23).PropI32(0x0604, 10).PropI32(0x0605, 14).PropU16(0x0601, display).End();
    return CloseFragment(cdx);
}

// Bicyclobutane drawn with its bridgeheads trans (a hash and a wedge at
// them), which no placement can give it.
std::string TransBicyclobutaneCdx()
{
    // Ids 11 and 13 are the bridgeheads, joined by bond 24, and 10 and 12 are the outer corners.
    // Both marked bonds begin at a bridgehead, because the mark belongs to the end named by
    // 0x0604: bond 20 is hashed from 11 and bond 22 wedged from 13. Swapping their ends would put
    // the marks on the corners, which are CH2 groups and no stereocentres.
    CCdxBytes cdx = OpenFragment();
    cdx.Object(0x8004, 10).Point(1299038, 0).End();
    cdx.Object(0x8004, 11).Point(0, 750000).End();
    cdx.Object(0x8004, 12).Point(-1299038, 0).End();
    cdx.Object(0x8004, 13).Point(0, -750000).End();
    cdx.Object(0x8005, 20).PropI32(0x0604, 11).PropI32(0x0605, 10).PropU16(0x0601, 3).End();
    cdx.Object(0x8005, 21).PropI32(0x0604, 11).PropI32(0x0605, 12).End();
    cdx.Object(0x8005, 22).PropI32(0x0604, 13).PropI32(0x0605, 12).PropU16(0x0601, 6).End();
    cdx.Object(0x8005, 23).PropI32(0x0604, 13).PropI32(0x0605, 10).End();
    cdx.Object(0x8005, 24).PropI32(0x0604, 13).PropI32(0x0605, 11).End();
    return CloseFragment(cdx);
}

// Adds six atoms and five single bonds with realistic lengths: the last hydrogen lies 0.32 and
// 0.905 from the oxygen, about 0.96 Angstrom. The mean x is 2.1 / 6 = 0.35, so a reader that moved
// the atoms to their centroid would be noticed in the round trip.
void BuildMethanol(CGeometry& geometry)
{
    CCenter* pC = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pO = geometry.AddNamedAtom("O1", 8, 4, 0, 1.43, 0.0, 0.0);
    const double hydrogens[4][3] = {
        {-0.36, 1.03, 0.0}, {-0.36, -0.515, 0.892}, {-0.36, -0.515, -0.892}, {1.75, 0.905, 0.0}};
    for (int i = 0; i < 4; ++i) {
        CCenter* pH = geometry.AddNamedAtom("H" + std::to_string(i + 1), 1, 1, 0, hydrogens[i][0],
                                            hydrogens[i][1], hydrogens[i][2]);
        // The first three rows are the carbon's hydrogens and the last is the oxygen's, so the
        // rows can't be reordered freely.
        geometry.AddLink(i < 3 ? pC : pO, pH, CLink::kSingle);
    }
    geometry.AddLink(pC, pO, CLink::kSingle);
}

double Distance(const CMolecule& molecule, int a, int b)
{
    double p[3];
    double q[3];
    molecule.GetAtomPosition(a, p);
    molecule.GetAtomPosition(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

// Spectrum headers: three points from 100 to 300, absorbance.
const std::string kJcampHeader =
    "##TITLE= test\n##NPOINTS= 3\n##FIRSTX= 100\n##LASTX= 300\n##YUNITS= ABSORBANCE\n";

} // namespace

TEST(ImportMoleculeStream, ReadsByContentAndCentresOnTheCentroid)
{
    CMolecule molecule("M0001", "M0001");
    const CImport import = ImportText(molecule, SybylMolWater(3));
    EXPECT_EQ(import.result, 1);
    EXPECT_EQ(import.messages.Count(), 0u);
    EXPECT_EQ(import.name, "");
    ASSERT_EQ(molecule.NumberOfAtoms(), 3);
    // The centre is the plain average of the positions, not weighted by mass: x is (0 + 0.9572 -
    // 0.24) / 3 = 0.2391. Weighting would pull it towards the oxygen at the origin.
    EXPECT_NEAR(molecule.m_center[0], (0.9572 - 0.24) / 3, 1e-9);
    EXPECT_NEAR(molecule.m_center[1], 0.9266 / 3, 1e-9);
    EXPECT_NEAR(molecule.m_center[2], 0.0, 1e-9);
    EXPECT_EQ(molecule.GetPath(), "M0001");
}

TEST(ImportMoleculeStream, FileTitlesBecomeSafeEntryNamesAndWholeLabels)
{
    CMolecule sd("M0001", "M0001");
    const CImport sdImport = ImportText(sd, kSdRecord);
    EXPECT_EQ(sdImport.result, 1);
    EXPECT_EQ(sd.NumberOfAtoms(), 2);
    // Each slash and the control character turn into one underscore, while dots and blanks stay.
    // The title handed back is unchanged, so a label can still show what the file says.
    EXPECT_EQ(sd.GetPath(), ".._evil_name_ of it");
    EXPECT_EQ(sdImport.name, "../evil/name\x01 of it");

    CMolecule mol2("M0002", "M0002");
    const CImport mol2Import = ImportText(mol2, kMol2);
    EXPECT_EQ(mol2Import.result, 1);
    EXPECT_EQ(mol2.NumberOfAtoms(), 1);
    EXPECT_EQ(mol2Import.name, "Sodium/Ion");
    // Unlike the SD title, the MOL2 title comes back only through the name; the path stays as
    // constructed.
    EXPECT_EQ(mol2.GetPath(), "M0002");
    EXPECT_NEAR(mol2.m_center[2], 6.0, 1e-9);
}

// The radicals of a molfile (V2000 "M  RAD" lines or V3000 "RAD=") give the
// molecule's starting spin state: a doublet centre has one unpaired
// electron, a triplet centre two, a singlet centre none.
TEST(ImportMoleculeStream, MolfileRadicalsGiveTheStartingMultiplicity)
{
    const std::string v2000Head = "x\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                                  "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                                  "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                                  "  1  2  1  0\n";
    const std::string v3000Head = "x\n\n\n  0  0  0     0  0            999 V3000\n"
                                  "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\n"
                                  "M  V30 BEGIN ATOM\n";
    const std::string v3000Tail = "M  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 1 2\n"
                                  "M  V30 END BOND\nM  V30 END CTAB\nM  END\n";
    // The multiplicity is the number of unpaired electrons over all atoms plus one. A RAD line
    // gives a count and then pairs of atom and code: "2   1   3   2   2" puts a triplet (2
    // electrons) on atom 1 and a doublet (1 electron) on atom 2, so 3 + 1 = 4.
    const std::pair<std::string, int> cases[] = {
        {v2000Head + "M  END\n", 1},
        {v2000Head + "M  RAD  1   1   2\nM  END\n", 2},
        {v2000Head + "M  RAD  2   1   2   2   2\nM  END\n", 3},
        {v2000Head + "M  RAD  2   1   3   2   2\nM  END\n", 4},
        {v2000Head + "M  RAD  1   2   1\nM  END\n", 1},
        {v3000Head + "M  V30 1 C 0 0 0 0 RAD=2\nM  V30 2 C 1.5 0 0 0 RAD=3\n" + v3000Tail, 4},
    };
    for (const auto& [text, multiplicity] : cases) {
        SCOPED_TRACE(text);
        CMolecule molecule("M0001", "M0001");
        EXPECT_EQ(ImportText(molecule, text).result, 1);
        EXPECT_EQ(molecule.m_geometry.m_calculations.m_multiplicity, multiplicity);
    }
}

// The formal charges of a molfile (V2000 "M  CHG" lines, V3000 "CHG=") or of
// a SMILES string give the molecule's starting total charge: their sum.
TEST(ImportMoleculeStream, FormalChargesGiveTheStartingCharge)
{
    const std::string v2000Head = "x\n\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                                  "    0.0000    0.0000    0.0000 N   0  0  0  0  0  0\n"
                                  "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                                  "    2.2000    1.2000    0.0000 O   0  0  0  0  0  0\n"
                                  "  1  2  1  0\n  2  3  1  0\n";
    const std::string v3000 = "x\n\n\n  0  0  0     0  0            999 V3000\n"
                              "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n"
                              "M  V30 1 C 0 0 0 0\nM  V30 2 O 1.3 0 0 0 CHG=-1\n"
                              "M  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 1 2\n"
                              "M  V30 END BOND\nM  V30 END CTAB\nM  END\n";
    // A CHG line also gives a count and then pairs, here of atom and charge. "2   1   1   3  -1"
    // puts +1 on atom 1 and -1 on atom 3, which add up to 0; this case tells a sum from taking
    // just the first or last charge.
    const std::pair<std::string, int> cases[] = {
        {v2000Head + "M  END\n", 0},
        {v2000Head + "M  CHG  1   3  -1\nM  END\n", -1},
        {v2000Head + "M  CHG  2   1   1   3  -1\nM  END\n", 0},
        {v2000Head + "M  CHG  1   1   2\nM  END\n", 2},
        {v3000, -1},
    };
    for (const auto& [text, charge] : cases) {
        SCOPED_TRACE(text);
        CMolecule molecule("M0001", "M0001");
        EXPECT_EQ(ImportText(molecule, text).result, 1);
        EXPECT_EQ(molecule.m_geometry.m_calculations.m_charge, charge);
        // Charges must not touch the spin state: without a radical entry the multiplicity stays 1,
        // even when the charge is odd.
        EXPECT_EQ(molecule.m_geometry.m_calculations.m_multiplicity, 1);
    }
    const std::pair<const char*, int> smiles[] = {
        {"CC(=O)[O-]", -1}, {"[NH4+]", 1}, {"[NH3+]CC(=O)[O-]", 0}, {"[O-]S(=O)(=O)[O-]", -2}};
    for (const auto& [text, charge] : smiles) {
        SCOPED_TRACE(text);
        CMolecule molecule("M0001", "M0001");
        // ReadSmiles returns an error text, which is empty on success. It is called directly here,
        // not through the stream import, and must set the same charge field.
        ASSERT_EQ(molecule.ReadSmiles(text, ""), "");
        EXPECT_EQ(molecule.m_geometry.m_calculations.m_charge, charge);
    }
}

TEST(ImportMoleculeStream, RefusesWhatItCannotRead)
{
    struct Case
    {
        const char* name;
        std::string content;
        const char* message;
    };
    // The first four contents are refused for their type, the others because a known type yields
    // no atom or spectrum. DetectFileType does recognise a PNG image and an exchange file, but
    // this import reads neither, so they get the same message as unknown text. Strings with
    // embedded NULs need an explicit length, or the constructor would stop at the first NUL: the
    // PNG case has 8 signature bytes and 8 more, hence 16.
    const Case cases[] = {
        {"empty", "", "Unable to determine import file type."},
        {"PNG image", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "Unable to determine import file type."},
        {"exchange file", "Qani\x01\x02\x03", "Unable to determine import file type."},
        {"XYZ text", "1\nwater\nO 0 0 0\n", "Unable to determine import file type."},
        {"MOL2 without atoms", "@<TRIPOS>MOLECULE\n",
         "No molecule could be read from the SYBYL MOL2 file."},
        {"molfile without counts", "x\n\n\nM  END\n",
         "No molecule could be read from the MDL molfile file."},
        {"CDX header only", std::string("VjCD0100\x04\x03\x02\x01", 12) + std::string(10, '\0'),
         "No molecule could be read from the CDX file."},
        {"JCAMP-DX data before NPOINTS", "##TITLE= t\n##XYDATA=(X++(Y..Y))\n100 1 2 3\n",
         "No spectrum could be read from the JCAMP-DX file."},
        {"JCAMP-DX without data", "##TITLE= t\n##END=\n",
         "No spectrum could be read from the JCAMP-DX file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMolecule molecule("M", "M");
        const CImport import = ImportText(molecule, c.content);
        EXPECT_EQ(import.result, 0);
        EXPECT_TRUE(HasMessage(import.messages, kMsgFailure, c.message));
        // Storing a spectrum sets this bit, so a JCAMP-DX file that gives none must leave it
        // clear.
        EXPECT_EQ(molecule.GetModified() & CHANGE_PROPERTIES, 0u);
    }
}

// A single import of a multi-record file takes the first record that can be
// read: a record before it that cannot is passed over whole and named, and
// the molecule holds nothing of it.
TEST(ImportMoleculeStream, MultiRecordFilesGiveTheirFirstRecordThatReads)
{
    // Builds an SD record with one atom. The counts argument supplies the first six characters of
    // the counts line, three for atoms and three for bonds, so "  x  0" spoils the atom count and
    // "  1  x" the bond count. The title is repeated as data item k, which later shows whose data
    // was kept.
    auto sd = [](const std::string& title, const std::string& counts, const char* element) {
        return title + "\n\n\n" + counts + "  0  0  0  0  0  0  0  0  0999 V2000\n" +
               "    0.0000    0.0000    1.0000 " + element + "   0  0\nM  END\n> <k>\n" + title +
               "\n\n$$$$\n";
    };
    auto mol2 = [](const std::string& name, const std::string& counts, const char* type) {
        return "@<TRIPOS>MOLECULE\n" + name + "\n" + counts + "\nSMALL\n\n@<TRIPOS>ATOM\n" +
               "      1 X1          0.0000    0.0000    1.0000 " + type + "       1 MOL   0.0\n";
    };
    struct Case
    {
        const char* name;
        std::string content;
        int result;
        int element;
        std::string title;
        std::string message;
    };
    const Case cases[] = {
        {"SD, first record damaged", sd("bad", "  x  0", "N") + sd("good", "  1  0", "O"), 1, 8,
         "good",
         "record 1 \"bad\", line 4: left out, count \"  x\" of the counts line is not a number"},
        {"SD, first record damaged after its first atom",
         "half\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n"
         "    0.0000    0.0000    1.0000 N   0  0\n    x.0000    0.0000    1.0000 N   0  0\n"
         "M  END\n$$$$\n" +
             sd("good", "  1  0", "O"),
         1, 8, "good",
         "record 1 \"half\", line 6: left out, x coordinate \"    x.0000\" is not a finite "
         "number"},
        {"SD, every record damaged", sd("one", "  x  0", "N") + sd("two", "  1  x", "O"), 0, 0, "",
         "record 1 \"one\", line 4: left out, count \"  x\" of the counts line is not a number\n"
         "record 2 \"two\", line 14: left out, count \"  x\" of the counts line is not a number"},
        {"MOL2, first molecule damaged", mol2("bad", "x", "N.3") + mol2("good", "1 0", "O.3"), 1, 8,
         "good",
         "record 1 \"bad\": left out, the molecule \"bad\" has no line with its atom and bond "
         "counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMolecule molecule("M", "M");
        const CImport import = ImportText(molecule, c.content);
        EXPECT_EQ(import.result, c.result);
        EXPECT_TRUE(
            HasMessage(import.messages, c.result == 1 ? kMsgWarning : kMsgFailure, c.message));
        EXPECT_EQ(import.name, c.title);
        // Each readable record holds one atom, so the result, 1 or 0, is also the expected atom
        // count. An atom left over from a damaged record would raise it.
        ASSERT_EQ(molecule.NumberOfAtoms(), c.result);
        if (c.result == 1) {
            EXPECT_EQ(molecule.m_geometry.m_atoms[0]->m_element, c.element);
            // The MOL2 contents start with '@' and carry no data items, so only the SD cases are
            // checked for k.
            if (c.content[0] != '@') {
                EXPECT_STREQ(molecule.m_rules.FindRule("k"), "='good'");
            }
        }
    }
}

// A single import takes the file's first model, whatever its MODEL record's serial.
TEST(ImportMoleculeStream, APdbImportTakesTheFirstModelWhateverItsSerial)
{
    const std::string water = "HETATM    1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00"
                              "           O\n";
    const std::string carbon = "HETATM    1  C   UNL A   1       0.000   0.000   0.000  1.00  0.00"
                               "           C\n";
    // The second model has serial 1 throughout, so a reader that looked for serial 1, or for the
    // lower of 20000 and 1, would return the carbon. Getting oxygen shows that the position in the
    // file decides.
    for (const char* serial : {"99999999", "-5", "0", "20000"}) {
        SCOPED_TRACE(serial);
        CMolecule molecule("M0001", "M0001");
        const CImport import =
            ImportText(molecule, std::string("MODEL     ") + serial + "\n" + water +
                                     "ENDMDL\nMODEL        1\n" + carbon + "ENDMDL\nEND\n");
        EXPECT_EQ(import.result, 1);
        EXPECT_EQ(import.messages.Count(), 0u);
        ASSERT_EQ(molecule.NumberOfAtoms(), 1);
        EXPECT_EQ(molecule.m_geometry.m_atoms[0]->m_element, 8);
    }
}

TEST(ImportMoleculeStream, PartialReadSucceedsWithAWarning)
{
    CMolecule molecule("M", "M");
    const CImport import = ImportText(molecule, SybylMolWater(2));
    EXPECT_EQ(import.result, 1);
    EXPECT_EQ(molecule.NumberOfAtoms(), 2);
    EXPECT_TRUE(HasMessage(import.messages, kMsgWarning,
                           "The SYBYL MOL file could not be read to its end; the molecule holds "
                           "what was read."));
}

TEST(ImportMoleculeStream, SpectraGoToThePropertyArchive)
{
    CMolecule molecule("M", "M");
    const CImport import =
        ImportText(molecule, kJcampHeader + "##DATA TYPE= INFRARED SPECTRUM\n"
                                            "##XYDATA= (X++(Y..Y))\n100 1 2 3\n##END=\n");
    EXPECT_EQ(import.result, 1);
    EXPECT_EQ(import.messages.Count(), 0u);
    // The list holds all x values and then all y values. The x values follow from the header, (300
    // - 100) / (3 - 1) = 100 apart, and the leading 100 of the data line is the x of its first
    // point, not a y. The data type selects the key.
    EXPECT_EQ(Stored(molecule.m_properties, "IR_EXPERIMENTAL"),
              (std::vector<double>{100, 200, 300, 1, 2, 3}));
    EXPECT_NE(molecule.GetModified() & CHANGE_PROPERTIES, 0u);
    EXPECT_EQ(molecule.NumberOfAtoms(), 0);

    // A later record that fails keeps the one stored before it.
    CMolecule partial("M", "M");
    // Without a data type the values go under XYDATA. The second table has two y values where the
    // header promises three, so it fails, and it must not replace the first.
    const CImport partialImport = ImportText(
        partial,
        kJcampHeader + "##XYDATA= (X++(Y..Y))\n100 1 2 3\n##XYDATA= (X++(Y..Y))\n100 1 2\n");
    EXPECT_EQ(partialImport.result, 1);
    EXPECT_EQ(Stored(partial.m_properties, "XYDATA"),
              (std::vector<double>{100, 200, 300, 1, 2, 3}));
    EXPECT_TRUE(HasMessage(partialImport.messages, kMsgWarning,
                           "The JCAMP-DX file could not be read to its end; the spectrum holds "
                           "what was read."));
}

TEST(ImportMoleculeStream, CdxDrawingIsTurnedGrownAndKeepsItsWedges)
{
    CMolecule grown("M", "M");
    ASSERT_EQ(ImportText(grown, ThreeSubstituentCdx()).result, 1);
    ASSERT_EQ(grown.NumberOfAtoms(), 5);
    // The carbon has three drawn bonds and so takes one hydrogen: 4 drawn atoms + 1 = 5.
    EXPECT_EQ(CountElement(grown, 1), 1);
    EXPECT_NEAR(Distance(grown, 0, 1), 1.5, 0.3); // an ordinary bond length
    double view[16];
    grown.GetViewMatrix(view);
    // A quarter turn about the z axis. The view is a 4x4 matrix, so its 3x3 rotation part sits at
    // indices 0 to 2, 4 to 6 and 8 to 10.
    const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const int rotationIndex[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(view[rotationIndex[i]], rotation[i], 1e-12) << "entry " << rotationIndex[i];
    EXPECT_EQ(grown.TestModelBits(static_cast<uint32_t>(SET_MODELMASK), 0), 0x1000000u);
    // The mean runs over all five atoms, so the centre has to be taken after the hydrogen has been
    // placed.
    double mean[3] = {0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        double p[3];
        grown.GetAtomPosition(i, p);
        for (int k = 0; k < 3; ++k)
            mean[k] += p[k] / 5;
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(grown.m_center[static_cast<size_t>(k)], mean[k], 1e-9);

    CMolecule wedged("M", "M");
    ASSERT_EQ(ImportText(wedged, ChiralCdx(6)).result, 1);
    double iodine[3];
    wedged.GetAtomPosition(4, iodine);
    EXPECT_GT(std::fabs(iodine[2]), 0.3); // the wedge lifts it out of the drawing's plane
    CMolecule hashed("M", "M");
    ASSERT_EQ(ImportText(hashed, ChiralCdx(3)).result, 1);
    // The labels are read only after this call. Their values are left open: both centres must be
    // recognised, hence not 0, and the wedge and the hash must give opposite hands, hence
    // different labels.
    wedged.AssignStereoLabels();
    hashed.AssignStereoLabels();
    const int wedgedLabel = wedged.GetAtom(0)->m_stereoCenter;
    const int hashedLabel = hashed.GetAtom(0)->m_stereoCenter;
    EXPECT_NE(wedgedLabel, 0);
    EXPECT_NE(hashedLabel, 0);
    EXPECT_NE(wedgedLabel, hashedLabel);
}

// A drawing whose wedged centres no placement reaches opens with a warning
// naming them; a drawing the placement follows opens without one.
TEST(ImportMoleculeStream, CdxCentresNoPlacementReachesAreNamedInAWarning)
{
    CMolecule cage("M", "M");
    const CImport caged = ImportText(cage, TransBicyclobutaneCdx());
    ASSERT_EQ(caged.result, 1);
    // Each bridgehead has three ring bonds and takes one hydrogen, each corner has two and takes
    // two: 4 + 2 + 4 = 10 atoms. The warning does not keep the molecule from being completed.
    EXPECT_EQ(cage.NumberOfAtoms(), 10); // C4H6
    bool named = false;
    for (const CMsgRecord& record : caged.messages.Records())
        named =
            named || (record.m_type == kMsgWarning &&
                      record.m_text.find("the configuration its wedges show") != std::string::npos);
    EXPECT_TRUE(named);
    CMolecule chiral("M", "M");
    const CImport followed = ImportText(chiral, ChiralCdx(6));
    ASSERT_EQ(followed.result, 1);
    EXPECT_EQ(followed.messages.Count(), 0u);
}

TEST(ImportMoleculeStream, BrokenCdxKeepsWhatWasReadWithAWarning)
{
    std::string bytes = ThreeSubstituentCdx();
    // Four tags of two bytes each make 8, so the properties of all atoms and bonds are still in
    // the bytes.
    bytes.resize(bytes.size() - 8); // the closing tags of bond, fragment, page and document
    CMolecule molecule("M", "M");
    const CImport import = ImportText(molecule, bytes);
    EXPECT_EQ(import.result, 1);
    EXPECT_TRUE(HasMessage(import.messages, kMsgWarning,
                           "The CDX file could not be read to its end; the molecule holds what "
                           "was read."));
    // The four drawn atoms must be there, while a grown hydrogen is neither required nor ruled
    // out. The wide distance limit shows that the positions are in Angstrom: 1.5 rather than
    // 1500000.
    ASSERT_GE(molecule.NumberOfAtoms(), 4);
    EXPECT_EQ(molecule.GetAtomicNumber(1), 9);
    EXPECT_LT(Distance(molecule, 0, 1), 3.0);
}

TEST(ImportMoleculeFile, MissingFileIsReported)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CMolecule molecule("M", "M");
    // Filled beforehand to show that a failed import clears the name and does not leave an earlier
    // title in it.
    std::string name = "stale";
    CMsgStack messages;
    EXPECT_EQ(ImportMoleculeFile(molecule, dir / "missing.mol2", name, messages), 0);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(HasMessage(messages, kMsgFailure, "Unable to open: " + (dir / "missing.mol2")));
}

TEST(ImportMoleculeFile, ReadsByContentWhateverTheExtension)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // The content is MOL2 and the extension says PDB. On import the content picks the reader,
    // whereas on export the extension picks the writer.
    WriteFileText(dir / "sodium.pdb", kMol2);
    CMolecule molecule("M", "M");
    std::string name;
    CMsgStack messages;
    EXPECT_EQ(ImportMoleculeFile(molecule, dir / "sodium.pdb", name, messages), 1);
    EXPECT_EQ(name, "Sodium/Ion");
    EXPECT_EQ(CountElement(molecule, 11), 1);
}

TEST(ExportMoleculeFile, RoundTripsThroughEveryStructureWriter)
{
    struct Case
    {
        const char* extension;
        FileTypeCode detected;
        double tolerance;
    };
    // The type number is what DetectFileType must find in the written file, so the output of each
    // writer has to be recognisable by content. Mixed case shows that the case of an extension
    // does not matter. The tolerance allows for the decimals a format keeps, four in a molfile and
    // three in a PDB file.
    const Case cases[] = {
        {".mol", 3, 1e-4}, {".MOL2", 4, 1e-6}, {".mo2", 4, 1e-6},
        {".mac", 5, 1e-6}, {".Pdb", 6, 1e-3},  {".qvinput", 1, 1e-6},
    };
    CMolecule source("methanol", "methanol");
    BuildMethanol(source.m_geometry);
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string path = dir / (std::string("out") + c.extension);
        CMsgStack messages;
        ASSERT_TRUE(ExportMoleculeFile(source, path, messages));
        CStream written;
        ASSERT_TRUE(written.OpenFile(path, "r"));
        EXPECT_EQ(DetectFileType(written), c.detected);
        written.Close();

        CMolecule copy("copy", "copy");
        std::string name;
        ASSERT_EQ(ImportMoleculeFile(copy, path, name, messages), 1);
        ASSERT_EQ(copy.NumberOfAtoms(), source.NumberOfAtoms());
        // Compares only the number of bonds, five here; their ends and orders are not checked.
        EXPECT_EQ(copy.m_geometry.m_links.size(), source.m_geometry.m_links.size());
        for (int i = 0; i < source.NumberOfAtoms(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(copy.GetAtomicNumber(i), source.GetAtomicNumber(i));
            double expected[3];
            double actual[3];
            // Positions are compared without undoing a shift, because the import records the
            // centroid in m_center and leaves the atoms where the file puts them.
            source.GetAtomPosition(i, expected);
            copy.GetAtomPosition(i, actual);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(actual[k], expected[k], c.tolerance);
        }
    }
}

TEST(ExportMoleculeFile, TextExtensionsWriteTheResultTexts)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CMolecule molecule("M", "M");
    ASSERT_EQ(molecule.ReadSmiles("O", ""), "");
    SetText(molecule.m_output, "the output\n");
    SetText(molecule.m_archive, "the archive\n");
    const double energy[2] = {-76.5, 1.25};
    ASSERT_NE(molecule.m_properties.SetValues("ENERGY", 1, 2, energy), nullptr);
    CMsgStack messages;

    // The extension picks the source: .txt writes the output block, .qvarchive the archive block,
    // and .qvproparc the properties in a form that ReadText can load again.
    ASSERT_TRUE(ExportMoleculeFile(molecule, dir / "a.TXT", messages));
    EXPECT_EQ(ReadFileText(dir / "a.TXT"), "the output\n");
    ASSERT_TRUE(ExportMoleculeFile(molecule, dir / "a.qvarchive", messages));
    EXPECT_EQ(ReadFileText(dir / "a.qvarchive"), "the archive\n");
    ASSERT_TRUE(ExportMoleculeFile(molecule, dir / "a.QVPROPARC", messages));
    CStream in;
    ASSERT_TRUE(in.OpenFile(dir / "a.QVPROPARC", "r"));
    CPropertyArchive readBack;
    EXPECT_TRUE(readBack.ReadText(in));
    EXPECT_EQ(Stored(readBack, "ENERGY"), (std::vector<double>{-76.5, 1.25}));

    CMolecule empty("E", "E");
    // A molecule without output still exports successfully, and the old content must go, or it
    // would pass for this molecule's output.
    WriteFileText(dir / "b.txt", "old text");
    ASSERT_TRUE(ExportMoleculeFile(empty, dir / "b.txt", messages));
    EXPECT_EQ(ReadFileText(dir / "b.txt"), "");
    // All four exports share this stack, so none of them may have pushed a message.
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(ExportMoleculeFile, UnknownTypeAndUnwritablePathAreReported)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    CMolecule molecule("M", "M");
    ASSERT_EQ(molecule.ReadSmiles("O", ""), "");
    CMsgStack messages;
    // SD records can be imported, but .sdf names no type for export.
    EXPECT_FALSE(ExportMoleculeFile(molecule, dir / "x.sdf", messages));
    EXPECT_TRUE(
        HasMessage(messages, kMsgFailure, "Unknown file type: \"" + (dir / "x.sdf") + "\""));
    // The directory is never created, so the file can't be opened although its extension is known.
    const std::string unwritable = dir / "missing/x.pdb";
    EXPECT_FALSE(ExportMoleculeFile(molecule, unwritable, messages));
    EXPECT_TRUE(
        HasMessage(messages, kMsgFailure, "Unable to open \"" + unwritable + "\" for writing."));

    // A query export of the connection table.
    ASSERT_TRUE(ExportMoleculeFile(molecule, dir / "q.csd", messages));
    EXPECT_NE(ReadFileText(dir / "q.csd").find("T1 *CONN"), std::string::npos);
}
