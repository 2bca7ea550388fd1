// The mode bar's tool pages: surface styles, freezing, alignment, insertion,
// tautomers, similarity, reactions and ligands.
#include "gui/window/AnimateBar.h"

#include "core/builder/FragmentLibrary.h"
#include "core/calcsettings/Calculations.h"
#include "core/model/ChangeBits.h"
#include "core/model/Entity.h"
#include "core/model/Meta.h"
#include "core/model/Vibration.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "core/tools/TautomerEnumerator.h"
#include "gui/common/CalcParser.h"
#include "gui/databases/PharmaOptionsDialog.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/ProgramSettings.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/window/AnimateBarSeams.h"
#include "gui/window/MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <vector>

namespace {

// Every bit set. Unpick gets it for both of its words, so that no class is left out.
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
// Record types these pages serve. Slots compare them with m_status.m_type before acting, because
// the record dates from the last refresh and may belong to another tool.
constexpr int kSurfaceType = 5;
constexpr int kSliceType = 6;
constexpr int kAlignType = 10;
constexpr int kAddType = 9;
constexpr int kTautomerType = 14;
// Surface styles start at 1 (dots), slice styles at 3 (solid).
constexpr int kFirstSurfaceStyle = 1;
constexpr int kFirstSliceStyle = 3;
// The two bases exclude each other within an options word: ChooseBasis sets one bit and clears the
// other.
constexpr uint32_t kBasisStructure = 4;
constexpr uint32_t kBasisFeatures = 8;
constexpr uint32_t kAllFeatureKinds = 0xFFFFFFFFu;
constexpr uint32_t kCalculationsChanged = 0x20000;

CQuorDoc* Document()
{
    return CQuorSession::CurrentDocument();
}

// Null without a document or without a focus molecule. A non-null result therefore also proves
// that Document() is non-null, which the slots below rely on when they test only the focus.
CMolecule* FocusMolecule()
{
    CQuorDoc* pDocument = Document();
    return pDocument != nullptr ? pDocument->GetFocus() : nullptr;
}

void StorePreferences()
{
    (void)SaveProgramPreferences();
}

} // namespace

// ---- Graphics page ----

void CAnimateBar::GraphicsUpdate()
{
    // Surfaces and slices share this page but not their list of styles, so the combo box is
    // refilled on each refresh before an entry is selected.
    const bool surface = m_status.m_type == kSurfaceType;
    QComboBox* pCombo = m_graphics.m_pCombo;
    pCombo->clear();
    if (surface)
        pCombo->addItems({tr("Dots"), tr("Mesh"), tr("Solid"), tr("Transparent")});
    else
        pCombo->addItems({tr("Solid"), tr("Transparent"), tr("Contours")});
    ShowPage(kGraphicsPage);
    SetLabelText(m_graphics.m_pLabel, FromRecord(m_status.m_info));
    // Turns a style number into a row: surface style 2 gives row 1 (Mesh), slice style 4 gives row
    // 1 (Transparent). GraphicsComboActivated adds the same offsets back, so the order of the
    // entries above must follow the style numbers.
    pCombo->setCurrentIndex(m_status.m_index - (surface ? kFirstSurfaceStyle : kFirstSliceStyle));
}

void CAnimateBar::GraphicsComboActivated(int index)
{
    CQuorDoc* pDocument = Document();
    CMolecule* pFocus = FocusMolecule();
    if (index < 0 || pFocus == nullptr || m_status.m_mode != MODE_VIEW)
        return;
    const CEntity* pPicked = pFocus->LastPicked();
    if (pPicked == nullptr)
        return;
    // The record's type and the class of the last picked entity must agree, as the pick may have
    // changed since the record was filled. The offset follows the type: row 2 is style 3 for a
    // surface but style 5 for a slice.
    if (m_status.m_type == kSurfaceType && pPicked->IsClass(QV_SURFACE))
        BarSetSurfaceStyle(*pDocument, pPicked->m_name, index + kFirstSurfaceStyle);
    else if (m_status.m_type == kSliceType && pPicked->IsClass(QV_SLICE))
        BarSetSurfaceStyle(*pDocument, pPicked->m_name, index + kFirstSliceStyle);
}

// ---- Freeze page ----

void CAnimateBar::Freeze(unsigned how)
{
    CQuorDoc* pDocument = Document();
    if (pDocument == nullptr)
        return;
    // Without a focus molecule nothing is frozen, but the window is still refreshed.
    if (CMolecule* pFocus = pDocument->GetFocus())
        pFocus->Freeze(how);
    pDocument->UpdateMainWindow();
}

void CAnimateBar::FreezeAllClicked()
{
    Freeze(kFreezeAll);
}

