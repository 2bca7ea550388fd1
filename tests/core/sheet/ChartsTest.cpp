/*
 * Saves, reloads, searches and purges a CCharts set and compares the result with the sample from
 * FillCharts. The CChartsStorage fixture opens a document in one of two storage forms for each
 * test, and Save and Load work on the Plots stream of its Charts child. Tests of damaged input
 * save a good set, take the raw bytes with ReadPlots, alter them and put them back with WritePlots
 * before loading. The plain tests at the end work in memory, apart from the last, which opens its
 * own document to make Save fail.
 */
#include "core/sheet/Charts.h"

#include "MemoryStreamBytes.h"
#include "TempDir.h"
#include "core/records/Card.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Two plots with three curves (Curve2 on Plot1, Curve1 and Curve3 on Plot2),
// a curve without a plot and a regression.
void FillCharts(CCharts& charts)
{
    CPlot* pPlot1 = charts.AddPlot("Plot1");
    CPlot* pPlot2 = charts.AddPlot("Plot2");
    // Style 1 makes Plot2 save under id 0xBD000131, while Plot1 keeps style 0 and saves under
    // 0xBD000130, so the set covers both plot records.
    pPlot2->m_plotStyle = 1;
    charts.AddCurve(pPlot2, "Curve1", "Energy", 0);
    charts.AddCurve(pPlot1, "Curve2", "Dipole", 3);
    charts.NewCurve(pPlot2, "Curve3", "Mass");
    charts.AddCurve(nullptr, "Loose", "", 5);
    auto pFit = std::make_unique<CRegression>("Fit1", 0);
    pFit->m_dependent.m_name = "Energy";
    pFit->AddVariable("Mass");
    charts.m_regressions.push_back(std::move(pFit));
}

std::vector<std::string> Names(const CRelationList& entities)
{
    std::vector<std::string> names;
    for (const CEntity* pEntity : entities)
        names.push_back(pEntity->m_name);
    return names;
}

template <class TObject>
std::vector<std::string> Names(const std::vector<std::unique_ptr<TObject>>& list)
{
    std::vector<std::string> names;
    for (const auto& pObject : list)
        names.push_back(pObject->m_name);
    return names;
}

class CChartsStorage : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        ASSERT_EQ(m_document.Open(m_dir / "doc.qvt", "w", GetParam()), OPEN_OK);
    }
    void TearDown() override { m_document.Close(); }

    bool ChartsExist()
    {
        CFileHandle charts;
        const bool exists = charts.OpenExistingChild("Charts", &m_document);
        charts.Detach();
        return exists;
    }
    // Gives an empty string when the storage or the stream does not open; Detach runs in both
    // cases.
    std::string ReadPlots()
    {
        CFileHandle charts;
        CStream memory;
        std::string bytes;
        if (charts.OpenExistingChild("Charts", &m_document) &&
            ReadStreamToMemory("Plots", charts, memory))
            bytes = MemoryBytes(memory);
        charts.Detach();
        return bytes;
    }
    void WritePlots(std::string bytes)
    {
        CFileHandle charts;
        ASSERT_TRUE(charts.OpenOrCreateChild("Charts", &m_document));
        CStream memory;
        ASSERT_TRUE(memory.OpenMemory());
        ASSERT_TRUE(memory.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
        ASSERT_TRUE(WriteStreamFromMemory("Plots", charts, memory));
        charts.Detach();
    }

    CTempDir m_dir;
    CFileHandle m_document;
    CMsgStack m_messages;
};

// The full set is saved first so that there is a storage to remove. Loading afterwards succeeds
// with no message: a missing storage means an empty set, unlike a storage that lacks its stream.
TEST_P(CChartsStorage, AnEmptySetRemovesTheStorage)
{
    CCharts charts;
    FillCharts(charts);
    ASSERT_TRUE(charts.Save(&m_document));
    EXPECT_TRUE(ChartsExist());
    CCharts empty;
    ASSERT_TRUE(empty.Save(&m_document));
    EXPECT_FALSE(ChartsExist());
    CCharts read;
    EXPECT_TRUE(read.Load(&m_document, m_messages));
    EXPECT_TRUE(read.m_plots.empty() && read.m_curves.empty() && read.m_regressions.empty());
    EXPECT_EQ(m_messages.Count(), 0u);
}

