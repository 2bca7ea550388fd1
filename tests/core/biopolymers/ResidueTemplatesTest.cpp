// The builder's residue templates: the text reader and the loaded lists.
#include "core/biopolymers/ResidueTemplates.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// 180 / pi, the factor from radians to degrees. The angle functions used here give radians, and
// dividing by it turns degrees back.
constexpr double kDegrees = 57.29577951308232;

// These lists belong to the library's single instance and are shared by the tests, so a test that
// wants to change a template must work on a copy.
const std::vector<std::unique_ptr<CFragment>>& Peptides()
{
    return CFragmentLibrary::Instance().m_peptideTemplates;
}

const std::vector<std::unique_ptr<CFragment>>& Nucleotides()
{
    return CFragmentLibrary::Instance().m_nucleotideTemplates;
}

// Records a failure that does not stop the test and returns null for a missing name. Position
// checks for the null; callers that dereference the result directly depend on the atom being
// there. Names are unique within a template, so the first match is the only one.
CCenter* Named(const CFragment& fragment, const std::string& name)
{
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_name == name)
            return pAtom.get();
    }
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}

void Position(const CFragment& fragment, const std::string& name, double out[3])
{
    // Zeroed first, so that after a missing atom the callers compute with a defined point and not
    // with uninitialised memory.
    out[0] = out[1] = out[2] = 0.0;
    if (const CCenter* pAtom = Named(fragment, name))
        pAtom->GetPosition(out);
}

double Distance(const CFragment& fragment, const std::string& a, const std::string& b)
{
    double pa[3], pb[3];
    Position(fragment, a, pa);
    Position(fragment, b, pb);
    return distance3d(pa, pb);
}

// The torsion about the b-c bond, signed, in degrees. Callers that expect a value near 180 have to
// take the absolute value, as the sign may fall either way there.
double Dihedral(const CFragment& fragment, const char* a, const char* b, const char* c,
                const char* d)
{
    double p[4][3];
    Position(fragment, a, p[0]);
    Position(fragment, b, p[1]);
    Position(fragment, c, p[2]);
    Position(fragment, d, p[3]);
    return dihedralAngle3d(p[0], p[1], p[2], p[3]) * kDegrees;
}

// The angle at b, from the dot product of the two bond vectors divided by their lengths. Neither a
// nor c may coincide with b, since a length of zero would make the division meaningless.
double Angle(const CFragment& fragment, const char* a, const char* b, const char* c)
{
    double p[3][3];
    Position(fragment, a, p[0]);
    Position(fragment, b, p[1]);
    Position(fragment, c, p[2]);
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        u[i] = p[0][i] - p[1][i];
        v[i] = p[2][i] - p[1][i];
    }
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    return std::acos(dot / (distance3d(p[0], p[1]) * distance3d(p[2], p[1]))) * kDegrees;
}

// Null for the phosphate linkers, which carry no residue. The callers use this to tell the two
// sorts of template apart.
const CResidue* ResidueOf(const CFragment& fragment)
{
    for (const auto& pMeta : fragment.m_metas) {
        if (pMeta->IsClass(QV_PEPTIDE) || pMeta->IsClass(QV_NUCLEOTIDE))
            return static_cast<const CResidue*>(pMeta.get());
    }
    return nullptr;
}

int CountCycles(const CFragment& fragment)
{
    int count = 0;
    for (const auto& pMeta : fragment.m_metas)
        count += pMeta->IsClass(QV_CYCLE) ? 1 : 0;
    return count;
}

// The structure every template shares: unique names, links inside the
// template, one link per hydrogen, one segment, members = atoms without the
// free-valence flag, in atom order.
void ExpectWellFormed(const CFragment& fragment)
{
    std::set<std::string> names;
    for (const auto& pAtom : fragment.m_atoms) {
        // insert reports false in second when the name is already there, so a repeated name fails
        // at its second atom.
        EXPECT_TRUE(names.insert(pAtom->m_name).second) << "twice: " << pAtom->m_name;
        EXPECT_EQ(pAtom->GetSegment(), 1) << pAtom->m_name;
        std::vector<CLink*> links;
        // Free valences that are read as hydrogens fall under this check too.
        if (pAtom->AtomicNumber() == 1)
            EXPECT_EQ(pAtom->GetLinks(links), 1) << pAtom->m_name;
    }
    EXPECT_EQ(fragment.m_numberOfSegments, 1);
    for (const auto& pLink : fragment.m_links) {
        for (const CEntity* pEnd : pLink->Parents()) {
            // Ends are matched by address, so a link that pointed to an atom of another template
            // would fail even if the names agreed.
            const bool inside = std::any_of(fragment.m_atoms.begin(), fragment.m_atoms.end(),
                                            [&](const auto& p) { return p.get() == pEnd; });
            EXPECT_TRUE(inside) << pLink->m_name;
        }
    }
    if (const CResidue* pResidue = ResidueOf(fragment)) {
        // Comparing whole vectors checks the members, their number and their order in one go. An
        // atom with the free-valence flag that had joined the residue would make the list too
        // long.
        std::vector<const CEntity*> expected;
        for (const auto& pAtom : fragment.m_atoms) {
            if (pAtom->m_freeValence == 0)
                expected.push_back(pAtom.get());
        }
        EXPECT_EQ(std::vector<const CEntity*>(pResidue->Parents().begin(),
                                              pResidue->Parents().end()),
                  expected);
        // A template's residue is still unplaced: it has no label, chain 0 and number 0.
        EXPECT_EQ(pResidue->m_name, "");
        EXPECT_EQ(pResidue->m_chain, 0);
        EXPECT_EQ(pResidue->m_residueNumber, 0);
        EXPECT_EQ(pResidue->NumberOfChildren(), 0u);
    }
}

// Entry 0 is a placeholder that lets the real entries start at index 1, where the index can equal
// the residue code. The loops over the lists therefore begin at 1.
void ExpectEmptyEntryZero(const CFragment& fragment)
{
    EXPECT_TRUE(fragment.m_atoms.empty());
    EXPECT_TRUE(fragment.m_links.empty());
    EXPECT_TRUE(fragment.m_metas.empty());
    EXPECT_EQ(fragment.m_numberOfSegments, 0);
}

// Counts atoms above hydrogen, so free valences read as hydrogens are left out.
int HeavyAtoms(const CFragment& fragment)
{
    return static_cast<int>(std::count_if(fragment.m_atoms.begin(), fragment.m_atoms.end(),
                                          [](const auto& p) { return p->AtomicNumber() > 1; }));
}

// One coordinate of a point turned counter-clockwise about z: x for axis 0, otherwise y. Turning
// (1, 0) by 90 degrees gives 0 for axis 0 and 1 for axis 1.
double Turned(double degrees, double x, double y, int axis)
{
    const double t = degrees / kDegrees;
    return axis == 0 ? x * std::cos(t) - y * std::sin(t) : x * std::sin(t) + y * std::cos(t);
}

} // namespace

// ---- the text reader ----

