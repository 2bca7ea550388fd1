/*
 * Checks a list of feature points: how records are added, read by index, counted, sorted, pruned,
 * compared with a template and written as text. The tests build small lists through AddAt or Add
 * and read the outcome back with the getters. Kinds are bit masks, so several cases turn on
 * whether two kinds share a bit below the common top one. The last tests pass the written lines
 * through the input reader and let a geometry's group produce the section.
 */
#include "core/model/CFDList.h"

#include "TextStream.h"
#include "core/calcfiles/CalculationInput.h"
#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The top bit is set in each of these kinds and the lower bits tell them apart: kHbCenter (0x11)
// joins the bits of kHbaCenter (0x01) and kHbdCenter (0x10), and kHydrophobe (0xFF00) contains
// kHydrophobeGeneral (0x0100). The counting and coverage tests depend on these overlaps.
constexpr uint32_t kHbaCenter = 0x80000001;
constexpr uint32_t kHbaLp = 0x80000002;
constexpr uint32_t kHbdCenter = 0x80000010;
constexpr uint32_t kHbCenter = 0x80000011;
constexpr uint32_t kHydrophobeGeneral = 0x80000100;
constexpr uint32_t kHydrophobe = 0x8000FF00;
constexpr uint32_t kRingEmpty = 0x80020000;
constexpr uint32_t kNeg = 0x80080000;

// The fixed arguments are attribute 0, second real 0.0 and alignment mark 5, the value
// HasAlignMarks ignores. The default similarity mark 5 keeps the record in the counts, which skip
// 4.
void AddAt(CCFDList& list, uint32_t kind, double x, double y, double z, double radius = 1.0,
           int32_t similarity = 5)
{
    const double p[3] = {x, y, z};
    list.Add(kind, 0, p, radius, 0.0, 5, similarity);
}

// The process id keeps test processes that run at the same time from writing to one file.
std::string TempPath(const char* stem)
{
    return "/tmp/" + std::string(stem) + "_" + std::to_string(getpid()) + ".txt";
}

} // namespace

TEST(CCFDList, AnEmptyListHasNothingAndCoversAnEmptyTemplate)
{
    CCFDList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.HasAlignMarks());
    std::string text = "stale";
    EXPECT_TRUE(list.CheckCoverage(CCFDList(), text));
    EXPECT_EQ(text, "");
}

TEST(CCFDList, GettersAnswerZeroOutsideTheListAndSettersDoNothing)
{
    CCFDList list;
    const double p[3] = {1, 2, 3};
    list.Add(kHbCenter, 7, p, 1.5, 0.25, 4, 1);
    for (int i : {-1, 1}) {
        double xyz[3] = {9, 9, 9};
        EXPECT_EQ(list.GetKind(i), 0u);
        EXPECT_EQ(list.GetPosition(i, xyz), 0);
        EXPECT_EQ(xyz[0], 9);
        EXPECT_EQ(list.GetRadius(i), 0.0);
        EXPECT_EQ(list.GetSecondReal(i), 0.0);
        EXPECT_EQ(list.GetAttribute(i), 0);
        EXPECT_EQ(list.GetAlignMark(i), 0);
        EXPECT_EQ(list.GetSimilarityMark(i), 0);
        // The index is judged before the selector: 7 is no known selector, yet a bad index gives 0
        // instead of the assertion that the death test below expects.
        EXPECT_EQ(list.GetMark(i, 7), 0);
        EXPECT_EQ(list.GetTypeText(i), "");
        list.SetKind(i, 1);
        list.SetAlignMark(i, 1);
    }
    EXPECT_EQ(list.GetKind(0), kHbCenter);
    EXPECT_EQ(list.GetAttribute(0), 7);
    EXPECT_EQ(list.GetRadius(0), 1.5);
    EXPECT_EQ(list.GetSecondReal(0), 0.25);
    EXPECT_EQ(list.GetMark(0, 0), 4);
    EXPECT_EQ(list.GetMark(0, 1), 1);
    EXPECT_EQ(list.GetTypeText(0), "HB_CENTER");
    EXPECT_TRUE(list.HasAlignMarks());
    list.SetAlignMark(0, 5);
    EXPECT_FALSE(list.HasAlignMarks());
}

TEST(CCFDListDeathTest, AnUnknownMarkSelectorIsAnInternalError)
{
    CCFDList list;
    AddAt(list, kHbaCenter, 0, 0, 0);
    EXPECT_DEATH(list.GetMark(0, 2), "failed assertion `0'");
}

