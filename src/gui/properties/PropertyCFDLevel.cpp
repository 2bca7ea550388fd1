/*
 * Shows and edits the one picked feature or feature group through the widgets that setupUi
 * creates. Update fills them from the feature; each slot finds the feature again with GetFeature
 * and does nothing without one. The three text fields remember the text last shown, so a field
 * left unedited writes nothing. Feature edits follow one path: store the value, refresh the main
 * window, mark the document modified, and show the stored value again, which also replaces
 * rejected input.
 */
#include "gui/properties/PropertyCFDLevel.h"

#include "core/model/CFD.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <cmath>

namespace {

// Set by each write this page makes to a kind word, whichever kinds are on.
constexpr uint32_t kValidKind = 0x80000000u;
constexpr uint32_t kHBA = 0x00000001u;
constexpr uint32_t kHBD = 0x00000010u;
// Eight bits wide, unlike the other kinds: checking the box sets all eight, clearing it removes
// all eight, and any one of them shows the box as checked.
constexpr uint32_t kHydrophobe = 0x0000FF00u;
constexpr uint32_t kAromatic = 0x00010000u;
constexpr uint32_t kPositive = 0x00040000u;
constexpr uint32_t kNegative = 0x00080000u;
constexpr uint32_t kExcludedVolume = 0x40000000u;
// A CFD settings change of the document.
constexpr uint32_t kCFDModified = 0x400000u;

bool TestMode()
{
    return GetPreferences().m_testMode != 0;
}

// The suffix needs an exact radius, so 0.5 gives "0.50(high)" while 0.501 gives plain "0.50". The
// suffixed texts must match the entries the form puts in the list, or ShowPrecision adds a second
// entry for the same value.
QString PrecisionText(double radius)
{
    QString text = QString::number(radius, 'f', 2);
    if (radius == 2.0)
        text += QStringLiteral("(low)");
    else if (radius == 1.0)
        text += QStringLiteral("(med)");
    else if (radius == 0.5)
        text += QStringLiteral("(high)");
    return text;
}

} // namespace

// setupUi must come first, since the connections need its widgets. lineEdit() also exists only
// because the form makes the precision combo editable.
CPropertyCFDLevel::CPropertyCFDLevel()
{
    setupUi(this);
    connect(m_pHBACheck, &QCheckBox::stateChanged, this, &CPropertyCFDLevel::hbaStateChanged);
    connect(m_pHBDCheck, &QCheckBox::stateChanged, this, &CPropertyCFDLevel::hbdStateChanged);
    connect(m_pPlusIonizableCheck, &QCheckBox::stateChanged, this,
            &CPropertyCFDLevel::plusIonizableStateChanged);
    connect(m_pMinusIonizableCheck, &QCheckBox::stateChanged, this,
            &CPropertyCFDLevel::minusIonizableStateChanged);
    connect(m_pHydrophobeCheck, &QCheckBox::stateChanged, this,
            &CPropertyCFDLevel::hydrophobeStateChanged);
    connect(m_pAromaticCheck, &QCheckBox::stateChanged, this,
            &CPropertyCFDLevel::aromaticStateChanged);
    connect(m_pExcludedVolumeCheck, &QCheckBox::stateChanged, this,
            &CPropertyCFDLevel::excludedVolumeStateChanged);
    connect(m_pTypeMaskLineEdit, &QLineEdit::editingFinished, this,
            &CPropertyCFDLevel::typeMaskEditingFinished);
    connect(m_pGroupLineEdit, &QLineEdit::editingFinished, this,
            &CPropertyCFDLevel::groupEditingFinished);
    connect(m_pPrecisionCombo->lineEdit(), &QLineEdit::editingFinished, this,
            &CPropertyCFDLevel::precisionEditingFinished);
    connect(m_pPrecisionCombo, &QComboBox::textActivated, this,
            &CPropertyCFDLevel::precisionActivated);
    connect(m_pGlobalCFDCheck, &QCheckBox::stateChanged, this,
            &CPropertyCFDLevel::globalCFDStateChanged);
}

