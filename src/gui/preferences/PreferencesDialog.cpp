/*
 * Runs the preferences dialog on working copies of the stored values. The constructor builds and
 * connects the pages; Initialize must follow, as it copies the record into the members and fills
 * the widgets from them. Slots write the members and end in UpdateControls, which compares them
 * with the record to decide whether Apply is enabled. applyClicked writes the changed groups back
 * and saves them, and a pending flag remembers a save that failed so that it can be tried again.
 * The button style is the exception: it goes into the record when chosen, and reject takes it
 * back.
 */
#include "gui/preferences/PreferencesDialog.h"

#include "core/storage/Preferences.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/DocumentWindow.h"
#include "gui/preferences/HostsIO.h"
#include "gui/preferences/ProgramSettings.h"
#include "platform/MachineResources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// When set, it is called in place of ProcessorCount(). TrimConcurrentJobs reads it during
// construction, so a change has no effect on a dialog that already exists.
CPreferencesDialog::ProcessorCounter g_processorCounter = nullptr;

// Memory per job: the combo's items and the megabytes each stores.
constexpr std::array<uint32_t, 7> kMemoryMB = {256, 384, 512, 768, 1024, 1280, 1536};
// Row i must describe kMemoryMB[i]: the combo is filled from these texts, and its row number is
// then used to index the amounts. "1.25 GB" in row 5 stands for 1280.
const char* const kMemoryTexts[] = {"256 MB",  "384 MB",  "512 MB", "768 MB",
                                    "1.00 GB", "1.25 GB", "1.50 GB"};
// Scratch space per job: the combo's items and the gigabytes each stores.
constexpr std::array<int32_t, 4> kDiskGB = {2, 5, 10, 20};
// Paired row by row with kDiskGB in the same way, so both tables have to be changed together.
const char* const kDiskTexts[] = {"2 GB", "5 GB", "10 GB", "20 GB"};

// The row of a stored value: the first whose amount is not below it.
int MemoryIndex(uint32_t megabytes)
{
    // The loop leaves out the last row, which therefore takes whatever is larger than the others:
    // 600 gives row 3 (768 MB), 0 gives row 0 and 4000 gives row 6 (1536 MB).
    for (int i = 0; i + 1 < static_cast<int>(kMemoryMB.size()); ++i)
        if (megabytes <= kMemoryMB[static_cast<size_t>(i)])
            return i;
    return static_cast<int>(kMemoryMB.size()) - 1;
}

int DiskIndex(int32_t gigabytes)
{
    // Works as MemoryIndex does: 7 gives row 2 (10 GB), and 50 gives row 3 (20 GB).
    for (int i = 0; i + 1 < static_cast<int>(kDiskGB.size()); ++i)
        if (gigabytes <= kDiskGB[static_cast<size_t>(i)])
            return i;
    return static_cast<int>(kDiskGB.size()) - 1;
}

// An index outside a table stores its last row.
template <typename T, size_t N> T TableValue(const std::array<T, N>& table, int index)
{
    // A combo without a selection reports row -1, which must not reach the array as a huge size_t.
    // For the memory table, -1 gives 1536.
    return index >= 0 && index < static_cast<int>(N) ? table[static_cast<size_t>(index)]
                                                     : table.back();
}

// Equal, and neither of them NaN.
bool SameDouble(double a, double b)
{
    // The comparison is exact on purpose of detecting edits: a value copied from the record stays
    // equal to it until a slot stores another one.
    return a == b;
}

QString TwoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

void SetComboIndex(QComboBox* pCombo, int index)
{
    // Filling must not look like a choice by the user. Without the blocker the combo's slot would
    // write its member back and, for the button style, the record as well. An index outside the
    // items leaves the combo without a selection.
    const QSignalBlocker blocker(pCombo);
    pCombo->setCurrentIndex(index);
}

void SetChecked(QAbstractButton* pButton, bool checked)
{
    // Blocked for the same reason as in SetComboIndex. For the CSD check box the slot would also
    // clear a second option bit while the page is merely being filled.
    const QSignalBlocker blocker(pButton);
    pButton->setChecked(checked);
}

QComboBox* NewCombo(QWidget* pParent, const char* objectName, const QStringList& items)
{
    auto* pCombo = new QComboBox(pParent);
    pCombo->setObjectName(objectName);
    pCombo->addItems(items);
    return pCombo;
}

QCheckBox* NewCheck(QWidget* pParent, const char* objectName, const QString& text)
{
    auto* pCheck = new QCheckBox(text, pParent);
    pCheck->setObjectName(objectName);
    return pCheck;
}

QLabel* NewLabel(QWidget* pParent, const char* objectName, const QString& text)
{
    auto* pLabel = new QLabel(text, pParent);
    pLabel->setObjectName(objectName);
    return pLabel;
}

