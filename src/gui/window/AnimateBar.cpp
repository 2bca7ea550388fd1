/*
 * Builds and refreshes a horizontal bar: play, slider and step controls on the left and a stack of
 * task pages on the right. The constructor creates all widgets once; after that UpdateBar carries
 * the state from the current document into m_status, sets the animation controls and lets the
 * status type choose which page to refresh. User actions go the other way, through slots that look
 * up the current document afresh and change its animation flag or focus. The refresh writes a text
 * or page only if it differs from what is shown. Texts in the status record are Latin-1 and are
 * converted on the way in and out.
 */
#include "gui/window/AnimateBar.h"

#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/AnimateBarSeams.h"
#include "gui/window/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

#ifndef QUORVAT_VERSION
// Any definition from the build must be a string literal, because BannerLine joins it to the
// preceding blank at compile time.
#define QUORVAT_VERSION ""
#endif

namespace {

constexpr int kPageMargin = 4;
// Given to the widget that should take up a row's spare width; widgets added without a stretch
// keep their natural size.
constexpr int kLabelStretch = 10;
constexpr QSize kAnimateIconSize(28, 28);
constexpr QSize kAnimateButtonSize(36, 36);
constexpr QSize kPageIconSize(24, 24);
constexpr QSize kPageButtonSize(32, 32);
constexpr int kSliderMinimumWidth = 180;
constexpr int kProgressMaximum = 250;
constexpr int kProgressStart = 240;
// Bits of the preferences' m_alignOptions; BuildAlignPage sets one and clears the other.
constexpr uint32_t kBasisStructure = 4;
constexpr uint32_t kBasisFeatures = 8;

// The cast is unchecked, so pPage must come from AddPage, which gives each page a QHBoxLayout.
QHBoxLayout* RowOf(QWidget* pPage)
{
    return static_cast<QHBoxLayout*>(pPage->layout());
}

// The record as it stands without a document (and when the bar is built).
void ResetStatus(CStatusMessage& status)
{
    status.Reset();
    status.SetInfo(CAnimateBar::BannerLine().toLatin1().toStdString());
}

} // namespace

// The order matters in two ways. m_pPages must exist before the first page is built, since AddPage
// inserts into it. The pages' order of creation gives their stack index, and ShowPage uses the
// Page value as that index, so the Build calls must follow the order of the Page values; a page
// added in the middle shifts all later ones.
CAnimateBar::CAnimateBar(QWidget* pParent)
    : QWidget(pParent), m_playIcon(":/images/animate_play_32.png"),
      m_pauseIcon(":/images/animate_pause_32.png"), m_lockOnIcon(":/images/lock_on_32.png"),
      m_lockOffIcon(":/images/lock_off_32.png")
{
    ResetStatus(m_status);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    BuildAnimateControls();
    m_pPages = new QStackedWidget(this);
    BuildValuePage();
    BuildPostPage();
    BuildInfoPage();
    BuildGraphicsPage();
    BuildFreezePage();
    BuildFoldPage();
    BuildConstraintPage();
    BuildAlignPage();
    BuildAddFragmentPage();
    BuildMinimizePage();
    BuildTautomerPage();
    BuildSimilarityPage();
    BuildReactionPage();
    BuildPharmaPage();
    m_pPages->setCurrentIndex(kInfoPage);
    auto* pRow = new QHBoxLayout(this);
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->addWidget(m_animate.m_pPlay);
    pRow->addWidget(m_animate.m_pSlider);
    pRow->addWidget(m_animate.m_pStepBackward);
    pRow->addWidget(m_animate.m_pStepForward);
    pRow->addWidget(m_pPages, kLabelStretch);
}

CAnimateBar::~CAnimateBar()
{
    // Closing the window on the way out takes the keyboard focus from an
    // edit field, whose editingFinished would reach a half-destroyed bar.
    for (QLineEdit* pEdit : {m_post.m_pEdit, m_fold.m_pEdit, m_constraint.m_pEdit})
        disconnect(pEdit, nullptr, this, nullptr);
}

