#pragma once

// The label configuration dialog of the Model menu.  The main window creates
// it on first use and keeps it; it is filled from the current document's
// focus molecule before every run.
// TODO: the label choices come with the preferences dialogs; until then the
// dialog only answers OK or Cancel.
#include <QDialog>

#include <cstdint>

class CConfigureDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CConfigureDialog(QWidget* pMainWindow);

    // Takes the focus molecule's display-model word; nothing without a
    // current document or focus molecule.
    void LoadFromDocument();
    uint64_t ModelWord() const { return m_modelWord; }

private:
    uint64_t m_modelWord = 0;
};
