// The calculation description over the built-in vocabulary: this test runs
// with a support directory that holds no calculation library.
#include "core/calcsettings/Calculations.h"

#include "MemoryStreamBytes.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Appends the low byte first whatever the byte order of the host, so 0xBD0000B0 becomes the bytes
// B0 00 00 BD.
void Put32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A record as the record buffer writes it: id, total length, payload.
std::string Record(uint32_t id, const std::string& payload)
{
    std::string bytes;
    Put32(bytes, id);
    // The length counts the eight bytes of the header itself, so a record with no payload says 8
    // and one with "xyz" says 11.
    Put32(bytes, static_cast<uint32_t>(8 + payload.size()));
    return bytes + payload;
}

// The terminator is added as a counted string, since appending the literal "\0" would stop at its
// first byte and add nothing.
std::string Text(const std::string& text)
{
    return text + std::string(1, '\0');
}

// Signed values go through the unsigned parameter in two's complement: a charge of -2 is given as
// 0xFFFFFFFE.
std::string Int(uint32_t value)
{
    std::string bytes;
    Put32(bytes, value);
    return bytes;
}

// The checks are EXPECT because ASSERT returns without a value and can't be used in a function
// that returns one.
std::string Written(const CCalculations& calculations, bool core = false)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(core ? calculations.WriteCoreRecords(stream) : calculations.WriteRecords(stream));
    return MemoryBytes(stream);
}

// Takes the bytes by value: the stream is attached to this copy, which is writable and lives until
// Read has returned.
bool ReadBytes(CCalculations& calculations, std::string bytes, CMsgStack& messages)
{
    CStream stream;
    EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    return calculations.Read(stream, messages);
}

// The stored line is trimmed, put in capitals and set between two blanks, while blanks inside it
// stay as typed; an empty line thus becomes two blanks. A line that names no known theory gives
// HF, and one that names no basis set gives an empty basis.
TEST(CCalculations, DerivesTheoryAndBasisFromTheLine)
{
    struct Case
    {
        const char* line;
        const char* stored;
        const char* basis;
        const char* theory;
    };
    // The last match wins for each field on its own. "OPT HF B3LYP 6-31G* STO-3G" ends with B3LYP
    // and STO-3G. AM1 fills both fields, basis AM1 and theory SEMI, so in "OPT AM1 HF" the later
    // HF replaces the theory alone and AM1 stays as the basis.
    const Case cases[] = {
        {"OPT MERCK ", " OPT MERCK ", "MMFF", "MECH"},
        {"sopt am1", " SOPT AM1 ", "AM1", "SEMI"},
        {"SOPT STO-3G", " SOPT STO-3G ", "STO-3G", "HF"},
        {"", "  ", "", "HF"},
        {"\t OPT  B3LYP 6-31G*\r\n", " OPT  B3LYP 6-31G* ", "6-31G*", "B3LYP"},
        {"OPT HF B3LYP 6-31G* STO-3G", " OPT HF B3LYP 6-31G* STO-3G ", "STO-3G", "B3LYP"},
        {"OPT AM1 HF", " OPT AM1 HF ", "AM1", "HF"},
        // Keys are the text before "="; blanks and "=" between tokens are skipped.
        {"opt b3lyp = 1 6-31g*=x", " OPT B3LYP = 1 6-31G*=X ", "6-31G*", "B3LYP"},
        {"OPT ==HF =MMFF94S", " OPT ==HF =MMFF94S ", "", "HF"}, // MMFF94S is HF's value
        {"OPT X=HF PM3D", " OPT X=HF PM3D ", "PM3D", "SEMI"},
        {"OPT HF=", " OPT HF= ", "", "HF"},
        {"OPT B3LYPX 6-31G*X", " OPT B3LYPX 6-31G*X ", "", "HF"},
        {"zz\xe9 mp2", " ZZ\xe9 MP2 ", "", "MP2"}, // other bytes as the C library has them
    };
    for (const Case& c : cases) {
        CCalculations calculations;
        calculations.SetKeywordLine(c.line);
        EXPECT_EQ(calculations.KeywordLine(), c.stored) << c.line;
        EXPECT_EQ(calculations.m_basis, c.basis) << c.line;
        EXPECT_EQ(calculations.m_theory, c.theory) << c.line;
    }
}

// Feeds the object's own text back to it. The stored line already has its outer blanks, and a
// second pass must not add another pair.
TEST(CCalculations, SettingTheLineFromItselfKeepsIt)
{
    CCalculations calculations;
    calculations.SetKeywordLine("sopt am1");
    calculations.SetKeywordLine(calculations.KeywordLine());
    EXPECT_EQ(calculations.KeywordLine(), " SOPT AM1 ");
    EXPECT_EQ(calculations.m_theory, "SEMI");
    // The argument is a field that the call itself derives anew, so its text has to be used before
    // that field is overwritten.
    calculations.SetKeywordLine(calculations.m_basis);
    EXPECT_EQ(calculations.KeywordLine(), " AM1 ");
}