// The title is decoded as UTF-8, unlike the status record, which is Latin-1. ResetStatus therefore
// converts the line before storing it.
QString CAnimateBar::BannerLine()
{
    return QString::fromStdString(GetPreferences().m_productTitle) +
           QStringLiteral(" " QUORVAT_VERSION);
}

// Decodes one character per byte, so byte 0xC5 becomes U+00C5. The explicit length keeps any
// embedded zero byte from ending the text early.
QString CAnimateBar::FromRecord(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The inverse of FromRecord for characters up to U+00FF; others have no Latin-1 byte and do not
// survive the conversion.
std::string CAnimateBar::ToRecord(const QString& text)
{
    return text.toLatin1().toStdString();
}

// Strips white space at both ends of the returned copy; the field itself keeps what the user
// typed.
std::string CAnimateBar::TrimmedEntry(const QLineEdit& edit)
{
    return ToRecord(edit.text().trimmed());
}

// ---- construction ----

void CAnimateBar::BuildAnimateControls()
{
    // Equal minimum and maximum sizes fix the button at 36 pixels, which leaves 4 pixels around
    // the 28-pixel icon on each side.
    auto makeButton = [this](const QIcon& icon) {
        auto* pButton = new QPushButton(this);
        pButton->setIcon(icon);
        pButton->setIconSize(kAnimateIconSize);
        pButton->setMinimumSize(kAnimateButtonSize);
        pButton->setMaximumSize(kAnimateButtonSize);
        return pButton;
    };
    m_animate.m_pPlay = makeButton(m_playIcon);
    m_animate.m_pPlay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_animate.m_pPlay, &QPushButton::clicked, this, &CAnimateBar::PlayClicked);

    auto* pSlider = new QSlider(Qt::Horizontal, this);
    pSlider->setTickPosition(QSlider::NoTicks);
    // With tracking on, valueChanged comes during the drag and not just on release, so the focus
    // follows the handle.
    pSlider->setTracking(true);
    pSlider->setMinimum(0);
    // A provisional range; AnimateUpdate replaces it with the molecule count less one. Range and
    // value are set before the connections below, so building the slider calls no slot.
    pSlider->setMaximum(9);
    pSlider->setValue(0);
    pSlider->setSingleStep(1);
    pSlider->setPageStep(1);
    pSlider->setMinimumWidth(kSliderMinimumWidth);
    connect(pSlider, &QSlider::sliderPressed, this, &CAnimateBar::SliderPressed);
    connect(pSlider, &QSlider::valueChanged, this, &CAnimateBar::SliderValueChanged);
    m_animate.m_pSlider = pSlider;

    m_animate.m_pStepBackward = makeButton(QIcon(":/images/left_step_32.png"));
    connect(m_animate.m_pStepBackward, &QPushButton::clicked, this,
            &CAnimateBar::StepBackwardClicked);
    m_animate.m_pStepForward = makeButton(QIcon(":/images/right_step_32.png"));
    connect(m_animate.m_pStepForward, &QPushButton::clicked, this,
            &CAnimateBar::StepForwardClicked);
}

// Appends an empty page to the stack, its index being the number of pages added before it. With
// spaced set, the widgets stand 4 pixels apart; otherwise the style's default spacing applies.
QWidget* CAnimateBar::AddPage(bool spaced)
{
    auto* pPage = new QWidget(m_pPages);
    auto* pRow = new QHBoxLayout(pPage);
    pRow->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    if (spaced)
        pRow->setSpacing(kPageMargin);
    m_pPages->addWidget(pPage);
    return pPage;
}

// Right-aligned and stretched, the label takes the spare width, so its text ends next to the
// widget that follows and the rest of the row moves to the right edge.
QLabel* CAnimateBar::AddLabel(QWidget* pPage, const QString& text)
{
    auto* pLabel = new QLabel(text, pPage);
    pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RowOf(pPage)->addWidget(pLabel, kLabelStretch);
    return pLabel;
}

