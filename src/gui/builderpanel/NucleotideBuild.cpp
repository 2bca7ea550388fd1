/*
 * Lets the user pick a base, a strand type and a helix form, and writes these choices straight
 * into the CFragmentLibrary singleton. The constructor creates the widgets, then ApplyStartState
 * stores the defaults and brings the display in line with them. A base press travels through the
 * toggle's action to NucleotideTriggered, which stores the base code, has its letter appended when
 * the sequence box is checked, and refreshes buttons and icon. Base codes 1 to 5 link the base
 * table, the toggles and the icon list, so the three must stay in step.
 */
#include "gui/builderpanel/NucleotideBuild.h"

#include "core/builder/FragmentLibrary.h"
#include "gui/builderpanel/NucleotideToggle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The letter serves as button text, sequence entry and picture file name; the longer name appears
// in the top row.
struct CBaseEntry
{
    int code;
    const char* letter;
    const char* name;
};

// Row k holds code k + 1. BaseEntry and the icon list both rely on that, so moving a row without
// renumbering would attach codes to the wrong bases.
constexpr CBaseEntry kBases[] = {{1, "A", "Adenine (A)"},
                                 {2, "G", "Guanine (G)"},
                                 {3, "T", "Thymine (T)"},
                                 {4, "C", "Cytosine (C)"},
                                 {5, "U", "Uracil (U)"}};
// Button order of the two families, by base code.
constexpr int kDnaOrder[] = {1, 2, 3, 4};
// U takes the column that T has on the DNA page.
constexpr int kRnaOrder[] = {1, 2, 5, 4};

constexpr int kBaseT = 3;
constexpr int kBaseU = 5;
// Strand types up to this one start with DNA.
constexpr int kLastDnaStrandType = 2;

constexpr int kHelixA = 1;
constexpr int kHelixB = 2;
// The one form whose rise and twist can be edited; A and B show them as plain labels.
constexpr int kHelixOther = 3;
constexpr double kARise = 2.548;
constexpr double kATwist = 32.7;
constexpr double kBRise = 3.375;
constexpr double kBTwist = 36.0;
constexpr int kRiseDecimals = 3;
constexpr int kTwistDecimals = 2;
constexpr int kStretch = 10;

// The row index is stored as m_strandType, so the order matters: rows 0 to 2 use the DNA buttons,
// rows 3 to 5 the RNA ones.
const char* const kStrandTypes[] = {"DNA", "DNA (Single Strand)", "DNA - RNA",
                                    "RNA", "RNA (Single Strand)", "RNA - DNA"};

// The code must be 1 to 5, since it is turned straight into an index: code 3 reads kBases[2],
// thymine.
const CBaseEntry& BaseEntry(int code)
{
    return kBases[code - 1];
}

// Plain decimal text without an exponent, padded with zeros: 36.0 with two decimals becomes
// "36.00".
QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The trimmed text as a finite number; false for anything else ("nan" and
// "inf", which the number parser accepts, would put NaN into every
// coordinate of the helix).
bool ParseFinite(const QString& text, double& value)
{
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    // Written only on success, so a caller can pass the stored value itself and still have the old
    // number after a refused text.
    value = parsed;
    return true;
}

// A stack of a read-only label (page 0) and an editable field (page 1).
QStackedWidget* ValueStack(QLabel*& pLabel, QLineEdit*& pEdit)
{
    // The stack owns both pages once they are added, but has no parent itself until the caller
    // puts it into a layout.
    auto* pStack = new QStackedWidget;
    pLabel = new QLabel(QStringLiteral("0.0"));
    pEdit = new QLineEdit;
    pStack->addWidget(pLabel);
    pStack->addWidget(pEdit);
    return pStack;
}

} // namespace

