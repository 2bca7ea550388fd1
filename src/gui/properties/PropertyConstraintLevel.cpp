/*
 * Fills the page from the single picked constraint and writes edits straight back into it.
 * GetConstraint guards the refresh and the slots: it looks the pick up afresh on each call, so the
 * page stores no constraint pointer between calls. Update fills the fields and remembers the texts
 * it put there, and the editing slots first compare against those texts to tell a real edit from a
 * mere loss of focus. A changed number marks the molecule and refreshes the main window; the
 * dynamic switch instead resets steps and end value, updates the constraint's class and then
 * redraws the widgets that depend on it.
 */
#include "gui/properties/PropertyConstraintLevel.h"

#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Both class tables must keep exactly three entries, because IsOneOf takes a reference to an array
// of three. QV_NOE stands in neither: it counts as a constraint but has no static or dynamic form.
constexpr uint64_t kStaticClasses[] = {QV_DISTANCE_CONSTRAINT, QV_ANGLE_CONSTRAINT,
                                       QV_DIHEDRAL_CONSTRAINT};
constexpr uint64_t kDynamicClasses[] = {QV_DYNAMIC_DISTANCE, QV_DYNAMIC_ANGLE, QV_DYNAMIC_DIHEDRAL};
// The step count a constraint receives when the user switches it to dynamic.
constexpr int kDefaultSteps = 10;
constexpr int kPlainFrame = QFrame::NoFrame | QFrame::Plain;
constexpr int kBoxedFrame = QFrame::StyledPanel | QFrame::Plain;
constexpr int kPlainMargin = 4;
constexpr int kBoxedMargin = 2;
// Both unit signs are single Latin-1 bytes, so they must go through QString::fromLatin1; read as
// UTF-8, a lone byte of this kind is not a valid character.
constexpr const char* kAngstrom = "\xC5";
constexpr const char* kDegree = "\xB0";

bool IsOneOf(uint64_t classWord, const uint64_t (&classes)[3])
{
    return std::find(std::begin(classes), std::end(classes), classWord) != std::end(classes);
}

bool IsDynamic(const CConstraint& constraint)
{
    return IsOneOf(constraint.GetClass(), kDynamicClasses);
}

bool IsConstraintClass(uint64_t classWord)
{
    return IsOneOf(classWord, kStaticClasses) || IsOneOf(classWord, kDynamicClasses) ||
           classWord == QV_NOE;
}

// A typed value: trimmed, one trailing unit character dropped, read in the C
// locale; a number that is not finite is refused like text.
bool ReadValue(QString text, double& value)
{
    // "1.54 \xC5" loses its unit, then the blank before it, and reads as 1.54. Either unit is
    // accepted for either kind of constraint and nothing is converted; a second unit character
    // makes the text unreadable.
    text = text.trimmed();
    if (text.endsWith(QString::fromLatin1(kAngstrom)) ||
        text.endsWith(QString::fromLatin1(kDegree)))
        text = text.chopped(1).trimmed();
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

// The text is rounded to two decimals while the constraint keeps full precision: 1.5432 shows as
// 1.54, and reading that text back would give 1.54, not the stored number.
QString ValueText(double value, const CConstraint& constraint)
{
    return QString::number(value, 'f', 2) + CPropertyConstraintLevel::UnitSuffix(constraint);
}

// The constraint's settings are part of the molecule's calculation set-up:
// an edit keeps the results but must be saved.
void MarkEdited(CMolecule& molecule)
{
    molecule.AddFlags(static_cast<uint32_t>(CHANGE_CALC_OPTIONS));
}

} // namespace