// A page in a scroll area that asks for the page's whole size (and room for
// its scroll bar), so that the dialog opens without scrolling where the
// screen has the room, and fits a smaller screen by scrolling its pages
// while its buttons stay in view.
class CPageScrollArea : public QScrollArea
{
public:
    explicit CPageScrollArea(QWidget* pPage)
    {
        // The page must have its object name before it is wrapped: "m_pJobsTab" gives
        // "m_pJobsTabScroll".
        setObjectName(pPage->objectName() + "Scroll");
        setFrameShape(QFrame::NoFrame);
        // Lets the page grow with the dialog; otherwise it would stay at its own size inside a
        // larger area.
        setWidgetResizable(true);
        setWidget(pPage);
    }
    QSize sizeHint() const override
    {
        // QScrollArea caps its own hint at a multiple of the font height, which would make tall
        // pages scroll even on a large screen. The bar's width is added so that a vertical bar
        // does not cover the page and call for a horizontal one.
        return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
};

// Room left on the screen for the window's title bar and frame.
constexpr int kWindowFrameAllowance = 48;

} // namespace

// Takes effect for dialogs created afterwards; a null counter brings ProcessorCount() back.
void CPreferencesDialog::SetProcessorCounter(ProcessorCounter counter)
{
    g_processorCounter = counter;
}

CPreferencesDialog::CPreferencesDialog(QWidget* pParent) : QDialog(pParent)
{
    m_directories[0] = {"QCDPaths2",
                        "Browse for Molecular Database Directory",
                        "QCD database reload has started.",
                        {},
                        {}};
    m_directories[1] = {"ReactionPaths2",
                        "Browse for Reaction Database Directory",
                        "Reaction database reload has started.",
                        {},
                        {}};
    // All widgets must exist before the connections and table set-up below, which dereference
    // them. No stored value is shown yet; that is left to Initialize.
    BuildForm();
    if (QPushButton* pOk = m_pButtonBox->button(QDialogButtonBox::Ok))
        connect(pOk, &QPushButton::clicked, this, &CPreferencesDialog::okClicked);
    if (QPushButton* pCancel = m_pButtonBox->button(QDialogButtonBox::Cancel))
        connect(pCancel, &QPushButton::clicked, this, &CPreferencesDialog::cancelClicked);
    if (QPushButton* pApply = m_pButtonBox->button(QDialogButtonBox::Apply))
        connect(pApply, &QPushButton::clicked, this, &CPreferencesDialog::applyClicked);
    connect(m_pTestModeCheck, &QCheckBox::stateChanged, this,
            &CPreferencesDialog::testModeStateChanged);
    ConnectSettingsPage();
    ConnectMoleculePage();
    SetUpRadiiTable();
    SetUpHostsTable();
    m_pTabs->setCurrentIndex(0);
    // The combo must already hold its eight items, since rows can only be taken away here.
    TrimConcurrentJobs();
    setWindowTitle(tr("Preferences"));
    // Comes last so that the size hint covers the finished pages.
    FitToScreen();
}

void CPreferencesDialog::FitToScreen()
{
    QSize size = sizeHint();
    if (const QScreen* pScreen = screen()) {
        const QSize available = pScreen->availableGeometry().size();
        // Each dimension is limited separately: a hint of 1200 x 1000 with 1366 x 768 available is
        // bounded by 1318 x 720 and becomes 1200 x 720. The pages then scroll vertically. With no
        // screen known the hint is used as it is.
        size = size.boundedTo(available - QSize(kWindowFrameAllowance, kWindowFrameAllowance));
    }
    resize(size);
}

void CPreferencesDialog::BuildForm()
{
    setObjectName("PreferencesDialog");
    m_pTestModeCheck = NewCheck(this, "m_pTestModeCheck", tr("Test Mode"));
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName("m_pTabs");
    m_pSettingsTab = BuildSettingsPage();
    m_pMoleculeTab = BuildMoleculePage();
    m_pVWDRadiiTab = BuildRadiiPage();
    m_pPathsTab = BuildPathsPage();
    m_pHostsTab = BuildHostsPage();
    m_pJobsTab = BuildJobsPage();
    // The order of this table is the order of the tabs.
    const std::pair<QWidget*, const char*> pages[] = {
        {m_pSettingsTab, "Settings"}, {m_pMoleculeTab, "Molecule"}, {m_pVWDRadiiTab, "VDW Radii"},
        {m_pPathsTab, "Paths"},       {m_pHostsTab, "Hosts"},       {m_pJobsTab, "Jobs"},
    };
    // setWidget makes the scroll area the owner of its page, and addTab makes the tab widget the
    // owner of the scroll area, so pages built without a parent are still deleted with the dialog.
    for (const auto& [pPage, title] : pages)
        m_pTabs->addTab(new CPageScrollArea(pPage), tr(title));
    m_pButtonBox = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_pButtonBox->setObjectName("m_pButtonBox");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTestModeCheck);
    pLayout->addWidget(m_pTabs);
    pLayout->addWidget(m_pButtonBox);
}