struct CTextCase
{
    const char* what;
    ResidueTemplateKind kind;
    const char* text;
    // Compared as a prefix, so a case fixes the source name, the line number and the start of the
    // message but not its full wording.
    const char* error; // "" when the text is sound
};

TEST(ResidueTemplateText, EveryCountAndIndexIsCheckedAndNothingIsHalfAdded)
{
    constexpr auto kPeptide = ResidueTemplateKind::Peptide;
    constexpr auto kNucleotide = ResidueTemplateKind::Nucleotide;
    // The head gives the name, the number of atoms and the number of links. An atom line is name,
    // hybrid code, free-valence flag and x, y, z; a link line is two atom indices counted from 0
    // and a bond type.
    const char* good = "template GLY 5 4\nN 3 0 0 0 0\nCA 4 0 1 0 0\nC 3 0 2 0 0\nO 1 0 3 0 0\n"
                       "2H 1 1 -1 0 0\n0 1 1\n1 2 1\n2 3 2\n0 4 1\n";
    const std::string goodThenBad = std::string(good) + "template ALA 1 0\nQ 4 0 0 0 0\n";
    const CTextCase cases[] = {
        {"sound, with comments and blank lines", kPeptide,
         "# head\n\ntemplate GLY 5 4\nN 3 0 0 0 0\n# inside\nCA 4 0 1 0 0\nC 3 0 2 0 0\n"
         "O 1 0 3 0 0\n2H 1 1 -1 0 0\n0 1 1\n1 2 1\n2 3 2\n0 4 1\n",
         ""},
        {"tabs, carriage returns and no last line end", kPeptide,
         "template\tGLY 5 4\r\n  N 3 0 0 0 0\r\nCA\t4 0 1 0 0\nC 3 0 2 0 0\nO 1 0 3 0 0\n"
         "2H 1 1 -1 0 0\n0 1 1\n1 2 1\n2 3 2\n0 4 1",
         ""},
        {"a line of blanks is counted", kPeptide, " \t \ntemplate GLY 5\n", "t.tpl:2: "},
        {"short head", kPeptide, "template GLY 5\n", "t.tpl:1: "},
        {"count not a number", kPeptide, "template GLY five 4\n", "t.tpl:1: "},
        {"no atoms", kPeptide, "template GLY 0 0\n", "t.tpl:1: "},
        {"text ends inside", kPeptide, "template GLY 5 4\nN 3 0 0 0 0\n", "t.tpl:2: the text ends"},
        {"short atom line", kPeptide, "template GLY 5 4\nN 3 0 0 0\n", "t.tpl:2: an atom line"},
        {"unknown element", kPeptide, "template GLY 5 4\nN 3 0 0 0 0\n12 3 0 0 0 0\n",
         "t.tpl:3: atom \"12\" names no known element"},
        {"hybrid out of range", kPeptide, "template GLY 5 4\nN 5 0 0 0 0\n", "t.tpl:2: atom \"N\""},
        {"flag out of range", kPeptide, "template GLY 5 4\nN 3 2 0 0 0\n", "t.tpl:2: atom \"N\""},
        {"coordinate not finite", kPeptide, "template GLY 5 4\nN 3 0 0 nan 0\n",
         "t.tpl:2: atom \"N\": coordinate \"nan\""},
        {"coordinate with junk", kPeptide, "template GLY 5 4\nN 3 0 0 1.5x 0\n",
         "t.tpl:2: atom \"N\": coordinate"},
        {"link index beyond the atoms", kPeptide,
         "template GLY 4 1\nN 3 0 0 0 0\nCA 4 0 1 0 0\nC 3 0 2 0 0\nO 1 0 3 0 0\n0 4 1\n",
         "t.tpl:6: a link needs"},
        {"negative link index", kPeptide,
         "template GLY 4 1\nN 3 0 0 0 0\nCA 4 0 1 0 0\nC 3 0 2 0 0\nO 1 0 3 0 0\n-1 2 1\n",
         "t.tpl:6: a link needs"},
        {"link to itself", kPeptide,
         "template GLY 4 1\nN 3 0 0 0 0\nCA 4 0 1 0 0\nC 3 0 2 0 0\nO 1 0 3 0 0\n2 2 1\n",
         "t.tpl:6: a link needs"},
        {"link type", kPeptide,
         "template GLY 4 1\nN 3 0 0 0 0\nCA 4 0 1 0 0\nC 3 0 2 0 0\nO 1 0 3 0 0\n0 1 6\n",
         "t.tpl:6: link type \"6\""},
        {"name twice", kPeptide,
         "template GLY 4 0\nN 3 0 0 0 0\nCA 4 0 1 0 0\nC 3 0 2 0 0\nN 1 0 3 0 0\n",
         "t.tpl:5: atom name \"N\" is used twice"},
        {"peptide without its backbone", kPeptide, "template GLY 1 0\nN 3 0 0 0 0\n",
         "t.tpl:2: a peptide template needs"},
        {"nucleotide without its 3' oxygen", kNucleotide, "template A 1 0\nO5* 4 0 0 0 0\n",
         "t.tpl:2: a nucleotide template needs"},
        {"a bad template after a good one adds neither", kPeptide, goodThenBad.c_str(),
         "t.tpl:12: atom \"Q\""},
        {"a linker needs no oxygens", kNucleotide, "template - 2 1\nP 4 0 0 0 0\nxO1 1 1 1 0 0\n0 1 1\n",
         ""},
    };
    for (const CTextCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<CFragment>> templates;
        // The list starts with one entry, so the sizes below show that the reader appends: 2 after
        // a sound text, and still 1 after a bad one, even when a complete template came before the
        // fault.
        templates.push_back(std::make_unique<CFragment>());
        std::string error;
        const bool read = ReadResidueTemplates(c.text, "t.tpl", c.kind, templates, error);
        if (*c.error == '\0') {
            EXPECT_TRUE(read) << error;
            EXPECT_EQ(templates.size(), 2u);
        } else {
            EXPECT_FALSE(read);
            // rfind with start position 0 can only match at the beginning, which makes this a test
            // for a prefix.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_EQ(templates.size(), 1u);
        }
    }
}

