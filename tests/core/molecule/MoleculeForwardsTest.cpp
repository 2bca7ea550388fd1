/*
 * Runs CMolecule's readers and writers for SMILES, molfile, XYZ, connection table and PDB text.
 * Input is built as a string and fed through CTextStream, with messages collected in a CMsgStack;
 * output goes to a memory stream whose bytes are searched or read again. Results are checked
 * through the atom accessors. Several molfile tests turn on the returned kind, 3 for a real
 * geometry and 2 for a flat drawing, because only a drawing has its coordinates rescaled.
 */
#include "core/molecule/Molecule.h"

#include "core/model/Center.h"
#include "core/model/Entity.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

int CountElement(const CMolecule& molecule, int element)
{
    int count = 0;
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i)
        if (molecule.GetAtomicNumber(i) == element)
            ++count;
    return count;
}

// True when some atom lies off the plane z = 0.
bool HasDepth(const CMolecule& molecule)
{
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        double xyz[3];
        molecule.GetAtomPosition(i, xyz);
        // The threshold of 0.1 keeps small numerical noise in a flat structure from counting as
        // depth.
        if (std::fabs(xyz[2]) > 0.1)
            return true;
    }
    return false;
}

} // namespace

TEST(MoleculeSmiles, ReadsWithHydrogensAndDepth)
{
    CMolecule molecule("M", "M");
    // ReadSmiles reports success with an empty message.
    EXPECT_EQ(molecule.ReadSmiles("CCO", ""), "");
    // Ethanol, C2H6O: the three atoms written plus six added hydrogens.
    EXPECT_EQ(molecule.NumberOfAtoms(), 9);
    EXPECT_EQ(CountElement(molecule, 1), 6);
    EXPECT_EQ(CountElement(molecule, 8), 1);
    EXPECT_TRUE(HasDepth(molecule));
}

TEST(MoleculeSmiles, BadTextGivesMessage)
{
    CMolecule molecule("M", "M");
    // The branch is never closed, so a message must come back.
    EXPECT_NE(molecule.ReadSmiles("C(C", ""), "");
}

TEST(MoleculeSmiles, CountsChiralCentres)
{
    const struct
    {
        const char* smiles;
        // The middle carbon of CC(C)C carries three equal methyl groups, so the expected count is
        // 0.
        int centres;
    } cases[] = {{"N[C@@H](C)C(=O)O", 1}, {"CC(C)C", 0}, {"C[C@H](O)[C@@H](O)CC", 2}};
    for (const auto& c : cases) {
        CMolecule molecule("M", "M");
        ASSERT_EQ(molecule.ReadSmiles(c.smiles, ""), "") << c.smiles;
        EXPECT_EQ(molecule.CountChiralCenters(), c.centres) << c.smiles;
    }
}

TEST(MoleculeSmiles, ReplaceCoordinatesKeepsAtoms)
{
    CMolecule molecule("M", "M");
    ASSERT_EQ(molecule.ReadSmiles("c1ccccc1O", ""), "");
    const int atoms = molecule.NumberOfAtoms();
    molecule.ReplaceCoordinates();
    EXPECT_EQ(molecule.NumberOfAtoms(), atoms);
    double first[3];
    double second[3];
    molecule.GetAtomPosition(0, first);
    molecule.GetAtomPosition(1, second);
    const double dx = first[0] - second[0], dy = first[1] - second[1], dz = first[2] - second[2];
    // The first two atoms of the SMILES are neighbours in the aromatic ring, so about 1.4 shows
    // that the new coordinates have a realistic scale.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.4, 0.1);
}

TEST(MoleculeFiles, MolfileRoundTripKeepsAtomsAndName)
{
    CMolecule source("", "");
    ASSERT_EQ(source.ReadSmiles("CC(=O)N", ""), "");
    source.SetPath("acetamide");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(source.WriteMolfile(stream));

    CMolecule back("", "");
    // The bytes just written become the input, so writer and reader are tested against each other.
    CTextStream in(MemoryBytes(stream));
    CMsgStack messages;
    int kind = 0;
    ASSERT_TRUE(back.ReadMolfile(in.Stream(), kind, messages));
    // The structure built from SMILES has depth, so the record must come back as
    // three-dimensional.
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(back.GetPath(), "acetamide");
    EXPECT_EQ(back.NumberOfAtoms(), 9);
    EXPECT_EQ(CountElement(back, 7), 1);
    // Reading leaves the view rotation at the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(back.m_rotation[i], CMolecule::kIdentity[i]);
}

