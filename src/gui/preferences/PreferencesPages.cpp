// The Molecule, VDW Radii, Paths and Hosts pages of the preferences dialog.
#include "core/render/ColorTable.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/PreferencesStore.h"
#include "core/storage/StoragePath.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/preferences/NewEditHostDialog.h"
#include "gui/preferences/PreferencesDialog.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/preferences/RadiiIO.h"
#include "platform/BundlePath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The 1 is widened to 64 bits before the shift. The display word uses positions up to 57 (CFD
// Labels), which a 32-bit shift could not reach. Bit(15) gives 0x8000, and n must stay within 0 to
// 63.
constexpr uint64_t Bit(int n)
{
    return uint64_t{1} << n;
}

// The model-style bits of the display word, by the model combo's index.
constexpr std::array<uint64_t, 6> kModelBits = {0x1, 0x2, 0x4, 0x8, 0x10, 0x1000000};
// Every model bit, the hide bit among them.
constexpr uint64_t kSetModelMask = 0x0F40003Full;
// The atom-label kinds and bit 51, which every choice of a kind clears.
constexpr uint64_t kAtomLabelMask = 0x003C680000A0BE00ull;
// Shared by the Cycles check, which is offered in test mode alone, and by TestModeSwitchedOff,
// which clears it.
constexpr uint64_t kCyclesBit = Bit(40);
// The ordinary Label kind, also what TestModeSwitchedOff falls back on when a test-only kind was
// chosen.
constexpr uint64_t kLabelBit = Bit(15);
// The kinds offered in test mode only: X Type, Hydrophobicity, Formal Charge, Hash.
constexpr uint64_t kTestOnlyKinds = Bit(23) | Bit(53) | Bit(45) | Bit(46);

// Ignores case, so a new host typed as "LocalHost" also goes to the first row. FillHostsTable is
// stricter: it shows "<local>" for the exact lower-case name with an empty protocol.
bool IsLocalhost(const QString& name)
{
    return name.compare("localhost", Qt::CaseInsensitive) == 0;
}

// Puts a bar after each path, then strips the bars at the end, so an empty list gives an empty
// text. With "/a" valid and "b?" invalid the result is "/a|b?", or "/a" when validOnly is set.
// Change detection compares these texts, so the order of the entries counts.
std::string Join(const std::vector<CPreferencesDialog::CDirectoryEntry>& entries, bool validOnly)
{
    std::string text;
    for (const CPreferencesDialog::CDirectoryEntry& entry : entries)
        if (!validOnly || !entry.m_invalid)
            text += entry.m_path + "|";
    while (!text.empty() && text.back() == '|')
        text.pop_back();
    return text;
}

// The "(invalid) " prefix is for display alone. It stays out of m_path, so it cannot reach the
// stored text through Join.
QString EntryText(const CPreferencesDialog::CDirectoryEntry& entry)
{
    const QString path = QString::fromStdString(entry.m_path);
    return entry.m_invalid ? "(invalid) " + path : path;
}

// The stored entries one by one: each that parses as a directory in its
// normal form, each that does not kept as it stands, marked invalid.  Blank
// entries name no directory and are left out.
std::vector<CPreferencesDialog::CDirectoryEntry> ParseEntries(const std::string& text)
{
    std::vector<CPreferencesDialog::CDirectoryEntry> entries;
    size_t start = 0;
    // The comparison includes the end of the text, so the piece after the last bar is read too.
    // For "/a|/b" the pieces start at 0 and 3 and the loop ends with start at 6. An empty text
    // makes one pass, and its blank piece is skipped.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('|', start), text.size());
        const QString piece = QString::fromStdString(text.substr(start, end - start)).trimmed();
        start = end + 1;
        if (piece.isEmpty())
            continue;
        std::vector<std::string> paths;
        CMsgStack messages;
        // One entry stands for one row of the list, so a piece that parses to no path or to
        // several is kept as invalid text. The parser's messages go to a local stack and are
        // dropped; the mark on the row is what the user sees.
        if (ParseDirectoryList(piece.toStdString(), paths, messages, false) && paths.size() == 1)
            entries.push_back({paths.front(), false});
        else
            entries.push_back({piece.toStdString(), true});
    }
    return entries;
}

// The text of the record for a list; for one whose stored text did not parse
// at start-up (the record holds its valid part) the stored text itself.
std::string StoredListText(const char* key, const std::string& recordText)
{
    // The map holds, under the list's key, the usable part the record had when the full text was
    // set aside. If the record's text has changed since, the set-aside text no longer belongs to
    // it and the record wins.
    const CPreferences& preferences = GetPreferences();
    const auto held = preferences.m_unparsedDirectoryLists.find(key);
    if (held == preferences.m_unparsedDirectoryLists.end() || held->second != recordText)
        return recordText;
    const CQtSettingsStore store;
    // Reads the full text, invalid entries included, so that the user can see and remove them.
    // When the key gives no text, the record's valid part is used instead.
    return ReadDirectoryListText(store, key).value_or(recordText);
}

// Returns a reference into the preferences record itself, so the assignment in ApplyDirectoryList
// changes the program's live value. A key other than "QCDPaths2" selects the reaction paths.
std::string& RecordText(const char* key)
{
    CPreferences& preferences = GetPreferences();
    // The key is made a std::string so that the characters are compared and not the pointers.
    return std::string(key) == "QCDPaths2" ? preferences.m_databasePaths
                                           : preferences.m_reactionPaths;
}

