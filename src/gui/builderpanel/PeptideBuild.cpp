/*
 * Lets the user pick a residue or a residue sequence, the stereo form, the backbone angles and the
 * strand, and keeps these choices in the CFragmentLibrary singleton. The constructor builds the
 * rows from top to bottom, then ApplyStartState stores the defaults and updates the display. A
 * residue press reaches PeptideTriggered, which stores the residue number, has its code appended
 * when the sequence box is checked, and refreshes buttons, name and icon. Termination takes
 * another path: it asks through a dialog and then acts on the current document.
 */
#include "gui/builderpanel/PeptideBuild.h"

#include "core/builder/FragmentLibrary.h"
#include "gui/builderpanel/PeptideToggle.h"
#include "gui/builderpanel/TerminateDialog.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The three-letter code serves as button text, sequence entry and picture file name; the name
// appears in the top row.
struct CResidueEntry
{
    const char* name;
    const char* code;
};

// In the residue order of the add operations: entry k is residue k + 1.
constexpr CResidueEntry kResidues[] = {
    {"Glycine (gly, G)", "gly"},       {"Alanine (ala, A)", "ala"},
    {"Valine (val, V)", "val"},        {"Leucine (leu, L)", "leu"},
    {"Isoleucine (ile, I)", "ile"},    {"Serine (ser, S)", "ser"},
    {"Threonine (thr, T)", "thr"},     {"Cysteine (cys, C)", "cys"},
    {"Methionine (met, M)", "met"},    {"Phenylalanine (phe, F)", "phe"},
    {"Tyrosine (tyr, Y)", "tyr"},      {"Tryptophan (trp, W)", "trp"},
    {"Aspartic Acid (asp, D)", "asp"}, {"Asparagine (asn, N)", "asn"},
    {"Glutamic Acid (glu, E)", "glu"}, {"Glutamine (gln, Q)", "gln"},
    {"Arginine (arg, R)", "arg"},      {"Histidine (his, H)", "his"},
    {"Lysine (lys, K)", "lys"},        {"Proline (pro, P)", "pro"}};

// The twenty residues fill four rows of five buttons.
constexpr int kColumns = 5;
constexpr int kStretch = 10;
constexpr int kDecimals = 2;
// The add operation marks residues with exactly these angle pairs as helix
// or sheet, so the presets must give them exactly.
constexpr double kAlphaPsi = -57.0;
constexpr double kAlphaPhi = -48.0;
constexpr double kBetaPsi = 135.0;
constexpr double kBetaPhi = -140.0;
// Stored once by ApplyStartState; no control on this page changes it.
constexpr double kOmega = 180.0;
// These page numbers follow the order in which ValueStack adds the label and the field.
constexpr int kValuePage = 0;
constexpr int kEditPage = 1;

// The row index is stored as the strand number: 0 for none, 1 for A, up to 8 for H.
const char* const kStrands[] = {"<none>", "A", "B", "C", "D", "E", "F", "G", "H"};

// Rounds for display only, to two decimals: -57.0 becomes "-57.00".
QString Fixed(double value)
{
    return QString::number(value, 'f', kDecimals);
}

// The trimmed text as a finite number; false for anything else ("nan" and
// "inf", which the number parser accepts, would put NaN into every
// coordinate of the new residues).
bool ParseFinite(const QString& text, double& value)
{
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    // Reached only for a usable number, so the stored angle passed in by the callers survives a
    // refused text.
    value = parsed;
    return true;
}

// A stack of a read-only label (page 0) and an editable field (page 1).
QStackedWidget* ValueStack(QLabel*& pLabel, QLineEdit*& pEdit)
{
    auto* pStack = new QStackedWidget;
    pLabel = new QLabel;
    pEdit = new QLineEdit;
    pStack->addWidget(pLabel);
    pStack->addWidget(pEdit);
    return pStack;
}

// A thin sunken box that groups related controls; it has no parent until the constructor adds it
// to the page layout.
QFrame* BoxFrame()
{
    auto* pFrame = new QFrame;
    pFrame->setFrameShape(QFrame::Box);
    pFrame->setFrameShadow(QFrame::Sunken);
    pFrame->setLineWidth(1);
    pFrame->setMidLineWidth(0);
    return pFrame;
}

