#include "core/formats/InchiLibrary.h"

#include "core/formats/SmilesReader.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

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

} // namespace
