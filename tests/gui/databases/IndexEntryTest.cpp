/*
 * Checks the sort order of index records, the order an entry keeps as records are added, and the
 * gathering of conformers from a list. Records are owned by a vector of unique pointers, the
 * tested functions work on raw pointers to them, and the result is turned back into row numbers of
 * that vector for comparison. The vector therefore has to live as long as the lists taken from it.
 */
#include "gui/common/IndexEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kHartreePerKcal = 1.0 / 627.51;

struct CRecordValues
{
    uint16_t method;
    double energy;
    uint32_t checksum;
};

std::vector<std::unique_ptr<CIndexRecord>> MakeRecords(const std::vector<CRecordValues>& rows)
{
    std::vector<std::unique_ptr<CIndexRecord>> records;
    for (const CRecordValues& row : rows) {
        auto pRecord = std::make_unique<CIndexRecord>();
        pRecord->m_methodIndex = row.method;
        pRecord->m_energyHartree = row.energy;
        pRecord->m_checksum = row.checksum;
        records.push_back(std::move(pRecord));
    }
    return records;
}

CIndexRecordList Handles(const std::vector<std::unique_ptr<CIndexRecord>>& records)
{
    CIndexRecordList list;
    for (const auto& pRecord : records)
        list.push_back(pRecord.get());
    return list;
}

// Works by address, so records with equal values stay distinct; a pointer not found in records
// adds no position.
std::vector<size_t> Positions(const std::vector<std::unique_ptr<CIndexRecord>>& records,
                              const CIndexRecordList& list)
{
    std::vector<size_t> positions;
    for (const CIndexRecord* pRecord : list)
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].get() == pRecord)
                positions.push_back(i);
    return positions;
}

TEST(CIndexRecordOrder, SortsByMethodThenEnergyWithUnnumberedEnergiesLast)
{
    // NaN compares false with every number, so a plain energy comparison could not place it. Rows
    // 4 and 1 are method 1 with -1.0 and 5.0; then method 6 gives -3.0, -2.0 and NaN, rows 3, 0
    // and 2.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto records =
        MakeRecords({{6, -2.0, 0}, {1, 5.0, 0}, {6, nan, 0}, {6, -3.0, 0}, {1, -1.0, 0}});
    CIndexRecordList list = Handles(records);
    SortRecords(list);
    EXPECT_EQ(Positions(records, list), (std::vector<size_t>{4, 1, 3, 0, 2}));
}

TEST(CIndexRecordOrder, AnEntryFilesEachRecordInOrderAsItArrives)
{
    CIndexEntry entry;
    auto records = MakeRecords({{6, -2.0, 0}, {1, 5.0, 0}, {6, -3.0, 0}, {6, -2.0, 7}});
    std::vector<const CIndexRecord*> added;
    for (auto& pRecord : records) {
        // The address is noted before the move, which leaves pRecord null.
        added.push_back(pRecord.get());
        entry.AddRecord(std::move(pRecord));
    }
    std::vector<const CIndexRecord*> order;
    for (const auto& pRecord : entry.Records()) {
        order.push_back(pRecord.get());
        EXPECT_EQ(pRecord->m_pEntry, &entry);
    }
    // Equal records keep the order they came in.
    EXPECT_EQ(order, (std::vector<const CIndexRecord*>{added[1], added[2], added[0], added[3]}));
}

TEST(CIndexRecordConformers, GathersTheSameStructureAtTheSameMethodAndEnergy)
{
    const double e0 = -76.0;
    // The two offsets, about 1.4e-6 and 1.8e-6 hartree, lie just below and just above the energy
    // tolerance.
    const double tiny = 0.0009 * kHartreePerKcal;
    const double apart = 0.0011 * kHartreePerKcal;
    struct Case
    {
        const char* what;
        std::vector<CRecordValues> rows;
        size_t start;
        std::vector<size_t> expected;
    };
    // Gathering stops at the first record that differs: in "another structure" row 2 matches row 0
    // again, but row 1 ends the run. A checksum of 0 matches nothing, not even another 0.
    const Case cases[] = {
        {"duplicates", {{6, e0, 0x10}, {6, e0 + tiny, 0x10}, {6, e0 + tiny, 0x10}}, 0, {0, 1, 2}},
        {"energy apart", {{6, e0, 0x10}, {6, e0 + apart, 0x10}}, 0, {0}},
        {"another method", {{6, e0, 0x10}, {7, e0, 0x10}}, 0, {0}},
        {"another structure", {{6, e0, 0x10}, {6, e0, 0x20}, {6, e0, 0x10}}, 0, {0}},
        {"no checksum", {{6, e0, 0}, {6, e0, 0}}, 0, {0}},
        {"from the middle", {{6, e0 - 1, 0x10}, {6, e0, 0x10}, {6, e0, 0x10}}, 1, {1, 2}},
        {"beyond the list", {{6, e0, 0x10}}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records = MakeRecords(c.rows);
        // Starts with a record in it, so a result of only the expected rows shows that earlier
        // contents are dropped.
        CIndexRecordList out = {records[0].get()};
        const int count = CollectConformers(Handles(records), c.start, out);
        EXPECT_EQ(count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(Positions(records, out), c.expected);
    }
}

TEST(CIndexRecordConformers, OfARecordStartsAtItsPlaceAndRefusesAForeignOne)
{
    const auto records = MakeRecords({{6, -1.0, 0x10}, {6, -1.0, 0x10}, {6, -1.0, 0x10}});
    const CIndexRecordList list = Handles(records);
    CIndexRecordList out;
    EXPECT_EQ(CollectConformersOf(list, records[1].get(), out), 2);
    EXPECT_EQ(Positions(records, out), (std::vector<size_t>{1, 2}));
    CIndexRecord foreign;
    out = list;
    EXPECT_EQ(CollectConformersOf(list, &foreign, out), 0);
    EXPECT_TRUE(out.empty());
}

} // namespace