TEST(MoleculeFiles, MolfileTitleNamesTheEntryOnlyInASafeForm)
{
    struct Case
    {
        const char* title;
        const char* path;
    };
    // Each slash becomes an underscore, so "../../etc/x" turns into one plain name. A title of
    // ".." or an empty one is not used, and the molecule keeps the path it had.
    const Case cases[] = {{"../../etc/x", ".._.._etc_x"}, {"..", "kept"}, {"", "kept"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The title is the first of three header lines; the other two stay blank, and the counts
        // line must come fourth.
        const std::string text = std::string(c.title) +
                                 "\n\n\n"
                                 "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                                 "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                                 "M  END\n";
        CMolecule molecule("kept", "kept");
        CTextStream in(text);
        CMsgStack messages;
        int kind = 0;
        ASSERT_TRUE(molecule.ReadMolfile(in.Stream(), kind, messages));
        EXPECT_EQ(molecule.GetPath(), c.path);
    }
}

// The two carbons are drawn 1.0 apart with a double bond. With no dimension code the record counts
// as a drawing, so the bond is stretched towards the real length, inside the range of 1.2 to 1.45.
TEST(MoleculeFiles, FlatMolfileIsScaledToBondLength)
{
    const std::string text =
        "flat\n\n\n"
        "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "  1  2  2  0  0  0  0\n"
        "M  END\n";
    CMolecule molecule("", "");
    CTextStream in(text);
    CMsgStack messages;
    int kind = 0;
    ASSERT_TRUE(molecule.ReadMolfile(in.Stream(), kind, messages));
    EXPECT_EQ(kind, 2);
    double a[3];
    double b[3];
    molecule.GetAtomPosition(0, a);
    molecule.GetAtomPosition(1, b);
    EXPECT_GT(b[0] - a[0], 1.2);
    EXPECT_LT(b[0] - a[0], 1.45);
}

namespace {
struct CFlatAtom
{
    const char* symbol;
    double x;
    double y;
};

// The tables below fill this by position, so the order of the members matters.
struct CFlatMolecule
{
    const char* name;
    std::vector<CFlatAtom> atoms;
    std::vector<std::pair<int, int>> bonds; // 1-based atoms; order 2 when listed in `doubles`
    std::vector<int> doubles;               // indices into `bonds`
};

// A molfile of planar coordinates (every z 0) under the given dimension code,
// written at characters 21-22 of the program line as MDL writers do.
std::string FlatMolfile(const CFlatMolecule& m, const char* dimensionCode)
{
    std::string text = std::string(m.name) + "\n";
    // Five blanks, "Tests" and ten more blanks make 20 characters, which puts the code at 21-22.
    // An empty code is padded to two blanks, so the line length does not change.
    AppendFormat(text, "     Tests%10s%-2s\n\n", "", dimensionCode);
    AppendFormat(text, "%3d%3d  0  0  0  0  0  0  0  0999 V2000\n", static_cast<int>(m.atoms.size()),
                 static_cast<int>(m.bonds.size()));
    for (const CFlatAtom& atom : m.atoms)
        AppendFormat(text, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", atom.x,
                     atom.y, 0.0, atom.symbol);
    for (std::size_t i = 0; i < m.bonds.size(); ++i) {
        const bool isDouble =
            std::find(m.doubles.begin(), m.doubles.end(), static_cast<int>(i)) != m.doubles.end();
        AppendFormat(text, "%3d%3d%3d  0\n", m.bonds[i].first, m.bonds[i].second, isDouble ? 2 : 1);
    }
    return text + "M  END\n";
}

// Places the atoms on two circles at steps of 60 degrees. In a regular hexagon the side equals the
// radius, so the C-C length is 1.3915, and the hydrogens at 2.4775 lie 1.086 further out.
CFlatMolecule FlatBenzene()
{
    // The ring bonds are added first and take indices 0 to 5, so 0, 2 and 4 are alternate sides of
    // the ring.
    CFlatMolecule benzene{"benzene", {}, {}, {0, 2, 4}};
    for (int i = 0; i < 6; ++i) {
        const double angle = i * M_PI / 3.0;
        benzene.atoms.push_back({"C", 1.3915 * std::cos(angle), 1.3915 * std::sin(angle)});
        // The remainder closes the ring: for i = 5 the bond runs from atom 6 back to atom 1.
        benzene.bonds.emplace_back(i + 1, (i + 1) % 6 + 1);
    }
    for (int i = 0; i < 6; ++i) {
        const double angle = i * M_PI / 3.0;
        benzene.atoms.push_back({"H", 2.4775 * std::cos(angle), 2.4775 * std::sin(angle)});
        // Carbons are atoms 1 to 6 and hydrogens 7 to 12, so carbon i + 1 pairs with hydrogen i +
        // 7.
        benzene.bonds.emplace_back(i + 1, i + 7);
    }
    return benzene;
}
} // namespace

// Only a header that names 3-D makes an all-flat record a real geometry; a
// drawing (header "2D", or no code) is still scaled to the ideal bond length.
TEST(MoleculeFiles, FlatRecordsKeepTheirCoordinatesOnlyUnderA3DHeader)
{
    const std::vector<CFlatMolecule> molecules = {
        {"water", {{"O", 0.0075, 0.3977}, {"H", -0.7671, -0.1844}, {"H", 0.7596, -0.2134}},
         {{1, 2}, {1, 3}}, {}},
        {"formaldehyde",
         {{"C", 0, 0}, {"O", 1.2050, 0}, {"H", -0.5500, 0.9400}, {"H", -0.5500, -0.9400}},
         {{1, 2}, {1, 3}, {1, 4}}, {0}},
        {"ethylene",
         {{"C", -0.6650, 0}, {"C", 0.6650, 0}, {"H", -1.2300, 0.9200}, {"H", -1.2300, -0.9200},
          {"H", 1.2300, 0.9200}, {"H", 1.2300, -0.9200}},
         {{1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}, {0}},
        FlatBenzene(),
    };
    struct CHeader
    {
        const char* code;
        int kind;
    };
    for (const CFlatMolecule& m : molecules) {
        // The same planar coordinates go in under each header, so a difference in kind can come
        // only from the code.
        for (const CHeader header : {CHeader{"3D", 3}, CHeader{"2D", 2}, CHeader{"", 2}}) {
            SCOPED_TRACE(std::string(m.name) + " under \"" + header.code + "\"");
            CMolecule molecule("", "");
            CTextStream in(FlatMolfile(m, header.code));
            CMsgStack messages;
            int kind = 0;
            ASSERT_TRUE(molecule.ReadMolfile(in.Stream(), kind, messages));
            EXPECT_EQ(kind, header.kind);
            ASSERT_EQ(molecule.NumberOfAtoms(), static_cast<int>(m.atoms.size()));
            // Drawings may be rescaled, so only their kind and atom count are checked.
            if (header.kind != 3)
                continue;
            for (std::size_t i = 0; i < m.atoms.size(); ++i) {
                double at[3];
                molecule.GetAtomPosition(static_cast<int>(i), at);
                // The tolerance matches the four decimals that the molfile columns hold.
                EXPECT_NEAR(at[0], m.atoms[i].x, 1e-4) << i;
                EXPECT_NEAR(at[1], m.atoms[i].y, 1e-4) << i;
                EXPECT_EQ(at[2], 0.0) << i;
            }
        }
    }
}

TEST(MoleculeFiles, XyzRoundTripAndCentre)
{
    CMolecule molecule("", "");
    CTextStream in("3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n");
    CMsgStack messages;
    ASSERT_TRUE(molecule.ReadXYZ(in.Stream(), messages));
    EXPECT_EQ(molecule.NumberOfAtoms(), 3);
    EXPECT_NEAR(molecule.m_center[1], 0.0, 1e-9);
    // The centre is the plain mean of the atom positions, not weighted by mass: (0.1173 - 0.9384)
    // / 3 is about -0.2737.
    EXPECT_NEAR(molecule.m_center[2], (0.1173 - 2 * 0.4692) / 3, 1e-9);

    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(molecule.WriteXYZ(out));
    const std::string written = MemoryBytes(out);
    EXPECT_EQ(written.substr(0, 2), "3\n");
    // Coordinates are written in fixed columns with six decimals, so the padding is part of the
    // expected text.
    EXPECT_NE(written.find("H        0.000000      0.757200     -0.469200"), std::string::npos);
}

TEST(MoleculeFiles, ConnectionTableIsWritten)
{
    CMolecule molecule("", "");
    ASSERT_EQ(molecule.ReadSmiles("CO", ""), "");
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(molecule.WriteConnectionTable(out, false));
    // Only the marker is looked for; the rows of the table are not checked.
    EXPECT_NE(MemoryBytes(out).find("T1 *CONN"), std::string::npos);
}

namespace {

// PDB is read by column, so the widths here are fixed and x starts at column 31. Atom names are
// passed as four characters with their padding, such as " CA ", and the chain is fixed as A.
std::string PdbAtom(int serial, const char* name, const char* residue, int number, double x,
                    double y, double z, const char* element)
{
    std::string line;
    FormatString(line, "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                 serial, name, residue, number, x, y, z, element);
    return line;
}

// count glycines along x, four heavy atoms each.
std::string Glycines(int count)
{
    std::string text;
    int serial = 1;
    for (int r = 0; r < count; ++r) {
        // A step of 3.8 puts each nitrogen about 1.39 from the carbon before it, close enough for
        // a peptide bond.
        const double x = 3.8 * r;
        text += PdbAtom(serial++, " N  ", "GLY", r + 1, x, 0.0, 0.0, " N");
        text += PdbAtom(serial++, " CA ", "GLY", r + 1, x + 1.45, 0.3, 0.0, " C");
        text += PdbAtom(serial++, " C  ", "GLY", r + 1, x + 2.5, -0.5, 0.0, " C");
        text += PdbAtom(serial++, " O  ", "GLY", r + 1, x + 2.4, -1.7, 0.0, " O");
    }
    return text + "END\n";
}

} // namespace

// Three inputs separate the two conditions. Two glycines, 8 atoms, leave the display alone; 26
// glycines, 104 atoms, switch the residues on; 104 atoms without a residue change nothing. So size
// alone is not enough, and the switch lies somewhere above 8 atoms.
TEST(MoleculeFiles, PdbDisplayModelDependsOnSize)
{
    // The flag for shown residues lies in the upper half of the 64-bit display word.
    const uint64_t kHigh4 = uint64_t{0x4} << 32;
    {
        CMolecule small("", "");
        // With both masks all ones the call returns the complete display word, taken before
        // reading so that the comparison covers each bit.
        const uint64_t before = small.TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
        CTextStream in(Glycines(2));
        CMsgStack messages;
        small.ReadPDB(in.Stream(), 1, messages);
        EXPECT_EQ(small.NumberOfAtoms(), 8);
        // Residues are recognized in the small structure too; they are just not switched on for
        // display.
        EXPECT_FALSE(small.m_geometry.m_metas.empty());
        EXPECT_EQ(small.TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu), before);
    }
    {
        // The residues are shown; the atoms keep their style, since no
        // ribbon stands in for them.
        CMolecule large("", "");
        const uint64_t before = large.TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
        CTextStream in(Glycines(26));
        CMsgStack messages;
        large.ReadPDB(in.Stream(), 1, messages);
        EXPECT_EQ(large.NumberOfAtoms(), 104);
        const uint64_t word = large.TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
        // Without this check, the comparison below would also pass if no atom style were set at
        // all.
        EXPECT_NE(before & SET_MODELMASK, 0u);
        EXPECT_EQ(word & SET_MODELMASK, before & SET_MODELMASK);
        EXPECT_EQ(word & kHigh4, kHigh4);
    }
    {
        // Many atoms but no residue keeps the default display.
        std::string text;
        // Blank residue names keep these atoms out of any residue, and at 5.0 apart they are too
        // far from each other to bond.
        for (int i = 1; i <= 104; ++i)
            text += PdbAtom(i, " C  ", "   ", 0, 5.0 * i, 0.0, 0.0, " C");
        CMolecule bare("", "");
        const uint64_t before = bare.TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu);
        CTextStream in(text + "END\n");
        CMsgStack messages;
        bare.ReadPDB(in.Stream(), 1, messages);
        EXPECT_EQ(bare.NumberOfAtoms(), 104);
        // Confirms the premise of this case before the display word is compared.
        EXPECT_TRUE(bare.m_geometry.m_metas.empty());
        EXPECT_EQ(bare.TestModelBits(0xFFFFFFFFu, 0xFFFFFFFFu), before);
    }
}
