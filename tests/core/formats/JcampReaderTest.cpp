/*
 * Feeds short JCAMP-DX texts to CJcampReader and checks what arrives in a CPropertyArchive and
 * which messages are left behind. The Read tests go through ReadText, which opens the text as a
 * stream and fills a CReadResult; StoredSpectrum then cuts the stored array into x and y, and
 * ExpectValues compares them. The later tests call the static parsing helpers directly: numbers,
 * the data form and the SQZ letters. Message texts contain line numbers, so adding a line to an
 * input moves the expected number.
 */
#include "core/formats/JcampReader.h"

#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"

#include "TextStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two rows stored under a key; empty when absent or not two rows.
struct CSpectrum
{
    std::vector<double> x;
    std::vector<double> y;
};

// Splits the stored array, which lies row after row. A spectrum of three points is 2 by 3:
// elements 0 to 2 are x and 3 to 5 are y. A missing key gives empty vectors, which tests use to
// show that nothing was stored.
CSpectrum StoredSpectrum(const CPropertyArchive& archive, const std::string& key)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = archive.GetValues(key, rows, cols);
    CSpectrum spectrum;
    // The row check comes before the split because the iterator arithmetic below assumes two rows
    // of cols values.
    if (pValues == nullptr || rows != 2)
        return spectrum;
    spectrum.x.assign(pValues->begin(), pValues->begin() + cols);
    spectrum.y.assign(pValues->begin() + cols, pValues->end());
    return spectrum;
}

// Compares sizes first, since the loop indexes both vectors by the expected size. A failed ASSERT
// leaves this helper alone; the calling test goes on. The tolerance of 1e-5 covers expected
// logarithms rounded to seven decimals.
void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "index " << i;
}

struct CReadResult
{
    // Starts as false, so a stream that does not open cannot pass for a successful read.
    bool ok = false;
    CPropertyArchive archive;
    CMsgStack messages;
};

// Returns void and fills a reference because ASSERT_TRUE can be used only in functions without a
// return value.
void ReadText(const std::string& text, CReadResult& result)
{
    CTextStream in(text);
    ASSERT_TRUE(in.IsOpen());
    CJcampReader reader;
    result.ok = reader.Read(in.Stream(), result.archive, result.messages);
}

// Header of an equidistant record of three points from 100 to 300.
const std::string kThreePoints = "##TITLE= test\n##NPOINTS= 3\n##FIRSTX= 100\n##LASTX= 300\n";

} // namespace