TEST(CCFDList, CountsGoByExactOrSharedKindAndSkipSimilarityMarkFour)
{
    CCFDList list;
    AddAt(list, kHbCenter, 0, 0, 0);
    AddAt(list, kHbaCenter, 0, 0, 0);
    AddAt(list, kHbaCenter, 0, 0, 0, 1.0, 4);
    // The first record is no exact match and the third has similarity mark 4, which leaves one. By
    // shared bits the first counts as well, giving two.
    EXPECT_EQ(list.CountExactKind(kHbaCenter), 1);
    EXPECT_EQ(list.CountMatchingKind(kHbaCenter), 2);
    EXPECT_EQ(list.CountMatchingKind(kHbdCenter), 1);
    // The kind bit alone shares nothing.
    EXPECT_EQ(list.CountMatchingKind(0x80000000), 0);
}

TEST(CCFDList, CoverageComparesEachClassInOrder)
{
    struct Case
    {
        std::vector<uint32_t> candidate;
        std::vector<uint32_t> required;
        bool covered;
        const char* keyword;
    };
    // The first class that falls short supplies the keyword, so the empty candidate reports HBA_LP
    // although NEG is absent too. A combined candidate serves both its classes: 0x11 meets 0x01
    // and 0x10.
    const Case cases[] = {
        {{kHbCenter}, {kHbaCenter, kHbdCenter}, true, ""},
        {{kHbaCenter}, {kHbaCenter, kHbdCenter}, false, "HBD_CENTER"},
        {{kHydrophobe}, {kHydrophobeGeneral}, true, ""},
        {{kHydrophobeGeneral}, {kHydrophobe}, true, ""},
        {{}, {kHbaLp, kNeg}, false, "HBA_LP"},
        {{kHbaLp}, {kHbaLp, kNeg}, false, "CHARGE_NEG"},
        {{kHbCenter}, {kHbCenter}, true, ""}, // the template counts by exact kind
    };
    for (const Case& c : cases) {
        CCFDList candidate;
        CCFDList required;
        for (uint32_t kind : c.candidate)
            AddAt(candidate, kind, 0, 0, 0);
        for (uint32_t kind : c.required)
            AddAt(required, kind, 0, 0, 0);
        std::string text;
        EXPECT_EQ(candidate.CheckCoverage(required, text), c.covered) << c.keyword;
        EXPECT_EQ(text, c.keyword);
    }
}

TEST(CCFDList, SortByPositionOrdersByXThenYThenZ)
{
    CCFDList list;
    AddAt(list, 1, 1, 0, 0);
    AddAt(list, 2, 0, 1, 0);
    AddAt(list, 3, 0, 0, 1);
    AddAt(list, 4, 0, 1, -1);
    list.SortByPosition();
    // The kinds serve as labels here. Three points have x = 0: y = 0 puts 3 first, then z decides
    // between 4 (-1) and 2 (0); x = 1 puts 1 last.
    const uint32_t expected[] = {3, 4, 2, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetKind(i), expected[i]) << i;

    list.SortByKind();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.GetKind(i), static_cast<uint32_t>(i + 1));
}

TEST(CCFDList, SortByKindIsStableAndUnsigned)
{
    CCFDList list;
    AddAt(list, kHbaCenter, 1, 0, 0);
    AddAt(list, 0x11, 0, 0, 0);
    AddAt(list, kHbaCenter, 2, 0, 0);
    // As signed numbers 0x80000001 would be negative and come before 0x11. The x values 1 and 2
    // show that equal kinds keep the order in which they were added.
    list.SortByKind();
    double p[3];
    EXPECT_EQ(list.GetKind(0), 0x11u);
    list.GetPosition(1, p);
    EXPECT_EQ(p[0], 1.0);
    list.GetPosition(2, p);
    EXPECT_EQ(p[0], 2.0);
}

TEST(CCFDList, PruneNearDropsOnlyLonePairsAndEmptyRingsInsideAnotherRecord)
{
    CCFDList list;
    AddAt(list, kHbaLp, 0.5, 0, 0);      // inside: dropped
    AddAt(list, kRingEmpty, 0, 0.9, 0);  // inside: dropped
    AddAt(list, kHbaCenter, 0.1, 0, 0);  // inside but of another kind: kept
    AddAt(list, kHbaLp, 1.0, 0, 0);      // on the sphere, not inside: kept
    AddAt(list, kRingEmpty, 5, 0, 0);    // far away: kept
    CCFDList other;
    AddAt(other, kHydrophobe, 0, 0, 0, 1.0);
    list.PruneNear(other);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetKind(0), kHbaCenter);
    EXPECT_EQ(list.GetKind(1), kHbaLp);
    EXPECT_EQ(list.GetKind(2), kRingEmpty);
}

