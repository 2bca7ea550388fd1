#pragma once

// An output window: a tool window holding one output view of a document.
// Every Output command opens a new one; it is deleted when closed and
// remembers where it was.
#include <QDialog>

class COutputTextEdit;
class COutputView;
class CQuorDoc;

class COutputDockWindow : public QDialog
{
    Q_OBJECT

public:
    COutputDockWindow(CQuorDoc* pDoc, QWidget* pParent);
    ~COutputDockWindow() override;

    COutputView* View() const { return m_pView; }
    COutputTextEdit* TextEdit() const;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    // The stored size and place, kept on the screen; without them the size
    // that shows the text and the tool windows' own placement.
    void RestoreGeometry();

    COutputView* m_pView = nullptr;
};
