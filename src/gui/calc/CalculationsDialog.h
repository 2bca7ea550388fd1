#pragma once

// The calculations dialog: the task, method, starting point, conditions,
// spectra, charge, printed results, free options, conformer limits and
// similarity libraries of the current document's calculation, turned into the
// keyword line and stored on the molecules.  Loaded from the focus molecule
// before each run (Initialize); it ends with 0 (Cancel), 1 (OK) or 2
// (Submit).  Built in code; kept by the main window.
#include "gui/common/CalcParser.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CChargeSpinBox;
class CMolecule;
class CLabelStack;
class CMultiplicitySpinBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class CCalculationsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kSubmitResult = 2;

    explicit CCalculationsDialog(QWidget* pMainWindow);
    ~CCalculationsDialog() override;

    // With load: reads the current document's focus molecule (nothing more
    // without one); then refreshes every control from the description.
    void Initialize(bool load);
    // Initialize with load, before every run.
    void Load() { Initialize(true); }
    // Stores the edited description on the document (every molecule under
    // Global Calculations, else the focus molecule).
    void Apply();
    // What differs from the loaded description, as the molecule's change word.
    uint64_t ChangeFlags() const;

    // The method family by which the theory and level lists go: the
    // calculation library's, with Hartree-Fock known without the library.
    static int MethodFamilyOf(const std::string& theory);

    // The description being edited and the one loaded.
    CCalcParser& Edited() { return m_calc; }
    const CCalcParser& Loaded() const { return m_origCalc; }
    QPushButton* SubmitButton() const { return m_pSubmitButton; }
    QPushButton* OkButton() const { return m_pOKButton; }
    // Never shown: no page holds them.
    QCheckBox* UVvisCheck() const { return m_pUVvisCheck.get(); }
    QCheckBox* NMRCheck() const { return m_pNMRCheck.get(); }

public slots:
    void taskActivated(int index);
    void stateActivated(int index);
    void theoryActivated(int index);
    void theoryModifierActivated(int index);
    void levelActivated(int index);
    void sourceActivated(int index);
    void preLevelActivated(int index);
    void dualBasisStateChanged(int state);
    void ircStateChanged(int state);
    void densityStateChanged(int state);
    void pseudopotentialStateChanged(int state);
    void chargeValueChanged(int value);
    void multiplicityValueChanged(int value);
    void conformersExaminedStateChanged(int state);
    void conformersExaminedTextChanged(const QString& text);
    void conformersKeptStateChanged(int state);
    void conformersKeptTextChanged(const QString& text);
    void librariesListItemSelectionChanged();
    void addLibrariesClicked();
    void removeSelectedClicked();
    void genConformersStateChanged(int state);
    void minScoreEditingFinished();
    void maxMatchesEditingFinished();
    void useActivated(int index);
    void constraintsStateChanged(int state);
    void frozenAtomsStateChanged(int state);
    void symmetryStateChanged(int state);
    void uvvisStateChanged(int state);
    void irStateChanged(int state);
    void nmrStateChanged(int state);
    void orbitalsEnergiesStateChanged(int state);
    void thermodymanicsStateChanged(int state);
    void vibrationalModesStateChanged(int state);
    void atomicChargesStateChanged(int state);
    void optionsEditingFinished();
    void convergeStateChanged(int state);
    void optionsClicked();
    void previewClicked();
    void okClicked();
    void cancelClicked();
    void submitClicked();

