#include "gui/calc/SubmitJob.h"

#include "../document/DocumentFixtures.h"
#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "TempDir.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QFile>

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
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    void WriteHelper()
    {
        QFile helper(Directory() + "/qv_submit");
        ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
        helper.write("#!/bin/sh\nexec cat > \"$(dirname \"$0\")/requests.bin\"\n");
        helper.close();
        ASSERT_TRUE(helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString Directory() const { return QString::fromStdString(m_dir.Path()); }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQuorSession m_session;
};

TEST_F(CSubmitJobTest, WithoutTheHelperTheObjectStaysIdle)
{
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
        EXPECT_EQ(probe.Open(stem + ".quorvat", "r+", false), OPEN_IN_USE);
        probe.Close();
    }
    QFile requests(Directory() + "/requests.bin");
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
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
        answers.Queue("OK");
        EXPECT_FALSE(job.RunMac(4000));
        EXPECT_TRUE(pUnsaved->m_inUse);
        ASSERT_TRUE(m_session.OpenFile(path));
        ASSERT_TRUE(job.RunMac(4000));
        answers.Queue("OK");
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
    EXPECT_EQ(requests.readAll().count(Directory().toUtf8() + "/DodEziDaza"), 1);
}

} // namespace
