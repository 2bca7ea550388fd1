/*
 * Checks lookup by SMILES in the name index, and that shutting it down empties it, with or without
 * a load started before.
 */
#include "gui/common/NameDatabase.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

namespace {

TEST(NameDatabase, FindsEntriesBySmilesAndClearsOnShutdown)
{
    CNameDatabase index;
    index.AddEntry("OC(C)C", {"2-propanol", "/db/a.qventry"});
    std::string name = "old";
    // A miss returns null and must leave the caller's string untouched.
    EXPECT_EQ(index.FindEntry("CCO", name), nullptr);
    EXPECT_EQ(name, "old");
    const CNameEntry* pEntry = index.FindEntry("OC(C)C", name);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(name, "2-propanol");
    index.Shutdown();
    EXPECT_EQ(index.Size(), 0u);
}

TEST(NameDatabase, LoaderOnAnEmptyListFinishesAndIsJoined)
{
    CNameDatabase index;
    index.AddEntry("C", {"methane", ""});
    index.StartLoading("");
    index.Shutdown();
    EXPECT_FALSE(index.IsLoading());
    // Shutdown drops the entry added by hand as well.
    EXPECT_EQ(index.Size(), 0u);
    // Starting again and letting the destructor join is safe too.
    index.StartLoading("/nowhere|/nowhere");
}

} // namespace