// Appends to the end of the page's row, so the order of the calls is the order from left to right.
QPushButton* CAnimateBar::AddIconButton(QWidget* pPage, const QString& icon)
{
    auto* pButton = new QPushButton(pPage);
    pButton->setIcon(QIcon(icon));
    pButton->setIconSize(kPageIconSize);
    pButton->setFixedSize(kPageButtonSize);
    RowOf(pPage)->addWidget(pButton);
    return pButton;
}

// The label's text is a filler until ValueUpdate writes the first real one.
void CAnimateBar::BuildValuePage()
{
    QWidget* pPage = AddPage(false);
    m_value.m_pLabel = AddLabel(pPage, QStringLiteral("1234"));
    m_value.m_pEdit = new QLineEdit(pPage);
    RowOf(pPage)->addWidget(m_value.m_pEdit);
}

void CAnimateBar::BuildPostPage()
{
    QWidget* pPage = AddPage(false);
    m_post.m_pLabel = AddLabel(pPage, tr("Distance( , ) ="));
    m_post.m_pEdit = new QLineEdit(pPage);
    RowOf(pPage)->addWidget(m_post.m_pEdit);
    // Qt emits editingFinished on Return and also when the field loses the focus, so the slot can
    // run without the user confirming anything. The destructor cuts this connection for the same
    // reason.
    connect(m_post.m_pEdit, &QLineEdit::editingFinished, this, &CAnimateBar::PostEditFinished);
    m_post.m_pPost = AddIconButton(pPage, QStringLiteral(":/images/post_24.png"));
    m_post.m_pPost->setFlat(true);
    m_post.m_pPost->setAutoFillBackground(false);
    m_post.m_pPost->setToolTip(tr("Post Distance to Spreadsheet"));
    connect(m_post.m_pPost, &QPushButton::clicked, this, &CAnimateBar::PostPostClicked);
}

void CAnimateBar::BuildInfoPage()
{
    QWidget* pPage = AddPage(false);
    m_pInfoLabel = AddLabel(pPage, BannerLine());
}

void CAnimateBar::BuildGraphicsPage()
{
    QWidget* pPage = AddPage(false);
    m_graphics.m_pLabel = AddLabel(pPage, tr("Surface() ="));
    m_graphics.m_pCombo = new QComboBox(pPage);
    m_graphics.m_pCombo->setEditable(false);
    RowOf(pPage)->addWidget(m_graphics.m_pCombo);
    // Qt emits activated only for a choice made by the user, so filling the list or setting its
    // index from code does not call the slot.
    connect(m_graphics.m_pCombo, &QComboBox::activated, this, &CAnimateBar::GraphicsComboActivated);
}

void CAnimateBar::BuildFreezePage()
{
    QWidget* pPage = AddPage(true);
    // This page has no label to take the spare width, so a leading stretch pushes the buttons to
    // the right.
    RowOf(pPage)->addStretch(kLabelStretch);
    auto addButton = [&](const QString& text, void (CAnimateBar::*slot)()) {
        auto* pButton = new QPushButton(text, pPage);
        RowOf(pPage)->addWidget(pButton);
        connect(pButton, &QPushButton::clicked, this, slot);
        return pButton;
    };
    m_freeze.m_pAll = addButton(tr("Freeze All"), &CAnimateBar::FreezeAllClicked);
    m_freeze.m_pHeavy = addButton(tr("Freeze Heavy"), &CAnimateBar::FreezeHeavyClicked);
    m_freeze.m_pNone = addButton(tr("Thaw All"), &CAnimateBar::FreezeNoneClicked);
}

