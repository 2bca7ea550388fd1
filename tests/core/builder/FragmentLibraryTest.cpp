/*
 * Checks the fragment library on local instances: the lists it starts with, the lookup of ring
 * templates by code and the reading of a SMILES string into its one SMILES fragment. The reader is
 * registered on the class and not on an instance, so a scope object takes it away again before
 * other tests run. A small substitute reader supplies fixed atoms and links, which makes the
 * result independent of real SMILES parsing.
 */
#include "core/builder/FragmentLibrary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Registers a SMILES reader for one test and takes it away again.
struct CSmilesReaderScope
{
    explicit CSmilesReaderScope(CFragmentLibrary::SmilesReader reader)
    {
        CFragmentLibrary::RegisterSmilesReader(reader);
    }
    ~CSmilesReaderScope() { CFragmentLibrary::RegisterSmilesReader(nullptr); }
    // A copy would unregister the reader when it is destroyed, while the first scope still relies
    // on it.
    CSmilesReaderScope(const CSmilesReaderScope&) = delete;
    CSmilesReaderScope& operator=(const CSmilesReaderScope&) = delete;
};

// Stands in for the SMILES reader: a carbon with a plain hydrogen first and
// a free valence second, so the attachment link must be brought forward.
std::string ReadMethylLike(CFragment& fragment, const std::string& smiles,
                           const std::string& /*arrows*/)
{
    // The library hands over the same fragment on each read, so the atoms of an earlier read must
    // go first.
    fragment.Clear();
    fragment.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    fragment.AddNamedAtom("H1", 1, 1, 0, 1.0, 0.0, 0.0);
    fragment.AddNamedAtom("H2", 1, 1, 1, -1.0, 0.0, 0.0);
    fragment.AddNamedLinkByIndex("Plain", 0, 1, 1);
    fragment.AddNamedLinkByIndex("Free", 0, 2, 1);
    // The error text comes back although the atoms were built, so a test can tell the reported
    // error from the contents.
    return smiles == "bad" ? "*ERROR* bad" : "";
}

bool IsEmptyFragment(const CFragment& fragment)
{
    return fragment.m_atoms.empty() && fragment.m_links.empty();
}

} // namespace

TEST(CFragmentLibrary, ConstructionLeavesEmptyFirstEntriesAndNoOnDemandLists)
{
    CFragmentLibrary library;
    EXPECT_EQ(library.m_builderKind, BUILD_ENTRY);
    EXPECT_FALSE(library.m_insert);
    EXPECT_EQ(library.m_atomType, 0);
    EXPECT_TRUE(library.m_peptideSequence.empty());
    for (const auto* pList :
         {&library.m_atomTypes, &library.m_groups, &library.m_ligands, &library.m_complexes,
          &library.m_heteroGroups, &library.m_peptideTemplates, &library.m_nucleotideTemplates,
          &library.m_rings}) {
        // front() on an empty vector is undefined, hence the assertion before it.
        ASSERT_FALSE(pList->empty());
        EXPECT_TRUE(IsEmptyFragment(*pList->front()));
    }
    EXPECT_TRUE(library.m_customFragments.empty());
    EXPECT_TRUE(library.m_substituents.empty());
    ASSERT_NE(library.m_pSmilesFragment, nullptr);
    EXPECT_TRUE(IsEmptyFragment(*library.m_pSmilesFragment));

    // This removes the empty first entries and the SMILES fragment as well, so the lists do not
    // return to their state after construction.
    library.DeleteFragments();
    EXPECT_TRUE(library.m_atomTypes.empty());
    EXPECT_TRUE(library.m_peptideTemplates.empty());
    EXPECT_TRUE(library.m_rings.empty());
    EXPECT_EQ(library.m_pSmilesFragment, nullptr);
}

TEST(CFragmentLibrary, GetRingSharesTheLastTemplateAmongFiveCodes)
{
    CFragmentLibrary library;
    // Empty fragments are enough, since only the identity of the returned entry is compared; 14 of
    // them make the places 0 to 13 valid.
    while (library.m_rings.size() < 14)
        library.m_rings.push_back(std::make_unique<CFragment>());
    struct Case
    {
        int code;
        int entry; // -1: null
        int attachLink;
    };
    // Codes 13 to 17 share entry 13 and differ in the link to attach by, which is the code less
    // 13: code 16 gives entry 13 with link 3. Codes outside 0 to 17 give null and link 0.
    const Case cases[] = {{0, 0, 0},   {7, 7, 0},   {12, 12, 0}, {13, 13, 0}, {14, 13, 1},
                          {15, 13, 2}, {16, 13, 3}, {17, 13, 4}, {18, -1, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // 99 is no valid result, so a call that leaves the output unwritten is noticed.
        int attachLink = 99;
        const CFragment* pRing = library.GetRing(c.code, attachLink);
        EXPECT_EQ(pRing, c.entry < 0 ? nullptr : library.m_rings[c.entry].get());
        EXPECT_EQ(attachLink, c.attachLink);
    }
}

TEST(CFragmentLibrary, GetRingOfATemplateNotYetBuiltIsNull)
{
    CFragmentLibrary library;
    library.m_rings.resize(1); // only the empty ring entry is left
    int attachLink = 99;
    // Code 15 would normally answer link 2, but with entry 13 absent the link is set to 0 along
    // with the null result.
    EXPECT_EQ(library.GetRing(15, attachLink), nullptr);
    EXPECT_EQ(attachLink, 0);
    EXPECT_EQ(library.GetRing(12, attachLink), nullptr);
    EXPECT_EQ(library.GetRing(0, attachLink), library.m_rings[0].get());
}

TEST(CFragmentLibrary, SetSmilesFragmentReadsAndMakesTheFreeValenceTheAttachment)
{
    CFragmentLibrary library;
    // Kept to show later that reading refills this object and does not replace it, so pointers to
    // it stay valid.
    CFragment* pFragment = library.m_pSmilesFragment.get();
    // Has to run before the scope below registers a reader; the error text is all that is checked,
    // and the fragment stays empty.
    EXPECT_FALSE(library.SetSmilesFragment("C", "").empty()); // no reader registered
    EXPECT_TRUE(IsEmptyFragment(*pFragment));

    CSmilesReaderScope scope(ReadMethylLike);
    EXPECT_EQ(library.SetSmilesFragment("C", ""), "");
    EXPECT_EQ(library.m_pSmilesFragment.get(), pFragment); // same object, new contents
    ASSERT_EQ(pFragment->m_links.size(), 2u);
    // The reader added "Plain" first, so "Free" in front shows the reordering done after the read.
    EXPECT_EQ(pFragment->m_links[0]->m_name, "Free");
    EXPECT_EQ(library.SetSmilesFragment("bad", ""), "*ERROR* bad");

    // An empty string changes nothing.
    EXPECT_EQ(library.SetSmilesFragment("", ""), "");
    // The three atoms are those of the "bad" read before it, which the empty string left alone.
    EXPECT_EQ(pFragment->m_atoms.size(), 3u);
}
