#pragma once

// What a calculation would be given, read-only: the model state and the
// command list the calculation library makes of it.
#include <QDialog>

#include <string>

class QTextEdit;

class CCalculationsPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CCalculationsPreviewDialog(QWidget* pParent = nullptr);

    void SetModelState(const std::string& text);
    void SetCommandList(const std::string& text);
    std::string ModelState() const;
    std::string CommandList() const;
    QTextEdit* ModelStateEditor() const { return m_pModelState; }
    QTextEdit* CommandListEditor() const { return m_pCommandList; }

public slots:
    void okClicked();

private:
    QTextEdit* m_pModelState = nullptr;
    QTextEdit* m_pCommandList = nullptr;
};
