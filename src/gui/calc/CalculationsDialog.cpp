/*
 * Builds the widget tree of the calculation setup dialog and connects it to the dialog's slots.
 * The constructor runs the Build functions from the top row to the bottom one, then fills the
 * fixed vocabularies, then connects the signals, so a widget exists before anything fills or
 * connects it. Parts that apply only at times are pages of stacked widgets, in many cases beside
 * an empty page, so a part can be blanked without moving its neighbours. Combo items carry a shown
 * text and, for theory, modifier and level, a separate keyword as item data.
 */
#include "gui/calc/CalculationsDialog.h"

#include "gui/calc/ChargeSpinBox.h"
#include "gui/calc/MultiplicitySpinBox.h"
#include "gui/view/LabelStack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Stretch factors count only relative to the others in the same layout. Beside items of factor 0,
// an item with this factor takes all the spare room.
constexpr int kStretch = 10;

// The shown text and the keyword behind it.
struct CVocabularyEntry
{
    // FillCombo stores the keyword as the item's data, so code can find or read an entry by
    // keyword while the user sees the shown text.
    const char* keyword;
    const char* shown;
};

// The order of entries in these tables is the order of the combo's items, so inserting an entry
// shifts the index of those after it; the keyword stays a stable handle.
const CVocabularyEntry kTheories[] = {
    {"MECH", "Molecular Mechanics"}, {"SEMI", "Semi-Empirical"}, {"HF", "Hartree-Fock"}};

// Keyword and shown text may differ: the item shown as "local" carries "SVWN", and "RI-MP2"
// carries "RIMP2". Comparing the shown text with a keyword would miss such entries.
const CVocabularyEntry kTheoryModifiers[] = {{"BP", "BP"},
                                             {"BLYP", "BLYP"},
                                             {"EDF1", "EDF1"},
                                             {"EDF2", "EDF2"},
                                             {"B3LYP", "B3LYP"},
                                             {"SVWN", "local"},
                                             {"CIS", "CIS"},
                                             {"CIS(D)", "CIS(D)"},
                                             {"MP2", "MP2"},
                                             {"RIMP2", "RI-MP2"},
                                             {"LOCALMP2", "local MP2"},
                                             {"MP3", "MP3"},
                                             {"MP4", "MP4"},
                                             {"CCSD", "CCSD"},
                                             {"CCSD(T)", "CCSD(T)"},
                                             {"G3(MP2)", "G3(MP2)"},
                                             {"T1", "T1"}};

// Here too the two can differ by more than case: the item shown as "3-21G" carries the keyword
// "3-21G(*)".
const CVocabularyEntry kLevels[] = {{"MMFF", "MMFF"},
                                    {"MMFFAQ", "MMFFaq"},
                                    {"SYBYL", "SYBYL"},
                                    {"AM1", "AM1"},
                                    {"RM1", "RM1"},
                                    {"PM3", "PM3"},
                                    {"MNDO", "MNDO"},
                                    {"STO-3G", "STO-3G"},
                                    {"3-21G(*)", "3-21G"},
                                    {"6-31G*", "6-31G*"},
                                    {"6-31G**", "6-31G**"},
                                    {"6-31+G*", "6-31+G*"},
                                    {"6-311G*", "6-311G*"},
                                    {"6-311+G**", "6-311+G**"},
                                    {"6-311++G**", "6-311++G**"},
                                    {"6-311++G(2DF,2PD)", "6-311++G(2df,2pd)"},
                                    {"6-311++G(3DF,3PD)", "6-311++G(3df,3pd)"},
                                    {"CC-PVTZ", "cc-pVTZ"}};

// The array's length N is deduced from the table, so an entry added there needs no count changed.
// Items are appended without clearing the combo, so a second call would duplicate them.
template <size_t N> void FillCombo(QComboBox& combo, const CVocabularyEntry (&entries)[N])
{
    for (const CVocabularyEntry& entry : entries)
        combo.addItem(QString::fromLatin1(entry.shown), QString::fromLatin1(entry.keyword));
}

// Creates the sunken panel that surrounds a row's controls. It has no parent yet; the layout that
// receives it later supplies one.
QFrame* NewRowFrame(int lineWidth = 2)
{
    auto* pFrame = new QFrame;
    pFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pFrame->setLineWidth(lineWidth);
    return pFrame;
}

// Object names let the widgets be found by name (tests, style sheets).
template <class TWidget> TWidget* Named(TWidget* pWidget, const char* name)
{
    // The pointer comes back with its concrete type, so a widget can be created, named and
    // assigned to its member in one expression.
    pWidget->setObjectName(QString::fromLatin1(name));
    return pWidget;
}