QWidget* CPreferencesDialog::BuildSettingsPage()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("m_pSettingsTab");
    auto* pStyles = new QGroupBox(tr("Styles:"), pPage);
    pStyles->setObjectName("m_pStyleGroup");
    // In the style combos the row number itself is what gets stored, for instance 1 for
    // "perspective". Reordering the items or inserting one in the middle would change the meaning
    // of records already saved.
    m_pStylesViewCombo = NewCombo(pStyles, "m_pStylesViewCombo", {"orthogonal", "perspective"});
    m_pStylesToolbarCombo = NewCombo(pStyles, "m_pStylesToolbarCombo",
                                     {"text", "small icons", "medium icons", "large icons"});
    m_pStylesStereoCombo =
        NewCombo(pStyles, "m_pStylesStereoCombo", {"off", "red-cyan", "interlaced"});
    m_pStylesGlobalRotateCombo =
        NewCombo(pStyles, "m_pStylesGlobalRotateCombo", {"screen ctr.", "molecule ctr."});
    m_pStylesDialogButtonsCombo = NewCombo(pStyles, "m_pStylesDialogButtonsCombo",
                                           {"<default>", "Windows", "Macintosh", "KDE", "Gnome"});
    auto* pStyleForm = new QFormLayout(pStyles);
    pStyleForm->addRow(NewLabel(pStyles, "m_pStylesViewLabel", tr("View:")), m_pStylesViewCombo);
    pStyleForm->addRow(NewLabel(pStyles, "m_pStylesToolbarLabel", tr("Toolbar:")),
                       m_pStylesToolbarCombo);
    pStyleForm->addRow(NewLabel(pStyles, "m_pStylesStereoLabel", tr("Stereo:")),
                       m_pStylesStereoCombo);
    pStyleForm->addRow(NewLabel(pStyles, "m_pStylesGlobalRotateLabel", tr("Global Rotate:")),
                       m_pStylesGlobalRotateCombo);
    pStyleForm->addRow(NewLabel(pStyles, "m_pStylesDialogButtonsLabel", tr("Dialog Buttons:")),
                       m_pStylesDialogButtonsCombo);

    auto* pSpeed = new QGroupBox(tr("Animation Speed:"), pPage);
    pSpeed->setObjectName("m_pAnimationSpeedGroup");
    m_pAnimationSpeedSlider = new QSlider(Qt::Horizontal, pSpeed);
    m_pAnimationSpeedSlider->setObjectName("m_pAnimationSpeedSlider");
    // The slider limits what it is given to this range, which matters when FillSettingsPage shows
    // a stored rate outside it.
    m_pAnimationSpeedSlider->setRange(1, 30);
    m_pAnimationSpeedSlider->setPageStep(5);
    m_pAnimationSpeedSlider->setSingleStep(1);
    auto* pSpeedRow = new QHBoxLayout(pSpeed);
    pSpeedRow->addWidget(NewLabel(pSpeed, "m_pAnimationLowLabel", tr("Low")));
    pSpeedRow->addWidget(m_pAnimationSpeedSlider);
    pSpeedRow->addWidget(NewLabel(pSpeed, "m_pAnimationHighLabel", tr("High")));

    m_pElementOverlayCheck = NewCheck(pPage, "m_pElementOverlayCheck", tr("Element Overlay"));
    m_pFastRotateCheck = NewCheck(pPage, "m_pFastRotateCheck", tr("Fast Rotate"));
    m_pSplitTubesCheck = NewCheck(pPage, "m_pSplitTubesCheck", tr("Split Tubes"));
    m_pCSDInterfaceCheck = NewCheck(pPage, "m_pCSDInterfaceCheck", tr("CSD Interface"));
    m_pPDBWaterFilterCheck = NewCheck(pPage, "m_pPDBWaterFilterCheck", tr("PDB Water Filter"));
    m_pAutoGenGraphicsCheck = NewCheck(pPage, "m_pAutoGenGraphicsCheck", tr("Auto-Gen Graphics"));
    m_pClassicBuilderCheck = NewCheck(pPage, "m_pClassicBuilderCheck", tr("Classic Builder"));
    m_pUseFoldersCheck = NewCheck(pPage, "m_pUseFoldersCheck", tr("Use Folders"));
    m_pKeepVerboseCheck = NewCheck(pPage, "m_pKeepVerboseCheck", tr("Keep Verbose"));

    m_pConformerRulesLabel = NewLabel(pPage, "m_pConformerRulesLabel", tr("Conformer Rules:"));
    // These rows are not stored as they are: "normal" is rule 2 and "trimmed" is rule 3. The two
    // conversions are in FillSettingsPage and conformerRulesCurrentIndexChanged.
    m_pConformerRulesCombo = NewCombo(pPage, "m_pConformerRulesCombo", {"normal", "trimmed"});
    m_pPHLabel = NewLabel(pPage, "m_pPHLabel", tr("pH:"));
    m_pPHCombo = NewCombo(pPage, "m_pPHCombo", {"basic", "neutral", "acidic"});
    m_pMaxLigandDistanceLabel = NewLabel(pPage, "m_pMaxLigandDistanceLabel",
                                         QString::fromUtf8("Max. Ligand Distance (\u00c5):"));
    m_pMaxLigandDistanceLineEdit = new QLineEdit(pPage);
    m_pMaxLigandDistanceLineEdit->setObjectName("m_pMaxLigandDistanceLineEdit");
    m_pPolarAreaRangeLabel =
        NewLabel(pPage, "m_pPolarAreaRangeLabel", tr("Polar Area Range (kJ/mol)"));
    m_pPolarAreaRangeLineEdit = new QLineEdit(pPage);
    m_pPolarAreaRangeLineEdit->setObjectName("m_pPolarAreaRangeLineEdit");
    m_pAccessibleAreaRadiusLabel = NewLabel(pPage, "m_pAccessibleAreaRadiusLabel",
                                            QString::fromUtf8("Accessible Area Radius (\u00c5):"));
    m_pAccessibleAreaRadiusLineEdit = new QLineEdit(pPage);
    m_pAccessibleAreaRadiusLineEdit->setObjectName("m_pAccessibleAreaRadiusLineEdit");

    auto* pChecks = new QVBoxLayout;
    for (QCheckBox* pCheck : {m_pElementOverlayCheck, m_pFastRotateCheck, m_pSplitTubesCheck,
                              m_pCSDInterfaceCheck, m_pPDBWaterFilterCheck, m_pAutoGenGraphicsCheck,
                              m_pClassicBuilderCheck, m_pUseFoldersCheck, m_pKeepVerboseCheck})
        pChecks->addWidget(pCheck);
    auto* pFields = new QFormLayout;
    pFields->addRow(m_pConformerRulesLabel, m_pConformerRulesCombo);
    pFields->addRow(m_pPHLabel, m_pPHCombo);
    pFields->addRow(m_pMaxLigandDistanceLabel, m_pMaxLigandDistanceLineEdit);
    pFields->addRow(m_pPolarAreaRangeLabel, m_pPolarAreaRangeLineEdit);
    pFields->addRow(m_pAccessibleAreaRadiusLabel, m_pAccessibleAreaRadiusLineEdit);
    auto* pLayout = new QVBoxLayout(pPage);
    pLayout->addWidget(pStyles);
    pLayout->addWidget(pSpeed);
    pLayout->addLayout(pChecks);
    pLayout->addLayout(pFields);

    // The pH choice is for display only: it is fixed on "neutral", and ConnectSettingsPage ties no
    // member to it.
    m_pPHLabel->setEnabled(false);
    m_pPHCombo->setEnabled(false);
    m_pPHCombo->setCurrentIndex(1);
    // Hidden controls are still filled and connected, and their members still go through
    // ApplySettings, so their stored values survive. They cannot simply be deleted here. The list
    // type is spelled out because the pointers are of different widget classes.
    for (QWidget* pHidden : std::initializer_list<QWidget*>{
             m_pElementOverlayCheck, m_pConformerRulesCombo, m_pConformerRulesLabel,
             m_pMaxLigandDistanceLabel, m_pMaxLigandDistanceLineEdit, m_pKeepVerboseCheck})
        pHidden->hide();
    return pPage;
}

