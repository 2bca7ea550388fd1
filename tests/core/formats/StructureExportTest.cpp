/*
 * Checks the export of a fragment as a PDB file and as a connection query, and the IsRing test of
 * a set of atoms. ExportPdb and Query write to a memory stream and return its text, which is
 * compared whole, searched for single lines, or cut by AtomColumns into the fields that a PDB
 * reader uses. For the round trips, fixture files are read with ReadPDB, exported and read again.
 * Residue membership is held as a child of each atom, while the fragment's m_metas owns the
 * residue object.
 */
#include "core/formats/StructureExport.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Center.h"
#include "core/model/ClosedAtomRing.h"
#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include "EnvironmentGuard.h"
#include "MemoryStreamBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The product title goes into the REMARK line, so it is set to a fixed text for the export and
// then put back, because the preferences are shared by the whole process. The checks are EXPECT
// and not ASSERT: a fatal check cannot be used in a function that returns a value, and an early
// return would leave the title changed.
std::string ExportPdb(CFragment& fragment, const std::string& name)
{
    const std::string oldTitle = GetPreferences().m_productTitle;
    GetPreferences().m_productTitle = "Quorvat Verdant";
    CPDBDictionary dictionary;
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    EXPECT_TRUE(WritePDBExport(dictionary, stream, name, fragment));
    GetPreferences().m_productTitle = oldTitle;
    return MemoryBytes(stream);
}

std::string Query(CFragment& fragment, bool countAllHydrogens = false)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(1);
    EXPECT_TRUE(WriteConnectionQuery(fragment, stream, countAllHydrogens));
    return MemoryBytes(stream);
}

// A regular ring of n carbons of radius r in the xy plane, joined by bonds of the type.
void AddRing(CFragment& fragment, int n, double r, int bondType)
{
    // Counting from the atoms already there lets a ring be added to a fragment that is not empty.
    // With one atom present and n = 5, the ring takes indices 1 to 5, and the modulo closes it
    // with the bond 5-1.
    const int first = static_cast<int>(fragment.m_atoms.size());
    for (int i = 0; i < n; ++i)
        fragment.AddAtom(6, 3, 0, r * std::cos(2 * M_PI * i / n), r * std::sin(2 * M_PI * i / n),
                         0.0);
    for (int i = 0; i < n; ++i)
        fragment.AddLinkByIndex(first + i, first + (i + 1) % n, bondType);
}
} // namespace

TEST(WritePDBExport, HetatmAndConectRecordsFourNeighboursALine)
{
    CFragment fragment;
    fragment.AddAtom(16, 4, 0, 0.0, 0.0, 0.0);
    const double d = 1.6;
    const double directions[6][3] = {{d, 0, 0},  {-d, 0, 0}, {0, d, 0},
                                     {0, -d, 0}, {0, 0, d},  {0, 0, -d}};
    for (const auto& v : directions) {
        fragment.AddAtom(9, 1, 0, v[0], v[1], v[2]);
        // The atom just added is the last one, so its index is the size less one.
        fragment.AddLinkByIndex(0, static_cast<int>(fragment.m_atoms.size()) - 1, 1);
    }
    // The sulfur's six neighbours need two CONECT lines, four and then two. Each bond appears from
    // both ends, and serial numbers start from 1 while the generated names S0 and F1 count from 0.
    const std::string text = ExportPdb(fragment, "SF6");
    const std::string expected =
        "HEADER\n"
        "REMARK Quorvat Verdant exported SF6\n"
        "HETATM    1  S0  UNK     1       0.000   0.000   0.000  1.00  0.00           S\n"
        "HETATM    2  F1  UNK     1       1.600   0.000   0.000  1.00  0.00           F\n"
        "HETATM    3  F2  UNK     1      -1.600   0.000   0.000  1.00  0.00           F\n"
        "HETATM    4  F3  UNK     1       0.000   1.600   0.000  1.00  0.00           F\n"
        "HETATM    5  F4  UNK     1       0.000  -1.600   0.000  1.00  0.00           F\n"
        "HETATM    6  F5  UNK     1       0.000   0.000   1.600  1.00  0.00           F\n"
        "HETATM    7  F6  UNK     1       0.000   0.000  -1.600  1.00  0.00           F\n"
        "CONECT    1    2    3    4    5\n"
        "CONECT    1    6    7\n"
        "CONECT    2    1\n"
        "CONECT    3    1\n"
        "CONECT    4    1\n"
        "CONECT    5    1\n"
        "CONECT    6    1\n"
        "CONECT    7    1\n"
        "END\n";
    EXPECT_EQ(text, expected);
}