// An installed answerer takes the place of the system's chooser, so no window opens. No answer
// becomes an empty string, the same as a cancelled chooser, and AddDirectory then leaves the list
// alone.
QString ChooseDirectory(QWidget* pParent, const QString& caption, const QString& start)
{
    if (CModalAnswerer* pAnswerer = GetModalAnswerer())
        return pAnswerer->AnswerPath(caption).value_or(QString());
    return QFileDialog::getExistingDirectory(
        pParent, caption, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

// The star comes from an exact comparison, not from the four decimals shown. With a built-in
// radius of 1.7, a working radius of 1.70001 reads "1.7000*". The number must be a valid index
// into the built-in radii.
QString RadiusText(double radius, int atomicNumber)
{
    const double builtIn = DefaultElementRadii()[static_cast<size_t>(atomicNumber)];
    return QString::number(radius, 'f', 4) + (radius == builtIn ? "" : "*");
}

// The hosts table's protocol column fitted to its contents; only while the
// table shows, since measuring every cell's text is the dearest part of a fill.
void FitProtocolColumn(QTableWidget& table)
{
    if (table.isVisible())
        table.resizeColumnToContents(1);
}

// Completes FitProtocolColumn, which does nothing while the table is hidden: a fill made before
// the page shows gets its column width here, on the show event.
class CFitOnShow : public QObject
{
public:
    // The table is the parent, so the filter is deleted with it and its pointer does not outlive
    // the table.
    explicit CFitOnShow(QTableWidget* pTable) : QObject(pTable), m_pTable(pTable) {}
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pWatched == m_pTable && pEvent->type() == QEvent::Show)
            m_pTable->resizeColumnToContents(1);
        // The event is passed on to the base class, so the table still handles its own show event.
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    QTableWidget* m_pTable;
};

} // namespace

// ---- the Molecule page ----

QWidget* CPreferencesDialog::BuildMoleculePage()
{
    // The three control tables are filled first and the loops then make one button per row.
    // Connecting and filling walk the same tables, so an option's bit is written in one place. No
    // signal is connected here; ConnectMoleculePage does that.
    auto* pPage = new QWidget;
    pPage->setObjectName("m_pMoleculeTab");
    auto* pCaption = new QLabel(tr("Settings for new\nmolecules."), pPage);
    pCaption->setObjectName("m_pMoleculeLabel");
    auto* pModelGroup = new QGroupBox(tr("Model"), pPage);
    pModelGroup->setObjectName("m_pModelGroup");
    m_pModelCombo = new QComboBox(pModelGroup);
    m_pModelCombo->setObjectName("m_pModelCombo");
    // The order must match kModelBits, since the combo's index picks the bit: "Tube" is index 2
    // and stands for 0x4, "Line" is index 5 and stands for 0x1000000.
    m_pModelCombo->addItems(
        {"Wire", "Ball and Wire", "Tube", "Ball and Spoke", "Space Filling", "Line"});
    (new QVBoxLayout(pModelGroup))->addWidget(m_pModelCombo);

    m_showChecks = {
        {"m_pShowConstraintsCheck", "Constraints", Bit(35)},
        {"m_pShowFrozensCheck", "Frozens", Bit(36)},
        {"m_pShowPointsCheck", "Points", Bit(37)},
        {"m_pShowPlanesCheck", "Planes", Bit(38)},
        {"m_pShowReactionsCheck", "Reactions", Bit(39)},
        {"m_pShowCyclesCheck", "Cycles", kCyclesBit},
        {"m_pShowCFDsCheck", "CFDs", Bit(54)},
    };
    // A bit listed here must also lie in kAtomLabelMask. Otherwise choosing another kind would
    // leave it set and two kinds would be on together. A kind meant for test mode belongs in
    // kTestOnlyKinds as well.
    m_atomLabelRadios = {
        {"m_pAtomLabelRadio", "Label", kLabelBit},
        {"m_pAtomElementRadio", "Element", Bit(9)},
        {"m_pAtomMassNumberRadio", "Mass Number", Bit(13)},
        {"m_pAtomRSRadio", "R/S", Bit(21)},
        {"m_pAtomMullikenChargeRadio", "Mulliken Charge", Bit(10)},
        {"m_pAtomElectrostaticChargeRadio", "Electrostatic Charge", Bit(11)},
        {"m_pAtomNaturalChargeRadio", "Natural Charge", Bit(12)},
        {"m_pAtomStrandResLabelRadio", "Strand: Res/Label", Bit(43)},
        {"m_pAtomExposedAreaRadio", "Exposed Area", Bit(52)},
        {"m_pAtomChemShiftRadio", "Chem Shift", Bit(50)},
        {"m_pAtomXTypeRadio", "X Type", Bit(23)},
        {"m_pAtomHydrophobicityRadio", "Hydrophobicity", Bit(53)},
        {"m_pAtomFormalChargeRadio", "Formal Charge", Bit(45)},
        {"m_pAtomHashRadio", "Hash", Bit(46)},
    };
    m_labelChecks = {
        {"m_pBondLabelsCheck", "Bond Labels", Bit(16)},
        {"m_pConstraintLabelsCheck", "Constraint Labels", Bit(17)},
        {"m_pPointLabelsCheck", "Point Labels", Bit(18)},
        {"m_pPlaneLabelsCheck", "Plane Labels", Bit(19)},
        {"m_pReactionLabelsCheck", "Reaction Labels", Bit(20)},
        {"m_pResidueLabelsCheck", "Residue Labels", Bit(42)},
        {"m_pCFDLabelsCheck", "CFD Labels", Bit(57)},
    };
    // Test-only controls sit on the second page of a stack whose first page
    // is empty, so that the others do not move when they come and go.
    const auto place = [](CBitControl& control, QWidget* pParent, QLayout* pLayout, bool testOnly) {
        // What goes into the layout is the button itself or, for a test-only control, the stack
        // around it. The button must exist before this is called.
        QWidget* pShown = control.m_pButton;
        if (testOnly) {
            control.m_pStack = new QStackedWidget(pParent);
            // The order of the two pages matters: the fills choose index 0, the blank page,
            // outside test mode and index 1, the control, when m_testMode is 1.
            control.m_pStack->addWidget(new QWidget);
            control.m_pStack->addWidget(control.m_pButton);
            pShown = control.m_pStack;
        }
        pLayout->addWidget(pShown);
    };
    auto* pShowGroup = new QGroupBox(tr("Show:"), pPage);
    pShowGroup->setObjectName("m_pShowGroup");
    auto* pShowLayout = new QVBoxLayout(pShowGroup);
    for (CBitControl& control : m_showChecks) {
        control.m_pButton = new QCheckBox(tr(control.m_text), pShowGroup);
        control.m_pButton->setObjectName(control.m_objectName);
        place(control, pShowGroup, pShowLayout, control.m_bit == kCyclesBit);
        // Cycles is the one check here that gets a stack, so a fixed name is enough.
        if (control.m_pStack != nullptr)
            control.m_pStack->setObjectName("m_pShowCyclesStack");
    }
    auto* pAtomGroup = new QGroupBox(tr("Atom Labelling:"), pPage);
    pAtomGroup->setObjectName("m_pAtomLabellingGroup");
    auto* pAtomLayout = new QVBoxLayout(pAtomGroup);
    for (CBitControl& control : m_atomLabelRadios) {
        auto* pRadio = new QRadioButton(tr(control.m_text), pAtomGroup);
        pRadio->setObjectName(control.m_objectName);
        // The dialog alone decides which kinds are on: a click on the
        // selected kind unselects it.
        pRadio->setAutoExclusive(false);
        control.m_pButton = pRadio;
        const bool testOnly = (control.m_bit & kTestOnlyKinds) != 0;
        place(control, pAtomGroup, pAtomLayout, testOnly);
        // The stack's name is made from the button's: "m_pAtomHashRadio" gives "m_pAtomHashStack".
        if (testOnly)
            control.m_pStack->setObjectName(
                QString(control.m_objectName).replace("Radio", "Stack"));
    }
    // Made without a parent; the page's layout takes it over when it is added below.
    auto* pLabelLayout = new QVBoxLayout;
    for (CBitControl& control : m_labelChecks) {
        control.m_pButton = new QCheckBox(tr(control.m_text), pPage);
        control.m_pButton->setObjectName(control.m_objectName);
        pLabelLayout->addWidget(control.m_pButton);
    }
    auto* pLayout = new QVBoxLayout(pPage);
    pLayout->addWidget(pCaption);
    pLayout->addWidget(pModelGroup);
    pLayout->addWidget(pShowGroup);
    pLayout->addWidget(pAtomGroup);
    pLayout->addLayout(pLabelLayout);
    return pPage;
}