CNucleotideBuild::CNucleotideBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    QWidget* pTopRow = nullptr;
    CreateTopRow(pTopRow);
    CreateToggles();
    // Slot 0 holds an empty icon so that a base code can index the list directly; the loop fills
    // slots 1 to 5 in table order.
    m_icons.push_back(std::make_unique<QIcon>());
    for (const CBaseEntry& base : kBases)
        m_icons.push_back(std::make_unique<QIcon>(
            QStringLiteral(":/images/nucleotides/%1.png").arg(QLatin1String(base.letter))));
    m_pDnaPage = CreateTogglePage(m_dnaToggles, m_pDnaGrid);
    m_pRnaPage = CreateTogglePage(m_rnaToggles, m_pRnaGrid);
    m_pToggleStack = new QStackedWidget;
    m_pToggleStack->addWidget(m_pDnaPage);
    m_pToggleStack->addWidget(m_pRnaPage);

    m_pStrandCombo = new QComboBox;
    for (const char* pText : kStrandTypes)
        m_pStrandCombo->addItem(tr(pText));
    // The activated signal comes from user choices only, so setCurrentIndex in ApplyStartState
    // does not run the slot.
    connect(m_pStrandCombo, &QComboBox::activated, this, &CNucleotideBuild::strandTypeActivated);
    auto* pStrandRow = new QHBoxLayout;
    pStrandRow->addStretch(kStretch);
    pStrandRow->addWidget(m_pStrandCombo);
    pStrandRow->addStretch(kStretch);

    m_pHelixBox = CreateHelixBox();

    m_pMainLayout = new QVBoxLayout(this);
    m_pMainLayout->addWidget(pTopRow);
    m_pMainLayout->addSpacing(4);
    m_pMainLayout->addWidget(m_pToggleStack);
    m_pMainLayout->addSpacing(10);
    m_pMainLayout->addLayout(pStrandRow);
    m_pMainLayout->addWidget(m_pHelixBox);
    m_pMainLayout->addStretch(kStretch);

    // Has to come last, because it sets the combo box, the stacks and the radio buttons created
    // above.
    ApplyStartState();
}

CNucleotideBuild::~CNucleotideBuild() = default;

void CNucleotideBuild::CreateTopRow(QWidget*& pRow)
{
    m_pNameLabel = new QLabel(tr("Adenine (A)"));
    m_pClearButton = new QPushButton(tr("Clear"));
    connect(m_pClearButton, &QPushButton::clicked, this, &CNucleotideBuild::clearSequenceClicked);
    m_pClearRow = new QWidget;
    auto* pClearLayout = new QHBoxLayout(m_pClearRow);
    pClearLayout->setContentsMargins(0, 0, 0, 0);
    pClearLayout->setSpacing(0);
    pClearLayout->addWidget(m_pClearButton);
    pClearLayout->addStretch(kStretch);
    // The two pages share one place: the base's name in single-base mode, the Clear button in
    // sequence mode.
    m_pNameStack = new QStackedWidget;
    m_pNameStack->addWidget(m_pNameLabel);
    m_pNameStack->addWidget(m_pClearRow);
    m_pSequenceBox = new QCheckBox(tr("Sequence"));
    connect(m_pSequenceBox, &QCheckBox::stateChanged, this,
            &CNucleotideBuild::sequenceStateChanged);
    pRow = new QWidget;
    auto* pLayout = new QHBoxLayout(pRow);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pNameStack);
    pLayout->addStretch(kStretch);
    pLayout->addWidget(m_pSequenceBox);
}

// Makes a toggle per button, not per base: A, G and C get one in each family, both with the same
// code. The toggles have no parent until CreateTogglePage adds them to a grid.
void CNucleotideBuild::CreateToggles()
{
    auto make = [this](int code) {
        const CBaseEntry& base = BaseEntry(code);
        return new CNucleotideToggle(base.name, QString::fromLatin1(base.letter), code, this);
    };
    for (int code : kDnaOrder)
        m_dnaToggles.push_back(make(code));
    for (int code : kRnaOrder)
        m_rnaToggles.push_back(make(code));
}

QWidget* CNucleotideBuild::CreateTogglePage(const std::vector<CNucleotideToggle*>& toggles,
                                            QGridLayout*& pGrid)
{
    auto* pPage = new QWidget;
    pGrid = new QGridLayout(pPage);
    pGrid->setContentsMargins(0, 0, 0, 0);
    pGrid->setSpacing(2);
    for (size_t column = 0; column < toggles.size(); ++column)
        pGrid->addWidget(toggles[column], 0, static_cast<int>(column));
    return pPage;
}