TEST(ResidueTemplateText, ResiduesOfTheReadTemplates)
{
    std::vector<std::unique_ptr<CFragment>> templates;
    std::string error;
    // "u" in lower case still gives base code 5. H5T has the free-valence flag, so only three of
    // the four atoms become members. The name "-" marks a linker, which gets atoms and links but
    // no residue.
    ASSERT_TRUE(ReadResidueTemplates("template u 4 3\nH5T 1 1 0 0 0\nO5* 4 0 1 0 0\n"
                                     "C1* 4 0 2 0 0\nO3* 4 0 3 0 0\n0 1 1\n1 2 1\n2 3 1\n"
                                     "template - 2 1\nP 4 0 0 0 0\nxO1 1 1 1 0 0\n0 1 5\n",
                                     "t.tpl", ResidueTemplateKind::Nucleotide, templates, error))
        << error;
    ASSERT_EQ(templates.size(), 2u);
    ASSERT_EQ(templates[0]->m_metas.size(), 1u);
    const auto* pNucleotide = static_cast<const CNucleotide*>(templates[0]->m_metas[0].get());
    EXPECT_EQ(pNucleotide->m_base, 5);
    EXPECT_EQ(pNucleotide->m_fivePrimeOxygen, templates[0]->m_atoms[1].get());
    EXPECT_EQ(pNucleotide->m_threePrimeOxygen, templates[0]->m_atoms[3].get());
    EXPECT_EQ(pNucleotide->NumberOfParents(), 3u);
    EXPECT_TRUE(templates[1]->m_metas.empty());
    // An atom named xO1 with the free-valence flag is read as a hydrogen in spite of the O in its
    // name.
    EXPECT_EQ(templates[1]->m_atoms[1]->AtomicNumber(), 1);

    // The reader appends, so the list is emptied to make index 0 the next template. This destroys
    // the fragments, and pNucleotide must not be used from here on.
    templates.clear();
    ASSERT_TRUE(ReadResidueTemplates(
        "template gly 5 4\nN 3 0 0 0 0\nCA 4 0 1 0 0\nC 3 0 2 0 0\nO 3 0 3 0 0\n2H 1 1 -1 0 0\n"
        "0 1 1\n1 2 1\n2 3 2\n0 4 1\n",
        "t.tpl", ResidueTemplateKind::Peptide, templates, error))
        << error;
    const CFragment& gly = *templates[0];
    ASSERT_EQ(gly.m_metas.size(), 1u);
    const auto* pPeptide = static_cast<const CPeptide*>(gly.m_metas[0].get());
    // The lower-case "gly" gets the same code as GLY. The flagged 2H keeps its place as atom 4 but
    // is no member, which leaves four parents.
    EXPECT_EQ(pPeptide->m_aminoAcid, 1);
    EXPECT_EQ(pPeptide->m_nitrogen, gly.m_atoms[0].get());
    EXPECT_EQ(pPeptide->m_carbonylOxygen, gly.m_atoms[3].get());
    EXPECT_EQ(pPeptide->NumberOfParents(), 4u);
    EXPECT_EQ(gly.m_atoms[4]->AtomicNumber(), 1);
    // Links are named by their position in the text, counted from 0.
    EXPECT_EQ(gly.m_links[2]->m_name, "Bond2");
}

TEST(ResidueTemplateText, TheShippedTextsRead)
{
    // Reads the built-in texts directly, so a mistake in one of them shows up with its source name
    // and line number and not just as a short or empty library list.
    for (const auto& [text, source, kind] :
         {std::make_tuple(PeptideTemplateText(), "peptides.tpl", ResidueTemplateKind::Peptide),
          std::make_tuple(NucleotideTemplateText(), "nucleotides.tpl",
                          ResidueTemplateKind::Nucleotide)}) {
        std::vector<std::unique_ptr<CFragment>> templates;
        std::string error;
        EXPECT_TRUE(ReadResidueTemplates(text, source, kind, templates, error)) << error;
    }
}

// ---- the amino-acid templates ----

struct CPeptideRow
{
    const char* name;
    // Includes hydrogens and free valences.
    int atoms;
    int heavy;
    int links;
    int rings;
};

TEST(PeptideTemplates, EveryEntryHoldsItsResidue)
{
    // The row index is the entry index. Entries 21 to 23 repeat ASP, GLU and ARG with the same
    // heavy atoms but one hydrogen fewer, fewer and more. Each row obeys links = atoms - 1 +
    // rings, for example 26 - 1 + 2 = 27 for TRP, which is a quick check when a row is edited.
    const CPeptideRow rows[] = {
        {"", 0, 0, 0, 0},       {"GLY", 9, 4, 8, 0},    {"ALA", 12, 5, 11, 0},
        {"VAL", 18, 7, 17, 0},  {"LEU", 21, 8, 20, 0},  {"ILE", 21, 8, 20, 0},
        {"SER", 13, 6, 12, 0},  {"THR", 16, 7, 15, 0},  {"CYS", 13, 6, 12, 0},
        {"MET", 19, 8, 18, 0},  {"PHE", 22, 11, 22, 1}, {"TYR", 23, 12, 23, 1},
        {"TRP", 26, 14, 27, 2}, {"ASP", 15, 8, 14, 0},  {"ASN", 16, 8, 15, 0},
        {"GLU", 18, 9, 17, 0},  {"GLN", 19, 9, 18, 0},  {"ARG", 25, 11, 24, 0},
        {"HIS", 19, 10, 19, 1}, {"LYS", 23, 9, 22, 0},  {"PRO", 16, 7, 16, 1},
        {"ASP", 14, 8, 13, 0},  {"GLU", 17, 9, 16, 0},  {"ARG", 26, 11, 25, 0},
    };
    ASSERT_EQ(Peptides().size(), std::size(rows));
    ExpectEmptyEntryZero(*Peptides()[0]);
    for (size_t k = 1; k < std::size(rows); ++k) {
        SCOPED_TRACE(testing::Message() << "entry " << k << " " << rows[k].name);
        const CFragment& t = *Peptides()[k];
        EXPECT_EQ(static_cast<int>(t.m_atoms.size()), rows[k].atoms);
        EXPECT_EQ(HeavyAtoms(t), rows[k].heavy);
        EXPECT_EQ(static_cast<int>(t.m_links.size()), rows[k].links);
        EXPECT_EQ(CountCycles(t), rows[k].rings);
        ExpectWellFormed(t);

        const auto* pPeptide = static_cast<const CPeptide*>(ResidueOf(t));
        ASSERT_NE(pPeptide, nullptr);
        // The residue has to be the first meta, ahead of any rings.
        EXPECT_EQ(t.m_metas[0].get(), pPeptide);
        EXPECT_EQ(pPeptide->m_residueName, rows[k].name);
        // Only entries 1 to 20 are held to a code equal to their index; the repeated residues
        // behind them are not.
        EXPECT_EQ(pPeptide->m_aminoAcid, k <= 20 ? static_cast<int>(k) : pPeptide->m_aminoAcid);
        // The leading atoms have fixed places, which the backbone check below indexes directly.
        // Proline has no "H", so only six names are compared for entry 20.
        const char* head[] = {"N", "CA", "C", "O", "2H", "HC", "H"};
        for (int i = 0; i < (k == 20 ? 6 : 7); ++i)
            EXPECT_EQ(t.m_atoms[i]->m_name, head[i]);
        const CCenter* backbone[] = {pPeptide->m_nitrogen, pPeptide->m_alphaCarbon,
                                     pPeptide->m_carbonylCarbon, pPeptide->m_carbonylOxygen};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(backbone[i], t.m_atoms[i].get());
        for (const auto& pAtom : t.m_atoms) {
            // The two free valences are the places where neighbouring residues attach: 2H on the
            // nitrogen and HC on the carbonyl carbon.
            const bool freeValence = pAtom->m_name == "2H" || pAtom->m_name == "HC";
            EXPECT_EQ(pAtom->m_freeValence, freeValence ? 1 : 0) << pAtom->m_name;
        }
        EXPECT_EQ(t.m_atoms[0]->m_hybrid, 3);
        EXPECT_EQ(t.m_atoms[1]->m_hybrid, 4);
        EXPECT_EQ(t.m_atoms[2]->m_hybrid, 3);
        // The order of links differs between entries: GLY, ALA and VAL start with N-2H, the others
        // with N-CA.
        const bool nFirst = k <= 3;
        const CLink& first = *t.m_links[0];
        EXPECT_EQ(first.m_name, "Bond0");
        EXPECT_EQ(first.FirstParent()->m_name, "N");
        EXPECT_EQ(first.SecondParent()->m_name, nFirst ? "2H" : "CA");
    }
    // Proline's nitrogen closes the ring instead of carrying "H".
    const CFragment& proline = *Peptides()[20];
    for (const auto& pAtom : proline.m_atoms)
        EXPECT_NE(pAtom->m_name, "H");
    std::vector<CLink*> nitrogenLinks;
    // The three links of proline's nitrogen go to CA, to CD and to the free valence 2H.
    EXPECT_EQ(proline.m_atoms[0]->GetLinks(nitrogenLinks), 3);
    EXPECT_TRUE(proline.m_atoms[0]->IsBondedTo(Named(proline, "CD")));
    // Amides and the cation's guanidine are trigonal on single links alone.
    EXPECT_EQ(Named(*Peptides()[12], "NE1")->m_hybrid, 3);
    EXPECT_EQ(Named(*Peptides()[14], "ND2")->m_hybrid, 3);
    EXPECT_EQ(Named(*Peptides()[23], "NH2")->m_hybrid, 3);
    // ARG without the extra hydrogen, entry 17, keeps NH1 at hybrid 4, in contrast to NH2 of entry
    // 23 above. A change to one of the two forms must not be carried over to the other.
    EXPECT_EQ(Named(*Peptides()[17], "NH1")->m_hybrid, 4);
    EXPECT_EQ(Named(*Peptides()[7], "OG1")->m_hybrid, 4);
}