CPropertyConstraintLevel::CPropertyConstraintLevel()
{
    m_pValueLabel = new QLabel(tr("Value:"), this);
    m_pValueFrame = new QFrame(this);
    m_pValueFrame->setFrameStyle(kPlainFrame);
    m_pValueFrame->setLineWidth(1);
    m_pValueEdit = new QLineEdit(m_pValueFrame);
    m_pPostButton = MakePostButton(tr("Value"), m_pValueFrame);

    // A stack asks for the room of its largest page, so swapping the end value for the empty page
    // does not make the row jump. The same holds for the steps stack below.
    m_pToStack = new QStackedWidget(m_pValueFrame);
    // Created without a parent: adding the page to the stack below hands over ownership.
    m_pToPage = new QWidget();
    m_pToLabel = new QLabel(tr("to"), m_pToPage);
    m_pToEdit = new QLineEdit(m_pToPage);
    auto* pToRow = new QHBoxLayout(m_pToPage);
    pToRow->setContentsMargins(0, 0, 0, 0);
    pToRow->addWidget(m_pToLabel);
    pToRow->addWidget(m_pToEdit);
    m_pToEmpty = new QWidget();
    m_pToStack->addWidget(m_pToPage);
    m_pToStack->addWidget(m_pToEmpty);

    auto* pFrameRow = new QHBoxLayout(m_pValueFrame);
    pFrameRow->setContentsMargins(kPlainMargin, kPlainMargin, kPlainMargin, kPlainMargin);
    pFrameRow->addWidget(m_pValueEdit);
    pFrameRow->addWidget(m_pPostButton);
    pFrameRow->addWidget(m_pToStack);

    m_pStepsStack = new QStackedWidget(this);
    m_pStepsPage = new QWidget();
    m_pStepsLabel = new QLabel(tr("Steps:"), m_pStepsPage);
    m_pStepsEdit = new QLineEdit(m_pStepsPage);
    auto* pStepsRow = new QHBoxLayout(m_pStepsPage);
    pStepsRow->addWidget(m_pStepsLabel);
    pStepsRow->addWidget(m_pStepsEdit);
    m_pStepsEmpty = new QWidget();
    m_pStepsStack->addWidget(m_pStepsPage);
    m_pStepsStack->addWidget(m_pStepsEmpty);

    auto* pTopRow = new QHBoxLayout();
    pTopRow->addWidget(m_pValueLabel);
    pTopRow->addWidget(m_pValueFrame);
    pTopRow->addWidget(m_pStepsStack);

    m_pDynamicCheck = new QCheckBox(tr("Dynamic"), this);
    m_pAttachedGroup = new QGroupBox(tr("Attached to:"), this);
    auto* pEntityColumn = new QVBoxLayout(m_pAttachedGroup);
    // The loop variable is a reference to the pointer, so the assignment fills the member array
    // itself.
    for (QLabel*& pLabel : m_pEntityLabels) {
        // Sample text that gives the label a size before any entity name is known; the first
        // Update that finds a constraint replaces it.
        pLabel = new QLabel(QStringLiteral("H999999"), m_pAttachedGroup);
        pEntityColumn->addWidget(pLabel);
    }
    auto* pGrid = new QGridLayout();
    pGrid->addWidget(m_pDynamicCheck, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    pGrid->addWidget(m_pAttachedGroup, 0, 1);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTopRow);
    pLayout->addLayout(pGrid);

    // editingFinished comes on Return and on loss of focus, also when nothing was typed, so the
    // slots have to detect a change themselves.
    connect(m_pValueEdit, &QLineEdit::editingFinished, this,
            &CPropertyConstraintLevel::valueEditingFinished);
    connect(m_pToEdit, &QLineEdit::editingFinished, this,
            &CPropertyConstraintLevel::toEditingFinished);
    connect(m_pStepsEdit, &QLineEdit::editingFinished, this,
            &CPropertyConstraintLevel::stepsEditingFinished);
    connect(m_pPostButton, &QToolButton::clicked, this,
            &CPropertyConstraintLevel::valuePostClicked);
    // stateChanged also fires when code sets the box, which is why ShowDynamicState blocks the
    // signal while filling it.
    connect(m_pDynamicCheck, &QCheckBox::stateChanged, this,
            &CPropertyConstraintLevel::dynamicStateChanged);
}

