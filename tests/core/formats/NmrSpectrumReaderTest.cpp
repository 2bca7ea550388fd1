/*
 * Feeds short XML documents to ReadNMRSpectrumXML and checks what comes back by three routes: the
 * returned change flag, the arrays left in the property archive and the messages on the stack.
 * Most tests read through ReadText, which puts a stream over a string; those for a closed stream
 * and for large files use a CStream directly. Stored then fetches an array as one flat list, the
 * shifts of the peaks first and their heights after them. Every read gets a fresh archive and
 * message stack, so no case sees what an earlier one stored.
 */
#include "core/formats/NmrSpectrumReader.h"

#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "FileContents.h"
#include "TempDir.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returned when a spectrum was stored and the document parsed to its end. A parse error gives 0
// even if the archive already holds spectra from before it.
constexpr uint64_t kChanged = 0x800000;

// The values stored under a key, row after row; empty when absent.
std::vector<double> Stored(const CPropertyArchive& archive, const std::string& key,
                           int32_t expectedRows = 2)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = archive.GetValues(key, rows, cols);
    // A wrong row count also gives an empty list, so a badly shaped array fails the comparison
    // with the expected values instead of passing as a flat list.
    if (pValues == nullptr || rows != expectedRows)
        return {};
    return *pValues;
}

uint64_t ReadText(const std::string& text, int32_t defaultNucleus, CPropertyArchive& archive,
                  CMsgStack& messages)
{
    CTextStream in(text);
    // ASSERT_TRUE returns without a value, so it cannot stand in a function that returns one. A
    // failure here is recorded and the read still runs.
    EXPECT_TRUE(in.IsOpen());
    return ReadNMRSpectrumXML(in.Stream(), defaultNucleus, archive, messages);
}

const char* const kProtonSpectrum = "<?xml version=\"1.0\"?>\n"
                                    "<spectra>\n"
                                    "  <spectrum type=\"1H\">\n"
                                    "    <peak xValue=\"7.26\"/>\n"
                                    "    <peak xValue=\"1.5\"/>\n"
                                    "  </spectrum>\n"
                                    "</spectra>\n";

} // namespace

