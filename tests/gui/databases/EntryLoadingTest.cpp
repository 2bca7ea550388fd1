/*
 * Tests how a group of index records is loaded into one molecule, and how a keyword line is
 * cleaned. The fixture writes three molecules to an entry file in a temporary directory, loads the
 * index back from there and gathers the molecules' records in the order they were written. The
 * tests pass that group, or part of it, to LoadRecordGroup, some after deleting or damaging the
 * file on disk, while the index in memory keeps the offsets of the intact file. Distinct property
 * values show which record each result came from.
 */
#include "gui/databases/EntryLoading.h"

#include "NameIndexFixtures.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Three molecules of one entry file, only the second with calculated NMR.
class CEntryLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto pFirst = MoleculeOf("CCO", "first");
        SetProperty(*pFirst, "E_HOMO", {-0.3});
        // Each molecule gets a different dipole, so the one found after loading tells whose
        // structure was used.
        SetProperty(*pFirst, "DIPOLE_VEC", {9, 9, 9});
        m_pSecond = MoleculeOf("CCN", "second");
        SetProperty(*m_pSecond, "DIPOLE_VEC", {1, 2, 3});
        SetProperty(*m_pSecond, "E_HOMO", {-0.5});
        auto pThird = MoleculeOf("CCC", "third");
        SetProperty(*pThird, "E_LUMO", {0.1});
        SetProperty(*pThird, "DIPOLE_VEC", {7, 7, 7});
        CNameIndexFiles files(m_dir.Path(), "group");
        CIndexFixtureFields nmr;
        nmr.m_flags = kIndexCalculatedNmr;
        // The files must be closed before LoadIndex reads the directory.
        ASSERT_TRUE(files.Add(*pFirst) && files.Add(*m_pSecond, nmr) && files.Add(*pThird) &&
                    files.Close());
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path()));
        // Tests pick records by position, so this order matters: m_group[1] is the one flagged as
        // NMR.
        for (CMolecule* pMolecule : {pFirst.get(), m_pSecond.get(), pThird.get()}) {
            std::string name;
            const CIndexEntry* pEntry = m_index.FindEntry(KeyOf(*pMolecule), name);
            ASSERT_NE(pEntry, nullptr);
            m_group.push_back(pEntry->Records()[0].get());
        }
    }

    // Stores the values as a single row. A failed assertion leaves only this helper, but gtest
    // then skips the test body.
    static void SetProperty(CMolecule& molecule, const std::string& key,
                            const std::vector<double>& values)
    {
        ASSERT_NE(molecule.m_properties.SetValues(key, 1, static_cast<int32_t>(values.size()),
                                                  values.data()),
                  nullptr);
    }

    // A missing property gives an empty vector, so a comparison with expected values fails instead
    // of dereferencing null.
    static std::vector<double> Property(const CMolecule& molecule, const std::string& key)
    {
        int32_t rows = 0;
        int32_t cols = 0;
        const std::vector<double>* pValues = molecule.m_properties.GetValues(key, rows, cols);
        return pValues != nullptr ? *pValues : std::vector<double>();
    }

    // The file name must match the "group" passed to CNameIndexFiles in SetUp.
    std::string EntryPath() const { return m_dir / "group.qventry"; }

    CTempDir m_dir;
    CNameDatabase m_index;
    std::unique_ptr<CMolecule> m_pSecond;
    CIndexRecordList m_group;
    CMsgStack m_messages;
};

TEST_F(CEntryLoadingTest, TheNmrRecordGivesTheStructureAndTheOthersTheirProperties)
{
    CMolecule molecule("", "");
    ASSERT_TRUE(LoadRecordGroup(molecule, m_index, m_group, m_messages));
    EXPECT_EQ(m_messages.Count(), 0u);
    EXPECT_EQ(KeyOf(molecule), KeyOf(*m_pSecond));
    EXPECT_EQ(molecule.NumberOfAtoms(), m_pSecond->NumberOfAtoms());
    // The others' properties are added, replacing those of the same name...
    EXPECT_EQ(Property(molecule, "E_HOMO"), std::vector<double>{-0.3});
    // The second molecule has no E_LUMO, so this value can only come from the third.
    EXPECT_EQ(Property(molecule, "E_LUMO"), std::vector<double>{0.1});
    // ...but the dipole stays the loaded structure's.
    EXPECT_EQ(Property(molecule, "DIPOLE_VEC"), (std::vector<double>{1, 2, 3}));
}