QWidget* CPreferencesDialog::BuildJobsPage()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("m_pJobsTab");
    // Row i stands for i + 1 jobs. TrimConcurrentJobs shortens the list from its end only, which
    // keeps this relation intact.
    m_pConcurrentJobsCombo =
        NewCombo(pPage, "m_pConcurrentJobsCombo", {"1", "2", "3", "4", "5", "6", "7", "8"});
    m_pMemoryPerJobCombo = new QComboBox(pPage);
    m_pMemoryPerJobCombo->setObjectName("m_pMemoryPerJobCombo");
    for (const char* pText : kMemoryTexts)
        m_pMemoryPerJobCombo->addItem(pText);
    m_pScratchSpacePerJobCombo = new QComboBox(pPage);
    m_pScratchSpacePerJobCombo->setObjectName("m_pScratchSpacePerJobCombo");
    for (const char* pText : kDiskTexts)
        m_pScratchSpacePerJobCombo->addItem(pText);
    auto* pForm = new QFormLayout(pPage);
    pForm->addRow(tr("Max Concurrent Jobs:"), m_pConcurrentJobsCombo);
    pForm->addRow(tr("Memory Limit (per job) :"), m_pMemoryPerJobCombo);
    pForm->addRow(tr(" Scratch Disk Space (per Job):"), m_pScratchSpacePerJobCombo);
    // Connected after the items are in: adding the first item selects row 0 and emits this signal,
    // and UpdateControls would then use the button box, which BuildForm creates only after the
    // pages.
    connect(m_pConcurrentJobsCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_concurrentJobs = index + 1;
        UpdateControls();
    });
    connect(m_pMemoryPerJobCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_memoryIndex = index;
        UpdateControls();
    });
    connect(m_pScratchSpacePerJobCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_diskIndex = index;
        UpdateControls();
    });
    return pPage;
}

void CPreferencesDialog::TrimConcurrentJobs()
{
    const long processors = g_processorCounter != nullptr ? g_processorCounter() : ProcessorCount();
    // The stored quota counts as well, so that a saved choice stays on offer on a machine with
    // fewer processors: 4 processors and a quota of 6 leave six rows, 4 and 2 leave four, and 16
    // processors leave all eight.
    const long offered = std::max<long>(processors, GetPreferences().m_concListQuota);
    // Removing rows can change the selection; blocked, it does not overwrite m_concurrentJobs.
    const QSignalBlocker blocker(m_pConcurrentJobsCombo);
    while (m_pConcurrentJobsCombo->count() > offered)
        m_pConcurrentJobsCombo->removeItem(m_pConcurrentJobsCombo->count() - 1);
}

