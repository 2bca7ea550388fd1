#include "core/smiles/SmilesReader.h"

#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Transition.h"
#include "util/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CRead
{
    int code = 0;
    std::string error;
};

CRead Read(CFragment& fragment, const std::string& text)
{
    CSmilesReader reader;
    CRead result;
    result.code = reader.ReadSmiles(fragment, text);
    result.error = reader.m_error;
    return result;
}

int CountHeavyAtoms(const CFragment& fragment)
{
    int count = 0;
    for (const auto& pAtom : fragment.m_atoms)
        count += pAtom->m_element != 1 ? 1 : 0;
    return count;
}

int CountBondsOfType(const CFragment& fragment, int type)
{
    int count = 0;
    for (const auto& pLink : fragment.m_links)
        count += pLink->m_bondType == type ? 1 : 0;
    return count;
}

} // namespace

TEST(CSmilesReaderParse, ResultCodesAndErrorTexts)
{
    struct Case
    {
        std::string text;
        int code;
        std::string error; // "?" when only the code is checked
    };
    const Case cases[] = {
        {"", 0, ""},
        {"C1CC", 0, "*ERROR* Ring closure code 1 not matched.\r\n"},
        // a refused closure found its partner and is not called unmatched;
        // the closures the text left open are still named
        {"C11", 256, "*ERROR* C11_<-- Duplicate closure number.\r\n"},
        {"C1CC22", 256,
         "*ERROR* C1CC22_<-- Duplicate closure number.\r\n*ERROR* Ring closure code 1 not "
         "matched.\r\n"},
        {"C1CC(C", 16,
         "*ERROR* C1CC(C_<-- \")\" expected.\r\n*ERROR* Ring closure code 1 not matched.\r\n"},
        {"C%1", 2, "*ERROR* C%1_<-- Smiles string unexpectedly ended.\r\n"},
        {"C%1C", 1, "*ERROR* C%1_<-- Syntax error.\r\n"},
        {"C%12CC%12", 0, ""},
        // a closure between atoms already bonded, by another closure or the
        // chain: a bond written twice (RDKit refuses these as well)
        {"C12CCCC12", 512,
         "*ERROR* C12CCCC12_<-- Ring closure joins two atoms already bonded.\r\n"},
        {"C123CCC123", 512,
         "*ERROR* C123CCC12_<-- Ring closure joins two atoms already bonded.\r\n*ERROR* Ring "
         "closure code 3 not matched.\r\n"},
        {"C1C1", 512, "*ERROR* C1C1_<-- Ring closure joins two atoms already bonded.\r\n"},
        {"C12CC1C2", 0, ""},
        {"C%12CC%21", 0,
         "*ERROR* Ring closure code 12 not matched.\r\n*ERROR* Ring closure code 21 not "
         "matched.\r\n"},
        {"C==C", 1, "?"},
        {"*C", 4, "*ERROR* _<-- Atomic symbol expected.\r\n"},
        {"C()", 4, "?"},
        {"C)C", 64, "*ERROR* C_<-- \")\" not expected.\r\n"},
        {"CC(C", 16, "*ERROR* CC(C_<-- \")\" expected.\r\n"},
        {"CC]", 4, "?"},
        {"[CH12]", 32, "*ERROR* [CH1_<-- \"]\" expected.\r\n"},
        {"[C+1/]", 1, "?"},
        {"[C+/]", 32, "?"},
        {"[C+1/0]", 1, "?"},
        {"[99999999999C]", 1, "?"},
        {"[C+99999999999]", 1, "?"},
        {"[C+1/99999999999]", 1, "?"},
        {"C{99999999999}", 1, "?"},
        {"C{", 2, "?"},
        {"C{}", 1, "?"},
        {"C{1;", 128, "?"},
        {"C(", 2, "?"},
        {"C=", 2, "?"},
        {"[C", 2, "?"},
        {"[C+2+]", 32, "?"},
        {"[nh]", 32, "?"},
        {"C\"name", 2, "?"},
        {"C(C)", 0, ""},
        {"C((C)C)", 0, ""},
        {"C..C", 4, "?"},
        {"C1CC2", 0,
         "*ERROR* Ring closure code 1 not matched.\r\n*ERROR* Ring closure code 2 not "
         "matched.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        const CRead result = Read(fragment, c.text);
        EXPECT_EQ(result.code, c.code);
        if (c.error != "?") {
            EXPECT_EQ(result.error, c.error);
        } else {
            EXPECT_FALSE(result.error.empty());
        }
    }
}

TEST(CSmilesReaderParse, EmptyTextLeavesAnEmptyFragment)
{
    CFragment fragment;
    fragment.AddAtom(6, 4, 0, 0, 0, 0);
    EXPECT_EQ(Read(fragment, "").code, 0);
    EXPECT_TRUE(fragment.m_atoms.empty());
}

TEST(CSmilesReaderParse, UnmatchedClosureBondIsRemoved)
{
    CFragment fragment;
    Read(fragment, "C1CC");
    EXPECT_EQ(CountHeavyAtoms(fragment), 3);
    int heavyBonds = 0;
    for (const auto& pLink : fragment.m_links)
        heavyBonds += pLink->AtomA()->m_element == 6 && pLink->AtomB()->m_element == 6 ? 1 : 0;
    EXPECT_EQ(heavyBonds, 2);
}

// A text the reader refuses (an error, a ring closure left open, a closure
// number on one atom twice) is judged whole before anything is placed: it is
// completed as ReadConnectivity completes it and every atom stays at the
// origin, however many rings it would have laid.  The same rings closed
// are placed.
TEST(CSmilesReaderParse, RefusedTextIsCompletedButNotPlaced)
{
    for (const char* text : {"c1ccc0ccccc21cc0c2c1", "C1CC", "c1ccc2ccccc2c1C(", "C11CC"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        EXPECT_FALSE(Read(fragment, text).error.empty());
        CFragment connectivity;
        CSmilesReader().ReadConnectivity(connectivity, text);
        ASSERT_EQ(fragment.m_atoms.size(), connectivity.m_atoms.size());
        EXPECT_EQ(fragment.m_links.size(), connectivity.m_links.size());
        for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
            EXPECT_EQ(fragment.m_atoms[i]->m_element, connectivity.m_atoms[i]->m_element) << i;
            double p[3];
            fragment.m_atoms[i]->GetPosition(p);
            EXPECT_EQ(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 0.0) << i;
        }
    }
    CFragment fragment;
    ASSERT_EQ(Read(fragment, "c1ccc2ccccc2c1").error, "");
    double p[3];
    fragment.m_atoms[1]->GetPosition(p);
    EXPECT_GT(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0);
}

TEST(CSmilesReaderParse, TwoDigitClosureMakesARing)
{
    CFragment fragment;
    ASSERT_EQ(Read(fragment, "C%12CC%12").code, 0);
    EXPECT_TRUE(fragment.m_atoms[0]->IsBondedTo(fragment.m_atoms[2].get()));
}

// "%(N)" closures: one to five digits, the same numbers as the shorter forms.
TEST(CSmilesReaderParse, ParenthesisedClosureNumbersUpTo99999)
{
    struct Case
    {
        std::string text;
        int code;
        std::string error;
        int heavyAtoms; // on success: a ring of them
    };
    const Case cases[] = {
        {"C%(100)CCCCC%(100)", 0, "", 6},
        {"C%(99999)CC%(99999)", 0, "", 3},
        {"C%(7)CCC7", 0, "", 4},
        {"C%(12)CCC%12", 0, "", 4},
        {"C%(00042)CC%(42)", 0, "", 3},
        {"C=%(100)CCC%(100)", 0, "", 4},
        {"C%(100000)CC%(100000)", 1, "*ERROR* C%(10000_<-- Syntax error.\r\n", 0},
        {"C%()CC", 1, "*ERROR* C%(_<-- Syntax error.\r\n", 0},
        {"C%(1a)CC", 1, "*ERROR* C%(1_<-- Syntax error.\r\n", 0},
        {"C%(-1)CC", 1, "*ERROR* C%(_<-- Syntax error.\r\n", 0},
        {"C%(12", 2, "*ERROR* C%(12_<-- Smiles string unexpectedly ended.\r\n", 0},
        {"C%(", 2, "*ERROR* C%(_<-- Smiles string unexpectedly ended.\r\n", 0},
        {"C%(100)CC", 0, "*ERROR* Ring closure code 100 not matched.\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        const CRead result = Read(fragment, c.text);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.error, c.error);
        if (c.heavyAtoms == 0)
            continue;
        EXPECT_EQ(CountHeavyAtoms(fragment), c.heavyAtoms);
        EXPECT_TRUE(fragment.m_atoms[0]->IsBondedTo(fragment.m_atoms[c.heavyAtoms - 1].get()));
    }
}

// A ladder whose rungs are all open at once, numbered from %(100) on.
TEST(CSmilesReaderParse, HundredsOfParenthesisedClosuresOpenAtOnce)
{
    constexpr int kRungs = 110;
    std::string text;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < kRungs; ++i)
            text += "C%(" + std::to_string(100 + i) + ")";
    CFragment fragment;
    const CRead result = Read(fragment, text);
    ASSERT_EQ(result.code, 0);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(CountHeavyAtoms(fragment), 2 * kRungs);
    for (int i = 0; i < kRungs; ++i)
        EXPECT_TRUE(fragment.m_atoms[i]->IsBondedTo(fragment.m_atoms[kRungs + i].get())) << i;
}

TEST(CSmilesReaderParse, ClosingSymbolDecidesTheClosureBond)
{
    struct Case
    {
        std::string text;
        int type;
        int mark;
    };
    // A double bond without marks beside it is marked as left open.
    const Case cases[] = {{"C=1CCCCC1", 2, CSmiles::kOpenGeometry},
                          {"C=1CCCCC-1", 1, 0},
                          {"C1CCCCC/1", 1, CSmiles::kMarkSlash}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ASSERT_EQ(Read(fragment, c.text).code, 0);
        const CLink* pClosure = fragment.m_atoms[0]->FindLinkTo(fragment.m_atoms[5].get());
        ASSERT_NE(pClosure, nullptr);
        EXPECT_EQ(pClosure->m_bondType, c.type);
        EXPECT_EQ(pClosure->m_directionMark, c.mark);
    }
}

TEST(CSmilesReaderParse, BracketAtomAnnotations)
{
    struct Case
    {
        std::string text;
        int element;
        int massNumber; // 0: not checked
        int chirality;
        CFraction charge;
    };
    const CFraction unset(CFraction::kUnset);
    const Case cases[] = {
        {"[13CH4]", 6, 13, 0, unset},
        {"[C@@H](F)(Cl)Br", 6, 0, 2, unset},
        {"[C@TH2H]", 6, 0, 1, unset},
        {"[C@@@H]", 6, 0, 1, unset},
        {"[NH4+]", 7, 0, 0, CFraction(1)},
        {"[O--]", 8, 0, 0, CFraction(-2)},
        {"[Fe+2/3]", 26, 0, 0, CFraction(2, 3)},
        {"[N+ ]", 7, 0, 0, CFraction(1)},
        {"[C+++]", 6, 0, 0, CFraction(3)},
        {"[C-2]", 6, 0, 0, CFraction(-2)},
        {"[C+0]", 6, 0, 0, CFraction(0)},
        {"[Sc]", 21, 0, 0, unset},
        {"[Co]", 27, 0, 0, unset},
        {"[CO]", 27, 0, 0, unset},
        {"[*]", 0, 0, 0, unset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ASSERT_EQ(Read(fragment, c.text).code, 0);
        const CCenter& atom = *fragment.m_atoms[0];
        EXPECT_EQ(atom.m_element, c.element);
        if (c.massNumber) {
            EXPECT_EQ(atom.m_massNumber, c.massNumber);
        }
        EXPECT_EQ(atom.m_chirality, c.chirality);
        EXPECT_EQ(atom.m_formalCharge, c.charge);
    }
}

TEST(CSmilesReaderParse, BracketHydrogensBecomeAtoms)
{
    struct Case
    {
        std::string text;
        int hydrogens;
    };
    const Case cases[] = {{"[13CH4]", 4}, {"[NH4+]", 4}, {"[CH2]", 2}, {"[C]", 0}, {"[nH]", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ASSERT_EQ(Read(fragment, c.text).code, 0);
        EXPECT_EQ(static_cast<int>(fragment.m_atoms.size()) - 1, c.hydrogens);
    }
}

TEST(CSmilesReaderParse, OrganicSymbolsTakeTwoLettersFirst)
{
    CFragment fragment;
    ASSERT_EQ(Read(fragment, "Sc").code, 0);
    EXPECT_EQ(fragment.m_atoms[0]->m_element, 16);
    EXPECT_EQ(fragment.m_atoms[1]->m_element, 6);
    EXPECT_EQ(fragment.m_atoms[1]->m_hybrid, 3); // lower case: aromatic mark

    ASSERT_EQ(Read(fragment, "ClCBr").code, 0);
    EXPECT_EQ(fragment.m_atoms[0]->m_element, 17);
    EXPECT_EQ(fragment.m_atoms[2]->m_element, 35);
}

TEST(CSmilesReaderParse, QuotedNames)
{
    CFragment fragment;
    ASSERT_EQ(Read(fragment, "C\"methyl\"C").code, 0);
    EXPECT_EQ(fragment.m_atoms[0]->m_name, "methyl");
    EXPECT_EQ(fragment.m_atoms[1]->m_name, "C1");

    ASSERT_EQ(Read(fragment, "C\"\"C").code, 0);
    EXPECT_EQ(fragment.m_atoms[0]->m_name, "C1");

    ASSERT_EQ(Read(fragment, "C\"a\\\"b\"").code, 0);
    EXPECT_EQ(fragment.m_atoms[0]->m_name, "a\"b");
}

// Atoms are named by element, each element counted from 1 in text order, as
// every reader names them; added hydrogens continue the hydrogen count and
// quoted names are not taken twice.
TEST(CSmilesReaderParse, AtomsAreNamedByElementFromOne)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> names; // all atoms, hydrogens added last
    };
    const Case cases[] = {
        {"CCO", {"C1", "C2", "O1", "H1", "H2", "H3", "H4", "H5", "H6"}},
        {"OC", {"O1", "C1", "H1", "H2", "H3", "H4"}},
        {"[H]OC", {"H1", "O1", "C1", "H2", "H3", "H4"}},
        {"CC\"C1\"", {"C2", "C1", "H1", "H2", "H3", "H4", "H5", "H6"}},
        {"Clc1ccccc1Cl",
         {"Cl1", "C1", "C2", "C3", "C4", "C5", "C6", "Cl2", "H1", "H2", "H3", "H4"}},
        {"[Na+].[Cl-]", {"Na1", "Cl1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ASSERT_EQ(Read(fragment, c.text).code, 0);
        std::vector<std::string> names;
        for (const auto& pAtom : fragment.m_atoms)
            names.push_back(pAtom->m_name);
        EXPECT_EQ(names, c.names);
    }
}

TEST(CSmilesReaderParse, LabelGroupsMakeLigandCentres)
{
    CFragment fragment;
    ASSERT_EQ(Read(fragment, "c{1}1c{1}c{1}c{1}c{1}1;[*]{1}").code, 0);
    const CCenter& centre = *fragment.m_atoms[5];
    EXPECT_EQ(centre.m_element, 0);
    EXPECT_EQ(centre.m_hybrid, 7);
    EXPECT_EQ(centre.NumberOfParents(), 5u);

    ASSERT_EQ(Read(fragment, "c{1}1c{1}c{1}c{1}c{1}1.[*]{1}").code, 0);
    EXPECT_EQ(fragment.m_atoms[5]->NumberOfParents(), 0u);
}

TEST(CSmilesReaderParse, TwoStarsWithOneLabelDoNotDefineEachOther)
{
    CFragment fragment;
    ASSERT_EQ(Read(fragment, "[*]{1}C{1};[*]{1}").code, 0);
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_element != 0)
            continue;
        for (const CEntity* pParent : pAtom->Parents())
            EXPECT_NE(static_cast<const CCenter*>(pParent)->m_element, 0);
    }
}

TEST(CSmilesReaderParse, DeepNestingAndLongChainsDoNotExhaustTheStack)
{
    std::string nested;
    for (int i = 0; i < 10000; ++i)
        nested += "C(";
    nested += "C";
    for (int i = 0; i < 10000; ++i)
        nested += ")";
    CFragment fragment;
    EXPECT_EQ(Read(fragment, nested).code, 0);
    EXPECT_EQ(CountHeavyAtoms(fragment), 10001);

    std::string unclosed(20000, '(');
    EXPECT_EQ(Read(fragment, "C" + unclosed).code, 2);
}

TEST(CSmilesReaderParse, FailedReadIsCompletedWithHydrogens)
{
    CFragment fragment;
    EXPECT_EQ(Read(fragment, "CC(C").code, 16);
    EXPECT_EQ(CountHeavyAtoms(fragment), 3);
    EXPECT_EQ(fragment.m_atoms.size(), 3u + 8u); // propane
    EXPECT_EQ(CountBondsOfType(fragment, 7), 0);
}

// A long text's atoms, bonds and rings, the hydrogens added to them too,
// come from the read's own arena and outlive the reader; a short text's from
// the heap.  A fragment that brings an arena keeps it and gets every entity
// from it.  Wherever they come from, the molecule is the same to the bit: the
// placement never depends on where its entities lie.
TEST(CSmilesReaderArena, EntitiesComeFromAnArenaWithTheSameMolecule)
{
    const auto repeated = [](const std::string& piece, int count, const std::string& joint) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? joint : std::string()) + piece;
        return text;
    };
    const struct
    {
        std::string text;
        bool own; // whether the read takes an arena of its own
    } cases[] = {
        {repeated("C1CC1", 250, ""), true},         // implied hydrogens, rings
        {repeated("[C@@H](F)", 120, ""), true},     // bracket hydrogens, centres
        {repeated("c1ccccc1", 130, "."), true},     // aromatic rings, pieces
        {repeated("[SH6]", 170, "."), true},        // written hydrogens past the templates
        {repeated("C1CC1", 199, ""), false},        // just short of the length
        {"CC(=O)N[C@@H](C)C(=O)O", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + "... (" + std::to_string(c.text.size()) + ")");
        ASSERT_EQ(c.own, c.text.size() >= CSmilesReader::kArenaCharacters);
        CFragment own;
        ASSERT_EQ(Read(own, c.text).code, 0);
        EXPECT_EQ(own.m_pArena, nullptr);
        if (c.text.find('1') != std::string::npos)
            ASSERT_FALSE(own.m_metas.empty()); // the rings too are looked at
        const auto inBlocks = [](const auto& list) {
            return std::all_of(list.begin(), list.end(),
                               [](const auto& p) { return CEntityArena::IsInBlock(p.get()); });
        };
        const auto onHeap = [](const auto& list) {
            return std::none_of(list.begin(), list.end(),
                                [](const auto& p) { return CEntityArena::IsInBlock(p.get()); });
        };
        EXPECT_TRUE(c.own ? inBlocks(own.m_atoms) : onHeap(own.m_atoms));
        EXPECT_TRUE(c.own ? inBlocks(own.m_links) : onHeap(own.m_links));
        EXPECT_TRUE(c.own ? inBlocks(own.m_metas) : onHeap(own.m_metas));

        CEntityArena arena;
        CFragment brought;
        brought.m_pArena = &arena;
        ASSERT_EQ(Read(brought, c.text).code, 0);
        EXPECT_EQ(brought.m_pArena, &arena);
        brought.m_pArena = nullptr;
        EXPECT_TRUE(inBlocks(brought.m_atoms));
        EXPECT_TRUE(inBlocks(brought.m_links));

        ASSERT_EQ(own.m_atoms.size(), brought.m_atoms.size());
        ASSERT_EQ(own.m_links.size(), brought.m_links.size());
        for (size_t i = 0; i < own.m_atoms.size(); ++i) {
            const CCenter& a = *own.m_atoms[i];
            const CCenter& b = *brought.m_atoms[i];
            double p[3];
            double q[3];
            a.GetPosition(p);
            b.GetPosition(q);
            ASSERT_EQ(a.m_element, b.m_element) << i;
            ASSERT_EQ(a.m_name, b.m_name) << i;
            ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << a.m_name;
        }
        for (size_t i = 0; i < own.m_links.size(); ++i)
            ASSERT_EQ(own.m_links[i]->m_name, brought.m_links[i]->m_name) << i;
    }
}