TEST_F(CEntryLoadingTest, WithoutNmrTheFirstRecordGivesTheStructure)
{
    // Leaving out m_group[1] removes the only record with the NMR flag.
    const CIndexRecordList group = {m_group[0], m_group[2]};
    CMolecule molecule("", "");
    ASSERT_TRUE(LoadRecordGroup(molecule, m_index, group, m_messages));
    EXPECT_EQ(molecule.NumberOfAtoms(), 9); // ethanol with its hydrogens
    EXPECT_EQ(Property(molecule, "DIPOLE_VEC"), (std::vector<double>{9, 9, 9}));
    EXPECT_EQ(Property(molecule, "E_LUMO"), std::vector<double>{0.1});
}

TEST_F(CEntryLoadingTest, AnEntryFileThatCannotBeReadFailsAndLeavesTheMoleculeAlone)
{
    // Read before the loop, since every case deletes the file.
    const std::string whole = FileBytes(EntryPath());
    struct Case
    {
        const char* what;
        bool present;
        std::string bytes;
        std::string message;
    };
    // The offset expected is that of m_group[1], as the NMR record is the one read for the
    // structure.
    const Case cases[] = {
        {"missing", false, "", "Unable to open database entry file: " + EntryPath()},
        {"cut before the molecule", true, whole.substr(0, 4),
         "Database entry file " + EntryPath() + " holds no molecule at offset " +
             std::to_string(m_group[1]->m_offset)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(EntryPath());
        if (c.present)
            WriteBytes(EntryPath(), c.bytes);
        // Water, three atoms with its hydrogens, stands for a molecule already in use that a
        // failed load must not change.
        auto pKept = MoleculeOf("O", "kept");
        const std::string before = KeyOf(*pKept);
        m_messages.Clear();
        EXPECT_FALSE(LoadRecordGroup(*pKept, m_index, m_group, m_messages));
        ASSERT_EQ(m_messages.Count(), 1u);
        EXPECT_EQ(m_messages.Text(0), c.message);
        EXPECT_EQ(KeyOf(*pKept), before);
        EXPECT_EQ(pKept->NumberOfAtoms(), 3);
    }
}

TEST_F(CEntryLoadingTest, AFurtherRecordThatCannotBeReadAddsNothing)
{
    // The first record's bytes damaged: it merges nothing, the rest loads.
    std::string bytes = FileBytes(EntryPath());
    // Zeroes the bytes from the first offset up to the second. The file keeps its length, so the
    // offsets of the other two records still hold.
    for (int32_t i = m_group[0]->m_offset; i < m_group[1]->m_offset; ++i)
        bytes[static_cast<size_t>(i)] = '\0';
    WriteBytes(EntryPath(), bytes);
    CMolecule molecule("", "");
    ASSERT_TRUE(LoadRecordGroup(molecule, m_index, m_group, m_messages));
    // The second molecule's own -0.5 stays, because the first record's -0.3 was never merged.
    EXPECT_EQ(Property(molecule, "E_HOMO"), std::vector<double>{-0.5});
    EXPECT_EQ(Property(molecule, "E_LUMO"), std::vector<double>{0.1});
}

TEST(CleanKeywordLine, DropsWhatTheParserDoesNotKnowAndKeepsTheRest)
{
    struct Case
    {
        std::string line;
        std::string cleaned;
    };
    // The comparison is exact, blanks included: the first line loses NOSUCHWORD and gains a blank
    // at each end.
    const Case cases[] = {{"OPT B3LYP 6-31G* NOSUCHWORD", " OPT B3LYP 6-31G* "},
                          {"SP NOSUCHWORD HF 3-21G", " SOPT HF 3-21G "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CMolecule molecule("", "");
        molecule.m_geometry.m_calculations.SetKeywordLine(c.line);
        CleanKeywordLine(molecule);
        EXPECT_EQ(molecule.m_geometry.m_calculations.KeywordLine(), c.cleaned);
    }
}

} // namespace