void CAnimateBar::BuildFoldPage()
{
    QWidget* pPage = AddPage(true);
    m_fold.m_pLabel = AddLabel(pPage, tr("Fold() ="));
    m_fold.m_pEdit = new QLineEdit(pPage);
    m_fold.m_pEdit->setMaximumWidth(60);
    RowOf(pPage)->addWidget(m_fold.m_pEdit);
    connect(m_fold.m_pEdit, &QLineEdit::editingFinished, this, &CAnimateBar::FoldEditFinished);
    m_fold.m_pDefaults = AddIconButton(pPage, QStringLiteral(":/images/fold_defaults_32.png"));
    connect(m_fold.m_pDefaults, &QPushButton::clicked, this, &CAnimateBar::FoldDefaultsClicked);
    m_fold.m_pStepBackward =
        AddIconButton(pPage, QStringLiteral(":/images/left_step_small_32.png"));
    connect(m_fold.m_pStepBackward, &QPushButton::clicked, this,
            &CAnimateBar::FoldStepBackwardClicked);
    m_fold.m_pStepForward =
        AddIconButton(pPage, QStringLiteral(":/images/right_step_small_32.png"));
    connect(m_fold.m_pStepForward, &QPushButton::clicked, this,
            &CAnimateBar::FoldStepForwardClicked);
    m_fold.m_pGenerate = AddIconButton(pPage, QStringLiteral(":/images/down_small_32.png"));
    connect(m_fold.m_pGenerate, &QPushButton::clicked, this, &CAnimateBar::FoldGenerateClicked);
}

// The edit field is connected like the one on the post page, so it too has to be in the
// destructor's list of fields to disconnect.
void CAnimateBar::BuildConstraintPage()
{
    QWidget* pPage = AddPage(false);
    m_constraint.m_pLabel = AddLabel(pPage, tr("Constraint( , ) ="));
    m_constraint.m_pEdit = new QLineEdit(pPage);
    RowOf(pPage)->addWidget(m_constraint.m_pEdit);
    connect(m_constraint.m_pEdit, &QLineEdit::editingFinished, this,
            &CAnimateBar::ConstraintEditFinished);
    m_constraint.m_pLock = AddIconButton(pPage, QStringLiteral(":/images/lock_off_32.png"));
    connect(m_constraint.m_pLock, &QPushButton::clicked, this, &CAnimateBar::ConstraintLockClicked);
    m_constraint.m_pPost = AddIconButton(pPage, QStringLiteral(":/images/post_24.png"));
    m_constraint.m_pPost->setToolTip(tr("Post Constraint( , ) to Spreadsheet"));
    connect(m_constraint.m_pPost, &QPushButton::clicked, this, &CAnimateBar::ConstraintPostClicked);
}

// Building this page also writes to the shared preferences: the alignment basis is reset to
// structure whatever was stored. The combo box's items are in the order structure, CFD, so index 0
// has to go with the structure bit.
void CAnimateBar::BuildAlignPage()
{
    QWidget* pPage = AddPage(false);
    m_align.m_pLabel = AddLabel(pPage, tr("Atom \"\" is selected."));
    m_align.m_pAlign = new QPushButton(tr("Align by"), pPage);
    RowOf(pPage)->addWidget(m_align.m_pAlign);
    connect(m_align.m_pAlign, &QPushButton::clicked, this, &CAnimateBar::AlignByClicked);
    m_align.m_pCombo = new QComboBox(pPage);
    m_align.m_pCombo->setEditable(false);
    m_align.m_pCombo->addItems({tr("structure"), tr("CFD")});
    RowOf(pPage)->addWidget(m_align.m_pCombo);
    connect(m_align.m_pCombo, &QComboBox::activated, this, &CAnimateBar::AlignComboActivated);
    // Alignment starts by structure; the word reaches the settings store with
    // the next saving of the preferences.
    uint32_t& align = GetPreferences().m_alignOptions;
    // Clears one bit and sets the other, leaving the rest as they were: 9 (8 + 1) becomes 1 and
    // then 5 (4 + 1).
    align = (align & ~kBasisFeatures) | kBasisStructure;
    m_align.m_pAlign->setText(tr("Align"));
    m_align.m_pCombo->setCurrentIndex(0);
    // An explicitly hidden widget stays hidden when its page is shown, so the button's text was
    // shortened to read well without the combo box after it.
    m_align.m_pCombo->hide();
}

