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
    stream.SetLineEnd(1);
    ASSERT_TRUE(WriteXYZ(fragment, stream));
    EXPECT_EQ(MemoryBytes(stream), "3\n"
                                   "water\n"
                                   "O        0.000000      0.000000      0.117300\n"
                                   "H        0.000000      0.757200     -0.469200\n"
                                   "H        0.000000     -0.757200     -0.469200\n");
}

TEST(XyzFile, RoundTripKeepsAtomsAndDerivesBonds)
{
    CFragment fragment;
    fragment.m_name = "two\nlines";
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
        EXPECT_EQ(messages.Count(), 0u) << c.what;
    }
}

TEST(XyzFile, NonFiniteCoordinatesFailAndLeaveTheFragmentEmpty)
{
    for (const char* text : {"C 0 0 0\nC nan 0 0\n", "C 0 inf 0\n", "C 0 0 x\n"}) {
        CFragment fragment;
        CMsgStack messages;
        EXPECT_FALSE(Read(text, fragment, messages)) << text;
        EXPECT_EQ(messages.Count(), 1u) << text;
        EXPECT_TRUE(fragment.m_atoms.empty()) << text;
    }
}