// Qt reads a single "&" in the text as a shortcut marker, so a caption that needs a visible
// ampersand has to pass "&&".
QCheckBox* NewCheck(const char* text, const char* name)
{
    return Named(new QCheckBox(QString::fromLatin1(text)), name);
}

// A row of a caption and its frame, as one page of a row stack.
QWidget* NewCaptionedRow(CLabelStack* pCaption, QFrame* pFrame)
{
    auto* pRow = new QWidget;
    auto* pLayout = new QHBoxLayout(pRow);
    // Without the zero margins the row would be inset from the unstacked rows, which clear theirs
    // in the same way.
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(pCaption);
    // Only the frame stretches; the caption keeps its own width when the dialog grows.
    pLayout->addWidget(pFrame, kStretch);
    return pRow;
}

// The order of the list gives the page indexes, starting at 0, and the first page is the current
// one until code switches. A stacked widget's size hint covers its largest page, so changing pages
// does not resize the rows around it.
QStackedWidget* NewStack(std::initializer_list<QWidget*> pages, const char* name)
{
    auto* pStack = Named(new QStackedWidget, name);
    for (QWidget* pPage : pages)
        pStack->addWidget(pPage);
    return pStack;
}

} // namespace

// The position of a text in m_rowCaptions is the index that the Build functions pass to
// NewCaption: 0 is "Calculate:", 6 is "Maximum:" and 7 is "Similarity:". Reordering the list means
// changing those calls as well.
CCalculationsDialog::CCalculationsDialog(QWidget* pMainWindow)
    : QDialog(pMainWindow), m_rowCaptions{"Calculate:", "Start From:", "Subject To:", "Compute:",
                                          "Print:",     "Options:",    "Maximum:",    "Similarity:"}
{
    setObjectName("CalculationsDialog");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(6, 6, 6, 6);
    m_pTestLabel = Named(new QLabel, "testLabel");
    m_pTestLabel->setAlignment(Qt::AlignHCenter);
    pLayout->addWidget(m_pTestLabel);
    pLayout->addWidget(BuildCalculateRow());
    m_pCalculationPage = BuildCalculationPage();
    m_pSimilarityPage = BuildSimilarityPage();
    // Page 0 holds the ordinary calculation rows and page 1 the similarity settings. The Calculate
    // row above and the Options row below lie outside the stack, so they stay in place for both
    // pages.
    m_pSimilarityStack = NewStack({m_pCalculationPage, m_pSimilarityPage}, "similarityStack");
    m_pSimilarityStack->setParent(this);
    pLayout->addWidget(m_pSimilarityStack);
    pLayout->addWidget(BuildOptionsRow());
    pLayout->addLayout(BuildButtonRow());
    // Both calls use member pointers without a null check, so they must come after the last Build
    // function.
    FillVocabularies();
    ConnectSignals();
    setWindowTitle(tr("Calculations"));
}

// The UV/vis and NMR checks are held by smart pointers and go with the members; the widgets placed
// in layouts are deleted as children of the dialog by the base class.
CCalculationsDialog::~CCalculationsDialog() = default;

// Each caption is given the whole list of texts along with its own index, which has to lie in 0 to
// 7.
CLabelStack* CCalculationsDialog::NewCaption(int index, QWidget* pParent)
{
    return new CLabelStack(m_rowCaptions, index, pParent);
}

// Push buttons in a QDialog are auto-default unless told otherwise, so the dialog's buttons are
// made here; one created directly would again respond to Return.
QPushButton* CCalculationsDialog::NewButton(const char* text)
{
    auto* pButton = new QPushButton(QString::fromLatin1(text));
    // Return in a line edit must press no button.
    pButton->setAutoDefault(false);
    pButton->setDefault(false);
    return pButton;
}

// Lays out the row that is always present: the task and theory choices at the left, the method's
// check boxes pushed to the right edge by the stretch between them.
QWidget* CCalculationsDialog::BuildCalculateRow()
{
    auto* pRow = new QWidget(this);
    auto* pLayout = new QHBoxLayout(pRow);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pCalculateCaption = NewCaption(0, this);
    m_pCalculateFrame = Named(NewRowFrame(), "calculateFrame");
    auto* pFrameLayout = new QHBoxLayout(m_pCalculateFrame);
    pFrameLayout->addWidget(BuildMethodColumn());
    pFrameLayout->addStretch(kStretch);
    pFrameLayout->addWidget(BuildMethodOptionsColumn());
    pLayout->addWidget(m_pCalculateCaption);
    pLayout->addWidget(m_pCalculateFrame, kStretch);
    return pRow;
}

