#pragma once

// The host editor of the preferences' hosts page: one host name, typed or
// chosen, and the protocol it implies ("<local>" for localhost in any case,
// "ssh/scp" for any other machine).
#include <QDialog>

#include <string>

class QComboBox;
class QDialogButtonBox;
class QLabel;

class CNewEditHostDialog : public QDialog
{
    Q_OBJECT

public:
    // Starts on hostText (an empty field when it is empty).
    CNewEditHostDialog(QWidget* pParent, const QString& hostText);

    // Valid once the dialog was accepted: the name as typed, blanks kept, and
    // "<local>" or "ssh/scp".
    const std::string& HostText() const { return m_hostText; }
    const std::string& Protocol() const { return m_protocol; }

    QComboBox* HostCombo() const { return m_pHostCombo; }
    QLabel* ProtocolLabel() const { return m_pProtocolStatic; }
    QDialogButtonBox* ButtonBox() const { return m_pButtonBox; }

private slots:
    void hostEditTextChanged(const QString& text);

private:
    void BuildForm();

    QLabel* m_pHostLabel = nullptr;
    QLabel* m_pProtocolLabel = nullptr;
    QComboBox* m_pHostCombo = nullptr;
    QLabel* m_pProtocolStatic = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;
    std::string m_hostText;
    std::string m_protocol;
};
