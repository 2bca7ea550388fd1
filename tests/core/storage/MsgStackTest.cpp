#include "core/storage/MsgStack.h"

#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <string>

TEST(CMsgRecord, SourceBaseNameKeepsOnlyTheFileName)
{
    struct Case
    {
        std::string path, name;
    };
    const Case cases[] = {
        {"C:\\src\\core\\Stream.cpp", "Stream.cpp"},
        {" /work/src/Card.cpp\n", "Card.cpp"},
        {"\tMixed/dir\\File.h\r", "File.h"},
        {"Plain.cpp", "Plain.cpp"},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        EXPECT_EQ(CMsgRecord::SourceBaseName(c.path), c.name);
    }
}

TEST(CMsgStack, CollectsRecordsOldestFirst)
{
    CMsgStack messages;
    messages.Add(kMsgFailure, "cannot open", "a\\b\\Reader.cpp", 12);
    messages.Add(kMsgLimit, "too many atoms", "", 0);
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Text(0), "cannot open");
    EXPECT_EQ(messages.Text(1), "too many atoms");
    EXPECT_EQ(messages.Text(2), "") << "index equal to the count";
    EXPECT_EQ(messages.Records()[0].m_sourceFile, "Reader.cpp");
    EXPECT_EQ(messages.Records()[0].m_line, 12);
    EXPECT_EQ(messages.Records()[1].m_type, kMsgLimit);
    messages.Clear();
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(CMsgStack, TypeLabels)
{
    struct Case
    {
        int32_t type;
        std::string label;
    };
    const Case cases[] = {{0, "*FAILURE*  "},
                          {1, "*SUCCESS*  "},
                          {2, "*WARNING*  "},
                          {4, "*WRTOPEN*  "},
                          {8, "*CANCELED* "},
                          {16, "*PRODUCT*  "},
                          {3, ""},
                          {32, ""},
                          {-1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CMsgStack::TypeText(c.type), c.label);
        if (!c.label.empty()) {
            EXPECT_EQ(c.label.size(), 11u);
        }
    }
}

TEST(CMsgStack, WriteGivesOneLinePerRecordWithTheStreamsLineEnd)
{
    CMsgStack messages;
    messages.Add(kMsgWarning, "x", "f.cpp", 1);
    messages.Add(kMsgLimit, "y", "f.cpp", 2);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(3);
    ASSERT_TRUE(messages.Write(stream));
    EXPECT_STREQ(reinterpret_cast<const char*>(stream.GetData()), "*WARNING*  x\r\ny\r\n");

    char small[8] = {};
    CStream full;
    ASSERT_TRUE(full.AttachBuffer(small, "w", sizeof small));
    EXPECT_FALSE(messages.Write(full));
}
