#pragma once

// An output window: the focus molecule's output text of a document, taken
// when the window is made.  Every Output command opens a new one; deleted
// when closed.
#include <QDockWidget>

class COutputTextEdit;
class CQuorDoc;

class COutputDockWindow : public QDockWidget
{
    Q_OBJECT

public:
    COutputDockWindow(const CQuorDoc& document, QWidget* pMainWindow);

    COutputTextEdit* TextEdit() const { return m_pText; }

private:
    COutputTextEdit* m_pText = nullptr;
};