void CAnimateBar::FreezeHeavyClicked()
{
    Freeze(kFreezeHeavy);
}

void CAnimateBar::FreezeNoneClicked()
{
    Freeze(kUnfreezeAll);
}

// ---- Align and Similarity pages ----

void CAnimateBar::AlignUpdate()
{
    ShowPage(kAlignPage);
    SetLabelText(m_align.m_pLabel, FromRecord(m_status.m_info));
    if (m_align.m_pCombo->currentIndex() != m_status.m_index)
        m_align.m_pCombo->setCurrentIndex(m_status.m_index);
}

void CAnimateBar::AlignByClicked()
{
    CQuorDoc* pDocument = Document();
    if (m_status.m_type != kAlignType || pDocument == nullptr)
        return;
    BarAlignMolecules(*pDocument);
    pDocument->UpdateMainWindow();
}

// Shared by the Align and Similarity combo boxes. Row 0 chooses the structure basis and row 1 the
// feature basis; a higher row leaves the options as they are, yet still clears the picks and
// refreshes. The mode test rejects a choice made while the record belongs to another tool.
void CAnimateBar::ChooseBasis(int index, uint64_t mode, bool save)
{
    CQuorDoc* pDocument = Document();
    CMolecule* pFocus = FocusMolecule();
    if (index < 0 || pFocus == nullptr || m_status.m_mode != mode)
        return;
    CPreferences& preferences = GetPreferences();
    // A reference into the preferences, so the changes below take effect at once, whether or not
    // they are saved. A mode other than MODE_ALIGN selects the similarity word.
    uint32_t& word =
        mode == MODE_ALIGN ? preferences.m_alignOptions : preferences.m_similarityOptions;
    const uint32_t old = word;
    if (index == 0) {
        word = (word & ~kBasisFeatures) | kBasisStructure;
    } else if (index == 1) {
        // Only the two basis bits change: 5 becomes (5 & ~4) | 8 = 9, and row 0 turns 9 back into
        // 5.
        word = (word & ~kBasisStructure) | kBasisFeatures;
        int count = 0;
        (void)pFocus->CountCFDs(&count, kAllFeatureKinds, false);
        // Registers them only when the molecule has none of any kind, so that existing ones are
        // not registered again.
        if (count == 0) {
            int found = 0;
            (void)pFocus->RegisterCFDs(&found);
        }
    }
    // Choosing the basis already in force does not write the settings.
    if (save && word != old)
        StorePreferences();
    pFocus->Unpick(kAllClasses, kAllClasses);
    pDocument->UpdateMainWindow();
}

void CAnimateBar::AlignComboActivated(int index)
{
    ChooseBasis(index, MODE_ALIGN, true);
}

void CAnimateBar::SimilarityUpdate()
{
    ShowPage(kSimilarityPage);
    SetLabelText(m_similarity.m_pLabel, FromRecord(m_status.m_info));
    if (m_similarity.m_pCombo->currentIndex() != m_status.m_index)
        m_similarity.m_pCombo->setCurrentIndex(m_status.m_index);
}

void CAnimateBar::SimilarityComboActivated(int index)
{
    // The choice reaches the settings store with the next saving of the
    // preferences.
    ChooseBasis(index, MODE_SIMILARITY, false);
}

// ---- Add fragment page ----

void CAnimateBar::AddFragmentUpdate()
{
    ShowPage(kAddFragmentPage);
    // The flag lives in the fragment library and the action only mirrors it;
    // AddFragmentInsertTriggered copies the action's state back.
    m_addFragment.m_pInsert->setChecked(CFragmentLibrary::Instance().m_insert);
}

void CAnimateBar::AddFragmentInsertTriggered(QAction* /*pAction*/)
{
    if (m_status.m_type == kAddType)
        CFragmentLibrary::Instance().m_insert = m_addFragment.m_pInsert->isChecked();
}

// ---- Tautomer page ----

void CAnimateBar::TautomerUpdate()
{
    ShowPage(kTautomerPage);
    SetLabelText(m_tautomer.m_pLabel, FromRecord(m_status.m_info));
}

