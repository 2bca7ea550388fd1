/*
 * Keeps a document's ordered molecules, the one in focus and the window's view of them in step.
 * m_molecules owns the molecules, m_pFocus merely points at one, and m_names is told as they come,
 * go or are renamed. Imports build their molecule outside the list and append it only after a
 * successful read. Changes of focus pass through SetFocusMolecule, except on deletion, and the
 * refresh methods leave the main window alone while another document is current, unless a title
 * update is forced.
 */
#include "gui/document/QuorDoc.h"

#include "core/calcsettings/Calculations.h"
#include "core/compute/MinLibrary.h"
#include "core/fileio/ImportFile.h"
#include "core/molecule/Molecule.h"
#include "core/records/Card.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Preferences.h"
#include "core/storage/Quote.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/TextConversion.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorSession.h"
#include "platform/Assert.h"

#include <algorithm>

namespace {

constexpr uint32_t kDocumentRecord = 0xBD000140;
constexpr uint32_t kCalculationsChanged = 0x20000;

} // namespace

CQuorDoc::CQuorDoc() = default;

CQuorDoc::~CQuorDoc()
{
    // The windows let go of the document before its storage closes.
    m_views.DocumentClosed();
    m_listHandle.Detach();
    m_documentHandle.Close();
    for (const auto& pMolecule : m_molecules)
        pMolecule->ReleaseStorage();
}

CMolecule* CQuorDoc::GetMolecule(int index) const
{
    if (index < 0 || index >= MoleculeCount())
        return nullptr;
    return m_molecules[static_cast<size_t>(index)].get();
}

// Searches by address, so no stored index can go stale after an insertion or a reorder. Without a
// focus nothing matches and the answer is -1.
int CQuorDoc::FocusIndex() const
{
    for (int i = 0; i < MoleculeCount(); ++i)
        if (m_molecules[static_cast<size_t>(i)].get() == m_pFocus)
            return i;
    return -1;
}

void CQuorDoc::SetFocusMolecule(CMolecule* pMolecule, bool update)
{
    // The old focus molecule is used here, so it must still exist; DeleteMolecule therefore sets
    // m_pFocus itself. Setting the same molecule again keeps its mode.
    if (m_pFocus != nullptr && m_pFocus != pMolecule)
        m_pFocus->SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    m_pFocus = pMolecule;
    if (update) {
        UpdateWindowTitle(false);
        UpdateMainWindow();
    }
    UpdateViews(false);
}

void CQuorDoc::SetFocusIndex(int index)
{
    // An index out of range gives null and so clears the focus.
    SetFocusMolecule(GetMolecule(index), true);
}

void CQuorDoc::StepFocus(int delta)
{
    const int index = FocusIndex();
    // At either end the focus stays where it is; it does not wrap round.
    if (index >= 0 && GetMolecule(index + delta) != nullptr)
        SetFocusMolecule(GetMolecule(index + delta), true);
}

void CQuorDoc::AnimateStep()
{
    if (m_pFocus == nullptr)
        return;
    // With three molecules, focus 2 and step 1, next is 3: the step turns to -1 and next goes back
    // to 2, so the end molecule is held for one tick and the following tick goes to 1.
    int next = FocusIndex() + m_animateStep;
    if (next < 0) {
        m_animateStep = 1;
        next = 0;
    } else if (next >= MoleculeCount()) {
        m_animateStep = -1;
        next = MoleculeCount() - 1;
    }
    SetFocusIndex(next);
}

CMolecule* CQuorDoc::NewMolecule(int index, const std::string& name, bool makeFocus)
{
    auto pMolecule = std::make_unique<CMolecule>(UniqueMoleculeName(name), NewEntryName());
    CMolecule* pNew = pMolecule.get();
    if (pNew == nullptr)
        FailAssertion("QuorDoc", __LINE__, "pMolecule != NULL");
    // Under the global switch the first molecule's settings stand for the whole document, so a new
    // one takes them over before it joins the list.
    if (!m_molecules.empty() && m_globalCalc != 0) {
        CCalculations settings;
        m_molecules.front()->GetCalculations(settings);
        pNew->SetCalculations(settings, kCalculationsChanged, 0);
    }
    if (index < 0 || index >= MoleculeCount())
        m_molecules.push_back(std::move(pMolecule));
    else
        m_molecules.insert(m_molecules.begin() + index, std::move(pMolecule));
    m_names.Remember(*pNew);
    // Without update the title and main window are left to the caller; only the registered views
    // are refreshed.
    if (makeFocus)
        SetFocusMolecule(pNew, false);
    return pNew;
}

// The pointer must not be null, and the name should be settled beforehand: nothing here makes it
// unique. Focus and the changed flag are left to the caller.
CMolecule* CQuorDoc::AppendMolecule(std::unique_ptr<CMolecule> pMolecule)
{
    CMolecule* pNew = pMolecule.get();
    m_molecules.push_back(std::move(pMolecule));
    m_names.Remember(*pNew);
    return pNew;
}

