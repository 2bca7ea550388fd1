#pragma once

// The preferences dialog of the Preferences command, created by the main
// window on first use and kept.  Each opening (Initialize) fills a working
// copy of the preferences record, the element radii, the two database
// directory lists, the calculation hosts and the job limits; the controls
// change only that copy (the dialog-buttons style alone reaches the record at
// once); Apply and OK write back what changed, save it and tell the program;
// Cancel discards the copy.
#include "core/model/RadiusSet.h"
#include "gui/preferences/HostsPrefs.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

class CPreferencesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CPreferencesDialog(QWidget* pParent);

    // Where the number of processors comes from (tests give their own);
    // null: the machine's.  Read by the constructor.
    using ProcessorCounter = long (*)();
    static void SetProcessorCounter(ProcessorCounter counter);

    // Fills the working copy from what is stored and every page from it; the
    // "Test Mode" box shows when test mode is on or showTestMode is set.
    void Initialize(bool showTestMode);
    // Whether any part of the working copy differs from what is stored.
    bool HasChanges() const;
    bool SettingsChanged() const;
    bool DisplayDefaultsChanged() const;
    bool RadiiChanged() const;
    bool DatabasePathsChanged() const;
    bool HostsChanged() const;
    bool JobLimitsChanged() const;
    // The number of working radii that differ from the built-in ones.
    int CountUserRadii() const;

    // The working display word of new molecules and the dialog's host list.
    uint64_t WorkingDisplayWord() const { return m_showSettings; }
    const CHostsPrefs& WorkingHosts() const { return m_hosts; }

    // The widgets, for the main window's tests and the dialog's own.
    QCheckBox* TestModeCheck() const { return m_pTestModeCheck; }
    QTabWidget* Tabs() const { return m_pTabs; }
    QDialogButtonBox* ButtonBox() const { return m_pButtonBox; }
    QPushButton* ApplyButton() const;
    QWidget* HostsPage() const { return m_pHostsTab; }

public slots:
    void okClicked();
    void cancelClicked();
    // Writes back what changed; false when a save failed (the values stay in
    // the dialog, and Apply stays enabled so that it can be tried again).
    bool applyClicked();
    // Cancel, Escape and closing the window: the dialog-buttons style goes
    // back to its value at opening.
    void reject() override;

private slots:
    void testModeStateChanged(int state);
    void dialogButtonsCurrentIndexChanged(int index);
    void csdInterfaceStateChanged(int state);
    void conformerRulesCurrentIndexChanged(int index);
    void maxLigandDistanceEditingFinished();
    void polarAreaRangeEditingFinished();
    void accessibleAreaRadiusEditingFinished();
    void modelCurrentIndexChanged(int index);
    void tableItemSelectionChanged();
    void tableItemPressed(QTableWidgetItem* pItem);
    void tableItemChanged(QTableWidgetItem* pItem);
    void resetSelectedClicked();
    void resetAllClicked();
    void hostsItemSelectionChanged();
    void hostsNewClicked();
    void hostsEditClicked();
    void hostsDeleteClicked();
    void mDDItemSelectionChanged();
    void mDDAddClicked();
    void mDDRemoveSelectedClicked();
    void rDDItemSelectionChanged();
    void rDDAddClicked();
    void rDDRemoveSelectedClicked();

public:
    // Enables Apply exactly when there are changes; the radii counter and
    // Reset All follow the working radii.
    void UpdateControls();

    // One directory of a database list; an entry of the stored text that does
    // not parse is kept, marked invalid, until the user removes it.
    struct CDirectoryEntry
    {
        std::string m_path;
        bool m_invalid = false;
        bool operator==(const CDirectoryEntry& other) const
        {
            return m_path == other.m_path && m_invalid == other.m_invalid;
        }
    };
    // The widgets and working list of one database's directories.
    struct CDirectoryList
    {
        const char* m_key;     // "QCDPaths2" or "ReactionPaths2"
        const char* m_caption; // of the directory chooser
        const char* m_reloadMessage;
        std::vector<CDirectoryEntry> m_entries;
        std::string m_storedText; // what is stored, as the working list joins
        QListWidget* m_pList = nullptr;
        QPushButton* m_pAdd = nullptr;
        QPushButton* m_pRemoveSelected = nullptr;
    };
    const CDirectoryList& MolecularDirectories() const { return m_directories[0]; }
    const CDirectoryList& ReactionDirectories() const { return m_directories[1]; }

