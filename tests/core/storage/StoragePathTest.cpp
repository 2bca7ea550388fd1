/*
 * Checks path handling with tables of cases. PathComponent cuts one name out of a storage path
 * into a fixed-size buffer of two-byte characters, IsValidStoragePath accepts or refuses a whole
 * path, and ParseDirectoryList splits a list separated by "|" into paths and reports a bad entry
 * on a message stack.
 */
#include "core/storage/StoragePath.h"

#include "core/storage/MsgStack.h"
#include "platform/BundlePath.h"

#include <gtest/gtest.h>

namespace {

// Reads the low byte of each pair up to the first zero, so 'a', 0, 'b', 0, 0, 0 gives "ab". A high
// byte that is set returns a marker that matches no expected name.
std::string NameText(const CEntryName& name)
{
    std::string text;
    for (size_t i = 0; i < name.size(); i += 2) {
        if (name[i + 1] != 0)
            return "<high byte set>";
        if (name[i] == 0)
            break;
        text += static_cast<char>(name[i]);
    }
    return text;
}

TEST(PathComponent, CutsOneComponent)
{
    const std::string long31(31, 'x');
    struct Case
    {
        std::string path;
        int n;
        int result;
        std::string name;
    };
    // The result is 2 when more components follow, 1 for the last one, 0 past the end and -1
    // without a leading slash. Component 0 has an empty name. A component of 33 characters is cut
    // to 31 here, not refused.
    const Case cases[] = {{"/Molecules/Input", 1, 2, "Molecules"},
                          {"/Molecules/Input", 2, 1, "Input"},
                          {"/Molecules/Input", 3, 0, ""},
                          {"/Molecules/Input", 0, 2, ""},
                          {"/" + long31 + "/b", 1, 2, long31},
                          {"/" + long31 + "yz", 1, 1, long31},
                          {"/a", 1, 1, "a"},
                          {"", 1, -1, ""},
                          {"a/b", 1, -1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " #" + std::to_string(c.n));
        CEntryName name;
        // The filler makes each byte that PathComponent leaves unwritten fail the zero check
        // below.
        name.fill(0x77);
        EXPECT_EQ(PathComponent(c.path, c.n, name), c.result);
        if (c.result >= 0) {
            EXPECT_EQ(NameText(name), c.name);
            // Terminated and zero-filled after the name.
            for (size_t i = 2 * c.name.size(); i < name.size(); ++i)
                EXPECT_EQ(name[i], 0) << i;
        }
    }
}

TEST(IsValidStoragePath, AcceptsOnlyWellFormedPaths)
{
    // The limit of 31 characters holds for a component in the middle too. The last case passes its
    // length so that the string keeps the bytes from the embedded NUL on.
    const std::pair<std::string, int> cases[] = {{"/a", 1},
                                                 {"/a/b/c", 1},
                                                 {"/" + std::string(31, 'x'), 1},
                                                 {"/" + std::string(32, 'x'), -1},
                                                 {"/a/" + std::string(32, 'x') + "/b", -1},
                                                 {"", -1},
                                                 {"/", -1},
                                                 {"a/b", -1},
                                                 {"/a/", -1},
                                                 {"/a//b", -1},
                                                 {"//a", -1},
                                                 {std::string("/a\0b", 4), -1}};
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(IsValidStoragePath(path), expected);
    }
}

TEST(ParseDirectoryList, SplitsTrimsAndChecksPaths)
{
    struct Case
    {
        std::string text;
        bool ok;
        std::vector<std::string> paths;
        std::string message;
    };
    // Blanks around an entry and a trailing slash are dropped, and an entry that is only "/" adds
    // no path. Parsing stops at the first bad entry but keeps the paths before it; for a forbidden
    // character the message quotes the list up to and including that character.
    const Case cases[] = {
        {"/usr/db | /opt/db", true, {"/usr/db", "/opt/db"}, ""},
        {"  \t/a/b/ |/|/c  \r\n", true, {"/a/b", "/c"}, ""},
        {"", true, {}, ""},
        {"   ", true, {}, ""},
        {"/a|./rel", true, {"/a", "./rel"}, ""},
        {"/ok|/bad:x|/never",
         false,
         {"/ok"},
         "/ok|/bad: <-- characters :*?\"<> not allowed in path."},
        {"/a*", false, {}, "/a* <-- characters :*?\"<> not allowed in path."},
        {"usr/db", false, {}, "Path must start with \"/\" or \".\"."},
        {"/a|b", false, {"/a"}, "Path must start with \"/\" or \".\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old path and the earlier message must both be gone after the call, whether it
        // succeeds or fails.
        std::vector<std::string> paths = {"old"};
        CMsgStack messages;
        messages.Add(kMsgWarning, "earlier", __FILE__, __LINE__);
        EXPECT_EQ(ParseDirectoryList(c.text, paths, messages, false), c.ok);
        EXPECT_EQ(paths, c.paths);
        if (c.ok) {
            EXPECT_EQ(messages.Count(), 0u);
        } else {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Records()[0].m_type, kMsgFailure);
            EXPECT_EQ(messages.Text(0), c.message);
        }
    }
}

TEST(ParseDirectoryList, ResolvesDotsAgainstTheBundle)
{
    std::vector<std::string> paths;
    CMsgStack messages;
    // With true as the last argument a leading dot becomes the bundle path; with false, as above,
    // "./rel" stays as written. The dot in "/abs/.x" is not leading, so that path is unchanged.
    ASSERT_TRUE(ParseDirectoryList(". | ./Databases/ | /abs/.x", paths, messages, true));
    const std::string bundle = GetBundlePath();
    EXPECT_EQ(paths, (std::vector<std::string>{bundle, bundle + "/Databases", "/abs/.x"}));
}

} // namespace