// Puts the task line above the theory line. Only the theory line is a stack, so it can be blanked
// while the task stays visible.
QWidget* CCalculationsDialog::BuildMethodColumn()
{
    auto* pColumn = new QWidget;
    auto* pLayout = new QVBoxLayout(pColumn);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pTaskCombo = Named(new QComboBox, "taskCombo");
    // The label "at", the state combo and the label "state" share one box, so the phrase can be
    // shown or hidden as a unit.
    m_pStateBox = new QWidget;
    auto* pStateLayout = new QHBoxLayout(m_pStateBox);
    pStateLayout->setContentsMargins(0, 0, 0, 0);
    m_pAtLabel = new QLabel("at");
    m_pStateCombo = Named(new QComboBox, "stateCombo");
    m_pStateLabel = new QLabel("state");
    pStateLayout->addWidget(m_pAtLabel);
    pStateLayout->addWidget(m_pStateCombo);
    pStateLayout->addWidget(m_pStateLabel);
    pStateLayout->addStretch(kStretch);
    auto* pTaskLine = new QHBoxLayout;
    pTaskLine->addWidget(m_pTaskCombo);
    pTaskLine->addWidget(m_pStateBox);
    pTaskLine->addStretch(kStretch);
    pLayout->addLayout(pTaskLine);

    m_pTheoryPage = new QWidget;
    auto* pTheoryLayout = new QHBoxLayout(m_pTheoryPage);
    pTheoryLayout->setContentsMargins(0, 0, 0, 0);
    m_pWithLabel = Named(new QLabel("with"), "withLabel");
    m_pTheoryCombo = Named(new QComboBox, "theoryCombo");
    m_pTheoryModifierCombo = Named(new QComboBox, "theoryModifierCombo");
    m_pLevelCombo = Named(new QComboBox, "levelCombo");
    // These combos fix their width when first shown. FillVocabularies runs in the constructor,
    // before that, so the width fits the longest entry and does not change afterwards.
    for (QComboBox* pCombo : {m_pTheoryCombo, m_pTheoryModifierCombo, m_pLevelCombo})
        pCombo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    pTheoryLayout->addWidget(m_pWithLabel);
    pTheoryLayout->addWidget(m_pTheoryCombo);
    pTheoryLayout->addWidget(m_pTheoryModifierCombo);
    pTheoryLayout->addWidget(m_pLevelCombo);
    pTheoryLayout->addStretch(kStretch);
    // An empty page in place of hiding the line: the stack keeps the height of its larger page, so
    // the rows below do not jump.
    m_pTheoryEmptyPage = new QWidget;
    m_pTheoryStack = NewStack({m_pTheoryPage, m_pTheoryEmptyPage}, "theoryStack");
    pLayout->addWidget(m_pTheoryStack);
    return pColumn;
}

// Stacks three check box places above each other, each with a blank page for the cases where the
// option does not apply.
QWidget* CCalculationsDialog::BuildMethodOptionsColumn()
{
    auto* pColumn = new QWidget;
    auto* pLayout = new QVBoxLayout(pColumn);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(2);
    m_pDualBasisCheck = NewCheck("Dual Basis", "dualBasisCheck");
    m_pIRCCheck = NewCheck("IRC", "ircCheck");
    m_pDualBasisEmptyPage = new QWidget;
    // Dual Basis and IRC share one place, as pages 0 and 1, so at most one of them is visible;
    // page 2 blanks both. A hidden check box keeps its state.
    m_pDualBasisStack =
        NewStack({m_pDualBasisCheck, m_pIRCCheck, m_pDualBasisEmptyPage}, "dualBasisStack");
    m_pDensityCheck = NewCheck("Density", "densityCheck");
    m_pDensityEmptyPage = new QWidget;
    m_pDensityStack = NewStack({m_pDensityCheck, m_pDensityEmptyPage}, "densityStack");
    m_pPseudopotentialCheck = NewCheck("Pseudopotential", "pseudopotentialCheck");
    m_pPseudopotentialEmptyPage = new QWidget;
    m_pPseudopotentialStack =
        NewStack({m_pPseudopotentialCheck, m_pPseudopotentialEmptyPage}, "pseudopotentialStack");
    pLayout->addWidget(m_pDualBasisStack);
    pLayout->addWidget(m_pDensityStack);
    pLayout->addWidget(m_pPseudopotentialStack);
    return pColumn;
}

