/*
 * Offers the focus molecule's notes and a set of whole-document operations as buttons. Most slots
 * hand a small operation to OnCurrentDocument, which runs it and then refreshes the main window;
 * the notes have a path of their own that writes only a real change. Update brings the document's
 * state back into the widgets and enables them by its lock.
 */
#include "gui/properties/PropertyMoleculeExtendedLevel.h"

#include "core/model/ChangeBits.h"
#include "core/molecule/Molecule.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <string>

namespace {

// The style bits of every entity that "Reset Model" clears.
constexpr uint32_t kStyleBits = 0x0F40003F;
// The feature (CFD) display bit, in the high word of the display-model word.
constexpr uint32_t kCFDDisplayBitHigh = 0x400000;

// Runs the operation on the current document, if any, and then refreshes
// the main window (and so this page).
template <class TOperation> void OnCurrentDocument(TOperation operation)
{
    // The refresh follows even when the operation found nothing to do, and without a document
    // neither happens.
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        operation(*pDocument);
        pDocument->UpdateMainWindow();
    }
}

} // namespace

CPropertyMoleculeExtendedLevel::CPropertyMoleculeExtendedLevel()
{
    // The layout must exist before the first AddButton call, which places its button in it. The
    // notes row spans all five columns; the buttons stand in columns 0, 2 and 4.
    m_pLayout = new QGridLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    auto* pNotesRow = new QHBoxLayout();
    pNotesRow->addWidget(new QLabel(tr("Notes:"), this));
    m_pNotes = new QLineEdit(this);
    pNotesRow->addWidget(m_pNotes);
    m_pLayout->addLayout(pNotesRow, 0, 0, 1, 5);

    using C = CPropertyMoleculeExtendedLevel;
    m_pResetColors = AddButton(tr("Reset Colors"), 1, 0, &C::resetColorsClicked);
    m_pResetModel = AddButton(tr("Reset Model"), 2, 0, &C::resetModelClicked);
    m_pGrowHydrogens = AddButton(tr("Grow Hydrogens"), 3, 0, &C::growHydrogensClicked);
    m_pGrowBonds = AddButton(tr("Grow Bonds"), 4, 0, &C::growBondsClicked);
    m_pRegisterPeptides = AddButton(tr("Register Peptides"), 1, 2, &C::registerPeptidesClicked);
    m_pReplaceCoordinates =
        AddButton(tr("Replace Coordinates"), 2, 2, &C::replaceCoordinatesClicked);
    m_pRegisterCFDs = AddButton(tr("Register CFDs"), 3, 2, &C::registerCFDsClicked);
    m_pEnantiomer = AddButton(tr("Enantiomer"), 1, 4, &C::enantiomerClicked);
    m_pDefaultFolds = AddButton(tr("Default Folds"), 2, 4, &C::defaultFoldsClicked);
    m_pGlobalModel = new QCheckBox(tr("Global Model"), this);
    m_pGlobalModel->setLayoutDirection(Qt::RightToLeft);
    m_pLayout->addWidget(m_pGlobalModel, 4, 2, Qt::AlignLeft);

    // Columns 1 and 3 are empty spacers of fixed width; the spare width is shared by the button
    // columns in the ratio 10 to 14 to 10.
    for (int gap : {1, 3}) {
        m_pLayout->setColumnMinimumWidth(gap, 6);
        m_pLayout->setColumnStretch(gap, 0);
    }
    m_pLayout->setColumnStretch(0, 10);
    m_pLayout->setColumnStretch(2, 14);
    m_pLayout->setColumnStretch(4, 10);
    // Qt sends editingFinished both on Enter and on loss of focus, so the slot can run without any
    // new typing.
    connect(m_pNotes, &QLineEdit::editingFinished, this, &C::notesEditingFinished);
    connect(m_pGlobalModel, &QCheckBox::stateChanged, this, &C::globalModelsStateChanged);
}

// The button is owned by the page. The slot takes no argument, so the checked state that clicked
// carries is dropped.
QPushButton*
CPropertyMoleculeExtendedLevel::AddButton(const QString& text, int row, int column,
                                          void (CPropertyMoleculeExtendedLevel::*slot)())
{
    auto* pButton = new QPushButton(text, this);
    m_pLayout->addWidget(pButton, row, column);
    connect(pButton, &QPushButton::clicked, this, slot);
    return pButton;
}