void CQuorDoc::SetMoleculeAt(int index, CMolecule* pMolecule)
{
    if (index < 0 || index >= MoleculeCount())
        return;
    // A reorder front to back finds each molecule at the index or after it.
    const auto holds = [pMolecule](const auto& pOwned) { return pOwned.get() == pMolecule; };
    const auto place = m_molecules.begin() + index;
    auto found = std::find_if(place, m_molecules.end(), holds);
    if (found == m_molecules.end())
        found = std::find_if(m_molecules.begin(), place, holds);
    // The second search ends at place, so a molecule that is not in the document also leaves found
    // equal to place, and nothing is swapped.
    if (found != place && holds(*found))
        std::iter_swap(place, found);
}

bool CQuorDoc::ReorderMolecules(const std::vector<int>& order)
{
    const size_t count = m_molecules.size();
    if (order.size() != count)
        return false;
    // The whole order is checked before anything moves. Equal size, valid range and no repeats
    // together make it a permutation: {2, 0, 1} turns A, B, C into C, A, B, while {0, 0, 1} is
    // refused.
    std::vector<bool> taken(count, false);
    for (int from : order) {
        if (from < 0 || static_cast<size_t>(from) >= count || taken[static_cast<size_t>(from)])
            return false;
        taken[static_cast<size_t>(from)] = true;
    }
    std::vector<std::unique_ptr<CMolecule>> reordered;
    reordered.reserve(count);
    // Only the owning pointers move; the molecules keep their addresses, so m_pFocus stays valid.
    for (int from : order)
        reordered.push_back(std::move(m_molecules[static_cast<size_t>(from)]));
    m_molecules.swap(reordered);
    return true;
}

void CQuorDoc::DeleteMolecule(int index, bool ask)
{
    // Without a focus, -1 stays out of range and meets the assertion below.
    if (index == -1 && m_pFocus != nullptr)
        index = FocusIndex();
    if (index < 0 || index >= MoleculeCount())
        FailAssertion("QuorDoc", __LINE__, "index >= 0");
    CMolecule* pMolecule = GetMolecule(index);
    if (ask) {
        CMsgBox box;
        const std::string text = "Delete " + QuoteIfNeeded(pMolecule->GetPath()) + " ?";
        if (box.ShowMessage(kMsgOkCancel, text, __FILE__, __LINE__) != kMsgBoxOk)
            return;
    }
    // Both steps need the molecule alive, so they come before the erase; pMolecule dangles
    // afterwards.
    const bool wasFocus = pMolecule == m_pFocus;
    m_names.Forget(*pMolecule);
    m_molecules.erase(m_molecules.begin() + index);
    if (wasFocus) {
        // Set directly, because SetFocusMolecule would call SetMode on the molecule just
        // destroyed. Deleting any other molecule leaves the focus as it is.
        m_pFocus = m_molecules.empty() ? nullptr : m_molecules.front().get();
        if (m_pFocus == nullptr)
            if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
                pWindow->ViewTriggered();
    }
    UpdateWindowTitle(false);
    UpdateMainWindow();
    m_changed = true;
}

bool CQuorDoc::ImportMolecule(const std::string& path)
{
    auto pMolecule = std::make_unique<CMolecule>(UniqueMoleculeName(""), NewEntryName());
    std::string title;
    CMsgBox messages;
    // On failure the local pointer destroys the half-read molecule, and the document has not
    // changed.
    if (ImportMoleculeFile(*pMolecule, path, title, messages) != 1) {
        messages.Display();
        return false;
    }
    // The file's title is only a wish: another molecule may have that name.
    pMolecule->SetPath(UniqueMoleculeName(title.empty() ? pMolecule->GetPath() : title));
    CMolecule* pNew = AppendMolecule(std::move(pMolecule));
    SetFocusMolecule(pNew, true);
    m_changed = true;
    // Forced, so the title changes even if the session's current document is another one.
    UpdateWindowTitle(true);
    return true;
}

bool CQuorDoc::ImportDataDirectory(const std::string& path)
{
    auto pMolecule =
        std::make_unique<CMolecule>(UniqueMoleculeName(GetPathBaseName(path)), NewEntryName());
    CMsgBox messages;
    // A directory that cannot be read keeps no empty molecule in the document.
    if (!pMolecule->ImportDirectory(path, messages)) {
        messages.Display();
        return false;
    }
    // Shown after success too, unlike in ImportMolecule, which shows its messages only on failure.
    messages.Display();
    CMolecule* pNew = AppendMolecule(std::move(pMolecule));
    SetFocusMolecule(pNew, true);
    m_changed = true;
    UpdateWindowTitle(true);
    return true;
}