// Arranges the rows from top to bottom: the starting geometry or maximum counts, then the
// constraint and compute rows with the charge box at their right, then the print row.
QWidget* CCalculationsDialog::BuildCalculationPage()
{
    auto* pPage = new QWidget;
    auto* pLayout = new QVBoxLayout(pPage);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pStartFromRow = BuildStartFromRow();
    m_pStartFromEmptyPage = new QWidget;
    m_pMaximumRow = BuildMaximumRow();
    // Start From and Maximum take turns in the same place. The empty page is index 1 here, between
    // the two, while in the two-page stacks it comes last, also at index 1.
    m_pStartFromStack =
        NewStack({m_pStartFromRow, m_pStartFromEmptyPage, m_pMaximumRow}, "startFromStack");
    pLayout->addWidget(m_pStartFromStack);

    m_pSubjectToEmptyPage = new QWidget;
    // The row builder runs while the page list is being formed, so the row and its check boxes are
    // already set when NewStack receives them.
    m_pSubjectToStack = NewStack({BuildSubjectToRow(), m_pSubjectToEmptyPage}, "subjectToStack");
    m_pComputeEmptyPage = new QWidget;
    m_pComputeStack = NewStack({BuildComputeRow(), m_pComputeEmptyPage}, "computeStack");
    m_pChargeEmptyPage = new QWidget;
    m_pChargeStack = NewStack({BuildChargeBox(), m_pChargeEmptyPage}, "chargeStack");
    auto* pMiddle = new QHBoxLayout;
    pMiddle->setSpacing(6);
    auto* pRows = new QVBoxLayout;
    pRows->addWidget(m_pSubjectToStack);
    pRows->addWidget(m_pComputeStack);
    // The two rows form one column and take the spare width; the charge box beside them spans the
    // height of both.
    pMiddle->addLayout(pRows, kStretch);
    pMiddle->addWidget(m_pChargeStack);
    pLayout->addLayout(pMiddle);

    m_pPrintEmptyPage = new QWidget;
    m_pPrintStack = NewStack({BuildPrintRow(), m_pPrintEmptyPage}, "printStack");
    pLayout->addWidget(m_pPrintStack);
    return pPage;
}

// Forms a phrase from two combos and two labels, so that it reads as source "and" level
// "geometry". FillVocabularies adds nothing to these combos.
QWidget* CCalculationsDialog::BuildStartFromRow()
{
    m_pStartFromCaption = NewCaption(1);
    m_pStartFromFrame = Named(NewRowFrame(), "startFromFrame");
    auto* pLayout = new QHBoxLayout(m_pStartFromFrame);
    m_pSourceCombo = Named(new QComboBox, "sourceCombo");
    m_pAndLabel = Named(new QLabel("and"), "andLabel");
    m_pPreLevelCombo = Named(new QComboBox, "preLevelCombo");
    m_pGeometryLabel = new QLabel("geometry");
    // Unlike the theory combos, these two adjust their width whenever their contents change, not
    // just at the first showing.
    for (QComboBox* pCombo : {m_pSourceCombo, m_pPreLevelCombo})
        pCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pLayout->addWidget(m_pSourceCombo);
    pLayout->addWidget(m_pAndLabel);
    pLayout->addWidget(m_pPreLevelCombo);
    pLayout->addWidget(m_pGeometryLabel);
    pLayout->addStretch(kStretch);
    return NewCaptionedRow(m_pStartFromCaption, m_pStartFromFrame);
}

