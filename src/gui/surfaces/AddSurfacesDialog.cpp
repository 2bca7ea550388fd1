/*
 * Lets the user describe a surface or slice and turns the state of the controls into a request
 * text for the document. Initialize() has to run before the dialog is used: it takes the spin
 * state from the focus molecule and fills the surface list, whose change signal then fills the
 * property list. Each later change refreshes the dependent fields and enables Apply. The enabled
 * state of Apply therefore doubles as the mark that the current choices have not been sent yet.
 */
#include "gui/surfaces/AddSurfacesDialog.h"

#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/DefaultIsoValue.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>

#include <charconv>
#include <cmath>

namespace {

// The resolution list: entry text, preference value, request text.
struct CResolution
{
    const char* entry;
    double value;
    const char* request; // null: the value printed "%.4f"
};
// Values are compared exactly with the preference, so the cast matters: 0.7f as a double is
// slightly below 0.7, and a stored plain 0.7 would match no entry. The position of an entry is
// also its index in the combo box, on which kMediumIndex and resolutionIndexChanged() rely.
const CResolution kResolutions[] = {
    {"low (8x Faster)", static_cast<double>(0.7f), "low"},
    {"medium", 0.5, "med"},
    {"intermediate (4x Slower)", 0.375, nullptr},
    {"high (8x Slower)", 0.25, "high"},
};
constexpr int kMediumIndex = 1;
constexpr double kMediumResolution = 0.5;

// The page numbers follow the order in which FieldStack() adds its pages.
constexpr int kFieldPage = 0;
constexpr int kEmptyPage = 1;

bool ContainsNoCase(const QString& text, const char* part)
{
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

bool EqualsNoCase(const std::string& text, const char* word)
{
    return ToUpper(text) == ToUpper(word);
}

bool IsOneOfNoCase(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* pWord : words)
        if (text.compare(QLatin1String(pWord), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A frame holding a row's control and, in a two-page stack, its field.
QFrame* RowFrame(QWidget* pParent, QWidget* pControl, QStackedWidget* pStack)
{
    auto* pFrame = new QFrame(pParent);
    pFrame->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    pFrame->setLineWidth(1);
    auto* pLayout = new QHBoxLayout(pFrame);
    pLayout->setContentsMargins(4, 4, 4, 4);
    pLayout->addWidget(pControl);
    if (pStack != nullptr)
        pLayout->addWidget(pStack);
    return pFrame;
}

// Puts a field on one page and an empty widget on the other. A stacked widget takes its size from
// the largest page, so the row keeps its room while the field is hidden. It starts on the empty
// page.
QStackedWidget* FieldStack(QWidget* pParent, QWidget* pField)
{
    auto* pStack = new QStackedWidget(pParent);
    pStack->addWidget(pField);
    pStack->addWidget(new QWidget(pStack));
    pStack->setCurrentIndex(kEmptyPage);
    return pStack;
}

QSpinBox* OffsetSpin(QWidget* pParent)
{
    auto* pSpin = new QSpinBox(pParent);
    // The smallest value is 1, so this field does not produce the zero offset that OrbitalWord()
    // also handles.
    pSpin->setRange(1, 1000);
    pSpin->setSingleStep(1);
    pSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return pSpin;
}

// Shows or hides a row's field; a shown field gets a panel around its row.
void ShowField(QStackedWidget* pStack, QFrame* pFrame, bool shown)
{
    pStack->setCurrentIndex(shown ? kFieldPage : kEmptyPage);
    pFrame->setFrameStyle(shown ? (QFrame::StyledPanel | QFrame::Plain)
                                : (QFrame::NoFrame | QFrame::Plain));
    const int margin = shown ? 2 : 4;
    pFrame->layout()->setContentsMargins(margin, margin, margin, margin);
}

// An orbital word with the spin prefix and, for the offset forms, the offset.
std::string OrbitalWord(const std::string& choice, const std::string& prefix, int offset,
                        bool& matched)
{
    // The flag tells the caller whether the choice was one of the four forms below; other words
    // come back unchanged and without prefix, "SOMO" among them. "HOMO{-}" with prefix "a" and
    // offset 2 becomes "aHOMO{-2}", while plain "HOMO" becomes "aHOMO" and ignores the offset.
    matched = true;
    std::string word;
    if (EqualsNoCase(choice, "HOMO{-}")) {
        if (offset == 0)
            return prefix + "HOMO";
        return FormatString(word, "%sHOMO{-%d}", prefix.c_str(), offset);
    }
    if (EqualsNoCase(choice, "HOMO"))
        return prefix + "HOMO";
    if (EqualsNoCase(choice, "LUMO{+}")) {
        if (offset == 0)
            return prefix + "LUMO";
        return FormatString(word, "%sLUMO{+%d}", prefix.c_str(), offset);
    }
    if (EqualsNoCase(choice, "LUMO"))
        return prefix + "LUMO";
    matched = false;
    return choice;
}

std::string PropertyWord(const std::string& choice, const std::string& prefix, int offset)
{
    bool matched = false;
    // Bars are taken off before the orbital is matched and put back afterwards, so the prefix
    // lands inside them: "|LUMO{+}|" with "b" and 3 gives "|bLUMO{+3}|". An unmatched word such as
    // "|SOMO|" falls through and is returned with its bars.
    if (choice.size() > 2 && choice.front() == '|' && choice.back() == '|') {
        const std::string inner =
            OrbitalWord(choice.substr(1, choice.size() - 2), prefix, offset, matched);
        if (matched)
            return "|" + inner + "|";
    }
    const std::string word = OrbitalWord(choice, prefix, offset, matched);
    if (matched)
        return word;
    return EqualsNoCase(choice, "density(VDW)") ? "VDW" : choice;
}

// The iso value the user typed: a whole C-locale number, else nothing.
std::optional<double> IsoValueOf(const QString& text)
{
    const std::string field = text.trimmed().toStdString();
    double value = 0.0;
    const char* pEnd = field.data() + field.size();
    // from_chars does not depend on the locale and stops at the first character it cannot use. The
    // end test therefore rejects half-typed numbers that the validator lets through: for "1e" it
    // stops at the "e", and the result is nothing.
    const auto result = std::from_chars(field.data(), pEnd, value);
    if (field.empty() || result.ec != std::errc() || result.ptr != pEnd || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

CAddSurfacesDialog::CAddSurfacesDialog(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle("Add Surfaces");
    setModal(true);
    // The controls must exist before they are connected, and m_pButtonBox->button() needs the
    // finished button box.
    BuildLayout();
    connect(m_pSurfaceCombo, &QComboBox::currentTextChanged, this,
            &CAddSurfacesDialog::surfaceIndexChanged);
    connect(m_pSurfaceSpin, &QSpinBox::valueChanged, this,
            &CAddSurfacesDialog::surfaceValueChanged);
    connect(m_pAlphaBetaButton, &QPushButton::clicked, this,
            &CAddSurfacesDialog::alphaBetaClicked);
    connect(m_pPropertyCombo, &QComboBox::currentTextChanged, this,
            &CAddSurfacesDialog::propertyIndexChanged);
    connect(m_pPropertySpin, &QSpinBox::valueChanged, this,
            &CAddSurfacesDialog::propertyValueChanged);
    connect(m_pResolutionCombo, &QComboBox::currentIndexChanged, this,
            &CAddSurfacesDialog::resolutionIndexChanged);
    connect(m_pFixedCheck, &QCheckBox::stateChanged, this, &CAddSurfacesDialog::fixedStateChanged);
    // textEdited comes only from the user's typing, so the default that UpdateIsoValueField()
    // writes does not trigger this slot.
    connect(m_pIsoValueEdit, &QLineEdit::textEdited, this,
            &CAddSurfacesDialog::isoValueTextEdited);
    connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CAddSurfacesDialog::okClicked);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CAddSurfacesDialog::cancelClicked);
    connect(m_pButtonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &CAddSurfacesDialog::applyClicked);
}

void CAddSurfacesDialog::BuildLayout()
{
    m_pSurfaceCombo = new QComboBox(this);
    m_pSurfaceSpin = OffsetSpin(this);
    m_pSurfaceStack = FieldStack(this, m_pSurfaceSpin);
    m_pSurfaceFrame = RowFrame(this, m_pSurfaceCombo, m_pSurfaceStack);
    m_pAlphaBetaButton = new QPushButton("Alpha", this);
    // The button stays hidden until UpdateAlphaBetaButton() finds an orbital chosen for an
    // open-shell molecule.
    m_pAlphaBetaButton->hide();
    m_pPropertyCombo = new QComboBox(this);
    m_pPropertySpin = OffsetSpin(this);
    m_pPropertyStack = FieldStack(this, m_pPropertySpin);
    m_pPropertyFrame = RowFrame(this, m_pPropertyCombo, m_pPropertyStack);
    m_pResolutionCombo = new QComboBox(this);
    // Filled before its signal is connected: filling must not set the preference.
    for (const CResolution& resolution : kResolutions)
        m_pResolutionCombo->addItem(resolution.entry);
    QFrame* pResolutionFrame = RowFrame(this, m_pResolutionCombo, nullptr);
    m_pFixedCheck = new QCheckBox("Fixed", this);
    m_pIsoValueEdit = new QLineEdit(this);
    // A C-locale number, whatever the user's locale writes.
    m_pIsoValueEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression("[-+]?[0-9]*\\.?[0-9]*([eE][-+]?[0-9]*)?"), m_pIsoValueEdit));
    m_pIsoStack = FieldStack(this, m_pIsoValueEdit);
    m_pIsoFrame = RowFrame(this, m_pFixedCheck, m_pIsoStack);
    m_pButtonBox = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, Qt::Vertical,
        this);

    auto* pGrid = new QGridLayout(this);
    const char* labels[] = {"Surface:", "Property:", "Resolution:", "IsoValue:"};
    for (int row = 0; row < 4; ++row)
        pGrid->addWidget(new QLabel(labels[row], this), row, 0, Qt::AlignRight);
    auto* pSurfaceRow = new QHBoxLayout;
    pSurfaceRow->addWidget(m_pSurfaceFrame);
    pSurfaceRow->addWidget(m_pAlphaBetaButton);
    // The surface row spans both right-hand columns to make room for the spin button; the button
    // box takes the last column of the three rows below.
    pGrid->addLayout(pSurfaceRow, 0, 1, 1, 2);
    pGrid->addWidget(m_pPropertyFrame, 1, 1);
    pGrid->addWidget(pResolutionFrame, 2, 1);
    pGrid->addWidget(m_pIsoFrame, 3, 1);
    pGrid->addWidget(m_pButtonBox, 1, 2, 3, 1, Qt::AlignBottom | Qt::AlignRight);
}

void CAddSurfacesDialog::Initialize()
{
    // The surface list is cleared first because its change signal refills the property list, which
    // the next line then empties. Without a document or focus molecule both lists stay empty.
    m_pSurfaceCombo->clear();
    m_pPropertyCombo->clear();
    m_pDocument = CQuorSession::CurrentDocument();
    if (m_pDocument == nullptr || m_pDocument->GetFocus() == nullptr)
        return;
    ApplyButtonBoxStyle(*m_pButtonBox);
    // 0 stands for a closed shell, 1 for alpha and 2 for beta. It must be set before the lists are
    // filled, since the filling and the slots it triggers read it.
    m_alphaBeta = m_pDocument->GetFocus()->m_geometry.m_calculations.IsUnrestricted() ? 1 : 0;
    m_pSurfaceSpin->setValue(1);
    m_pPropertySpin->setValue(1);
    FillSurfaceList();
    double& resolution = GetPreferences().m_graphicResolution;
    int index = -1;
    for (int i = 0; i < static_cast<int>(std::size(kResolutions)); ++i)
        if (kResolutions[i].value == resolution)
            index = i;
    // A preference that matches no entry is replaced, not just displayed differently: 0.6 is
    // stored as 0.5 and the list shows "medium".
    if (index < 0) {
        resolution = kMediumResolution;
        index = kMediumIndex;
    }
    m_pResolutionCombo->setCurrentIndex(index);
}

void CAddSurfacesDialog::FillSurfaceList()
{
    const bool openShell = m_alphaBeta != 0;
    QStringList surfaces = {"density", "density(VDW)", "density(bond)", "HOMO{-}", "HOMO",
                            "LUMO",    "LUMO{+}"};
    if (openShell)
        surfaces << "SOMO";
    surfaces << "potential" << "ionization";
    if (openShell)
        surfaces << "spin";
    surfaces << "Slice";
    if (GetPreferences().m_testMode != 0)
        surfaces << "SASA";
    // Refilling emits the change signal, so surfaceIndexChanged() runs from here and sets up the
    // property list and the dependent fields for the new first entry.
    m_pSurfaceCombo->clear();
    m_pSurfaceCombo->addItems(surfaces); // selects the first entry
}

void CAddSurfacesDialog::FillPropertyList(bool forSlice)
{
    const bool openShell = m_alphaBeta != 0;
    const bool testMode = GetPreferences().m_testMode != 0;
    QStringList properties;
    // Slices get the orbitals without bars and no "none" entry. For surfaces "none" comes first,
    // so it is the selection after a refill and leaves the property out of the request.
    if (forSlice) {
        properties << "HOMO{-}" << "HOMO" << "LUMO" << "LUMO{+}";
        if (openShell)
            properties << "SOMO";
    } else {
        properties << "none" << "|HOMO{-}|" << "|HOMO|" << "|LUMO|" << "|LUMO{+}|";
        if (openShell)
            properties << "|SOMO|";
    }
    properties << "potential" << "potential(charges)" << "ionization";
    if (openShell)
        properties << "spin";
    properties << "density" << "density(VDW)" << "potential(mech)";
    if (testMode) {
        properties << "SASA" << "ELPOT_MULLIKEN" << "ELPOT_NBO" << "ELPOT_Q";
        if (!forSlice)
            properties << "ACCESSIBLE";
    }
    m_pPropertyCombo->clear();
    m_pPropertyCombo->addItems(properties);
}

void CAddSurfacesDialog::surfaceIndexChanged(const QString& text)
{
    const bool offset = IsOneOfNoCase(text, {"HOMO{-}", "LUMO{+}"});
    const bool slice = IsOneOfNoCase(text, {"SLICE"});
    // The property list is rebuilt on each change of surface, which also resets the chosen
    // property. The steps below rely on that fresh list.
    FillPropertyList(slice && !offset);
    ShowField(m_pSurfaceStack, m_pSurfaceFrame, offset);
    if (IsOneOfNoCase(text, {"HOMO{-}", "HOMO", "LUMO", "LUMO{+}", "SOMO"})) {
        // An orbital surface takes no property. The list was just refilled, so the disabled box
        // shows "none" and ComposeRequest() adds nothing for it.
        m_pPropertyCombo->setEnabled(false);
    } else {
        m_pPropertyCombo->setEnabled(true);
        // Entry 1 of the slice list is "HOMO", so a new slice starts with that property.
        if (slice)
            m_pPropertyCombo->setCurrentIndex(1);
    }
    // This comes after the property list has settled, because the button depends on the text of
    // both lists.
    UpdateAlphaBetaButton();
    UpdateIsoValueField();
    EnableApply(true);
}

void CAddSurfacesDialog::surfaceValueChanged(int /*value*/)
{
    EnableApply(true);
}

void CAddSurfacesDialog::alphaBetaClicked()
{
    // Switches between alpha and beta. The button is hidden for a closed shell, so the value 0 is
    // not normally met here.
    m_alphaBeta = m_alphaBeta == 1 ? 2 : 1;
    UpdateAlphaBetaButton();
    EnableApply(true);
}

void CAddSurfacesDialog::propertyIndexChanged(const QString& text)
{
    // Both spellings are listed because the surface list has the offset orbitals in bars and the
    // slice list has them without.
    ShowField(m_pPropertyStack, m_pPropertyFrame,
              IsOneOfNoCase(text, {"|HOMO{-}|", "|LUMO{+}|", "HOMO{-}", "LUMO{+}"}));
    UpdateAlphaBetaButton();
    EnableApply(true);
}

void CAddSurfacesDialog::propertyValueChanged(int /*value*/)
{
    EnableApply(true);
}

void CAddSurfacesDialog::resolutionIndexChanged(int index)
{
    // Index 1, and -1 for no selection, keep the medium value. The choice goes straight into the
    // preferences, which is where ResolutionText() reads it from.
    double value = kMediumResolution;
    if (index == 0 || index == 2 || index == 3)
        value = kResolutions[index].value;
    GetPreferences().m_graphicResolution = value;
    EnableApply(true);
}

void CAddSurfacesDialog::fixedStateChanged(int /*state*/)
{
    // Ticking the box shows the field with the default for the current surface, so a value typed
    // before it was unticked is not brought back.
    UpdateIsoValueField();
    EnableApply(true);
}

void CAddSurfacesDialog::isoValueTextEdited(const QString& /*text*/)
{
    EnableApply(true);
}

void CAddSurfacesDialog::okClicked()
{
    // After Apply with no further change the button is disabled, so Ok closes the dialog without
    // adding the same surface a second time.
    if (m_pButtonBox->button(QDialogButtonBox::Apply)->isEnabled())
        AddRequest();
    accept();
}

void CAddSurfacesDialog::cancelClicked()
{
    reject();
}

void CAddSurfacesDialog::applyClicked()
{
    AddRequest();
    EnableApply(false);
}

void CAddSurfacesDialog::UpdateAlphaBetaButton()
{
    // The search is for a part of the text, so it covers the offset forms and those in bars.
    // "SOMO" contains neither word and does not bring up the button.
    auto orbital = [](const QString& text) {
        return ContainsNoCase(text, "HOMO") || ContainsNoCase(text, "LUMO");
    };
    const bool shown = (m_alphaBeta == 1 || m_alphaBeta == 2) &&
                       (orbital(m_pSurfaceCombo->currentText()) ||
                        orbital(m_pPropertyCombo->currentText()));
    m_pAlphaBetaButton->setText(m_alphaBeta == 2 ? "Beta" : "Alpha");
    m_pAlphaBetaButton->setVisible(shown);
}

void CAddSurfacesDialog::UpdateIsoValueField()
{
    const QString surface = m_pSurfaceCombo->currentText();
    if (ContainsNoCase(surface, "SLICE")) {
        // Unticking a ticked box emits its signal and enters this method once more through
        // fixedStateChanged(). The inner call finds the box already clear, so it goes no deeper.
        m_pFixedCheck->setChecked(false);
        m_pFixedCheck->setEnabled(false);
        ShowField(m_pIsoStack, m_pIsoFrame, false);
        return;
    }
    m_pFixedCheck->setEnabled(true);
    if (!m_pFixedCheck->isChecked()) {
        ShowField(m_pIsoStack, m_pIsoFrame, false);
        return;
    }
    // "density(bond)" has its own default of 0.080, the same value that ComposeRequest() sends for
    // it when the box is not ticked. Other surfaces ask DefaultIsoValue().
    std::string text = "0.080";
    if (!ContainsNoCase(surface, "(BOND)"))
        FormatString(text, "%.3f", static_cast<double>(DefaultIsoValue(surface.toStdString())));
    m_pIsoValueEdit->setText(QString::fromStdString(text));
    ShowField(m_pIsoStack, m_pIsoFrame, true);
}

void CAddSurfacesDialog::EnableApply(bool on)
{
    m_pButtonBox->button(QDialogButtonBox::Apply)->setEnabled(on);
}

std::string CAddSurfacesDialog::ResolutionText() const
{
    const double resolution = GetPreferences().m_graphicResolution;
    // The preference was set from this same table, so the exact comparison holds. 0.25 gives
    // "high"; 0.375 has no request word and is printed as "0.3750".
    for (const CResolution& entry : kResolutions)
        if (entry.request != nullptr && entry.value == resolution)
            return entry.request;
    std::string text;
    return FormatString(text, "%.4f", resolution);
}

// Builds the request from the controls, or nothing when a fixed iso value is wanted but the field
// holds no complete number. With alpha chosen, "HOMO{-}" at offset 2 and medium resolution, the
// text is "Surface=aHOMO{-2} Resolution=med Dependent".
std::optional<std::string> CAddSurfacesDialog::ComposeRequest() const
{
    const std::string prefix = m_alphaBeta == 1 ? "a" : (m_alphaBeta == 2 ? "b" : "");
    const std::string surface = m_pSurfaceCombo->currentText().toStdString();
    const std::string property = m_pPropertyCombo->currentText().toStdString();
    std::string valuePart;
    bool matched = false;
    std::string surfaceWord = OrbitalWord(surface, prefix, m_pSurfaceSpin->value(), matched);
    // The bond density is the ordinary density at an iso value of its own, so it is sent as
    // "density" with that value. A value typed with the box ticked replaces it further down.
    if (!matched && EqualsNoCase(surface, "density(bond)")) {
        surfaceWord = "density";
        valuePart = " Value=0.08";
    } else if (!matched && EqualsNoCase(surface, "density(VDW)")) {
        surfaceWord = "VDW";
    }
    std::string request;
    // A slice has no iso value, so the check box is not consulted for one.
    if (EqualsNoCase(surfaceWord, "SLICE")) {
        request = "Slice=Slice";
    } else {
        request = "Surface=" + surfaceWord;
        if (m_pFixedCheck->isChecked()) {
            const std::optional<double> value = IsoValueOf(m_pIsoValueEdit->text());
            if (!value)
                return std::nullopt;
            // This overwrites the preset value part instead of adding to it, so the request holds
            // one value at most. Three decimals are sent: 0.0456 becomes 0.046.
            FormatString(valuePart, " Value=%.3f", *value);
        }
    }
    const std::string propertyWord = PropertyWord(property, prefix, m_pPropertySpin->value());
    if (!EqualsNoCase(propertyWord, "NONE"))
        request += " Property=" + propertyWord;
    // The value part was kept back until now so that it follows the property in the text.
    request += valuePart + " Resolution=" + ResolutionText();
    request += m_pFixedCheck->isChecked() ? " Pending" : " Dependent";
    return request;
}

void CAddSurfacesDialog::AddRequest()
{
    // The document is asked for again here, so the request goes to the one that is current now and
    // not to the one Initialize() saw.
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Without a request nothing is added and the picks stay as they are.
    const std::optional<std::string> request = ComposeRequest();
    if (!request)
        return;
    (void)pDocument->AddSurface(*request);
    // The picks are cleared whatever AddSurface() returned.
    pDocument->UnpickAll();
}

bool CAddSurfacesDialog::IsSurfaceSpinShown() const
{
    // The page index is tested instead of the widget's visibility, so the answer is also right
    // while the dialog is not on screen.
    return m_pSurfaceStack->currentIndex() == kFieldPage;
}

bool CAddSurfacesDialog::IsPropertySpinShown() const
{
    return m_pPropertyStack->currentIndex() == kFieldPage;
}

bool CAddSurfacesDialog::IsIsoValueShown() const
{
    return m_pIsoStack->currentIndex() == kFieldPage;
}
