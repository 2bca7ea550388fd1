/*
 * Writes small documents in a temporary directory, points the custom library preference at them
 * and has the shared fragment library load them, then checks names, order, stored index and
 * attachment bond of what arrived. The parameterized tests take the storage form from the path
 * suffix, so the same expectations hold for both forms. The loaded list belongs to a singleton
 * that outlives a test, hence the clearing in the fixture destructor and at the end of the failure
 * test. The last test reads the shipped ligand document instead and compares it with its SMILES
 * list.
 */
#include "core/builder/FragmentLibrary.h"

#include "CustomDocument.h"
#include "PreferencesGuard.h"
#include "TempDir.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The custom list of the library, restored afterwards.
class CCustomFragmentsTest : public ::testing::TestWithParam<const char*>
{
protected:
    ~CCustomFragmentsTest() override { Library().m_customFragments.clear(); }

    static CFragmentLibrary& Library() { return CFragmentLibrary::Instance(); }
    // The parameter is the suffix, and WriteCustomDocument derives the form from it:
    // "custom.quordir" is written as a directory, "custom.quorvat" as a single file.
    std::string Path() const { return m_dir / (std::string("custom") + GetParam()); }
    void Load(const std::vector<CCustomMolecule>& molecules)
    {
        // The order matters: the document must be complete and closed, and the preference set,
        // before LoadCustomFragments, which takes no path and finds the document through the
        // preference.
        WriteCustomDocument(Path(), molecules);
        GetPreferences().m_customLibrary = Path();
        Library().LoadCustomFragments();
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const auto& pFragment : Library().m_customFragments)
            names.push_back(pFragment->m_name);
        return names;
    }

    CPreferencesGuard m_preferences;
    CTempDir m_dir;
};

// Only the answer of GetAttachmentName counts here; the name it may fill in is dropped.
bool FirstLinkIsFreeValence(const CFragment& fragment)
{
    std::string name;
    return fragment.GetAttachmentName(name);
}

} // namespace

TEST_P(CCustomFragmentsTest, MoleculesFollowTheEmptyAndClipboardEntriesInStoredIndexOrder)
{
    // Entry order and index order differ on purpose: the indices 2, 0, 1 must come out as 0, 1, 2.
    // Each molecule has its one free valence last, so the attachment check below also depends on
    // the loader moving a bond.
    Load({{"E1", "second", 2}, {"E2", "zeroth", 0}, {"E3", "first", 1}});
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "Clipboard", "zeroth", "first", "second"}));
    const auto& fragments = Library().m_customFragments;
    EXPECT_TRUE(fragments[0]->m_atoms.empty());
    EXPECT_TRUE(fragments[1]->m_atoms.empty());
    for (size_t i = 2; i < fragments.size(); ++i) {
        // The stored index ends up in m_reserved; behind the two fixed entries, fragment 2 carries
        // 0, fragment 3 carries 1 and fragment 4 carries 2.
        EXPECT_EQ(fragments[i]->m_reserved, static_cast<int>(i) - 2);
        EXPECT_EQ(fragments[i]->m_atoms.size(), 5u);
        EXPECT_TRUE(FirstLinkIsFreeValence(*fragments[i])) << i;
    }
}

TEST_P(CCustomFragmentsTest, AnEntryWithoutMoleculeStreamIsNamedAfterTheEntry)
{
    // The last flag leaves out the "Molecule" stream of "Bare", so its empty name and its index 0
    // never reach the document. It is read with index -1, which places it before "named" with 5.
    Load({{"Bare", "", 0, 1, false, false}, {"Named", "named", 5}});
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "Clipboard", "Bare", "named"}));
    EXPECT_EQ(Library().m_customFragments[2]->m_reserved, -1);
}

TEST_P(CCustomFragmentsTest, TheFirstFreeValenceBondBecomesTheAttachment)
{
    // Free valences last: the bond to the first of them moves to the front.
    Load({{"Late", "late", 0, 2, false}, {"None", "none", 1, 0, false}});
    const CFragment& late = *Library().m_customFragments[2];
    ASSERT_TRUE(FirstLinkIsFreeValence(late));
    // With two free valences among four hydrogens, BuildMethyl marks i = 2 and i = 3, which are
    // atoms 3 and 4 behind the carbon; the bond to atom 3 is therefore the one expected in front.
    EXPECT_EQ(late.m_links.front()->AtomB(), late.m_atoms[3].get());
    // Without a free valence the bonds keep their order.
    const CFragment& none = *Library().m_customFragments[3];
    EXPECT_FALSE(FirstLinkIsFreeValence(none));
    // BuildMethyl bonds the carbon to atoms 1 to 4 in turn, so in the untouched order link i leads
    // to atom i + 1.
    for (size_t i = 0; i < none.m_links.size(); ++i)
        EXPECT_EQ(none.m_links[i]->AtomB(), none.m_atoms[i + 1].get());
}