// Builds two pairs of a check box and a number field, for conformers examined and conformers kept,
// at the two ends of the frame.
QWidget* CCalculationsDialog::BuildMaximumRow()
{
    m_pMaximumCaption = NewCaption(6);
    m_pMaximumFrame = Named(NewRowFrame(), "maximumFrame");
    auto* pLayout = new QHBoxLayout(m_pMaximumFrame);
    pLayout->setContentsMargins(3, 3, 3, 3);
    // Counts are whole numbers: digits only, so a typed blank cannot split
    // the keyword in two.
    auto* pDigits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
    // The pointers are taken by reference, so one call creates a frame, a check box and a field
    // and stores them in the three members passed. The single validator is captured as a pointer
    // and shared by both fields.
    const auto pair = [pDigits](QFrame*& pFrame, QCheckBox*& pCheck, QLineEdit*& pEdit,
                                const char* text, const char* frameName, const char* checkName,
                                const char* editName) {
        pFrame = Named(NewRowFrame(1), frameName);
        auto* pPairLayout = new QHBoxLayout(pFrame);
        pPairLayout->setContentsMargins(3, 3, 3, 3);
        pCheck = NewCheck(text, checkName);
        pEdit = Named(new QLineEdit, editName);
        // The field does not take ownership; the validator belongs to the dialog. The pattern also
        // accepts an empty text, and it restrains typing only: setText bypasses it, so code that
        // fills the field must supply digits itself.
        pEdit->setValidator(pDigits);
        pPairLayout->addWidget(pCheck);
        pPairLayout->addWidget(pEdit);
    };
    pair(m_pConformersExaminedFrame, m_pConformersExaminedCheck, m_pConformersExaminedEdit,
         "Conformers Examined:", "conformersExaminedFrame", "conformersExaminedCheck",
         "conformersExaminedEdit");
    pair(m_pConformersKeptFrame, m_pConformersKeptCheck, m_pConformersKeptEdit,
         "Conformers Kept:", "conformersKeptFrame", "conformersKeptCheck", "conformersKeptEdit");
    pLayout->addWidget(m_pConformersExaminedFrame);
    pLayout->addStretch(kStretch);
    pLayout->addWidget(m_pConformersKeptFrame);
    return NewCaptionedRow(m_pMaximumCaption, m_pMaximumFrame);
}

// The finished row is also kept in a member, as with Compute and Print, because it is the page to
// select in its stack when the row is to be shown.
QWidget* CCalculationsDialog::BuildSubjectToRow()
{
    m_pSubjectToCaption = NewCaption(2);
    m_pSubjectToFrame = Named(NewRowFrame(), "subjectToFrame");
    auto* pLayout = new QHBoxLayout(m_pSubjectToFrame);
    m_pConstraintsCheck = NewCheck("Constraints", "constraintsCheck");
    m_pFrozenAtomsCheck = NewCheck("Frozen Atoms", "frozenAtomsCheck");
    m_pSymmetryCheck = NewCheck("Symmetry", "symmetryCheck");
    pLayout->addWidget(m_pConstraintsCheck);
    pLayout->addWidget(m_pFrozenAtomsCheck);
    pLayout->addWidget(m_pSymmetryCheck);
    m_pSubjectToRow = NewCaptionedRow(m_pSubjectToCaption, m_pSubjectToFrame);
    return m_pSubjectToRow;
}

QWidget* CCalculationsDialog::BuildComputeRow()
{
    m_pComputeCaption = NewCaption(3);
    m_pComputeFrame = Named(NewRowFrame(), "computeFrame");
    auto* pLayout = new QHBoxLayout(m_pComputeFrame);
    // The UV/vis and NMR checks are created and named but put in no layout, so no parent widget
    // owns them and the smart pointers must. ConnectSignals still connects them, so changing their
    // state in code reaches their slots; only IR appears in the row.
    m_pUVvisCheck.reset(NewCheck("UV/vis", "uvvisCheck"));
    m_pIRCheck = NewCheck("IR", "irCheck");
    m_pNMRCheck.reset(NewCheck("NMR", "nmrCheck"));
    pLayout->addWidget(m_pIRCheck);
    m_pComputeRow = NewCaptionedRow(m_pComputeCaption, m_pComputeFrame);
    return m_pComputeRow;
}

// A two-by-two grid: right-aligned labels in column 0 and their spin boxes in column 1.
QWidget* CCalculationsDialog::BuildChargeBox()
{
    m_pChargeFrame = NewRowFrame();
    auto* pGrid = new QGridLayout(m_pChargeFrame);
    m_pTotalChargeLabel = new QLabel("Total Charge:");
    m_pTotalChargeLabel->setAlignment(Qt::AlignRight);
    m_pChargeSpin = Named(new CChargeSpinBox(-999999, 999999, 1, nullptr), "chargeSpin");
    m_pMultiplicityLabel = new QLabel("Multiplicity:");
    m_pMultiplicityLabel->setAlignment(Qt::AlignRight);
    // A multiplicity is 2S+1, so it starts at 1 for a singlet, while a total charge may have
    // either sign.
    m_pMultiplicitySpin =
        Named(new CMultiplicitySpinBox(1, 999999, 1, nullptr), "multiplicitySpin");
    pGrid->addWidget(m_pTotalChargeLabel, 0, 0);
    pGrid->addWidget(m_pChargeSpin, 0, 1);
    pGrid->addWidget(m_pMultiplicityLabel, 1, 0);
    pGrid->addWidget(m_pMultiplicitySpin, 1, 1);
    return m_pChargeFrame;
}

