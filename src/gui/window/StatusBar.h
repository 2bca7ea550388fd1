#pragma once

// The main window's status bar: the focus molecule's status message, its
// database name, tautomer and symmetry fields, and the button of the
// standard-names popup.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStatusBar>

#include <string>

class CIndexEntry;
class CMolecule;
class CStandardNamesDialog;
class QAction;
class QLabel;
class QShowEvent;
class QToolButton;

// Where the popup of the given size goes above a button whose top-left corner
// is at buttonTopLeft (screen coordinates): its bottom edge on the button's
// top, shifted left so that it ends at the right edge of the screen.
QPoint NamesPopupPosition(const QPoint& buttonTopLeft, const QSize& popupSize,
                          const QRect& screenGeometry);

class CStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit CStatusBar(QWidget* pMainWindow);

    // Texts are UTF-8.
    void SetMessage(const std::string& text);
    void SetName(const std::string& text);
    void SetTautomer(const std::string& text);
    void SetSymmetry(const std::string& text);
    // The focus molecule and its entry of the molecular index for the
    // standard-names popup; either may be null.
    void SetNamesEntry(const CMolecule* pMolecule, const CIndexEntry* pEntry);
    void PlaceNamesPopup();

    QString MessageText() const;
    QString NameText() const;
    QString TautomerText() const;
    QString SymmetryText() const;
    QToolButton* NamesButton() const { return m_pNamesButton; }
    CStandardNamesDialog* NamesPopup() const { return m_pNamesPopup; }
    QAction* NamesAction() const { return m_pNamesAction; }

public slots:
    void triggeredStandardButton(QAction* pAction);
    void mainGeometryChanged();

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    QLabel* m_pMessageLabel = nullptr;
    QAction* m_pNamesAction = nullptr;
    QToolButton* m_pNamesButton = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QLabel* m_pTautomerLabel = nullptr;
    QLabel* m_pSymmetryLabel = nullptr;
    CStandardNamesDialog* m_pNamesPopup = nullptr;
};