TEST(PeptideTemplates, FixedCoordinatesAndBackboneGeometry)
{
    struct CAtomRow
    {
        int entry;
        const char* name;
        double x, y, z;
    };
    // Only GLY and ALA are pinned to coordinates. The entries from 3 on are checked by distances,
    // angles and handedness, which do not depend on where the residue lies in space.
    const CAtomRow fixed[] = {
        {1, "N", -0.899931669, 1.064044316, 0.194741278},
        {1, "2H", -1.762601399, 1.290755812, 0.714154536},
        {1, "2HA", -0.652349309, -0.952561463, 0.547072315},
        {2, "CA", -0.130549386, -0.100700592, 0.511148756},
        {2, "HC", 1.711036065, -1.023279894, -0.298704245},
        {2, "2HB", -1.401345899, -1.275006676, -0.772775246},
    };
    for (const CAtomRow& row : fixed) {
        double p[3];
        Position(*Peptides()[row.entry], row.name, p);
        EXPECT_NEAR(p[0], row.x, 1e-9) << row.name;
        EXPECT_NEAR(p[1], row.y, 1e-9) << row.name;
        EXPECT_NEAR(p[2], row.z, 1e-9) << row.name;
    }
    for (size_t k = 3; k < Peptides().size(); ++k) {
        SCOPED_TRACE(k);
        const CFragment& t = *Peptides()[k];
        // Proline's ring gives it backbone lengths of its own, and it lacks the H that the last
        // torsion needs.
        if (k == 20) {
            EXPECT_NEAR(Distance(t, "N", "CA"), 1.453, 5e-4);
            EXPECT_NEAR(Distance(t, "CA", "C"), 1.506, 5e-4);
        } else {
            EXPECT_NEAR(Distance(t, "N", "CA"), 1.4155, 5e-4);
            EXPECT_NEAR(Distance(t, "CA", "C"), 1.5285, 5e-4);
            double n[3], ca[3], c[3];
            Position(t, "N", n);
            Position(t, "CA", ca);
            Position(t, "C", c);
            EXPECT_NEAR(pointAngle3d(n, ca, c) * kDegrees, 110.05, 0.05);
            // 2H stands opposite C across the N-CA bond. The absolute value is needed because
            // angles such as 179 and -179 are both close to 180.
            EXPECT_GT(std::abs(Dihedral(t, "2H", "N", "CA", "C")), 178.0);
            // H lies on the same side as C, about 180 degrees from 2H, so the substituents of the
            // nitrogen are flat around it.
            EXPECT_NEAR(Dihedral(t, "H", "N", "CA", "C"), 0.0, 1.1);
        }
        EXPECT_NEAR(Distance(t, "C", "O"), 1.220, 5e-4);
        // L form: (N - CA) . ((C - CA) x (CB - CA)) > 0
        double n[3], ca[3], c[3], cb[3], u[3], v[3], w[3], cross[3];
        Position(t, "N", n);
        Position(t, "CA", ca);
        Position(t, "C", c);
        Position(t, "CB", cb);
        subtractVector3d(n, ca, u);
        subtractVector3d(c, ca, v);
        subtractVector3d(cb, ca, w);
        crossProduct3d(v, w, cross);
        // A mirror image would keep all the lengths and angles checked above and only flip the
        // sign of this triple product, so this is the one check here that tells the L form from
        // the D form. GLY has no CB and is outside the loop.
        EXPECT_GT(dotProduct3d(u, cross), 0.0);
    }
}

TEST(PeptideTemplates, ADeepCopyIsIndependentOfItsTemplate)
{
    // Entry 11 is TYR, whose row in the table above gives the 23 links expected at the end.
    const CFragment& original = *Peptides()[11];
    double before[3];
    original.m_atoms[9]->GetPosition(before);
    const size_t atoms = original.m_atoms.size();
    const size_t members = ResidueOf(original)->NumberOfParents();
    {
        // The copy lives in a block of its own and is destroyed before the original is looked at
        // again, so atoms or links shared between the two would show up as damage.
        CFragment copy;
        copy.Assign(original);
        const double moved[3] = {9, 9, 9};
        copy.m_atoms[9]->SetPosition(moved);
        // Delete puts what it creates into this list. The copy adopts those entities first and
        // purges the deleted ones afterwards.
        CreatedEntities created;
        copy.m_atoms[21]->Delete(created); // OH
        copy.AdoptEntities(created, true);
        copy.PurgeDeleted();
        // Allows a deleted atom to be replaced, for instance by a hydrogen, so the count may stay
        // the same but must not grow.
        EXPECT_LT(copy.m_atoms.size(), atoms + 1);
    }
    double after[3];
    original.m_atoms[9]->GetPosition(after);
    // Exactly zero and not merely close: the template's coordinates must not have been touched at
    // all.
    EXPECT_EQ(distance3d(before, after), 0.0);
    EXPECT_EQ(original.m_atoms.size(), atoms);
    EXPECT_EQ(original.m_links.size(), 23u);
    EXPECT_EQ(ResidueOf(original)->NumberOfParents(), members);
}

