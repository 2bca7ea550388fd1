/*
 * Shows the one picked atom of the current document's focus molecule and writes the user's edits
 * back to it. Update fills the widgets from the atom, while each slot that acts looks the atom up
 * again through PickedAtom, so no atom pointer is kept between calls. An edit changes the atom or
 * its molecule first and then calls UpdateMainWindow. The page's own state is only a cache: the
 * element whose isotopes are listed and the charge bits last shown.
 */
#include "gui/properties/PropertyAtomLevel.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/ElementData.h"
#include "core/molecule/Molecule.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PostButton.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The symbol combo offers atomic numbers 1 to 111.
constexpr int kLastSymbol = 111;
constexpr int kHydrogen = 1;
constexpr int kRLabel = 1;
constexpr int kSLabel = 2;

const char* const kFormalCharges[] = {"Unspecified", "-5",  "-4",  "-3", "-2", "-1", "-1/2", "-1/3",
                                      "0",           "1/3", "1/2", "1",  "2",  "3",  "4",    "5"};

// A post button's quantity and the formula function that computes it.
struct CChargePost
{
    const char* m_button;
    const char* m_function;
};
// BuildChargeColumn and ShowCharges index this table by row next to arrays of their own, in the
// order electrostatic, Mulliken, natural. Reordering it alone would show a charge under another
// one's name. The button text is also the key that triggeredPostButton searches for, so the texts
// must differ.
const CChargePost kChargePosts[] = {
    {"Electrostatic", "electrostatic"},
    {"Mulliken", "mulliken"},
    {"Natural", "natural"},
};

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The isotope row of an element, or null for one without a row.
const int32_t* IsotopeRow(int atomicNumber)
{
    return atomicNumber >= 0 && atomicNumber < kIsotopeElements ? IsotopeTable[atomicNumber]
                                                                : nullptr;
}

// A row ends at its first zero or, when it is full, after kIsotopesPerElement entries, so both
// tests are needed. A null row counts as empty, which lets callers pass the result of IsotopeRow
// unchecked.
int IsotopeCount(const int32_t* pRow)
{
    int count = 0;
    while (pRow != nullptr && count < kIsotopesPerElement && pRow[count] != 0)
        ++count;
    return count;
}

// The last index of the row holding the mass number, or -1.
int IsotopeIndex(const int32_t* pRow, int massNumber)
{
    // The search does not stop at a match, so a mass number listed twice yields the later index. A
    // null row has a count of 0 and gives -1.
    int found = -1;
    for (int i = 0; i < IsotopeCount(pRow); ++i)
        if (pRow[i] == massNumber)
            found = i;
    return found;
}

// A charge above the largest finite double, that is positive infinity, reads as "Pending". Others
// get three decimals: 0.25 under the name "Mulliken" becomes "Mulliken: 0.250".
std::string ChargeText(const char* name, double charge)
{
    std::string text;
    if (charge > std::numeric_limits<double>::max())
        return FormatString(text, "%s: Pending", name);
    return FormatString(text, "%s: %5.3f", name, charge);
}

QString ChiralityText(int label)
{
    if (label == kRLabel)
        return QStringLiteral("Chirality: R");
    if (label == kSLabel)
        return QStringLiteral("Chirality: S");
    return QStringLiteral("Chirality: <none>");
}

// The current document and its one picked atom, or nulls.
struct CAtomPick
{
    CQuorDoc* m_pDocument = nullptr;
    CMolecule* m_pMolecule = nullptr;
    CCenter* m_pAtom = nullptr;
};

// The three pointers are set together or not at all, so callers need to test only m_pAtom.
// GetFocus is not null in the last line, since SinglePickOfClass has just found the atom in that
// focus molecule.
CAtomPick PickedAtom()
{
    CAtomPick pick;
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return pick;
    auto* pAtom = dynamic_cast<CCenter*>(SinglePickOfClass(*pDocument, QV_ATOM));
    if (pAtom == nullptr)
        return pick;
    return {pDocument, pDocument->GetFocus(), pAtom};
}

} // namespace