QGroupBox* CNucleotideBuild::CreateHelixBox()
{
    // All three end up as children of the group box. Radio buttons with a common parent exclude
    // each other, so no button group is needed.
    m_pHelixA = new QRadioButton(tr("A"));
    m_pHelixB = new QRadioButton(tr("B"));
    m_pHelixOther = new QRadioButton(tr("Other"));
    connect(m_pHelixA, &QRadioButton::clicked, this, &CNucleotideBuild::aHelixClicked);
    connect(m_pHelixB, &QRadioButton::clicked, this, &CNucleotideBuild::bHelixClicked);
    connect(m_pHelixOther, &QRadioButton::clicked, this, &CNucleotideBuild::otherHelixClicked);
    auto* pRadioRow = new QHBoxLayout;
    pRadioRow->addWidget(m_pHelixA);
    pRadioRow->addWidget(m_pHelixB);
    pRadioRow->addStretch(kStretch);
    pRadioRow->addWidget(m_pHelixOther);

    m_pRiseCaption = new QLabel(tr("Rise/Base:"));
    m_pRiseStack = ValueStack(m_pRiseLabel, m_pRiseEdit);
    // The signal comes on Enter or when the field loses focus, so the text is not parsed at each
    // keystroke.
    connect(m_pRiseEdit, &QLineEdit::editingFinished, this,
            &CNucleotideBuild::riseEditingFinished);
    m_pTwistCaption = new QLabel(tr("Twist/Base:"));
    m_pTwistStack = ValueStack(m_pTwistLabel, m_pTwistEdit);
    connect(m_pTwistEdit, &QLineEdit::editingFinished, this,
            &CNucleotideBuild::twistEditingFinished);

    auto* pGrid = new QGridLayout;
    pGrid->addWidget(m_pRiseCaption, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    pGrid->addWidget(m_pRiseStack, 0, 1);
    pGrid->addWidget(m_pTwistCaption, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    pGrid->addWidget(m_pTwistStack, 1, 1);
    pGrid->setColumnStretch(0, kStretch);
    pGrid->setColumnStretch(1, kStretch);

    auto* pBox = new QGroupBox(tr("Helix:"));
    auto* pLayout = new QVBoxLayout(pBox);
    pLayout->addLayout(pRadioRow);
    pLayout->addLayout(pGrid);
    return pBox;
}

void CNucleotideBuild::ApplyStartState()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // Must be cleared before the closing NucleotideTriggered call, which returns at once while the
    // flag is set.
    m_updating = false;
    library.m_base = 1;
    library.m_strandType = 0;
    m_pStrandCombo->setCurrentIndex(0);
    m_pToggleStack->setCurrentWidget(m_pDnaPage);
    library.m_nucleotideSequenceMode = 1;
    {
        // The mode is already set: the box only follows it.
        const QSignalBlocker blocker(m_pSequenceBox);
        m_pSequenceBox->setChecked(true);
    }
    // The blocked signal keeps sequenceStateChanged from running, so the switch to the Clear
    // button is made here.
    m_pNameStack->setCurrentWidget(m_pClearRow);
    library.m_rise = kARise;
    library.m_twist = kATwist;
    library.m_helix = kHelixA;
    ShowRiseAndTwist();
    // The helix slots listen to clicked, which setChecked does not emit. That is why form, rise
    // and twist are stored by hand first.
    m_pHelixA->setChecked(library.m_helix == kHelixA);
    m_pHelixB->setChecked(library.m_helix == kHelixB);
    m_pHelixOther->setChecked(library.m_helix == kHelixOther);
    NucleotideTriggered();
}

// Decides by the stored strand type, not by the visible page: type 2, "DNA - RNA", still gives the
// DNA buttons, type 3 the RNA ones.
const std::vector<CNucleotideToggle*>& CNucleotideBuild::CurrentToggles() const
{
    return CFragmentLibrary::Instance().m_strandType <= kLastDnaStrandType ? m_dnaToggles
                                                                           : m_rnaToggles;
}

// Keeps the sequence as letters that each end in a dash: pressing T after "A-G-" gives "A-G-T-". A
// text without a closing dash gets one first, so "A" becomes "A-T-". With the box unchecked
// nothing is added.
void CNucleotideBuild::AppendLetter(const QString& letter)
{
    if (!m_pSequenceBox->isChecked())
        return;
    std::string& sequence = CFragmentLibrary::Instance().m_nucleotideSequence;
    if (!sequence.empty() && sequence.back() != '-')
        sequence += '-';
    sequence += letter.toStdString();
    sequence += '-';
}

// Works in two passes over the current family: the first looks up the pressed action and stores
// its code, the second derives icon, name and check marks from the stored base. Without an action
// only the second pass runs, so no letter is added and fragmentChanged is not emitted.
void CNucleotideBuild::NucleotideTriggered(QAction* pAction)
{
    if (m_updating)
        return;
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    const std::vector<CNucleotideToggle*>& toggles = CurrentToggles();
    if (pAction) {
        for (CNucleotideToggle* pToggle : toggles) {
            // Matching by text is enough, since a letter occurs only once within a family.
            if (pToggle->m_pAction->text() != pAction->text())
                continue;
            library.m_base = pToggle->m_code;
            AppendLetter(pToggle->m_pAction->text());
            emit fragmentChanged();
            break;
        }
    }
    // Stays null if the stored base has no button in this family, so receivers of iconChanged must
    // accept null.
    m_pIcon = nullptr;
    for (CNucleotideToggle* pToggle : toggles) {
        const bool current = pToggle->m_code == library.m_base;
        if (current) {
            m_pIcon = m_icons[static_cast<size_t>(pToggle->m_code)].get();
            m_pNameLabel->setText(QString::fromStdString(pToggle->m_name));
        }
        // A press has already flipped the checkable action, so the state is set anew: the current
        // base stays down even when pressed twice, and in sequence mode no button stays down.
        // setChecked does not emit triggered, so this does not lead back into the slot.
        pToggle->m_pAction->setChecked(current && library.m_nucleotideSequenceMode != 1);
    }
    emit iconChanged(m_pIcon);
    emit clicked();
}

// Empties the sequence only; the selected base and its icon stay, and the same icon is sent again.
void CNucleotideBuild::clearSequenceClicked()
{
    CFragmentLibrary::Instance().m_nucleotideSequence.clear();
    emit fragmentChanged();
    emit iconChanged(m_pIcon);
    emit clicked();
}

// Acts only when the stored mode really changes, so a repeated state sends no signals.
void CNucleotideBuild::sequenceStateChanged(int state)
{
    int32_t& mode = CFragmentLibrary::Instance().m_nucleotideSequenceMode;
    if (state == Qt::Checked) {
        if (mode == 1)
            return;
        mode = 1;
        m_pNameStack->setCurrentWidget(m_pClearRow);
    } else {
        if (mode == 0)
            return;
        mode = 0;
        m_pNameStack->setCurrentWidget(m_pNameLabel);
    }
    emit fragmentChanged();
    // Called without an action: it updates the check marks for the new mode but appends nothing.
    NucleotideTriggered();
}

// Moves the base to its counterpart when the new family has no button for it: with T selected (3),
// choosing "RNA" stores U (5). A, G and C exist in both families and stay.
void CNucleotideBuild::strandTypeActivated(int index)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    // Stored before NucleotideTriggered runs, because CurrentToggles reads it to choose the
    // buttons to update.
    library.m_strandType = index;
    if (index <= kLastDnaStrandType) {
        if (library.m_base == kBaseU) {
            library.m_base = kBaseT;
            emit fragmentChanged();
            NucleotideTriggered();
        }
        m_pToggleStack->setCurrentWidget(m_pDnaPage);
    } else {
        if (library.m_base == kBaseT) {
            library.m_base = kBaseU;
            emit fragmentChanged();
            NucleotideTriggered();
        }
        m_pToggleStack->setCurrentWidget(m_pRnaPage);
    }
}