// The width varies with the picture while the height is fixed at 16: the two structure presets use
// 40, the third choice 28.
QRadioButton* PictureButton(const char* picture, int width)
{
    auto* pButton = new QRadioButton;
    pButton->setIcon(QIcon(QString::fromLatin1(picture)));
    pButton->setIconSize(QSize(width, 16));
    return pButton;
}

// A label showing a picture in place of its text.
QLabel* PictureLabel(const QString& text, const char* picture)
{
    auto* pLabel = new QLabel(text);
    pLabel->setPixmap(QPixmap(QString::fromLatin1(picture)));
    return pLabel;
}

} // namespace

CPeptideBuild::CPeptideBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    // An empty icon takes slot 0, so residue numbers, which start at 1, index the list directly:
    // slot 2 is alanine.
    m_icons.push_back(std::make_unique<QIcon>());
    for (const CResidueEntry& residue : kResidues)
        m_icons.push_back(std::make_unique<QIcon>(
            QStringLiteral(":/images/peptides/%1.png").arg(QLatin1String(residue.code))));

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(CreateTopRow());
    pLayout->addSpacing(4);
    pLayout->addWidget(CreateToggleGrid());
    pLayout->addSpacing(10);
    pLayout->addWidget(CreateStereoFrame());
    pLayout->addSpacing(10);
    pLayout->addWidget(CreateStructureFrame());
    pLayout->addWidget(CreateStrandRow());
    pLayout->addStretch(kStretch);

    // Must happen before ApplyStartState, whose last step, PeptideTriggered, does nothing while
    // the flag is set.
    m_constructing = false;
    ApplyStartState();
}

CPeptideBuild::~CPeptideBuild() = default;

QWidget* CPeptideBuild::CreateTopRow()
{
    m_pResidueName = new QLabel;
    m_pClearButton = new QPushButton(tr("Clear"));
    connect(m_pClearButton, &QPushButton::clicked, this, &CPeptideBuild::clearSequenceClicked);
    m_pClearPage = new QWidget;
    auto* pClearLayout = new QHBoxLayout(m_pClearPage);
    pClearLayout->setContentsMargins(0, 0, 0, 0);
    pClearLayout->setSpacing(0);
    pClearLayout->addWidget(m_pClearButton);
    pClearLayout->addStretch(kStretch);
    // Single-residue mode shows the name here, sequence mode the Clear button;
    // sequenceStateChanged switches between them.
    m_pNameStack = new QStackedWidget;
    m_pNameStack->addWidget(m_pResidueName);
    m_pNameStack->addWidget(m_pClearPage);
    m_pSequenceCheck = new QCheckBox(tr("Sequence"));
    connect(m_pSequenceCheck, &QCheckBox::stateChanged, this, &CPeptideBuild::sequenceStateChanged);
    auto* pRow = new QWidget;
    auto* pLayout = new QHBoxLayout(pRow);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pNameStack);
    pLayout->addStretch(kStretch);
    pLayout->addWidget(m_pSequenceCheck);
    return pRow;
}

QWidget* CPeptideBuild::CreateToggleGrid()
{
    auto* pPage = new QWidget;
    auto* pGrid = new QGridLayout(pPage);
    pGrid->setContentsMargins(0, 0, 0, 0);
    pGrid->setSpacing(2);
    // Counts from 1 to match the residue numbers and the icon slots, hence the subtraction in the
    // grid position below.
    int index = 1;
    for (const CResidueEntry& residue : kResidues) {
        auto* pToggle =
            new CPeptideToggle(residue.name, QString::fromLatin1(residue.code), index, this);
        m_toggles.push_back(pToggle);
        // Fills the grid row by row: threonine, number 7, gives 6 / 5 = 1 and 6 % 5 = 1, so it
        // sits in the second row and second column.
        pGrid->addWidget(pToggle, (index - 1) / kColumns, (index - 1) % kColumns);
        ++index;
    }
    return pPage;
}