void CQuorDoc::SortMolecules()
{
    if (m_molecules.size() < 2)
        return;
    // One molecule without an entry index cancels the whole sort, and the present order stays.
    for (const auto& pMolecule : m_molecules)
        if (pMolecule->m_entryIndex == -1)
            return;
    std::stable_sort(m_molecules.begin(), m_molecules.end(), [](const auto& a, const auto& b) {
        return a->m_entryIndex < b->m_entryIndex;
    });
}

CMolecule* CQuorDoc::FindMoleculeByEntry(const std::string& entryName) const
{
    for (const auto& pMolecule : m_molecules)
        if (pMolecule->m_name == entryName)
            return pMolecule.get();
    return nullptr;
}

bool CQuorDoc::SetFocusName(const std::string& name)
{
    if (name.empty() || m_pFocus == nullptr)
        return false;
    for (const auto& pMolecule : m_molecules) {
        // The focus molecule itself is passed over, so it can be given a name that counts as the
        // same as its present one.
        if (pMolecule.get() != m_pFocus && CMoleculeNames::SameName(pMolecule->GetPath(), name)) {
            CMsgBox box;
            box.ShowMessage(kMsgFailure,
                            "A molecule \"" + name + "\" already exists in this document.",
                            __FILE__, __LINE__);
            return false;
        }
    }
    m_pFocus->SetPath(name);
    // SetPath changes only the molecule, so the name records must be told separately.
    MoleculeNamesChanged();
    UpdateWindowTitle(false);
    UpdateMainWindow();
    return true;
}

uint64_t CQuorDoc::GetModified() const
{
    // The document's own bits are joined with those of each molecule, so one modified molecule
    // marks the document.
    uint64_t bits = m_modified;
    for (const auto& pMolecule : m_molecules)
        bits |= pMolecule->GetModified();
    return bits;
}

bool CQuorDoc::IsLocked() const
{
    // AnyActive is not asked about a particular document: an active minimiser run locks this one
    // whenever it has a focus molecule.
    return m_readOnly != 0 || m_workers.IsBusy() ||
           (m_pFocus != nullptr && CMinLibrary::AnyActive());
}

// Reads cards until the end record or until no further record can be read, and answers true in
// both cases. Other records are skipped; if the document record occurs twice, the later one wins.
bool CQuorDoc::ReadDocumentRecord(CStream& stream)
{
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&stream, id) || id == kRecordEnd)
            return true;
        if (id != kDocumentRecord)
            continue;
        int16_t values[5] = {};
        int count = 0;
        while (count < 5 && card.GetShort(values[count]))
            ++count;
        // A record with fewer than four values lets m_globalModel follow the first value,
        // m_coupled. From 1, 0, 1 the switches become 1, 0, 1, 1 and m_globalExtra 0: missing
        // values are zero, not the members' default of 1.
        if (count < 4)
            values[3] = values[0];
        m_coupled = values[0];
        m_globalSurf = values[1];
        m_globalCalc = values[2];
        m_globalModel = values[3];
        m_globalExtra = values[4];
    }
}

void CQuorDoc::UpdateViews(bool resetModels)
{
    m_views.Update(resetModels);
}

void CQuorDoc::UpdateMainWindow()
{
    UpdateMainWindowDisplayOnly();
    UpdateStereoLabels();
}

void CQuorDoc::UpdateMainWindowDisplayOnly()
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    CQuorDoc* pCurrent = CQuorSession::CurrentDocument();
    // While the session has no current document, any document may refresh the window.
    if (pWindow != nullptr && (pCurrent == nullptr || pCurrent == this)) {
        pWindow->UpdateMenus();
        pWindow->UpdateGL();
        pWindow->RefreshAnimateBar();
        pWindow->RefreshPropertyPanel();
        pWindow->RefreshSurfacesPanel();
        pWindow->RefreshSpectraPanel();
        pWindow->UpdateColorPanel(0);
        pWindow->RefreshSimilaritiesPanel();
    }
}

std::string CQuorDoc::WindowTitle() const
{
    std::string title = GetPreferences().m_productTitle + " - " + m_name;
    // With product title "P", document "a" and a read-only focus molecule "b" the result is "P -
    // a:b [Read-only]"; an empty molecule name drops the colon too.
    if (m_pFocus != nullptr && !m_pFocus->GetPath().empty())
        title += ":" + m_pFocus->GetPath();
    if (m_readOnly != 0)
        title += " [Read-only]";
    return title;
}

void CQuorDoc::UpdateWindowTitle(bool force)
{
    CQuorDoc* pCurrent = CQuorSession::CurrentDocument();
    if (!force && pCurrent != nullptr && pCurrent != this)
        return;
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
        pWindow->setWindowTitle(FromUtf8(WindowTitle()));
}

void CQuorDoc::UpdateStereoLabels()
{
    if (m_pFocus != nullptr)
        m_pFocus->AssignStereoLabels();
}