void CPreferencesDialog::ConnectSettingsPage()
{
    // Holds the combos whose row goes straight into a member. The button style and the conformer
    // rule have slots of their own, because one acts at once and the other needs a conversion.
    const std::pair<QComboBox*, int32_t*> combos[] = {
        {m_pStylesViewCombo, &m_view},
        {m_pStylesToolbarCombo, &m_toolbarStyle},
        {m_pStylesStereoCombo, &m_stereo},
        {m_pStylesGlobalRotateCombo, &m_centering},
    };
    for (const auto& [pCombo, pField] : combos) {
        // The pointer is copied into a plain variable and captured by value: the table is gone
        // when the slot runs, and before C++20 a lambda cannot capture a structured binding. The
        // members it points to live as long as the dialog.
        int32_t* pTarget = pField;
        connect(pCombo, &QComboBox::currentIndexChanged, this, [this, pTarget](int index) {
            *pTarget = index;
            UpdateControls();
        });
    }
    // The CSD check box is missing from this table because it stands for bits within m_csdOptions,
    // not for a 0 or 1 field.
    const std::pair<QCheckBox*, int32_t*> checks[] = {
        {m_pElementOverlayCheck, &m_elementOverlay}, {m_pFastRotateCheck, &m_fastRotate},
        {m_pSplitTubesCheck, &m_splitTubes},         {m_pPDBWaterFilterCheck, &m_pdbWaterFilter},
        {m_pAutoGenGraphicsCheck, &m_autoGraphics},  {m_pClassicBuilderCheck, &m_classicBuilder},
        {m_pUseFoldersCheck, &m_useFolders},         {m_pKeepVerboseCheck, &m_keepVerbose},
    };
    for (const auto& [pCheck, pField] : checks) {
        int32_t* pTarget = pField;
        connect(pCheck, &QCheckBox::stateChanged, this,
                [this, pTarget](int state) { SetFlag(*pTarget, state); });
    }
    connect(m_pStylesDialogButtonsCombo, &QComboBox::currentIndexChanged, this,
            &CPreferencesDialog::dialogButtonsCurrentIndexChanged);
    connect(m_pCSDInterfaceCheck, &QCheckBox::stateChanged, this,
            &CPreferencesDialog::csdInterfaceStateChanged);
    connect(m_pAnimationSpeedSlider, &QSlider::valueChanged, this, [this](int value) {
        m_animationSpeed = value;
        UpdateControls();
    });
    connect(m_pConformerRulesCombo, &QComboBox::currentIndexChanged, this,
            &CPreferencesDialog::conformerRulesCurrentIndexChanged);
    // editingFinished comes with Return or when the field loses the focus, so half-typed numbers
    // are not corrected while the user is still typing.
    connect(m_pMaxLigandDistanceLineEdit, &QLineEdit::editingFinished, this,
            &CPreferencesDialog::maxLigandDistanceEditingFinished);
    connect(m_pPolarAreaRangeLineEdit, &QLineEdit::editingFinished, this,
            &CPreferencesDialog::polarAreaRangeEditingFinished);
    connect(m_pAccessibleAreaRadiusLineEdit, &QLineEdit::editingFinished, this,
            &CPreferencesDialog::accessibleAreaRadiusEditingFinished);
}

QPushButton* CPreferencesDialog::ApplyButton() const
{
    return m_pButtonBox->button(QDialogButtonBox::Apply);
}

// ---- opening ----

void CPreferencesDialog::Initialize(bool showTestMode)
{
    // Needed here although the constructor ran long ago, as the style in the record may have
    // changed since the buttons were made.
    ApplyButtonBoxStyle(*m_pButtonBox);
    // FillSettingsPage and FillJobsPage read the members set here, so the copy has to come before
    // them.
    CopyStoredValues();
    {
        // Unblocked, a change of the box would run testModeStateChanged, which may call
        // TestModeSwitchedOff and refills pages in the middle of the opening.
        const QSignalBlocker blocker(m_pTestModeCheck);
        m_pTestModeCheck->setChecked(m_testMode == 1);
    }
    // While test mode is on the box is shown even if the caller does not ask for it, so that the
    // user can switch the mode off.
    m_pTestModeCheck->setVisible(m_testMode == 1 || showTestMode);
    FillSettingsPage();
    FillMoleculePage();
    FillRadiiTable();
    FillPathLists();
    FillHostsTable();
    FillJobsPage();
    UpdateControls();
}