void CPreferencesDialog::ConnectMoleculePage()
{
    // The buttons and their stacks must have been made by BuildMoleculePage, and the page must
    // already be inside the dialog, because the search by name at the end looks through the
    // dialog's children.
    connect(m_pModelCombo, &QComboBox::currentIndexChanged, this,
            &CPreferencesDialog::modelCurrentIndexChanged);
    for (std::vector<CBitControl>* pChecks : {&m_showChecks, &m_labelChecks}) {
        for (CBitControl& control : *pChecks) {
            // The bit is copied so that the lambda holds a value and not a reference into the
            // control table.
            const uint64_t bit = control.m_bit;
            // The cast holds because both of these tables get QCheckBox buttons in
            // BuildMoleculePage; the radio buttons are connected separately below.
            connect(static_cast<QCheckBox*>(control.m_pButton), &QCheckBox::stateChanged, this,
                    [this, bit](int state) { SetDisplayBit(bit, state); });
        }
    }
    for (CBitControl& control : m_atomLabelRadios) {
        const uint64_t bit = control.m_bit;
        // Connected to clicked, which setChecked does not send, so that user actions alone reach
        // ChooseAtomLabel. With auto-exclusion off, a click on the selected kind arrives with
        // checked false and clears it.
        connect(control.m_pButton, &QAbstractButton::clicked, this,
                [this, bit](bool checked) { ChooseAtomLabel(bit, checked); });
    }
    // These controls are hidden but still exist, so the fills go on setting them from the display
    // word and a bit already set for one of them is kept.
    for (const char* pHidden : {"m_pShowCFDsCheck", "m_pAtomChemShiftRadio", "m_pCFDLabelsCheck"})
        findChild<QWidget*>(pHidden)->hide();
}

void CPreferencesDialog::modelCurrentIndexChanged(int index)
{
    // A combo with nothing selected reports -1; the display word then stays as it is.
    if (index >= 0 && index < static_cast<int>(kModelBits.size())) {
        // The whole model mask is cleared, hide bit included, and not just the six styles, so the
        // new style stands alone. Choosing "Tube" with the word at 0x8001 gives 0x8004: Wire goes
        // and the Label kind stays.
        m_showSettings &= ~kSetModelMask;
        m_showSettings |= kModelBits[static_cast<size_t>(index)];
    }
    UpdateControls();
}

void CPreferencesDialog::SetDisplayBit(uint64_t bit, int state)
{
    // Anything other than Checked clears the bit. UpdateControls then compares the new word with
    // the stored one to set Apply.
    if (state == Qt::Checked)
        m_showSettings |= bit;
    else
        m_showSettings &= ~bit;
    UpdateControls();
}

void CPreferencesDialog::ChooseAtomLabel(uint64_t bit, bool checked)
{
    // Clearing the whole mask first keeps at most one kind on. Going from Label to Element turns
    // 0x8000 into 0x200; with checked false no kind remains.
    m_showSettings &= ~kAtomLabelMask;
    if (checked)
        m_showSettings |= bit;
    // The buttons do not exclude one another, so the one that was on before has to be unchecked by
    // filling them again from the word.
    FillAtomLabelling();
    UpdateControls();
}

void CPreferencesDialog::TestModeSwitchedOff()
{
    // The test-only controls go out of sight outside test mode, so their bits must not stay set
    // where the user cannot reach them. The word alone changes here; the buttons show it at the
    // next fill.
    m_showSettings &= ~kCyclesBit;
    // A test-only kind such as Hash, bit 46, gives way to Label, bit 15. An ordinary kind such as
    // Element is left as chosen.
    if ((m_showSettings & kTestOnlyKinds) != 0)
        m_showSettings = (m_showSettings & ~(kAtomLabelMask | kCyclesBit)) | kLabelBit;
}

