#pragma once

// The preferences dialog; created by the main window on first use and kept.
#include <QDialog>

class QCheckBox;

class CPreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CPreferencesDialog(QWidget* pMainWindow);

    // Fills the dialog from the preferences; the test-mode check box is shown
    // when TestMode is on or showTestOption is set.
    void Load(bool showTestOption);
    QCheckBox* TestModeBox() const { return m_pTestMode; }

public slots:
    // Stores the dialog's values in the preferences and the settings store.
    void accept() override;

private:
    QCheckBox* m_pTestMode = nullptr;
};
