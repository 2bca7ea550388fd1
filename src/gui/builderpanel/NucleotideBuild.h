#pragma once

// The nucleotide builder page: the base or the base sequence, the strand
// type and the helix form the add tool builds with.  The page keeps no
// state of its own: every choice goes at once into the builder state of the
// fragment library, and the widgets show that state.
#include <QIcon>
#include <QWidget>

#include <memory>
#include <vector>

class CNucleotideToggle;
class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

class CNucleotideBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CNucleotideBuild(QWidget* pParent = nullptr);
    ~CNucleotideBuild() override;

    // True while the constructor runs: base presses are ignored.
    bool m_updating = true;
    QIcon* m_pIcon = nullptr; // the current base's picture (in m_icons), or null
    QStackedWidget* m_pNameStack = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QWidget* m_pClearRow = nullptr;
    QPushButton* m_pClearButton = nullptr;
    QCheckBox* m_pSequenceBox = nullptr;
    std::vector<CNucleotideToggle*> m_dnaToggles; // A, G, T, C
    std::vector<CNucleotideToggle*> m_rnaToggles; // A, G, U, C
    // By base code: 0 an empty icon, 1..5 the bases.
    std::vector<std::unique_ptr<QIcon>> m_icons;
    QComboBox* m_pStrandCombo = nullptr;
    QGroupBox* m_pHelixBox = nullptr;
    QRadioButton* m_pHelixA = nullptr;
    QRadioButton* m_pHelixB = nullptr;
    QRadioButton* m_pHelixOther = nullptr;
    QLabel* m_pRiseCaption = nullptr;
    QStackedWidget* m_pRiseStack = nullptr;
    QLabel* m_pRiseLabel = nullptr;
    QLineEdit* m_pRiseEdit = nullptr;
    QLabel* m_pTwistCaption = nullptr;
    QStackedWidget* m_pTwistStack = nullptr;
    QLabel* m_pTwistLabel = nullptr;
    QLineEdit* m_pTwistEdit = nullptr;
    QStackedWidget* m_pToggleStack = nullptr;
    QWidget* m_pDnaPage = nullptr;
    QGridLayout* m_pDnaGrid = nullptr;
    QWidget* m_pRnaPage = nullptr;
    QGridLayout* m_pRnaGrid = nullptr;
    QVBoxLayout* m_pMainLayout = nullptr;

public slots:
    // A base button was pressed (in sequence mode its letter is appended to
    // the sequence); without an action the buttons and the preview only
    // follow the builder state.
    void NucleotideTriggered(QAction* pAction = nullptr);
    void clearSequenceClicked();
    void sequenceStateChanged(int state);
    void strandTypeActivated(int index);
    void aHelixClicked(bool checked);
    void bHelixClicked(bool checked);
    void otherHelixClicked(bool checked);
    void riseEditingFinished();
    void twistEditingFinished();

signals:
    void iconChanged(QIcon* pIcon);
    void fragmentChanged();
    void clicked();

private:
    void CreateTopRow(QWidget*& pRow);
    void CreateToggles();
    QWidget* CreateTogglePage(const std::vector<CNucleotideToggle*>& toggles, QGridLayout*& pGrid);
    QGroupBox* CreateHelixBox();
    void ApplyStartState();
    // The buttons of the current strand family.
    const std::vector<CNucleotideToggle*>& CurrentToggles() const;
    void AppendLetter(const QString& letter);
    // Sets the helix form with its rise and twist; "Other" shows the fields.
    void SetHelix(int helix, double rise, double twist);
    void ShowRiseAndTwist();
};