void CPreferencesDialog::FillMoleculePage()
{
    // Filling reports nothing: only a word that holds several styles changes,
    // keeping the style the combo reaches and every other bit.
    {
        // Without the blocker, setCurrentIndex would run modelCurrentIndexChanged, which clears
        // the wider model mask and so would drop the hide bit while the page is merely being
        // filled.
        const QSignalBlocker blocker(m_pModelCombo);
        // The union of the six styles, 0x100001F. It is narrower than kSetModelMask, so the other
        // model bits survive the fill.
        uint64_t styles = 0;
        for (const uint64_t bit : kModelBits)
            styles |= bit;
        // The combo moves to the first style set in the word that it does not already show, and
        // the word is then reduced to that style, so later passes find nothing more. With the word
        // at 0x5, a combo on "Wire" moves to "Tube" and the word becomes 0x4; a combo on "Ball and
        // Wire" moves to "Wire" and it becomes 0x1.
        for (size_t k = 0; k < kModelBits.size(); ++k) {
            if ((m_showSettings & kModelBits[k]) == 0 ||
                m_pModelCombo->currentIndex() == static_cast<int>(k))
                continue;
            m_pModelCombo->setCurrentIndex(static_cast<int>(k));
            m_showSettings = (m_showSettings & ~styles) | kModelBits[k];
        }
    }
    for (CBitControl& control : m_showChecks) {
        // Blocked so that showing a bit does not come back through SetDisplayBit as though the
        // user had changed it.
        const QSignalBlocker blocker(control.m_pButton);
        control.m_pButton->setChecked((m_showSettings & control.m_bit) != 0);
        if (control.m_pStack != nullptr)
            control.m_pStack->setCurrentIndex(m_testMode == 1 ? 1 : 0);
    }
    FillAtomLabelling();
    for (CBitControl& control : m_labelChecks) {
        const QSignalBlocker blocker(control.m_pButton);
        control.m_pButton->setChecked((m_showSettings & control.m_bit) != 0);
    }
}

void CPreferencesDialog::FillAtomLabelling()
{
    // Used both when the page is filled and after each choice of a kind. It reads the display word
    // and the test mode and changes neither.
    for (CBitControl& control : m_atomLabelRadios) {
        const QSignalBlocker blocker(control.m_pButton);
        control.m_pButton->setChecked((m_showSettings & control.m_bit) != 0);
        if (control.m_pStack != nullptr)
            control.m_pStack->setCurrentIndex(m_testMode == 1 ? 1 : 0);
    }
}

// ---- the VDW Radii page ----

QWidget* CPreferencesDialog::BuildRadiiPage()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("m_pVWDRadiiTab");
    m_pVDWTable = new QTableWidget(pPage);
    m_pVDWTable->setObjectName("m_pVDWTable");
    m_pUserDefinedLabel = new QLabel(tr("* user defined"), pPage);
    m_pUserDefinedLabel->setObjectName("m_pUserDefinedLabel");
    m_pResetSelectedButton = new QPushButton(tr("Reset Selected"), pPage);
    m_pResetSelectedButton->setObjectName("m_pResetSelectedButton");
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return pressed in the
    // dialog could set off a reset.
    m_pResetSelectedButton->setAutoDefault(false);
    m_pResetAllButton = new QPushButton(tr("Reset All"), pPage);
    m_pResetAllButton->setObjectName("m_pResetAllButton");
    m_pResetAllButton->setAutoDefault(false);
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pUserDefinedLabel);
    pButtons->addWidget(m_pResetSelectedButton);
    pButtons->addWidget(m_pResetAllButton);
    auto* pLayout = new QVBoxLayout(pPage);
    pLayout->addWidget(m_pVDWTable);
    pLayout->addLayout(pButtons);
    return pPage;
}

void CPreferencesDialog::SetUpRadiiTable()
{
    // Wires the table once, after BuildRadiiPage has made the widgets; the rows themselves come
    // from FillRadiiTable.
    m_pVDWTable->verticalHeader()->hide();
    m_pVDWTable->horizontalHeader()->setSortIndicatorShown(true);
    m_pVDWTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pVDWTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on any of the view's triggers, selecting a radius cell among them. The symbol
    // cells are not editable; tableItemPressed sends a press on them to the radius beside them.
    m_pVDWTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The user can reorder the rows, so a row number says nothing about the element. The code
    // reads the atomic number from the item's UserRole instead.
    m_pVDWTable->setSortingEnabled(true);
    m_pResetSelectedButton->setEnabled(false);
    connect(m_pVDWTable, &QTableWidget::itemSelectionChanged, this,
            &CPreferencesDialog::tableItemSelectionChanged);
    connect(m_pVDWTable, &QTableWidget::itemPressed, this, &CPreferencesDialog::tableItemPressed);
    connect(m_pVDWTable, &QTableWidget::itemChanged, this, &CPreferencesDialog::tableItemChanged);
    connect(m_pResetSelectedButton, &QPushButton::clicked, this,
            &CPreferencesDialog::resetSelectedClicked);
    connect(m_pResetAllButton, &QPushButton::clicked, this, &CPreferencesDialog::resetAllClicked);
}

void CPreferencesDialog::FillRadiiTable()
{
    // Keeps the texts set below from reaching tableItemChanged, which would read the rounded four
    // decimals back into the working radii.
    const QSignalBlocker blocker(m_pVDWTable);
    // With sorting on, setting an item's text can move its row at once, and the loops by row would
    // then miss some rows and meet others twice.
    m_pVDWTable->setSortingEnabled(false);
    if (m_pVDWTable->rowCount() != kRadiusCount || m_pVDWTable->columnCount() != 2) {
        m_pVDWTable->clear();
        m_pVDWTable->setRowCount(kRadiusCount);
        m_pVDWTable->setColumnCount(2);
        m_pVDWTable->setHorizontalHeaderLabels({tr("Element"), tr("VDW Radius")});
        for (int i = 0; i < kRadiusCount; ++i) {
            auto* pSymbol =
                new QTableWidgetItem(QString::fromStdString(g_colorTable.ElementSymbol(i)));
            // The symbol is enabled, so that it can be pressed, but not selectable. A selected row
            // therefore gives its radius item alone.
            pSymbol->setFlags(Qt::ItemIsEnabled);
            pSymbol->setData(Qt::UserRole, i);
            auto* pRadius = new QTableWidgetItem;
            pRadius->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
            pRadius->setData(Qt::UserRole, i);
            m_pVDWTable->setItem(i, 0, pSymbol);
            m_pVDWTable->setItem(i, 1, pRadius);
        }
    }
    // The rows are made once; each fill puts every working radius in its row.
    m_pVDWTable->clearSelection();
    for (int row = 0; row < kRadiusCount; ++row) {
        QTableWidgetItem* pRadius = m_pVDWTable->item(row, 1);
        // After an earlier sort the row is no longer the atomic number, so the number is taken
        // from the item.
        const int i = pRadius->data(Qt::UserRole).toInt();
        pRadius->setText(RadiusText(m_radii[static_cast<size_t>(i)], i));
    }
    m_pVDWTable->setSortingEnabled(true);
    // Each fill goes back to the order of the element symbols, whatever column the user had sorted
    // by.
    m_pVDWTable->sortByColumn(0, Qt::AscendingOrder);
    // The selection was cleared with the table's signals blocked, so tableItemSelectionChanged did
    // not run and the button is disabled here.
    m_pResetSelectedButton->setEnabled(false);
}