TEST(WritePDBExport, OneAtomHasNoConect)
{
    CFragment fragment;
    fragment.AddAtom(26, 4, 0, 1.0, -2.0, 3.5);
    // With no bonds there is nothing to connect, so END follows the atom directly. The two-letter
    // symbol starts one column further left than the S and F above.
    EXPECT_EQ(ExportPdb(fragment, "iron"),
              "HEADER\n"
              "REMARK Quorvat Verdant exported iron\n"
              "HETATM    1 Fe0  UNK     1       1.000  -2.000   3.500  1.00  0.00          FE\n"
              "END\n");
}

namespace {
// What a PDB reader sees of one atom: its record, name field, residue,
// chain, number and element columns.
struct CAtomColumns
{
    std::string record, name, residue;
    char chain;
    std::string number, element;
    bool operator==(const CAtomColumns& o) const
    {
        return record == o.record && name == o.name && residue == o.residue && chain == o.chain &&
               number == o.number && element == o.element;
    }
};

// Lets a failed comparison print the fields, with bars between them so that blanks in a field can
// be seen.
std::ostream& operator<<(std::ostream& out, const CAtomColumns& c)
{
    return out << '"' << c.record << '|' << c.name << '|' << c.residue << '|' << c.chain << '|'
               << c.number << '|' << c.element << '"';
}

std::vector<CAtomColumns> AtomColumns(const std::string& text)
{
    std::vector<CAtomColumns> atoms;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 6, "ATOM  ") != 0 && line.compare(0, 6, "HETATM") != 0)
            continue;
        // Trailing blanks may be missing from a line. Padding to the full 80 columns keeps substr
        // from throwing when the element columns lie past the end.
        line.resize(80, ' ');
        // Offsets are one less than PDB column numbers. The number takes five characters, so the
        // insertion code after the four digits is compared with it. Serial numbers and coordinates
        // are left out, which lets files be compared when atoms have been renumbered.
        atoms.push_back({line.substr(0, 6), line.substr(12, 4), line.substr(17, 3), line[21],
                         line.substr(22, 5), line.substr(76, 2)});
    }
    return atoms;
}

std::string FixtureText(const std::string& name)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenFile(std::string(QUORVAT_TEST_DATA_DIR) + "/pdb/" + name, "r"));
    std::string text;
    std::string line;
    while (stream.ReadLine(line))
        text += line + "\n";
    return text;
}

// The text read as the program opens a PDB file, with a fresh dictionary.
void ReadPdbText(const std::string& text, CFragment& fragment)
{
    // Dictionary and messages end with this function, so a test can judge the read by the fragment
    // alone.
    CPDBDictionary dictionary;
    CMsgStack messages;
    CTextStream in(text);
    ReadPDB(dictionary, in.Stream(), 1, fragment, messages);
}

// An atom may have other children, so the first one of a residue class is taken. The cast is valid
// only after that class check. An atom in no residue gives null, which callers must expect.
CResidue* ResidueOfAtom(const CCenter& atom)
{
    for (CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_PEPTIDE) || pChild->IsClass(QV_NUCLEOTIDE) ||
            pChild->IsClass(QV_HET))
            return static_cast<CResidue*>(pChild);
    return nullptr;
}
} // namespace

