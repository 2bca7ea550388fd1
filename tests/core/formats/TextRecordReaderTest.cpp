#include "core/formats/TextRecordReader.h"

#include "TextStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every record of the text as the reader cuts it, the record's own text read
// back whole; a record whose text holds "refuse" is refused with the line
// the text names ("line 2: ..."), any other kept with a warning when it
// holds "warn".
struct CCut
{
    std::vector<std::string> records;
    std::vector<std::string> titles;
    std::string report;
    int refused = 0;
};

CCut Cut(const std::string& text, CTextRecordReader::Kind kind)
{
    CTextStream in(text);
    CTextRecordReader reader(in.Stream(), kind);
    CCut cut;
    for (;;) {
        std::string record;
        const CTextRecordReader::Outcome outcome =
            reader.ReadNext([&record](CStream& stream, CMsgStack& messages) {
                std::string line;
                while (stream.ReadWholeLine(line))
                    record += line;
                if (record.find("warn") != std::string::npos)
                    messages.Add(kMsgWarning, "line 1: a warning", "test", 1);
                if (record.find("refuse") == std::string::npos)
                    return true;
                messages.Add(kMsgWarning, "not the reason", "test", 1);
                messages.Add(kMsgFailure, "line 2: the reason", "test", 2);
                return false;
            });
        if (outcome == CTextRecordReader::Outcome::End)
            break;
        EXPECT_EQ(reader.Number(), static_cast<int>(cut.records.size()) + 1);
        cut.records.push_back(record);
        cut.titles.push_back(reader.Title());
    }
    cut.report = reader.Report();
    cut.refused = reader.Refused();
    return cut;
}

} // namespace

// A record ends at its line starting "$$$$", whatever its reader made of it:
// one refused costs that record alone, and the report names it by number,
// title and line of the file.
TEST(CTextRecordReader, SdRecordsEndAtTheirDollarLines)
{
    struct CCase
    {
        const char* name;
        std::string text;
        std::vector<std::string> records;
        std::vector<std::string> titles;
        std::string report;
    };
    const std::vector<CCase> cases = {
        {"three, the middle refused",
         "a\nx\n$$$$\nb\nrefuse\n$$$$\nc\ny\n$$$$\n",
         {"a\nx\n$$$$\n", "b\nrefuse\n$$$$\n", "c\ny\n$$$$\n"},
         {"a", "b", "c"},
         "record 2 \"b\", line 5: left out, the reason"},
        {"a value line $$$$ ends the record",
         "a\n> <d>\nl1\n$$$$\nl3\nrefuse\n$$$$\nc\n$$$$\n",
         {"a\n> <d>\nl1\n$$$$\n", "l3\nrefuse\n$$$$\n", "c\n$$$$\n"},
         {"a", "l3", "c"},
         "record 2 \"l3\", line 6: left out, the reason"},
        {"blank lines after the last record end the file",
         "a\n$$$$\n\n  \n",
         {"a\n$$$$\n"},
         {"a"},
         ""},
        {"the last record may lack its end line",
         "a\n$$$$\nb\nwarn\n",
         {"a\n$$$$\n", "b\nwarn\n"},
         {"a", "b"},
         "record 2 \"b\", line 3: a warning"},
        {"a blank title is no title; CR-LF and CR end lines",
         "\r\nrefuse\r\n$$$$\rb\n$$$$\n",
         {"\nrefuse\n$$$$\n", "b\n$$$$\n"},
         {"", "b"},
         "record 1, line 2: left out, the reason"},
        {"a NUL byte cuts its line, which is named",
         std::string("a\nv1\0v2\nwarn\n$$$$\n", 18),
         {"a\nv1\nwarn\n$$$$\n"},
         {"a"},
         "record 1 \"a\", line 2: a NUL byte; the line is read up to it\n"
         "record 1 \"a\", line 1: a warning"},
        {"blank lines alone are no record", "\n\n", {}, {}, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CCut cut = Cut(c.text, CTextRecordReader::Kind::Sd);
        EXPECT_EQ(cut.records, c.records);
        EXPECT_EQ(cut.titles, c.titles);
        EXPECT_EQ(cut.report, c.report);
    }
}

// A MOL2 molecule starts at its molecule line; the lines before the first
// belong to it, and the name line after the marker is the title.
TEST(CTextRecordReader, Mol2MoleculesStartAtTheirMoleculeLines)
{
    const std::string text = "# made by hand\n"
                             "@<TRIPOS>MOLECULE\nfirst\n1 0\n"
                             "@<TRIPOS>MOLECULE\nsecond\nrefuse\n"
                             "@<TRIPOS>MOLECULE\nthird\n3 0\n\n";
    const CCut cut = Cut(text, CTextRecordReader::Kind::Mol2);
    EXPECT_EQ(cut.records,
              (std::vector<std::string>{"# made by hand\n@<TRIPOS>MOLECULE\nfirst\n1 0\n",
                                        "@<TRIPOS>MOLECULE\nsecond\nrefuse\n",
                                        "@<TRIPOS>MOLECULE\nthird\n3 0\n\n"}));
    EXPECT_EQ(cut.titles, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(cut.report, "record 2 \"second\", line 6: left out, the reason");
    EXPECT_EQ(cut.refused, 1);
}