// Clears the pick first, so a false result leaves both pointers null. Exactly one pick in the
// focus molecule is required, and it must be of one of the two classes and also a CCFD.
bool CPropertyCFDLevel::GetFeature(CPick& pick)
{
    pick = {};
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return false;
    const CMolecule* pMolecule = pDocument->GetFocus();
    if (pMolecule == nullptr || pMolecule->NumberOfPicks() != 1)
        return false;
    CEntity* pPicked = pMolecule->LastPicked();
    if (pPicked == nullptr || !(pPicked->IsClass(QV_CFD) || pPicked->IsClass(QV_CFDGROUP)))
        return false;
    auto* pFeature = dynamic_cast<CCFD*>(pPicked);
    if (pFeature == nullptr)
        return false;
    pick = {pDocument, pFeature};
    return true;
}

void CPropertyCFDLevel::Update()
{
    CPick pick;
    if (!GetFeature(pick))
        return;
    const CCFD& feature = *pick.m_pFeature;
    {
        // Without the blocker, showing the switch would run its slot and write the document back:
        // a stored 2 would turn into 1.
        const QSignalBlocker blocker(m_pGlobalCFDCheck);
        m_pGlobalCFDCheck->setChecked(pick.m_pDocument->m_globalExtra != 0);
    }
    ShowKind(feature);
    ShowPrecision(feature);
    ShowGroup(feature);
    const bool testMode = TestMode();
    m_pGroupStack->setCurrentWidget(testMode ? m_pGroupShow : m_pGroupHide);
    if (testMode)
        m_pTagStatic->setText(QString::fromLatin1(feature.m_label.c_str()));
    m_pTagStaticStack->setCurrentWidget(testMode ? m_pTagStaticShow : m_pTagStaticHide);
}

// setText does not emit editingFinished, so the line edits can be filled without a signal blocker.
void CPropertyCFDLevel::ShowGroup(const CCFD& feature)
{
    m_groupText = QString::number(feature.m_attribute);
    m_pGroupLineEdit->setText(m_groupText);
}

// Also called after each kind edit, so the word and the boxes stay in step: kind 0x80000011 shows
// both HBA and HBD checked. It chooses the raw word's page itself for that reason.
void CPropertyCFDLevel::ShowKind(const CCFD& feature)
{
    m_typeMaskText = QString::asprintf("0x%08x", feature.m_kind);
    m_pTypeMaskLineEdit->setText(m_typeMaskText);
    m_pTypeMaskStack->setCurrentWidget(TestMode() ? m_pTypeMaskShow : m_pTypeMaskHide);
    const struct
    {
        QCheckBox* m_pCheck;
        uint32_t m_bits;
    } boxes[] = {
        {m_pHBACheck, kHBA},
        {m_pHBDCheck, kHBD},
        {m_pPlusIonizableCheck, kPositive},
        {m_pMinusIonizableCheck, kNegative},
        {m_pHydrophobeCheck, kHydrophobe},
        {m_pAromaticCheck, kAromatic},
        {m_pExcludedVolumeCheck, kExcludedVolume},
    };
    for (const auto& box : boxes) {
        // Filling a box is no edit: a shown state must not write its bits back.
        const QSignalBlocker blocker(box.m_pCheck);
        box.m_pCheck->setChecked((feature.m_kind & box.m_bits) != 0);
    }
}