TEST(CJcampReaderRead, StoresEquidistantAndPairRecords)
{
    struct Case
    {
        const char* name;
        std::string text;
        // The key is the data label without blanks, unless a DATA TYPE record names an infrared or
        // UV-visible spectrum.
        const char* key;
        // Equidistant x values run from FIRSTX to LASTX: 200 to 800 in four points gives steps of
        // 600 / 3 = 200. Micrometres convert as 10000 / 2.5 = 4000 and nanometres as 10000000 /
        // 500 = 20000. XFACTOR does not scale FIRSTX and LASTX, but it does scale the x of pairs.
        std::vector<double> x;
        // Without YUNITS the equidistant values count as transmittance and become -log10(T /
        // MAXY), with 1 for a missing MAXY: 25 of 50 gives 0.30103. The result is capped at 4, so
        // 0.00005 gives 4 and not 4.3, and 0 has a finite value too.
        std::vector<double> y;
    };
    // Two cases work at the edges of the input. The single point has no step to divide by, as N -
    // 1 is 0. The pair list holds seven numbers for three pairs, and the odd last number is
    // dropped without a message.
    const Case cases[] = {
        {"transmittance becomes absorbance",
         kThreePoints + "##XYDATA= (X++(Y..Y))\n100 1 2 3\n##END=\n",
         "XYDATA",
         {100, 200, 300},
         {0.0, -0.3010300, -0.4771213}},
        {"absorbance kept",
         kThreePoints + "##YUNITS= ABSORBANCE\n##XYDATA=(X++(Y..Y))\n100 1 2 3\n",
         "XYDATA",
         {100, 200, 300},
         {1, 2, 3}},
        {"zero transmittance is absorbance 4",
         kThreePoints + "##XYDATA= (X++(Y..Y))\n100 0 0.5 0.00005\n",
         "XYDATA",
         {100, 200, 300},
         {4.0, 0.3010300, 4.0}},
        {"transmittance relative to MAXY",
         kThreePoints + "##MAXY= 50\n##XYDATA= (X++(Y..Y))\n100 50 25 5\n",
         "XYDATA",
         {100, 200, 300},
         {0.0, 0.3010300, 1.0}},
        {"micrometres become wavenumbers",
         "##NPOINTS=2\n##FIRSTX=2.5\n##LASTX=5\n##XUNITS= micrometers\n##YUNITS=ABSORBANCE\n"
         "##XYDATA=(X++(Y..Y))\n2.5 1 1\n",
         "XYDATA",
         {4000, 2000},
         {1, 1}},
        {"nanometres become wavenumbers",
         "##NPOINTS=2\n##FIRSTX=500\n##LASTX=400\n##XUNITS=WAVELENGTH (NM)\n"
         "##YUNITS=ABSORBANCE\n##XYDATA=(X++(Y..Y))\n500 1 1\n",
         "XYDATA",
         {20000, 25000},
         {1, 1}},
        {"factors and several lines",
         "##NPOINTS=4\n##FIRSTX=200\n##LASTX=800\n##XFACTOR=2\n##YFACTOR=0.5\n"
         "##YUNITS=ABSORBANCE\n##XYDATA=(X++(Y..Y))\n100 4 6\r\n300 8 10\r\n",
         "XYDATA",
         {200, 400, 600, 800},
         {2, 3, 4, 5}},
        {"SQZ numbers",
         "##NPOINTS=2\n##YUNITS=ABSORBANCE\n##XYDATA=(X++(Y..Y))\n100A2b3\n",
         "XYDATA",
         {100, 100},
         {12, -23}},
        {"one point at FIRSTX",
         "##NPOINTS=1\n##FIRSTX=100\n##LASTX=100\n##YUNITS=ABSORBANCE\n##XYDATA=(X++(Y..Y))\n"
         "100 5\n",
         "XYDATA",
         {100},
         {5}},
        {"blanks and any case in the label",
         "## N points = 2\n##Last X=300\n##first_x=100\n##y units=ABSORBANCE\n"
         "##XY DATA= ( x++(y..y) )\n100 7 8\n",
         "XYDATA",
         {100, 300},
         {7, 8}},
        {"pairs take factors but no unit conversion",
         "##NPOINTS=3\n##XUNITS=MICROMETERS\n##XFACTOR=10\n##YFACTOR=2\n"
         "##XYPOINTS=(XY..XY)\n1,2; 3,4\n5,6,7\n",
         "XYPOINTS",
         {10, 30, 50},
         {4, 8, 12}},
        {"infrared data type names the key",
         "##DATA TYPE= Infrared Spectrum\n##NPOINTS=2\n##XYPAIRS=(XY..XY)\n1 2 3 4\n",
         "IR_EXPERIMENTAL",
         {1, 3},
         {2, 4}},
        {"UV-visible data type names the key",
         "##DATATYPE= UV/VIS SPECTRUM\n##NPOINTS=1\n##XYPAIRS=(XY..XY)\n1 2\n",
         "UVVIS_EXPERIMENTAL",
         {1},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReadResult result;
        ReadText(c.text, result);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.messages.Count(), 0u);
        const CSpectrum spectrum = StoredSpectrum(result.archive, c.key);
        ExpectValues(spectrum.x, c.x);
        ExpectValues(spectrum.y, c.y);
    }
}

// The list of keys is compared as a whole, so a second copy of the spectrum under XYDATA would
// fail the test.
TEST(CJcampReaderRead, DataTypeKeyReplacesTheDataLabel)
{
    CReadResult result;
    ReadText("##DATATYPE= INFRARED SPECTRUM\n" + kThreePoints + "##XYDATA=(X++(Y..Y))\n100 1 2 3\n",
             result);
    EXPECT_TRUE(result.ok);
    std::vector<std::string> keys;
    result.archive.ListArrayKeys(keys);
    EXPECT_EQ(keys, std::vector<std::string>{"IR_EXPERIMENTAL"});
}