TEST_P(CChartsStorage, ObjectsReadBackInOrderWithTheirPlots)
{
    CCharts charts;
    FillCharts(charts);
    ASSERT_TRUE(charts.Save(&m_document));

    // Curves, then plots, then regressions.
    const std::string bytes = ReadPlots();
    std::vector<uint32_t> ids;
    // The second header word is the record's length including these eight bytes, so adding it
    // lands on the next id; the loop condition keeps the copy inside the buffer.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint32_t header[2];
        std::memcpy(header, bytes.data() + at, 8);
        ids.push_back(header[0]);
        at += header[1];
    }
    // Four curves, Plot1, Plot2 and the regression. Curves have to come before plots because a
    // plot's references are looked up among the curves already read.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0xBD000120, 0xBD000120, 0xBD000120, 0xBD000120,
                                          0xBD000130, 0xBD000131, 0xBD000190}));

    CCharts read;
    ASSERT_TRUE(read.Load(&m_document, m_messages));
    EXPECT_EQ(Names(read.m_curves),
              (std::vector<std::string>{"Curve1", "Curve2", "Curve3", "Loose"}));
    EXPECT_EQ(Names(read.m_plots), (std::vector<std::string>{"Plot1", "Plot2"}));
    EXPECT_EQ(Names(read.m_regressions), (std::vector<std::string>{"Fit1"}));
    EXPECT_EQ(Names(read.m_plots[0]->Children()), (std::vector<std::string>{"Curve2"}));
    EXPECT_EQ(Names(read.m_plots[1]->Children()), (std::vector<std::string>{"Curve1", "Curve3"}));
    EXPECT_EQ(read.m_curves[0]->GetPlot(), read.m_plots[1].get());
    EXPECT_EQ(read.m_curves[3]->GetPlot(), nullptr);
    EXPECT_EQ(read.m_curves[1]->GetIndex(), 3);
    // Curve3 took the number Plot2's curves used least.
    EXPECT_EQ(read.m_curves[2]->GetIndex(), 1);
    EXPECT_EQ(read.m_curves[2]->m_data.m_name, "Mass");
    EXPECT_EQ(read.m_plots[1]->m_plotStyle, 1);
    EXPECT_EQ(read.m_regressions[0]->m_variables.size(), 1u);
    EXPECT_TRUE(read.m_regressions[0]->m_needsFit);
    EXPECT_EQ(m_messages.Count(), 0u);
}

// A record framing of our own: an unknown id between the known records.
std::string Record(uint32_t id, const std::string& payload)
{
    std::string bytes(8, '\0');
    // The length counts the header as well: "skip me" has 7 bytes and gives 15, an empty payload
    // gives 8.
    const uint32_t length = static_cast<uint32_t>(8 + payload.size());
    std::memcpy(&bytes[0], &id, 4);
    std::memcpy(&bytes[4], &length, 4);
    return bytes + payload;
}

TEST_P(CChartsStorage, UnknownRecordsAreSkippedAndCorruptionKeepsWhatWasRead)
{
    CCharts charts;
    FillCharts(charts);
    ASSERT_TRUE(charts.Save(&m_document));
    const std::string bytes = ReadPlots();
    // The explicit length 4 keeps the zero byte in the pattern, which would otherwise end after
    // two bytes. These are the bytes of id 0xBD000130, lowest first, so the cut falls before
    // Plot1.
    const std::string curves = bytes.substr(0, bytes.find(std::string("\x30\x01\x00\xBD", 4)));

    // One unknown record stands before the first curve and one, without payload, between curves
    // and plots; both are stepped over by their length.
    WritePlots(Record(0xBD000777, "skip me") + curves + Record(0xBD000999, "") +
               bytes.substr(curves.size()));
    CCharts skipped;
    ASSERT_TRUE(skipped.Load(&m_document, m_messages));
    EXPECT_EQ(skipped.m_curves.size(), 4u);
    EXPECT_EQ(skipped.m_plots.size(), 2u);
    EXPECT_EQ(skipped.m_regressions.size(), 1u);

    // Three missing bytes leave the last record, the regression, shorter than its header says.
    // Load fails, yet the four curves and two plots before it stay in the set.
    WritePlots(bytes.substr(0, bytes.size() - 3));
    CCharts cut;
    EXPECT_FALSE(cut.Load(&m_document, m_messages));
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Records()[0].m_text, "Plots stream is corrupted.");
    EXPECT_EQ(m_messages.Records()[0].m_type, 0);
    EXPECT_EQ(m_messages.Records()[0].m_sourceFile, "Charts");
    EXPECT_EQ(cut.m_curves.size(), 4u);
    EXPECT_EQ(cut.m_plots.size(), 2u);
    EXPECT_TRUE(cut.m_regressions.empty());
}

TEST_P(CChartsStorage, AReferenceToNoReadCurveFailsTheLoad)
{
    CCharts charts;
    CPlot* pPlot = charts.AddPlot("Plot1");
    charts.AddCurve(pPlot, "Curve1", "", 0);
    ASSERT_TRUE(charts.Save(&m_document));
    std::string bytes = ReadPlots();
    // The plot's one reference: code 0x31 and serial 0, raised to 1.
    const size_t plot = bytes.find(std::string("\x30\x01\x00\xBD", 4));
    const size_t ref = bytes.find(std::string("\x31\x00\x00\x00\x00", 5), plot);
    ASSERT_NE(ref, std::string::npos);
    bytes[ref + 1] = 1;
    WritePlots(bytes);
    CCharts read;
    EXPECT_FALSE(read.Load(&m_document, m_messages));
    EXPECT_EQ(m_messages.Text(0), "Plots stream is corrupted.");
    // The curve was read before the plot and stays. The refused plot is not kept and must not
    // remain as the curve's parent.
    ASSERT_EQ(read.m_curves.size(), 1u);
    EXPECT_TRUE(read.m_plots.empty());
    EXPECT_EQ(read.m_curves[0]->NumberOfParents(), 0u);
}

