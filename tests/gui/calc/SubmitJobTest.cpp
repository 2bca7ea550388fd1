#include "gui/calc/SubmitJob.h"

#include "EnvironmentGuard.h"
#include "GuiTestSupport.h"
#include "TempDir.h"
#include "gui/shell/QuorDoc.h"
#include "gui/shell/QuorSession.h"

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

TEST_F(CSubmitJobTest, LaunchWritesOneRequestAndLocksTheDocument)
{
    WriteHelper();
    CEnvironmentGuard submit("QUOR_SUBMIT", m_dir.Path().c_str());
    {
        CSubmitJob job;
        ASSERT_TRUE(job.IsRunning());
        EXPECT_FALSE(job.RunMac(4000)) << "no document yet";
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        pDocument->m_pathStem = "/tmp/a \"b\"\nc";
        pDocument->m_extension = ".quorvat";
        ASSERT_TRUE(job.RunMac(4321));
        EXPECT_EQ(pDocument->m_readOnly, 1);
    }
    QFile requests(Directory() + "/requests.bin");
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (const QString& argument : {Directory() + "/DodEziDaza", QString("/tmp/a \"b\"\nc.quorvat"),
                                    QString::number(getpid()), QString("4321")}) {
        expected += argument.toUtf8();
        expected += '\0';
    }
    expected += '\0';
    EXPECT_EQ(requests.readAll(), expected);
}

} // namespace