void CPreferencesDialog::CopyStoredValues()
{
    const CPreferences& p = GetPreferences();
    m_testMode = p.m_testMode;
    m_view = p.m_view;
    m_toolbarStyle = p.m_toolbarStyle;
    m_stereo = p.m_stereo;
    m_centering = p.m_centering;
    m_dialogButtons = p.m_dialogButtons;
    // The style needs a starting value of its own because trying another one changes the record.
    // SettingsChanged compares with it and reject restores it.
    m_dialogButtonsAtOpening = p.m_dialogButtons;
    m_elementOverlay = p.m_elementOverlay;
    m_fastRotate = p.m_dynamicQuality;
    m_splitTubes = p.m_splitTubes;
    m_csdOptions = p.m_csdOptions;
    m_pdbWaterFilter = p.m_pdbWaterFilter;
    m_autoGraphics = p.m_autoGraphics;
    m_classicBuilder = p.m_classicBuilder;
    m_useFolders = p.m_fileStyle;
    m_keepVerbose = p.m_keepVerbose;
    m_animationSpeed = p.m_animationRate;
    m_conformerRule = p.m_confSelectRule;
    m_maxLigandDist = p.m_maxLigandDist;
    m_polarLimit = p.m_polarLimit;
    m_exposedRadius = p.m_exposedRadius;
    m_showSettings = p.m_showSettings;
    m_radii = g_radiusSet.Radii();
    for (CDirectoryList& list : m_directories)
        ReadDirectoryList(list);
    // The file first, so that the copy is never older than the hosts on disk.
    (void)CHostsIO::Read();
    // The page edits m_hosts, and the program-wide list changes only in applyClicked. When the
    // read fails, the copy is taken from the list as it stood.
    CopyHosts(GetHostsPrefs(), m_hosts);
    m_concurrentJobs = p.m_concListQuota;
    // Kept as rows rather than amounts, since a stored amount need not be in the table.
    m_memoryIndex = MemoryIndex(p.m_jobMaxMemoryMB);
    m_diskIndex = DiskIndex(p.m_jobMaxDiskGB);
    // A raised flag means that values already applied in memory have still to reach their file. A
    // freshly copied dialog owes no such save.
    m_preferencesSavePending = false;
    m_radiiSavePending = false;
    m_hostsSavePending = false;
}

// Also called when test mode is toggled, so it works from the members and not from the record;
// reading the record would discard edits not yet applied.
void CPreferencesDialog::FillSettingsPage()
{
    SetComboIndex(m_pStylesViewCombo, m_view);
    SetComboIndex(m_pStylesToolbarCombo, m_toolbarStyle);
    SetComboIndex(m_pStylesStereoCombo, m_stereo);
    SetComboIndex(m_pStylesGlobalRotateCombo, m_centering);
    SetComboIndex(m_pStylesDialogButtonsCombo, m_dialogButtons);
    SetChecked(m_pElementOverlayCheck, m_elementOverlay != 0);
    SetChecked(m_pFastRotateCheck, m_fastRotate != 0);
    SetChecked(m_pSplitTubesCheck, m_splitTubes != 0);
    // Only bit 0x4 is shown. The other bits stay in m_csdOptions and are written back with it.
    SetChecked(m_pCSDInterfaceCheck, (m_csdOptions & 0x4u) != 0);
    SetChecked(m_pPDBWaterFilterCheck, m_pdbWaterFilter != 0);
    SetChecked(m_pAutoGenGraphicsCheck, m_autoGraphics != 0);
    SetChecked(m_pClassicBuilderCheck, m_classicBuilder != 0);
    SetChecked(m_pUseFoldersCheck, m_useFolders != 0);
    SetChecked(m_pKeepVerboseCheck, m_keepVerbose != 0);
    {
        const QSignalBlocker blocker(m_pAnimationSpeedSlider);
        // A rate outside 1 .. 30 shows at the nearest end, but m_animationSpeed keeps it: 40 shows
        // as 30 and, with the signal blocked, does not count as a change.
        m_pAnimationSpeedSlider->setValue(m_animationSpeed);
    }
    // A rule other than 2 or 3 leaves the combo without a selection, and the member keeps the rule
    // unless the user picks a row.
    SetComboIndex(m_pConformerRulesCombo,
                  m_conformerRule == 2 ? 0 : (m_conformerRule == 3 ? 1 : -1));
    // No blocker is needed, as setText does not emit editingFinished. The text is rounded while
    // the member keeps its full precision: 1.417 shows as "1.42".
    m_pMaxLigandDistanceLineEdit->setText(TwoDecimals(m_maxLigandDist));
    m_pPolarAreaRangeLineEdit->setText(TwoDecimals(m_polarLimit));
    m_pAccessibleAreaRadiusLineEdit->setText(TwoDecimals(m_exposedRadius));
}

void CPreferencesDialog::FillJobsPage()
{
    // A count of 3 selects row 2. A count with no row of its own, such as 12, shows no selection
    // while m_concurrentJobs keeps it.
    SetComboIndex(m_pConcurrentJobsCombo, m_concurrentJobs - 1);
    SetComboIndex(m_pMemoryPerJobCombo, m_memoryIndex);
    SetComboIndex(m_pScratchSpacePerJobCombo, m_diskIndex);
}

// ---- comparing ----

bool CPreferencesDialog::SettingsChanged() const
{
    const CPreferences& p = GetPreferences();
    // The button style is compared with its value at opening, because the record already holds the
    // new choice and would always match. A new stored setting has to be added here as well as in
    // CopyStoredValues and ApplySettings, or editing it would not enable Apply.
    return m_testMode != p.m_testMode || m_view != p.m_view || m_toolbarStyle != p.m_toolbarStyle ||
           m_stereo != p.m_stereo || m_centering != p.m_centering ||
           m_dialogButtons != m_dialogButtonsAtOpening || m_elementOverlay != p.m_elementOverlay ||
           m_fastRotate != p.m_dynamicQuality || m_splitTubes != p.m_splitTubes ||
           m_csdOptions != p.m_csdOptions || m_pdbWaterFilter != p.m_pdbWaterFilter ||
           m_autoGraphics != p.m_autoGraphics || m_classicBuilder != p.m_classicBuilder ||
           m_useFolders != p.m_fileStyle || m_keepVerbose != p.m_keepVerbose ||
           m_animationSpeed != p.m_animationRate || m_conformerRule != p.m_confSelectRule ||
           !SameDouble(m_maxLigandDist, p.m_maxLigandDist) ||
           !SameDouble(m_polarLimit, p.m_polarLimit) ||
           !SameDouble(m_exposedRadius, p.m_exposedRadius);
}