void CAnimateBar::BuildAddFragmentPage()
{
    QWidget* pPage = AddPage(false);
    RowOf(pPage)->addStretch(kLabelStretch);
    m_addFragment.m_pInsertButton = new QToolButton(pPage);
    m_addFragment.m_pInsertButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The action holds the text and the checked state, and the tool button mirrors them as its
    // default action. Change the action, not the button, to keep the two in step.
    m_addFragment.m_pInsert = new QAction(tr("Insert"), pPage);
    m_addFragment.m_pInsert->setCheckable(true);
    m_addFragment.m_pInsertButton->setDefaultAction(m_addFragment.m_pInsert);
    RowOf(pPage)->addWidget(m_addFragment.m_pInsertButton);
    connect(m_addFragment.m_pInsertButton, &QToolButton::triggered, this,
            &CAnimateBar::AddFragmentInsertTriggered);
}

// Here the progress bar takes the spare width. The label is therefore made by hand, as AddLabel
// would give it a stretch and make it compete with the bar.
void CAnimateBar::BuildMinimizePage()
{
    QWidget* pPage = AddPage(false);
    m_minimize.m_pProgress = new QProgressBar(pPage);
    m_minimize.m_pProgress->setRange(0, kProgressMaximum);
    // Starts at 240 of 250, which is 96 percent full.
    m_minimize.m_pProgress->setValue(kProgressStart);
    m_minimize.m_pProgress->setTextVisible(false);
    RowOf(pPage)->addWidget(m_minimize.m_pProgress, kLabelStretch);
    m_minimize.m_pLabel = new QLabel(tr("Energy() ="), pPage);
    m_minimize.m_pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RowOf(pPage)->addWidget(m_minimize.m_pLabel);
    m_minimize.m_pEdit = new QLineEdit(pPage);
    // The field only displays a value; read-only still lets the user select and copy it.
    m_minimize.m_pEdit->setReadOnly(true);
    RowOf(pPage)->addWidget(m_minimize.m_pEdit);
    m_minimize.m_pStopButton = new QToolButton(pPage);
    m_minimize.m_pStopButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_minimize.m_pStop =
        new QAction(QIcon(QStringLiteral(":/images/minimize_abort_24.png")), tr("Stop"), pPage);
    m_minimize.m_pStopButton->setDefaultAction(m_minimize.m_pStop);
    RowOf(pPage)->addWidget(m_minimize.m_pStopButton);
    connect(m_minimize.m_pStopButton, &QToolButton::triggered, this,
            &CAnimateBar::MinimizeStopTriggered);
}

// Has the same step and generate icons as the fold page but its own buttons and slots, so a change
// to one page does not carry over to the other.
void CAnimateBar::BuildTautomerPage()
{
    QWidget* pPage = AddPage(true);
    m_tautomer.m_pLabel = AddLabel(pPage, tr("Fold() ="));
    m_tautomer.m_pStepBackward =
        AddIconButton(pPage, QStringLiteral(":/images/left_step_small_32.png"));
    connect(m_tautomer.m_pStepBackward, &QPushButton::clicked, this,
            &CAnimateBar::TautomerStepBackwardClicked);
    m_tautomer.m_pStepForward =
        AddIconButton(pPage, QStringLiteral(":/images/right_step_small_32.png"));
    connect(m_tautomer.m_pStepForward, &QPushButton::clicked, this,
            &CAnimateBar::TautomerStepForwardClicked);
    m_tautomer.m_pGenerate = AddIconButton(pPage, QStringLiteral(":/images/down_small_32.png"));
    connect(m_tautomer.m_pGenerate, &QPushButton::clicked, this,
            &CAnimateBar::TautomerGenerateClicked);
}

void CAnimateBar::BuildSimilarityPage()
{
    QWidget* pPage = AddPage(true);
    m_similarity.m_pLabel = AddLabel(pPage, tr("Fold() ="));
    m_similarity.m_pCombo = new QComboBox(pPage);
    m_similarity.m_pCombo->setEditable(false);
    // The slot receives the item's index, 0 for structure and 1 for CFD, so the order of the items
    // is part of its contract.
    m_similarity.m_pCombo->addItems({tr("structure"), tr("CFD")});
    RowOf(pPage)->addWidget(m_similarity.m_pCombo);
    connect(m_similarity.m_pCombo, &QComboBox::activated, this,
            &CAnimateBar::SimilarityComboActivated);
}

