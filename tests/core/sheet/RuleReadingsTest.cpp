#include "core/sheet/RuleReadings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texts of one length whose middle and last bytes agree, and one that is not.
const char* const kTexts[] = {"=2.5*x", "=7.5*x", "=2.5*y"};

} // namespace

// By place or by text, one entry for each text.
TEST(CRuleReadings, OneEntryForEachTextWhereverItLives)
{
    CRuleReadings readings;
    EXPECT_TRUE(readings.IsEmpty());
    const std::string first = kTexts[0];
    const std::string copy = kTexts[0];
    ASSERT_NE(first.data(), copy.data());
    CRuleReadings::CRule* pFirst = readings.FindAt(first.c_str(), first.size());
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->Text(), first);
    EXPECT_EQ(readings.FindAt(copy.c_str(), copy.size()), pFirst);
    EXPECT_EQ(readings.Find(copy), pFirst);
    EXPECT_EQ(readings.FindAt(first.c_str(), first.size()), pFirst);
    EXPECT_FALSE(readings.IsEmpty());

    // One place that holds text after text, written over in place.
    std::string place;
    place.reserve(32);
    for (int round = 0; round < 2; ++round) {
        for (const char* text : kTexts) {
            SCOPED_TRACE(text);
            place.assign(text);
            CRuleReadings::CRule* pRule = readings.FindAt(place.c_str(), place.size());
            ASSERT_NE(pRule, nullptr);
            EXPECT_EQ(pRule->Text(), text);
            EXPECT_EQ(pRule == pFirst, place == first);
        }
    }
    // Readings are made for every place of the text and its end, no further.
    EXPECT_NE(pFirst->At(first.size()), nullptr);
    EXPECT_EQ(pFirst->At(first.size() + 1), nullptr);
    EXPECT_EQ(pFirst->At(0)->kind, CRuleReadings::Kind::Unread);

    readings.Clear();
    EXPECT_TRUE(readings.IsEmpty());
    CRuleReadings::CRule* pAgain = readings.FindAt(first.c_str(), first.size());
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->m_numberRule, CRuleReadings::NumberRule::Untold);
}

TEST(CRuleReadings, ManyTextsAndOnesTooLongToKeep)
{
    CRuleReadings readings;
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back("=x*" + std::to_string(i));
    std::vector<CRuleReadings::CRule*> entries;
    for (size_t i = 0; i < texts.size(); ++i)
        entries.push_back(i % 2 == 0 ? readings.FindAt(texts[i].c_str(), texts[i].size())
                                     : readings.Find(texts[i]));
    // Found again after the tables grew, each its own.
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_NE(entries[i], nullptr);
        EXPECT_EQ(entries[i]->Text(), texts[i]);
        EXPECT_EQ(readings.FindAt(texts[i].c_str(), texts[i].size()), entries[i]);
    }
    const std::string longest(CRuleReadings::kMaxRuleText, 'a');
    EXPECT_NE(readings.FindAt(longest.c_str(), longest.size()), nullptr);
    const std::string tooLong(CRuleReadings::kMaxRuleText + 1, 'a');
    EXPECT_EQ(readings.FindAt(tooLong.c_str(), tooLong.size()), nullptr);
}

// One text in more places than are kept: each place still finds its entry.
TEST(CRuleReadings, MorePlacesThanAreKept)
{
    CRuleReadings readings;
    const std::vector<std::string> places(CRuleReadings::kMaxPlaces + 10, "=x*2");
    CRuleReadings::CRule* pEntry = readings.Find(places[0]);
    ASSERT_NE(pEntry, nullptr);
    for (int round = 0; round < 2; ++round)
        for (const std::string& place : places)
            ASSERT_EQ(readings.FindAt(place.c_str(), place.size()), pEntry);
}