QWidget* CCalculationsDialog::BuildPrintRow()
{
    m_pPrintCaption = NewCaption(4);
    m_pPrintFrame = Named(NewRowFrame(), "printFrame");
    auto* pLayout = new QHBoxLayout(m_pPrintFrame);
    // The doubled ampersand is shown as one; a single "&" would vanish from the caption and mark a
    // shortcut instead.
    m_pOrbitalsEnergiesCheck = NewCheck("Orbitals && Energies", "orbitalsEnergiesCheck");
    m_pThermodynamicsCheck = NewCheck("Thermodynamics", "thermodynamicsCheck");
    m_pVibrationalModesCheck = NewCheck("Vibrational Modes", "vibrationalModesCheck");
    m_pAtomicChargesCheck = NewCheck("Atomic Charges", "atomicChargesCheck");
    for (QCheckBox* pCheck : {m_pOrbitalsEnergiesCheck, m_pThermodynamicsCheck,
                              m_pVibrationalModesCheck, m_pAtomicChargesCheck})
        pLayout->addWidget(pCheck);
    m_pPrintRow = NewCaptionedRow(m_pPrintCaption, m_pPrintFrame);
    return m_pPrintRow;
}

// Places the library list with its two buttons at the left, and the match settings with the "Use:"
// line at the right. The library group has the only stretch factor, so it takes the extra width.
QWidget* CCalculationsDialog::BuildSimilarityPage()
{
    m_pSimilarityCaption = NewCaption(7);
    m_pSimilarityFrame = Named(NewRowFrame(), "similarityFrame");
    auto* pLayout = new QHBoxLayout(m_pSimilarityFrame);
    m_pLibrariesGroup = new QGroupBox("Libraries");
    auto* pGroupLayout = new QVBoxLayout(m_pLibrariesGroup);
    m_pLibrariesList = Named(new QListWidget, "librariesList");
    // With its size hint ignored in both directions, the list takes the room that is left rather
    // than enlarging the dialog, however many libraries it holds.
    m_pLibrariesList->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Ctrl and Shift extend the selection, so a handler of Remove Selected has to expect several
    // selected rows, or none.
    m_pLibrariesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pAddLibraryButton = Named(NewButton("Add Library..."), "addLibraryButton");
    m_pRemoveSelectedButton = Named(NewButton("Remove Selected"), "removeSelectedButton");
    auto* pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pAddLibraryButton);
    pButtons->addWidget(m_pRemoveSelectedButton);
    pButtons->addStretch(kStretch);
    pGroupLayout->addWidget(m_pLibrariesList);
    pGroupLayout->addLayout(pButtons);
    pLayout->addWidget(m_pLibrariesGroup, kStretch);

    auto* pMatchColumn = new QVBoxLayout;
    pMatchColumn->setContentsMargins(0, 0, 0, 0);
    pMatchColumn->addWidget(BuildMatchFrame());
    auto* pUseLine = new QHBoxLayout;
    pUseLine->setContentsMargins(0, 0, 0, 0);
    pUseLine->setSpacing(3);
    m_pUseLabel = new QLabel("Use:");
    m_pUseCombo = Named(new QComboBox, "useCombo");
    // The leading stretch pushes the label and combo to the right edge, under the fields of the
    // match frame.
    pUseLine->addStretch(kStretch);
    pUseLine->addWidget(m_pUseLabel);
    pUseLine->addWidget(m_pUseCombo);
    pMatchColumn->addLayout(pUseLine);
    pLayout->addLayout(pMatchColumn);
    return NewCaptionedRow(m_pSimilarityCaption, m_pSimilarityFrame);
}

