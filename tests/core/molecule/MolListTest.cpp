/*
 * Checks that a list of molecules is loaded, searched and saved correctly in a document that is
 * either a compound file or a directory. A list is opened with "r" or "r+", filled by LoadAll,
 * edited in memory and written by Save; LoadEach and LoadMolecule read entries without filling it.
 * Most save tests then open the document with a second list, so that they judge what was stored
 * and not what is still in memory. A save must act as a whole: the document holds the old list or
 * the new one, and the molecules' handles follow whichever it is.
 */
#include "core/molecule/MolList.h"

#include "../../gui/document/DocumentFixtures.h"
#include "ChildProcess.h"
#include "DocumentFiles.h"
#include "core/molecule/Molecule.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include <sys/resource.h>

namespace {

class CMolListTest : public ::testing::TestWithParam<DocumentForm>
{
protected:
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

// Compares names exactly, case included, and gives -1 if there is none. The callers use the result
// as an index at once, so the name must be in the list.
int IndexOf(const CMolList& list, const std::string& name)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetMolecule(i)->m_name == name)
            return i;
    return -1;
}

void ReplaceStructure(CMolecule& molecule, int atoms)
{
    // The old atoms have to go first, so that the molecule ends up with exactly the requested
    // number.
    molecule.m_geometry.Clear();
    ReadXyz(molecule, GridXyz(atoms));
}

// The edit every save below writes: "M0002" goes, "M0001" gets a large
// structure and a new molecule "M0004" comes.
void EditList(CMolList& list)
{
    // Removing a molecule shifts those behind it, so each index is looked up anew instead of being
    // kept.
    list.Remove(IndexOf(list, "M0002"));
    ReplaceStructure(*list.GetMolecule(IndexOf(list, "M0001")), 300);
    // This molecule has no entry in the document yet, so the save must create one as well as
    // rewrite and delete others.
    auto pAdded = std::make_unique<CMolecule>("M0004", "M0004");
    ReadXyz(*pAdded, GridXyz(300));
    list.Append(std::move(pAdded));
}

// The atom count of every molecule by entry name.
std::map<std::string, int> AtomCounts(const CMolList& list)
{
    std::map<std::string, int> counts;
    for (int i = 0; i < list.Count(); ++i)
        counts[list.GetMolecule(i)->m_name] = list.GetMolecule(i)->NumberOfAtoms();
    return counts;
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
    EXPECT_EQ(list.GetMolecule(1)->NumberOfAtoms(), 3);
    EXPECT_TRUE(messages.Records().empty());
}

TEST_P(CMolListTest, ReadOnlyAndWritableListsVisitTheSameEntriesInOneOrder)
{
    // Written out of order, with mixed case and lengths, so that neither the order of writing nor
    // plain alphabetical order would pass for the compound order.
    Write({{"b"}, {"M0003"}, {"A"}, {"zz"}, {"M0001"}});
    // The names visited until `stopAfter` of them (0: all).
    const auto visited = [&](const char* mode, size_t stopAfter) {
        CMolList list;
        EXPECT_TRUE(list.Open(Path(), mode));
        CMsgStack messages;
        std::vector<std::string> names;
        // Returning false ends the visit early, which is still a success. With stopAfter 0 the
        // visit is complete, because the size is at least 1 when it is compared.
        EXPECT_TRUE(list.LoadEach(messages, [&](CMolecule& molecule, bool whole) {
            names.push_back(molecule.m_name + (whole ? "" : " (partly)"));
            return names.size() != stopAfter;
        }));
        return names;
    };
    const std::vector<std::string> all = visited("r", 0);
    EXPECT_EQ(all, visited("r+", 0));
    // A compound file sorts entries by length first and then without regard to case, so "zz"
    // precedes "M0001". A directory has no order to rely on, so there just the set of names is
    // compared.
    if (GetParam() == DocumentForm::Compound)
        EXPECT_EQ(all, (std::vector<std::string>{"A", "b", "zz", "M0001", "M0003"}));
    else
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()),
                  (std::set<std::string>{"A", "b", "zz", "M0001", "M0003"}));
    EXPECT_EQ(visited("r", 2), std::vector<std::string>(all.begin(), all.begin() + 2));
    EXPECT_EQ(visited("r+", 2), std::vector<std::string>(all.begin(), all.begin() + 2));
}

TEST_P(CMolListTest, FindsOneMoleculeByNameInAnyCase)
{
    Write({{"M0001"}, {"M0002", "2\nHH\nH 0 0 0\nH 0.74 0 0\n"}});
    CMolList list;
    ASSERT_TRUE(list.Open(Path(), "r"));
    CMolecule molecule("x", "x");
    CMsgStack messages;
    ASSERT_TRUE(list.LoadMolecule("m0002", molecule, messages));
    // The path takes the spelling stored in the document, not the one asked for.
    EXPECT_EQ(molecule.GetPath(), "M0002");
    EXPECT_EQ(molecule.NumberOfAtoms(), 2);
    EXPECT_FALSE(list.LoadMolecule("M0009", molecule, messages));
    // The molecule still held two atoms from the search before; a failed search must empty it, so
    // that the caller cannot mistake them for a result.
    EXPECT_EQ(molecule.NumberOfAtoms(), 0);
}

