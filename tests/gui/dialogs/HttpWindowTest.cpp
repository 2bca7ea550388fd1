#include "gui/dialogs/HttpWindow.h"
#include "GuiTestSupport.h"
#include "HttpsTestServer.h"
#include "gui/dialogs/HttpsDownload.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

class HttpWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_server.IsRunning()); }

    // Runs a download of the address as the spectra look-ups do.
    int Download(HttpWindow& window)
    {
        window.show();
        window.downloadFile();
        return window.exec();
    }

    int CountRequests() const
    {
        const std::string log = m_server.Requests();
        int count = 0;
        for (size_t at = log.find("GET "); at != std::string::npos; at = log.find("GET ", at + 1))
            ++count;
        return count;
    }

    CHttpsTestServer m_server;
};

TEST_F(HttpWindowTest, DownloadsTheBodyWithTheProgramsHeaders)
{
    m_server.AddFile("spectrum.jdx", std::string(1234, 'a'));
    CQueuedAnswers answers;
    HttpWindow window(m_server.Url("/files/spectrum.jdx"));
    EXPECT_EQ(window.windowTitle().toStdString(), "HTTP");
    EXPECT_EQ(window.StatusText().toStdString(), "Initializing...");
    EXPECT_EQ(Download(window), 1);
    EXPECT_EQ(window.StatusText().toStdString(), "Downloading...");
    EXPECT_EQ(window.ProgressText().toStdString(), "1234bytes");
    EXPECT_EQ(window.Data().toStdString(), std::string(1234, 'a'));
    EXPECT_TRUE(answers.Asked().empty());

    const std::string requests = m_server.Requests();
    EXPECT_EQ(requests.rfind("GET /files/spectrum.jdx HTTP/1.1\n", 0), 0u) << requests;
    EXPECT_NE(requests.find("\nAccept: text/*\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("\nUser-Agent: Quorvat-Application\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("\nConnection: Keep-Alive\n"), std::string::npos) << requests;
    EXPECT_NE(requests.find("\nHost: 127.0.0.1:" + std::to_string(m_server.Port()) + "\n"),
              std::string::npos)
        << requests;
}

// A body of many parts, with and without room made for its announced
// length beforehand, arrives whole and in order.
TEST_F(HttpWindowTest, BodiesOfManyPartsArriveWhole)
{
    for (const std::size_t size : {std::size_t(1), std::size_t(70000), std::size_t(3) << 20}) {
        SCOPED_TRACE(size);
        std::string body(size, ' ');
        for (std::size_t i = 0; i < size; ++i)
            body[i] = static_cast<char>('!' + (i * 7 + i / 4093) % 90);
        m_server.AddFile("parts.txt", body);
        CQueuedAnswers answers;
        HttpWindow window(m_server.Url("/files/parts.txt"));
        EXPECT_EQ(Download(window), 1);
        EXPECT_TRUE(window.Data().toStdString() == body) << window.Data().size();
        EXPECT_TRUE(answers.Asked().empty());
    }
}

// The time-out counts silence, not the whole transfer: a server that sends
// small pieces, none of them late, for three times as long is waited for.
TEST_F(HttpWindowTest, ASteadyTransferLongerThanTheTimeOutArrivesWhole)
{
    constexpr std::chrono::milliseconds kTimeout{500};
    CQueuedAnswers answers;
    HttpWindow window(m_server.Url("/drip"));
    auto* pDownload = window.findChild<CHttpsDownload*>();
    ASSERT_NE(pDownload, nullptr);
    pDownload->SetInactivityTimeout(kTimeout);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Download(window), 1);
    EXPECT_GT(clock.elapsed(), 2 * kTimeout.count());
    std::string body;
    for (int i = 0; i < 16; ++i)
        body += std::string(50, static_cast<char>('0' + i % 10));
    EXPECT_EQ(window.Data().toStdString(), body);
    EXPECT_EQ(pDownload->Result(), CHttpsDownload::Outcome::Success);
    EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(HttpWindowTest, DataEndsAtTheFirstNul)
{
    m_server.AddFile("nul.txt", std::string("before\0after", 12));
    CQueuedAnswers answers;
    HttpWindow window(m_server.Url("/files/nul.txt"));
    EXPECT_EQ(Download(window), 1);
    EXPECT_EQ(window.Data().toStdString(), "before");
}

// Every failure ends with one box and result 0; the address's user name and
// password appear in none of them.
TEST_F(HttpWindowTest, FailuresShowOneBoxAndEndWithZero)
{
    struct CCase
    {
        const char* m_name;
        QString m_url;
        std::string m_box; // the whole text, or its start when it ends in "..."
        bool m_trusted;
        int m_requests;
    };
    const QString port = QString::number(m_server.Port());
    const CCase cases[] = {
        {"status 404", m_server.Url("/files/missing.jdx"), "Download failed: Not Found.", true, 1},
        {"plain http", "http://127.0.0.1:" + port + "/files/x",
         "Only https addresses are supported: http://127.0.0.1", true, 0},
        {"redirect to http", m_server.Url("/redirect-http"), "Download failed: ...", true, 1},
        {"over the size cap", m_server.Url("/big"), "Download failed: response larger than 64 MB.",
         true, 1},
        {"a body cut short", m_server.Url("/short"),
         "Download failed: the transfer failed after the server's answer began: ...", true, 1},
        {"a body inflating beyond reason", m_server.Url("/bomb"),
         "Download failed: the transfer failed after the server's answer began: ...", true, 1},
        {"untrusted certificate", "https://reader:secret@127.0.0.1:" + port + "/files/x",
         "Download failed: ...", false, 0},
    };
    int requestsBefore = 0;
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.m_name);
        if (!test.m_trusted)
            SetExtraCaCertificates({});
        CQueuedAnswers answers;
        answers.Queue("OK");
        HttpWindow window(test.m_url);
        EXPECT_EQ(Download(window), 0);
        EXPECT_TRUE(window.Data().isEmpty());
        ASSERT_EQ(answers.Asked().size(), 1u);
        const std::string& text = answers.Asked()[0].m_text;
        EXPECT_EQ(answers.Asked()[0].m_title, "HTTP");
        const std::string& expected = test.m_box;
        if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
            EXPECT_EQ(text.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << text;
        else
            EXPECT_EQ(text, expected);
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("reader"), std::string::npos) << text;
        const int requests = CountRequests();
        EXPECT_EQ(requests - requestsBefore, test.m_requests);
        requestsBefore = requests;
    }
}

TEST_F(HttpWindowTest, CancelDuringTheTransferEndsWithZero)
{
    CQueuedAnswers answers;
    answers.Queue("OK");
    HttpWindow window(m_server.Url("/slow"));
    auto* pDownload = window.findChild<CHttpsDownload*>();
    ASSERT_NE(pDownload, nullptr);
    QPushButton* pCancel = window.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    QObject::connect(pDownload, &CHttpsDownload::progress, pCancel, &QPushButton::click,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    EXPECT_EQ(Download(window), 0);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text, "Download aborted by user.");
    EXPECT_TRUE(window.Data().isEmpty());
}

} // namespace
