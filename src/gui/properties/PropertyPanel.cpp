/*
 * Shows the properties of what is picked in the current document, in a dock of stacked pages above
 * a label editor. UpdatePropertyPanel is the centre: it takes the focus molecule's last pick,
 * chooses an entity page or a molecule page, lets that page refresh itself and brings it to the
 * front. The flag m_extended swaps the chosen page for the style or utilities page. An edited
 * label goes the other way, through labelEditingFinished to the document, and the refreshes that
 * follow show the stored name again. The pages must be built before the layout that stacks them.
 */
#include "gui/properties/PropertyPanel.h"

#include "core/model/Entity.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PropertyAtomLevel.h"
#include "gui/properties/PropertyBondLevel.h"
#include "gui/properties/PropertyCFDLevel.h"
#include "gui/properties/PropertyConstraintLevel.h"
#include "gui/properties/PropertyCurveLevel.h"
#include "gui/properties/PropertyEntityLevel.h"
#include "gui/properties/PropertyHetLevel.h"
#include "gui/properties/PropertyMoleculeExtendedLevel.h"
#include "gui/properties/PropertyMoleculeLevel.h"
#include "gui/properties/PropertyNucleotideLevel.h"
#include "gui/properties/PropertyPeptideLevel.h"
#include "gui/properties/PropertyPlotLevel.h"
#include "gui/properties/PropertyRegressionLevel.h"
#include "gui/properties/PropertySuperLevel.h"
#include "gui/properties/PropertySuperLevelFragment3D.h"
#include "gui/properties/PropertySurfaceLevel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

namespace {

constexpr const char* kDownIcon = ":/images/down_small_16.png";
constexpr const char* kUpIcon = ":/images/up_small_16.png";
constexpr const char* kBackslashMessage = " Backslash is not valid in labels.";
constexpr int kLabelEditorMinimumWidth = 400;
constexpr int kExtendButtonSize = 18;

// Pairs a class word with the title prefix and the page used for entities of that class.
struct CClassEntry
{
    uint64_t m_class;
    CPropertyClassRow m_row;
};

// The class word of an unlisted ring entity has no constant of its own.
constexpr uint64_t kRingClass = 0x4000000;

// Searched from the top for an exact match of the whole class word, not for single bits. Several
// classes may share a page, as the constraints do. Each prefix ends in a space because
// SetPanelTitle appends the next word directly.
const CClassEntry kClassTable[] = {
    {QV_BOND, {"Bond ", PropertyPage::Bond}},
    {QV_ATOM, {"Atom ", PropertyPage::Atom}},
    {QV_SURFACE, {"Surface ", PropertyPage::Surface}},
    {QV_SLICE, {"Surface ", PropertyPage::Surface}},
    {QV_POINT, {"Point ", PropertyPage::Blank}},
    {QV_DISTANCE_CONSTRAINT, {"Constraint ", PropertyPage::Constraint}},
    {QV_ANGLE_CONSTRAINT, {"Constraint ", PropertyPage::Constraint}},
    {QV_DIHEDRAL_CONSTRAINT, {"Constraint ", PropertyPage::Constraint}},
    {QV_CURVE, {"Curve ", PropertyPage::Curve}},
    {QV_DYNAMIC_DISTANCE, {"Constraint ", PropertyPage::Constraint}},
    {QV_DYNAMIC_ANGLE, {"Constraint ", PropertyPage::Constraint}},
    {QV_DYNAMIC_DIHEDRAL, {"Constraint ", PropertyPage::Constraint}},
    {QV_PLOT, {"Plot ", PropertyPage::Plot}},
    {QV_PLANE, {"Plane ", PropertyPage::Blank}},
    {QV_TRANSITION, {"Reaction ", PropertyPage::Blank}},
    {QV_CFDGROUP, {"CFD ", PropertyPage::CFD}},
    {kRingClass, {"Ring ", PropertyPage::Blank}},
    {QV_PEPTIDE, {"Peptide ", PropertyPage::Peptide}},
    {QV_NOE, {"NOE Constraint ", PropertyPage::Constraint}},
    {QV_REGRESSION, {"Regression ", PropertyPage::Regression}},
    {QV_CYCLE, {"Cycle ", PropertyPage::Blank}},
    {QV_HBOND, {"Hydrogen Bond ", PropertyPage::Blank}},
    {QV_NUCLEOTIDE, {"Nucleotide ", PropertyPage::Nucleotide}},
    {QV_SUPERCENTER, {"Substituent ", PropertyPage::Super}},
    {QV_CFD, {"CFD ", PropertyPage::CFD}},
    {QV_HET, {"Ligand ", PropertyPage::Het}},
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Moves both ends inwards past blanks: " C1 \n" ends with first at 1 and last at 3, which gives
// "C1". A text of blanks alone gives an empty string, since last stops at first.
std::string TrimLabel(const std::string& text)
{
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Searches from the start after each replacement. The loop ends only because each pass shortens
// the text, so from must be longer than one character.
void ReplaceAll(std::string& text, const std::string& from, char to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from))
        text.replace(at, from.size(), 1, to);
}

// "\262" and "\263" (a backslash and three octal digits) stand for the
// superscripts two and three, which a keyboard rarely offers.
std::string ReplaceSuperscriptEscapes(std::string label)
{
    // The search text is four typed characters, a backslash and three digits, and not one escaped
    // byte. Octal 262 is 2*64 + 6*8 + 2 = 178, or 0xB2, which is the superscript two in Latin-1.
    ReplaceAll(label, "\\262", '\xB2');
    ReplaceAll(label, "\\263", '\xB3');
    return label;
}

} // namespace