TEST(CNmrSpectrumReaderRead, StoresShiftsAndHeightsByNucleus)
{
    struct Case
    {
        const char* name;
        std::string document;
        int32_t defaultNucleus;
        const char* key;
        std::vector<double> values;
    };
    // Where a type is recognised, the default nucleus is a different one, so the key shows which
    // of the two was used. In the carbon-13 case the second peak has no xValue and gets shift 0:
    // the shifts 77.0, 0.0 come first, then the heights 0.25, 2.0. Default 9 gives a key without a
    // number.
    const Case cases[] = {
        {"proton, heights default to 1", kProtonSpectrum, 6, "NMR_EXP_1", {7.26, 1.5, 1.0, 1.0}},
        {"carbon-13 in lower case, heights given",
         "<spectrum type='13c'><peak xValue='77.0' peakHeight='0.25'/>"
         "<peak peakHeight='2'/></spectrum>",
         1,
         "NMR_EXP_6",
         {77.0, 0.0, 0.25, 2.0}},
        {"names in any case",
         "<SPECTRUM TYPE='1h'><PEAK XVALUE='3'/></SPECTRUM>",
         6,
         "NMR_EXP_1",
         {3.0, 1.0}},
        {"no type takes the default",
         "<spectrum><peak xValue='2'/></spectrum>",
         6,
         "NMR_EXP_6",
         {2.0, 1.0}},
        {"unknown type takes the default",
         "<spectrum type='19F'><peak xValue='2'/></spectrum>",
         1,
         "NMR_EXP_1",
         {2.0, 1.0}},
        {"other default nucleus",
         "<spectrum><peak xValue='2'/></spectrum>",
         9,
         "NMR_EXP",
         {2.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPropertyArchive archive;
        CMsgStack messages;
        EXPECT_EQ(ReadText(c.document, c.defaultNucleus, archive, messages), kChanged);
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(Stored(archive, c.key, 2), c.values);
        std::vector<std::string> keys;
        archive.ListArrayKeys(keys);
        // Comparing the whole key list also catches a spectrum stored a second time under another
        // key.
        EXPECT_EQ(keys, std::vector<std::string>{c.key});
    }
}

TEST(CNmrSpectrumReaderRead, LaterSpectrumReplacesOnlyWithFewerPeaks)
{
    const std::string two = "<spectrum type='1H'><peak xValue='1'/><peak xValue='2'/></spectrum>";
    const std::string three = "<spectrum type='1H'><peak xValue='4'/><peak xValue='5'/>"
                              "<peak xValue='6'/></spectrum>";
    const std::string otherTwo =
        "<spectrum type='1H'><peak xValue='8'/><peak xValue='9'/></spectrum>";
    struct Case
    {
        const char* name;
        std::string body;
        std::vector<double> values;
    };
    // Both spectra are 1H and compete for one key. With three peaks and then two, the stored 4, 5,
    // 6 gives way to 1, 2 with heights 1, 1. With two and two, 8, 9 is dropped, because an equal
    // count does not replace.
    const Case cases[] = {
        {"more peaks keep the first", two + three, {1, 2, 1, 1}},
        {"fewer peaks replace it", three + two, {1, 2, 1, 1}},
        {"as many peaks keep the first", two + otherTwo, {1, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPropertyArchive archive;
        CMsgStack messages;
        EXPECT_EQ(ReadText("<spectra>" + c.body + "</spectra>", 1, archive, messages), kChanged);
        EXPECT_EQ(Stored(archive, "NMR_EXP_1"), c.values);
    }
}

TEST(CNmrSpectrumReaderRead, NothingStoredGivesNoChange)
{
    const std::string documents[] = {
        "<spectra><spectrum type='1H'></spectrum></spectra>",
        "<spectra><peak xValue='1'/></spectra>", // peaks outside a spectrum do not count
        "<spectra/>",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        CPropertyArchive archive;
        CMsgStack messages;
        // A result of 0 alone does not tell an empty result from a failed parse; the empty message
        // stack checked below does.
        EXPECT_EQ(ReadText(document, 1, archive, messages), 0u);
        EXPECT_TRUE(archive.IsEmpty());
        EXPECT_EQ(messages.Count(), 0u);
    }
}

// Spectra that ended before the error stay in the archive.
TEST(CNmrSpectrumReaderRead, MalformedOrTruncatedDocumentIsReported)
{
    struct Case
    {
        const char* name;
        std::string document;
        const char* message;
    };
    const Case cases[] = {
        {"mismatched tag",
         "<spectra>\n<spectrum type='1H'><peak xValue='1'/></spectrum>\n<spectrum></peak>\n",
         "XML Parse error at line 3. mismatched tag"},
        {"document stops inside an element",
         "<spectra>\n<spectrum type='1H'><peak xValue='1'/></spectrum>\n<spectrum type='13C'>",
         "XML Parse error at line 3. no element found"},
        {"document stops inside a tag",
         "<spectra>\n<spectrum type='1H'><peak xValue='1'/></spectrum>\n<spectrum typ",
         "XML Parse error at line 3. unclosed token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPropertyArchive archive;
        CMsgStack messages;
        EXPECT_EQ(ReadText(c.document, 6, archive, messages), 0u);
        // Must stop the test on failure, since the next line reads message 0.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
        EXPECT_EQ(Stored(archive, "NMR_EXP_1"), (std::vector<double>{1, 1}));
    }
}

TEST(CNmrSpectrumReaderRead, EmptyStreamGivesNothingWithoutMessage)
{
    CPropertyArchive archive;
    CMsgStack messages;
    // An empty stream is not reported as a truncated document, though it too has no root element.
    EXPECT_EQ(ReadText("", 1, archive, messages), 0u);
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(CNmrSpectrumReaderRead, StreamThatIsNotOpenIsRefused)
{
    // Never opened, so the reader must refuse it before parsing. ReadText cannot serve here, as it
    // opens its stream over the text.
    CStream closed;
    CPropertyArchive archive;
    CMsgStack messages;
    EXPECT_EQ(ReadNMRSpectrumXML(closed, 1, archive, messages), 0u);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Bad stream sent to XML parser.");
}

// A file is fed to the parser in pieces; a document longer than one piece
// reads whole, and one cut short is reported once its last piece arrives.
TEST(CNmrSpectrumReaderRead, ReadsFilesLargerThanOnePiece)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string padding(100000, ' ');
    // Ends with the 1H spectrum and the root still open. The closing tags added in the first case
    // complete it; used alone it is the document cut short. The padding puts over 100000
    // characters between the end of the 13C spectrum and the cut.
    const std::string whole = "<spectra>" + padding +
                              "<spectrum type='13C'><peak xValue='20.5'/></spectrum>" + padding +
                              "<spectrum type='1H'><peak xValue='1.25'/>";
    struct Case
    {
        std::string document;
        uint64_t result;
        std::size_t messages;
    };
    const Case cases[] = {{whole + "</spectrum></spectra>", kChanged, 0}, {whole, 0, 1}};
    for (const Case& c : cases) {
        WriteFileText(dir / "peaks.xml", c.document);
        CStream in;
        ASSERT_TRUE(in.OpenFile(dir / "peaks.xml", "r"));
        CPropertyArchive archive;
        CMsgStack messages;
        EXPECT_EQ(ReadNMRSpectrumXML(in, 1, archive, messages), c.result);
        EXPECT_EQ(messages.Count(), c.messages);
        EXPECT_EQ(Stored(archive, "NMR_EXP_6"), (std::vector<double>{20.5, 1}));
        // The 13C spectrum has ended in both cases and is stored in both; the 1H one is stored
        // only when its end tag arrives.
        EXPECT_EQ(Stored(archive, "NMR_EXP_1").empty(), c.result == 0);
    }
}

TEST(CNmrSpectrumReaderRead, ExternalEntitiesAreNotLoaded)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // The file really exists, so the missing peak cannot be put down to a failed open. Were the
    // entity loaded, the shifts would be 1, 99 instead of 1 alone.
    WriteFileText(dir / "more.xml", "<peak xValue='99'/>");
    const std::string document = "<!DOCTYPE spectra [<!ENTITY more SYSTEM \"file://" +
                                 (dir / "more.xml") +
                                 "\">]>\n<spectra><spectrum type='1H'><peak xValue='1'/>"
                                 "&more;</spectrum></spectra>";
    CPropertyArchive archive;
    CMsgStack messages;
    // The unresolved reference is passed over without failing the parse, so the spectrum around it
    // is still stored.
    EXPECT_EQ(ReadText(document, 1, archive, messages), kChanged);
    EXPECT_EQ(Stored(archive, "NMR_EXP_1"), (std::vector<double>{1, 1}));
}
