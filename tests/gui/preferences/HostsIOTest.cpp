/*
 * Tests how the list of hosts is parsed from XML, written to .quorvatrc/hosts.xml under HOME and
 * read back, and how the list itself orders, copies and compares its entries. ReadHosts fills a
 * list handed to it, while Read and Write work on the program-wide list and report trouble in a
 * message box. The file tests point HOME at a temporary directory and empty the shared list before
 * and after each run. Where a box is expected, its answer has to be queued before the call that
 * raises it.
 */
#include "gui/preferences/HostsIO.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "TempDir.h"
#include "gui/preferences/HostsPrefs.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

std::vector<std::string> Names(const CHostsPrefs& hosts)
{
    // Keeps list order, so comparing the result checks the positions as well as the names.
    std::vector<std::string> names;
    for (int i = 0; i < hosts.Count(); ++i)
        names.push_back(hosts.GetHost(i)->m_name);
    return names;
}

std::string DefaultName(const CHostsPrefs& hosts)
{
    // "(none)" sets a list without a default apart from one whose default host has an empty name,
    // which ReadHosts accepts.
    return hosts.GetDefault() != nullptr ? hosts.GetDefault()->m_name : "(none)";
}

TEST(CHostsIO, ReadsEveryHostElementMovingTheLocalHostFirst)
{
    struct Case
    {
        const char* xml;
        std::vector<std::string> names;
        const char* defaultName;
    };
    const Case cases[] = {
        // another root, one host nested deeper; Yes counts, true does not
        {"<?xml version=\"1.0\"?>\n<other><host name=\"a\" protocol=\"ssh/scp\" default=\"true\"/>"
         "<group><host name=\"b\" default=\"Yes\"/></group><host name=\"c\"/></other>",
         {"a", "b", "c"},
         "b"},
        // no default: the first after moving the local host ahead of it
        {"<r><host name=\"far\" protocol=\"ssh/scp\"/><host name=\"LocalHost\"/></r>",
         {"LocalHost", "far"},
         "LocalHost"},
        // several defaults: the last wins; a host without a name is kept
        {"<r><host name=\"a\" default=\"yes\"/><host default=\"YES\"/></r>", {"a", ""}, ""},
        {"<r/>", {}, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // Each case gets its own list, so no host or default is carried over from the case before.
        CHostsPrefs hosts;
        QString error;
        ASSERT_TRUE(CHostsIO::ReadHosts(c.xml, hosts, error));
        EXPECT_EQ(Names(hosts), c.names);
        EXPECT_EQ(DefaultName(hosts), c.defaultName);
    }
}

TEST(CHostsIO, BadXmlLeavesTheListAndNamesThePlace)
{
    CHostsPrefs hosts;
    // The entry is there beforehand so that a half-done read would show: host "a" comes before the
    // error, yet must neither join nor replace "kept".
    hosts.SetDefault(hosts.Append(std::make_unique<CHostPrefs>("kept", "")));
    QString error;
    EXPECT_FALSE(CHostsIO::ReadHosts("<r>\n<host name=\"a\">\n</r>", hosts, error));
    EXPECT_EQ(Names(hosts), std::vector<std::string>{"kept"});
    EXPECT_EQ(DefaultName(hosts), "kept");
    // The parser meets </r> on the third line while <host> is still open, so that is the line to
    // report. The column is left open.
    EXPECT_TRUE(error.contains("\n   Line:3 Column:")) << error.toStdString();
}

TEST(CHostsPrefs, MoveLocalhostFirstPutsTheLastLocalEntryFirst)
{
    CHostsPrefs hosts;
    // The order matches moving each local entry to the front in turn: "localhost" gives localhost,
    // a, b, LOCALHOST, and then "LOCALHOST" goes ahead of it. Letter case plays no part, and the
    // other hosts keep their order.
    for (const char* name : {"a", "localhost", "b", "LOCALHOST"})
        hosts.Append(std::make_unique<CHostPrefs>(name, ""));
    hosts.MoveLocalhostFirst();
    EXPECT_EQ(Names(hosts), (std::vector<std::string>{"LOCALHOST", "localhost", "a", "b"}));
    // An index outside the list gives a null pointer at both ends. SetHosts below counts on this
    // when it passes -1 for no default.
    EXPECT_EQ(hosts.GetHost(4), nullptr);
    EXPECT_EQ(hosts.GetHost(-1), nullptr);
}

// The program-wide list read from a file under a home of the test's own.
class CHostsFileTest : public ::testing::Test
{
protected:
    // The list belongs to the whole program and outlives a test, so it is emptied at both ends;
    // otherwise hosts would leak into the next test.
    CHostsFileTest() : m_home("HOME", m_dir.Path().c_str()) { GetHostsPrefs().Clear(); }
    ~CHostsFileTest() override { GetHostsPrefs().Clear(); }

    void WriteFile(const QByteArray& text)
    {
        // QFile does not create directories, so the one for the file has to exist before it is
        // opened. A failed assertion here leaves only this helper, not the calling test.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.Path()) + "/.quorvatrc"));
        QFile file(CHostsIO::FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    // Has to stay declared ahead of m_home: members are built in declaration order, and the guard
    // is given this directory's path.
    CTempDir m_dir;
    CEnvironmentGuard m_home;
};

TEST_F(CHostsFileTest, MissingFileReadsNothingQuietly)
{
    // Nothing is queued because no box may appear: a file that does not exist yet is no error,
    // though Read still returns false.
    CQueuedAnswers answers;
    EXPECT_FALSE(CHostsIO::Read());
    EXPECT_EQ(GetHostsPrefs().Count(), 0);
    EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(CHostsFileTest, AWellFormedFileRefillsTheProgramList)
{
    WriteFile("<?xml version=\"1.0\"?>\n\n<quorvat_resource_hosts>\n"
              "  <host name=\"localhost\" protocol=\"\" default=\"yes\"/>\n"
              "  <host name=\"far\" protocol=\"ssh/scp\"/>\n</quorvat_resource_hosts>\n");
    ASSERT_TRUE(CHostsIO::Read());
    EXPECT_EQ(Names(GetHostsPrefs()), (std::vector<std::string>{"localhost", "far"}));
    EXPECT_EQ(GetHostsPrefs().GetHost(1)->m_protocol, "ssh/scp");
    EXPECT_EQ(DefaultName(GetHostsPrefs()), "localhost");
}

TEST_F(CHostsFileTest, UnparsableFileWarnsAndKeepsTheList)
{
    // Put in the list first, to show that a failed read does not empty it.
    GetHostsPrefs().Append(std::make_unique<CHostPrefs>("kept", ""));
    WriteFile("<r><host name=\"a\">");
    CQueuedAnswers answers;
    // Queued before Read, which raises the box and needs its answer during the call.
    answers.Queue("OK");
    EXPECT_FALSE(CHostsIO::Read());
    // An assertion rather than an expectation, since the lines below index the first box.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_title, "Hosts");
    EXPECT_NE(answers.Asked()[0].m_text.find("Line:"), std::string::npos);
    // The box names the file it could not read.
    EXPECT_NE(answers.Asked()[0].m_text.find("/.quorvatrc/hosts.xml\""), std::string::npos)
        << answers.Asked()[0].m_text;
    EXPECT_EQ(Names(GetHostsPrefs()), std::vector<std::string>{"kept"});
}

// The program-wide list set to these hosts, the default by index (-1: none).
void SetHosts(const std::vector<std::pair<std::string, std::string>>& hosts, int defaultIndex)
{
    CHostsPrefs& list = GetHostsPrefs();
    list.Clear();
    for (const auto& [name, protocol] : hosts)
        list.Append(std::make_unique<CHostPrefs>(name, protocol));
    // Set after the loop because the default is one of the list's own entries. An index of -1
    // makes GetHost return null, which leaves the list without a default.
    list.SetDefault(list.GetHost(defaultIndex));
}

TEST_F(CHostsFileTest, TheFirstWriteMakesTheDirectoryAndWritesTheLayoutByteForByte)
{
    // Index 1 makes "far" the default, so only its element carries default="yes" in the text
    // below; the others have no such attribute at all.
    SetHosts({{"localhost", ""}, {"far", "ssh/scp"}, {"near", "ssh/scp"}}, 1);
    CQueuedAnswers answers;
    ASSERT_TRUE(CHostsIO::Write());
    struct stat info = {};
    ASSERT_EQ(::stat((m_dir / ".quorvatrc").c_str(), &info), 0);
    // st_mode also holds the file type; the mask 07777 keeps just the permission and special bits
    // for the comparison.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadFileText(m_dir / ".quorvatrc/hosts.xml"),
              "<?xml version=\"1.0\"?>\n\n<quorvat_resource_hosts>\n"
              "  <host name=\"localhost\" protocol=\"\"/>\n"
              "  <host name=\"far\" protocol=\"ssh/scp\" default=\"yes\"/>\n"
              "  <host name=\"near\" protocol=\"ssh/scp\"/>\n"
              "</quorvat_resource_hosts>\n");
    // Written again over the file it made, without a default.
    SetHosts({{"far", "ssh/scp"}}, -1);
    // The new text is shorter than the old one, so remains of the first write would show up after
    // the closing tag.
    ASSERT_TRUE(CHostsIO::Write());
    EXPECT_EQ(ReadFileText(m_dir / ".quorvatrc/hosts.xml"),
              "<?xml version=\"1.0\"?>\n\n<quorvat_resource_hosts>\n"
              "  <host name=\"far\" protocol=\"ssh/scp\"/>\n</quorvat_resource_hosts>\n");
}

TEST_F(CHostsFileTest, MarkupBlanksAndAccentsReadBackAsTheyWere)
{
    // These characters need care in an XML attribute: &, < and quotes must be escaped, and a
    // literal tab would be read back as a space unless written as a character reference. The
    // accented letter is given as its two UTF-8 bytes.
    const std::vector<std::pair<std::string, std::string>> hosts = {
        {"a&b", "ssh/scp"}, {"x<y>\"z\"", "p\tq"}, {"caf\xc3\xa9 node", "ssh/scp"}};
    SetHosts(hosts, 2);
    ASSERT_TRUE(CHostsIO::Write());
    // Emptied so that the hosts compared below can only come from the file.
    GetHostsPrefs().Clear();
    ASSERT_TRUE(CHostsIO::Read());
    ASSERT_EQ(GetHostsPrefs().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetHostsPrefs().GetHost(i)->m_name, hosts[static_cast<size_t>(i)].first);
        EXPECT_EQ(GetHostsPrefs().GetHost(i)->m_protocol, hosts[static_cast<size_t>(i)].second);
    }
    EXPECT_EQ(DefaultName(GetHostsPrefs()), "caf\xc3\xa9 node");
}

TEST_F(CHostsFileTest, TheFormOfTheEarlierWriterStillReads)
{
    // Differs in its root element, encoding declaration and indentation, none of which matter to
    // the reader. "localhost" stands second here, and reading moves it first while it remains the
    // default.
    WriteFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<hosts>\n"
              "    <host name=\"far\" protocol=\"ssh/scp\"/>\n"
              "    <host name=\"localhost\" protocol=\"\" default=\"yes\"/>\n</hosts>\n");
    ASSERT_TRUE(CHostsIO::Read());
    EXPECT_EQ(Names(GetHostsPrefs()), (std::vector<std::string>{"localhost", "far"}));
    EXPECT_EQ(DefaultName(GetHostsPrefs()), "localhost");
}

TEST_F(CHostsFileTest, EachWriteFailureWarnsAndLeavesWhatWasThere)
{
    // The same single host serves all cases; a failed write must leave it in the list.
    SetHosts({{"far", "ssh/scp"}}, 0);
    const std::string resource = m_dir / ".quorvatrc";
    struct Case
    {
        const char* what;
        // Puts the obstacle in place just before Write. The lambdas refer to the strings above by
        // reference, so those must outlive the table.
        std::function<void()> prepare;
        std::string message;
    };
    const std::string missingHome = m_dir / "nobody";
    const Case cases[] = {
        {"HOME unset", [] { unsetenv("HOME"); },
         "Error, HOME environment variable undefined\n\nProgram cannot save hosts"},
        {"HOME missing", [&] { setenv("HOME", missingHome.c_str(), 1); },
         "Error, the directory\n\n    \"" + missingHome +
             "\"\n\ndoesn't exist.\n\nProgram cannot save hosts"},
        // A file where the resource directory belongs: no file can be made in it.
        {"resource is a file", [&] { WriteFileText(resource, "kept"); },
         "Error, Unable to open hosts file\n\t\"" + resource +
             "/hosts.xml\"\nwith write permission.\n\nProgram cannot save hosts"},
        // A directory where the file belongs: the new file cannot take its place.
        {"hosts.xml is a directory",
         [&] { std::filesystem::create_directories(resource + "/hosts.xml/kept"); },
         "Error, Unable to open hosts file\n\t\"" + resource +
             "/hosts.xml\"\nwith write permission.\n\nProgram cannot save hosts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the obstacle of the previous case; a plain file left at this path would keep the
        // next case from creating its directories.
        std::filesystem::remove_all(resource);
        // HOME is set anew in each round before prepare runs, because the first two cases unset or
        // redirect it and the later ones need the real temporary directory.
        CEnvironmentGuard home("HOME", m_dir.Path().c_str());
        c.prepare();
        CQueuedAnswers answers;
        answers.Queue("OK");
        EXPECT_FALSE(CHostsIO::Write());
        // Exactly one box per failure: the cause and the "cannot save" line come together in one
        // message.
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Hosts");
        EXPECT_EQ(answers.Asked()[0].m_text, c.message);
        EXPECT_EQ(Names(GetHostsPrefs()), std::vector<std::string>{"far"});
    }
    // What stood in the way is still there, untouched.
    EXPECT_TRUE(std::filesystem::is_directory(resource + "/hosts.xml/kept"));
    // The loop removed the plain file before anyone looked at its content, so that case is
    // repeated here to see that the failed write left "kept" in it.
    std::filesystem::remove_all(resource);
    WriteFileText(resource, "kept");
    CQueuedAnswers answers;
    answers.Queue("OK");
    EXPECT_FALSE(CHostsIO::Write());
    EXPECT_EQ(ReadFileText(resource), "kept");
}

TEST_F(CHostsFileTest, AssignAndSaveCopiesTheListAndItsDefaultAndWritesTheFile)
{
    CHostsPrefs other;
    other.Append(std::make_unique<CHostPrefs>("localhost", ""));
    other.SetDefault(other.Append(std::make_unique<CHostPrefs>("far", "ssh/scp")));
    // Something to be replaced: the old host and its default must both be gone after the
    // assignment.
    SetHosts({{"old", "ssh/scp"}}, 0);
    ASSERT_TRUE(GetHostsPrefs().AssignAndSave(other));
    EXPECT_TRUE(GetHostsPrefs().SameAs(other));
    EXPECT_NE(GetHostsPrefs().GetHost(1), other.GetHost(1)); // copies, not shared
    EXPECT_EQ(other.Count(), 2);
    // With the list emptied, the second comparison proves what the file holds, not what was left
    // in memory.
    GetHostsPrefs().Clear();
    ASSERT_TRUE(CHostsIO::Read());
    EXPECT_TRUE(GetHostsPrefs().SameAs(other));
}

TEST(CHostsPrefs, SameAsComparesNamesProtocolsOrderAndTheDefaultsPlace)
{
    // Builds a list of its own for each comparison, apart from the program-wide one. A default
    // index of -1 again means none.
    const auto make = [](std::vector<std::pair<std::string, std::string>> hosts, int defaultIndex) {
        auto list = std::make_unique<CHostsPrefs>();
        for (const auto& [name, protocol] : hosts)
            list->Append(std::make_unique<CHostPrefs>(name, protocol));
        list->SetDefault(list->GetHost(defaultIndex));
        return list;
    };
    const auto base = make({{"a", ""}, {"b", "ssh/scp"}}, 1);
    EXPECT_TRUE(base->SameAs(*make({{"a", ""}, {"b", "ssh/scp"}}, 1)));
    EXPECT_FALSE(base->SameAs(*make({{"a", ""}, {"b", "ssh/scp"}}, 0)));
    EXPECT_FALSE(base->SameAs(*make({{"a", ""}, {"b", "ssh/scp"}}, -1)));
    EXPECT_FALSE(base->SameAs(*make({{"a", ""}, {"b", ""}}, 1)));
    // The default is still "b", but at another place, and the order differs, so the lists are not
    // the same.
    EXPECT_FALSE(base->SameAs(*make({{"b", "ssh/scp"}, {"a", ""}}, 0)));
    EXPECT_FALSE(base->SameAs(*make({{"a", ""}}, 0)));
}

TEST(CHostsIOHome, WithoutHomeTheUserIsWarned)
{
    // The null value removes HOME for this test. It does without the fixture above, which would
    // set HOME to its own directory. Unlike a missing file, a missing HOME does raise a box.
    CEnvironmentGuard noHome("HOME", nullptr);
    CQueuedAnswers answers;
    answers.Queue("OK");
    EXPECT_FALSE(CHostsIO::Read());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text,
              "Error, HOME environment variable undefined\n\nProgram cannot read hosts");
}

} // namespace