int CPreferencesDialog::CountUserRadii() const
{
    // The exact comparison is the one RadiusText uses, so the count agrees with the starred rows.
    const auto& builtIn = DefaultElementRadii();
    int count = 0;
    for (size_t i = 0; i < m_radii.size(); ++i)
        count += m_radii[i] == builtIn[i] ? 0 : 1;
    return count;
}

bool CPreferencesDialog::RadiiChanged() const
{
    // Compared with the radii the program now uses, not the built-in ones: a user radius applied
    // earlier is no change, while resetting it is.
    const auto& stored = g_radiusSet.Radii();
    for (size_t i = 0; i < m_radii.size(); ++i)
        if (!(m_radii[i] == stored[i]))
            return true;
    return false;
}

void CPreferencesDialog::SetRadiusText(QTableWidgetItem* pItem, int atomicNumber)
{
    // Set quietly: read back, four decimals would round the working radius.
    const QSignalBlocker blocker(m_pVDWTable);
    pItem->setText(RadiusText(m_radii[static_cast<size_t>(atomicNumber)], atomicNumber));
}

void CPreferencesDialog::tableItemSelectionChanged()
{
    m_pResetSelectedButton->setEnabled(!m_pVDWTable->selectedItems().isEmpty());
}

void CPreferencesDialog::tableItemPressed(QTableWidgetItem* pItem)
{
    // Handles a press on the symbol column by opening the editor of the radius in the same row. A
    // press on the radius itself is left to the table's own edit triggers.
    if (pItem == nullptr || !pItem->data(Qt::UserRole).isValid() || pItem->column() == 1)
        return;
    if (QTableWidgetItem* pRadius = m_pVDWTable->item(pItem->row(), 1))
        m_pVDWTable->editItem(pRadius);
}

void CPreferencesDialog::tableItemChanged(QTableWidgetItem* pItem)
{
    // Turns the edited text into a working radius. Empty text brings back the built-in value,
    // "1.8" or "1.8*" gives 1.8, "0.2" is raised to 0.5, and "abc" or "-1" is refused and the old
    // radius shown again. Items without an atomic number, or outside the radius column, are
    // ignored.
    bool known = false;
    const int i = pItem->data(Qt::UserRole).toInt(&known);
    if (!known || pItem->column() != 1 || i < 0 || i >= kRadiusCount)
        return;
    QString text = pItem->text().trimmed();
    if (text.endsWith('*'))
        text.chop(1);
    text = text.trimmed();
    double& radius = m_radii[static_cast<size_t>(i)];
    if (text.isEmpty()) {
        radius = DefaultElementRadii()[static_cast<size_t>(i)];
        SetRadiusText(pItem, i);
    } else {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok && std::isfinite(value) && value >= 0.0) {
            const double bounded = std::max(value, 0.5);
            if (bounded != radius) {
                radius = bounded;
                SetRadiusText(pItem, i);
            }
        } else {
            SetRadiusText(pItem, i);
        }
    }
    UpdateControls();
}

void CPreferencesDialog::resetSelectedClicked()
{
    // Changes the working copy alone; the program's radii follow when ApplyRadii runs.
    for (QTableWidgetItem* pItem : m_pVDWTable->selectedItems()) {
        bool known = false;
        const int i = pItem->data(Qt::UserRole).toInt(&known);
        if (!known || pItem->column() != 1 || i < 0 || i >= kRadiusCount)
            continue;
        m_radii[static_cast<size_t>(i)] = DefaultElementRadii()[static_cast<size_t>(i)];
        SetRadiusText(pItem, i);
    }
    UpdateControls();
}

void CPreferencesDialog::resetAllClicked()
{
    // All the working radii are replaced first, so that SetRadiusText, which reads them, shows the
    // new values without a star.
    m_radii = DefaultElementRadii();
    for (int row = 0; row < m_pVDWTable->rowCount(); ++row) {
        QTableWidgetItem* pItem = m_pVDWTable->item(row, 1);
        if (pItem != nullptr)
            SetRadiusText(pItem, pItem->data(Qt::UserRole).toInt());
    }
    UpdateControls();
}

bool CPreferencesDialog::ApplyRadii()
{
    // Once the loop below has run, the program's radii equal the working ones and RadiiChanged
    // reports nothing. The pending flag is what makes the next Apply try a failed save again.
    if (!RadiiChanged() && !m_radiiSavePending)
        return true;
    for (int i = 0; i < kRadiusCount; ++i)
        g_radiusSet.SetRadius(i, m_radii[static_cast<size_t>(i)]);
    // A failed save leaves the new radii in use by the program; the flag, the message and the
    // false result tell of it.
    m_radiiSavePending = !CRadiiIO::Save();
    if (m_radiiSavePending)
        ReportSettingsProblem("Unable to save the radii: " + CQtSettingsStore().FileName());
    return !m_radiiSavePending;
}

// ---- the Paths page ----