// The line counts as unrestricted when it holds UHF even inside a longer word, as in XUHFY, or
// UNRESTRICTED. RESTRICTED alone must not match, although it is the tail of the longer word. A
// multiplicity of 2 is enough without any keyword.
TEST(CCalculations, DefaultsAndOpenShellTests)
{
    CCalculations calculations;
    EXPECT_EQ(calculations.KeywordLine(), " OPT HF 3-21G(*) ");
    EXPECT_EQ(calculations.m_basis, "3-21G(*)");
    EXPECT_EQ(calculations.m_multiplicity, 1);
    EXPECT_FALSE(calculations.IsUnrestricted());
    struct Case
    {
        const char* line;
        int multiplicity;
        bool unrestricted;
    };
    for (const Case& c : {Case{"OPT XUHFY", 1, true}, Case{"SCF=UNRESTRICTED", 1, true},
                          Case{"SCF=RESTRICTED", 1, false}, Case{"OPT HF", 2, true}}) {
        // One object serves all the rows, so each row sets both inputs; otherwise the multiplicity
        // of the row before would leak in.
        calculations.SetKeywordLine(c.line);
        calculations.m_multiplicity = c.multiplicity;
        EXPECT_EQ(calculations.IsUnrestricted(), c.unrestricted) << c.line;
    }
}

TEST(CCalculations, AlignEntriesAreKeptOnceAndRemovedFirstFirst)
{
    CCalculations calculations;
    EXPECT_TRUE(calculations.AddAlignEntry("a"));
    EXPECT_FALSE(calculations.AddAlignEntry("a"));
    EXPECT_TRUE(calculations.AddAlignEntry("b"));
    // "x" was never added, so this removal must leave the list alone and raise no error.
    calculations.RemoveAlignEntry("x");
    calculations.RemoveAlignEntry("a");
    EXPECT_EQ(calculations.m_alignEntries, std::vector<std::string>{"b"});
}

TEST(CCalculations, WritesThreeRecordsByteForByteAndReadsThemBack)
{
    CCalculations source;
    // THERMO is the word that the core form drops. The core line is also put together from the
    // kept tokens, each with one blank after it, so it comes out as "OPT AM1 " without the leading
    // blank of the full form.
    source.SetKeywordLine("OPT AM1 THERMO ");
    source.m_secondText = "note";
    source.m_charge = -2;
    source.m_multiplicity = 3;
    // An empty opening record, the settings and an empty end record. The settings hold the line,
    // the second text, the charge and the multiplicity in that order: 17 + 5 + 4 + 4 bytes and the
    // header make a length of 38.
    const std::string expected =
        Record(0xBD0001E0, "") +
        Record(0xBD0000B0, Text(" OPT AM1 THERMO ") + Text("note") + Int(0xFFFFFFFE) + Int(3)) +
        Record(0xBD0002A0, "");
    EXPECT_EQ(Written(source), expected);

    CCalculations read;
    // The options are not in these records, so a value set before the read must still be there
    // after it.
    read.m_options[CCalculations::kWaveOption] = "kept";
    CMsgStack messages;
    ASSERT_TRUE(ReadBytes(read, expected, messages));
    EXPECT_EQ(read.KeywordLine(), " OPT AM1 THERMO ");
    EXPECT_EQ(read.m_theory, "SEMI");
    EXPECT_EQ(read.m_secondText, "note");
    EXPECT_EQ(read.m_charge, -2);
    EXPECT_EQ(read.m_multiplicity, 3);
    EXPECT_EQ(read.m_options[CCalculations::kWaveOption], "kept");
    EXPECT_EQ(messages.Count(), 0u);

    // The core form keeps tasks, theories and basis sets only.
    EXPECT_EQ(Written(source, true),
              Record(0xBD0001E0, "") +
                  Record(0xBD0000B0, Text("OPT AM1 ") + Text("note") + Int(0xFFFFFFFE) + Int(3)) +
                  Record(0xBD0002A0, ""));
}

TEST(CCalculations, AlignmentEntriesTravelInTheirOwnRecord)
{
    CCalculations source;
    source.SetKeywordLine("OPT");
    source.AddAlignEntry("first");
    source.AddAlignEntry("second");
    const std::string bytes = Written(source);
    // The payload is a count and then two texts for each entry, the second one empty when written
    // from here: 4 + 6 + 1 + 7 + 1 = 19 bytes, 27 with the header.
    const std::string align =
        Record(0xBD000380, Int(2) + Text("first") + Text("") + Text("second") + Text(""));
    // Searching for both records joined together also pins the order: the alignment record stands
    // directly before the end record.
    EXPECT_NE(bytes.find(align + Record(0xBD0002A0, "")), std::string::npos);
    // The core form leaves them out.
    EXPECT_EQ(Written(source, true).find(Int(0xBD000380)), std::string::npos);

    // A stored record with two equal entries keeps both.
    const std::string twice =
        Record(0xBD000380, Int(2) + Text("same") + Text("x") + Text("same") + Text(""));
    CCalculations read;
    // Reading replaces the list, so "old" must be gone afterwards. It also goes past the duplicate
    // test of AddAlignEntry, and the second text "x" does not show up among the entries.
    read.AddAlignEntry("old");
    CMsgStack messages;
    ASSERT_TRUE(ReadBytes(read, twice, messages));
    EXPECT_EQ(read.m_alignEntries, (std::vector<std::string>{"same", "same"}));
}