TEST_P(CCustomFragmentsTest, OnlyTheAppendedEntriesAreOrdered)
{
    // Both indices lie below the 10 of the entry already in the list. Sorting the whole list would
    // push "kept" to the end, so its place in front shows that only the new part is sorted.
    WriteCustomDocument(Path(), {{"A", "a", -7}, {"B", "b", -3}});
    CFragmentLibrary::FragmentList list;
    list.push_back(std::make_unique<CFragment>());
    list.back()->m_name = "kept";
    list.back()->m_reserved = 10;
    ASSERT_TRUE(CFragmentLibrary::ReadFragmentDocument(Path(), list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->m_name, "kept");
    EXPECT_EQ(list[1]->m_name, "a");
    EXPECT_EQ(list[2]->m_name, "b");
}

TEST_P(CCustomFragmentsTest, AnotherDocumentReplacesTheEntriesAndEmptiesTheClipboardEntry)
{
    Load({{"E1", "old", 0}, {"E2", "older", 1}});
    // Puts an atom into the clipboard entry, so that finding it empty after the second load proves
    // something.
    Library().m_customFragments[1]->AddAtom(6, 4, 0, 0, 0, 0);
    const std::string other = m_dir / (std::string("other") + GetParam());
    WriteCustomDocument(other, {{"N1", "new", 0}});
    GetPreferences().m_customLibrary = other;
    Library().LoadCustomFragments();
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "Clipboard", "new"}));
    EXPECT_TRUE(Library().m_customFragments[1]->m_atoms.empty());
}

INSTANTIATE_TEST_SUITE_P(BothForms, CCustomFragmentsTest,
                         ::testing::Values(".quorvat", ".quordir"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the suffix with its dot cannot serve as one.
                             return std::string(info.param) == ".quorvat" ? "Compound"
                                                                         : "Directory";
                         });

TEST(CCustomFragmentsFailures, UnreadableLibrariesLeaveTheEmptyAndClipboardEntries)
{
    CPreferencesGuard preferences;
    CTempDir dir;
    const std::string noList = dir / "nolist.quorvat";
    {
        // Opened and closed without creating a molecule list: a valid document that has nothing to
        // load.
        CFileHandle document;
        ASSERT_EQ(document.Open(noList, "w+", false), OPEN_OK);
        document.Close();
    }
    const std::string notADocument = dir / "plain.quorvat";
    {
        CStream file;
        ASSERT_TRUE(file.OpenFile(notADocument, "w"));
        ASSERT_TRUE(file.WriteText("not a document\n"));
        file.Close();
    }
    const struct
    {
        const char* m_what;
        std::string m_path;
    } cases[] = {{"empty path", ""},
                 {"missing file", dir / "missing.quorvat"},
                 {"no molecule list", noList},
                 {"not a document", notADocument}};
    for (const auto& c : cases) {
        GetPreferences().m_customLibrary = c.m_path;
        CFragmentLibrary::Instance().LoadCustomFragments();
        const auto& fragments = CFragmentLibrary::Instance().m_customFragments;
        // The size is asserted first because the next check indexes entry 1.
        ASSERT_EQ(fragments.size(), 2u) << c.m_what;
        EXPECT_EQ(fragments[1]->m_name, "Clipboard") << c.m_what;
        CFragmentLibrary::FragmentList list;
        // Read directly, the same path must report failure and leave the list as it was, here
        // empty.
        EXPECT_FALSE(CFragmentLibrary::ReadFragmentDocument(c.m_path, list)) << c.m_what;
        EXPECT_TRUE(list.empty()) << c.m_what;
    }
    CFragmentLibrary::Instance().m_customFragments.clear();
}

TEST(CShippedLigandLibrary, EveryLigandOfTheListLoadsAttachableUnderItsName)
{
    std::ifstream list(std::string(QUORVAT_SOURCE_DATA_DIR) + "/library/ligands.smi");
    ASSERT_TRUE(list);
    std::vector<std::string> expected;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The name is the text behind the first space, so "CO methoxy" would give "methoxy". In a
        // line without a space, find gives npos, npos + 1 wraps to 0 and the whole line is the
        // name.
        expected.push_back(line.substr(line.find(' ') + 1));
    }
    CFragmentLibrary::FragmentList fragments;
    ASSERT_TRUE(CFragmentLibrary::ReadFragmentDocument(
        std::string(QUORVAT_SUPPORT_DIR) + "/Contents/Resources/Databases/Library/ligands.quorvat",
        fragments));
    // The loop pairs fragment i with name i, so the counts must agree before anything is indexed.
    ASSERT_EQ(fragments.size(), expected.size());
    for (size_t i = 0; i < fragments.size(); ++i) {
        EXPECT_EQ(fragments[i]->m_name, expected[i]);
        EXPECT_TRUE(FirstLinkIsFreeValence(*fragments[i])) << expected[i];
        // Two atoms are the least that can be attached: the free valence and the atom that bears
        // it.
        EXPECT_GE(fragments[i]->m_atoms.size(), 2u) << expected[i];
    }
}