bool CPropertyConstraintLevel::GetConstraint(CPick& pick)
{
    // Cleared first, so that each early return leaves null pointers behind.
    pick = {};
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return false;
    CMolecule* pMolecule = pDocument->GetFocus();
    // Exactly one pick is required; with several picked the page has no single constraint to show,
    // and LastPicked would choose one arbitrarily.
    if (pMolecule == nullptr || pMolecule->NumberOfPicks() != 1)
        return false;
    CEntity* pPicked = pMolecule->LastPicked();
    if (pPicked == nullptr || !IsConstraintClass(pPicked->GetClass()))
        return false;
    auto* pConstraint = dynamic_cast<CConstraint*>(pPicked);
    if (pConstraint == nullptr)
        return false;
    // The lock is passed on, not tested: a locked document still yields true, and the display code
    // uses the flag to disable the fields.
    pick = {pDocument, pMolecule, pConstraint, pDocument->IsLocked()};
    return true;
}

QString CPropertyConstraintLevel::UnitSuffix(const CConstraint& constraint)
{
    // The number of parents decides, not the class, so a two-entity QV_NOE also gets the distance
    // unit. The angstrom sign follows a blank, the degree sign does not: "1.54 \xC5" but
    // "109.50\xB0".
    if (constraint.NumberOfParents() == 2)
        return QStringLiteral(" ") + QString::fromLatin1(kAngstrom);
    return QString::fromLatin1(kDegree);
}

void CPropertyConstraintLevel::Update()
{
    CPick pick;
    if (!GetConstraint(pick))
        return;
    const CConstraint& constraint = *pick.m_pConstraint;
    // Kept as the reference that EditNumber compares with. Setting a line edit's text does not
    // emit editingFinished, so no signal blocker is needed here.
    m_valueText = ValueText(constraint.m_value, constraint);
    m_pValueEdit->setText(m_valueText);
    m_pValueEdit->setEnabled(!pick.m_locked);
    ShowDynamicState(constraint, pick.m_locked);
    const auto& parents = constraint.Parents();
    for (size_t i = 0; i < std::size(m_pEntityLabels); ++i) {
        // Labels without a parent are emptied, otherwise names from the previous pick would
        // remain: after a dihedral, a distance with two parents clears labels 2 and 3.
        const bool named = i < parents.size() && parents[i] != nullptr;
        m_pEntityLabels[i]->setText(named ? QString::fromLatin1(parents[i]->GetName().c_str())
                                          : QString());
    }
}

// Chooses the widgets by the constraint's class at the time of the call, so a caller that changes
// the constraint must bring its class up to date first.
void CPropertyConstraintLevel::ShowDynamicState(const CConstraint& constraint, bool locked)
{
    const uint64_t classWord = constraint.GetClass();
    const bool dynamic = IsOneOf(classWord, kDynamicClasses);
    const bool isStatic = IsOneOf(classWord, kStaticClasses);
    if (!dynamic && !isStatic && classWord != QV_NOE)
        return;
    // QV_NOE cannot be switched, so its box is hidden and left as it was.
    m_pDynamicCheck->setVisible(classWord != QV_NOE);
    if (classWord != QV_NOE) {
        // Filling the box is no edit.
        const QSignalBlocker blocker(m_pDynamicCheck);
        m_pDynamicCheck->setChecked(dynamic);
        m_pDynamicCheck->setEnabled(!locked);
    }
    // Only a dynamic constraint fills these two fields; for the others the empty pages chosen
    // below cover whatever text they still hold.
    if (dynamic) {
        ShowSteps(constraint, locked);
        ShowEndValue(constraint, locked);
    }
    m_pStepsStack->setCurrentWidget(dynamic ? m_pStepsPage : m_pStepsEmpty);
    m_pToStack->setCurrentWidget(dynamic ? m_pToPage : m_pToEmpty);
    m_pValueFrame->setFrameStyle(dynamic ? kBoxedFrame : kPlainFrame);
    // The margin shrinks from 4 to 2 when the box is drawn, which offsets space taken by the
    // border.
    const int margin = dynamic ? kBoxedMargin : kPlainMargin;
    m_pValueFrame->layout()->setContentsMargins(margin, margin, margin, margin);
}

void CPropertyConstraintLevel::ShowSteps(const CConstraint& constraint, bool locked)
{
    m_stepsText = QString::number(constraint.m_stepCount);
    m_pStepsEdit->setText(m_stepsText);
    m_pStepsEdit->setEnabled(!locked);
}

