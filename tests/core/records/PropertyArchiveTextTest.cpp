#include "core/records/PropertyArchive.h"

#include "core/storage/Stream.h"
#include "core/storage/Token.h"

#include "PropertyArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string KeyTextOf(const CPropertyArchive& archive, const std::string& key)
{
    return Written([&](CStream& s) { return archive.WriteKeyText(s, key); });
}

void ReadTextInto(std::string text, CPropertyArchive& archive)
{
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())));
    EXPECT_TRUE(archive.ReadText(stream));
}

std::vector<double> ValuesOf(const CPropertyArchive& archive, const std::string& key, int32_t& rows,
                             int32_t& cols)
{
    const std::vector<double>* pValues = archive.GetValues(key, rows, cols);
    return pValues != nullptr ? *pValues : std::vector<double>();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(CPropertyArchiveTextWriter, WritesTheExactRecordForms)
{
    CPropertyArchive archive;
    const double dipole[] = {0.5, -1.25, 2.0};
    archive.SetValues("DIPOLE_VEC", 1, 3, dipole, "DEBYE");
    const double homo = -9.456789;
    archive.SetValues("E_HOMO", 1, 1, &homo);
    const double matrix[] = {1, 2, 3, 4, 5, 6};
    archive.SetValues("M", 2, 3, matrix);
    archive.SetStringList("S1", {"One text"});
    const std::vector<std::string> texts{"say \"hi\"", "C:\\dir", ""};
    archive.SetStrings("S3", 3, 1, &texts);

    EXPECT_EQ(TextOf(archive), "\n\n"
                               "PROP VALUE:DEBYE DIPOLE_VEC 3 BEGIN\n"
                               "       0.5000000       -1.250000       2.0000000\n"
                               "END\n"
                               "PROP VALUE E_HOMO =      -9.4567890\n"
                               "PROP VALUE M 2 3 BEGIN\n"
                               "       1.0000000       2.0000000       3.0000000"
                               "       4.0000000       5.0000000       6.0000000\n"
                               "END\n"
                               "PROP STRING S1 = \"One text\"\n"
                               "PROP STRING S3 3 1 BEGIN\n"
                               " \"say \\\"hi\\\"\"\n"
                               " \"C:\\\\dir\"\n"
                               " \"\"\n"
                               "END\n");
}

TEST(CPropertyArchiveTextWriter, NumberFormatFollowsTheValue)
{
    struct Case
    {
        double value;
        std::string item;
    };
    const Case cases[] = {
        {0.5, "      0.5000000"},
        {0.0900001, "      0.0900001"},
        {998999.5, " 998999.5000000"},
        {0.09, "    0.090000000"},
        {999000.0, "      999000.00"},
        {0.0, "      0.0000000"},
        {1e-5, "  1.0000000E-05"},
        {1e300, " 1.0000000E+300"},
        {-1.25, "      -1.250000"},
        {-0.001, "   -0.001000000"},
        {-1e-300, " -1.000000E-300"},
        {std::numeric_limits<double>::quiet_NaN(), "            NAN"},
        {-std::numeric_limits<double>::infinity(), "           -INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        CPropertyArchive archive;
        const double values[] = {c.value, c.value};
        archive.SetValues("V", 1, 2, values);
        EXPECT_EQ(KeyTextOf(archive, "v"),
                  "PROP VALUE V 2 BEGIN\n " + c.item + " " + c.item + "\nEND\n");
    }
}

TEST(CPropertyArchiveTextWriter, SingleValuesAlwaysUseEightDigits)
{
    CPropertyArchive archive;
    const double value = 0.5;
    archive.SetValues("HALF", 1, 1, &value, "EV");
    EXPECT_EQ(KeyTextOf(archive, "half"), "PROP VALUE:EV HALF =      0.50000000\n");
}

TEST(CPropertyArchiveTextWriter, ValuesFlowOverLinesOfAtMostOneHundredCharacters)
{
    CPropertyArchive archive;
    std::vector<double>* pValues = archive.SetValues("FLOW", 7, 11, nullptr);
    for (std::size_t i = 0; i < pValues->size(); ++i)
        (*pValues)[i] = (i % 3 == 0 ? -1.0 : 1.0) * std::pow(10.0, static_cast<double>(i % 9) - 4);
    const std::vector<std::string> lines = Lines(KeyTextOf(archive, "FLOW"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "PROP VALUE FLOW 7 11 BEGIN");
    EXPECT_EQ(lines.back(), "END");
    std::size_t items = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_LE(lines[i].size(), 100u);
        // Items are 16 characters with their blank: six fill a line.
        EXPECT_EQ(lines[i].size() % 16, 0u);
        if (i + 2 < lines.size()) {
            EXPECT_EQ(lines[i].size(), 96u);
        }
        items += lines[i].size() / 16;
    }
    EXPECT_EQ(items, 77u);
}

TEST(CPropertyArchiveTextWriter, LineEndFollowsTheStream)
{
    CPropertyArchive archive;
    const double values[] = {1, 2};
    archive.SetValues("V", 1, 2, values);
    EXPECT_EQ(TextOf(archive, 3), "\r\n\r\nPROP VALUE V 2 BEGIN\r\n"
                                  "       1.0000000       2.0000000\r\nEND\r\n");
    CPropertyArchive copy;
    ReadTextInto(TextOf(archive, 3), copy);
    EXPECT_EQ(BinaryOf(copy), BinaryOf(archive));
}

TEST(CPropertyArchiveTextReader, ReadsEveryRecordShape)
{
    CPropertyArchive archive;
    ReadTextInto("prop value e_homo = -9.5\n"
                 "PROP VALUE M 2 3 BEGIN 1 2 3\n 4 5 6 END\n"
                 "PROP VALUE V 3 BEGIN 1 2 3 END\n"
                 "PROP VALUE A BYATOM BEGIN 1 2 3 4 5 END\n"
                 "PROP VALUE:debye B BYATOM 2 BEGIN 1 2 3 4 5 6 END\n"
                 "PROP VALUE Z 0 BEGIN 7 END\n"
                 "PROP VALUE F = 1.5D-3\n",
                 archive);
    struct Case
    {
        std::string key;
        int32_t rows;
        int32_t cols;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"E_HOMO", 1, 1, {-9.5}},     {"M", 2, 3, {1, 2, 3, 4, 5, 6}}, {"V", 1, 3, {1, 2, 3}},
        {"A", 1, 5, {1, 2, 3, 4, 5}}, {"B", 3, 2, {1, 2, 3, 4, 5, 6}}, {"Z", 1, 1, {7}},
        {"F", 1, 1, {1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int32_t rows = 0;
        int32_t cols = 0;
        EXPECT_EQ(ValuesOf(archive, c.key, rows, cols), c.values);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(cols, c.cols);
    }
    EXPECT_EQ(KeyTextOf(archive, "A"), "PROP VALUE:BYATOM A 5 BEGIN\n"
                                       "       1.0000000       2.0000000       3.0000000"
                                       "       4.0000000       5.0000000\nEND\n");
    EXPECT_EQ(Lines(KeyTextOf(archive, "B")).front(), "PROP VALUE:DEBYE B 3 2 BEGIN");
}

TEST(CPropertyArchiveTextReader, ReadsTextItems)
{
    CPropertyArchive archive;
    ReadTextInto("PROP STRING T 2 2 BEGIN\n \"a \\\"b\\\" \\\\\"\n ident\n \"\"\n 12\nEND\n"
                 "PROP STRING:unit \"Quoted Key\" = \"Keeps Case\"\n",
                 archive);
    ASSERT_NE(archive.GetString("T", 1, 1), nullptr);
    EXPECT_EQ(*archive.GetString("T", 1, 1), "a \"b\" \\");
    EXPECT_EQ(*archive.GetString("T", 1, 2), "IDENT");
    EXPECT_EQ(*archive.GetString("T", 2, 1), "");
    EXPECT_EQ(*archive.GetString("T", 2, 2), "");
    ASSERT_NE(archive.GetString("QUOTED KEY", 1, 1), nullptr);
    EXPECT_EQ(*archive.GetString("quoted key", 1, 1), "Keeps Case");
    EXPECT_EQ(KeyTextOf(archive, "QUOTED KEY"),
              "PROP STRING:UNIT \"QUOTED KEY\" = \"Keeps Case\"\n");
}

TEST(CPropertyArchiveTextReader, BrokenRecordsAreSkipped)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"PROP VALUE X=1", {"X"}},
        {"PROP VALUE R 2.0 BEGIN 1 2 END", {"R"}},
        {"PROP NUMBER N = 1", {"N"}},
        {"PROP VALUE 12 = 1", {"12"}},
        {"PROP VALUE W 2 3 1 2 3 4 5 6 END", {"W"}},
        {"PROP VALUE Y 2 3 START 1 2 3 4 5 6 END", {"Y"}},
        {"PROP VALUE H 99999999999 BEGIN 1 END", {"H"}},
        {"PROP PROP VALUE Q BEGIN 1 END", {"Q"}},
        {"PROP", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CPropertyArchive archive;
        ReadTextInto("junk before PROP VALUE FIRST = 1\n" + c.text +
                         "\nmore junk 1 2\nPROP VALUE LAST = 2\n",
                     archive);
        for (const std::string& key : c.absent) {
            int32_t rows = 0;
            int32_t cols = 0;
            EXPECT_FALSE(archive.GetDimensions(key, rows, cols));
        }
        ASSERT_NE(archive.GetValue("FIRST", 1, 1), nullptr);
        ASSERT_NE(archive.GetValue("LAST", 1, 1), nullptr);
        EXPECT_EQ(*archive.GetValue("LAST", 1, 1), 2.0);
    }
}

TEST(CPropertyArchiveTextReader, ShortItemsAtTheEndKeepWhatWasRead)
{
    CPropertyArchive archive;
    ReadTextInto("PROP VALUE S 2 2 BEGIN 1 2\n 3", archive);
    int32_t rows = 0;
    int32_t cols = 0;
    EXPECT_EQ(ValuesOf(archive, "S", rows, cols), (std::vector<double>{1, 2, 3, 0}));
    EXPECT_EQ(rows, 2);

    CPropertyArchive texts;
    ReadTextInto("PROP STRING T 3 BEGIN \"a\"", texts);
    EXPECT_EQ(texts.GetStringRow("T"), "a   ");
}

TEST(CPropertyArchiveTextReader, CountsTheTextCannotHoldAreRefused)
{
    const std::string cases[] = {
        "PROP VALUE H 2000000000 2000000000 BEGIN 1 2 END",
        "PROP VALUE H 46341 46341 BEGIN 1 2 END",
        "PROP VALUE H 100000 BEGIN 1 2 END",
        "PROP STRING H 30000 30000 BEGIN \"a\" END",
        "PROP VALUE H BYATOM 2000000000 BEGIN 1 2 END",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        CPropertyArchive archive;
        ReadTextInto("PROP VALUE BEFORE = 1\n" + text + "\nPROP VALUE AFTER = 2\n", archive);
        int32_t rows = 0;
        int32_t cols = 0;
        EXPECT_FALSE(archive.GetDimensions("H", rows, cols));
        EXPECT_NE(archive.GetValue("BEFORE", 1, 1), nullptr);
        EXPECT_NE(archive.GetValue("AFTER", 1, 1), nullptr);
    }
}

TEST(CPropertyArchiveTextReader, ExistingEntriesStayAndKeysReadReplaceTheirs)
{
    CPropertyArchive archive;
    archive.SetStringList("KEPT", {"k"});
    archive.SetStringList("E_HOMO", {"old"});
    ReadTextInto("PROP VALUE E_HOMO = -1", archive);
    EXPECT_EQ(archive.GetStringRow("KEPT"), "k ");
    EXPECT_EQ(archive.GetString("E_HOMO", 1, 1), nullptr);
    EXPECT_EQ(*archive.GetValue("E_HOMO", 1, 1), -1.0);
}

TEST(CPropertyArchiveTextReader, ParsesOneRecordAndStopsOnItsEnd)
{
    std::string text = "PROP VALUE V 2 BEGIN 1 2 END PROP VALUE W = 3";
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())));
    CToken tokens;
    tokens.ReadStream(stream);
    CPropertyArchive archive;
    archive.ParseTextRecord(tokens);
    EXPECT_EQ(tokens.Current(), "END");
    tokens.Next(true);
    archive.ParseTextRecord(tokens);
    EXPECT_TRUE(tokens.AtEnd());
    EXPECT_EQ(*archive.GetValue("W", 1, 1), 3.0);
    EXPECT_EQ(*archive.GetValue("V", 1, 2), 2.0);
}

TEST(CPropertyArchiveText, WriterOutputReadsBackEqual)
{
    const std::vector<ArchiveBuild> builds = ArchiveBuilds();
    for (std::size_t i = 0; i < builds.size(); ++i) {
        SCOPED_TRACE(i);
        CPropertyArchive archive;
        builds[i](archive);
        CPropertyArchive copy;
        ReadTextInto(TextOf(archive), copy);
        EXPECT_EQ(BinaryOf(copy), BinaryOf(archive));
        EXPECT_EQ(TextOf(copy), TextOf(archive));
    }
}

TEST(CPropertyArchiveText, EmptyMatrixIsLeftOutWithoutHarmingTheNext)
{
    CPropertyArchive archive;
    archive.SetValues("A_EMPTY", 0, 5, nullptr);
    const double value = 4.0;
    archive.SetValues("B", 1, 1, &value);
    EXPECT_EQ(TextOf(archive), "\n\nPROP VALUE B =       4.0000000\n");
}
