#pragma once

// The texts a document's focus molecule got from its jobs (output, verbose
// output, crystallographic data, job log and, in test mode, the archives and
// the error log), one at a time in a read-only text view.  A followed output
// file is checked every 7 s and only its new tail is read and appended.
#include "gui/document/OutputBrowserLink.h"

#include <QWidget>

#include <cstdint>

class COutputTextEdit;
class CQuorDoc;
class CTextBlock;
class QComboBox;
class QTimer;

class COutputBrowser : public QWidget, public COutputBrowserLink
{
    Q_OBJECT

public:
    explicit COutputBrowser(CQuorDoc* pDoc);
    ~COutputBrowser() override;

    void ShowText(bool force) override;
    void DocumentClosed() override;
    // Puts the text into the view: the part from the shown length on is
    // appended when the text grew, otherwise the view is replaced.  A null
    // text shows the no-output message.
    void SetTheText(const char* text, int64_t length);
    bool HasSelection() const;
    void Copy();

    CQuorDoc* Document() const { return m_pDoc; }
    COutputTextEdit* TextEdit() const { return m_pTextEdit; }
    QComboBox* Combo() const { return m_pCombo; }

public slots:
    void comboIndexChanged(int index);
    void CheckForNewOutput();
    void OutputBrowserSliderStart();
    void OutputBrowserSliderStop();
    void OutputBrowserRangeChanged(int minimum, int maximum);

protected:
    CQuorDoc* m_pDoc = nullptr;

private:
    // The followed block of the chosen entry; null when none is followed.
    CTextBlock* FollowedBlock() const;
    void AppendTail(CTextBlock& block, int64_t size);
    void ReloadWhole(CTextBlock& block, int64_t size);
    void InsertAtEnd(const QString& tail);
    int RememberScroll();
    void RestoreScroll(int oldValue, int oldMaximum);

    QComboBox* m_pCombo = nullptr;
    COutputTextEdit* m_pTextEdit = nullptr;
    QTimer* m_pTimer = nullptr;
    bool m_sliderDown = false;
    int64_t m_shownLength = -1;
};