// Moves the focus molecule to the next or previous tautomer. The enumerator works directly on the
// molecule's geometry, so it must follow that geometry before its position is read.
void CAnimateBar::StepTautomer(bool forward)
{
    CQuorDoc* pDocument = Document();
    CMolecule* pFocus = FocusMolecule();
    if (pFocus == nullptr || m_status.m_type != kTautomerType)
        return;
    CTautomerEnumerator& enumerator = TautomerEnumerator();
    // Another focus molecule, or this one edited: its own tautomers.
    enumerator.Follow(pFocus->m_geometry);
    const uint64_t before = enumerator.Position();
    const uint64_t after =
        forward ? enumerator.Next(pFocus->m_geometry) : enumerator.Previous(pFocus->m_geometry);
    pFocus->UpdateView();
    // An unchanged position means that the step led nowhere, and the molecule is then not marked
    // as modified. The view is updated in both cases.
    if (after != before) {
        pFocus->m_modified |= static_cast<uint32_t>(CHANGE_STRUCTURE);
        // Read back after the structure bit is set, so that Changed also receives bits that were
        // already pending. The 64-bit word is passed as its low half, then its high half.
        const uint64_t modified = pFocus->GetModified();
        pFocus->Changed(static_cast<uint32_t>(modified), static_cast<uint32_t>(modified >> 32));
    }
    pDocument->UpdateMainWindow();
}

void CAnimateBar::TautomerStepBackwardClicked()
{
    StepTautomer(false);
}

void CAnimateBar::TautomerStepForwardClicked()
{
    StepTautomer(true);
}

void CAnimateBar::TautomerGenerateClicked()
{
    CMainWindow* pWindow = CMainWindow::Current();
    // Tested before the question, so that the user is not asked about a list that could not be
    // made.
    if (m_status.m_type != kTautomerType || pWindow == nullptr)
        return;
    if (BarConfirmGenerateList())
        BarGenerateTautomerList(*pWindow);
}

// ---- Reaction page ----

void CAnimateBar::ReactionUpdate()
{
    ShowPage(kReactionPage);
    m_reaction.m_pSearch->setEnabled(m_status.m_lockDisabled == 0);
    SetLabelText(m_reaction.m_pLabel, FromRecord(m_status.m_info));
}

void CAnimateBar::ReactionSearchClicked()
{
    CQuorDoc* pDocument = Document();
    CMolecule* pFocus = FocusMolecule();
    if (pFocus == nullptr)
        return;
    // Collects the messages of the search; they are displayed only after the calculation settings
    // have been stored.
    CMsgBox messages;
    pFocus->SearchTransitionState(messages);
    CCalcParser parser;
    pFocus->GetCalculations(parser);
    parser.ParseKeywords();
    // Set between parsing and building: the other settings come from the molecule's present
    // calculation, and the rebuilt keyword line has to carry the new task.
    parser.m_task = "TSOPT";
    parser.SetKeywordLine(parser.BuildKeywords());
    pFocus->SetCalculations(parser, kCalculationsChanged, 0);
    messages.Display();
    pDocument->UpdateMainWindow();
}

// ---- Pharma page ----

void CAnimateBar::PharmaUpdate()
{
    ShowPage(kPharmaPage);
    SetLabelText(m_pharma.m_pLabel, FromRecord(m_status.m_info));
}

void CAnimateBar::PharmaSelectAllClicked()
{
    CQuorDoc* pDocument = Document();
    CMolecule* pFocus = FocusMolecule();
    if (pFocus == nullptr)
        return;
    // Clears the earlier picks first, so that the selection ends up holding the ligands alone.
    pFocus->Unpick(kAllClasses, kAllClasses);
    std::vector<CEntity*> ligands;
    for (int i = 0; i < pFocus->NumberOfMetas(); ++i) {
        CMeta* pMeta = pFocus->GetMeta(i);
        // Of the molecule's metas, only those of class QV_HET count as ligands here.
        if (pMeta != nullptr && pMeta->IsClass(QV_HET))
            ligands.push_back(pMeta);
    }
    if (ligands.empty())
        return;
    (void)pFocus->SetPicks(ligands);
    pDocument->UpdateMainWindow();
}

void CAnimateBar::PharmaExtractClicked()
{
    CMainWindow* pWindow = CMainWindow::Current();
    CMolecule* pFocus = FocusMolecule();
    if (pWindow == nullptr || pFocus == nullptr)
        return;
    // The extraction works from picks, so an empty selection ends here with a message, before the
    // options dialog opens.
    if (pFocus->NumberOfPicks() == 0) {
        CMsgBox box;
        (void)box.ShowMessage(0, "No Ligands Selected.", "", 0);
        return;
    }
    // A reference into the preferences. The extraction is given no options of its own, so the
    // accepted choice must be written here before it starts.
    uint32_t& options = GetPreferences().m_pharmaOptions;
    CPharmaOptionsDialog dialog(options, pWindow);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    // Kept from before the overwrite, so that the preferences are saved only when the choice
    // differs.
    const uint32_t old = options;
    options = dialog.Options();
    BarExtractLigandPharmacophores(*pWindow);
    if (options != old)
        StorePreferences();
}