// Item i stands for entry i of the isotope row. FillMassNumbers and massNumberActivated use one
// index for both, so no item may be skipped or sorted here.
QStringList MassNumberItems(int atomicNumber)
{
    const int32_t* pRow = IsotopeRow(atomicNumber);
    QStringList items;
    for (int i = 0; i < IsotopeCount(pRow); ++i) {
        // The two named isotopes are chosen by position and not by mass number, so these texts
        // depend on the order of hydrogen's row.
        if (atomicNumber == kHydrogen && i == 1)
            items << QStringLiteral("2 Deuterium");
        else if (atomicNumber == kHydrogen && i == 2)
            items << QStringLiteral("3 Tritium");
        else
            items << QString::number(pRow[i]);
    }
    return items;
}

CPropertyAtomLevel::CPropertyAtomLevel()
{
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(10);
    pLayout->addLayout(BuildLeftColumn(), 10);
    pLayout->addLayout(BuildChargeColumn(), 10);
}

QLayout* CPropertyAtomLevel::BuildLeftColumn()
{
    m_pSymbol = new QComboBox(this);
    m_pSymbol->setEditable(false);
    m_pSymbol->setMaxVisibleItems(7);
    // Item i stands for atomic number i + 1, the mapping that Update and symbolActivated rely on:
    // carbon, number 6, is item 5.
    for (int z = 1; z <= kLastSymbol; ++z)
        m_pSymbol->addItem(Latin1(g_colorTable.ElementSymbol(z)), z);
    m_pElementName = new QLabel(QStringLiteral("Carbon"), this);
    m_pFrozen = new QCheckBox(tr("Frozen"), this);
    m_pChirality = new QLabel(QStringLiteral("Chirality: <none>"), this);
    m_pMassCaption = new QLabel(tr("Mass Number:"), this);
    m_pMass = new QComboBox(this);
    m_pMass->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pFormalCaption = new QLabel(tr("Formal Charge:"), this);
    m_pFormalCharge = new QComboBox(this);
    m_pFormalCharge->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const char* item : kFormalCharges)
        m_pFormalCharge->addItem(QString::fromLatin1(item));

    auto* pColumn = new QVBoxLayout();
    auto* pSymbolRow = new QHBoxLayout();
    pSymbolRow->addWidget(m_pSymbol);
    pSymbolRow->addWidget(m_pElementName, 10);
    pColumn->addLayout(pSymbolRow);
    auto* pFrozenRow = new QHBoxLayout();
    pFrozenRow->addWidget(m_pFrozen);
    pFrozenRow->addStretch(10);
    pFrozenRow->addWidget(m_pChirality);
    pFrozenRow->addStretch(10);
    pColumn->addLayout(pFrozenRow);
    auto* pMassRow = new QHBoxLayout();
    pMassRow->addWidget(m_pMassCaption);
    pMassRow->addWidget(m_pMass);
    pMassRow->addStretch(10);
    pColumn->addLayout(pMassRow);
    auto* pFormalRow = new QHBoxLayout();
    pFormalRow->addWidget(m_pFormalCaption);
    pFormalRow->addWidget(m_pFormalCharge);
    pFormalRow->addStretch(10);
    pColumn->addLayout(pFormalRow);
    pColumn->addStretch(10);

    // The combos' activated signal comes only from a choice by the user. The check box's
    // stateChanged also follows setCheckState, so Update has to block it while it shows an atom.
    connect(m_pSymbol, &QComboBox::activated, this, &CPropertyAtomLevel::symbolActivated);
    connect(m_pFrozen, &QCheckBox::stateChanged, this, &CPropertyAtomLevel::frozenStateChanged);
    connect(m_pMass, &QComboBox::activated, this, &CPropertyAtomLevel::massNumberActivated);
    connect(m_pFormalCharge, &QComboBox::activated, this,
            &CPropertyAtomLevel::formalChargeActivated);
    return pColumn;
}