QFrame* CPeptideBuild::CreateStereoFrame()
{
    // Both buttons become children of this frame and exclude each other there, apart from the
    // structure buttons, which sit in a frame of their own.
    m_pLButton = new QRadioButton(tr("l"));
    m_pDButton = new QRadioButton(tr("d"));
    connect(m_pLButton, &QRadioButton::clicked, this, &CPeptideBuild::stereoisomerLClicked);
    connect(m_pDButton, &QRadioButton::clicked, this, &CPeptideBuild::stereoisomerDClicked);
    QFrame* pFrame = BoxFrame();
    auto* pRow = new QHBoxLayout(pFrame);
    pRow->addStretch(kStretch);
    pRow->addWidget(new QLabel(tr("Stereoisomer:")));
    pRow->addWidget(m_pLButton);
    pRow->addWidget(m_pDButton);
    pRow->addStretch(kStretch);
    return pFrame;
}

QFrame* CPeptideBuild::CreateStructureFrame()
{
    m_pAlphaButton = PictureButton(":/images/peptides/alphahelix.png", 40);
    m_pBetaButton = PictureButton(":/images/peptides/betasheet.png", 40);
    m_pOtherButton = PictureButton(":/images/peptides/other.png", 28);
    connect(m_pAlphaButton, &QRadioButton::clicked, this, &CPeptideBuild::alphaHelixClicked);
    connect(m_pBetaButton, &QRadioButton::clicked, this, &CPeptideBuild::betaSheetClicked);
    connect(m_pOtherButton, &QRadioButton::clicked, this, &CPeptideBuild::otherClicked);
    auto* pPresets = new QVBoxLayout;
    pPresets->addWidget(m_pAlphaButton);
    pPresets->addWidget(m_pBetaButton);
    pPresets->addWidget(m_pOtherButton);

    m_pPsiStack = ValueStack(m_pPsiValue, m_pPsiEdit);
    m_pPhiStack = ValueStack(m_pPhiValue, m_pPhiEdit);
    // Runs on Enter or when the field loses focus, so an unfinished number such as "-" is not
    // judged while it is being typed.
    connect(m_pPsiEdit, &QLineEdit::editingFinished, this, &CPeptideBuild::psiEditingFinished);
    connect(m_pPhiEdit, &QLineEdit::editingFinished, this, &CPeptideBuild::phiEditingFinished);
    auto* pPsiRow = new QHBoxLayout;
    pPsiRow->addWidget(PictureLabel(tr("psi"), ":/images/peptides/psi.png"));
    pPsiRow->addWidget(m_pPsiStack);
    auto* pPhiRow = new QHBoxLayout;
    pPhiRow->addWidget(PictureLabel(tr("phi"), ":/images/peptides/phi.png"));
    pPhiRow->addWidget(m_pPhiStack);
    auto* pAngles = new QVBoxLayout;
    pAngles->addStretch(kStretch);
    pAngles->addLayout(pPsiRow);
    pAngles->addLayout(pPhiRow);
    pAngles->addStretch(kStretch);

    QFrame* pFrame = BoxFrame();
    auto* pRow = new QHBoxLayout(pFrame);
    // Equal stretch factors give the presets and the angles equal shares of any spare width.
    pRow->addLayout(pPresets, kStretch);
    pRow->addLayout(pAngles, kStretch);
    return pFrame;
}

QWidget* CPeptideBuild::CreateStrandRow()
{
    m_pStrandCombo = new QComboBox;
    for (const char* pText : kStrands)
        m_pStrandCombo->addItem(tr(pText));
    // Only a choice by the user emits activated; setting the index in code does not reach
    // strandActivated.
    connect(m_pStrandCombo, &QComboBox::activated, this, &CPeptideBuild::strandActivated);
    m_pTerminateButton = new QPushButton(tr("Terminate"));
    connect(m_pTerminateButton, &QPushButton::clicked, this, &CPeptideBuild::terminateClicked);
    auto* pRow = new QWidget;
    auto* pLayout = new QHBoxLayout(pRow);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(new QLabel(tr("Stand:")));
    pLayout->addWidget(m_pStrandCombo);
    pLayout->addStretch(kStretch);
    pLayout->addWidget(m_pTerminateButton);
    return pRow;
}