TEST(CCFDList, FindKindRangeAndCollections)
{
    CCFDList list;
    for (uint32_t kind : {kNeg, kHbaCenter, kHbaCenter, kNeg, kHbaCenter})
        AddAt(list, kind, 0, 0, 0);
    int first = -1;
    int last = -1;
    // The first unbroken run is reported: indexes 1 to 2, without the later match at 4.
    EXPECT_EQ(list.FindKindRange(kHbaCenter, &first, &last), 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    // A missing kind also gives 0 and 0 as range, which could be read as record 0, so a caller has
    // to check the return value.
    EXPECT_EQ(list.FindKindRange(kHbdCenter, &first, &last), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    std::set<int> kinds = {42};
    // The result is the number of records, not of distinct kinds, and the old content of the set
    // is dropped.
    EXPECT_EQ(list.CollectKinds(kinds), 5);
    EXPECT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds.count(42), 0u);
}

TEST(CCFDList, TheCounterCountsUpUntilReset)
{
    CCFDList list;
    EXPECT_EQ(list.IncrementCounter(), 1);
    EXPECT_EQ(list.IncrementCounter(), 2);
    list.Clear();
    // Clear leaves the counter running; it takes ResetCounter to start again from 1.
    EXPECT_EQ(list.IncrementCounter(), 3);
    list.ResetCounter();
    EXPECT_EQ(list.IncrementCounter(), 1);
}

TEST(CCFDList, WrittenLinesFollowTheFormatAndReadBackThroughTheInput)
{
    CCFDList list;
    // These numbers are exact in binary and fit the printed decimals, so equality after the round
    // trip is a fair demand.
    const double a[3] = {1.25, -2.5, 3.0};
    const double b[3] = {0.0, 0.5, -0.125};
    list.Add(kHbCenter | kNeg, 3, a, 1.5, 0.25, 5, 5);
    list.Add(kHydrophobe, 12, b, 2.0, 0.0, 5, 5);
    const std::string path = TempPath("cfdlist");
    list.WriteFile(path);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Removed before the comparison, so a mismatch leaves no file behind.
    std::remove(path.c_str());
    EXPECT_EQ(text.str(),
              "HB_CENTER|NEG   1.250000  -2.500000   3.000000   3 1.500 0.250   5   5\n"
              "HPHOBE        0.000000   0.500000  -0.125000  12 2.000 0.000   5   5\n");

    CGeometry geometry;
    CTextStream input("SP\nt\n0 1\n6 0 0 0\nENDCART\nBEGINCFD\n" + text.str() + "ENDCFD\n");
    ASSERT_TRUE(ReadInput(geometry, input.Stream(), nullptr));
    CCFDList read;
    for (const auto& pMeta : geometry.m_metas)
        if (pMeta->GetClass() == QV_CFD)
            read.AddFromCFD(static_cast<const CCFD&>(*pMeta));
    ASSERT_EQ(read.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read.GetKind(i), list.GetKind(i));
        double p[3];
        double q[3];
        read.GetPosition(i, p);
        list.GetPosition(i, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(p[k], q[k]);
        EXPECT_EQ(read.GetAttribute(i), list.GetAttribute(i));
        EXPECT_EQ(read.GetRadius(i), list.GetRadius(i));
        EXPECT_EQ(read.GetSecondReal(i), list.GetSecondReal(i));
    }
}

TEST(CCFDList, APathThatCannotBeOpenedWritesNothing)
{
    CCFDList list;
    AddAt(list, kHbaCenter, 0, 0, 0);
    list.WriteFile("/nonexistent-directory/cfd.txt");
    // Reaching this point without a crash or exception is the whole test.
    SUCCEED();
}

TEST(CCFDList, TheInputFeatureSectionWritesTheGroupsFeaturePoints)
{
    CGeometry geometry;
    geometry.m_hasFeatures = true;
    CCenter* pN = geometry.AddNamedAtom("N1", 7, 4, 0, 1.0, 2.0, 0.0);
    geometry.m_metas.push_back(std::make_unique<CCFDGroup>("cfd1", 0, "1H-tetrazole", 4));
    // Membership is a link from atom to group, while the geometry's list owns the group. As the
    // nitrogen is the sole member, the point is written at its coordinates.
    pN->AddChild(geometry.m_metas.back().get());
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(WriteCFDSection(geometry, stream));
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    EXPECT_EQ(text, "BEGINCFD\n"
                    "NEG                          1.000    2.000    0.000   4  1.000  0.000   5\n"
                    "ENDCFD\n");
}