QLayout* CPropertyAtomLevel::BuildChargeColumn()
{
    auto* pGroup = new QGroupBox(tr("Charges"), this);
    auto* pGrid = new QGridLayout(pGroup);
    pGrid->setContentsMargins(6, 6, 6, 6);
    pGrid->setSpacing(6);
    // Addresses of the member pointers let one loop create and store all three pairs. Each row
    // takes its name from the same row of kChargePosts, and that name becomes the action text by
    // which the shared slot tells the buttons apart.
    QLabel** values[] = {&m_pElectrostatic, &m_pMulliken, &m_pNatural};
    QToolButton** buttons[] = {&m_pElectrostaticPost, &m_pMullikenPost, &m_pNaturalPost};
    for (int row = 0; row < 3; ++row) {
        const QString name = QString::fromLatin1(kChargePosts[row].m_button);
        *buttons[row] = MakePostButton(name, pGroup);
        *values[row] = new QLabel(name + QStringLiteral(": Pending"), pGroup);
        pGrid->addWidget(*buttons[row], row + 1, 0);
        pGrid->addWidget(*values[row], row + 1, 1);
        connect(*buttons[row], &QToolButton::triggered, this,
                &CPropertyAtomLevel::triggeredPostButton);
    }
    pGrid->setColumnStretch(1, 10);
    auto* pColumn = new QVBoxLayout();
    pColumn->addWidget(pGroup);
    pColumn->addStretch(10);
    return pColumn;
}

void CPropertyAtomLevel::Update()
{
    const CAtomPick pick = PickedAtom();
    if (pick.m_pAtom == nullptr)
        return;
    const bool locked = pick.m_pDocument->IsLocked();
    const CCenter& atom = *pick.m_pAtom;
    const int z = atom.AtomicNumber();
    {
        // Showing the atom is no edit: the combo and the box tell nobody.
        const QSignalBlocker symbolBlocker(m_pSymbol);
        const QSignalBlocker frozenBlocker(m_pFrozen);
        // Atomic number 0 is no element, so the name comes from whether the atom is a centroid,
        // and the symbol combo is disabled below.
        if (z != 0)
            m_pElementName->setText(Latin1(g_colorTable.ElementName(z)));
        else
            m_pElementName->setText(atom.IsCentroid() ? QStringLiteral("Ligand Point")
                                                      : QStringLiteral("Dummy Atom"));
        m_pSymbol->setEnabled(z != 0 && !locked);
        // Carbon, 6, selects item 5. Number 0 and numbers above 111 have no item, and -1 leaves
        // the combo without a selection.
        m_pSymbol->setCurrentIndex(z >= 1 && z <= kLastSymbol ? z - 1 : -1);
        m_pFrozen->setCheckState(atom.m_frozen != 0 ? Qt::Checked : Qt::Unchecked);
        m_pFrozen->setEnabled(!locked);
    }
    // Must come before the next line, which reads m_stereoCenter: the atom is held by reference,
    // so the label shows the refreshed value.
    pick.m_pDocument->UpdateStereoLabels();
    m_pChirality->setText(ChiralityText(atom.m_stereoCenter));
    FillMassNumbers(atom, locked);
    const bool testMode = GetPreferences().m_testMode != 0;
    m_pFormalCaption->setVisible(testMode);
    m_pFormalCharge->setVisible(testMode);
    ShowCharges(atom);
}

void CPropertyAtomLevel::ShowCharges(const CCenter& atom)
{
    // Same order as kChargePosts, whose names the loop puts before these values.
    const double charges[] = {atom.Extras().m_espCharge, atom.Extras().m_mullikenCharge,
                              atom.Extras().m_naturalCharge};
    QLabel* const labels[] = {m_pElectrostatic, m_pMulliken, m_pNatural};
    for (int i = 0; i < 3; ++i) {
        // Compared bit for bit: -0 and 0 read differently.
        uint64_t bits = 0;
        std::memcpy(&bits, &charges[i], sizeof bits);
        // The remembered bits start as zeros, which are also the bits of a charge of +0. Without
        // m_chargesShown, a first atom with a charge of exactly 0 would be taken as already shown
        // and its label would stay at "Pending".
        if (m_chargesShown && bits == m_shownChargeBits[i])
            continue;
        labels[i]->setText(Latin1(ChargeText(kChargePosts[i].m_button, charges[i])));
        m_shownChargeBits[i] = bits;
    }
    m_chargesShown = true;
}

