#pragma once

// The program's file dialog: the directory documents of the program are
// chosen like files, "..", typed as a name, goes up one level, and an
// existing target is confirmed before a save (unless DontConfirmOverwrite is
// set: then every existing item is accepted as chosen).  In a save, a
// document folder is never entered: its name keeps the button a Save button,
// and activating it in the list chooses it.  The caller reads
// selectedFiles() after an accepted run.
#include <QFileDialog>

#include <memory>

class CQuorFileIconProvider;

class CQuorFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit CQuorFileDialog(QWidget* pParent);
    ~CQuorFileDialog() override;

public slots:
    void accept() override;

private:
    bool IsSavingOverDocument(const QString& path) const;
    void KeepSaveButton();
    void ChooseEnteredDocument(const QString& path);
    bool GoUpForDotDot();
    void AcceptOpen(const QStringList& selected);
    void AcceptSave(const QString& path);
    bool ConfirmOverwrite(const QString& path, const char* what);

    std::unique_ptr<CQuorFileIconProvider> m_pIconProvider;
};