CPropertyClassRow PropertyClassRow(uint64_t classWord)
{
    for (const CClassEntry& entry : kClassTable)
        if (entry.m_class == classWord)
            return entry.m_row;
    // A class that is not listed gets a default row, so callers need no test for a missing entry.
    return {};
}

CPropertyPanel::CPropertyPanel(QWidget* pMainWindow) : QDockWidget(tr("Properties"), pMainWindow)
{
    setObjectName("PropertyPanel");
    // Must come first: BuildLayout adds the pages to the stack and selects the blank one.
    BuildPages();
    BuildLayout();
}

void CPropertyPanel::BuildPages()
{
    using P = PropertyPage;
    // A page's slot is its enumerator's value, so the order of the calls below does not affect
    // which page is found.
    auto set = [this](P page, QWidget* pWidget) { m_pages[static_cast<size_t>(page)] = pWidget; };
    // Made without a parent, in this order; the stack takes them below.
    set(P::Atom, new CPropertyAtomLevel());
    set(P::Bond, new CPropertyBondLevel());
    set(P::CFD, new CPropertyCFDLevel());
    set(P::Constraint, new CPropertyConstraintLevel());
    set(P::Curve, new CPropertyCurveLevel());
    set(P::Style, new CPropertyEntityLevel());
    set(P::Het, new CPropertyHetLevel());
    set(P::MoleculeUtilities, new CPropertyMoleculeExtendedLevel());
    set(P::Molecule, new CPropertyMoleculeLevel());
    set(P::Nucleotide, new CPropertyNucleotideLevel());
    set(P::Peptide, new CPropertyPeptideLevel());
    set(P::Plot, new CPropertyPlotLevel());
    set(P::Regression, new CPropertyRegressionLevel());
    set(P::Super, new CPropertySuperLevel());
    set(P::Surface, new CPropertySurfaceLevel());
    set(P::Blank, new QLabel(QString()));
}