// A record counts as data only when label and form belong together: XYDATA with (X++(Y..Y)),
// XYPOINTS with (XY..XY). Other combinations, a "$" before the label or a blank between the two
// marks are passed over in silence and the read still succeeds. The last text has no NPOINTS, so
// taking it for data would fail.
TEST(CJcampReaderRead, IgnoresFormsOutsideTheirLabels)
{
    const std::string texts[] = {
        kThreePoints + "##PEAKTABLE=(XY..XY)\n1 2 3 4 5 6\n",
        kThreePoints + "##XYDATA=(XY..XY)\n1 2 3 4 5 6\n",
        kThreePoints + "##XYPOINTS=(X++(Y..Y))\n100 1 2 3\n",
        kThreePoints + "##XYDATA=(XYZ..XYZ)\n1 2 3\n",
        kThreePoints + "##XYDATA= no form here\n100 1 2 3\n",
        kThreePoints + "##$XYDATA=(X++(Y..Y))\n100 1 2 3\n",
        "# #XYDATA=(X++(Y..Y))\n100 1 2 3\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        CReadResult result;
        ReadText(text, result);
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.archive.IsEmpty());
        EXPECT_EQ(result.messages.Count(), 0u);
    }
}

// A failing record ends the read: earlier records stay, later ones are not read.
TEST(CJcampReaderRead, FailedRecordKeepsEarlierRecordsAndSaysWhy)
{
    struct Case
    {
        const char* name;
        std::string record;
        const char* message;
    };
    const Case cases[] = {
        {"too few values", "##NPOINTS=4\n##XYDATA=(X++(Y..Y))\n100 1 2 3\n",
         "line 6: XYDATA data holds 3 points where NPOINTS announced 4"},
        {"too many values", "##NPOINTS=2\n##XYDATA=(X++(Y..Y))\n100 1 2\n300 3\n",
         "line 6: XYDATA data holds more points than the 2 NPOINTS announced"},
        {"blank line inside the data", "##NPOINTS=2\n##XYDATA=(X++(Y..Y))\n100 1\n\n200 2\n",
         "line 6: XYDATA data holds 1 points where NPOINTS announced 2"},
        {"no data lines", "##NPOINTS=2\n##XYPOINTS=(XY..XY)\n",
         "line 5: XYPOINTS data holds 0 points where NPOINTS announced 2"},
        {"DIF characters", "##NPOINTS=3\n##XYDATA=(X++(Y..Y))\n100 1J2\n",
         "line 6: XYDATA data holds \"J\", a character of the DIF form, which is not supported"},
        {"characters after the end of the data",
         "##NPOINTS=4\n##XYDATA=(X++(Y..Y))\n100 1 2\n\n300 3S\n",
         "line 6: XYDATA data holds 2 points where NPOINTS announced 4"},
        {"DUP characters", "##NPOINTS=4\n##XYDATA=(X++(Y..Y))\n100 1 2\n300 3S\n",
         "line 7: XYDATA data holds \"S\", a character of the DUP form, which is not supported"},
    };
    const std::string earlier = "##NPOINTS=1\n##XYPOINTS=(XY..XY)\n5 6\n";
    // A well-formed record that would be stored under XYPAIRS if the reader went on after the
    // failure.
    const std::string later = "##NPOINTS=1\n##XYPAIRS=(XY..XY)\n7 8\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReadResult result;
        ReadText(earlier + c.record + later, result);
        EXPECT_FALSE(result.ok);
        // ASSERT, because the next line takes the text of message 0.
        ASSERT_EQ(result.messages.Count(), 1u);
        EXPECT_EQ(result.messages.Text(0), c.message);
        const CSpectrum kept = StoredSpectrum(result.archive, "XYPOINTS");
        ExpectValues(kept.x, {5});
        ExpectValues(kept.y, {6});
        EXPECT_TRUE(StoredSpectrum(result.archive, "XYPAIRS").x.empty());
        // The points read before the failure are not stored as a shorter spectrum.
        EXPECT_TRUE(StoredSpectrum(result.archive, "XYDATA").x.empty());
    }
}

// The order of records matters: in the second text NPOINTS does follow, but after the data that
// needs it.
TEST(CJcampReaderRead, DataBeforeNpointsFails)
{
    const std::string texts[] = {"##TITLE=x\n##XYDATA=(X++(Y..Y))\n100 1 2 3\n",
                                 "##XYPOINTS=(XY..XY)\n1 2\n##NPOINTS=1\n"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        CReadResult result;
        ReadText(text, result);
        EXPECT_FALSE(result.ok);
        ASSERT_EQ(result.messages.Count(), 1u);
        EXPECT_NE(result.messages.Text(0).find("before any NPOINTS record"), std::string::npos);
        EXPECT_TRUE(result.archive.IsEmpty());
    }
}

