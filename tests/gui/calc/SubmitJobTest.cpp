/*
 * Runs CSubmitJob against a small shell script that takes the place of the helper program and
 * saves what it is sent. A test writes the script and sets QUOR_SUBMIT before it constructs the
 * job object, then launches documents or commands through that object. The saved requests are read
 * after the object has left its scope, because the script copies its input until that input ends.
 * On the wire, an argument ends with a zero byte and a request ends with one more. The tests also
 * check the in-use mark on the document, both in memory and in its file.
 */
#include "gui/calc/SubmitJob.h"

#include "../document/DocumentFixtures.h"
#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "TempDir.h"
#include "core/storage/DebugLog.h"
#include "core/storage/FileHandle.h"
#include "core/storage/SettingsStore.h"
#include "core/storage/OpenResult.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// A directory standing for QUOR_SUBMIT, with a helper that copies the
// requests it reads into "requests.bin" beside it.
class CSubmitJobTest : public ::testing::Test
{
protected:
    CSubmitJobTest() { g_pSession = &m_session; }
    ~CSubmitJobTest() override
    {
        // The documents are closed while the global pointer still names the session, and the
        // pointer is cleared before the session member is destroyed.
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    // Returns void because the ASSERT macros leave the function with a plain return.
    void WriteHelper()
    {
        QFile helper(Directory() + "/qv_submit");
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        // With exec, cat replaces the shell, so the process that was started is the one reading
        // the requests. The script finds its directory from its own path, so it needs no argument
        // or variable.
        helper.write("#!/bin/sh\nexec cat > \"$(dirname \"$0\")/requests.bin\"\n");
        helper.close();
        ASSERT_TRUE(helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString Directory() const { return QString::fromStdString(m_dir.Path()); }

    // The requests the helper received, each as its arguments.
    std::vector<std::vector<std::string>> Requests() const
    {
        QFile file(Directory() + "/requests.bin");
        std::vector<std::vector<std::string>> requests;
        // A missing file gives an empty list, so a test that expects no request passes whether or
        // not the script created the file.
        if (!file.open(QIODevice::ReadOnly))
            return requests;
        const QByteArray bytes = file.readAll();
        std::vector<std::string> current;
        int start = 0;
        // A zero byte after some text ends an argument; one found right at the start of an
        // argument ends the request. For "a", 0, "b", 0, 0 the zeros at 1 and 3 store a and b,
        // start becomes 4, and the zero at 4 closes the request {a, b}. Text without a closing
        // zero is not returned.
        for (int i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\0')
                continue;
            if (i == start) {
                requests.push_back(current);
                current.clear();
            } else {
                current.emplace_back(bytes.constData() + start, i - start);
            }
            start = i + 1;
        }
        return requests;
    }

    // A saved document of one molecule, opened as the current one.
    CQuorDoc* OpenDocument(const std::string& path)
    {
        WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
        EXPECT_TRUE(m_session.OpenFile(path));
        return CQuorSession::CurrentDocument();
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQuorSession m_session;
};

TEST_F(CSubmitJobTest, WithoutTheHelperTheObjectStaysIdle)
{
    // The helper is missing in two ways: first no directory is given, then a directory is given
    // that holds no qv_submit. In both, the launch must fail without marking the open document
    // read-only.
    for (bool setDirectory : {false, true}) {
        SCOPED_TRACE(setDirectory);
        CEnvironmentGuard submit("QUOR_SUBMIT", setDirectory ? m_dir.Path().c_str() : nullptr);
        m_session.NewEmptyDocument();
        CSubmitJob job;
        EXPECT_FALSE(job.IsRunning());
        EXPECT_FALSE(job.RunMac(4000));
        EXPECT_EQ(CQuorSession::CurrentDocument()->m_readOnly, 0);
    }
}

TEST_F(CSubmitJobTest, LaunchMarksTheDocumentAndWritesOneRequest)
{
    WriteHelper();
    CEnvironmentGuard submit("QUOR_SUBMIT", m_dir.Path().c_str());
    CMemorySettingsStore settings;
    settings.SetValue("VEZevurerDebug", m_dir / "debug.log");
    OpenDebugLog(settings); // each test runs in its own process: the log is this test's
    // Spaces, quotes and a line break in the name show that arguments travel byte for byte, with
    // no shell quoting and no splitting at lines.
    const std::string stem = m_dir / "a \"b\"\nc";
    {
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        EXPECT_FALSE(job.RunMac(4000)) << "no document yet";
        WriteDocument(stem + ".quorvat", DocumentForm::Compound, {{"M0001"}});
        ASSERT_TRUE(m_session.OpenFile(stem + ".quorvat"));
        CQuorDoc* pDocument = CQuorSession::CurrentDocument();
        ASSERT_TRUE(job.RunMac(4321));
        EXPECT_EQ(pDocument->m_readOnly, 1);
        EXPECT_TRUE(pDocument->m_inUse);
        // The marker is in the closed storage: opening it again reports the job.
        CFileHandle probe;
        // A second open for writing is the test for the mark in the file: it answers OPEN_IN_USE
        // here, and OPEN_OK where a launch was not sent.
        EXPECT_EQ(probe.Open(stem + ".quorvat", "r+", false), OPEN_IN_USE);
        probe.Close();
    }
    // Each argument is logged with its index.
    const std::string log = ReadFileText(m_dir / "debug.log");
    // The / binds more tightly than the +, so the line break is joined to the file name first. It
    // pins the end of the logged line, so a longer value would not match.
    EXPECT_NE(log.find("RunMac: arg[0]=" + m_dir / "DodEziDaza\n"), std::string::npos) << log;
    EXPECT_NE(log.find("RunMac: arg[1]=" + stem + ".quorvat\n"), std::string::npos) << log;
    EXPECT_NE(log.find("RunMac: arg[9]=4321\n"), std::string::npos) << log;
    QFile requests(Directory() + "/requests.bin");
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    // Compared as raw bytes instead of through Requests(), so that the zero bytes between
    // arguments and after the request are checked too. The ten arguments have indexes 0 to 9,
    // which is why the log shows 4321 as arg[9].
    QByteArray expected;
    for (const QString& argument :
         {Directory() + "/DodEziDaza", QString::fromStdString(stem + ".quorvat"), QString("-v"),
          QString("4"), QString("-g"), QString::number(getpid()), QString("-r"), QString("P4"),
          QString("-m"), QString("4321")}) {
        expected += argument.toUtf8();
        expected += '\0';
    }
    expected += '\0';
    EXPECT_EQ(requests.readAll(), expected);
}

TEST_F(CSubmitJobTest, ADocumentThatCannotBeMarkedIsReportedAndNotSent)
{
    WriteHelper();
    CEnvironmentGuard submit("QUOR_SUBMIT", m_dir.Path().c_str());
    const std::string path = m_dir / "running.quorvat";
    WriteDocument(path, DocumentForm::Compound, {{"M0001"}});
    {
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        // A document without storage of its own, then one whose job runs.
        CQuorDoc* pUnsaved = m_session.NewEmptyDocument();
        CQueuedAnswers answers;
        // The answer has to be queued before the launch, because the question is asked inside
        // RunMac.
        answers.Queue("OK");
        EXPECT_FALSE(job.RunMac(4000));
        EXPECT_TRUE(pUnsaved->m_inUse);
        ASSERT_TRUE(m_session.OpenFile(path));
        ASSERT_TRUE(job.RunMac(4000));
        answers.Queue("OK");
        // The same document is launched twice. The first launch left its mark in the file, so the
        // second cannot set one and asks the question again.
        EXPECT_FALSE(job.RunMac(4000));
        ASSERT_EQ(answers.Asked().size(), 2u);
        for (const CAskedQuestion& asked : answers.Asked()) {
            EXPECT_EQ(asked.m_title, "Submit");
            EXPECT_EQ(asked.m_text, "Error, unable create \"_inuse\" lock.");
            EXPECT_EQ(asked.m_buttons, std::vector<std::string>{"OK"});
        }
    }
    // Only the launch that marked its document reached the helper.
    QFile requests(Directory() + "/requests.bin");
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    // Three launches were tried and each request would name this program once, so a count of 1
    // means that only the middle one was sent.
    EXPECT_EQ(requests.readAll().count(Directory().toUtf8() + "/DodEziDaza"), 1);
}

// Reads the name from the password entry of the real user id and not from an environment variable.
// Gives an empty string if there is no entry.
std::string LoginName()
{
    const passwd* pEntry = ::getpwuid(::getuid());
    return pEntry != nullptr ? pEntry->pw_name : "";
}

std::string ShortHost()
{
    // The buffer starts zeroed and its last byte is never offered to gethostname, so the text is
    // terminated even if a long name is cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string name = host;
    // Keeps the part before the first dot: "node7.lab" gives "node7". Without a dot, find returns
    // npos and substr keeps the whole name.
    return name.substr(0, name.find('.'));
}

TEST_F(CSubmitJobTest, RemoteSubmissionsNameTheServerTheHostTheUserAndAUniqueJob)
{
    WriteHelper();
    CEnvironmentGuard submit("QUOR_SUBMIT", m_dir.Path().c_str());
    struct CCase
    {
        std::string m_stem; // document name without its extension
        QString m_host;
        std::vector<std::string> m_hostArguments; // "N" stands for the remote name
    };
    // An empty host adds no arguments. Otherwise the text is split at its first @, so "a@b@c"
    // means user a on host "b@c", and a name without @ sends no --user. The document names include
    // a space, quotes and a leading dash, which must arrive unchanged.
    const std::vector<CCase> cases = {
        {"plain", "", {}},
        {"two words", "node7", {"--host", "node7", "--remote-name", "N"}},
        {"-dash 'q'", "ann@node7.lab", {"--host", "node7.lab", "--user", "ann", "--remote-name", "N"}},
        {"at", "a@b@c", {"--host", "b@c", "--user", "a", "--remote-name", "N"}},
    };
    std::vector<std::string> paths;
    {
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        for (const CCase& item : cases) {
            SCOPED_TRACE(item.m_stem);
            paths.push_back(m_dir / (item.m_stem + ".quorvat"));
            CQuorDoc* pDocument = OpenDocument(paths.back());
            ASSERT_NE(pDocument, nullptr);
            EXPECT_EQ(job.Submit(item.m_host), 1);
            EXPECT_TRUE(pDocument->m_inUse);
        }
    }
    const std::vector<std::vector<std::string>> requests = Requests();
    ASSERT_EQ(requests.size(), cases.size());
    std::vector<std::string> remoteNames;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].m_stem);
        std::vector<std::string> expected = {m_dir / "quorvatd", paths[i]};
        expected.insert(expected.end(), cases[i].m_hostArguments.begin(),
                        cases[i].m_hostArguments.end());
        // The sizes must agree before the loop, which indexes both lists with the same k.
        ASSERT_EQ(requests[i].size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            if (expected[k] != "N") {
                EXPECT_EQ(requests[i][k], expected[k]);
                continue;
            }
            // "<base>.KV<6 digits>.P<6-digit pid>.<short host>-<user>.quorvat"
            char pid[32];
            // The precision pads with zeros to six digits: 42 becomes "000042". A longer number is
            // written in full.
            std::snprintf(pid, sizeof pid, "%.6d", static_cast<int>(::getpid()));
            const std::string name = requests[i][k];
            const std::string prefix = cases[i].m_stem + ".KV";
            const std::string suffix =
                std::string(".P") + pid + "." + ShortHost() + "-" + LoginName() + ".quorvat";
            // Requires at least the combined length of prefix, six digits and suffix, so the
            // substr calls below stay within the name. For "two words" the prefix takes 12
            // characters, the digits stand at 12 to 17 and the suffix starts at 18.
            ASSERT_GT(name.size(), prefix.size() + 6 + suffix.size() - 1) << name;
            EXPECT_EQ(name.substr(0, prefix.size()), prefix) << name;
            EXPECT_TRUE(std::regex_match(name.substr(prefix.size(), 6), std::regex("[0-9]{6}")))
                << name;
            EXPECT_EQ(name.substr(prefix.size() + 6), suffix) << name;
            remoteNames.push_back(name.substr(prefix.size(), 6));
        }
    }
    // Four cases give three names, because the one without a host has no remote name. The next
    // check fails only if all three numbers are equal; one matching pair is accepted.
    ASSERT_EQ(remoteNames.size(), 3u);
    EXPECT_FALSE(remoteNames[0] == remoteNames[1] && remoteNames[1] == remoteNames[2])
        << "the job number must not repeat";
}

TEST_F(CSubmitJobTest, AUserWithoutANameIsReportedAndNothingIsSentOrMarked)
{
    WriteHelper();
    CEnvironmentGuard submit("QUOR_SUBMIT", m_dir.Path().c_str());
    const std::string path = m_dir / "nameless.quorvat";
    {
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        // The replacement is static and would outlast this object, so it is taken out again
        // straight after the one call that needs it, before any ASSERT can leave the test. It
        // returns an error number, whose system text is expected in the message.
        CSubmitJob::SetUserNameLookup([](std::string&) { return ENOENT; });
        CQuorDoc* pDocument = OpenDocument(path);
        CQueuedAnswers answers;
        answers.Queue("OK");
        EXPECT_EQ(job.Submit("node7"), 0);
        CSubmitJob::SetUserNameLookup(nullptr);
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "Submit");
        EXPECT_EQ(answers.Asked()[0].m_text,
                  "Error, unable to get user's name.\n\n" + std::string(std::strerror(ENOENT)));
        EXPECT_EQ(answers.Asked()[0].m_buttons, std::vector<std::string>{"OK"});
        EXPECT_FALSE(pDocument->m_inUse);
        EXPECT_EQ(pDocument->m_readOnly, 0);
    }
    EXPECT_TRUE(Requests().empty());
}

