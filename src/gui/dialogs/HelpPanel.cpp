/*
 * Shows help pages in a text browser and hands certain links to outside programs. The browser
 * drives the panel: its signals enable Back and Forward, and a clicked link passes through
 * anchorClicked before the browser follows it. Links that go outside are started with
 * LaunchDetached, using the programs named in the preferences.
 */
#include "gui/dialogs/HelpPanel.h"

#include "core/storage/Preferences.h"
#include "gui/common/TextConversion.h"
#include "platform/BundlePath.h"

#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

const char* const kProductWebPage = "https://www.quorvat.invalid/";

// The argument travels as a single list element, so spaces in it do not split it. True means only
// that the program was started, not that it opened the argument.
bool LaunchDetached(const QString& program, const QString& argument)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({argument});
    if (process.startDetached())
        return true;
    std::fprintf(stderr, "Problems launching %s error=%d\n", program.toLocal8Bit().constData(),
                 static_cast<int>(process.error()));
    return false;
}

CHelpPanel::CHelpPanel(QWidget* pParent) : QDialog(pParent)
{
    BuildForm();
    connect(m_pBack, &QPushButton::clicked, m_pBrowser, &QTextBrowser::backward);
    connect(m_pForward, &QPushButton::clicked, m_pBrowser, &QTextBrowser::forward);
    connect(m_pHome, &QPushButton::clicked, m_pBrowser, &QTextBrowser::home);
    connect(m_pBrowser, &QTextBrowser::anchorClicked, this, &CHelpPanel::anchorClicked);
    connect(m_pBrowser, &QTextBrowser::backwardAvailable, this, &CHelpPanel::backwardAvialable);
    connect(m_pBrowser, &QTextBrowser::forwardAvailable, this, &CHelpPanel::forwardAvialable);
    // The home page is loaded after the connections are made, so the buttons hear of the first
    // history change. Without a bundle path the browser stays empty.
    const std::string bundle = GetBundlePath();
    if (!bundle.empty())
        m_pBrowser->setSource(QUrl(FromUtf8("file://" + bundle + "/Quorvat_Home.html")));
}

CHelpPanel::~CHelpPanel() = default;

void CHelpPanel::BuildForm()
{
    setObjectName(QStringLiteral("HelpPanel"));
    resize(595, 455);
    auto* pOuter = new QVBoxLayout(this);
    pOuter->setObjectName(QStringLiteral("vboxLayout"));
    auto* pInner = new QVBoxLayout;
    pInner->setObjectName(QStringLiteral("vboxLayout1"));
    auto* pButtons = new QHBoxLayout;
    pButtons->setObjectName(QStringLiteral("hboxLayout"));
    m_pBack = new QPushButton(tr("Back"), this);
    m_pBack->setObjectName(QStringLiteral("m_pBack"));
    m_pForward = new QPushButton(tr("Forward"), this);
    m_pForward->setObjectName(QStringLiteral("m_pForward"));
    m_pHome = new QPushButton(tr("Home"), this);
    m_pHome->setObjectName(QStringLiteral("m_pHome"));
    pButtons->addWidget(m_pBack);
    pButtons->addWidget(m_pForward);
    pButtons->addWidget(m_pHome);
    pButtons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setObjectName(QStringLiteral("m_pBrowser"));
    m_pBrowser->setMinimumSize(500, 400);
    pInner->addLayout(pButtons);
    pInner->addWidget(m_pBrowser);
    pOuter->addLayout(pInner);
    setWindowTitle(tr("Help"));
}

// The browser follows a clicked link itself unless the slot calls setSource. The two outside cases
// therefore set the current source again, and other links simply fall through.
void CHelpPanel::anchorClicked(const QUrl& link)
{
    const QString text = link.toString();
    const CPreferences& preferences = GetPreferences();
    // The whole address has to match, ignoring case; a deeper page of the same site is not sent to
    // the web browser here.
    if (text.compare(QLatin1String(kProductWebPage), Qt::CaseInsensitive) == 0) {
        // Showing the current page again keeps the panel where it was.
        m_pBrowser->setSource(m_pBrowser->source());
        LaunchDetached(FromUtf8(preferences.m_webApplication), text);
        return;
    }
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) &&
        text.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        m_pBrowser->setSource(m_pBrowser->source());
        LaunchDetached(FromUtf8(preferences.m_documentViewer), text.mid(7));
    }
}

void CHelpPanel::backwardAvialable(bool available)
{
    m_pBack->setEnabled(available);
}

void CHelpPanel::forwardAvialable(bool available)
{
    m_pForward->setEnabled(available);
}

// The signal is sent once the dialog has handled the event itself.
void CHelpPanel::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    emit shown();
}

void CHelpPanel::hideEvent(QHideEvent* pEvent)
{
    QWidget::hideEvent(pEvent);
    emit hidden();
}