// ---- the nucleotide templates ----

TEST(NucleotideTemplates, EveryEntryHoldsItsNucleosideOrLinker)
{
    // The position in this string is the slot within a group, and the base code is the slot plus
    // 1.
    const char* bases = "AGTCU";
    // Counts for the DNA entries by slot. An RNA entry has one atom and one link more, because a
    // hydroxyl group takes the place of one hydrogen at C2*.
    const int dnaAtoms[] = {31, 32, 31, 29, 28};
    const int dnaLinks[] = {33, 34, 32, 30, 29};
    // One empty entry and four groups of six: five nucleosides and a linker each. Groups 1 and 2
    // are DNA, 3 and 4 are RNA.
    ASSERT_EQ(Nucleotides().size(), 25u);
    ExpectEmptyEntryZero(*Nucleotides()[0]);
    for (int entry = 1; entry <= 24; ++entry) {
        SCOPED_TRACE(entry);
        const CFragment& t = *Nucleotides()[entry];
        ExpectWellFormed(t);
        // Entry 6 gives slot 5, a linker; entry 14 gives 13 % 6 = 1, the G of the first RNA group.
        const int slot = (entry - 1) % 6;
        const bool rna = entry > 12;
        if (slot == 5) {
            EXPECT_EQ(ResidueOf(t), nullptr);
            ASSERT_EQ(t.m_atoms.size(), 5u);
            const char* names[] = {"P", "O1P", "O2P", "xO1", "xO2"};
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(t.m_atoms[i]->m_name, names[i]);
            // The two free valences of a linker mark where the neighbouring sugar oxygens go.
            EXPECT_EQ(t.m_atoms[3]->m_freeValence, 1);
            EXPECT_EQ(t.m_atoms[4]->m_freeValence, 1);
            EXPECT_EQ(t.m_links[1]->m_bondType, 5);
            continue;
        }
        // Index of the free valence on the 3' oxygen. The additional sugar atom moves it from 16
        // to 17 in RNA, and the oxygen itself comes right before it.
        const size_t xx = rna ? 17 : 16;
        EXPECT_EQ(static_cast<int>(t.m_atoms.size()), dnaAtoms[slot] + (rna ? 1 : 0));
        EXPECT_EQ(static_cast<int>(t.m_links.size()), dnaLinks[slot] + (rna ? 1 : 0));
        const auto* pNucleotide = static_cast<const CNucleotide*>(ResidueOf(t));
        ASSERT_NE(pNucleotide, nullptr);
        EXPECT_EQ(pNucleotide->m_residueName, std::string(1, bases[slot]));
        EXPECT_EQ(pNucleotide->m_base, slot + 1);
        EXPECT_EQ(t.m_atoms[0]->m_name, "H5T");
        EXPECT_EQ(t.m_atoms[1]->m_name, "O5*");
        EXPECT_EQ(t.m_atoms[xx]->m_name, "xx");
        EXPECT_EQ(t.m_atoms[0]->m_freeValence, 1);
        EXPECT_EQ(t.m_atoms[xx]->m_freeValence, 1);
        EXPECT_EQ(pNucleotide->m_fivePrimeOxygen, t.m_atoms[1].get());
        EXPECT_EQ(pNucleotide->m_threePrimeOxygen, t.m_atoms[xx - 1].get());
        EXPECT_EQ(pNucleotide->m_threePrimeOxygen->m_name, "O3*");
        // The phosphorus belongs to the linker template, so a nucleoside by itself has none.
        EXPECT_EQ(pNucleotide->m_phosphorus, nullptr);
        // One sugar ring plus two fused base rings for A and G, or a single one for T, C and U.
        EXPECT_EQ(CountCycles(t), slot < 2 ? 3 : 2); // sugar, base rings
        EXPECT_EQ(Named(t, "O5*")->m_hybrid, 4);
        EXPECT_EQ(Named(t, "N1")->m_hybrid, 3);
        if (slot == 2)
            EXPECT_EQ(Named(t, "C5M")->m_hybrid, 4);
        if (rna) {
            EXPECT_NEAR(Distance(t, "O2*", "C2*"), 1.43, 0.01);
            EXPECT_NEAR(Distance(t, "O2*", "2HO*"), 0.96, 0.01);
        }
    }
    // The RNA linkers repeat the DNA ones.
    for (const auto& [rna, dna] : {std::make_pair(18, 6), std::make_pair(24, 12)}) {
        // The linker is slot 5 of its group, so the pairs are 12 entries apart.
        const CFragment& a = *Nucleotides()[rna];
        const CFragment& b = *Nucleotides()[dna];
        for (int i = 0; i < 5; ++i) {
            double pa[3], pb[3];
            a.m_atoms[i]->GetPosition(pa);
            b.m_atoms[i]->GetPosition(pb);
            EXPECT_EQ(a.m_atoms[i]->m_name, b.m_atoms[i]->m_name);
            EXPECT_EQ(distance3d(pa, pb), 0.0);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a.m_links[i]->m_bondType, b.m_links[i]->m_bondType);
    }
}

TEST(NucleotideTemplates, FixedEntriesHoldTheirCoordinates)
{
    struct CAtomRow
    {
        int entry;
        const char* name;
        double x, y, z;
    };
    // The A group's sugar and linker; the rest is fitted to them.
    const CAtomRow rows[] = {
        {1, "O5*", 4.397, 7.181, -3.881}, {1, "O3*", 7.397178, 5.90812, -5.39},
        {1, "C1*", 6.874, 4.999, -1.877}, {6, "P", 3.062, 8.026, -4.135},
        {6, "O2P", 1.891, 7.121, -4.118}, {6, "xO1", 3.033, 8.968, -2.842},
    };
    for (const CAtomRow& row : rows) {
        double p[3];
        Position(*Nucleotides()[row.entry], row.name, p);
        EXPECT_NEAR(p[0], row.x, 1e-9) << row.entry << row.name;
        EXPECT_NEAR(p[1], row.y, 1e-9) << row.entry << row.name;
        EXPECT_NEAR(p[2], row.z, 1e-9) << row.entry << row.name;
    }
}

struct CHelixRow
{
    int first;      // entry of the group's "A"
    double twist;   // degrees, counter-clockwise seen from +z
    double rise;    // angstrom along +z
    // Torsion in degrees from O4* over C1* and the base nitrogen to the next base carbon.
    double glycosidic;
};