TEST_F(CSubmitJobTest, DirectoryAndCommandRequests)
{
    WriteHelper();
    const std::string home = m_dir / "home dir";
    {
        CEnvironmentGuard submit("QUOR_SUBMIT", nullptr);
        CSubmitJob idle;
        // With no helper directory given, the command is refused with 0. The block ends this
        // setting before the real directory is set below.
        EXPECT_EQ(idle.RunCommand("anything"), 0);
    }
    CEnvironmentGuard submit("QUOR_SUBMIT", m_dir.Path().c_str());
    {
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        {
            CEnvironmentGuard noHome("HOME", nullptr);
            // Without HOME the call fails with -1 and sends nothing; the expected list starts with
            // the request of the later, successful call.
            EXPECT_EQ(job.ChangeToHomeDirectory(), -1);
        }
        CEnvironmentGuard homeGuard("HOME", home.c_str());
        EXPECT_EQ(job.ChangeToHomeDirectory(), 0);
        EXPECT_EQ(job.ChangeToCurrentDirectory(), 0);
        EXPECT_EQ(job.RunCommand("tool with space"), 1);
    }
    // Given a null buffer, getcwd allocates one itself, so the result is copied and then released
    // with free.
    char* pCurrent = ::getcwd(nullptr, 0);
    const std::string current = pCurrent;
    std::free(pCurrent);
    // Three successful calls produce four requests. None of them asks directly for the third one,
    // a second change to the home directory just ahead of the command. Names with spaces stay
    // single arguments.
    const std::vector<std::vector<std::string>> expected = {
        {"chdir:", home}, {"chdir:", current}, {"chdir:", home}, {"tool with space"}};
    EXPECT_EQ(Requests(), expected);
}