private:
    // ---- construction ----
    QWidget* BuildCalculateRow();
    QWidget* BuildMethodColumn();
    QWidget* BuildMethodOptionsColumn();
    QWidget* BuildCalculationPage();
    QWidget* BuildStartFromRow();
    QWidget* BuildMaximumRow();
    QWidget* BuildSubjectToRow();
    QWidget* BuildComputeRow();
    QWidget* BuildChargeBox();
    QWidget* BuildPrintRow();
    QWidget* BuildSimilarityPage();
    QWidget* BuildMatchFrame();
    QWidget* BuildOptionsRow();
    QHBoxLayout* BuildButtonRow();
    CLabelStack* NewCaption(int index, QWidget* pParent = nullptr);
    QPushButton* NewButton(const char* text);
    void FillVocabularies();
    void ConnectSignals();

    // ---- the refresh cascade ----
    bool LoadFromDocument();
    void UpdateTask();
    void UpdateState(bool keep);
    void UpdateTheory(bool keep);
    void UpdateTheoryModifier(bool keep);
    void UpdateLevel(bool keep);
    void ResetLevelOptions();
    void UpdateOptionRows(bool keep);
    void UpdateSource(bool keep);
    void UpdatePreLevel(bool keep);
    void UpdateConformerLimits();
    void FillPreLevelList();
    void UpdateTestLabel();
    void FillTheoryList(bool keep);
    void FillLevelList(int family, bool keep);

    // ---- option rows ----
    bool IsSimilarityTask() const;
    void UpdateSubjectToRow();
    void UpdateComputeRow();
    void UpdateChargeRow();
    void UpdatePrintRow();

    // ---- similarity page ----
    void UpdateSimilarityPage();
    void FillLibrariesList();
    void UpdateSimilarityFields();
    void AddLibraries(const QStringList& names);
    // The preview's keyword sections of the calculation input.
    std::string PreviewModelState() const;

    // ---- options text ----
    void NormalizeOptions();
    // Whether the engines can run the edited description; otherwise shows
    // the reason and answers false.
    bool CanSubmit();
    // The molecules a submission computes with this description: every one
    // under Global Calculations, else the focus molecule.
    std::vector<const CMolecule*> SubmittedMolecules() const;
    std::string HessOptions() const;

    CCalcParser m_calc;
    CCalcParser m_origCalc;
    int m_readOnly = 0;
    std::string m_isotopes;
    std::string m_initialKeywords;
    std::string m_propKeywords;
    std::string m_formula;
    std::string m_hessOptions;
    QLabel* m_pTestLabel = nullptr;
    std::vector<std::string> m_rowCaptions;

    // Calculate row
    CLabelStack* m_pCalculateCaption = nullptr;
    QFrame* m_pCalculateFrame = nullptr;
    QComboBox* m_pTaskCombo = nullptr;
    QWidget* m_pStateBox = nullptr;
    QLabel* m_pAtLabel = nullptr;
    QComboBox* m_pStateCombo = nullptr;
    QLabel* m_pStateLabel = nullptr;
    QStackedWidget* m_pTheoryStack = nullptr;
    QWidget* m_pTheoryPage = nullptr;
    QLabel* m_pWithLabel = nullptr;
    QComboBox* m_pTheoryCombo = nullptr;
    QComboBox* m_pTheoryModifierCombo = nullptr;
    QComboBox* m_pLevelCombo = nullptr;
    QWidget* m_pTheoryEmptyPage = nullptr;
    QStackedWidget* m_pDualBasisStack = nullptr;
    QCheckBox* m_pDualBasisCheck = nullptr;
    QCheckBox* m_pIRCCheck = nullptr;
    QWidget* m_pDualBasisEmptyPage = nullptr;
    QStackedWidget* m_pDensityStack = nullptr;
    QCheckBox* m_pDensityCheck = nullptr;
    QWidget* m_pDensityEmptyPage = nullptr;
    QStackedWidget* m_pPseudopotentialStack = nullptr;
    QCheckBox* m_pPseudopotentialCheck = nullptr;
    QWidget* m_pPseudopotentialEmptyPage = nullptr;

    // Start From and Maximum rows
    QStackedWidget* m_pStartFromStack = nullptr;
    QWidget* m_pStartFromRow = nullptr;
    CLabelStack* m_pStartFromCaption = nullptr;
    QFrame* m_pStartFromFrame = nullptr;
    QComboBox* m_pSourceCombo = nullptr;
    QLabel* m_pAndLabel = nullptr;
    QComboBox* m_pPreLevelCombo = nullptr;
    QLabel* m_pGeometryLabel = nullptr;
    QWidget* m_pStartFromEmptyPage = nullptr;
    QWidget* m_pMaximumRow = nullptr;
    CLabelStack* m_pMaximumCaption = nullptr;
    QFrame* m_pMaximumFrame = nullptr;
    QFrame* m_pConformersExaminedFrame = nullptr;
    QCheckBox* m_pConformersExaminedCheck = nullptr;
    QLineEdit* m_pConformersExaminedEdit = nullptr;
    QFrame* m_pConformersKeptFrame = nullptr;
    QCheckBox* m_pConformersKeptCheck = nullptr;
    QLineEdit* m_pConformersKeptEdit = nullptr;

    // Subject To row
    QStackedWidget* m_pSubjectToStack = nullptr;
    QWidget* m_pSubjectToRow = nullptr;
    CLabelStack* m_pSubjectToCaption = nullptr;
    QFrame* m_pSubjectToFrame = nullptr;
    QCheckBox* m_pConstraintsCheck = nullptr;
    QCheckBox* m_pFrozenAtomsCheck = nullptr;
    QCheckBox* m_pSymmetryCheck = nullptr;
    QWidget* m_pSubjectToEmptyPage = nullptr;

    // Compute row; UV/vis and NMR belong to no page and are owned here.
    QStackedWidget* m_pComputeStack = nullptr;
    QWidget* m_pComputeRow = nullptr;
    CLabelStack* m_pComputeCaption = nullptr;
    QFrame* m_pComputeFrame = nullptr;
    std::unique_ptr<QCheckBox> m_pUVvisCheck;
    QCheckBox* m_pIRCheck = nullptr;
    std::unique_ptr<QCheckBox> m_pNMRCheck;
    QWidget* m_pComputeEmptyPage = nullptr;

    // Charge box
    QStackedWidget* m_pChargeStack = nullptr;
    QFrame* m_pChargeFrame = nullptr;
    QLabel* m_pTotalChargeLabel = nullptr;
    CChargeSpinBox* m_pChargeSpin = nullptr;
    QLabel* m_pMultiplicityLabel = nullptr;
    CMultiplicitySpinBox* m_pMultiplicitySpin = nullptr;
    QWidget* m_pChargeEmptyPage = nullptr;

    // Print row
    QStackedWidget* m_pPrintStack = nullptr;
    QWidget* m_pPrintRow = nullptr;
    CLabelStack* m_pPrintCaption = nullptr;
    QFrame* m_pPrintFrame = nullptr;
    QCheckBox* m_pOrbitalsEnergiesCheck = nullptr;
    QCheckBox* m_pThermodynamicsCheck = nullptr;
    QCheckBox* m_pVibrationalModesCheck = nullptr;
    QCheckBox* m_pAtomicChargesCheck = nullptr;
    QWidget* m_pPrintEmptyPage = nullptr;

    // Page stack and similarity page
    QStackedWidget* m_pSimilarityStack = nullptr;
    QWidget* m_pSimilarityPage = nullptr;
    CLabelStack* m_pSimilarityCaption = nullptr;
    QFrame* m_pSimilarityFrame = nullptr;
    QGroupBox* m_pLibrariesGroup = nullptr;
    QListWidget* m_pLibrariesList = nullptr;
    QPushButton* m_pAddLibraryButton = nullptr;
    QPushButton* m_pRemoveSelectedButton = nullptr;
    QFrame* m_pMatchFrame = nullptr;
    QVBoxLayout* m_pMatchLayout = nullptr;
    QCheckBox* m_pGenConformersCheck = nullptr;
    QLabel* m_pMinScoreLabel = nullptr;
    QLineEdit* m_pMinScoreEdit = nullptr;
    QLabel* m_pMaxMatchesLabel = nullptr;
    QLineEdit* m_pMaxMatchesEdit = nullptr;
    QLabel* m_pUseLabel = nullptr;
    QComboBox* m_pUseCombo = nullptr;
    QWidget* m_pCalculationPage = nullptr;

    // Options row and buttons
    CLabelStack* m_pOptionsCaption = nullptr;
    QFrame* m_pOptionsFrame = nullptr;
    QLineEdit* m_pOptionsEdit = nullptr;
    QCheckBox* m_pConvergeCheck = nullptr;
    QPushButton* m_pOptionsButton = nullptr;
    QPushButton* m_pPreviewButton = nullptr;
    QCheckBox* m_pGlobalCalculationsCheck = nullptr;
    QPushButton* m_pOKButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    QPushButton* m_pSubmitButton = nullptr;
};