void CPropertyMoleculeExtendedLevel::Update()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    // No document counts as locked, which disables the structure buttons without a separate case.
    const bool locked = pDocument == nullptr || pDocument->IsLocked();
    if (pFocus != nullptr) {
        // In Qt setText clears the modified flag and does not send editingFinished, so refilling
        // the notes is not taken for an edit and needs no signal blocker.
        m_pNotes->setText(QString::fromLatin1(pFocus->m_geometry.m_notes.c_str()));
        m_pNotes->setEnabled(!locked);
    } else {
        m_pNotes->clear();
        m_pNotes->setEnabled(false);
    }
    EnableStructureButtons(!locked);
    // Showing the switch is no click: the document is not written.
    const QSignalBlocker blocker(m_pGlobalModel);
    m_pGlobalModel->setCheckState(
        pDocument != nullptr && pDocument->m_globalModel != 0 ? Qt::Checked : Qt::Unchecked);
}

// The two reset buttons and the global switch are not in the list, so they stay enabled under a
// lock. A new button that changes structures belongs here.
void CPropertyMoleculeExtendedLevel::EnableStructureButtons(bool enabled)
{
    for (QPushButton* pButton :
         {m_pGrowHydrogens, m_pGrowBonds, m_pRegisterPeptides, m_pReplaceCoordinates,
          m_pRegisterCFDs, m_pEnantiomer, m_pDefaultFolds})
        pButton->setEnabled(enabled);
}

// Writes the notes only if the user typed something and the text differs from what is stored, so
// merely leaving the field neither marks the molecule nor refreshes the window.
void CPropertyMoleculeExtendedLevel::notesEditingFinished()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pFocus == nullptr || !m_pNotes->isModified())
        return;
    // Cleared before anything else, so a second signal for the same edit, such as Enter followed
    // by loss of focus, stops at the test above.
    m_pNotes->setModified(false);
    // Stored as Latin-1 bytes, the encoding Update reads them back with.
    const std::string notes = m_pNotes->text().toLatin1().toStdString();
    if (notes == pFocus->m_geometry.m_notes)
        return;
    pFocus->m_geometry.m_notes = notes;
    // Saved with the molecule's own stream; no result depends on it.
    pFocus->m_modified |= static_cast<uint32_t>(CHANGE_LABEL);
    pDocument->UpdateMainWindow();
}

void CPropertyMoleculeExtendedLevel::resetColorsClicked()
{
    OnCurrentDocument([](CQuorDoc& document) { document.ResetColors(0); });
}

void CPropertyMoleculeExtendedLevel::resetModelClicked()
{
    // Clears style bits of the entities, so that they no longer carry a model style of their own
    // from this mask.
    OnCurrentDocument([](CQuorDoc& document) { document.ResetEntityModels(kStyleBits, 0); });
}

void CPropertyMoleculeExtendedLevel::growHydrogensClicked()
{
    OnCurrentDocument([](CQuorDoc& document) { document.AddHydrogens(); });
}

void CPropertyMoleculeExtendedLevel::growBondsClicked()
{
    OnCurrentDocument([](CQuorDoc& document) { document.AddBonds(); });
}

void CPropertyMoleculeExtendedLevel::registerPeptidesClicked()
{
    OnCurrentDocument([](CQuorDoc& document) { document.RegisterPeptides(); });
}

void CPropertyMoleculeExtendedLevel::replaceCoordinatesClicked()
{
    OnCurrentDocument([](CQuorDoc& document) { document.ReplaceCoordinates(); });
}

void CPropertyMoleculeExtendedLevel::registerCFDsClicked()
{
    // The flag is passed as the second argument, the high word: 0x400000 is bit 22 there, and so
    // bit 54 of the whole display-model word.
    OnCurrentDocument([](CQuorDoc& document) {
        document.RegisterCFDs();
        // The features show even when none was found; the display bit is
        // set through the focus molecule, so without one it is skipped.
        if (document.GetFocus() != nullptr)
            document.SetModelOptions(0, kCFDDisplayBitHigh);
    });
}

// A partly checked state would leave the document as it is. The refresh that follows comes back to
// Update, whose signal blocker keeps the switch from calling this slot again.
void CPropertyMoleculeExtendedLevel::globalModelsStateChanged(int state)
{
    OnCurrentDocument([state](CQuorDoc& document) {
        if (state == Qt::Unchecked)
            document.m_globalModel = 0;
        else if (state == Qt::Checked)
            document.m_globalModel = 1;
    });
}

void CPropertyMoleculeExtendedLevel::enantiomerClicked()
{
    // The focus molecule alone, whatever the global model says.
    OnCurrentDocument([](CQuorDoc& document) {
        // Without a focus molecule nothing is reflected, but the window is still refreshed.
        if (CMolecule* pFocus = document.GetFocus())
            pFocus->Reflect();
    });
}

void CPropertyMoleculeExtendedLevel::defaultFoldsClicked()
{
    OnCurrentDocument([](CQuorDoc& document) { document.RestoreDefaultFolds(); });
}