TEST(CJcampReaderRead, EmptyAndLabelFreeStreamsSucceedWithoutData)
{
    for (const std::string text : {"", "no labels at all\n", "##TITLE= only a title"}) {
        CReadResult result;
        ReadText(text, result);
        EXPECT_TRUE(result.ok);
        EXPECT_TRUE(result.archive.IsEmpty());
    }
}

// The count returned, the numbers and the end position are checked together; the position is the
// end of the text even where characters were dropped on the way.
TEST(CJcampReaderParseNumbers, ReadsPlainAndSqzNumbers)
{
    struct Case
    {
        const char* text;
        std::vector<double> numbers;
    };
    // An SQZ character starts a new number with its own sign and first digit, and plain digits
    // continue it: A2 is 12, b3 is -23, @1 is 01 and i9 is -99. A sign or a second decimal point
    // also starts a new number, so "1.5.5" is 1.5 and 0.5.
    const Case cases[] = {
        {"100A2b3", {100, 12, -23}},
        {"100 1.5.5", {100, 1.5, 0.5}},
        {"1-2+3", {1, -2, 3}},
        {"1;2,3\t4", {1, 2, 3, 4}},
        {".5 -.25", {0.5, -0.25}},
        {"@1i9", {1, -99}},
        {"1E5", {1, 55}},  // no exponents: E is the SQZ digit 5
        {"+-1", {1}},      // a sign after a sign drops both
        {"-A1", {1}},      // an SQZ character after a sign drops both
        {"1.. 2", {1, 2}}, // a lone point is no number
        {"7 x 8", {7, 8}}, // other characters end a number
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old value 42 must be gone afterwards, even for the empty text: the call replaces the
        // contents and does not append.
        std::vector<double> numbers{42.0};
        std::size_t pos = 0;
        const int count = CJcampReader::ParseNumbers(c.text, pos, numbers);
        EXPECT_EQ(count, static_cast<int>(c.numbers.size()));
        ExpectValues(numbers, c.numbers);
        EXPECT_EQ(pos, std::string(c.text).size());
    }
}

TEST(CJcampReaderParseNumbers, StopsOnTheNewline)
{
    std::vector<double> numbers;
    // Starting at 2 leaves out the 9. The end position 5 is the newline itself, not the character
    // after it, so the caller still sees the line end.
    std::size_t pos = 2;
    EXPECT_EQ(CJcampReader::ParseNumbers("9 1 2\n3 4", pos, numbers), 2);
    ExpectValues(numbers, {1, 2});
    EXPECT_EQ(pos, 5u);
}

// The result is the offset just behind the closing bracket, or 0 for a form that is not closed on
// the first line or not accepted. The form comes back without blanks and in upper case, and it is
// filled even when the result is 0.
TEST(CJcampReaderParseDataFormat, FindsTheFormOnTheFirstLine)
{
    struct Case
    {
        const char* value;
        std::size_t pos;
        const char* form;
    };
    const Case cases[] = {
        {"(X++(Y..Y))\n1 2", 11, "(X++(Y..Y))"},
        {" ( x y . . x y ) 1 2", 16, "(XY..XY)"},
        {"(XYZ..XYZ)", 10, "(XYZ..XYZ)"},
        {"(X++\n(Y..Y))", 0, "(X++"},
        {"(R..R)", 0, "(R..R)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string form;
        EXPECT_EQ(CJcampReader::ParseDataFormat(c.value, form), c.pos);
        EXPECT_EQ(form, c.form);
    }
}

// The digits come as text because the number goes on behind them: "-2" followed by "3" reads as
// -23. An empty string marks a letter outside the SQZ alphabet, starting with J and j.
TEST(CJcampReaderSqzDigits, MapsTheSqzAlphabet)
{
    EXPECT_EQ(CJcampReader::SqzDigits('@'), "0");
    EXPECT_EQ(CJcampReader::SqzDigits('A'), "1");
    EXPECT_EQ(CJcampReader::SqzDigits('I'), "9");
    EXPECT_EQ(CJcampReader::SqzDigits('a'), "-1");
    EXPECT_EQ(CJcampReader::SqzDigits('i'), "-9");
    EXPECT_EQ(CJcampReader::SqzDigits('J'), "");
    EXPECT_EQ(CJcampReader::SqzDigits('j'), "");
}