void CAnimateBar::BuildReactionPage()
{
    QWidget* pPage = AddPage(true);
    m_reaction.m_pLabel = AddLabel(pPage, tr("Fold() ="));
    m_reaction.m_pSearch = AddIconButton(pPage, QStringLiteral(":/images/reaction_32.png"));
    connect(m_reaction.m_pSearch, &QPushButton::clicked, this, &CAnimateBar::ReactionSearchClicked);
}

void CAnimateBar::BuildPharmaPage()
{
    QWidget* pPage = AddPage(true);
    m_pharma.m_pLabel = AddLabel(pPage, tr("Select Ligands"));
    m_pharma.m_pSelectAll = new QPushButton(tr("Select All Ligands"), pPage);
    RowOf(pPage)->addWidget(m_pharma.m_pSelectAll);
    connect(m_pharma.m_pSelectAll, &QPushButton::clicked, this,
            &CAnimateBar::PharmaSelectAllClicked);
    m_pharma.m_pExtract = new QPushButton(tr("Extract Ligands"), pPage);
    RowOf(pPage)->addWidget(m_pharma.m_pExtract);
    connect(m_pharma.m_pExtract, &QPushButton::clicked, this, &CAnimateBar::PharmaExtractClicked);
}

// ---- refresh ----

void CAnimateBar::ShowPage(Page page)
{
    if (m_pPages->currentIndex() == page)
        return;
    m_pPages->setCurrentIndex(page);
    ++m_textAndPageSets;
}

void CAnimateBar::SetLabelText(QLabel* pLabel, const QString& text)
{
    if (pLabel->text() == text)
        return;
    pLabel->setText(text);
    ++m_textAndPageSets;
}

// Skipping an equal text does more than save work: setText moves the cursor to the end and drops
// the selection, which would disturb a user in the field at every refresh.
void CAnimateBar::SetEditText(QLineEdit* pEdit, const QString& text)
{
    if (pEdit->text() == text)
        return;
    pEdit->setText(text);
    ++m_textAndPageSets;
}

// The record is filled first, as all page updates read m_status and not the document's status
// directly. The animation controls are refreshed for every type, even one that leaves the page
// alone. Types 5 and 6 share the graphics page.
void CAnimateBar::UpdateBar()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument != nullptr)
        BarFillStatus(*pDocument, m_status);
    else
        ResetStatus(m_status);
    AnimateUpdate();
    switch (m_status.m_type) {
    case 1:
        return ValueUpdate();
    case 2:
        return InfoUpdate();
    case 3:
        return ConstraintUpdate();
    case 4:
        return MinimizeUpdate();
    case 5:
    case 6:
        return GraphicsUpdate();
    case 7:
        return ReactionUpdate();
    case 8:
        return FoldUpdate();
    case 9:
        return AddFragmentUpdate();
    case 10:
        return AlignUpdate();
    case 11:
        return PostUpdate();
    case 12:
        return FreezeUpdate();
    case 13:
        return PharmaUpdate();
    case 14:
        return TautomerUpdate();
    case 15:
        return SimilarityUpdate();
    default:
        return; // 0 and codes above 15 keep the shown page
    }
}

