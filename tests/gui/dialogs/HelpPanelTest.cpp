#include "gui/dialogs/HelpPanel.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "core/storage/Preferences.h"
#include "gui/dialogs/AboutBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>

namespace {

// Stub "firefox" and "xpdf" first on PATH: each writes its arguments to a file.
class CHelpPanelTest : public ::testing::Test
{
protected:
    CHelpPanelTest()
        : m_support("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR),
          m_path("PATH", (m_bin.Path() + ":" + std::getenv("PATH")).c_str())
    {
        for (const char* program : {"firefox", "xpdf"}) {
            const std::string script = m_bin / program;
            WriteFileText(script, std::string("#!/bin/sh\nprintf '%s|' \"$@\" > \"") +
                                      (m_bin / program) + ".args.tmp\"\nmv \"" + (m_bin / program) +
                                      ".args.tmp\" \"" + (m_bin / program) + ".args\"\n");
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        GetPreferences().m_webApplication = "firefox";
        GetPreferences().m_documentViewer = "xpdf";
    }
    ~CHelpPanelTest() override
    {
        GetPreferences().m_webApplication.clear();
        GetPreferences().m_documentViewer.clear();
    }

    // The arguments the stub received, waiting for it a few seconds.
    std::string ArgumentsOf(const std::string& program)
    {
        const std::string file = m_bin / (program + ".args");
        for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i)
            QTest::qWait(50);
        return std::filesystem::exists(file) ? ReadFileText(file) : std::string("(not started)");
    }

    CTempDir m_bin;
    CEnvironmentGuard m_support;
    CEnvironmentGuard m_path;
};

QString Home()
{
    return QStringLiteral("file://" QUORVAT_SUPPORT_DIR "/Quorvat_Home.html");
}

} // namespace

TEST_F(CHelpPanelTest, StartsOnTheHomePageWithBackDisabled)
{
    CHelpPanel panel(nullptr);
    EXPECT_EQ(panel.Browser()->source().toString(), Home());
    EXPECT_TRUE(panel.Browser()->toPlainText().contains("Quorvat"));
    EXPECT_EQ(panel.windowTitle(), "Help");
    EXPECT_FALSE(panel.findChild<QPushButton*>("m_pBack")->isEnabled());
}

TEST_F(CHelpPanelTest, TheProductPageGoesToTheWebBrowserInAnyCase)
{
    CHelpPanel panel(nullptr);
    panel.anchorClicked(QUrl(QStringLiteral("HTTPS://WWW.QUORVAT.INVALID/")));
    EXPECT_EQ(ArgumentsOf("firefox"), "https://www.quorvat.invalid/|");
    EXPECT_EQ(panel.Browser()->source().toString(), Home());
}

TEST_F(CHelpPanelTest, ALocalPdfGoesToTheViewer)
{
    CHelpPanel panel(nullptr);
    panel.anchorClicked(QUrl(QStringLiteral("file:///Docs/Manual.PDF")));
    EXPECT_EQ(ArgumentsOf("xpdf"), "/Docs/Manual.PDF|");
    EXPECT_EQ(panel.Browser()->source().toString(), Home());
}

TEST_F(CHelpPanelTest, ALinkWithShellCharactersIsOneArgument)
{
    CHelpPanel panel(nullptr);
    panel.anchorClicked(QUrl(QStringLiteral("file:///tmp/a;touch b $(x).pdf")));
    EXPECT_EQ(ArgumentsOf("xpdf"), "/tmp/a;touch b $(x).pdf|");
}

TEST_F(CHelpPanelTest, OtherLinksAreFollowedInThePanel)
{
    CHelpPanel panel(nullptr);
    const QUrl other(QStringLiteral("file://" QUORVAT_SUPPORT_DIR "/Quorvat_Files.html"));
    panel.anchorClicked(other);
    EXPECT_EQ(panel.Browser()->source().toString(), Home());
    panel.Browser()->setSource(other);
    EXPECT_TRUE(panel.findChild<QPushButton*>("m_pBack")->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(m_bin / "firefox.args"));
}

TEST_F(CHelpPanelTest, AProgramThatCannotStartIsReportedOnStderr)
{
    GetPreferences().m_webApplication = "quorvat-no-such-browser";
    CHelpPanel panel(nullptr);
    ::testing::internal::CaptureStderr();
    panel.anchorClicked(QUrl(QStringLiteral("https://www.quorvat.invalid/")));
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.rfind("Problems launching quorvat-no-such-browser error=", 0), 0u) << error;
    EXPECT_EQ(panel.Browser()->source().toString(), Home());
}

TEST(CAboutBox, FixedSizeTitleVersionAndPicture)
{
    CAboutBox box(nullptr);
    EXPECT_EQ(box.size(), QSize(521, 298));
    EXPECT_EQ(box.minimumSize(), QSize(521, 298));
    EXPECT_EQ(box.maximumSize(), QSize(521, 298));
    EXPECT_EQ(box.windowTitle(), "About Quorvat");
    EXPECT_EQ(box.VersionText(), "0.1");
    auto* pPicture = box.findChild<QLabel*>("m_pSplashIllustrationLabel");
    ASSERT_NE(pPicture, nullptr);
    EXPECT_FALSE(pPicture->pixmap().isNull());
    box.findChild<QPushButton*>("m_pOKButton")->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
}