TEST(NucleotideTemplates, HelixStepGlycosidicTorsionAndPairing)
{
    // The RNA groups at 13 and 19 repeat the values of the DNA groups at 1 and 7, as each pair
    // shares one helix form.
    const CHelixRow groups[] = {
        {1, 32.7, 2.548, -157.2}, {7, 36.0, 3.375, -98.0}, {13, 32.7, 2.548, -157.2},
        {19, 36.0, 3.375, -98.0}};
    for (const CHelixRow& g : groups) {
        SCOPED_TRACE(g.first);
        const CFragment& linker = *Nucleotides()[g.first + 5];
        for (int slot = 0; slot < 5; ++slot) {
            const CFragment& t = *Nucleotides()[g.first + slot];
            // The linker's free valence toward the residue before stands on
            // that residue's 3' oxygen, one helix step up.
            double p[3], q[3];
            Position(t, "O3*", p);
            Position(linker, "xO1", q);
            // For entry 1, O3* at (7.397, 5.908, -5.390) turned by 32.7 degrees and raised by
            // 2.548 gives (3.033, 8.968, -2.842), which is xO1 of entry 6. If the two did not
            // coincide, a strand built from these templates would not close at the phosphate.
            const double moved[3] = {Turned(g.twist, p[0], p[1], 0),
                                     Turned(g.twist, p[0], p[1], 1), p[2] + g.rise};
            EXPECT_LT(distance3d(moved, q), 1e-4) << slot;
            // Slots 0 and 1, A and G, join the sugar through N9; the other bases do so through N1.
            // This picks the atoms for both checks that follow.
            const bool purine = slot < 2;
            EXPECT_NEAR(Dihedral(t, "O4*", "C1*", purine ? "N9" : "N1", purine ? "C4" : "C2"),
                        g.glycosidic, 0.5)
                << slot;
            // C1'-N9 and C1'-N1 of the standard geometry; the ends' hydroxyl
            // hydrogens at their usual length and angle.
            EXPECT_NEAR(Distance(t, "C1*", purine ? "N9" : "N1"), purine ? 1.461 : 1.471, 0.01)
                << slot;
            EXPECT_NEAR(Distance(t, "O5*", "H5T"), 0.96, 1e-3);
            EXPECT_NEAR(Distance(t, "O3*", "xx"), 0.96, 1e-3);
            EXPECT_NEAR(Angle(t, "C5*", "O5*", "H5T"), 108.5, 0.1);
            EXPECT_NEAR(Angle(t, "C3*", "O3*", "xx"), 108.5, 0.1);
        }
        // The partner template turned half round x pairs with the base.
        struct CPair
        {
            // Slots within the group, not entry indices.
            int purine, pyrimidine;
            const char* bonds[3][2];
        };
        // A with T, A with U, and G with C. The empty third bond of the A pairs leaves null
        // pointers, which the loop below skips.
        const CPair pairs[] = {{0, 2, {{"N1", "N3"}, {"N6", "O4"}, {}}},
                               {0, 4, {{"N1", "N3"}, {"N6", "O4"}, {}}},
                               {1, 3, {{"N1", "N3"}, {"O6", "N4"}, {"N2", "O2"}}}};
        for (const CPair& pair : pairs) {
            const CFragment& purine = *Nucleotides()[g.first + pair.purine];
            const CFragment& pyrimidine = *Nucleotides()[g.first + pair.pyrimidine];
            for (const auto& bond : pair.bonds) {
                if (!bond[0])
                    continue;
                // Each base takes a turn as the one that stays, so the pairing must hold whichever
                // of the two strands is turned. The index 1 - way picks the partner's atom name.
                for (int way = 0; way < 2; ++way) {
                    const CFragment& fixedBase = way == 0 ? purine : pyrimidine;
                    const CFragment& turnedBase = way == 0 ? pyrimidine : purine;
                    double p[3], q[3];
                    Position(fixedBase, bond[way], p);
                    Position(turnedBase, bond[1 - way], q);
                    // A half turn about x keeps x and negates y and z, which lays the second
                    // strand antiparallel to the first.
                    const double turned[3] = {q[0], -q[1], -q[2]};
                    const double d = distance3d(p, turned);
                    // The distance is between the two heavy atoms of a hydrogen bond, not from the
                    // hydrogen.
                    EXPECT_GE(d, 2.80) << bond[0] << "-" << bond[1];
                    EXPECT_LE(d, 3.00) << bond[0] << "-" << bond[1];
                }
            }
        }
    }
}

TEST(NucleotideTemplates, GroupsShareSugarAndBaseBlocks)
{
    // The five bases of a group share the sugar; DNA and RNA of one helix share
    // the base block atom for atom and the sugar atoms they have in common.
    for (int first : {1, 7}) {
        const CFragment& dnaA = *Nucleotides()[first];
        for (int slot = 1; slot < 5; ++slot) {
            const CFragment& other = *Nucleotides()[first + slot];
            // In DNA, atoms 0 to 16 are the sugar part with H5T first and xx last, so the base
            // block starts at 17.
            for (int i = 0; i < 17; ++i) {
                double p[3], q[3];
                dnaA.m_atoms[i]->GetPosition(p);
                other.m_atoms[i]->GetPosition(q);
                EXPECT_EQ(distance3d(p, q), 0.0) << first + slot << " " << i;
            }
        }
        for (int slot = 0; slot < 5; ++slot) {
            const CFragment& dna = *Nucleotides()[first + slot];
            const CFragment& rna = *Nucleotides()[first + 12 + slot];
            for (size_t i = 17; i < dna.m_atoms.size(); ++i) {
                double p[3], q[3];
                dna.m_atoms[i]->GetPosition(p);
                // The additional sugar atom of RNA moves the base block up by one: DNA atom 17
                // corresponds to RNA atom 18.
                rna.m_atoms[i + 1]->GetPosition(q);
                EXPECT_EQ(distance3d(p, q), 0.0) << first + slot << " " << i;
            }
            // The sugar atoms are compared by name, as their indices and some of their names
            // differ between the two: 1H2* of DNA stands where H2* of RNA does.
            const char* shared[][2] = {{"C1*", "C1*"}, {"1H2*", "H2*"}, {"1H5*", "1H5"},
                                       {"2H5*", "2H5"}, {"O3*", "O3*"}};
            for (const auto& names : shared) {
                double p[3], q[3];
                Position(dna, names[0], p);
                Position(rna, names[1], q);
                EXPECT_EQ(distance3d(p, q), 0.0) << names[1];
            }
        }
    }
    // Entry 7 lists the adenine's amino hydrogens the other way round, and
    // entry 19 keeps that block order under the usual names.
    EXPECT_EQ(Nucleotides()[7]->m_atoms[28]->m_name, "2H6");
    EXPECT_EQ(Nucleotides()[19]->m_atoms[29]->m_name, "1H6");
    EXPECT_LT(Distance(*Nucleotides()[1], "1H6", "C5"), Distance(*Nucleotides()[1], "2H6", "C5"));
    EXPECT_LT(Distance(*Nucleotides()[7], "1H6", "C5"), Distance(*Nucleotides()[7], "2H6", "C5"));
    EXPECT_GT(Distance(*Nucleotides()[19], "1H6", "C5"),
              Distance(*Nucleotides()[19], "2H6", "C5"));
}