private:
    // ---- construction ----
    void BuildForm();
    QWidget* BuildSettingsPage();
    QWidget* BuildMoleculePage();
    QWidget* BuildRadiiPage();
    QWidget* BuildPathsPage();
    QWidget* BuildHostsPage();
    QWidget* BuildJobsPage();
    void ConnectSettingsPage();
    void ConnectMoleculePage();
    void SetUpRadiiTable();
    void SetUpHostsTable();
    void TrimConcurrentJobs();
    // The whole pages' size, or what the screen has room for: the pages
    // scroll, the buttons stay in view.
    void FitToScreen();

    // ---- filling ----
    void CopyStoredValues();
    void ReadDirectoryList(CDirectoryList& list);
    static void CopyHosts(const CHostsPrefs& from, CHostsPrefs& to);
    void FillSettingsPage();
    void FillJobsPage();
    void FillMoleculePage();
    void FillAtomLabelling();
    void FillRadiiTable();
    void FillPathLists();
    void FillHostsTable();

    // ---- applying ----
    void ApplySettings(bool& recordChanged, bool& csdChanged);
    [[nodiscard]] bool ApplyRadii();
    [[nodiscard]] bool ApplyDirectoryList(CDirectoryList& list);
    void ApplyJobLimits();

    // ---- pages ----
    void SetFlag(int32_t& field, int state);
    void EditNumber(QLineEdit* pEdit, double& field, double low, double high, bool mirror);
    void SetDisplayBit(uint64_t bit, int state);
    void ChooseAtomLabel(uint64_t bit, bool checked);
    void TestModeSwitchedOff();
    void SetRadiusText(QTableWidgetItem* pItem, int atomicNumber);
    void AddDirectory(CDirectoryList& list);
    void RemoveSelectedDirectories(CDirectoryList& list);
    void DirectorySelectionChanged(CDirectoryList& list);
    void InsertHostRow(int row, const CHostPrefs& host, const QString& shownProtocol);
    void SetHostRow(int row, const CHostPrefs& host, const QString& shownProtocol);

    // ---- form ----
    QCheckBox* m_pTestModeCheck = nullptr;
    QTabWidget* m_pTabs = nullptr;
    QWidget* m_pSettingsTab = nullptr;
    QWidget* m_pMoleculeTab = nullptr;
    QWidget* m_pVWDRadiiTab = nullptr;
    QWidget* m_pPathsTab = nullptr;
    QWidget* m_pHostsTab = nullptr;
    QWidget* m_pJobsTab = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;

    // Settings page.
    QComboBox* m_pStylesViewCombo = nullptr;
    QComboBox* m_pStylesToolbarCombo = nullptr;
    QComboBox* m_pStylesStereoCombo = nullptr;
    QComboBox* m_pStylesGlobalRotateCombo = nullptr;
    QComboBox* m_pStylesDialogButtonsCombo = nullptr;
    QSlider* m_pAnimationSpeedSlider = nullptr;
    QCheckBox* m_pElementOverlayCheck = nullptr;
    QCheckBox* m_pFastRotateCheck = nullptr;
    QCheckBox* m_pSplitTubesCheck = nullptr;
    QCheckBox* m_pCSDInterfaceCheck = nullptr;
    QCheckBox* m_pPDBWaterFilterCheck = nullptr;
    QCheckBox* m_pAutoGenGraphicsCheck = nullptr;
    QCheckBox* m_pClassicBuilderCheck = nullptr;
    QCheckBox* m_pUseFoldersCheck = nullptr;
    QCheckBox* m_pKeepVerboseCheck = nullptr;
    QLabel* m_pConformerRulesLabel = nullptr;
    QComboBox* m_pConformerRulesCombo = nullptr;
    QLabel* m_pPHLabel = nullptr;
    QComboBox* m_pPHCombo = nullptr;
    QLabel* m_pMaxLigandDistanceLabel = nullptr;
    QLineEdit* m_pMaxLigandDistanceLineEdit = nullptr;
    QLabel* m_pPolarAreaRangeLabel = nullptr;
    QLineEdit* m_pPolarAreaRangeLineEdit = nullptr;
    QLabel* m_pAccessibleAreaRadiusLabel = nullptr;
    QLineEdit* m_pAccessibleAreaRadiusLineEdit = nullptr;

    // Molecule page: the model combo, then one control per display bit.
    QComboBox* m_pModelCombo = nullptr;
    struct CBitControl
    {
        const char* m_objectName;
        const char* m_text;
        uint64_t m_bit;
        QAbstractButton* m_pButton = nullptr;
        QStackedWidget* m_pStack = nullptr; // test-only controls
    };
    std::vector<CBitControl> m_showChecks;
    std::vector<CBitControl> m_atomLabelRadios;
    std::vector<CBitControl> m_labelChecks;

    // Radii page.
    QTableWidget* m_pVDWTable = nullptr;
    QLabel* m_pUserDefinedLabel = nullptr;
    QPushButton* m_pResetSelectedButton = nullptr;
    QPushButton* m_pResetAllButton = nullptr;

    // Hosts page.
    QTableWidget* m_pHostsTable = nullptr;
    QPushButton* m_pHostsNewButton = nullptr;
    QPushButton* m_pHostsEditButton = nullptr;
    QPushButton* m_pHostsDeleteButton = nullptr;

    // Jobs page.
    QComboBox* m_pConcurrentJobsCombo = nullptr;
    QComboBox* m_pMemoryPerJobCombo = nullptr;
    QComboBox* m_pScratchSpacePerJobCombo = nullptr;

    // ---- the working copy ----
    int32_t m_testMode = 0;
    int32_t m_view = 0;
    int32_t m_centering = 0;
    int32_t m_toolbarStyle = 0;
    int32_t m_stereo = 0;
    int32_t m_dialogButtons = 0;
    int32_t m_dialogButtonsAtOpening = 0;
    int32_t m_elementOverlay = 0;
    int32_t m_fastRotate = 0;
    int32_t m_splitTubes = 0;
    uint32_t m_csdOptions = 0;
    int32_t m_pdbWaterFilter = 0;
    int32_t m_autoGraphics = 0;
    int32_t m_classicBuilder = 0;
    int32_t m_useFolders = 0;
    int32_t m_keepVerbose = 0;
    int32_t m_animationSpeed = 1;
    int32_t m_conformerRule = 2;
    double m_maxLigandDist = 0.0;
    double m_polarLimit = 0.0;
    double m_exposedRadius = 0.0;
    uint64_t m_showSettings = 0;
    std::array<double, kRadiusCount> m_radii{};
    std::array<CDirectoryList, 2> m_directories;
    CHostsPrefs m_hosts;
    int32_t m_concurrentJobs = 1;
    int m_memoryIndex = 0;
    int m_diskIndex = 0;

    // Saves that failed at the last Apply and are tried again by the next.
    bool m_preferencesSavePending = false;
    bool m_radiiSavePending = false;
    bool m_hostsSavePending = false;
};
