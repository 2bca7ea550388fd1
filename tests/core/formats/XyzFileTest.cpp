/*
 * Checks writing and reading of XYZ text through in-memory streams. ReadXYZ fills one fragment
 * from the first frame, while CXyzReader is called again and again, giving one frame per call
 * until it answers End or Failed. The file stores no bonds, so the tests check those derived from
 * the coordinates as well. Warnings and errors gather in a CMsgStack, whose count and line numbers
 * are part of what is tested.
 */
#include "core/formats/XyzFile.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

namespace {
// The text stream lives only for this call; what remains for the caller is the fragment, the
// messages and the result.
bool Read(const std::string& text, CFragment& fragment, CMsgStack& messages)
{
    CTextStream in(text);
    return ReadXYZ(fragment, in.Stream(), messages);
}
} // namespace

TEST(XyzFile, WrittenFileHasCountAndCommentLinesAndSixDecimals)
{
    CFragment fragment;
    fragment.m_name = "water";
    fragment.AddAtom(8, 4, 0, 0.0, 0.0, 0.1173);
    fragment.AddAtom(1, 1, 0, 0.0, 0.7572, -0.4692);
    fragment.AddAtom(1, 1, 0, 0.0, -0.7572, -0.4692);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    // The expected bytes below end their lines with a bare "\n", so the line end is set before
    // anything is written.
    stream.SetLineEnd(1);
    ASSERT_TRUE(WriteXYZ(fragment, stream));
    // Coordinates are right-aligned to end at columns 17, 31 and 45, so a minus sign takes the
    // place of a blank and shifts nothing.
    EXPECT_EQ(MemoryBytes(stream), "3\n"
                                   "water\n"
                                   "O        0.000000      0.000000      0.117300\n"
                                   "H        0.000000      0.757200     -0.469200\n"
                                   "H        0.000000     -0.757200     -0.469200\n");
}

TEST(XyzFile, RoundTripKeepsAtomsAndDerivesBonds)
{
    CFragment fragment;
    // The format has a single comment line, so a line break in the name must not push the atom
    // lines out of place.
    fragment.m_name = "two\nlines";
    // Six decimals turn 0.1234564 into 0.123456 and 2e-7 into 0, while -0.000001 is just large
    // enough to survive.
    fragment.AddAtom(6, 4, 0, 0.1234564, 0.0, 0.0);
    fragment.AddAtom(6, 4, 0, 1.54, -0.000001, 2e-7);
    fragment.AddAtom(17, 4, 0, 10.0, 0.0, 0.0);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(WriteXYZ(fragment, stream));
    CFragment back;
    CMsgStack messages;
    ASSERT_TRUE(Read(MemoryBytes(stream), back, messages));
    ASSERT_EQ(back.m_atoms.size(), 3u);
    EXPECT_DOUBLE_EQ(back.m_atoms[0]->GetX(), 0.123456);
    EXPECT_DOUBLE_EQ(back.m_atoms[1]->GetY(), -0.000001);
    EXPECT_DOUBLE_EQ(back.m_atoms[1]->GetZ(), 0.0);
    EXPECT_EQ(back.m_atoms[2]->m_element, 17);
    // The carbons lie about 1.42 apart and get a bond; the chlorine, more than 8 away, gets none.
    // That leaves two segments. The hybrid of 4 set above is not in the file, so the atoms come
    // back with other values.
    ASSERT_EQ(back.m_links.size(), 1u);
    EXPECT_EQ(back.m_links[0]->m_bondType, 1);
    EXPECT_EQ(back.m_atoms[0]->m_hybrid, 1);
    EXPECT_EQ(back.m_atoms[2]->m_hybrid, 0);
    EXPECT_EQ(back.m_numberOfSegments, 2);
}

TEST(XyzFile, ReadsListsWithAndWithoutCountLinesSkippingWhatIsNoAtom)
{
    struct CCase
    {
        const char* what;
        const char* text;
        std::vector<int> elements;
    };
    // In "with count" the second line looks like an atom but is the comment, so two carbons
    // result, not three. "2.0" is neither a count nor an atom and is skipped. Element numbers 0,
    // 104 and -6 are skipped like the unknown symbol, and "br" shows that the case of a symbol
    // does not matter.
    const std::vector<CCase> cases = {
        {"plain", "C 0 0 0\n6 1.5 0 0\n", {6, 6}},
        {"with count", "2\nC 1 2 3 comment of four\nC 0 0 0\n6 1.5 0 0 extra tokens\n", {6, 6}},
        {"count not whole", "2.0\nC 0 0 0\n", {6}},
        {"skipped firsts", "0 0 0 0\n104 0 0 0\nXq 0 0 0\n-6 0 0 0\nbr 0 0 0\n", {35}},
        {"short lines", "C 0 0\n\n  \t\nN 0 0 0\r\n", {7}},
    };
    for (const CCase& c : cases) {
        CFragment fragment;
        CMsgStack messages;
        ASSERT_TRUE(Read(c.text, fragment, messages)) << c.what;
        std::vector<int> elements;
        for (const auto& pAtom : fragment.m_atoms)
            elements.push_back(pAtom->m_element);
        EXPECT_EQ(elements, c.elements) << c.what;
        // Lines that are no atom are skipped without a message.
        EXPECT_EQ(messages.Count(), 0u) << c.what;
    }
}