TEST_F(CSubmitJobTest, ADeadHelperIsStartedAgainAndTheLaunchThatFoundItDeadFails)
{
    // The first helper ends at once; the one started after it takes requests.
    QFile helper(Directory() + "/qv_submit");
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    helper.write("#!/bin/sh\nd=\"$(dirname \"$0\")\"\n"
                 "if [ -e \"$d/started\" ]; then exec cat > \"$d/requests.bin\"; fi\n"
                 ": > \"$d/started\"\nexit 0\n");
    helper.close();
    ASSERT_TRUE(helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    CEnvironmentGuard submit("QUOR_SUBMIT", m_dir.Path().c_str());
    const std::string path = m_dir / "again.quorvat";
    {
        CSubmitJob job;
        // Waits up to 200 times 10 ms, about two seconds, for the script to leave its marker file.
        // The script exits just after creating it, so a further 200 ms lets the process end; a
        // launch made sooner could still find it alive.
        for (int i = 0; i < 200 && !QFile::exists(Directory() + "/started"); ++i)
            ::usleep(10000);
        ::usleep(200000); // the first helper has gone
        CQuorDoc* pDocument = OpenDocument(path);
        ASSERT_NE(pDocument, nullptr);
        EXPECT_FALSE(job.RunMac(4000));
        // The launch that was not sent leaves the document free to submit again.
        CFileHandle probe;
        EXPECT_EQ(probe.Open(path, "r+", false), OPEN_OK);
        probe.Close();
        // The failed launch has already started the second helper, so the same object can launch
        // again without being rebuilt.
        EXPECT_TRUE(job.IsRunning());
        EXPECT_TRUE(job.RunMac(4000));
    }
    const std::vector<std::vector<std::string>> requests = Requests();
    // Only the repeated launch arrives, which shows that the failed one was not kept and sent
    // later. Argument 1 is the document's path.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0][1], path);
}

} // namespace