QWidget* CPreferencesDialog::BuildPathsPage()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("m_pPathsTab");
    auto* pLayout = new QVBoxLayout(pPage);
    // The first index is the database, molecular then reaction, in the same order as
    // m_directories. The second is the group, the list, the add button and the remove button.
    const char* const names[2][4] = {
        {"m_pMDDLabel", "m_pMDDList", "m_pMDDAdd", "m_pMDDRemoveSelected"},
        {"m_pRDDLabel", "m_pRDDList", "m_pRDDAdd", "m_pRDDRemoveSelected"}};
    const QString titles[2] = {tr("Molecular Database Directories:"),
                               tr("Reaction Database Directories:")};
    const QString addTexts[2] = {tr("Add.."), tr("Add...")};
    for (size_t d = 0; d < m_directories.size(); ++d) {
        CDirectoryList& list = m_directories[d];
        auto* pGroup = new QGroupBox(titles[d], pPage);
        pGroup->setObjectName(names[d][0]);
        list.m_pList = new QListWidget(pGroup);
        list.m_pList->setObjectName(names[d][1]);
        // Row n of the widget must remain entry n of m_entries, since adding and removing use the
        // row as the index.
        list.m_pList->setSortingEnabled(false);
        list.m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list.m_pAdd = new QPushButton(addTexts[d], pGroup);
        list.m_pAdd->setObjectName(names[d][2]);
        list.m_pRemoveSelected = new QPushButton(tr("Remove Selected"), pGroup);
        list.m_pRemoveSelected->setObjectName(names[d][3]);
        auto* pButtons = new QHBoxLayout;
        pButtons->addWidget(list.m_pAdd);
        pButtons->addWidget(list.m_pRemoveSelected);
        auto* pGroupLayout = new QVBoxLayout(pGroup);
        pGroupLayout->addWidget(list.m_pList);
        pGroupLayout->addLayout(pButtons);
        pLayout->addWidget(pGroup);
    }
    CDirectoryList& molecular = m_directories[0];
    CDirectoryList& reaction = m_directories[1];
    connect(molecular.m_pList, &QListWidget::itemSelectionChanged, this,
            &CPreferencesDialog::mDDItemSelectionChanged);
    connect(molecular.m_pAdd, &QPushButton::clicked, this, &CPreferencesDialog::mDDAddClicked);
    connect(molecular.m_pRemoveSelected, &QPushButton::clicked, this,
            &CPreferencesDialog::mDDRemoveSelectedClicked);
    connect(reaction.m_pList, &QListWidget::itemSelectionChanged, this,
            &CPreferencesDialog::rDDItemSelectionChanged);
    connect(reaction.m_pAdd, &QPushButton::clicked, this, &CPreferencesDialog::rDDAddClicked);
    connect(reaction.m_pRemoveSelected, &QPushButton::clicked, this,
            &CPreferencesDialog::rDDRemoveSelectedClicked);
    return pPage;
}

void CPreferencesDialog::ReadDirectoryList(CDirectoryList& list)
{
    list.m_entries = ParseEntries(StoredListText(list.m_key, RecordText(list.m_key)));
    // The text is joined again from the parsed entries and not kept as read. Differences in
    // spacing, blank entries or the form of a path then do not count as a change by the user.
    list.m_storedText = Join(list.m_entries, false);
}

void CPreferencesDialog::FillPathLists()
{
    for (CDirectoryList& list : m_directories) {
        const QSignalBlocker blocker(list.m_pList);
        list.m_pList->clear();
        QStringList texts;
        for (const CDirectoryEntry& entry : list.m_entries)
            texts << EntryText(entry);
        list.m_pList->addItems(texts);
        // The blocked signals hide the loss of the selection from the slot, so the button is
        // disabled here.
        list.m_pRemoveSelected->setEnabled(false);
    }
}

bool CPreferencesDialog::DatabasePathsChanged() const
{
    // Whole texts are compared, so adding a directory and removing it again leaves no change,
    // while a different order is one.
    for (const CDirectoryList& list : m_directories)
        if (Join(list.m_entries, false) != list.m_storedText)
            return true;
    return false;
}

void CPreferencesDialog::DirectorySelectionChanged(CDirectoryList& list)
{
    list.m_pRemoveSelected->setEnabled(!list.m_pList->selectedItems().isEmpty());
}

void CPreferencesDialog::AddDirectory(CDirectoryList& list)
{
    // The place is settled before the chooser opens: after the one selected row, otherwise at the
    // end. In a list of three with row 1 selected the new entry goes to row 2; with none or two
    // selected it goes to row 3.
    const QList<QListWidgetItem*> selected = list.m_pList->selectedItems();
    const int row =
        selected.size() == 1 ? list.m_pList->row(selected.front()) + 1 : list.m_pList->count();
    const QByteArray home = qgetenv("HOME");
    const QString start = home.isEmpty() ? QString("/") : QString::fromLocal8Bit(home);
    QString chosen = ChooseDirectory(this, tr(list.m_caption), start);
    if (chosen.isEmpty())
        return;
    QString bundle = QString::fromStdString(GetBundlePath());
    // The bundle path is brought to exactly one closing slash, so that the prefix test matches
    // whole directory names: with the bundle at "/opt/app", the directory "/opt/app2" is not taken
    // to be inside it.
    while (bundle.endsWith('/'))
        bundle.chop(1);
    bundle += '/';
    // The closing slash is dropped, except for the root directory, which would become empty.
    if (chosen.endsWith('/') && chosen.size() > 1)
        chosen.chop(1);
    // A directory inside the bundle is kept relative to it: "/opt/app/data" becomes "./data". The
    // bundle directory itself lacks the slash of the prefix and stays absolute.
    if (chosen.startsWith(bundle))
        chosen = "./" + chosen.mid(bundle.size());
    const CDirectoryEntry entry{chosen.toStdString(), false};
    // The entry and its row go in at the same position, which keeps the list and the widget in
    // step.
    list.m_entries.insert(list.m_entries.begin() + row, entry);
    list.m_pList->insertItem(row, EntryText(entry));
    UpdateControls();
}

void CPreferencesDialog::RemoveSelectedDirectories(CDirectoryList& list)
{
    // The row numbers are collected before anything is removed, because taking an item out changes
    // the selection and the rows below it.
    std::vector<int> rows;
    for (QListWidgetItem* pItem : list.m_pList->selectedItems())
        rows.push_back(list.m_pList->row(pItem));
    // Sorting through reverse iterators puts the highest row first. With rows 1 and 3 selected, 3
    // goes first and 1 still names the right entry.
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows) {
        list.m_entries.erase(list.m_entries.begin() + row);
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete list.m_pList->takeItem(row);
    }
    UpdateControls();
}