// Keeps the conformer check at the top and the two limits at the bottom, with the stretch between
// them absorbing spare height.
QWidget* CCalculationsDialog::BuildMatchFrame()
{
    m_pMatchFrame = new QFrame;
    m_pMatchLayout = new QVBoxLayout(m_pMatchFrame);
    m_pGenConformersCheck = NewCheck("Gen Conformers", "genConformersCheck");
    auto* pGenLine = new QHBoxLayout;
    pGenLine->addWidget(m_pGenConformersCheck);
    pGenLine->addStretch(0);
    m_pMatchLayout->addLayout(pGenLine);
    m_pMatchLayout->addStretch(kStretch);
    auto* pGrid = new QGridLayout;
    m_pMinScoreLabel = new QLabel("Min Score:");
    m_pMinScoreEdit = Named(new QLineEdit, "minScoreEdit");
    m_pMaxMatchesLabel = new QLabel("Max Matches:");
    m_pMaxMatchesEdit = Named(new QLineEdit, "maxMatchesEdit");
    for (QLabel* pLabel : {m_pMinScoreLabel, m_pMaxMatchesLabel})
        pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLineEdit* pEdit : {m_pMinScoreEdit, m_pMaxMatchesEdit})
        pEdit->setMaximumWidth(50);
    pGrid->addWidget(m_pMinScoreLabel, 0, 0);
    pGrid->addWidget(m_pMinScoreEdit, 0, 1);
    // Grid row 1 holds no widget; its minimum height of 10 pixels separates the score line in row
    // 0 from the matches line in row 2.
    pGrid->setRowMinimumHeight(1, 10);
    pGrid->addWidget(m_pMaxMatchesLabel, 2, 0);
    pGrid->addWidget(m_pMaxMatchesEdit, 2, 1);
    // The label column takes the extra width, so the fields, limited to 50 pixels, stay lined up
    // at the right.
    pGrid->setColumnStretch(0, kStretch);
    m_pMatchLayout->addLayout(pGrid);
    return m_pMatchFrame;
}

// Lies outside the similarity stack, so the options text and the Converge check remain reachable
// whichever page is current.
QWidget* CCalculationsDialog::BuildOptionsRow()
{
    auto* pRow = new QWidget(this);
    auto* pLayout = new QHBoxLayout(pRow);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pOptionsCaption = NewCaption(5, this);
    m_pOptionsFrame = Named(NewRowFrame(), "optionsFrame");
    auto* pFrameLayout = new QHBoxLayout(m_pOptionsFrame);
    m_pOptionsEdit = Named(new QLineEdit, "optionsEdit");
    m_pConvergeCheck = NewCheck("Converge", "convergeCheck");
    pFrameLayout->addWidget(m_pOptionsEdit, kStretch);
    pFrameLayout->addWidget(m_pConvergeCheck);
    pLayout->addWidget(m_pOptionsCaption);
    pLayout->addWidget(m_pOptionsFrame, kStretch);
    return pRow;
}

// Returns a bare layout rather than a widget. Its buttons have no parent until the constructor
// adds the layout to the dialog's own, which then adopts them.
QHBoxLayout* CCalculationsDialog::BuildButtonRow()
{
    auto* pLayout = new QHBoxLayout;
    m_pOptionsButton = Named(NewButton("Options"), "optionsButton");
    m_pPreviewButton = Named(NewButton("Preview"), "previewButton");
    m_pGlobalCalculationsCheck = NewCheck("Global Calculations", "globalCalculationsCheck");
    // The reversed direction puts the box to the right of its text, next to the OK button.
    m_pGlobalCalculationsCheck->setLayoutDirection(Qt::RightToLeft);
    m_pOKButton = Named(NewButton("OK"), "okButton");
    m_pCancelButton = Named(NewButton("Cancel"), "cancelButton");
    m_pSubmitButton = Named(NewButton("Submit"), "submitButton");
    pLayout->addWidget(m_pOptionsButton);
    pLayout->addWidget(m_pPreviewButton);
    pLayout->addStretch(kStretch);
    pLayout->addWidget(m_pGlobalCalculationsCheck);
    pLayout->addSpacing(12);
    pLayout->addWidget(m_pOKButton);
    pLayout->addWidget(m_pCancelButton);
    pLayout->addWidget(m_pSubmitButton);
    return pLayout;
}

// Runs once, from the constructor. The task, state, source and pre-level combos are not filled
// here and stay empty when it returns.
void CCalculationsDialog::FillVocabularies()
{
    FillCombo(*m_pTheoryCombo, kTheories);
    FillCombo(*m_pTheoryModifierCombo, kTheoryModifiers);
    FillCombo(*m_pLevelCombo, kLevels);
    // These two items have text but no keyword data, so a choice must be read by text or index;
    // currentData would give an invalid value.
    m_pUseCombo->addItem("CFD");
    m_pUseCombo->addItem("structure");
}