TEST(WritePDBExport, ResidueAtomsKeepTheirNamesResiduesChainsAndElements)
{
    // Each row: the element, the atom's name, its residue (kind, name,
    // chain, number, insertion code), and the record the export must write.
    struct Case
    {
        int element;
        const char* name;
        int kind; // 0 none, 1 peptide, 2 nucleotide, 3 hetero group
        const char* residue;
        int8_t chain;
        int number;
        char insertion;
        CAtomColumns written;
    };
    // The chain is a number, 0 for blank, 1 for A and 26 for Z. Peptides and nucleotides give ATOM
    // records, hetero groups and atoms in no residue HETATM. The name field tells an alpha carbon,
    // " CA ", from calcium, "CA  ": a one-letter element starts in the second column unless the
    // name fills all four. Number -3 with insertion code B becomes "  -3B". An unnamed atom is
    // written under its element, and one without a residue as UNK.
    const Case cases[] = {
        {6, "CA", 1, "GLY", 1, 12, 0, {"ATOM  ", " CA ", "GLY", 'A', "  12 ", " C"}},
        {1, "HG11", 1, "VAL", 26, -3, 'B', {"ATOM  ", "HG11", "VAL", 'Z', "  -3B", " H"}},
        {8, "O5'", 2, "C", 2, 7, 0, {"ATOM  ", " O5'", "  C", 'B', "   7 ", " O"}},
        {20, "CA", 3, "CA", 3, 401, 0, {"HETATM", "CA  ", " CA", 'C', " 401 ", "CA"}},
        {26, "FE", 3, "HEM", 0, 1, 0, {"HETATM", "FE  ", "HEM", ' ', "   1 ", "FE"}},
        {17, "", 0, "", 0, 0, 0, {"HETATM", "CL  ", "UNK", ' ', "   1 ", "CL"}},
        {7, "N1", 0, "", 0, 0, 0, {"HETATM", " N1 ", "UNK", ' ', "   1 ", " N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.residue) + " " + c.name);
        CFragment fragment;
        CCenter* pAtom = fragment.AddNamedAtom(c.name, c.element, 0, 0, 1.0, 2.0, 3.0);
        std::unique_ptr<CResidue> pResidue;
        if (c.kind == 1)
            pResidue = std::make_unique<CPeptide>("r", c.chain, c.number, c.residue, c.insertion);
        else if (c.kind == 2)
            pResidue =
                std::make_unique<CNucleotide>("r", c.chain, c.number, c.residue, c.insertion);
        else if (c.kind == 3)
            pResidue = std::make_unique<CHet>("r", c.chain, c.number, c.residue, c.insertion, "");
        if (pResidue) {
            // The atom is given the plain pointer before the move, since pResidue is null
            // afterwards. The fragment then owns the residue and keeps it alive for the export.
            pAtom->AddChild(pResidue.get());
            fragment.m_metas.push_back(std::move(pResidue));
        }
        const std::vector<CAtomColumns> atoms = AtomColumns(ExportPdb(fragment, "one"));
        ASSERT_EQ(atoms.size(), 1u);
        EXPECT_EQ(atoms[0], c.written);
    }
}

TEST(WritePDBExport, BuiltResiduesAreNumberedAndKeepTheirCapsWithThem)
{
    // Two residues of the builder (both numbered 0), a cap hydrogen on the
    // first one's nitrogen added last, an OH cap on the second one's carbon,
    // a bridge between the two in no residue and a lone chloride.
    CFragment fragment;
    // Indices follow the order of the calls: N 0, C 1 and 2, O 3, its H 4, S 5, Cl 6 and the late
    // cap H 7. The bonds below use them.
    CCenter* pN = fragment.AddNamedAtom("N", 7, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pC1 = fragment.AddNamedAtom("C", 6, 3, 0, 1.4, 0.0, 0.0);
    CCenter* pC2 = fragment.AddNamedAtom("C", 6, 3, 0, 3.0, 0.0, 0.0);
    fragment.AddNamedAtom("O", 8, 4, 0, 4.0, 0.0, 0.0);   // OH cap of residue 2
    fragment.AddNamedAtom("H", 1, 1, 0, 4.5, 0.8, 0.0);   // its hydrogen
    fragment.AddNamedAtom("S", 16, 4, 0, 2.2, 1.5, 0.0);  // on both residues
    fragment.AddNamedAtom("CL", 17, 0, 0, 9.0, 9.0, 9.0); // on none
    fragment.AddNamedAtom("H", 1, 1, 0, -0.5, 0.8, 0.0);  // N cap of residue 1
    fragment.AddLinkByIndex(0, 1, 1);
    fragment.AddLinkByIndex(2, 3, 1);
    fragment.AddLinkByIndex(3, 4, 1);
    fragment.AddLinkByIndex(1, 5, 1);
    fragment.AddLinkByIndex(2, 5, 1);
    fragment.AddLinkByIndex(0, 7, 1);
    // The caps are left out of both residues, so the export has to place them by their bonds.
    // Sulfur, bonded to both residues, belongs to neither.
    for (const auto& [name, atoms] :
         {std::pair<const char*, std::vector<CCenter*>>{"ALA", {pN, pC1}}, {"GLY", {pC2}}}) {
        auto pResidue = std::make_unique<CPeptide>("r", 0, 0, name, 0);
        for (CCenter* pAtom : atoms)
            pAtom->AddChild(pResidue.get());
        fragment.m_metas.push_back(std::move(pResidue));
    }
    const std::string text = ExportPdb(fragment, "built");
    // Residues numbered 0 are counted up from 1 in the order they are written, and the leftover
    // atoms follow as UNK 3. The cap hydrogen moves up behind its residue, from index 7 to third
    // place. The OH hydrogen reaches residue 2 through its oxygen, though it has no bond of its
    // own to the residue's atoms.
    const std::vector<CAtomColumns> expected = {
        {"ATOM  ", " N  ", "ALA", ' ', "   1 ", " N"},
        {"ATOM  ", " C  ", "ALA", ' ', "   1 ", " C"},
        {"ATOM  ", " H  ", "ALA", ' ', "   1 ", " H"},
        {"ATOM  ", " C  ", "GLY", ' ', "   2 ", " C"},
        {"ATOM  ", " O  ", "GLY", ' ', "   2 ", " O"},
        {"ATOM  ", " H  ", "GLY", ' ', "   2 ", " H"},
        {"HETATM", " S  ", "UNK", ' ', "   3 ", " S"},
        {"HETATM", "CL  ", "UNK", ' ', "   3 ", "CL"},
    };
    EXPECT_EQ(AtomColumns(text), expected);
    // The bonds follow the atoms to their written places.
    EXPECT_NE(text.find("CONECT    1    2    3\n"), std::string::npos) << text;
    // The cap hydrogen was added eighth and is written third, so both ends of its bond must use
    // the new serial number. The oxygen, fourth when added, is now 5.
    EXPECT_NE(text.find("CONECT    3    1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CONECT    5    4    6\n"), std::string::npos) << text;
}

TEST(WritePDBExport, FixturesReadBackWithTheirRecordsResiduesChainsAndElements)
{
    // The support directory is set before the loop, so that it is in place for both dictionaries
    // and both reads of each file.
    CEnvironmentGuard support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR);
    for (const char* file :
         {"capped_tripeptide.pdb", "dna_fragment.pdb", "two_chains.pdb", "bridged_cysteines.pdb",
          "five_prime_phosphate.pdb", "unlisted_ligand.pdb", "waters_and_unlisted_groups.pdb",
          "acid_side_chains.pdb"}) {
        SCOPED_TRACE(file);
        const std::string original = FixtureText(file);
        CPDBDictionary dictionary;
        CFragment fragment;
        CMsgStack messages;
        CTextStream in(original);
        ReadPDB(dictionary, in.Stream(), 1, fragment, messages);
        const std::string exported = ExportPdb(fragment, file);
        const std::vector<CAtomColumns> expected = AtomColumns(original);
        const std::vector<CAtomColumns> written = AtomColumns(exported);
        // The atom counts must agree before the columns are compared one by one, or the index
        // could run past the shorter list.
        ASSERT_EQ(written.size(), expected.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(written[i], expected[i]);
        }
        // Read back, the atoms are the same members of the same residues.
        CPDBDictionary againDictionary;
        CFragment again;
        CTextStream back(exported);
        ReadPDB(againDictionary, back.Stream(), 1, again, messages);
        ASSERT_EQ(again.m_atoms.size(), fragment.m_atoms.size());
        // The bond count is compared as well, because atoms can keep their residues while a bond
        // is lost or added on the way.
        EXPECT_EQ(again.m_links.size(), fragment.m_links.size());
        for (std::size_t i = 0; i < again.m_atoms.size(); ++i) {
            const CResidue* pBefore = ResidueOfAtom(*fragment.m_atoms[i]);
            const CResidue* pAfter = ResidueOfAtom(*again.m_atoms[i]);
            // Both atoms must be in a residue or both in none. The ASSERT stops here on a
            // mismatch, so a check of pBefore is enough before both pointers are used.
            ASSERT_EQ(pBefore == nullptr, pAfter == nullptr) << i;
            if (pBefore != nullptr) {
                EXPECT_EQ(pAfter->GetClass(), pBefore->GetClass()) << i;
                EXPECT_EQ(pAfter->m_name, pBefore->m_name) << i;
            }
        }
    }
}

TEST(WritePDBExport, WatersAndUnlistedGroupsStayTheResiduesTheyWereRead)
{
    // Waters and a group without a HET record are members of no residue
    // entity; the export writes each under the residue its record named.
    CFragment fragment;
    ReadPdbText(FixtureText("waters_and_unlisted_groups.pdb"), fragment);
    ASSERT_EQ(fragment.m_atoms.size(), 21u);
    // Atom 12 is the oxygen of water 501 in chain A. It has no residue entity, so its name, chain
    // and number must be remembered in some other way for the export.
    EXPECT_EQ(ResidueOfAtom(*fragment.m_atoms[12]), nullptr);
    // Hydrogens added to a water later go with it; an atom added on its own
    // is the one "UNK" after the blank chain's last residue.
    CCenter* pAdded = fragment.AddNamedAtom("H3", 1, 1, 0, 6.0, -6.96, 0.0);
    fragment.AddLink(fragment.m_atoms[12].get(), pAdded, 1);
    fragment.AddNamedAtom("NA", 11, 0, 0, 30.0, 0.0, 0.0);
    const std::vector<CAtomColumns> written = AtomColumns(ExportPdb(fragment, "waters"));
    // The list begins after the first nine atoms, so its fourth row is atom 12 of the fragment.
    // The new hydrogen stands right behind that oxygen although it was added later. The lone
    // sodium has no bond to follow and gets number 603, one past water 602 of the blank chain.
    const std::vector<CAtomColumns> expected = {
        {"HETATM", " C1 ", "EOH", 'A', " 301 ", " C"}, {"HETATM", " C2 ", "EOH", 'A', " 301 ", " C"},
        {"HETATM", " O  ", "EOH", 'A', " 301 ", " O"}, {"HETATM", " O  ", "HOH", 'A', " 501 ", " O"},
        {"HETATM", " H3 ", "HOH", 'A', " 501 ", " H"}, {"HETATM", " O  ", "HOH", 'A', " 502 ", " O"},
        {"HETATM", " O  ", "HOH", 'A', " 503 ", " O"}, {"HETATM", " H1 ", "HOH", 'A', " 503 ", " H"},
        {"HETATM", " H2 ", "HOH", 'A', " 503 ", " H"}, {"HETATM", " O  ", "HOH", 'A', " 503A", " O"},
        {"HETATM", " O  ", "HOH", 'B', " 501 ", " O"}, {"HETATM", " O  ", "HOH", ' ', " 601 ", " O"},
        {"HETATM", " O  ", "HOH", ' ', " 602 ", " O"}, {"HETATM", "NA  ", "UNK", ' ', " 603 ", "NA"},
    };
    // The fixture's 21 atoms and the two added ones make 23, which is 9 + 14 rows.
    ASSERT_EQ(written.size(), 9u + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(written[9 + i], expected[i]) << i;
    // A copy of the molecule carries the places along.
    CFragment copy;
    // The copy must export exactly as its source, including the waters that have no residue entity
    // to carry their place.
    copy.Assign(fragment);
    EXPECT_EQ(AtomColumns(ExportPdb(copy, "copy")), written);
}

TEST(WritePDBExport, NeutralAcidsAreWrittenUnderTheUsualNames)
{
    // A side chain as the builder's templates name it (the hydrogen on OD1
    // or OE1) is written with the usual names, which this program's reader
    // bonds back as they were; one already so named stays as it is.
    struct Case
    {
        const char* residue;
        const char* carbon;
        const char* oxygens[2]; // the hydrogen's first
        const char* hydrogen;
        const char* written[3]; // the two oxygens and the hydrogen
    };
    // The written names put the hydrogen on the second oxygen. In the first row the hydroxyl
    // oxygen OD1 becomes OD2, the carbonyl oxygen OD2 becomes OD1, and HD1 becomes HD2. Only the
    // names change places; the atoms keep their order. The third row already has this naming and
    // must not be swapped back.
    const Case cases[] = {
        {"ASP", "CG", {"OD1", "OD2"}, "HD1", {" OD2", " OD1", " HD2"}},
        {"GLU", "CD", {"OE1", "OE2"}, "HE", {" OE2", " OE1", " HE2"}},
        {"ASP", "CG", {"OD2", "OD1"}, "HD2", {" OD2", " OD1", " HD2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.residue) + " " + c.hydrogen);
        CFragment fragment;
        CCenter* pCarbon = fragment.AddNamedAtom(c.carbon, 6, 3, 0, 0.0, 0.0, 0.0);
        CCenter* pHydroxyl = fragment.AddNamedAtom(c.oxygens[0], 8, 4, 0, 0.66, 1.14, 0.0);
        CCenter* pCarbonyl = fragment.AddNamedAtom(c.oxygens[1], 8, 3, 0, 0.62, -1.08, 0.0);
        CCenter* pHydrogen = fragment.AddNamedAtom(c.hydrogen, 1, 1, 0, 1.62, 1.0, 0.0);
        fragment.AddLink(pCarbon, pHydroxyl, 1);
        fragment.AddLink(pCarbon, pCarbonyl, 2);
        fragment.AddLink(pHydroxyl, pHydrogen, 1);
        auto pResidue = std::make_unique<CPeptide>("r", 1, 4, c.residue, 0);
        for (CCenter* pAtom : {pCarbon, pHydroxyl, pCarbonyl, pHydrogen})
            pAtom->AddChild(pResidue.get());
        fragment.m_metas.push_back(std::move(pResidue));
        const std::string exported = ExportPdb(fragment, "acid");
        const std::vector<CAtomColumns> atoms = AtomColumns(exported);
        ASSERT_EQ(atoms.size(), 4u);
        // Atom 0 is the carbon, whose name stays, so the comparison starts from atom 1.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(atoms[i + 1].name, c.written[i]);
        CFragment again;
        ReadPdbText(exported, again);
        ASSERT_EQ(again.m_atoms.size(), 4u);
        // In the file read back, atom 1 is still the hydroxyl oxygen and atom 2 the carbonyl one.
        // The double bond must go to atom 2; had the export left the builder's names, the two
        // oxygens would not carry the usual ones.
        const CLink* pDouble = again.m_atoms[0]->FindLinkTo(again.m_atoms[2].get());
        const CLink* pSingle = again.m_atoms[0]->FindLinkTo(again.m_atoms[1].get());
        ASSERT_NE(pDouble, nullptr);
        ASSERT_NE(pSingle, nullptr);
        EXPECT_EQ(pDouble->m_bondType, CLink::kDouble);
        EXPECT_EQ(pSingle->m_bondType, CLink::kSingle);
        EXPECT_TRUE(again.m_atoms[1]->IsBondedTo(again.m_atoms[3].get()));
    }
}

TEST(WriteConnectionQuery, TerminalHydrogensLeftOutBridgingHydrogenAndWildCards)
{
    CFragment fragment;
    fragment.AddAtom(5, 4, 0, 0.0, 0.0, 0.0);  // B 1
    fragment.AddAtom(1, 1, 0, 0.9, 0.9, 0.0);  // bridging H 2
    fragment.AddAtom(5, 4, 0, 1.8, 0.0, 0.0);  // B 3
    fragment.AddAtom(1, 1, 0, -1.0, 0.0, 0.0); // terminal H
    fragment.AddAtom(6, 4, 0, 2.0, -1.5, 0.0); // wild-card atom 4
    fragment.AddLinkByIndex(0, 1, 1);
    fragment.AddLinkByIndex(1, 2, 1);
    fragment.AddLinkByIndex(0, 3, 1);
    // The bond and its end atom are marked separately: the marked bond is written with type 99 and
    // the marked atom as AA.
    fragment.AddLinkByIndex(2, 4, 1)->m_wildcard = 2;
    fragment.m_atoms[4]->m_wildcard = 2;
    fragment.m_atoms[3]->m_wildcard = 1; // a searched hydrogen
    // The hydrogen at index 3 is left out, so the carbon at index 4 becomes atom 4 rather than 5.
    // The bridging hydrogen has two neighbours and keeps its line. In these lines the number after
    // the symbol counts neighbours other than hydrogen and the T number all of them: boron 1 has
    // two hydrogens, hence 0 and T2. Boron 1 also lacks the E, as its terminal hydrogen is a
    // searched one.
    EXPECT_EQ(Query(fragment), "T1 *CONN\n"
                               "NFRAG 1\n"
                               "AT1 B 0 T2\n"
                               "AT2 H 2 E T2\n"
                               "AT3 B 1 E T2\n"
                               "AT4 AA 1 E T1\n"
                               "BO    1    2    1\n"
                               "BO    2    3    1\n"
                               "BO    3    4   99\n"
                               "END\n");
    // Counting every hydrogen makes boron 3's bridging hydrogen a searched one.
    EXPECT_NE(Query(fragment, true).find("AT3 B 1 T2\n"), std::string::npos);
}

TEST(WriteConnectionQuery, FerroceneLikeAttachmentIsOneLineAChainOneLineAnAtom)
{
    CFragment fragment;
    fragment.AddAtom(26, 4, 0, 0.0, 0.0, 1.7);   // Fe 1
    AddRing(fragment, 5, 1.2, CLink::kAromatic); // 2..6
    // The centroid has index 6 and stands for the five ring atoms linked to it. It gets no line of
    // its own in the query: iron is written as bonded to the carbons themselves, which gives it
    // five neighbours.
    fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    for (int i = 1; i <= 5; ++i)
        fragment.LinkCentroidAtom(6, i);
    fragment.AddLinkByIndex(0, 6, 1);
    // The cycles have to be perceived before the query is written. The ring bonds then come out as
    // type 5, while the aromatic bonds of the open chain below are written as type 7.
    fragment.PerceiveCycles(9, true);
    const std::string text = Query(fragment);
    EXPECT_NE(text.find("AT1 Fe 5 E T5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AT2 C 2 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("BO    2    3    5\n"), std::string::npos) << text;
    // All five carbons share one line because they form a ring; END right after it shows that no
    // separate lines follow.
    EXPECT_NE(text.find("BO    1 2,3,4,5,6  9\nEND\n"), std::string::npos) << text;

    CFragment chain;
    chain.AddAtom(46, 4, 0, 0.0, 0.0, 2.0);
    for (int i = 0; i < 3; ++i)
        chain.AddAtom(6, 3, 0, 1.4 * i, 0.0, 0.0);
    chain.AddLinkByIndex(1, 2, CLink::kAromatic);
    chain.AddLinkByIndex(2, 3, CLink::kAromatic);
    // Again a centroid, index 4, but over three carbons in an open chain. They form no ring, so
    // the metal gets one line for each of them.
    chain.AddAtom(0, CCenter::kCentroidHybrid, 0, 1.4, 0.0, 0.0);
    for (int i = 1; i <= 3; ++i)
        chain.LinkCentroidAtom(4, i);
    chain.AddLinkByIndex(0, 4, 1);
    const std::string chainText = Query(chain);
    EXPECT_NE(chainText.find("BO    2    3    7\n"), std::string::npos) << chainText;
    EXPECT_NE(chainText.find("BO    1    2  9\nBO    1    3  9\nBO    1    4  9\nEND\n"),
              std::string::npos)
        << chainText;
}

TEST(IsRing, BenzeneInAnyOrderButNotFiveOrTwoOfItsAtoms)
{
    CFragment fragment;
    AddRing(fragment, 6, 1.4, CLink::kAromatic);
    std::vector<CCenter*> atoms;
    for (auto& pAtom : fragment.m_atoms)
        atoms.push_back(pAtom.get());
    EXPECT_TRUE(IsRing(atoms));
    // The atoms are given out of ring order, so the answer must come from their bonds and not from
    // their sequence.
    EXPECT_TRUE(IsRing({atoms[3], atoms[0], atoms[5], atoms[2], atoms[4], atoms[1]}));
    // Five atoms of the six form an open chain whose ends have one neighbour in the set. Two
    // bonded atoms and an empty list are no rings either.
    EXPECT_FALSE(IsRing({atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]}));
    EXPECT_FALSE(IsRing({atoms[0], atoms[1]}));
    EXPECT_FALSE(IsRing({}));
}