void CPropertyAtomLevel::FillMassNumbers(const CCenter& atom, bool locked)
{
    const QSignalBlocker blocker(m_pMass);
    // The list depends on the element alone: refilling it on every refresh
    // would rebuild the combo's model for nothing.
    if (atom.AtomicNumber() != m_massListElement) {
        m_pMass->clear();
        m_pMass->addItems(MassNumberItems(atom.AtomicNumber()));
        m_massListElement = atom.AtomicNumber();
    }
    // A mass number that the row does not hold gives -1, which leaves the combo without a
    // selection.
    m_pMass->setCurrentIndex(IsotopeIndex(IsotopeRow(atom.AtomicNumber()), atom.m_massNumber));
    // An element without isotopes offers nothing to choose.
    m_pMass->setEnabled(!locked && m_pMass->count() > 0);
}

void CPropertyAtomLevel::symbolActivated(int index)
{
    const CAtomPick pick = PickedAtom();
    const int z = index + 1;
    // An index of -1 gives z = 0 and is refused. Choosing the element the atom already has ends
    // here too, so it causes no change and no refresh.
    if (pick.m_pAtom == nullptr || z < 1 || z > kLastSymbol || z == pick.m_pAtom->AtomicNumber())
        return;
    pick.m_pMolecule->SetAtomElement(*pick.m_pAtom, z, true);
    pick.m_pDocument->UpdateMainWindow();
}

void CPropertyAtomLevel::frozenStateChanged(int state)
{
    const CAtomPick pick = PickedAtom();
    if (pick.m_pAtom == nullptr)
        return;
    const bool frozen = pick.m_pAtom->m_frozen != 0;
    // Goes on only when the box and the atom disagree. The call below flips the flag instead of
    // setting it, so running it when they already agree would turn the flag the wrong way.
    if (!(state == Qt::Unchecked && frozen) && !(state == Qt::Checked && !frozen))
        return;
    // Notifies the molecule of this change alone: an earlier unsaved change
    // still in its modified word must not discard its results now.
    pick.m_pMolecule->ToggleAtomFrozen(*pick.m_pAtom);
    pick.m_pDocument->UpdateMainWindow();
}

void CPropertyAtomLevel::massNumberActivated(int index)
{
    const CAtomPick pick = PickedAtom();
    if (pick.m_pAtom == nullptr)
        return;
    CCenter& atom = *pick.m_pAtom;
    const int32_t* pRow = IsotopeRow(atom.AtomicNumber());
    // A mass number missing from the row gives -1, raised here to 0, so such an atom counts as
    // having the first isotope, and choosing item 0 writes nothing.
    const int current = std::max(IsotopeIndex(pRow, atom.m_massNumber), 0);
    // The count also guards the read below: an element without a row has a count of 0, so every
    // index is refused before the null row is used.
    if (index == current || index < 0 || index >= IsotopeCount(pRow))
        return;
    // The new mass is stored before the molecule is told, so whatever reacts to Changed already
    // reads the chosen isotope.
    atom.m_massNumber = pRow[index];
    pick.m_pMolecule->AddFlags(static_cast<uint32_t>(CHANGE_MASS));
    pick.m_pMolecule->Changed(static_cast<uint32_t>(CHANGE_MASS), 0);
    pick.m_pDocument->UpdateMainWindow();
}

void CPropertyAtomLevel::formalChargeActivated(int)
{
    // Shown in test mode only; the atom's formal charge is not edited here.
}

void CPropertyAtomLevel::triggeredPostButton(QAction* pAction)
{
    const CAtomPick pick = PickedAtom();
    if (pick.m_pAtom == nullptr || pAction == nullptr)
        return;
    // The text was set from kChargePosts when the button was made, so it matches one entry
    // exactly. An action with any other text falls through the loop and posts nothing.
    const std::string button = pAction->text().toLatin1().toStdString();
    for (const CChargePost& post : kChargePosts) {
        if (button == post.m_button) {
            PostObjectColumn(*pick.m_pDocument, post.m_button, post.m_function,
                             pick.m_pAtom->m_name);
            return;
        }
    }
}