// The longest bond between heavy atoms and the widest angle two of them make
// at a third: a bridgehead pushed through its ring neighbours leaves bonds
// stretched and angles nearly straight.
std::pair<double, double> LongestBondAndWidestAngle(const CFragment& fragment)
{
    double longest = 0.0;
    double widest = 0.0;
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_element == 1)
            continue;
        std::vector<CCenter*> heavy;
        pAtom->GetNeighbors(heavy);
        heavy.erase(std::remove_if(heavy.begin(), heavy.end(),
                                   [](const CCenter* p) { return p->m_element == 1; }),
                    heavy.end());
        double c[3];
        pAtom->GetPosition(c);
        for (size_t i = 0; i < heavy.size(); ++i) {
            double a[3];
            heavy[i]->GetPosition(a);
            longest = std::max(longest, distance3d(a, c));
            for (size_t k = i + 1; k < heavy.size(); ++k) {
                double b[3];
                heavy[k]->GetPosition(b);
                widest = std::max(widest, pointAngle3d(a, c, b) * 180.0 / M_PI);
            }
        }
    }
    return {longest, widest};
}

// A centre held by its rings turns only with them: where the templates laid
// it the wrong way round the system is laid again, and a configuration no
// placement reaches (a trans-fused bicyclobutane, two bridgeheads of a small
// bicycle each as in another enantiomer of the cage) is named in the error
// text rather than placed as the other isomer.  Either way the cage is laid
// whole: no bridgehead is left pushed through its ring neighbours.
TEST(CSmilesReaderStereo, RingCentresReachTheirMarksOrAreNamed)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"C1[C@H]2C[C@@H]12", ""},
        {"C1[C@H]2C[C@H]12",
         "*ERROR* The placement cannot give C2 the configuration its \"@\" mark asks for.\r\n"},
        {"[C@@H]12C[C@@H]2C1",
         "*ERROR* The placement cannot give C1 the configuration its \"@@\" mark asks for.\r\n"},
        // four ring bonds at one centre, laid the wrong way round by the templates
        {"O=C1C[C@@H]2OCC=C3CN4CC[C@]56[C@@H]4C[C@@H]3[C@@H]2[C@@H]6N1c1ccccc15", ""},
        {"[C@@H]12N(CC[C@@]34[C@H]2C=C[C@@H]([C@@H]3Oc2c4c(ccc2O)C1)O)C", ""},
        {"[C@H]12O[C@]3(CC[C@H]4[C@H](C)CC[C@@H]([C@H](C(O1)=O)C)[C@@]24OO3)C", ""},
        // two diazabicyclooctanes on one bond, laid with one the wrong way round
        {"CC12C([C@H]3CC[C@@H]1NN3)[C@H]1NN[C@@H]2CC1", ""},
        // tetrodotoxin, and the text of it whose guanidine-bonded cage centre
        // no cage has
        {"C([C@@H]1[C@]2([C@@H]([C@@H]3[C@H](N=C(N[C@@]34[C@@H]([C@@H]1OC([C@H]4O)(O2)O)O)N)O)O)"
         "O)O",
         ""},
        {"C([C@@H]1[C@]2([C@@H]([C@@H]3[C@H](N=C(N[C@]34[C@@H]([C@@H]1OC([C@H]4O)(O2)O)O)N)O)O)O)"
         "O",
         "*ERROR* The placement cannot give C8 the configuration its \"@\" mark asks for.\r\n"},
        // an oxabicyclooctene, a norbornane and a dioxabicyclooctane ketal
        // whose bridgeheads no cage has together
        {"C[C@@H]1C(=O)[C@H](C)[C@@H]2C=C[C@]1(OC)O2",
         "*ERROR* The placement cannot give C6 the configuration its \"@@\" mark asks for.\r\n"},
        {"N[C@H]1[C@H]2CC[C@@H](C2)[C@H]1CO",
         "*ERROR* The placement cannot give C5 the configuration its \"@@\" mark asks for.\r\n"},
        {"O1[C@@H]2O[C@@]([C@@H](O)[C@@H](O)[C@@H]2O)(O)C1",
         "*ERROR* The placement cannot give C2 the configuration its \"@@\" mark asks for.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        const CRead result = Read(fragment, c.text);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.error, c.error);
        const auto [longest, widest] = LongestBondAndWidestAngle(fragment);
        EXPECT_LT(longest, 1.65);
        EXPECT_LT(widest, 150.0);
    }
}