// Stores each default and sets the matching widget by hand, since setChecked on the radio buttons
// and setCurrentIndex on the combo box do not trigger the slots connected here.
void CPeptideBuild::ApplyStartState()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_aminoAcid = 1;
    library.m_peptideSequenceMode = 0;
    {
        // The mode is already set: the box only follows it.
        const QSignalBlocker blocker(m_pSequenceCheck);
        m_pSequenceCheck->setChecked(false);
    }
    m_pNameStack->setCurrentWidget(m_pResidueName);
    // 1 stands for the l form and 0 for the d form; AppendCode and the two stereo slots use the
    // same values.
    library.m_stereo = 1;
    m_pLButton->setChecked(true);
    // The sequence starts with one glycine although sequence mode is off, so switching the mode on
    // begins with a residue already present.
    library.m_peptideSequence = "gly-";
    library.m_omega = kOmega;
    m_pAlphaButton->setChecked(true);
    // Checking the button alone would not run alphaHelixClicked, so the angles are stored and
    // shown here.
    SetAngles(kAlphaPsi, kAlphaPhi);
    library.m_peptideStrand = 1;
    m_pStrandCombo->setCurrentIndex(1);
    PeptideTriggered();
}

// Each entry is a code, an optional ".d" and a closing dash: with d selected, alanine turns "gly-"
// into "gly-ala.d-". A sequence that lacks its last dash gets one first. Nothing is added while
// the sequence box is unchecked.
void CPeptideBuild::AppendCode(const QString& code)
{
    if (!m_pSequenceCheck->isChecked())
        return;
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    std::string& sequence = library.m_peptideSequence;
    if (!sequence.empty() && sequence.back() != '-')
        sequence += '-';
    sequence += code.toStdString();
    // The stereo form is read at the moment of appending, so a later change of the radio buttons
    // leaves earlier entries as they are.
    if (library.m_stereo == 0)
        sequence += ".d";
    sequence += '-';
}

// With an action, stores the residue whose button text matches and emits fragmentChanged; in
// either case it then rebuilds icon, name and check marks from the stored number. Callers that
// only need the display updated pass no action.
void CPeptideBuild::PeptideTriggered(QAction* pAction)
{
    if (m_constructing)
        return;
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    if (pAction) {
        for (CPeptideToggle* pToggle : m_toggles) {
            // The codes are unique in the table, so the text alone identifies the residue.
            if (pToggle->m_pAction->text() != pAction->text())
                continue;
            library.m_aminoAcid = pToggle->m_index;
            AppendCode(pToggle->m_pAction->text());
            emit fragmentChanged();
            break;
        }
    }
    // Points into m_icons, which keeps ownership; receivers of iconChanged only borrow it. A
    // stored number without a button leaves it null.
    m_pIcon = nullptr;
    for (CPeptideToggle* pToggle : m_toggles) {
        const bool current = pToggle->m_index == library.m_aminoAcid;
        if (current) {
            m_pIcon = m_icons[static_cast<size_t>(pToggle->m_index)].get();
            m_pResidueName->setText(QString::fromStdString(pToggle->m_name));
        }
        // Undoes the flip that the press made on the checkable action, so pressing the current
        // residue again does not release it. In sequence mode every button is released, as a press
        // there adds an entry instead of selecting.
        pToggle->m_pAction->setChecked(current && library.m_peptideSequenceMode != 1);
    }
    emit iconChanged(m_pIcon);
    emit clicked();
}

// Leaves the selected residue and the mode alone; the unchanged icon is sent again along with the
// other signals.
void CPeptideBuild::clearSequenceClicked()
{
    CFragmentLibrary::Instance().m_peptideSequence.clear();
    emit fragmentChanged();
    emit iconChanged(m_pIcon);
    emit clicked();
}

// Compares with the stored mode first, so signals go out only for a real change. The mode is
// written before PeptideTriggered, which reads it to decide on the check marks.
void CPeptideBuild::sequenceStateChanged(int state)
{
    int32_t& mode = CFragmentLibrary::Instance().m_peptideSequenceMode;
    if (state == Qt::Checked) {
        if (mode != 0)
            return;
        mode = 1;
        m_pNameStack->setCurrentWidget(m_pClearPage);
    } else {
        if (mode == 0)
            return;
        mode = 0;
        m_pNameStack->setCurrentWidget(m_pResidueName);
    }
    emit fragmentChanged();
    PeptideTriggered();
}