bool CPreferencesDialog::ApplyDirectoryList(CDirectoryList& list)
{
    // Writes one list back if it changed. The result is false when the full text had to be stored
    // and that save failed.
    const std::string text = Join(list.m_entries, false);
    if (text == list.m_storedText)
        return true;
    // The record holds the directories the program can use; entries that do
    // not parse stay in the stored text, as the user left them.
    const std::string usable = Join(list.m_entries, true);
    CPreferences& preferences = GetPreferences();
    RecordText(list.m_key) = usable;
    // Besides the mask set to all ones just below, this decides which name index is reloaded at
    // the end.
    const bool molecular = std::string(list.m_key) == "QCDPaths2";
    (molecular ? preferences.m_qcdDirectoryMask : preferences.m_rdbDirectoryMask) = 0xFFFFFFFFu;
    bool saved = true;
    // With no invalid entries the record says everything, so the set-aside note for this key is
    // dropped. Nothing is written to the settings in this branch, and the result is true.
    if (usable == text) {
        preferences.m_unparsedDirectoryLists.erase(list.m_key);
    } else {
        // StoredListText compares this note with the record; while the two agree, the next opening
        // reads the full text from the store and shows the invalid entries again.
        preferences.m_unparsedDirectoryLists[list.m_key] = usable;
        CQtSettingsStore store;
        WriteDirectoryListText(store, list.m_key, text);
        saved = store.Sync();
        if (!saved)
            ReportSaveFailure(store);
    }
    // After a failed save the old text stays here, so DatabasePathsChanged still reports a change
    // and the next Apply goes through these steps again.
    if (saved)
        list.m_storedText = text;
    // The name index is reloaded and the user told only while there is a current document window.
    // This happens even after a failed save, since the record already holds the new directories.
    if (CDocumentWindow::Current() != nullptr) {
        CNameDatabase& index = molecular ? MoleculeNameIndex() : ReactionNameIndex();
        index.MarkNotLoaded();
        // The index gets the usable directories alone, not the entries that do not parse.
        index.Reload(usable);
        CMsgBox box;
        box.ShowMessage(0x20, list.m_reloadMessage, std::string(), 0);
    }
    return saved;
}

void CPreferencesDialog::mDDItemSelectionChanged()
{
    DirectorySelectionChanged(m_directories[0]);
}

void CPreferencesDialog::mDDAddClicked()
{
    AddDirectory(m_directories[0]);
}

void CPreferencesDialog::mDDRemoveSelectedClicked()
{
    RemoveSelectedDirectories(m_directories[0]);
}

void CPreferencesDialog::rDDItemSelectionChanged()
{
    DirectorySelectionChanged(m_directories[1]);
}

void CPreferencesDialog::rDDAddClicked()
{
    AddDirectory(m_directories[1]);
}

void CPreferencesDialog::rDDRemoveSelectedClicked()
{
    RemoveSelectedDirectories(m_directories[1]);
}

// ---- the Hosts page ----

QWidget* CPreferencesDialog::BuildHostsPage()
{
    auto* pPage = new QWidget;
    pPage->setObjectName("m_pHostsTab");
    m_pHostsTable = new QTableWidget(pPage);
    m_pHostsTable->setObjectName("m_pHostsTable");
    m_pHostsNewButton = new QPushButton(tr("New..."), pPage);
    m_pHostsNewButton->setObjectName("m_pHostsNewButton");
    m_pHostsEditButton = new QPushButton(tr("Edit..."), pPage);
    m_pHostsEditButton->setObjectName("m_pHostsEditButton");
    m_pHostsDeleteButton = new QPushButton(tr("Delete"), pPage);
    m_pHostsDeleteButton->setObjectName("m_pHostsDeleteButton");
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pHostsNewButton);
    pButtons->addWidget(m_pHostsEditButton);
    pButtons->addWidget(m_pHostsDeleteButton);
    auto* pLayout = new QVBoxLayout(pPage);
    pLayout->addWidget(m_pHostsTable);
    pLayout->addLayout(pButtons);
    return pPage;
}

void CPreferencesDialog::SetUpHostsTable()
{
    m_pHostsTable->verticalHeader()->hide();
    m_pHostsTable->setColumnCount(2);
    // The host column takes the width that the protocol column leaves.
    m_pHostsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The protocol column fits its contents whenever the table shows.
    m_pHostsTable->installEventFilter(new CFitOnShow(m_pHostsTable));
    // A row's number is used directly as the index into m_hosts, so the table must not reorder its
    // rows.
    m_pHostsTable->setSortingEnabled(false);
    m_pHostsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pHostsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pHostsEditButton->setEnabled(false);
    m_pHostsDeleteButton->setEnabled(false);
    connect(m_pHostsTable, &QTableWidget::itemSelectionChanged, this,
            &CPreferencesDialog::hostsItemSelectionChanged);
    connect(m_pHostsNewButton, &QPushButton::clicked, this, &CPreferencesDialog::hostsNewClicked);
    connect(m_pHostsEditButton, &QPushButton::clicked, this, &CPreferencesDialog::hostsEditClicked);
    connect(m_pHostsDeleteButton, &QPushButton::clicked, this,
            &CPreferencesDialog::hostsDeleteClicked);
}

void CPreferencesDialog::CopyHosts(const CHostsPrefs& from, CHostsPrefs& to)
{
    // The target is emptied before the source is read, so the two must be different lists. The
    // copies are new objects; editing a host in the dialog does not touch the source.
    to.Clear();
    for (int i = 0; i < from.Count(); ++i) {
        const CHostPrefs* pHost = from.GetHost(i);
        CHostPrefs* pCopy =
            to.Append(std::make_unique<CHostPrefs>(pHost->m_name, pHost->m_protocol));
        // The default is a pointer to one of the list's own hosts, so the target needs its own
        // copy as default and not the source's pointer.
        if (pHost == from.GetDefault())
            to.SetDefault(pCopy);
    }
}

bool CPreferencesDialog::HostsChanged() const
{
    return !m_hosts.SameAs(GetHostsPrefs());
}

void CPreferencesDialog::InsertHostRow(int row, const CHostPrefs& host,
                                       const QString& shownProtocol)
{
    // Changes the table alone; the caller puts the host into m_hosts at the same row.
    m_pHostsTable->insertRow(row);
    SetHostRow(row, host, shownProtocol);
}