TEST_P(CChartsStorage, AStorageWithoutThePlotsStreamCannotBeOpened)
{
    CFileHandle storage;
    ASSERT_TRUE(storage.OpenOrCreateChild("Charts", &m_document));
    CStream other;
    // Another stream makes the storage exist without the one Load looks for, which is an error and
    // not an empty set.
    ASSERT_TRUE(other.Open("Other", "w", &storage));
    ASSERT_TRUE(other.CloseChecked());
    storage.Detach();
    CCharts read;
    EXPECT_FALSE(read.Load(&m_document, m_messages));
    ASSERT_EQ(m_messages.Count(), 1u);
    EXPECT_EQ(m_messages.Text(0), "Unable to open Plots stream.");
    EXPECT_EQ(m_messages.Records()[0].m_type, 0);
    EXPECT_EQ(m_messages.Records()[0].m_sourceFile, "Charts");
}

// Runs each fixture test twice, with false for the compound file and true for the directory form;
// the lambda gives the test names their endings.
INSTANTIATE_TEST_SUITE_P(BothForms, CChartsStorage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Directory" : "CompoundFile";
                         });

TEST(CCharts, FindObjectIgnoresCaseAndPrefersCurves)
{
    CCharts charts;
    FillCharts(charts);
    CPlot* pPlot = charts.m_plots[0].get();
    EXPECT_EQ(charts.FindObject("plot1"), pPlot);
    EXPECT_EQ(charts.FindObject("FIT1"), charts.m_regressions[0].get());
    EXPECT_EQ(charts.FindObject("none"), nullptr);
    charts.m_curves[1]->m_name = "Plot1";
    EXPECT_EQ(charts.FindObject("PLOT1"), charts.m_curves[1].get());
}

TEST(CCharts, PurgeKeepsPickedEmptyPlotsAndDropsDeletedObjects)
{
    CCharts charts;
    FillCharts(charts);
    charts.m_plots[0]->m_pick = 1;
    CreatedEntities created;
    // Plot1 loses its only curve here but stays while m_pick is set; once that is cleared, the
    // next Purge removes it.
    charts.m_curves[1]->Delete(created); // Curve2, Plot1's only curve
    charts.Purge();
    EXPECT_EQ(Names(charts.m_plots), (std::vector<std::string>{"Plot1", "Plot2"}));
    EXPECT_EQ(Names(charts.m_curves), (std::vector<std::string>{"Curve1", "Curve3", "Loose"}));
    charts.m_plots[0]->m_pick = 0;
    charts.Purge();
    EXPECT_EQ(Names(charts.m_plots), (std::vector<std::string>{"Plot2"}));

    // Deleting Plot2 takes Curve1 and Curve3 with it. Loose has no plot at any time, so lacking
    // one does not get a curve purged.
    charts.m_plots[0]->Delete(created);
    charts.Purge();
    EXPECT_TRUE(charts.m_plots.empty());
    EXPECT_EQ(Names(charts.m_curves), (std::vector<std::string>{"Loose"}));
    EXPECT_EQ(charts.m_regressions.size(), 1u);
}

TEST(CCharts, ViewRadiusAndRegressionInvalidation)
{
    CCharts charts;
    EXPECT_EQ(charts.GetViewRadius(), 0.0);
    FillCharts(charts);
    charts.m_plots[1]->Translate(3, 4);
    // Plot2 lies 5 from the origin (a 3-4-5 triangle) and has a radius of 12.5 itself, so it
    // reaches 17.5, further than Plot1's 12.5.
    EXPECT_DOUBLE_EQ(charts.GetViewRadius(), 5 + 12.5);
    // Cleared by hand so that the check sees the effect of InvalidateRegressions and not a flag
    // already set.
    charts.m_regressions[0]->m_needsFit = false;
    charts.InvalidateRegressions();
    EXPECT_TRUE(charts.m_regressions[0]->m_needsFit);
    charts.DeleteAll();
    EXPECT_TRUE(charts.m_plots.empty() && charts.m_curves.empty() && charts.m_regressions.empty());
}

TEST(CCharts, SaveFailsWhenTheStorageCannotBeMade)
{
    CTempDir dir;
    CFileHandle document;
    ASSERT_EQ(document.Open(dir / "doc.qvt", "w", true), OPEN_OK);
    // A plain file where the storage's folder would go.
    CStream blocker;
    // The directory form is needed here: the name Charts is taken by a file, so no folder can be
    // made under it.
    ASSERT_TRUE(blocker.OpenFile(dir / "doc.qvt/Charts", "w"));
    blocker.Close();
    CCharts charts;
    FillCharts(charts);
    EXPECT_FALSE(charts.Save(&document));
    document.Close();
}

} // namespace