// The signals chosen decide when a slot runs. Code that loads values into the widgets sets off the
// stateChanged, valueChanged and textChanged slots just as the user does, and has to block signals
// or guard the slots where that is unwanted.
void CCalculationsDialog::ConnectSignals()
{
    using D = CCalculationsDialog;
    // activated is sent only when the user picks an item, even the current one again. Filling a
    // combo or calling setCurrentIndex does not reach these slots.
    const auto activated = &QComboBox::activated;
    const auto state = &QCheckBox::stateChanged;
    // This is a QSpinBox member, so both custom spin boxes have to remain derived from QSpinBox
    // for the two connections to compile.
    const auto value = &QSpinBox::valueChanged;
    connect(m_pTaskCombo, activated, this, &D::taskActivated);
    connect(m_pStateCombo, activated, this, &D::stateActivated);
    connect(m_pTheoryCombo, activated, this, &D::theoryActivated);
    connect(m_pTheoryModifierCombo, activated, this, &D::theoryModifierActivated);
    connect(m_pLevelCombo, activated, this, &D::levelActivated);
    connect(m_pDualBasisCheck, state, this, &D::dualBasisStateChanged);
    connect(m_pIRCCheck, state, this, &D::ircStateChanged);
    connect(m_pDensityCheck, state, this, &D::densityStateChanged);
    connect(m_pPseudopotentialCheck, state, this, &D::pseudopotentialStateChanged);
    connect(m_pSourceCombo, activated, this, &D::sourceActivated);
    connect(m_pPreLevelCombo, activated, this, &D::preLevelActivated);
    connect(m_pConformersExaminedCheck, state, this, &D::conformersExaminedStateChanged);
    // The conformer counts report each change of their text, so a slot sees partial numbers:
    // typing 100 delivers "1", "10" and "100".
    connect(m_pConformersExaminedEdit, &QLineEdit::textChanged, this,
            &D::conformersExaminedTextChanged);
    connect(m_pConformersKeptCheck, state, this, &D::conformersKeptStateChanged);
    connect(m_pConformersKeptEdit, &QLineEdit::textChanged, this, &D::conformersKeptTextChanged);
    connect(m_pConstraintsCheck, state, this, &D::constraintsStateChanged);
    connect(m_pFrozenAtomsCheck, state, this, &D::frozenAtomsStateChanged);
    connect(m_pSymmetryCheck, state, this, &D::symmetryStateChanged);
    // connect takes a plain pointer, so the two checks held by smart pointers are passed through
    // get, with ownership unchanged.
    connect(m_pUVvisCheck.get(), state, this, &D::uvvisStateChanged);
    connect(m_pIRCheck, state, this, &D::irStateChanged);
    connect(m_pNMRCheck.get(), state, this, &D::nmrStateChanged);
    connect(m_pChargeSpin, value, this, &D::chargeValueChanged);
    connect(m_pMultiplicitySpin, value, this, &D::multiplicityValueChanged);
    connect(m_pOrbitalsEnergiesCheck, state, this, &D::orbitalsEnergiesStateChanged);
    connect(m_pThermodynamicsCheck, state, this, &D::thermodymanicsStateChanged);
    connect(m_pVibrationalModesCheck, state, this, &D::vibrationalModesStateChanged);
    connect(m_pAtomicChargesCheck, state, this, &D::atomicChargesStateChanged);
    // Unlike the counts, this field reports when Return is pressed or focus leaves it, so
    // half-typed options are not processed. The score and match limits work the same way.
    connect(m_pOptionsEdit, &QLineEdit::editingFinished, this, &D::optionsEditingFinished);
    connect(m_pConvergeCheck, state, this, &D::convergeStateChanged);
    connect(m_pLibrariesList, &QListWidget::itemSelectionChanged, this,
            &D::librariesListItemSelectionChanged);
    connect(m_pAddLibraryButton, &QPushButton::clicked, this, &D::addLibrariesClicked);
    connect(m_pRemoveSelectedButton, &QPushButton::clicked, this, &D::removeSelectedClicked);
    connect(m_pGenConformersCheck, state, this, &D::genConformersStateChanged);
    connect(m_pMinScoreEdit, &QLineEdit::editingFinished, this, &D::minScoreEditingFinished);
    connect(m_pMaxMatchesEdit, &QLineEdit::editingFinished, this, &D::maxMatchesEditingFinished);
    connect(m_pUseCombo, activated, this, &D::useActivated);
    connect(m_pOptionsButton, &QPushButton::clicked, this, &D::optionsClicked);
    connect(m_pPreviewButton, &QPushButton::clicked, this, &D::previewClicked);
    // OK, Cancel and Submit go to the dialog's own slots rather than straight to accept or reject,
    // so closing the dialog is left to those slots.
    connect(m_pOKButton, &QPushButton::clicked, this, &D::okClicked);
    connect(m_pCancelButton, &QPushButton::clicked, this, &D::cancelClicked);
    connect(m_pSubmitButton, &QPushButton::clicked, this, &D::submitClicked);
}
