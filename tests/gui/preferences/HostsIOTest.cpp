#include "gui/preferences/HostsIO.h"

#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "TempDir.h"
#include "gui/preferences/HostsPrefs.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace {

std::vector<std::string> Names(const CHostsPrefs& hosts)
{
    std::vector<std::string> names;
    for (int i = 0; i < hosts.Count(); ++i)
        names.push_back(hosts.GetHost(i)->m_name);
    return names;
}

std::string DefaultName(const CHostsPrefs& hosts)
{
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
    hosts.SetDefault(hosts.Append(std::make_unique<CHostPrefs>("kept", "")));
    QString error;
    EXPECT_FALSE(CHostsIO::ReadHosts("<r>\n<host name=\"a\">\n</r>", hosts, error));
    EXPECT_EQ(Names(hosts), std::vector<std::string>{"kept"});
    EXPECT_EQ(DefaultName(hosts), "kept");
    EXPECT_TRUE(error.contains("\n   Line:3 Column:")) << error.toStdString();
}

TEST(CHostsPrefs, MoveLocalhostFirstPutsTheLastLocalEntryFirst)
{
    CHostsPrefs hosts;
    for (const char* name : {"a", "localhost", "b", "LOCALHOST"})
        hosts.Append(std::make_unique<CHostPrefs>(name, ""));
    hosts.MoveLocalhostFirst();
    EXPECT_EQ(Names(hosts), (std::vector<std::string>{"LOCALHOST", "localhost", "a", "b"}));
    EXPECT_EQ(hosts.GetHost(4), nullptr);
    EXPECT_EQ(hosts.GetHost(-1), nullptr);
}

// The program-wide list read from a file under a home of the test's own.
class CHostsFileTest : public ::testing::Test
{
protected:
    CHostsFileTest() : m_home("HOME", m_dir.Path().c_str()) { GetHostsPrefs().Clear(); }
    ~CHostsFileTest() override { GetHostsPrefs().Clear(); }

    void WriteFile(const QByteArray& text)
    {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_dir.Path()) + "/.quorvatrc"));
        QFile file(CHostsIO::FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    CTempDir m_dir;
    CEnvironmentGuard m_home;
};

TEST_F(CHostsFileTest, MissingFileReadsNothingQuietly)
{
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
    GetHostsPrefs().Append(std::make_unique<CHostPrefs>("kept", ""));
    WriteFile("<r><host name=\"a\">");
    CQueuedAnswers answers;
    answers.Queue("OK");
    EXPECT_FALSE(CHostsIO::Read());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_title, "Hosts");
    EXPECT_NE(answers.Asked()[0].m_text.find("Line:"), std::string::npos);
    EXPECT_EQ(Names(GetHostsPrefs()), std::vector<std::string>{"kept"});
}

TEST(CHostsIOHome, WithoutHomeTheUserIsWarned)
{
    CEnvironmentGuard noHome("HOME", nullptr);
    CQueuedAnswers answers;
    answers.Queue("OK");
    EXPECT_FALSE(CHostsIO::Read());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text,
              "Error, HOME environment variable undefined\n\nProgram cannot read hosts");
}

} // namespace