void CPropertyPanel::BuildLayout()
{
    m_pPreview = new QWidget(this);
    m_pPreview->setObjectName("PropertyPages");
    m_pPageStack = new QStackedWidget(m_pPreview);
    // Adding a page to the stack also makes it the stack's child, so the pages are deleted with
    // the panel.
    for (QWidget* pPage : m_pages)
        m_pPageStack->addWidget(pPage);
    m_pPageStack->setCurrentWidget(Page(PropertyPage::Blank));

    m_pLabelCaption = new QLabel(tr("Label:"), m_pPreview);
    m_pLabelEditor = new QLineEdit(m_pPreview);
    m_pLabelEditor->setObjectName("LabelEditor");
    m_pLabelEditor->setMinimumWidth(kLabelEditorMinimumWidth);
    // Both icons are kept as members so that SetExtendIcon can compare their cache keys with that
    // of the icon on display.
    m_upIcon = QIcon(kUpIcon);
    m_downIcon = QIcon(kDownIcon);
    m_pExtendAction = new QAction(m_downIcon, QString(), this);
    m_pExtendButton = new QToolButton(m_pPreview);
    m_pExtendButton->setDefaultAction(m_pExtendAction);
    m_pExtendButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pExtendButton->setFixedSize(kExtendButtonSize, kExtendButtonSize);

    auto* pLabelRow = new QHBoxLayout();
    pLabelRow->addWidget(m_pLabelCaption);
    pLabelRow->addSpacing(4);
    pLabelRow->addWidget(m_pLabelEditor);
    pLabelRow->addSpacing(10);
    pLabelRow->addWidget(m_pExtendButton);
    auto* pLayout = new QVBoxLayout(m_pPreview);
    pLayout->setContentsMargins(4, 4, 4, 4);
    pLayout->setSpacing(0);
    pLayout->addWidget(m_pPageStack);
    pLayout->addSpacing(6);
    pLayout->addLayout(pLabelRow);
    setWidget(m_pPreview);

    connect(m_pLabelEditor, &QLineEdit::editingFinished, this,
            &CPropertyPanel::labelEditingFinished);
    connect(m_pExtendButton, &QToolButton::triggered, this, &CPropertyPanel::triggeredExtend);
}

void CPropertyPanel::UpdatePropertyPanel()
{
    // A hidden panel does no work; showEvent calls this again, so the panel is current when it
    // appears.
    if (!isVisible())
        return;
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr) {
        ShowNoDocument();
        return;
    }
    CMolecule* pFocus = pDocument->GetFocus();
    // A document without a focus molecule leaves page, label and title as they were, unlike a
    // missing document.
    if (pFocus == nullptr)
        return;
    const CEntity* pPicked = pFocus->LastPicked();
    // A different last pick starts on its own page again. The old pointer is only compared and
    // never followed, so it does not matter here whether that entity still exists.
    if (pPicked != m_pShownLast)
        m_extended = false;
    m_pShownLast = pPicked;
    // Several picks are always shown on the style page.
    if (pFocus->NumberOfPicks() >= 2)
        m_extended = true;
    // With nothing picked the page describes the focus molecule as a whole.
    QWidget* pPage =
        pPicked != nullptr ? EntityPage(*pDocument, *pPicked) : MoleculePage(*pDocument);
    // The stack would search its pages for the one it already shows.
    if (m_pPageStack->currentWidget() != pPage)
        m_pPageStack->setCurrentWidget(pPage);
    SetExtendIcon();
    // Undoes the disabling in ShowNoDocument once there is a molecule again.
    m_pExtendAction->setEnabled(true);
}

QWidget* CPropertyPanel::EntityPage(const CQuorDoc& document, const CEntity& entity)
{
    UpdateLabel(document, entity);
    SetPanelTitle(entity);
    const PropertyPage page =
        m_extended ? PropertyPage::Style : PropertyClassRow(entity.GetClass()).m_page;
    // The page may refresh the main window, and so this panel, again: the
    // entity is not used after this call.
    return UpdatedPage(page);
}

QWidget* CPropertyPanel::MoleculePage(const CQuorDoc& document)
{
    // The focus molecule is used without a test: the caller has already returned if there is none.
    // With no entity picked, the editor shows the molecule's path.
    SetLabelText(QString::fromLatin1(document.GetFocus()->GetPath().c_str()), !document.IsLocked());
    const PropertyPage page = m_extended ? PropertyPage::MoleculeUtilities : PropertyPage::Molecule;
    setWindowTitle(m_extended ? tr("Molecule Utilities") : tr("Molecule Properties"));
    return UpdatedPage(page);
}

QWidget* CPropertyPanel::UpdatedPage(PropertyPage page)
{
    // The blank page has nothing to refresh.
    if (auto* pLevel = dynamic_cast<CPropertyLevel*>(Page(page)))
        pLevel->Update();
    return Page(page);
}