// Takes effect with the next appended code; no signal is emitted for the change.
void CPeptideBuild::stereoisomerLClicked(bool checked)
{
    if (checked)
        CFragmentLibrary::Instance().m_stereo = 1;
}

void CPeptideBuild::stereoisomerDClicked(bool checked)
{
    if (checked)
        CFragmentLibrary::Instance().m_stereo = 0;
}

void CPeptideBuild::alphaHelixClicked(bool /*checked*/)
{
    SetAngles(kAlphaPsi, kAlphaPhi);
}

void CPeptideBuild::betaSheetClicked(bool /*checked*/)
{
    SetAngles(kBetaPsi, kBetaPhi);
}

// Only opens the fields. The stored angles stay, so after the alpha preset they show -57.00 and
// -48.00 and still equal that preset until one is edited.
void CPeptideBuild::otherClicked(bool /*checked*/)
{
    ShowAngleStacks(kEditPage);
}

// Stores a preset pair and returns to the read-only labels, dropping angles typed under the third
// choice.
void CPeptideBuild::SetAngles(double psi, double phi)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_psi = psi;
    library.m_phi = phi;
    ShowAngles();
    ShowAngleStacks(kValuePage);
}

// Updates labels and fields together, so the fields already hold the current angles when
// otherClicked reveals them.
void CPeptideBuild::ShowAngles()
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    const QString psi = Fixed(library.m_psi);
    const QString phi = Fixed(library.m_phi);
    m_pPsiValue->setText(psi);
    m_pPsiEdit->setText(psi);
    m_pPhiValue->setText(phi);
    m_pPhiEdit->setText(phi);
}

void CPeptideBuild::ShowAngleStacks(int page)
{
    m_pPsiStack->setCurrentIndex(page);
    m_pPhiStack->setCurrentIndex(page);
}

// Parses straight into the stored angle, which a refused text leaves unchanged. ShowAngles then
// rewrites the field from it: "abc" over -57 turns back into "-57.00", and 12.345678 is stored in
// full but shown as "12.35".
void CPeptideBuild::psiEditingFinished()
{
    (void)ParseFinite(m_pPsiEdit->text(), CFragmentLibrary::Instance().m_psi);
    ShowAngles();
}

// The counterpart for phi; it likewise redraws both angles from the stored values.
void CPeptideBuild::phiEditingFinished()
{
    (void)ParseFinite(m_pPhiEdit->text(), CFragmentLibrary::Instance().m_phi);
    ShowAngles();
}

// Stores the combo row unchanged, so the order of kStrands defines the numbers.
void CPeptideBuild::strandActivated(int index)
{
    CFragmentLibrary::Instance().m_peptideStrand = index;
}

// Works on the current document and not on the builder state: it asks for both chain ends and
// passes them on. Without a document, or if the dialog is not accepted, it ends before
// TerminatePeptides.
void CPeptideBuild::terminateClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Created at the first use and reused afterwards, so a session that never terminates a chain
    // does not build it.
    if (m_pTerminateDialog == nullptr) {
        // Without a main window the page keeps the dialog itself.
        QWidget* pMainWindow = CQuorSession::MainWindow();
        m_pTerminateDialog = new CTerminateDialog(pMainWindow ? pMainWindow : this);
    }
    // Repeated before each showing, because the dialog outlives a single use.
    m_pTerminateDialog->ApplyStyle();
    if (RunModal(*m_pTerminateDialog) != QDialog::Accepted)
        return;
    // The C terminus goes first and the N terminus second; both are converted to the same type, so
    // the compiler would not notice a swap.
    pDocument->TerminatePeptides(static_cast<uint32_t>(m_pTerminateDialog->CTerminus()),
                                 static_cast<uint32_t>(m_pTerminateDialog->NTerminus()));
    pDocument->UpdateMainWindow();
}
