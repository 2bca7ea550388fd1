#pragma once

// The help pages in a small browser window.  Links to the product's web page
// go to the web browser program and links to local PDF files to the PDF
// viewer program; every other link is followed in the panel.
#include <QDialog>

class QPushButton;
class QTextBrowser;
class QUrl;

// The product's web page, opened outside the panel.
extern const char* const kProductWebPage;

class CHelpPanel : public QDialog
{
    Q_OBJECT

public:
    explicit CHelpPanel(QWidget* pParent);
    ~CHelpPanel() override;

    QTextBrowser* Browser() const { return m_pBrowser; }

signals:
    void hidden();
    void shown();

public slots:
    void anchorClicked(const QUrl& link);
    void backwardAvialable(bool available);
    void forwardAvialable(bool available);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void BuildForm();

    QPushButton* m_pBack = nullptr;
    QPushButton* m_pForward = nullptr;
    QPushButton* m_pHome = nullptr;
    QTextBrowser* m_pBrowser = nullptr;
};

// Starts the program detached with the one argument, never through a shell;
// writes "Problems launching <program> error=<n>" to stderr when it cannot.
bool LaunchDetached(const QString& program, const QString& argument);