bool CPreferencesDialog::DisplayDefaultsChanged() const
{
    return m_showSettings != GetPreferences().m_showSettings;
}

bool CPreferencesDialog::JobLimitsChanged() const
{
    const CPreferences& p = GetPreferences();
    // Rows are compared, not amounts: a stored 600 MB is row 3, just as the member is, so opening
    // the dialog does not by itself count as a change.
    return m_concurrentJobs != p.m_concListQuota ||
           m_memoryIndex != MemoryIndex(p.m_jobMaxMemoryMB) ||
           m_diskIndex != DiskIndex(p.m_jobMaxDiskGB);
}

bool CPreferencesDialog::HasChanges() const
{
    // After a failed save the record in memory already equals the members, so the comparisons find
    // nothing. The pending flags then keep Apply enabled and let OK try again.
    return SettingsChanged() || DisplayDefaultsChanged() || RadiiChanged() ||
           DatabasePathsChanged() || HostsChanged() || JobLimitsChanged() ||
           m_preferencesSavePending || m_radiiSavePending || m_hostsSavePending;
}

// Slots that change a working value have to end with this call, or Apply would keep its earlier
// state.
void CPreferencesDialog::UpdateControls()
{
    if (QPushButton* pApply = ApplyButton())
        pApply->setEnabled(HasChanges());
    const int userRadii = CountUserRadii();
    m_pUserDefinedLabel->setText(tr("* user defined (%1)").arg(userRadii));
    m_pResetAllButton->setEnabled(userRadii > 0);
}

// ---- the Settings page ----

void CPreferencesDialog::SetFlag(int32_t& field, int state)
{
    // A state other than fully checked, the partial one included, stores 0.
    field = state == Qt::Checked ? 1 : 0;
    UpdateControls();
}

void CPreferencesDialog::dialogButtonsCurrentIndexChanged(int index)
{
    // m_dialogButtonsAtOpening is left alone here, so that the choice can still be noticed as a
    // change and undone.
    m_dialogButtons = index;
    // The one choice that takes effect before Apply: the dialog's own
    // buttons show the new order at once.
    GetPreferences().m_dialogButtons = index;
    ApplyButtonBoxStyle(*m_pButtonBox);
    UpdateControls();
}

void CPreferencesDialog::csdInterfaceStateChanged(int state)
{
    // Switching off clears bit 0x8 together with 0x4, but switching on sets only 0x4: 0xD becomes
    // 0x1 and then 0x5. The remaining bits are untouched.
    if (state == Qt::Checked)
        m_csdOptions |= 0x4u;
    else
        m_csdOptions &= ~(0x4u | 0x8u);
    UpdateControls();
}

void CPreferencesDialog::conformerRulesCurrentIndexChanged(int index)
{
    // Row -1, meaning no selection, must not be turned into rule 1, so the previous rule stays.
    if (index == 0 || index == 1)
        m_conformerRule = index + 2;
    UpdateControls();
}

void CPreferencesDialog::EditNumber(QLineEdit* pEdit, double& field, double low, double high,
                                    bool mirror)
{
    bool ok = false;
    const double value = pEdit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        pEdit->setText(TwoDecimals(field));
        return;
    }
    // The field keeps the text as typed; the bounded value shows at the next fill.
    field = mirror && value < 0.0 ? -value : std::clamp(value, low, high);
    UpdateControls();
}

void CPreferencesDialog::maxLigandDistanceEditingFinished()
{
    EditNumber(m_pMaxLigandDistanceLineEdit, m_maxLigandDist, 0.0, 10.0, false);
}

void CPreferencesDialog::polarAreaRangeEditingFinished()
{
    // HUGE_VAL leaves the range open at the top, so a mirrored value needs no upper bound.
    EditNumber(m_pPolarAreaRangeLineEdit, m_polarLimit, 0.0, HUGE_VAL, true);
}

void CPreferencesDialog::accessibleAreaRadiusEditingFinished()
{
    EditNumber(m_pAccessibleAreaRadiusLineEdit, m_exposedRadius, 0.0, 3.0, false);
}

void CPreferencesDialog::testModeStateChanged(int state)
{
    m_testMode = state == Qt::Checked ? 1 : 0;
    // Runs before the fills, so that the pages show the members as this call leaves them. The Jobs
    // page is not refilled.
    if (m_testMode == 0)
        TestModeSwitchedOff();
    FillSettingsPage();
    FillMoleculePage();
    FillRadiiTable();
    FillPathLists();
    FillHostsTable();
    UpdateControls();
}

// ---- Apply, OK and Cancel ----