// Shows the focus as a zero-based slider position. With 5 molecules the slider runs from 0 to 4;
// at 0 only the forward button is enabled, at 4 only the backward one, and in between both are.
void CAnimateBar::AnimateUpdate()
{
    QPushButton* pPlay = m_animate.m_pPlay;
    QSlider* pSlider = m_animate.m_pSlider;
    QPushButton* pBack = m_animate.m_pStepBackward;
    QPushButton* pForward = m_animate.m_pStepForward;
    // The refresh's own moves of the slider are no user's choice: a range
    // that shrinks under the old value would otherwise move the focus.
    const QSignalBlocker blocker(pSlider);
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    pPlay->setIcon(pDocument != nullptr && pDocument->m_animating != 0 ? m_pauseIcon : m_playIcon);
    // No document counts as 0 molecules, so the early return below also guards the later uses of
    // pDocument. A single molecule leaves nothing to step through and disables the controls as
    // well.
    const int count = pDocument != nullptr ? pDocument->MoleculeCount() : 0;
    if (count <= 1) {
        pPlay->setEnabled(false);
        pSlider->setValue(0);
        pSlider->setEnabled(false);
        pBack->setEnabled(false);
        pForward->setEnabled(false);
        return;
    }
    const int focus = pDocument->FocusIndex();
    pPlay->setEnabled(true);
    pSlider->setMinimum(0);
    // The range has to be set before the value, because setValue clamps to the current range: with
    // the old maximum of 9, a focus of 12 would end up as 9.
    pSlider->setMaximum(count - 1);
    pSlider->setValue(focus);
    pSlider->setEnabled(true);
    // The keyboard focus leaves a button that is about to be disabled for
    // the other one, so that the keys keep stepping.
    if (focus > 0) {
        pBack->setEnabled(true);
    } else {
        if (pBack->hasFocus()) {
            // Enabled first, since a disabled widget cannot take the focus. The second half of the
            // method keeps it enabled, because at focus 0 with at least two molecules there is
            // still one ahead.
            pForward->setEnabled(true);
            pForward->setFocus(Qt::OtherFocusReason);
        }
        pBack->setEnabled(false);
    }
    if (focus < count - 1) {
        pForward->setEnabled(true);
    } else {
        // The mirror case at the last molecule. With at least two molecules the focus is then
        // above 0, so the backward button stays enabled.
        if (pForward->hasFocus()) {
            pBack->setEnabled(true);
            pBack->setFocus(Qt::OtherFocusReason);
        }
        pForward->setEnabled(false);
    }
}

// Puts the record's info before the field as its caption, so "Charge" is shown as "Charge = ". A
// nonzero m_readOnly locks the field against typing.
void CAnimateBar::ValueUpdate()
{
    ShowPage(kValuePage);
    m_value.m_pEdit->setReadOnly(m_status.m_readOnly != 0);
    SetEditText(m_value.m_pEdit, FromRecord(m_status.m_value));
    SetLabelText(m_value.m_pLabel, FromRecord(m_status.m_info + " = "));
}

// Mode 0 shows the banner whatever m_info holds; any other mode shows m_info.
void CAnimateBar::InfoUpdate()
{
    ShowPage(kInfoPage);
    SetLabelText(m_pInfoLabel,
                 m_status.m_mode == 0 ? BannerLine() : FromRecord(m_status.m_info));
}

// The page's buttons have fixed texts and no state from the record, so bringing it to the front is
// enough.
void CAnimateBar::FreezeUpdate()
{
    ShowPage(kFreezePage);
}

// ---- animation ----

void CAnimateBar::PlayClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    pDocument->m_animating = pDocument->m_animating != 0 ? 0 : 1;
    CMainWindow* pWindow = CMainWindow::Current();
    if (pDocument->m_animating != 0 && pWindow != nullptr)
        pWindow->RestartAnimation();
    pDocument->UpdateMainWindow();
}

// Stops the animation as soon as the handle is pressed, before any change of value; pressing
// without dragging is enough.
void CAnimateBar::SliderPressed()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument())
        pDocument->m_animating = 0;
}

// A value equal to the focus is no change and leaves a running animation alone. Otherwise the
// animation stops before the focus moves: with focus 3, dragging to 5 clears m_animating and sets
// focus 5.
void CAnimateBar::SliderValueChanged(int value)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || value == pDocument->FocusIndex())
        return;
    pDocument->m_animating = 0;
    pDocument->SetFocusIndex(value);
}

// Stepping by hand ends the animation first, then moves the focus relative to where it is now.
// AnimateUpdate disables this button at the first molecule, so the bar offers no step below 0.
void CAnimateBar::StepBackwardClicked()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->m_animating = 0;
        pDocument->StepFocus(-1);
    }
}

// The counterpart for the other direction; the button is disabled once the focus is on the last
// molecule.
void CAnimateBar::StepForwardClicked()
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        pDocument->m_animating = 0;
        pDocument->StepFocus(1);
    }
}