void CPropertyCFDLevel::ShowPrecision(const CCFD& feature)
{
    m_precisionText = PrecisionText(feature.m_radius);
    const QSignalBlocker blocker(m_pPrecisionCombo);
    m_pPrecisionCombo->setEditText(m_precisionText);
    // Searched by exact text, so showing the same radius again adds no duplicate entry.
    if (m_pPrecisionCombo->findText(m_precisionText, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        m_pPrecisionCombo->addItem(m_precisionText);
}

// Reads up to the first character that cannot belong to a number, so "0.50(high)" yields 0.5 and
// "0.75 A" yields 0.75. Text with no leading number, or a broken one such as "1.5E", sets ok to
// false and returns 0.
double CPropertyCFDLevel::ParsePrecision(const QString& text, bool& ok)
{
    const QString trimmed = text.trimmed();
    int end = 0;
    while (end < trimmed.size() &&
           (trimmed[end].isDigit() || QStringLiteral("+-.Ee").contains(trimmed[end])))
        ++end;
    const double value = trimmed.left(end).toDouble(&ok);
    ok = ok && std::isfinite(value);
    return ok ? value : 0.0;
}

// The shared path of the seven kind boxes. Clearing HBD in 0x80000011 leaves 0x80000001; checking
// Hydrophobe then gives 0x8000FF01. The ShowKind call blocks the boxes' signals, so it does not
// come back here.
void CPropertyCFDLevel::ChangeKind(int state, uint32_t bits)
{
    CPick pick;
    if (!GetFeature(pick))
        return;
    uint32_t& kind = pick.m_pFeature->m_kind;
    if (state == Qt::Checked)
        kind |= bits | kValidKind;
    else
        kind = (kind & ~bits) | kValidKind;
    ShowKind(*pick.m_pFeature);
    pick.m_pDocument->UpdateMainWindow();
    pick.m_pDocument->SetModified(kCFDModified);
}

void CPropertyCFDLevel::hbaStateChanged(int state)
{
    ChangeKind(state, kHBA);
}

void CPropertyCFDLevel::hbdStateChanged(int state)
{
    ChangeKind(state, kHBD);
}

void CPropertyCFDLevel::plusIonizableStateChanged(int state)
{
    ChangeKind(state, kPositive);
}

void CPropertyCFDLevel::minusIonizableStateChanged(int state)
{
    ChangeKind(state, kNegative);
}

void CPropertyCFDLevel::hydrophobeStateChanged(int state)
{
    ChangeKind(state, kHydrophobe);
}

void CPropertyCFDLevel::aromaticStateChanged(int state)
{
    ChangeKind(state, kAromatic);
}

void CPropertyCFDLevel::excludedVolumeStateChanged(int state)
{
    ChangeKind(state, kExcludedVolume);
}

// Takes hexadecimal with or without "0x" and adds the valid-kind bit: "0x11" is stored and shown
// as 0x80000011. Unreadable text, or a number over 32 bits, changes nothing and the old word is
// shown again.
void CPropertyCFDLevel::typeMaskEditingFinished()
{
    CPick pick;
    if (!GetFeature(pick))
        return;
    QString text = m_pTypeMaskLineEdit->text();
    if (text != m_typeMaskText) {
        text = text.trimmed();
        if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
            text = text.mid(2);
        bool ok = false;
        const uint32_t kind = text.toUInt(&ok, 16);
        if (ok) {
            pick.m_pFeature->m_kind = kind | kValidKind;
            pick.m_pDocument->UpdateMainWindow();
            pick.m_pDocument->SetModified(kCFDModified);
        }
    }
    ShowKind(*pick.m_pFeature);
}

void CPropertyCFDLevel::precisionEditingFinished()
{
    precisionActivated(m_pPrecisionCombo->currentText());
}

// Reached from the list and from the line edit, so one choice may arrive twice; the second call
// finds the text already shown and stops. That test also protects digits the display drops: a
// radius of 0.754 shows as "0.75" and is not rounded when the field is merely left.
void CPropertyCFDLevel::precisionActivated(const QString& text)
{
    CPick pick;
    if (!GetFeature(pick) || text == m_precisionText)
        return;
    bool ok = false;
    const double radius = ParsePrecision(text, ok);
    // Zero is accepted, a negative radius is not. Typing "1" for a radius of 1.0 writes nothing,
    // but the text still becomes "1.00(med)".
    if (ok && radius >= 0.0 && radius != pick.m_pFeature->m_radius) {
        pick.m_pFeature->m_radius = radius;
        pick.m_pDocument->UpdateMainWindow();
        pick.m_pDocument->SetModified(kCFDModified);
    }
    ShowPrecision(*pick.m_pFeature);
}

// Accepts a decimal integer with spaces around it; anything else puts the stored number back.
void CPropertyCFDLevel::groupEditingFinished()
{
    CPick pick;
    if (!GetFeature(pick) || m_pGroupLineEdit->text() == m_groupText)
        return;
    bool ok = false;
    const int group = m_pGroupLineEdit->text().trimmed().toInt(&ok, 10);
    if (ok && group != pick.m_pFeature->m_attribute) {
        pick.m_pFeature->m_attribute = group;
        pick.m_pDocument->UpdateMainWindow();
        pick.m_pDocument->SetModified(kCFDModified);
    }
    ShowGroup(*pick.m_pFeature);
}

// The switch belongs to the document, yet it is changed only while a feature is picked, as the
// page shows no current state otherwise.
void CPropertyCFDLevel::globalCFDStateChanged(int state)
{
    CPick pick;
    if (!GetFeature(pick))
        return;
    pick.m_pDocument->m_globalExtra = state == Qt::Checked ? 1 : 0;
}
