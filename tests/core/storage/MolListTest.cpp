/*
 * Checks how a CMolList opens a document, loads its molecules, finds one by name and saves
 * changes, for the compound and the directory form alike. Each parameterized test first writes a
 * document from entry fixtures, then opens a list on it, and loading or saving works only on an
 * opened list. Tests that save do so in an inner scope and read the result with a second list, so
 * they compare what reached the disk and not what the first list still held.
 */
#include "core/storage/MolList.h"

#include "../../gui/shell/DocumentFixtures.h"
#include "core/model/Molecule.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

class CMolListTest : public ::testing::TestWithParam<DocumentForm>
{
protected:
    // The path depends only on the form, so a second Write in the same test goes to the same
    // document.
    std::string Path() const { return m_dir / (std::string("lib") + FormExtension(GetParam())); }
    void Write(const std::vector<CEntryFixture>& entries, bool inUse = false)
    {
        WriteDocument(Path(), GetParam(), entries, inUse);
    }

    CTempDir m_dir;
};

// Sorted: a directory lists its entries in no fixed order.
std::vector<std::string> Names(const CMolList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.GetMolecule(i)->m_name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_P(CMolListTest, LoadsEveryMoleculeEntryInListingOrder)
{
    Write({{"M0001"}, {"M0002"}, {"M0003"}});
    if (GetParam() == DocumentForm::Directory)
        std::filesystem::create_directory(Path() + "/Pictures"); // not a molecule entry
    CMolList list;
    ASSERT_TRUE(list.Open(Path(), "r"));
    CMsgStack messages;
    ASSERT_TRUE(list.LoadAll(messages));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"M0001", "M0002", "M0003"}));
    // Entries given by name alone have three atoms, so this holds whichever molecule comes second
    // in the listing.
    EXPECT_EQ(list.GetMolecule(1)->NumberOfAtoms(), 3);
    EXPECT_TRUE(messages.Records().empty());
}

// The molecule takes the stored spelling "M0002", not the "m0002" asked for. Its two atoms tell it
// from M0001, which has three, and a failed search leaves the molecule with none instead of the
// old two.
TEST_P(CMolListTest, FindsOneMoleculeByNameInAnyCase)
{
    Write({{"M0001"}, {"M0002", "2\nHH\nH 0 0 0\nH 0.74 0 0\n"}});
    CMolList list;
    ASSERT_TRUE(list.Open(Path(), "r"));
    CMolecule molecule("x", "x");
    CMsgStack messages;
    ASSERT_TRUE(list.LoadMolecule("m0002", molecule, messages));
    EXPECT_EQ(molecule.GetPath(), "M0002");
    EXPECT_EQ(molecule.NumberOfAtoms(), 2);
    EXPECT_FALSE(list.LoadMolecule("M0009", molecule, messages));
    EXPECT_EQ(molecule.NumberOfAtoms(), 0);
}

// Without a preceding LoadAll the same call succeeds in both forms; here the expected result
// depends on the form.
TEST_P(CMolListTest, LoadMoleculeAfterLoadAllWorksOnlyOnADirectoryDocument)
{
    Write({{"M0001"}});
    CMolList list;
    ASSERT_TRUE(list.Open(Path(), "r"));
    CMsgStack messages;
    ASSERT_TRUE(list.LoadAll(messages));
    CMolecule molecule("x", "x");
    // The compound form keeps "Molecules" open for a later save.
    EXPECT_EQ(list.LoadMolecule("M0001", molecule, messages),
              GetParam() == DocumentForm::Directory);
}

TEST_P(CMolListTest, SaveAfterADeletionRemovesThatEntry)
{
    Write({{"M0001"}, {"M0002"}, {"M0003"}});
    {
        CMolList list;
        ASSERT_TRUE(list.Open(Path(), "r+"));
        CMsgStack messages;
        ASSERT_TRUE(list.LoadAll(messages));
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetMolecule(i)->m_name == "M0002")
                list.Remove(i);
        EXPECT_TRUE(list.Save(messages));
    }
    CMolList again;
    ASSERT_TRUE(again.Open(Path(), "r"));
    CMsgStack messages;
    ASSERT_TRUE(again.LoadAll(messages));
    EXPECT_EQ(Names(again), (std::vector<std::string>{"M0001", "M0003"}));
    // Each molecule stored its position in the saved list.
    std::set<int32_t> positions;
    // A set is used because the listing order is open. Two molecules sharing a position would
    // leave it with one element, and a gap left by M0002 would show as a position other than 0 and
    // 1.
    for (int i = 0; i < again.Count(); ++i)
        positions.insert(again.GetMolecule(i)->m_entryIndex);
    EXPECT_EQ(positions, (std::set<int32_t>{0, 1}));
}

TEST_P(CMolListTest, ALockedOrInUseDocumentDoesNotOpen)
{
    Write({{"M0001"}});
    {
        // The holder keeps the document locked for this scope only, so the document can be
        // rewritten afterwards with the in-use marker.
        CDocumentHolder holder(Path(), GetParam());
        ASSERT_TRUE(holder.Holding());
        CMolList list;
        EXPECT_FALSE(list.Open(Path(), "r+"));
    }
    Write({{"M0001"}}, true);
    CMolList list;
    EXPECT_FALSE(list.Open(Path(), "r+"));
    // The in-use document stays open (and kept from others) until Close.
    EXPECT_FALSE(list.Open(Path(), "r+"));
    if (GetParam() == DocumentForm::Compound) {
        // Although Open returned false, the list still holds the compound file, so even a reader
        // is turned away.
        CFileHandle probe;
        EXPECT_EQ(probe.Open(Path(), "r", false), OPEN_LOCKED);
    }
    list.Close();
    // With the list closed only the marker is left to matter: a reader of the compound form is
    // told of it, a reader of the directory form is not.
    CFileHandle probe;
    EXPECT_EQ(probe.Open(Path(), "r", false),
              GetParam() == DocumentForm::Compound ? OPEN_IN_USE : OPEN_OK);
    probe.Close();
}

TEST(CMolList, AnEmptyPathOrAClosedListFails)
{
    CMolList list;
    EXPECT_FALSE(list.Open("", "r"));
    CMsgStack messages;
    EXPECT_FALSE(list.LoadAll(messages));
    EXPECT_FALSE(list.Save(messages));
}

INSTANTIATE_TEST_SUITE_P(BothForms, CMolListTest,
                         ::testing::Values(DocumentForm::Compound, DocumentForm::Directory),
                         FormName);

// The framework expands parameterized tests at start-up, so this one runs for both forms although
// it follows the instantiation. Renaming "m0001" to "M0001" must not make the save drop the entry
// as an old one or keep it twice.
TEST_P(CMolListTest, EntryNamesDifferingOnlyInCaseAreKept)
{
    Write({{"m0001"}});
    {
        CMolList list;
        ASSERT_TRUE(list.Open(Path(), "r+"));
        CMsgStack messages;
        ASSERT_TRUE(list.LoadAll(messages));
        ASSERT_EQ(list.Count(), 1);
        list.GetMolecule(0)->m_name = "M0001";
        EXPECT_TRUE(list.Save(messages));
    }
    CMolList again;
    ASSERT_TRUE(again.Open(Path(), "r"));
    CMsgStack messages;
    ASSERT_TRUE(again.LoadAll(messages));
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.GetMolecule(0)->NumberOfAtoms(), 3);
}
