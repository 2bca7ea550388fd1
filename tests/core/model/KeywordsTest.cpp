/*
 * Checks the text handling of a calculation's keyword line and the records that store it. Free
 * functions sort the words of a line into names, property, graph and core keywords. CCalculations
 * normalises a line, derives method and family from it, writes and reads its records, and
 * assembles the line for a job. A damaged stream comes back as a false result plus a message, so
 * the tests look at both.
 */
#include "core/model/Keywords.h"

#include "MemoryStreamBytes.h"
#include "core/model/Calculations.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Keywords, SplitsKeysAndRequests)
{
    const std::string line = " OPT B3LYP NMR UNITS=AU DENSITY homo ";
    EXPECT_EQ(TrimCopy("  a b  "), "a b");
    EXPECT_EQ(TrimCopy("   "), "");
    // Names are upper-cased and lose their value, UNITS=AU becoming UNITS, while GraphKeywords
    // below keeps homo as typed.
    EXPECT_EQ(KeywordNames(line), "OPT B3LYP NMR UNITS DENSITY HOMO ");
    EXPECT_EQ(PropertyKeywords(line), "NMR ");
    EXPECT_EQ(GraphKeywords(line), "DENSITY homo ");
    EXPECT_EQ(RemoveKeywords(line, "nmr UNITS HOMO"), "OPT B3LYP DENSITY ");
    // Property and graph words and KEY=VALUE pairs drop out; 6-31G* stays as a plain word.
    EXPECT_EQ(CoreKeywordTokens(line + "6-31G* MAXCYCLE=9"), "OPT B3LYP 6-31G* ");
    EXPECT_TRUE(HasPartialKeyword(" SP PARTIAL "));
    EXPECT_FALSE(HasPartialKeyword(" SP PARTIALX "));
}

TEST(Keywords, WrapsLinesOnceTheyReach41Characters)
{
    EXPECT_EQ(WrapKeywordLine(""), "");
    EXPECT_EQ(WrapKeywordLine("  "), "");
    EXPECT_EQ(WrapKeywordLine("SP"), " SP\n");
    // 40 characters stay on one line; the 41st starts the wrap.
    const std::string thirtyNine(39, 'A');
    // The leading space counts: with 39 letters the line is 40 long when B comes, so B still fits.
    EXPECT_EQ(WrapKeywordLine(thirtyNine + " B"), " " + thirtyNine + " B\n");
    const std::string forty(40, 'A');
    // Here it is 41 long, so the line closes, its leading space gives way to a C marker and the
    // rest moves to a second line. The C at the end is the input's own word.
    EXPECT_EQ(WrapKeywordLine(forty + " B C"), "C " + forty + "\n B C\n");
}

TEST(CCalculations, DerivesTheMethodFamily)
{
    struct Case
    {
        const char* line;
        const char* method;
        const char* family;
    };
    // MERCK is an alias and comes out as MMFF, 6-31G* becomes the method with B3LYP as its family,
    // and a line without a method falls back to HF. Tabs and line ends separate words just as
    // spaces do.
    const Case cases[] = {
        {"opt am1", "AM1", "SEMI"},
        {"EQ MERCK", "MMFF", "MECH"},
        {"SP B3LYP 6-31G*", "6-31G*", "B3LYP"},
        {"SP", "", "HF"},
        {"SP\tSYBYL\r\n", "SYBYL", "MECH"},
    };
    for (const Case& c : cases) {
        CCalculations calculations;
        calculations.SetKeywordLine(c.line);
        EXPECT_EQ(calculations.m_method, c.method) << c.line;
        EXPECT_EQ(calculations.m_methodFamily, c.family) << c.line;
    }
    CCalculations calculations;
    calculations.SetKeywordLine("\t opt  am1 \n");
    EXPECT_EQ(calculations.KeywordLine(), " OPT  AM1 ");
}

TEST(CCalculations, RecordsRoundTrip)
{
    CCalculations source;
    source.SetKeywordLine("OPT AM1 NMR");
    source.m_charge = -2;
    source.m_multiplicity = 3;
    source.m_secondText = "note";
    source.AddAlignEntry("first");
    source.AddAlignEntry("second");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(source.WriteRecords(stream));
    const std::string bytes = MemoryBytes(stream);
    uint32_t firstId = 0;
    std::memcpy(&firstId, bytes.data(), 4);
    EXPECT_EQ(firstId, 0xBD0001E0u);

    stream.Rewind();
    CCalculations read;
    // source never sets an option, so Read must leave this one alone.
    read.m_options[0] = "kept";
    CMsgStack messages;
    ASSERT_TRUE(read.Read(stream, messages));
    EXPECT_EQ(read.KeywordLine(), " OPT AM1 NMR ");
    EXPECT_EQ(read.m_methodFamily, "SEMI");
    EXPECT_EQ(read.m_charge, -2);
    EXPECT_EQ(read.m_multiplicity, 3);
    EXPECT_EQ(read.m_secondText, "note");
    EXPECT_EQ(read.m_alignEntries, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(read.m_options[0], "kept");
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(CCalculations, ReportsADamagedStream)
{
    CCalculations source;
    source.SetKeywordLine("SP");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(source.WriteRecords(stream));
    std::string bytes = MemoryBytes(stream);
    bytes.resize(bytes.size() - 12); // into the settings record
    CStream damaged;
    ASSERT_TRUE(damaged.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    CCalculations read;
    CMsgStack messages;
    EXPECT_FALSE(read.Read(damaged, messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Calculations stream is corrupted.");
}

TEST(CCalculations, AlignCountBeyondTheRecordStopsAtItsEnd)
{
    // Header, then an alignment record claiming 1000 entries but holding one.
    std::string bytes;
    auto put32 = [&](uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    put32(0xBD000380);
    // The record length is 16: 8 for id and length, 4 for the count, 4 for the single entry.
    put32(8 + 4 + 4);
    put32(1000);
    // The explicit length keeps the two zero bytes, which a plain literal would lose.
    bytes += std::string("ab\0\0", 4);
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    CCalculations read;
    CMsgStack messages;
    EXPECT_TRUE(read.Read(stream, messages));
    EXPECT_EQ(read.m_alignEntries, (std::vector<std::string>{"ab"}));
}

TEST(CCalculations, KeywordLineForTheJob)
{
    CCalculations calculations;
    calculations.SetKeywordLine("opt hf 3-21g");
    CMsgStack messages;
    std::string line;
    EXPECT_EQ(calculations.BuildKeywordLine("Water", "WT=2~2 ", "O=1 H=2 ", "NMR ",
                                            "SURFACE=DENSITY\r\nSLICE=POTENTIAL\r\n", "", line,
                                            messages),
              1);
    // Water and the O=1 H=2 list do not show up in the result. Carriage returns are dropped, and
    // WT=2~2 and NMR join the first line with one space between them.
    EXPECT_EQ(line, "OPT HF 3-21G WT=2~2 NMR\nSURFACE=DENSITY\nSLICE=POTENTIAL\n");
    EXPECT_EQ(messages.Count(), 0u);
    // line still holds the earlier result, which is replaced and not extended.
    EXPECT_EQ(calculations.BuildKeywordLine("", "", "", "", "", "GUESS=CORE ", line, messages), 1);
    EXPECT_EQ(line, "OPT HF 3-21G GUESS=CORE\n");
}

} // namespace
