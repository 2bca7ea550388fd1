#pragma once

// The peptide builder page: one residue or a typed sequence, the
// stereoisomer, the backbone angles and the strand the add tool builds with,
// and the capping of open chain ends.  The page keeps no state of its own:
// every choice goes at once into the builder state of the fragment library,
// and the widgets show that state.
#include <QIcon>
#include <QWidget>

#include <memory>
#include <vector>

class CPeptideToggle;
class CTerminateDialog;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class CPeptideBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CPeptideBuild(QWidget* pParent = nullptr);
    ~CPeptideBuild() override;

    // True while the constructor runs: residue presses are ignored.
    bool m_constructing = true;
    QIcon* m_pIcon = nullptr;               // the current residue's picture (in m_icons), or null
    std::vector<CPeptideToggle*> m_toggles; // the 20 residues in add-operation order
    // By residue index: 0 an empty icon, 1..20 the residues.
    std::vector<std::unique_ptr<QIcon>> m_icons;
    QStackedWidget* m_pNameStack = nullptr;
    QLabel* m_pResidueName = nullptr;
    QWidget* m_pClearPage = nullptr;
    QPushButton* m_pClearButton = nullptr;
    QCheckBox* m_pSequenceCheck = nullptr;
    QRadioButton* m_pLButton = nullptr;
    QRadioButton* m_pDButton = nullptr;
    QRadioButton* m_pAlphaButton = nullptr;
    QRadioButton* m_pBetaButton = nullptr;
    QRadioButton* m_pOtherButton = nullptr;
    QStackedWidget* m_pPsiStack = nullptr;
    QLabel* m_pPsiValue = nullptr;
    QLineEdit* m_pPsiEdit = nullptr;
    QStackedWidget* m_pPhiStack = nullptr;
    QLabel* m_pPhiValue = nullptr;
    QLineEdit* m_pPhiEdit = nullptr;
    QComboBox* m_pStrandCombo = nullptr;
    QPushButton* m_pTerminateButton = nullptr;
    CTerminateDialog* m_pTerminateDialog = nullptr; // made on first use, child of the main window

public slots:
    // A residue button was pressed (in sequence mode its code is appended to
    // the sequence); without an action the buttons and the preview only
    // follow the builder state.
    void PeptideTriggered(QAction* pAction = nullptr);
    void clearSequenceClicked();
    void sequenceStateChanged(int state);
    void stereoisomerLClicked(bool checked);
    void stereoisomerDClicked(bool checked);
    void alphaHelixClicked(bool checked);
    void betaSheetClicked(bool checked);
    void otherClicked(bool checked);
    void psiEditingFinished();
    void phiEditingFinished();
    void strandActivated(int index);
    void terminateClicked();

signals:
    void iconChanged(QIcon* pIcon);
    void fragmentChanged();
    void clicked();

private:
    QWidget* CreateTopRow();
    QWidget* CreateToggleGrid();
    QFrame* CreateStereoFrame();
    QFrame* CreateStructureFrame();
    QWidget* CreateStrandRow();
    void ApplyStartState();
    void AppendCode(const QString& code);
    // A preset's angles; the value labels show.
    void SetAngles(double psi, double phi);
    void ShowAngles();
    void ShowAngleStacks(int page);
};
