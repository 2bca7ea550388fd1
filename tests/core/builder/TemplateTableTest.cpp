/*
 * Runs ReadTemplateTable over text tables held in the test itself. One well-formed table must
 * yield fragments with the expected atoms, links and ligand parents, and a set of malformed ones
 * must each end the process with an assertion message. Entries are numbered from 0 in order, and
 * link and ligand lines refer to atoms by their index within the current entry.
 */
#include "core/builder/TemplateTable.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CTemplateTable, ReadsEntriesAtomsLinksAndLigandPoints)
{
    // The two ligand lines name the Lig1 atom, index 2, first in one and second in the other; both
    // must give it a parent, so the order of the pair does not matter.
    const char* table = "# a comment\n"
                        "entry 0 -\n"
                        "\n"
                        "entry 1 Methyl\n"
                        "atom H1 1 1 1 0 0 0\n"
                        "atom C1 6 4 0 0.0 0.0 -1.09\n"
                        "link 0 1 1\n"
                        "entry 2 Point\n"
                        "atom - 6 3 0 1.5 0 2\n"
                        "atom - 6 3 0 -0.5 0 2\n"
                        "atom Lig1 0 7 0 0 0 0\n"
                        "ligand 2 0\n"
                        "ligand 1 2\n";
    CFragmentLibrary::FragmentList list;
    ReadTemplateTable(table, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0]->m_atoms.empty());
    const CFragment& methyl = *list[1];
    ASSERT_EQ(methyl.m_atoms.size(), 2u);
    EXPECT_EQ(methyl.m_atoms[1]->m_name, "C1");
    EXPECT_EQ(methyl.m_atoms[1]->m_hybrid, 4);
    EXPECT_DOUBLE_EQ(methyl.m_atoms[1]->GetZ(), -1.09);
    EXPECT_EQ(methyl.m_atoms[0]->m_freeValence, 1);
    ASSERT_EQ(methyl.m_links.size(), 1u);
    EXPECT_EQ(methyl.m_links[0]->AtomB(), methyl.m_atoms[1].get());
    const CFragment& point = *list[2];
    // The table gives "-" for these names, so C0 and C1 are made up during reading.
    EXPECT_EQ(point.m_atoms[0]->m_name, "C0");
    EXPECT_EQ(point.m_atoms[1]->m_name, "C1");
    EXPECT_TRUE(point.m_links.empty());
    ASSERT_EQ(point.m_atoms[2]->NumberOfParents(), 2u);
    // The Lig1 line itself says x = 0, so 0.5 = (1.5 - 0.5) / 2 shows that the position is worked
    // out from the parents.
    EXPECT_DOUBLE_EQ(point.m_atoms[2]->GetX(), 0.5); // the mean of its parents
}

TEST(CTemplateTableDeathTest, ALineThatDoesNotReadStopsTheProgram)
{
    const std::vector<std::string> tables = {
        "atom H1 1 1 1 0 0 0\n",                      // no entry yet
        "entry 1 -\n",                                 // not the next entry
        "entry 0 -\natom H1 1 1 1 0 0\n",              // a coordinate short
        "entry 0 -\natom H1 1 1 1 0 0 zero\n",         // not a number
        "entry 0 -\natom H1 1 1 1 0 0 0\nlink 0 1 1\n", // no atom 1
        "entry 0 -\natom H1 1 1 1 0 0 0\nligand 0 0 0\n",
        "entry 0 -\nbond 0 1 1\n",
    };
    // EXPECT_DEATH runs the call in a child process and matches the text against its stderr, so
    // one failing table does not stop the loop.
    for (const std::string& table : tables) {
        CFragmentLibrary::FragmentList list;
        EXPECT_DEATH(ReadTemplateTable(table.c_str(), list), "failed assertion") << table;
    }
}

} // namespace