void CNucleotideBuild::aHelixClicked(bool /*checked*/)
{
    SetHelix(kHelixA, kARise, kATwist);
}

void CNucleotideBuild::bHelixClicked(bool /*checked*/)
{
    SetHelix(kHelixB, kBRise, kBTwist);
}

// Starts from the numbers of form A, which the user can then edit in the fields.
void CNucleotideBuild::otherHelixClicked(bool /*checked*/)
{
    SetHelix(kHelixOther, kARise, kATwist);
}

// Replaces rise and twist together with the form, so values typed under "Other" are lost once a
// form button is clicked. The form must be stored before ShowRiseAndTwist, which picks the page by
// it.
void CNucleotideBuild::SetHelix(int helix, double rise, double twist)
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_helix = helix;
    library.m_rise = rise;
    library.m_twist = twist;
    ShowRiseAndTwist();
}

// Fills the hidden page as well as the visible one, so label and field agree whichever is shown
// next.
void CNucleotideBuild::ShowRiseAndTwist()
{
    const CFragmentLibrary& library = CFragmentLibrary::Instance();
    const QString rise = Fixed(library.m_rise, kRiseDecimals);
    const QString twist = Fixed(library.m_twist, kTwistDecimals);
    m_pRiseLabel->setText(rise);
    m_pRiseEdit->setText(rise);
    m_pTwistLabel->setText(twist);
    m_pTwistEdit->setText(twist);
    const int page = library.m_helix == kHelixOther ? 1 : 0;
    m_pRiseStack->setCurrentIndex(page);
    m_pTwistStack->setCurrentIndex(page);
}

void CNucleotideBuild::riseEditingFinished()
{
    double& rise = CFragmentLibrary::Instance().m_rise;
    (void)ParseFinite(m_pRiseEdit->text(), rise);
    const QString text = Fixed(rise, kRiseDecimals);
    m_pRiseLabel->setText(text);
    m_pRiseEdit->setText(text);
}

// Works like the rise field, but shows two decimals: 32.75 is stored and shown as "32.75", while
// "inf" is refused.
void CNucleotideBuild::twistEditingFinished()
{
    double& twist = CFragmentLibrary::Instance().m_twist;
    (void)ParseFinite(m_pTwistEdit->text(), twist);
    const QString text = Fixed(twist, kTwistDecimals);
    m_pTwistLabel->setText(text);
    m_pTwistEdit->setText(text);
}