// An entry whose Geometry stream was cut short is not handed on half read.
TEST_P(CMolListTest, FindingAMoleculeCutShortFailsAndNamesIt)
{
    Write({{"M0001"}, {"M0002"}});
    // The cut falls on the start of the fifth record, so what remains reads without error. The
    // loss shows only against the calculation input, which lists 3 atoms and 2 bonds.
    ChangeEntryStream(Path(), "M0002", "Geometry", [](const std::string& bytes) {
        return bytes.substr(0, RecordStarts(bytes)[4]); // two atoms of three
    });
    CMolList list;
    ASSERT_TRUE(list.Open(Path(), "r"));
    CMolecule molecule("x", "x");
    CMsgStack messages;
    EXPECT_FALSE(list.LoadMolecule("M0002", molecule, messages));
    EXPECT_EQ(molecule.NumberOfAtoms(), 0);
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Text(0),
              "The Geometry stream was cut short: it holds 2 of the 3 atoms and 0 "
              "of the 2 bonds that the calculation input saved with it lists; "
              "the rest of the molecule is missing.");
    EXPECT_EQ(messages.Text(1), "Molecule read failed: M0002");
    // A fresh stack, as the other still holds the two failure messages. The damaged entry must not
    // affect its neighbour.
    CMsgStack whole;
    ASSERT_TRUE(list.LoadMolecule("M0001", molecule, whole));
    EXPECT_EQ(molecule.NumberOfAtoms(), 3);
    EXPECT_EQ(whole.Count(), 0u);
}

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
        // Removal moves the next molecule into place i, which the loop then steps over. That does
        // no harm here because one entry alone has this name.
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetMolecule(i)->m_name == "M0002")
                list.Remove(i);
        EXPECT_TRUE(list.Save(messages));
    }
    // The first list has left its scope and given up the document by now, so this one reads only
    // what the save stored.
    CMolList again;
    ASSERT_TRUE(again.Open(Path(), "r"));
    CMsgStack messages;
    ASSERT_TRUE(again.LoadAll(messages));
    EXPECT_EQ(Names(again), (std::vector<std::string>{"M0001", "M0003"}));
    // Each molecule stored its position in the saved list.
    std::set<int32_t> positions;
    for (int i = 0; i < again.Count(); ++i)
        positions.insert(again.GetMolecule(i)->m_entryIndex);
    // The positions close up after the deletion: two molecules hold 0 and 1, with no gap for
    // "M0002". A set is used since the listing order is not fixed.
    EXPECT_EQ(positions, (std::set<int32_t>{0, 1}));
}