void CPreferencesDialog::ApplySettings(bool& recordChanged, bool& csdChanged)
{
    // The record is updated even when there is no current window; only the refresh calls depend on
    // one.
    CPreferences& p = GetPreferences();
    CDocumentWindow* pWindow = CDocumentWindow::Current();
    p.m_view = m_view;
    p.m_centering = m_centering;
    p.m_stereo = m_stereo;
    // Compared before it is assigned, so that the toolbar is rebuilt only for a real change, and
    // assigned before the window is told.
    if (m_toolbarStyle != p.m_toolbarStyle) {
        p.m_toolbarStyle = m_toolbarStyle;
        if (pWindow != nullptr)
            pWindow->UpdateToolbarStyle();
    }
    p.m_dialogButtons = m_dialogButtons;
    // The applied style becomes the one to return to, so a Cancel after Apply keeps it.
    m_dialogButtonsAtOpening = m_dialogButtons;
    p.m_elementOverlay = m_elementOverlay;
    p.m_dynamicQuality = m_fastRotate;
    p.m_splitTubes = m_splitTubes;
    if (m_csdOptions != p.m_csdOptions) {
        p.m_csdOptions = m_csdOptions;
        csdChanged = true;
    }
    p.m_pdbWaterFilter = m_pdbWaterFilter;
    p.m_autoGraphics = m_autoGraphics;
    p.m_classicBuilder = m_classicBuilder;
    p.m_fileStyle = m_useFolders;
    p.m_keepVerbose = m_keepVerbose;
    if (m_animationSpeed != p.m_animationRate) {
        p.m_animationRate = m_animationSpeed;
        if (pWindow != nullptr)
            pWindow->RestartAnimation();
    }
    p.m_confSelectRule = m_conformerRule;
    p.m_maxLigandDist = m_maxLigandDist;
    p.m_polarLimit = m_polarLimit;
    p.m_exposedRadius = m_exposedRadius;
    // The two flags are only ever raised here, which preserves what the caller has already
    // recorded in them.
    recordChanged = true;
}

void CPreferencesDialog::ApplyJobLimits()
{
    CPreferences& p = GetPreferences();
    // All three limits are written even if just one was changed, so an amount between two rows
    // moves up to its row: 600 MB is stored as 768.
    p.m_jobMaxMemoryMB = TableValue(kMemoryMB, m_memoryIndex);
    p.m_jobMaxDiskGB = TableValue(kDiskGB, m_diskIndex);
    p.m_concListQuota = m_concurrentJobs;
}

// Returns true when each save it attempted succeeded. A failed save does not stop the later
// groups, and their values are in the record in either case.
bool CPreferencesDialog::applyClicked()
{
    CPreferences& p = GetPreferences();
    bool recordChanged = false;
    bool testModeChanged = false;
    bool csdChanged = false;
    // Stored before SettingsChanged is asked, which also compares the test mode. A change of this
    // mode alone therefore does not run ApplySettings, yet it still has the record saved.
    if (m_testMode != p.m_testMode) {
        p.m_testMode = m_testMode;
        testModeChanged = true;
        recordChanged = true;
    }
    if (SettingsChanged())
        ApplySettings(recordChanged, csdChanged);
    if (DisplayDefaultsChanged()) {
        p.m_showSettings = m_showSettings;
        recordChanged = true;
    }
    bool saved = ApplyRadii();
    if (DatabasePathsChanged()) {
        // The call stands to the left of && so that the second list is applied even if the first
        // one failed.
        for (CDirectoryList& list : m_directories)
            saved = ApplyDirectoryList(list) && saved;
        recordChanged = true;
    }
    // The flag repeats a failed write although the lists are equal by then, and it is cleared when
    // the write succeeds.
    if (HostsChanged() || m_hostsSavePending) {
        m_hostsSavePending = !GetHostsPrefs().AssignAndSave(m_hosts);
        saved = saved && !m_hostsSavePending;
    }
    if (JobLimitsChanged()) {
        ApplyJobLimits();
        recordChanged = true;
    }
    // Saved once, after the groups above have put their values into the record, so that one write
    // covers them all.
    if (recordChanged || m_preferencesSavePending) {
        m_preferencesSavePending = !SaveProgramPreferences();
        saved = saved && !m_preferencesSavePending;
    }
    // Done even after a failed save, because the program already works with the new values in
    // memory. A change of test mode rebuilds panels, while other changes need only a redraw.
    if (CDocumentWindow* pWindow = CDocumentWindow::Current()) {
        if (testModeChanged) {
            pWindow->RefreshAllPanels();
            pWindow->RefreshBuildEntry();
        } else {
            pWindow->UpdateGL();
        }
        if (csdChanged)
            pWindow->RefreshDatabasesStatus();
        pWindow->UpdateMenus();
    }
    // Runs after the pending flags are settled: Apply goes grey once everything is stored and
    // stays enabled after a failed preferences or hosts save.
    UpdateControls();
    return saved;
}

void CPreferencesDialog::okClicked()
{
    // A save that failed keeps the dialog open with its values.
    if (HasChanges() && !applyClicked())
        return;
    // Does not pass through reject, so the chosen button style remains in the record.
    accept();
}

void CPreferencesDialog::cancelClicked()
{
    // Drops the working copies only; whatever an earlier Apply stored remains.
    reject();
}

void CPreferencesDialog::reject()
{
    // Escape and closing the window come here too: the button style tried
    // while the dialog was open goes back to the one of the record.
    GetPreferences().m_dialogButtons = m_dialogButtonsAtOpening;
    // The base call is what closes the dialog with the rejected result.
    QDialog::reject();
}