void CPropertyConstraintLevel::ShowEndValue(const CConstraint& constraint, bool locked)
{
    m_toText = ValueText(constraint.m_endValue, constraint);
    m_pToEdit->setText(m_toText);
    m_pToEdit->setEnabled(!locked);
}

void CPropertyConstraintLevel::EditNumber(QLineEdit* pEdit, QString& lastShown,
                                          double CConstraint::*pField)
{
    CPick pick;
    if (!GetConstraint(pick) || pEdit->text() == lastShown)
        return;
    double value = 0.0;
    // Unreadable text stores nothing; Update puts the constraint's current number back, along with
    // the rest of the page.
    if (!ReadValue(pEdit->text(), value)) {
        Update();
        return;
    }
    const QString typed = pEdit->text();
    // Different text can still mean the same number: "1.50" over a stored 1.5 causes neither a
    // mark nor a refresh. The new number is stored before the refresh, so whatever redraws reads
    // it.
    if (value != pick.m_pConstraint->*pField) {
        pick.m_pConstraint->*pField = value;
        MarkEdited(*pick.m_pMolecule);
        pick.m_pDocument->UpdateMainWindow();
    }
    lastShown = typed;
}

void CPropertyConstraintLevel::valueEditingFinished()
{
    EditNumber(m_pValueEdit, m_valueText, &CConstraint::m_value);
}

void CPropertyConstraintLevel::toEditingFinished()
{
    EditNumber(m_pToEdit, m_toText, &CConstraint::m_endValue);
}

void CPropertyConstraintLevel::stepsEditingFinished()
{
    CPick pick;
    if (!GetConstraint(pick) || m_pStepsEdit->text() == m_stepsText)
        return;
    bool ok = false;
    // Base 10 is fixed, so "010" reads as ten. Text such as "2.5", or a number too large for an
    // int, fails and refills the page.
    int steps = m_pStepsEdit->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        Update();
        return;
    }
    const QString typed = m_pStepsEdit->text();
    // Zero and negative entries become 1, so an edit cannot give a dynamic constraint the count of
    // 0 that dynamicStateChanged writes for a static one.
    steps = std::max(steps, 1);
    if (steps != pick.m_pConstraint->m_stepCount) {
        pick.m_pConstraint->m_stepCount = steps;
        MarkEdited(*pick.m_pMolecule);
        pick.m_pDocument->UpdateMainWindow();
    }
    m_stepsText = typed;
}

// Acts only when the box and the constraint's class disagree; a box that already matches falls
// through to the last branch and marks nothing.
void CPropertyConstraintLevel::dynamicStateChanged(int state)
{
    CPick pick;
    if (!GetConstraint(pick))
        return;
    CConstraint& constraint = *pick.m_pConstraint;
    const bool dynamic = IsDynamic(constraint);
    if (constraint.GetClass() == QV_NOE)
        return;
    if (state == Qt::Checked && !dynamic) {
        constraint.m_stepCount = kDefaultSteps;
        // The end value starts equal to the value: a constraint at 1.54 becomes a dynamic one from
        // 1.54 to 1.54 in 10 steps until the user enters another end.
        constraint.m_endValue = constraint.m_value;
    } else if (state != Qt::Checked && dynamic) {
        constraint.m_stepCount = 0;
        constraint.m_endValue = 0.0;
    } else {
        return;
    }
    // The order matters: steps and end value are set before the class is updated, and the class
    // before ShowDynamicState, which reads it to pick the pages and the frame.
    constraint.UpdateClass();
    MarkEdited(*pick.m_pMolecule);
    ShowDynamicState(constraint, pick.m_locked);
}

void CPropertyConstraintLevel::valuePostClicked()
{
    CPick pick;
    if (!GetConstraint(pick))
        return;
    const bool noe = pick.m_pConstraint->GetClass() == QV_NOE;
    // The constraint is passed by its name, and the class only selects the first text; the
    // constraint itself is not edited.
    PostObjectColumn(*pick.m_pDocument, noe ? "NOE" : "Constraint", "constraint",
                     pick.m_pConstraint->m_name);
}
