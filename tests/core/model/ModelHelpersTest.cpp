#include "core/model/ModelHelpers.h"

#include "core/surfaces/Volume.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RemoveBlanksOutsideQuotes, KeepsQuotedTextWhole)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a b  c", "abc"},
        {"a 'c d' \"e f\" g", "a'c d'\"e f\"g"},
        {"\"a\\\" b\" c", "\"a\\\" b\"c"},     // an escaped quote does not close
        {"\"it's here\" x", "\"it's here\"x"}, // the other quote is ordinary inside
        {"'say \"hi there\"' x", "'say \"hi there\"'x"},
        {"a\tb", "a\tb"}, // only blanks go
        {"\"open text", "\"open text"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoveBlanksOutsideQuotes(c.text), c.expected);
    }
}

TEST(SplitKeyAndRule, SplitsAtTheEqualsSign)
{
    struct Case
    {
        std::string line;
        std::string key;
        std::string rule;
    };
    const Case cases[] = {
        {"key = 1 + 2", "key", "=1+2"},
        {"  key  \r\n", "key", ""},
        {"key 1 =x", "key 1", "=x"},
        {"\"my key\" = \"a b\" + 1", "my key", "=\"a b\"+1"},
        {"\"a\\\"b\" = 2", "a\"b", "=2"},
        {"\"key\" junk = 1", "key", ""}, // text between key and "=" drops the rule
        {"=5", "", "=5"},
        {"", "", ""},
        {" \t ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.line));
        std::string key = "old";
        std::string rule = "old";
        SplitKeyAndRule(c.line, key, rule);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(rule, c.rule);
    }
}

TEST(SplitKeyPairAndRule, NeedsAQuotedFirstKey)
{
    struct Case
    {
        std::string line;
        std::string first;
        std::string second;
        std::string rule;
    };
    const Case cases[] = {
        {"\"first\", second = 1 + 2", "first", "second", "=1+2"},
        {"\"a\" , \"b c\" = 3", "a", "b c", "=3"},
        {"first, second = 1", "first, second", "", ""}, // unquoted: runs to "="
        {"\"a\" = 3", "a", "", ""},
        {"\"a\", b", "a", "b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string first, second, rule;
        SplitKeyPairAndRule(c.line, second, first, rule);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(rule, c.rule);
    }
}

namespace {

// A 4 x 4 x 4 grid of spacing 0.5 holding the linear field x + 10 y + 100 z.
CVolume LinearVolume()
{
    CVolume volume;
    volume.m_nx = volume.m_ny = volume.m_nz = 4;
    volume.m_h = 0.5f;
    volume.m_x1 = volume.m_y1 = volume.m_z1 = 1.5f;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                volume.m_values.push_back(0.5f * (i + 10 * j + 100 * k));
    return volume;
}

void ExpectUnit(const float v[3], float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    EXPECT_NEAR(v[0], x / length, 1e-5f);
    EXPECT_NEAR(v[1], y / length, 1e-5f);
    EXPECT_NEAR(v[2], z / length, 1e-5f);
}

} // namespace

TEST(VolumeGradient, PointsDownhillAndUphill)
{
    const CVolume volume = LinearVolume();
    float down[3];
    ASSERT_EQ(VolumeGradient({0.7f, 0.7f, 0.7f}, down, volume), 1);
    ExpectUnit(down, -1, -10, -100);
    float up[3];
    ASSERT_EQ(VolumeGradientUphill({0.7f, 0.7f, 0.7f}, up, volume), 1);
    ExpectUnit(up, 1, 10, 100);
}

TEST(VolumeGradient, OneSidedDifferencesAtTheEdge)
{
    // Near the minimum corner the lower samples fall outside the grid; the
    // doubled one-sided difference keeps the direction of a linear field.
    const CVolume volume = LinearVolume();
    float down[3];
    ASSERT_EQ(VolumeGradient({0.1f, 0.1f, 0.1f}, down, volume), 1);
    ExpectUnit(down, -1, -10, -100);
}

TEST(VolumeGradient, FlatOrEmptyVolumeDoesNotNormalise)
{
    CVolume flat = LinearVolume();
    for (float& v : flat.m_values)
        v = 3.0f;
    float out[3];
    EXPECT_EQ(VolumeGradient({0.7f, 0.7f, 0.7f}, out, flat), 0);
    const CVolume empty;
    EXPECT_EQ(VolumeGradient({0, 0, 0}, out, empty), 0);
}
