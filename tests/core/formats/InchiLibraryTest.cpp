#include "core/formats/InchiLibrary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Three carbons in a chain: C0 at x 0, C1 at x 1, C2 at x 2.
void BuildPropaneSkeleton(CFragment& fragment, int bondType)
{
    for (int i = 0; i < 3; ++i)
        fragment.AddAtom(6, 0, 0, i, 0.0, 0.0);
    fragment.AddLinkByIndex(0, 1, CLink::kSingle);
    fragment.AddLinkByIndex(1, 2, bondType);
}

// The stand-in's text without its call counter.
std::string Records(const std::string& text)
{
    return text.substr(text.find('|') + 1);
}

TEST(CInchiLibrary, RecordsListEveryBondFromBothAtomsAndDropThePrefix)
{
    CInchiLibrary library(QUORVAT_FAKE_INCHI_LIBRARY);
    ASSERT_TRUE(library.Load());
    CFragment fragment;
    BuildPropaneSkeleton(fragment, CLink::kDouble);
    EXPECT_EQ(Records(library.MakeInchi(fragment)), "C@0:1/1;C@1:0/1,2/2;C@2:1/2;");
}

TEST(CInchiLibrary, AromaticBondsPassAsAlternating)
{
    CInchiLibrary library(QUORVAT_FAKE_INCHI_LIBRARY);
    CFragment fragment;
    BuildPropaneSkeleton(fragment, CLink::kAromatic);
    EXPECT_EQ(Records(library.MakeInchi(fragment)), "C@0:1/1;C@1:0/1,2/4;C@2:1/4;");
}

TEST(CInchiLibrary, RecordsCarryWholeChargesAndRadicals)
{
    CInchiLibrary library(QUORVAT_FAKE_INCHI_LIBRARY);
    CFragment fragment;
    BuildPropaneSkeleton(fragment, CLink::kSingle);
    fragment.m_atoms[0]->m_formalCharge = CFraction(1);
    fragment.m_atoms[1]->m_radical = 2;
    fragment.m_atoms[2]->m_formalCharge = CFraction(-2);
    fragment.m_atoms[2]->m_radical = 3;
    EXPECT_EQ(Records(library.MakeInchi(fragment)), "C@0q1:1/1;C@1r2:0/1,2/1;C@2q-2r3:1/1;");
    // A share of a charge and a code outside the radical codes have no field.
    fragment.m_atoms[0]->m_formalCharge = CFraction(1, 2);
    fragment.m_atoms[1]->m_radical = 7;
    fragment.m_atoms[2]->m_formalCharge = CFraction(300);
    fragment.m_atoms[2]->m_radical = 0;
    EXPECT_EQ(Records(library.MakeInchi(fragment)), "C@0:1/1;C@1:0/1,2/1;C@2:1/1;");
}

TEST(CInchiLibrary, EmptyStructureNeverCallsTheLibrary)
{
    CInchiLibrary library(QUORVAT_FAKE_INCHI_LIBRARY);
    CFragment empty;
    EXPECT_EQ(library.MakeInchi(empty), "");
    CFragment fragment;
    BuildPropaneSkeleton(fragment, CLink::kSingle);
    // The call counter of the stand-in shows whether the empty call reached it.
    const std::string first = library.MakeInchi(fragment);
    const std::string second = library.MakeInchi(fragment);
    const int firstCall = std::stoi(first.substr(0, first.find('|')));
    EXPECT_EQ(std::stoi(second.substr(0, second.find('|'))), firstCall + 1);
    EXPECT_TRUE(library.Load()); // still the one handle
}

TEST(CInchiLibrary, LibraryMessageReplacesAMissingIdentifier)
{
    CInchiLibrary library(QUORVAT_FAKE_INCHI_LIBRARY);
    CFragment fragment;
    fragment.AddAtom(2, 0, 0, 0.0, 0.0, 0.0);
    EXPECT_EQ(library.MakeInchi(fragment), "helium refused");
}

TEST(CInchiLibrary, MissingLibraryGivesAnEmptyTextSilently)
{
    CInchiLibrary library("no-such-inchi-library.dll");
    EXPECT_FALSE(library.Load());
    CFragment fragment;
    BuildPropaneSkeleton(fragment, CLink::kSingle);
    EXPECT_EQ(library.MakeInchi(fragment), "");
    EXPECT_FALSE(library.Load());
}

// The real library (scripts/setup installs it): ethanol's standard identifier.
TEST(CInchiLibrary, EthanolWithTheInstalledLibrary)
{
    CInchiLibrary library;
    ASSERT_TRUE(library.Load()) << "libinchi is missing: run scripts/setup";
    CFragment fragment;
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(fragment, "CCO"), 0);
    EXPECT_EQ(library.MakeInchi(fragment), "1S/C2H6O/c1-2-3/h3H,2H2,1H3");
}

// Open Babel's identifier of a SMILES text, without the prefix.
std::string OpenBabelInchi(const std::string& smiles)
{
    const std::string command = "/usr/bin/obabel -:'" + smiles + "' -oinchi 2>/dev/null";
    FILE* pPipe = ::popen(command.c_str(), "r");
    if (!pPipe)
        return "cannot run obabel";
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pPipe))
        text += buffer;
    ::pclose(pPipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::string prefix = "InChI=";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : "obabel gave: " + text;
}

// Charged, zwitterionic and radical molecules with the installed library,
// as Open Babel names them.  A radical's atom is given by its place among the
// atoms of the text (the reader adds the hydrogens after them) and its code.
TEST(CInchiLibrary, ChargedZwitterionicAndRadicalMoleculesAgreeWithOpenBabel)
{
    struct CCase
    {
        const char* smiles;
        int radicalAtom;
        int radicalCode;
    };
    const CCase cases[] = {
        {"C[NH3+]", -1, 0},
        {"CC(=O)[O-]", -1, 0},
        {"C[N+](C)(C)C", -1, 0},
        {"c1cc[nH+]cc1", -1, 0},
        {"NC(N)=[NH2+]", -1, 0},
        {"[O-]c1ccccc1", -1, 0},
        {"C[S+](C)C", -1, 0},
        {"C[N+](C)(C)CC[N+](C)(C)C", -1, 0},
        {"[Na+].[Cl-]", -1, 0},
        {"Fc1ccc(cc1)C[NH2+]CCc1cccs1", -1, 0},
        {"[NH3+]CC(=O)[O-]", -1, 0},
        {"[NH3+][C@@H](C)C(=O)[O-]", -1, 0},
        {"C[N+](=O)[O-]", -1, 0},
        {"[O-][n+]1ccccc1", -1, 0},
        {"C[CH2]", 1, 2},
        {"[CH2]", 0, 3},
        {"C[O]", 1, 2},
        {"c1ccccc1[CH2]", 6, 2},
    };
    CInchiLibrary library;
    ASSERT_TRUE(library.Load()) << "libinchi is missing: run scripts/setup";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.smiles);
        CFragment fragment;
        CSmilesReader reader;
        ASSERT_EQ(reader.ReadSmiles(fragment, c.smiles), 0);
        if (c.radicalAtom >= 0)
            fragment.m_atoms.at(static_cast<size_t>(c.radicalAtom))->m_radical = c.radicalCode;
        EXPECT_EQ(library.MakeInchi(fragment), OpenBabelInchi(c.smiles));
    }
}

} // namespace