// The settings record comes to 11024 bytes and the alignment record to 9014. Equal texts after the
// round trip show that neither writing nor reading cuts them at a fixed size.
TEST(CCalculations, LongTextsGoInAGrownRecord)
{
    CCalculations source;
    source.SetKeywordLine("OPT " + std::string(6000, 'K'));
    source.m_secondText = std::string(5000, 's');
    source.AddAlignEntry(std::string(9000, 'a'));
    CCalculations read;
    CMsgStack messages;
    ASSERT_TRUE(ReadBytes(read, Written(source), messages));
    EXPECT_EQ(read.KeywordLine(), source.KeywordLine());
    EXPECT_EQ(read.m_secondText, source.m_secondText);
    EXPECT_EQ(read.m_alignEntries, source.m_alignEntries);
}

// Each kind of damage ends in the same way: Read returns false and leaves one message of type 0.
// Fields from records completed before the damage keep their new values, and the others stay as
// they were before the call.
TEST(CCalculations, DamagedStreamsKeepWhatWasReadAndReport)
{
    CCalculations source;
    source.SetKeywordLine("SOPT PM3");
    source.m_charge = 1;
    // Cutting 12 bytes off the end removes the 8-byte end record and the last 4 bytes of the
    // settings, which are the multiplicity. The settings record is then longer than the data left,
    // and not even its intact line may be taken over.
    const std::string good = Written(source);
    // The line is stored here without outer blanks, yet it is expected back as " SOPT PM3 ", so
    // reading must bring it into the same form as SetKeywordLine does.
    const std::string settings =
        Record(0xBD0000B0, Text("SOPT PM3") + Text("") + Int(1) + Int(1));
    struct Case
    {
        const char* what;
        std::string bytes;
        // True where the damage comes after a complete settings record, so that the line and
        // charge from the stream are expected.
        bool settingsRead;
    };
    const Case cases[] = {
        {"truncated in the settings record", good.substr(0, good.size() - 12), false},
        {"header cut short", good.substr(0, 4), false},
        {"record shorter than its header", Record(0xBD0001E0, "").substr(0, 4) + Int(4), false},
        {"record length beyond the data", settings + Int(0xBD000380) + Int(4000) + Int(1), true},
        {"alignment count 0xFFFFFFFF", settings + Record(0xBD000380, Int(0xFFFFFFFF) + Text("a") +
                                                                         Text("")),
         true},
        {"alignment count beyond its record", settings + Record(0xBD000380, Int(3) + Text("a") +
                                                                                 Text("")),
         true},
        {"foreign identifier", settings + Int(0x12345678) + Int(8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCalculations read;
        // This line differs from both the default and the one in the stream, so an object that was
        // reset would be noticed.
        read.SetKeywordLine("OPT HF");
        CMsgStack messages;
        EXPECT_FALSE(ReadBytes(read, c.bytes, messages));
        // Stops this test on a wrong count, because the next lines index the first message.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), "Calculations stream is corrupted.");
        EXPECT_EQ(messages.Records()[0].m_type, 0);
        EXPECT_EQ(read.KeywordLine(), c.settingsRead ? " SOPT PM3 " : " OPT HF ");
        EXPECT_EQ(read.m_charge, c.settingsRead ? 1 : 0);
    }
}

TEST(CCalculations, UnknownRecordsAreSkippedAndTheDataMayEndWithoutTheEndRecord)
{
    // The unknown record is passed over by its length of 11, which puts the next header at offset
    // 19, so records need no alignment. Its identifier is unknown but tolerated, unlike the
    // foreign 0x12345678 above, which fails the read.
    const std::string bytes = Record(0xBD0001E0, "") + Record(0xBD000999, "xyz") +
                              Record(0xBD0000B0, Text("OPT MNDO") + Text("t") + Int(0) + Int(2));
    CCalculations read;
    CMsgStack messages;
    ASSERT_TRUE(ReadBytes(read, bytes, messages));
    EXPECT_EQ(read.KeywordLine(), " OPT MNDO ");
    EXPECT_EQ(read.m_multiplicity, 2);
}

TEST(CCalculations, CommandListWithoutTheLibraryIsAWarning)
{
    CCalculations calculations;
    // Filled beforehand to show that the call empties the output even when it can't build a list.
    std::string commands = "old";
    CMsgStack messages;
    EXPECT_EQ(calculations.BuildCommandList("M0001", "WT=2~2 ", "C=1 H=4", "", "", "", commands,
                                            messages),
              2);
    EXPECT_EQ(commands, "");
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "KVCalc.dll not found");
    EXPECT_EQ(messages.Records()[0].m_type, 2);
}

} // namespace
