#include "gui/common/NameDatabase.h"

#include "NameIndexFixtures.h"

#include "core/model/Fragment.h"
#include "gui/common/KeyGraph.h"
#include "gui/common/NameLookupTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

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

// A reader looking keys up while the writer fills, grows, updates and clears
// the table: every answer it gets is whole, the heat flag never without its heat.
TEST(CNameLookupTableThreads, ReadersSeeWholeCellsWhileTheTableGrowsAndClears)
{
    constexpr int kKeys = 6000;
    std::deque<std::string> keys;
    std::deque<CIndexEntry> entries;
    for (int i = 0; i < kKeys; ++i) {
        keys.push_back("K" + std::to_string(i));
        CIndexEntry& entry = entries.emplace_back();
        entry.m_name = "name " + std::to_string(i);
        entry.m_cas = static_cast<uint32_t>(i + 1);
    }
    CNameLookupTable table;
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::thread reader([&]() {
        started = true;
        for (int i = 0; !done; i = (i + 7) % kKeys) {
            CNameLookupTable::CAnswer answer;
            // A key never added ends its probe on an empty slot that the
            // writer may be filling with another key: it must stay unknown.
            EXPECT_FALSE(table.Find("X" + std::to_string(i), answer));
            if (!table.Find(keys[i], answer))
                continue;
            ++found;
            EXPECT_EQ(answer.m_name, "name " + std::to_string(i));
            EXPECT_EQ(answer.m_cas, static_cast<uint32_t>(i + 1));
            const bool hasHeat = (answer.m_lowFlags & kIndexHeatOfFormation) != 0;
            EXPECT_EQ(answer.m_heatKJPerMol, hasHeat ? static_cast<float>(i) : 0.0f);
        }
    });
    while (!started)
        std::this_thread::yield();
    // More rounds while the reader, on a busy machine, has not yet found a key.
    for (int round = 0; round < 3 || (found == 0 && round < 1000); ++round) {
        for (int i = 0; i < kKeys; ++i)
            table.Publish(keys[i], entries[i]);
        // A later record brings the heat: flag and value change together.
        for (int i = 0; i < kKeys; i += 3) {
            entries[i].m_heatKJPerMol = static_cast<float>(i);
            entries[i].m_lowFlags = kIndexHeatOfFormation;
            table.Publish(keys[i], entries[i]);
        }
        table.Clear();
        for (CIndexEntry& entry : entries) {
            entry.m_heatKJPerMol = 0.0f;
            entry.m_lowFlags = 0;
        }
    }
    done = true;
    reader.join();
    EXPECT_GT(found.load(), 0);
}

// Scanning threads meeting entries whose graphs are not yet made: all of
// them ask at once, and each gets the one graph the entry keeps.
TEST(CKeyGraphSlotThreads, ThreadsAskingAtOnceAllGetTheOneGraphKept)
{
    const std::vector<std::string> keys = {"CCO", "c1ccccc1O", "C1CCC2C(C1)CCC1C2CCC2CCCC21",
                                           "CC(=O)[O-].[Na+]", std::string(2800, 'C')}; // the last: too many atoms for a graph
    constexpr int kThreads = 6;
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::deque<CKeyGraphSlot> slots(keys.size());
        std::atomic<int> waiting{kThreads};
        std::vector<std::vector<const CKeyGraph*>> seen(kThreads,
                                                        std::vector<const CKeyGraph*>(keys.size()));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t]() {
                CFragment scratch;
                // All start together, each at another key.
                --waiting;
                while (waiting > 0)
                    std::this_thread::yield();
                for (size_t k = 0; k < keys.size(); ++k) {
                    const size_t i = (k + static_cast<size_t>(t)) % keys.size();
                    seen[static_cast<size_t>(t)][i] = slots[i].Get(keys[i], scratch);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i].substr(0, 30));
            EXPECT_TRUE(slots[i].IsMade());
            for (int t = 0; t < kThreads; ++t)
                EXPECT_EQ(seen[static_cast<size_t>(t)][i], slots[i].Made());
            // Only the key too large for a graph has none.
            EXPECT_EQ(slots[i].Made() == nullptr, i + 1 == keys.size());
        }
    }
}

} // namespace