TEST(NucleotideTemplates, ADeepCopyIsIndependentOfItsTemplate)
{
    const CFragment& original = *Nucleotides()[4];
    const size_t atoms = original.m_atoms.size();
    const size_t links = original.m_links.size();
    double before[3];
    original.m_atoms[20]->GetPosition(before);
    {
        CFragment copy;
        copy.Assign(original);
        const auto* pCopied = static_cast<const CNucleotide*>(ResidueOf(copy));
        // The residue's atom pointers must be redirected to the copy's own atoms; a plain copy of
        // the pointer would still lead into the template. In DNA the 3' oxygen is atom 15, right
        // before xx.
        EXPECT_EQ(pCopied->m_threePrimeOxygen, copy.m_atoms[15].get());
        const double moved[3] = {0, 0, 0};
        copy.m_atoms[20]->SetPosition(moved);
        CreatedEntities created;
        // The first member is O5* and not H5T, because free valences are no members. This removes
        // an atom that the residue itself refers to.
        ResidueOf(copy)->FirstParent()->Delete(created);
        copy.AdoptEntities(created, true);
        copy.PurgeDeleted();
    }
    double after[3];
    original.m_atoms[20]->GetPosition(after);
    EXPECT_EQ(distance3d(before, after), 0.0);
    EXPECT_EQ(original.m_atoms.size(), atoms);
    EXPECT_EQ(original.m_links.size(), links);
    ASSERT_NE(ResidueOf(original), nullptr);
    // Two fewer than the atoms, for the free valences H5T and xx.
    EXPECT_EQ(ResidueOf(original)->NumberOfParents(), atoms - 2);
}

// ---- the geometry of every template ----

namespace {

// How a bond is judged: by its order and by how many of its ends are
// trigonal (a single bond between two trigonal atoms is conjugated).
enum class BondKind
{
    Saturated,
    // Exactly one end is trigonal, such as the bond from a methyl group to an aromatic ring.
    OneTrigonal,
    Conjugated,
    Double,
    RingDouble, // a double bond of a ring of trigonal atoms, between single and double
    Aromatic
};

struct CUsualLength
{
    // The lookup sorts the two elements before comparing, so a row with the heavier element first
    // would never be found.
    int lighter, heavier; // atomic numbers
    BondKind kind;
    double length; // angstrom
};

// Usual bond lengths of organic crystal structures and protein refinement.
const CUsualLength kUsualLengths[] = {
    {1, 6, BondKind::Saturated, 1.09},   {1, 6, BondKind::OneTrigonal, 1.08},
    {1, 7, BondKind::Saturated, 1.01},   {1, 8, BondKind::Saturated, 0.96},
    {1, 16, BondKind::Saturated, 1.34},  {6, 6, BondKind::Saturated, 1.53},
    {6, 6, BondKind::OneTrigonal, 1.51}, {6, 6, BondKind::Conjugated, 1.43},
    {6, 6, BondKind::Double, 1.34},      {6, 6, BondKind::RingDouble, 1.37},
    {6, 6, BondKind::Aromatic, 1.39},    {6, 7, BondKind::Saturated, 1.47},
    {6, 7, BondKind::OneTrigonal, 1.46}, {6, 7, BondKind::Conjugated, 1.36},
    {6, 7, BondKind::Double, 1.29},      {6, 7, BondKind::RingDouble, 1.33},
    {6, 8, BondKind::Saturated, 1.43},   {6, 8, BondKind::OneTrigonal, 1.34},
    {6, 8, BondKind::Double, 1.22},      {6, 16, BondKind::Saturated, 1.81},
    {8, 15, BondKind::Saturated, 1.60},  {8, 15, BondKind::Aromatic, 1.48},
};

// The kinds a missing entry falls back to, in turn.
std::vector<BondKind> KindsToTry(BondKind kind)
{
    // The order goes from the closest kind to the plainest. An N-H bond on a trigonal nitrogen is
    // OneTrigonal, has no row of its own, and so takes the Saturated 1.01. Aromatic, Double and
    // Saturated bonds have no fallback.
    switch (kind) {
    case BondKind::Conjugated:
        return {kind, BondKind::OneTrigonal, BondKind::Saturated};
    case BondKind::OneTrigonal:
        return {kind, BondKind::Saturated};
    case BondKind::RingDouble:
        return {kind, BondKind::Double};
    default:
        return {kind};
    }
}

double UsualLength(int a, int b, BondKind kind)
{
    // The kinds form the outer loop, so an exact row wins over a fallback wherever the rows stand
    // in the table.
    for (BondKind tried : KindsToTry(kind)) {
        for (const CUsualLength& row : kUsualLengths) {
            if (row.lighter == std::min(a, b) && row.heavier == std::max(a, b) && row.kind == tried)
                return row.length;
        }
    }
    // A pair without a row is reported here by its elements. The 0.0 then makes the caller's
    // comparison fail too, which adds the atom names.
    ADD_FAILURE() << "no usual length for elements " << a << " and " << b;
    return 0.0;
}

std::vector<CCenter*> Neighbours(const CCenter& atom)
{
    std::vector<CCenter*> neighbours;
    atom.GetNeighbors(neighbours);
    return neighbours;
}

// The element a template atom is judged as: a free valence of a linker
// stands where the oxygen it joins stands; every other free valence (a
// strand end's hydroxyl hydrogen, a peptide's) is a hydrogen.
int JudgedElement(const CCenter& atom, bool nucleotide)
{
    // Peptide free valences keep their own element, so the flag matters only for nucleotide
    // templates.
    if (!nucleotide || atom.m_freeValence == 0)
        return atom.AtomicNumber();
    const std::vector<CCenter*> bonded = Neighbours(atom);
    // xO1 next to the phosphorus is judged as an oxygen and so finds a row for 8 and 15; as a
    // hydrogen it would have none. H5T and xx are bonded to an oxygen and stay hydrogens.
    return !bonded.empty() && bonded[0]->AtomicNumber() == 15 ? 8 : 1;
}

// A planar carbon or nitrogen: one with a double or aromatic link or the
// trigonal hybrid code, or a nitrogen of three links next to such an atom
// (amides, guanidines, ring nitrogens).
bool PlanarByItself(const CCenter& atom)
{
    // Oxygen and sulfur are never counted as planar here, so a carboxylic C-OH bond has one
    // trigonal end and is expected at 1.34.
    if (atom.AtomicNumber() != 6 && atom.AtomicNumber() != 7)
        return false;
    std::vector<CLink*> links;
    atom.GetLinks(links);
    return atom.m_hybrid == 3 || std::any_of(links.begin(), links.end(), [](const CLink* p) {
               return p->m_bondType != CLink::kSingle;
           });
}

bool Trigonal(const CCenter& atom)
{
    if (PlanarByItself(atom))
        return true;
    const std::vector<CCenter*> bonded = Neighbours(atom);
    // The neighbours are tested with PlanarByItself and not with Trigonal, which keeps the rule to
    // one step: planarity does not spread along a chain of nitrogens, and the function cannot call
    // itself without end.
    return atom.AtomicNumber() == 7 && bonded.size() == 3 &&
           std::any_of(bonded.begin(), bonded.end(),
                       [](const CCenter* p) { return PlanarByItself(*p); });
}

// Null when the two are not bonded. UsualAngle dereferences the result, so its a and b have to be
// neighbours of the centre.
CLink* LinkBetween(const CCenter& a, const CCenter& b)
{
    std::vector<CLink*> links;
    a.GetLinks(links);
    for (CLink* pLink : links) {
        if (pLink->AtomA() == &b || pLink->AtomB() == &b)
            return pLink;
    }
    return nullptr;
}

// The size of the smallest perceived ring holding both links; 0 for none.
int CommonRing(const CLink& first, const CLink& second)
{
    int smallest = 0;
    // Rings are children of their links, so a ring that holds both links appears in both lists of
    // children.
    for (const CEntity* pChild : first.Children()) {
        if (!pChild->IsClass(QV_CYCLE))
            continue;
        const auto& secondRings = second.Children();
        if (std::find(secondRings.begin(), secondRings.end(), pChild) == secondRings.end())
            continue;
        const int size = static_cast<int>(pChild->NumberOfParents());
        // Zero doubles as the mark for nothing found yet, so the first ring is taken as it is; a
        // plain min would stay at 0.
        smallest = smallest == 0 ? size : std::min(smallest, size);
    }
    return smallest;
}

BondKind KindOf(const CLink& link)
{
    // The bond type decides first. Only links that are neither aromatic nor double are sorted by
    // the planarity of their ends.
    if (link.m_bondType == CLink::kAromatic)
        return BondKind::Aromatic;
    if (link.m_bondType == CLink::kDouble)
        return link.CountRings() > 0 ? BondKind::RingDouble : BondKind::Double;
    const int planarEnds = (Trigonal(*link.AtomA()) ? 1 : 0) + (Trigonal(*link.AtomB()) ? 1 : 0);
    return planarEnds == 2   ? BondKind::Conjugated
           : planarEnds == 1 ? BondKind::OneTrigonal
                             : BondKind::Saturated;
}

double RegularAngle(int ringSize)
{
    // Gives 108 for a five-membered ring and 120 for a six-membered one.
    return 180.0 * (ringSize - 2) / ringSize;
}

// The usual angle a-centre-b: at a trigonal atom the interior angle of a
// regular ring the three share, else what the ring angles leave of 360
// degrees; at a tetrahedral atom 109.5 degrees (104.5 inside a
// five-membered ring, 100 at a sulfur, 120 at an oxygen bonded to
// phosphorus, 119.6 between the two terminal oxygens of a phosphate).
double UsualAngle(const CCenter& centre, const CCenter& a, const CCenter& b, bool nucleotide)
{
    const std::vector<CCenter*> bonded = Neighbours(centre);
    const int ring = CommonRing(*LinkBetween(centre, a), *LinkBetween(centre, b));
    if (Trigonal(centre)) {
        // A shared ring settles the angle at once. Without one, the 360-degree rule below needs
        // exactly three neighbours, and 120 stands in for other counts.
        if (ring != 0 || bonded.size() != 3)
            return ring != 0 ? RegularAngle(ring) : 120.0;
        // The ring angles among the three neighbour pairs are taken from 360 and the remainder is
        // split evenly over the open pairs. Outside a five-membered ring this gives (360 - 108) /
        // 2 = 126; at an atom shared by a five- and a six-membered ring it gives 360 - 108 - 120 =
        // 132.
        double left = 360.0;
        int open = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const int size = CommonRing(*LinkBetween(centre, *bonded[i]),
                                        *LinkBetween(centre, *bonded[(i + 1) % 3]));
            left -= size != 0 ? RegularAngle(size) : 0.0;
            open += size != 0 ? 0 : 1;
        }
        // open is at least 1 here, because the pair a, b itself shares no ring once this point is
        // reached.
        return left / open;
    }
    // Tested before the ring size, so a sulfur gets 100 whether or not it lies in a ring.
    if (centre.AtomicNumber() == 16)
        return 100.0;
    // The free valences of a linker also have a single neighbour, so the flag is needed to tell
    // them from the two terminal oxygens.
    if (centre.AtomicNumber() == 15 && Neighbours(a).size() == 1 && Neighbours(b).size() == 1 &&
        a.m_freeValence == 0 && b.m_freeValence == 0)
        return 119.6;
    if (centre.AtomicNumber() == 8 &&
        (JudgedElement(a, nucleotide) == 15 || JudgedElement(b, nucleotide) == 15))
        return 120.0;
    return ring == 5 ? 104.5 : 109.5;
}

