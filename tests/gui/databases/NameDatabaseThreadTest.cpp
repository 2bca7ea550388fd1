#include "gui/common/NameDatabase.h"

#include "NameIndexFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kFiles = 20;
constexpr int kRecordsPerFile = 40;

std::string KeyNumber(int file, int record)
{
    return "C" + std::to_string(file) + "N" + std::to_string(record);
}

// Index files enough that a load takes a while, every key named after itself.
void WriteFiles(const std::string& directory)
{
    RawEntryFile(directory);
    for (int file = 0; file < kFiles; ++file) {
        CStream out;
        ASSERT_TRUE(out.OpenFile(directory + "/f" + std::to_string(file) + ".qvindex", "w"));
        for (int record = 0; record < kRecordsPerFile; ++record) {
            const std::string key = KeyNumber(file, record);
            CIndexFileRecord fields = RawRecord(key, "name of " + key);
            fields.m_cas = static_cast<uint32_t>(file * 1000 + record + 1);
            ASSERT_TRUE(WriteRawIndexRecord(out, fields));
        }
        ASSERT_TRUE(out.CloseChecked());
    }
}

// Looks every key up once: each answer is either "not yet" or the right one.
int LookUpAll(const CNameDatabase& index)
{
    int found = 0;
    for (int file = 0; file < kFiles; ++file)
        for (int record = 0; record < kRecordsPerFile; record += 7) {
            std::string key = KeyNumber(file, record);
            const std::string expectedName = "name of " + key;
            std::string name;
            uint32_t cas = 0;
            if (!index.LookupName(key, name, cas))
                continue;
            ++found;
            EXPECT_EQ(name, expectedName);
            EXPECT_EQ(cas, static_cast<uint32_t>(file * 1000 + record + 1));
        }
    return found;
}

TEST(CNameDatabaseThreads, LookupsWhileALoadAndAReloadRunSeeWholeEntries)
{
    CTempDir directory;
    WriteFiles(directory.Path());
    CNameDatabase index;
    index.Start(directory.Path());
    int rounds = 0;
    while (index.IsLoading() && rounds < 100000) {
        LookUpAll(index);
        (void)index.EntryCount();
        ++rounds;
        if (rounds == 3)
            index.Reload(directory.Path());
    }
    ASSERT_TRUE(index.Wait());
    const int everyLookup = kFiles * ((kRecordsPerFile + 6) / 7);
    EXPECT_EQ(LookUpAll(index), everyLookup);
    EXPECT_EQ(index.EntryCount(), static_cast<size_t>(kFiles * kRecordsPerFile));
}

TEST(CNameDatabaseThreads, AShutdownDuringALoadLeavesAnEmptyIndex)
{
    CTempDir directory;
    WriteFiles(directory.Path());
    CNameDatabase index;
    for (int i = 0; i < 5; ++i) {
        index.Start(directory.Path());
        LookUpAll(index);
        index.Shutdown();
        EXPECT_FALSE(index.IsLoaded());
        EXPECT_EQ(index.EntryCount(), 0u);
    }
}

} // namespace