void CPreferencesDialog::SetHostRow(int row, const CHostPrefs& host, const QString& shownProtocol)
{
    // The shown protocol is passed separately because a local host is stored with an empty
    // protocol but shown as "<local>".
    const QString texts[2] = {QString::fromStdString(host.m_name), shownProtocol};
    for (int column = 0; column < 2; ++column) {
        auto* pItem = new QTableWidgetItem(texts[column]);
        // The cells cannot be edited in place; a host's values change through the Edit button,
        // which updates the list as well.
        pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_pHostsTable->setItem(row, column, pItem);
    }
}

void CPreferencesDialog::FillHostsTable()
{
    // Without the blocker, emptying the table would run hostsItemSelectionChanged and could lose
    // the working default before it is selected below.
    const QSignalBlocker blocker(m_pHostsTable);
    m_pHostsTable->clearContents();
    m_pHostsTable->setRowCount(m_hosts.Count());
    m_pHostsTable->setColumnCount(2);
    m_pHostsTable->setHorizontalHeaderLabels({tr("Host"), tr("Protocol")});
    for (int i = 0; i < m_hosts.Count(); ++i) {
        const CHostPrefs& host = *m_hosts.GetHost(i);
        // Both conditions are needed: "localhost" with a protocol of its own shows that protocol,
        // and another host with an empty protocol shows an empty cell.
        const bool local = host.m_name == "localhost" && host.m_protocol.empty();
        SetHostRow(i, host, local ? QString("<local>") : QString::fromStdString(host.m_protocol));
    }
    FitProtocolColumn(*m_pHostsTable);
    // The default host is shown as the selected row. An empty list has nothing to select, and the
    // test against the count skips it.
    const int row = m_hosts.DefaultIndex();
    if (row < m_hosts.Count())
        m_pHostsTable->selectRow(row);
    // The selection slot was blocked during the fill, so the two buttons are set here from the
    // selection that resulted.
    const bool selected = !m_pHostsTable->selectedItems().isEmpty();
    m_pHostsEditButton->setEnabled(selected);
    m_pHostsDeleteButton->setEnabled(selected);
}

void CPreferencesDialog::hostsItemSelectionChanged()
{
    // The selected host is the default one, so selecting a row is itself an edit of the working
    // list, and an empty selection leaves no default. A selected row gives one item per cell; the
    // first is enough to find the row.
    const QList<QTableWidgetItem*> selected = m_pHostsTable->selectedItems();
    m_hosts.SetDefault(selected.isEmpty() ? nullptr : m_hosts.GetHost(selected.front()->row()));
    m_pHostsEditButton->setEnabled(!selected.isEmpty());
    m_pHostsDeleteButton->setEnabled(!selected.isEmpty());
    UpdateControls();
}

void CPreferencesDialog::hostsNewClicked()
{
    const QList<QTableWidgetItem*> selected = m_pHostsTable->selectedItems();
    // The selected row is noted before the editor opens and is -1 when there is none.
    const int noted = selected.isEmpty() ? -1 : selected.front()->row();
    CNewEditHostDialog editor(this, QString());
    if (RunModal(editor) == QDialog::Accepted) {
        const QString name = QString::fromStdString(editor.HostText());
        const QString protocol = QString::fromStdString(editor.Protocol());
        // "localhost" goes to the top in whatever case it was typed. Another host goes below the
        // noted row, or to the end without one: with row 1 selected it becomes row 2.
        const int row =
            IsLocalhost(name) ? 0 : (noted >= 0 ? noted + 1 : m_pHostsTable->rowCount());
        const std::string stored = protocol == "<local>" ? std::string() : editor.Protocol();
        CHostPrefs* pHost =
            m_hosts.Insert(row, std::make_unique<CHostPrefs>(editor.HostText(), stored));
        {
            // The host is already in m_hosts when its row is inserted quietly, so the selection
            // slot finds list and table in step when it next runs.
            const QSignalBlocker blocker(m_pHostsTable);
            InsertHostRow(row, *pHost, protocol);
        }
        // Clearing and then selecting sends the selection change that makes the new host the
        // default.
        m_pHostsTable->clearSelection();
        m_pHostsTable->selectRow(row);
        FitProtocolColumn(*m_pHostsTable);
    }
    UpdateControls();
}

void CPreferencesDialog::hostsEditClicked()
{
    const QList<QTableWidgetItem*> selected = m_pHostsTable->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = selected.front()->row();
    // Points at the host owned by the working list. The edit changes that object in place, so its
    // position stays, and so does its role as default.
    CHostPrefs* pHost = m_hosts.GetHost(row);
    if (pHost == nullptr)
        return;
    CNewEditHostDialog editor(this, QString::fromStdString(pHost->m_name));
    if (RunModal(editor) == QDialog::Accepted) {
        m_pHostsTable->item(row, 0)->setText(QString::fromStdString(editor.HostText()));
        m_pHostsTable->item(row, 1)->setText(QString::fromStdString(editor.Protocol()));
        pHost->m_name = editor.HostText();
        // "<local>" is a display text; the list holds an empty protocol for it, as hostsNewClicked
        // stores it.
        pHost->m_protocol = editor.Protocol() == "<local>" ? std::string() : editor.Protocol();
        FitProtocolColumn(*m_pHostsTable);
    }
    UpdateControls();
}

void CPreferencesDialog::hostsDeleteClicked()
{
    std::vector<int> rows;
    // A selected row gives an item for each of its cells, so a row already noted is skipped;
    // removing it twice would take a second host.
    for (QTableWidgetItem* pItem : m_pHostsTable->selectedItems())
        if (std::find(rows.begin(), rows.end(), pItem->row()) == rows.end())
            rows.push_back(pItem->row());
    // Highest row first, so that a removal does not shift the rows still to be removed.
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows) {
        // The list first: the selection change of the table reads it.
        m_hosts.Remove(row);
        m_pHostsTable->removeRow(row);
    }
    // The last of the sorted rows is the topmost one removed. The host that moved up into its
    // place is selected, or the last row when there is none: removing row 2 of three selects row
    // 1.
    if (!rows.empty() && m_pHostsTable->rowCount() > 0)
        m_pHostsTable->selectRow(std::min(rows.back(), m_pHostsTable->rowCount() - 1));
    // The default follows the selection even when the table kept it quiet.
    hostsItemSelectionChanged();
}