void ExpectUsualGeometry(const CFragment& t, bool nucleotide)
{
    // The length tolerance is tight enough to tell a C-C single bond, 1.53, from a double one,
    // 1.34. The angle tolerance is wide because UsualAngle works with idealised values.
    constexpr double kLengthTolerance = 0.05;
    constexpr double kAngleTolerance = 10.0;
    for (const auto& pLink : t.m_links) {
        const CCenter& a = *pLink->AtomA();
        const CCenter& b = *pLink->AtomB();
        double pa[3], pb[3];
        a.GetPosition(pa);
        b.GetPosition(pb);
        const double usual =
            UsualLength(JudgedElement(a, nucleotide), JudgedElement(b, nucleotide), KindOf(*pLink));
        EXPECT_NEAR(distance3d(pa, pb), usual, kLengthTolerance) << a.m_name << "-" << b.m_name;
    }
    for (const auto& pCentre : t.m_atoms) {
        const std::vector<CCenter*> bonded = Neighbours(*pCentre);
        for (std::size_t i = 0; i < bonded.size(); ++i) {
            // Starting at i + 1 visits each pair of neighbours once: four neighbours give six
            // angles, and an atom with one neighbour gives none.
            for (std::size_t j = i + 1; j < bonded.size(); ++j) {
                double pa[3], pc[3], pb[3];
                bonded[i]->GetPosition(pa);
                pCentre->GetPosition(pc);
                bonded[j]->GetPosition(pb);
                EXPECT_NEAR(pointAngle3d(pa, pc, pb) * kDegrees,
                            UsualAngle(*pCentre, *bonded[i], *bonded[j], nucleotide),
                            kAngleTolerance)
                    << bonded[i]->m_name << "-" << pCentre->m_name << "-" << bonded[j]->m_name;
            }
        }
    }
}

} // namespace

TEST(ResidueTemplateGeometry, EveryBondAndAngleIsNearItsUsualValue)
{
    for (size_t k = 1; k < Peptides().size(); ++k) {
        SCOPED_TRACE(testing::Message() << "peptide entry " << k);
        ExpectUsualGeometry(*Peptides()[k], false);
    }
    for (size_t k = 1; k < Nucleotides().size(); ++k) {
        SCOPED_TRACE(testing::Message() << "nucleotide entry " << k);
        // The flag makes the linkers' free valences count as the oxygens they stand for; the
        // peptides above are judged with it off.
        ExpectUsualGeometry(*Nucleotides()[k], true);
    }
}