TEST(XyzFile, NonFiniteCoordinatesFailAndLeaveTheFragmentEmpty)
{
    // The first text has a good atom before the bad one, and that atom must be gone too. A line
    // with too few fields is skipped, but one with an unreadable coordinate fails the read.
    for (const char* text : {"C 0 0 0\nC nan 0 0\n", "C 0 inf 0\n", "C 0 0 x\n"}) {
        CFragment fragment;
        CMsgStack messages;
        EXPECT_FALSE(Read(text, fragment, messages)) << text;
        EXPECT_EQ(messages.Count(), 1u) << text;
        EXPECT_TRUE(fragment.m_atoms.empty()) << text;
    }
}

namespace {
// Keeps what the tests compare, since each frame's fragment is gone once its pass of the loop
// ends.
struct CFrameSummary
{
    std::vector<int> elements;
    std::size_t bonds = 0;
};

// Every frame the reader gives, until it says there is none left.
std::vector<CFrameSummary> ReadFrames(const std::string& text, CMsgStack& messages)
{
    CTextStream in(text);
    CXyzReader reader(in.Stream());
    std::vector<CFrameSummary> frames;
    for (;;) {
        CFragment fragment;
        const CXyzReader::Frame frame = reader.ReadFrame(fragment, messages);
        // Failed also ends the loop, so a bad frame cannot make it run forever; the check below
        // then reports it as a test failure.
        if (frame != CXyzReader::Frame::Read) {
            EXPECT_EQ(frame, CXyzReader::Frame::End);
            EXPECT_TRUE(fragment.m_atoms.empty());
            return frames;
        }
        CFrameSummary summary;
        for (const auto& pAtom : fragment.m_atoms)
            summary.elements.push_back(pAtom->m_element);
        summary.bonds = fragment.m_links.size();
        frames.push_back(summary);
    }
}

// Two steps of a water trajectory, the second moved 0.3 A: read as one
// molecule, each oxygen would bond both frames' hydrogens.
constexpr const char* kTwoWaterFrames = "3\n"
                                        "step 1\n"
                                        "O 0 0 0\n"
                                        "H 0.96 0 0\n"
                                        "H -0.24 0.93 0\n"
                                        "3\n"
                                        "step 2\n"
                                        "O 0.3 0 0\n"
                                        "H 1.26 0 0\n"
                                        "H 0.06 0.93 0\n";
} // namespace

TEST(CXyzReader, EachFrameIsReadApartAndNoBondJoinsTwoFrames)
{
    struct CCase
    {
        const char* what;
        std::string text;
        std::vector<std::vector<int>> frames;
    };
    // In the second case the blank line after "2" is that frame's comment, while the blank line
    // between the nitrogens is not counted as one of its two atom lines. A count of 0 gives a
    // frame without atoms, which is not the same as the end of the file.
    const std::vector<CCase> cases = {
        {"two frames", kTwoWaterFrames, {{8, 1, 1}, {8, 1, 1}}},
        {"blank lines between and after frames",
         "\n1\nfirst\nC 0 0 0\n\n\n2\n\nN 0 0 0\n\nN 1.1 0 0\n\n",
         {{6}, {7, 7}}},
        // The comment is taken whatever it holds, a number or atom-like fields.
        {"comments that look like data", "1\n7\nC 0 0 0\n1\nO 1 2 3\nN 0 0 0\n", {{6}, {7}}},
        {"empty frame", "0\nnothing\n1\nx\nC 0 0 0\n", {{}, {6}}},
        // A list without a count line is one frame, until a count line starts another.
        {"plain list then a frame", "C 0 0 0\nC 1.5 0 0\n1\nx\nO 0 0 0\n", {{6, 6}, {8}}},
        {"nothing", "", {}},
        {"blank only", "\n  \n", {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMsgStack messages;
        const std::vector<CFrameSummary> frames = ReadFrames(c.text, messages);
        ASSERT_EQ(frames.size(), c.frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].elements, c.frames[i]) << "frame " << i;
        EXPECT_EQ(messages.Count(), 0u);
    }
    CMsgStack messages;
    const std::vector<CFrameSummary> water = ReadFrames(kTwoWaterFrames, messages);
    ASSERT_EQ(water.size(), 2u);
    // Each oxygen keeps its own two hydrogens.
    EXPECT_EQ(water[0].bonds, 2u);
    EXPECT_EQ(water[1].bonds, 2u);
}

TEST(CXyzReader, FrameShortOfItsCountIsReadWithAWarningAndNeverSwallowsTheNext)
{
    struct CCase
    {
        const char* what;
        const char* text;
        std::vector<std::vector<int>> frames;
        const char* warning;
    };
    // A lone whole number among the atoms ends the frame, as "1" does after the oxygen, and starts
    // the next one. The warning names the line of the count, which is 2 in that case because of
    // the leading blank line. A count with nothing after it still gives a frame, though an empty
    // one.
    const CCase cases[] = {
        {"file cut short",
         "3\nwater\nO 0 0 0\nH 0.96 0 0\n",
         {{8, 1}},
         "line 1: the count announces 3 atom lines, but the frame ends after 2"},
        {"next count inside the atoms",
         "\n3\nwater\nO 0 0 0\n1\nion\nNa 5 0 0\n",
         {{8}, {11}},
         "line 2: the count announces 3 atom lines, but the frame ends after 1"},
        {"no comment line",
         "2\n",
         {{}},
         "line 1: the count announces 2 atom lines, but the frame ends after 0"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMsgStack messages;
        const std::vector<CFrameSummary> frames = ReadFrames(c.text, messages);
        ASSERT_EQ(frames.size(), c.frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].elements, c.frames[i]) << "frame " << i;
        // One warning for the whole file: the frame after the short one adds none.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
        EXPECT_EQ(messages.Text(0), c.warning);
    }
}

TEST(XyzFile, ReadsTheFirstFrameAloneAndSaysWhereTheNextStarts)
{
    CFragment fragment;
    CMsgStack messages;
    ASSERT_TRUE(Read(kTwoWaterFrames, fragment, messages));
    ASSERT_EQ(fragment.m_atoms.size(), 3u);
    EXPECT_EQ(fragment.m_links.size(), 2u);
    EXPECT_DOUBLE_EQ(fragment.m_atoms[0]->GetX(), 0.0);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Records()[0].m_type, kMsgWarning);
    EXPECT_EQ(messages.Text(0), "line 6: another frame starts here; only the first frame was read");
}

