// The order of a table's first-column texts, built batch by batch: the same
// as one stable sort of all the texts, whatever the batches.
#include "gui/databases/HitOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The texts of n rows: few distinct ones, so that most have equals, in
// both cases and of different lengths.
std::vector<QString> Texts(int n)
{
    const char* const words[] = {"b", "B", "a", "", "ab", "A", "ba"};
    std::vector<QString> texts;
    for (int i = 0; i < n; ++i)
        texts.push_back(QString::fromLatin1(words[(i * 7919) % std::size(words)]));
    return texts;
}

std::vector<int> StableSortedRows(const std::vector<QString>& texts)
{
    std::vector<int> rows(texts.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(),
                     [&texts](int a, int b) { return QString::compare(texts[a], texts[b]) < 0; });
    return rows;
}

} // namespace

TEST(CHitOrder, BatchesOfAnySizesGiveTheOrderOfOneStableSort)
{
    const std::vector<std::vector<int>> cases = {
        {},
        {1},
        {0, 0},
        {9},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {5, 3, 0, 8, 1, 1, 13},
        {2, 4, 8, 16, 32},
        {32, 16, 8, 4, 2, 1},
        {100, 1, 1, 1, 100, 3},
    };
    for (const std::vector<int>& batches : cases) {
        SCOPED_TRACE(::testing::PrintToString(batches));
        const std::vector<QString> texts =
            Texts(std::accumulate(batches.begin(), batches.end(), 0));
        CHitOrder order;
        size_t next = 0;
        for (int batch : batches) {
            for (int i = 0; i < batch; ++i)
                order.Append(texts[next++]);
            order.SortAppended();
        }
        EXPECT_EQ(order.Size(), static_cast<int>(texts.size()));
        EXPECT_EQ(order.SortedRows(), StableSortedRows(texts));
    }
}

TEST(CHitOrder, RowsAppendedAfterTheLastBatchAndAfterAClearCount)
{
    const std::vector<QString> texts = Texts(20);
    CHitOrder order;
    order.Append(QStringLiteral("left from before"));
    order.Clear();
    for (int i = 0; i < 12; ++i)
        order.Append(texts[i]);
    order.SortAppended();
    for (int i = 12; i < 20; ++i)
        order.Append(texts[i]); // no batch sort before the end
    EXPECT_EQ(order.SortedRows(), StableSortedRows(texts));
}