TEST(CSmilesReaderTransitions, ArrowsFromTheSecondString)
{
    struct Case
    {
        std::string smiles;
        std::string transitions;
        size_t arrows;
    };
    const Case cases[] = {
        {"CC", "<0:1>", 1},    {"CCC", "<0,1:2>", 1},   {"CC", "<H0:1>", 1},
        {"CC", "<0;1>", 0},    {"CC", "<0:1><1:0>", 2}, {"CC", "<0:8>", 0},
        {"CCC", "<0,2:1>", 0}, {"CC", "<0:1", 0},       {"CC", "<0:99999999999>", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles + " " + c.transitions);
        CFragment fragment;
        CSmilesReader reader;
        EXPECT_EQ(reader.ReadSmilesWithTransitions(fragment, c.smiles, c.transitions), 0);
        EXPECT_EQ(fragment.m_transitions.size(), c.arrows);
    }
}

TEST(CSmilesReaderTransitions, HydrogenTokenNamesTheFirstHydrogen)
{
    CFragment fragment;
    CSmilesReader reader;
    reader.ReadSmilesWithTransitions(fragment, "CC", "<H0:1>");
    ASSERT_EQ(fragment.m_transitions.size(), 1u);
    const CEntity* pTail = fragment.m_transitions[0]->FirstParent();
    ASSERT_TRUE(pTail->IsClass(QV_ATOM));
    EXPECT_EQ(static_cast<const CCenter*>(pTail)->m_element, 1);
    EXPECT_TRUE(static_cast<const CCenter*>(pTail)->IsBondedTo(fragment.m_atoms[0].get()));
}

TEST(CSmilesReaderDump, AtomsAndConnections)
{
    CFragment fragment;
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(fragment, "[O-2]"), 0);
    std::string atoms;
    CSmilesReader::DumpAtoms(fragment, atoms);
    EXPECT_EQ(atoms, "Atom #0 8 massNum=16, charge=-2 0H, bondProfile 00000000\r\n");

    ASSERT_EQ(reader.ReadSmiles(fragment, "[C]#[N]"), 0);
    std::string links;
    CSmilesReader::DumpConnections(fragment, links);
    EXPECT_EQ(links, "Connect atom 0 to atom 1 with type 3 bond.\r\n");
}