TEST(XyzFile, MessagesCountEveryLineOfTheFile)
{
    struct CCase
    {
        const char* text;
        const char* message;
    };
    // The count and comment lines of each frame, blank lines and a line longer
    // than the stream's line buffer all count as one line each.
    const std::string longComment(5000, 'c');
    const CCase cases[] = {
        {"2\ncomment\nC 0 0 0\nC x 0 0\n", "line 4: coordinate \"x\" is not a finite number"},
        {"\n1\ncomment\nC 0 0 0\n\n1\n\nC 0 nan 0\n",
         "line 8: coordinate \"nan\" is not a finite number"},
    };
    std::vector<CCase> all(std::begin(cases), std::end(cases));
    // CCase holds bare pointers, so this string must outlive the loop over all the cases.
    const std::string withLong = "1\n" + longComment + "\nC 0 0 y\n";
    all.push_back({withLong.c_str(), "line 3: coordinate \"y\" is not a finite number"});
    for (const CCase& c : all) {
        SCOPED_TRACE(c.message);
        CTextStream in(c.text);
        CXyzReader reader(in.Stream());
        CMsgStack messages;
        CXyzReader::Frame frame = CXyzReader::Frame::Read;
        // Reads on past good frames until one fails, as the second text needs two calls; the limit
        // of three keeps the loop finite.
        for (int i = 0; i < 3 && frame == CXyzReader::Frame::Read; ++i) {
            CFragment fragment;
            frame = reader.ReadFrame(fragment, messages);
        }
        EXPECT_EQ(frame, CXyzReader::Frame::Failed);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
    }
}

// A frame with an atom line that cannot be read is passed over whole: the
// next frame starts at its own count line, never at the failed frame's
// remaining atom lines.
TEST(CXyzReader, FailedFrameIsPassedOverToTheNextCountLine)
{
    // In the first text "H 0 1 0" is left over after the bad line; a reader resuming there would
    // return a hydrogen frame instead of the sodium. In the second, skipping all three announced
    // lines would swallow the next count.
    const std::pair<const char*, const char*> cases[] = {
        {"counted frame", "3\nbad\nO 0 0 0\nH x 0 0\nH 0 1 0\n1\nion\nNa 5 0 0\n"},
        {"frame cut by the next count", "3\nbad\nO 0 0 0\nH x 0 0\n1\nion\nNa 5 0 0\n"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        CTextStream in(text);
        CXyzReader reader(in.Stream());
        CMsgStack messages;
        CFragment failed;
        EXPECT_EQ(reader.ReadFrame(failed, messages), CXyzReader::Frame::Failed);
        EXPECT_TRUE(failed.m_atoms.empty());
        CFragment next;
        ASSERT_EQ(reader.ReadFrame(next, messages), CXyzReader::Frame::Read);
        ASSERT_EQ(next.m_atoms.size(), 1u);
        EXPECT_EQ(next.m_atoms[0]->m_element, 11);
        CFragment none;
        EXPECT_EQ(reader.ReadFrame(none, messages), CXyzReader::Frame::End);
        // One message over all three calls: passing over the rest of the failed frame adds none,
        // even where that frame is also short of its count.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Text(0), "line 4: coordinate \"x\" is not a finite number");
    }
}