void CPropertyPanel::ShowNoDocument()
{
    SetLabelText(QString(), false);
    setWindowTitle(tr("Object Properties"));
    m_pPageStack->setCurrentWidget(Page(PropertyPage::Blank));
    m_pExtendAction->setEnabled(false);
    m_extended = false;
    // Reads m_extended, so it has to follow the reset above.
    SetExtendIcon();
    // Forgets the last pick, so that the first pick in the next document counts as a new one.
    m_pShownLast = nullptr;
}

void CPropertyPanel::SetPanelTitle(const CEntity& entity)
{
    // A bond gives "Bond Properties", or "Bond Style" while the style page is chosen.
    const std::string title = std::string(PropertyClassRow(entity.GetClass()).m_titlePrefix) +
                              (m_extended ? "Style" : "Properties");
    setWindowTitle(QString::fromLatin1(title.c_str()));
}

void CPropertyPanel::UpdateLabel(const CQuorDoc& document, const CEntity& entity)
{
    // In a locked document the name is shown but the editor is disabled.
    SetLabelText(QString::fromLatin1(entity.m_name.c_str()), !document.IsLocked());
}

// Takes the stored text as the truth: unfinished typing that differs from it is replaced by a
// refresh.
void CPropertyPanel::SetLabelText(const QString& text, bool editable)
{
    // Only typing sets the editor's modified mark.  An unchanged text is not
    // set again: that would also reset the editor's undo history and cursor.
    if (m_pLabelEditor->text() != text)
        m_pLabelEditor->setText(text);
    // Marks the shown text as not edited, so that labelEditingFinished does not rename anything
    // when the field is merely left.
    m_pLabelEditor->setModified(false);
    m_pLabelEditor->setEnabled(editable);
    m_pLabelCaption->setEnabled(editable);
}

void CPropertyPanel::SetExtendIcon()
{
    // A new icon would make the button redraw on every refresh.
    const QIcon& wanted = m_extended ? m_upIcon : m_downIcon;
    // Copies of a QIcon share its cache key, so equal keys mean that the wanted icon is already
    // set.
    if (m_pExtendAction->icon().cacheKey() != wanted.cacheKey())
        m_pExtendAction->setIcon(wanted);
}

void CPropertyPanel::triggeredExtend(QAction*)
{
    // The refresh has the last word: with two or more picks it sets the flag again, so the style
    // page stays.
    m_extended = !m_extended;
    UpdatePropertyPanel();
}

void CPropertyPanel::labelEditingFinished()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // Leaving the field also ends the editing; without typed changes there is nothing to rename.
    if (pDocument == nullptr || !m_pLabelEditor->isModified())
        return;
    // Return and then leaving the field end the same edit once.
    m_pLabelEditor->setModified(false);
    std::string label = TrimLabel(m_pLabelEditor->text().toLatin1().toStdString());
    // An empty label is not accepted, and the refresh puts the stored text back into the editor.
    if (label.empty()) {
        QApplication::beep();
        UpdatePropertyPanel();
        return;
    }
    // Must precede the backslash test below: "\262" is converted and passes, while "a\b" still
    // holds a backslash and is refused.
    label = ReplaceSuperscriptEscapes(label);
    if (label.find('\\') != std::string::npos) {
        CMsgBox box;
        box.ShowMessage(kMsgFailure, kBackslashMessage, std::string(), 0);
        UpdatePropertyPanel();
        return;
    }
    // A refused name is put back by the refresh that follows.
    (void)pDocument->RenamePicked(label);
    pDocument->UpdateMainWindow();
    pDocument->UpdateViews(false);
}

void CPropertyPanel::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    // Catches up on changes made while the panel was hidden, before shown() tells others that it
    // is visible.
    UpdatePropertyPanel();
    emit shown();
}

void CPropertyPanel::hideEvent(QHideEvent* pEvent)
{
    QDockWidget::hideEvent(pEvent);
    emit hidden();
}

QWidget* CPropertyPanel::Preview() const
{
    // The unchecked cast relies on BuildPages putting a CPropertySuperLevel into this slot;
    // another type there would need a change here. The result is that page's preview, not the
    // member m_pPreview, which holds the whole panel.
    return static_cast<CPropertySuperLevel*>(Page(PropertyPage::Super))->Preview();
}