TEST_P(CMolListTest, ALockedOrInUseDocumentDoesNotOpen)
{
    Write({{"M0001"}});
    {
        // Keeps the document locked for this scope only; it must let go before the document is
        // written again below.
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
        // The refused list still holds the lock, so another handle is told that the file is locked
        // and not merely marked as in use.
        CFileHandle probe;
        EXPECT_EQ(probe.Open(Path(), "r", false), OPEN_LOCKED);
    }
    list.Close();
    CFileHandle probe;
    // Close gives up the lock but leaves the in-use mark in the compound file, so the answer
    // changes from locked to in use. For a directory, this plain file open succeeds.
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

// GoogleTest applies this to the whole suite, so the parameterized tests defined further down also
// run in both forms.
INSTANTIATE_TEST_SUITE_P(BothForms, CMolListTest,
                         ::testing::Values(DocumentForm::Compound, DocumentForm::Directory),
                         FormName);

TEST_P(CMolListTest, EntryNamesDifferingOnlyInCaseAreKept)
{
    Write({{"m0001"}});
    {
        CMolList list;
        ASSERT_TRUE(list.Open(Path(), "r+"));
        CMsgStack messages;
        ASSERT_TRUE(list.LoadAll(messages));
        ASSERT_EQ(list.Count(), 1);
        // Only the case changes. The save must not write "M0001" and then delete "m0001" as an
        // entry that is gone, since a lookup that ignores case would hit the one just written.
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

// Limits that stop the copy beside the document, a stream within the copy, or
// nothing; the document is either the old one, byte for byte, or the whole
// new list.
TEST_P(CMolListTest, ASaveCutAtAnySizeLeavesTheOldListOrTheNewOne)
{
    // Counted so that the test fails if the limits stop every save or none, in which case one of
    // the two outcomes would go untested.
    int oldSeen = 0;
    int newSeen = 0;
    for (const rlim_t limit : {rlim_t{0}, rlim_t{16}, rlim_t{300}, rlim_t{2000}, rlim_t{8000},
                               rlim_t{30000}, rlim_t{100000}, RLIM_INFINITY}) {
        SCOPED_TRACE(limit);
        std::filesystem::remove_all(Path());
        Write({{"M0001"}, {"M0002"}, {"M0003"}});
        const auto before = DocumentBytes(Path());
        // Done in a child process, since a lowered hard limit and an ignored signal would
        // otherwise stay with the tests that follow. The exit code is 0 for a save, 1 for a failed
        // save that left the molecules as they were, 2 for one that changed them and 3 for a
        // failed setup.
        const int code = RunInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit fileSize{limit, limit};
            CMolList list;
            CMsgStack messages;
            // The limit comes after the document was written and restricts writing only, so
            // opening and loading still work even at 0.
            if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || !list.Open(Path(), "r+") ||
                !list.LoadAll(messages))
                return 3;
            EditList(list);
            // Captures what a failed save must not touch: the modification value, whether there is
            // a handle to the document, and the stored position.
            auto state = [&list] {
                std::vector<std::tuple<uint64_t, bool, int32_t>> words;
                for (int i = 0; i < list.Count(); ++i) {
                    CMolecule& molecule = *list.GetMolecule(i);
                    words.emplace_back(molecule.GetModified(), molecule.m_fileHandle.IsNull(),
                                       molecule.m_entryIndex);
                }
                return words;
            };
            const auto moleculesBefore = state();
            if (list.Save(messages))
                return 0;
            // The molecules keep their handles of the old document and what
            // the next save must write.
            return state() == moleculesBefore ? 1 : 2;
        });
        ASSERT_TRUE(code == 0 || code == 1) << code;
        EXPECT_EQ(CountEntries(m_dir.Path()), 1) << "no temporary is left beside the document";
        // Unchanged bytes must go with a reported failure and changed bytes with a reported
        // success; a save that fails after altering the document is caught here.
        if (DocumentBytes(Path()) == before) {
            ++oldSeen;
            EXPECT_EQ(code, 1);
            continue;
        }
        ++newSeen;
        EXPECT_EQ(code, 0);
        CMolList again;
        ASSERT_TRUE(again.Open(Path(), "r"));
        CMsgStack messages;
        ASSERT_TRUE(again.LoadAll(messages));
        // The whole edit must be there at once: "M0002" gone, "M0001" enlarged and "M0004" added,
        // with the untouched "M0003" carried over.
        EXPECT_EQ(AtomCounts(again),
                  (std::map<std::string, int>{{"M0001", 300}, {"M0003", 3}, {"M0004", 300}}));
    }
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

TEST_P(CMolListTest, AfterASaveTheMoleculesLiveInTheNewDocument)
{
    Write({{"M0001"}, {"M0002"}, {"M0003"}});
    {
        CMolList list;
        ASSERT_TRUE(list.Open(Path(), "r+"));
        CMsgStack messages;
        ASSERT_TRUE(list.LoadAll(messages));
        EditList(list);
        ASSERT_TRUE(list.Save(messages));
        // This includes the added "M0004", which had no place in any document before the save.
        for (int i = 0; i < list.Count(); ++i) {
            const CMolecule& molecule = *list.GetMolecule(i);
            ASSERT_FALSE(molecule.m_fileHandle.IsNull());
            if (GetParam() == DocumentForm::Directory) {
                // rfind from position 0 tests for a prefix. The slash keeps a sibling whose name
                // merely starts like the document's from passing.
                EXPECT_EQ(molecule.m_fileHandle.GetDirPath().rfind(Path() + "/", 0), 0u);
            }
        }
        // A second save goes through the new document and its handles.
        ReplaceStructure(*list.GetMolecule(IndexOf(list, "M0001")), 7);
        // Would fail or store stale data if a molecule still referred to the document that the
        // first save replaced.
        ASSERT_TRUE(list.Save(messages));
        EXPECT_EQ(CountEntries(m_dir.Path()), 1);
    }
    CMolList again;
    ASSERT_TRUE(again.Open(Path(), "r"));
    CMsgStack messages;
    ASSERT_TRUE(again.LoadAll(messages));
    EXPECT_EQ(AtomCounts(again),
              (std::map<std::string, int>{{"M0001", 7}, {"M0003", 3}, {"M0004", 300}}));
}

TEST_P(CMolListTest, AReadOnlyListDoesNotSave)
{
    Write({{"M0001"}});
    const auto before = DocumentBytes(Path());
    CMolList list;
    ASSERT_TRUE(list.Open(Path(), "r"));
    CMsgStack messages;
    ASSERT_TRUE(list.LoadAll(messages));
    // Gives the list a real change, so that the refusal comes from the read-only mode and not from
    // having nothing to save.
    list.Remove(0);
    EXPECT_FALSE(list.Save(messages));
    EXPECT_EQ(DocumentBytes(Path()), before);
}
