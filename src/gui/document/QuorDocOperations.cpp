// Operations that reach every molecule of the document or only the focus
// molecule, as one of the document's switches says, and the document-level
// requests of the mode bar, the 3-D view and the panels.
#include "gui/document/QuorDoc.h"

#include "core/molecule/Alignment.h"
#include "core/molecule/Molecule.h"
#include "core/storage/StringHelpers.h"
#include "core/model/StatusMessage.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/AlignProgressDialog.h"
#include "gui/document/QuorSession.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t kMsgInformation = 32;
// SetModelStyle clears these low-word bits before it adds the new ones: bits 0 to 5, bit 22 and
// bits 24 to 27. The high word is left out of the clearing.
constexpr uint32_t kSetModelMaskLo = 0x0F40003F;
constexpr uint32_t kGraphicsDisplayChanged = 0x20;

void ShowInformation(const std::string& text)
{
    CMsgBox box;
    box.ShowMessage(kMsgInformation, text, std::string(), 0);
}

// The format must hold exactly one integer conversion, since the count is the only argument passed
// on.
std::string FormatCount(const char* format, int count)
{
    std::string text;
    AppendFormat(text, format, count);
    return text;
}

// The molecule calls take a 64-bit word as two 32-bit halves; Low and High split a returned word
// for them.
uint32_t Low(uint64_t word)
{
    return static_cast<uint32_t>(word);
}

uint32_t High(uint64_t word)
{
    return static_cast<uint32_t>(word >> 32);
}

} // namespace

// A nonzero switch gives every molecule in document order, zero gives the focus molecule alone, or
// an empty list without a focus, so callers can loop without a null check. The pointers are
// borrowed from m_molecules and must not be kept after a molecule is removed.
std::vector<CMolecule*> CQuorDoc::Reached(int switchOn) const
{
    std::vector<CMolecule*> molecules;
    if (switchOn != 0) {
        for (const auto& pMolecule : m_molecules)
            molecules.push_back(pMolecule.get());
    } else if (m_pFocus != nullptr) {
        molecules.push_back(m_pFocus);
    }
    return molecules;
}

// The all-molecules format receives the count and then the number of molecules, the focus format
// only the count. The choice follows m_globalModel, so the caller must have totalled over
// Reached(m_globalModel). With the switch off and no focus nothing is shown.
void CQuorDoc::ShowCount(const char* allFormat, const char* focusFormat, int count,
                         const std::string& notes)
{
    std::string text;
    if (m_globalModel != 0)
        AppendFormat(text, allFormat, count, MoleculeCount());
    else if (m_pFocus != nullptr)
        AppendFormat(text, focusFormat, count);
    else
        return;
    // One trailing line break is cut, so notes of "a\nb\n" are appended as "\na\nb" and the box
    // does not end in an empty line.
    if (!notes.empty())
        text += "\n" + notes.substr(0, notes.size() - (notes.back() == '\n' ? 1 : 0));
    ShowInformation(text);
}

// ---- model words ----

uint64_t CQuorDoc::SetModelStyle(uint32_t lo, uint32_t hi)
{
    // The result is the word of the last molecule reached, and stays 0 when none is reached.
    uint64_t word = 0;
    // Clearing comes before adding; otherwise masked bits of the former style would remain beside
    // the new ones.
    for (CMolecule* pMolecule : Reached(m_globalModel)) {
        pMolecule->ClearModelBits(kSetModelMaskLo, 0);
        word = pMolecule->AddModelBits(lo, hi);
    }
    return word;
}

uint64_t CQuorDoc::ToggleModelOptions(uint32_t lo, uint32_t hi)
{
    if (m_pFocus == nullptr)
        return 0;
    if (m_globalModel == 0)
        return m_pFocus->ToggleModelBits(lo, hi);
    // Every molecule takes the inverse of the focus molecule's former state.
    const uint64_t wasSet = m_pFocus->TestModelBits(lo, hi);
    // With lo 0x6 and only 0x2 set in the focus molecule, wanted is 0x4: each molecule loses 0x6
    // and gains 0x4, whatever it had before. The former state is read ahead of the loop because
    // the loop can change the focus molecule too.
    const uint64_t wanted = ((static_cast<uint64_t>(hi) << 32) | lo) & ~wasSet;
    uint64_t word = 0;
    for (const auto& pMolecule : m_molecules) {
        pMolecule->ClearModelBits(lo, hi);
        word = pMolecule->AddModelBits(Low(wanted), High(wanted));
    }
    return word;
}

// Needs a focus molecule even when the switch reaches the whole document; without one nothing
// changes and 0 comes back. Otherwise the result is the last molecule's word.
uint64_t CQuorDoc::SetModelOptions(uint32_t lo, uint32_t hi)
{
    uint64_t word = 0;
    if (m_pFocus == nullptr)
        return word;
    for (CMolecule* pMolecule : Reached(m_globalModel))
        word = pMolecule->AddModelBits(lo, hi);
    return word;
}

uint64_t CQuorDoc::ClearModelOptions(uint32_t lo, uint32_t hi)
{
    uint64_t word = 0;
    if (m_pFocus == nullptr)
        return word;
    for (CMolecule* pMolecule : Reached(m_globalModel))
        word = pMolecule->ClearModelBits(lo, hi);
    return word;
}

// Only the translation is zeroed, and no view is redrawn here, so the caller has to ask for that.
void CQuorDoc::Center()
{
    for (CMolecule* pMolecule : Reached(m_globalModel))
        pMolecule->m_translation = {0.0, 0.0, 0.0};
}

// ---- structure operations ----

int CQuorDoc::RegisterCFDs()
{
    int total = 0;
    for (CMolecule* pMolecule : Reached(m_globalModel)) {
        // Reset for each molecule, so a count from the previous one can never be added twice.
        int found = 0;
        pMolecule->RegisterCFDs(&found);
        total += found;
    }
    return total;
}

// Molecules handled before a failure are not rolled back. If the third of five fails, the first
// two have already been processed, the last two are not tried, and no summary appears.
void CQuorDoc::RestoreDefaultFolds()
{
    int restored = 0;
    for (CMolecule* pMolecule : Reached(m_globalModel)) {
        // A new box for each molecule keeps the messages shown on failure to those of the molecule
        // that failed.
        CMsgBox messages;
        if (!pMolecule->SetDefaultFolds(nullptr, messages)) {
            // The first failure stops the run; its own messages say why.
            messages.Display();
            return;
        }
        ++restored;
    }
    if (m_globalModel != 0)
        ShowInformation(FormatCount("Restored %d molecules to default fold settings.", restored));
    else if (restored > 0)
        ShowInformation("Restored current molecule to default fold settings.");
}

void CQuorDoc::ReplaceCoordinates()
{
    for (CMolecule* pMolecule : Reached(m_globalModel))
        pMolecule->ReplaceCoordinates();
}

void CQuorDoc::RegisterPeptides()
{
    int total = 0;
    for (CMolecule* pMolecule : Reached(m_globalModel))
        total += pMolecule->RegisterPeptides();
    ShowCount("Registered %d new peptide(s) in %d molecules.", "Registered %d new peptide(s).",
              total);
}

void CQuorDoc::AddBonds()
{
    int total = 0;
    for (CMolecule* pMolecule : Reached(m_globalModel))
        total += pMolecule->ConnectByDistance();
    ShowCount("Added %d bond(s) to %d molecules.", "Added %d bond(s).", total);
}

void CQuorDoc::AddHydrogens()
{
    int total = 0;
    std::string notes;
    // Each molecule writes its remarks into a fresh string; they are joined in document order and
    // shown below the total by ShowCount.
    for (CMolecule* pMolecule : Reached(m_globalModel)) {
        std::string note;
        total += pMolecule->GrowHydrogens(false, &note);
        notes += note;
    }
    ShowCount("Added %d hydrogen(s) to %d molecules.", "Added %d hydrogen(s).", total, notes);
}

void CQuorDoc::ResetEntityModels(uint32_t lo, uint32_t hi)
{
    for (CMolecule* pMolecule : Reached(m_globalModel))
        pMolecule->ResetEntityModels(lo, hi);
}

void CQuorDoc::ResetColors(uint32_t color)
{
    for (CMolecule* pMolecule : Reached(m_globalModel))
        pMolecule->SetAllColors(color);
}

// This one follows m_globalCalc, not the model switch, and refreshes the main window even if no
// molecule was reached.
void CQuorDoc::SetCalculations(const CCalculations& settings, uint32_t lo, uint32_t hi)
{
    for (CMolecule* pMolecule : Reached(m_globalCalc))
        pMolecule->SetCalculations(settings, lo, hi);
    UpdateMainWindow();
}

// ---- surfaces ----

void CQuorDoc::SetPropertyRange(const std::string& name, const float* pMin, const float* pMax)
{
    // With the switch off or fewer than two molecules there is no range to share, so only the
    // focus molecule is set.
    if (m_globalSurf == 0 || MoleculeCount() < 2) {
        if (m_pFocus != nullptr) {
            m_pFocus->m_graphics.SetPropertyRange(name, pMin, pMax);
            m_pFocus->m_graphics.SetModified(kGraphicsDisplayChanged, 0);
        }
        UpdateMainWindow();
        return;
    }
    for (const auto& pMolecule : m_molecules) {
        pMolecule->m_graphics.SetPropertyRange(name, pMin, pMax);
        pMolecule->m_graphics.SetModified(kGraphicsDisplayChanged, 0);
    }
    // Two null pointers ask for a reset. Each molecule has just been given that reset above, and
    // the resulting ranges are now joined into one; a call with either limit given stops at the
    // individual settings.
    if (pMin == nullptr && pMax == nullptr) {
        // The limits start reversed, so any real range replaces both, and unchanged limits mean
        // that no range was found. Ranges of -0.2 to 0.1 and -0.05 to 0.3 join to -0.2 to 0.3.
        const float start = std::numeric_limits<float>::max();
        float low = start;
        float high = -start;
        for (const auto& pMolecule : m_molecules) {
            float molLow = 0.0f;
            float molHigh = 0.0f;
            if (!pMolecule->m_graphics.GetPropertyRange(name, &molLow, &molHigh))
                continue;
            low = std::min(low, molLow);
            high = std::max(high, molHigh);
        }
        // No molecule has the surface: nothing to share.  The shared range
        // comes from a reset, so it stays released like the ranges it joins.
        if (low != start || high != -start)
            for (const auto& pMolecule : m_molecules) {
                pMolecule->m_graphics.SetPropertyRange(name, &low, &high);
                // DisplaySurface reads this flag and skips sharing when it is set, so it has to be
                // off for later displays to join the ranges again. A molecule without the surface
                // is passed over.
                if (CSurface* pSurface = pMolecule->m_graphics.Find(name))
                    pSurface->m_userRangeSet = false;
            }
    }
    UpdateMainWindow();
}

// The index counts in the focus molecule's own list. An index out of range changes no surface, yet
// the picks are still cleared, the window and views refreshed, and true returned.
bool CQuorDoc::DisplaySurface(int index, bool on)
{
    CMsgBox messages;
    UnpickAll();
    CMolecule* pFocus = m_pFocus;
    const bool valid =
        pFocus != nullptr && index >= 0 && static_cast<size_t>(index) < pFocus->m_graphics.Count();
    if (valid && m_globalSurf != 0) {
        const CSurface* pSurface = pFocus->m_graphics.SurfaceAt(static_cast<size_t>(index));
        // Other molecules may hold the same surface at another index, so they are addressed by
        // name. Name and flag are copied before the loop, so nothing after it depends on pSurface
        // still being valid.
        const std::string name = pSurface->m_name;
        const bool fixed = pSurface->m_userRangeSet;
        for (const auto& pMolecule : m_molecules) {
            pMolecule->DisplayGraphic(name, on);
            messages.Display();
        }
        // A range the user fixed is left alone; otherwise the null limits make SetPropertyRange
        // compute a common one, now that the display has changed.
        if (!fixed)
            SetPropertyRange(name, nullptr, nullptr);
    } else if (valid) {
        pFocus->DisplayGraphicAt(static_cast<size_t>(index), on);
        messages.Display();
    }
    UpdateMainWindow();
    UpdateViews(false);
    return true;
}

// Requires a focus molecule even if m_globalSurf reaches them all, and leaves refreshing to the
// caller.
void CQuorDoc::DeleteSurface(const std::string& name)
{
    if (m_pFocus == nullptr)
        return;
    for (CMolecule* pMolecule : Reached(m_globalSurf))
        pMolecule->m_graphics.Remove(name);
}

// Runs the setter at once on the graphics of each molecule reached, so the callers' lambdas may
// capture their arguments by reference. False means only that there is no focus molecule, and the
// callers then skip their refresh; true does not say that a surface of that name exists.
bool CQuorDoc::ApplyToSurfaces(const std::function<void(CGraphics&)>& setter)
{
    if (m_pFocus == nullptr)
        return false;
    for (CMolecule* pMolecule : Reached(m_globalSurf))
        setter(pMolecule->m_graphics);
    return true;
}

void CQuorDoc::SetSliceShape(const std::string& name, int shape)
{
    if (ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetShape(name, shape); }))
        UpdateMainWindow();
}

void CQuorDoc::SetContourCount(const std::string& name, int count)
{
    if (!ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetContours(name, count); }))
        return;
    UpdateMainWindow();
    UpdateViews(false);
}

void CQuorDoc::SetAccessibleArea(const std::string& name, bool on)
{
    if (!ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetShowAccessible(name, on); }))
        return;
    UpdateMainWindow();
    UpdateViews(false);
}

void CQuorDoc::SetIsoValue(const std::string& name, double value)
{
    if (!ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetIsoValue(name, value); }))
        return;
    UpdateMainWindow();
    UpdateViews(false);
}

void CQuorDoc::SwapPhase(const std::string& name)
{
    if (ApplyToSurfaces([&](CGraphics& graphics) { graphics.SwapPhase(name); }))
        UpdateMainWindow();
}

void CQuorDoc::SetSliceFrame(const std::string& name, int on)
{
    if (ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetShowFrame(name, on); }))
        UpdateMainWindow();
}

void CQuorDoc::SetSliceGrid(const std::string& name, int on)
{
    if (ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetShowGrid(name, on); }))
        UpdateMainWindow();
}

void CQuorDoc::SetPropertyShown(const std::string& name, int on)
{
    if (ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetProperty(name, on); }))
        UpdateMainWindow();
}

void CQuorDoc::SetSurfaceStyle(const std::string& name, int style)
{
    if (ApplyToSurfaces([&](CGraphics& graphics) { graphics.SetStyle(name, style); }))
        UpdateMainWindow();
}

// ---- view ----

bool CQuorDoc::SetViewMatrices(const double m[16])
{
    // Takes the result of the last molecule reached, so an earlier failure does not show; false
    // also when there is none.
    bool result = false;
    for (CMolecule* pMolecule : Reached(m_coupled))
        result = pMolecule->SetViewMatrix(m);
    return result;
}

// ---- requests of the mode bar and the panels ----

CMolecule* CQuorDoc::FindMolecule(const std::string& name) const
{
    // Case is ignored by comparing upper-case forms. The first match in document order wins, and
    // the pointer stays owned by the document.
    const std::string upper = ToUpper(name);
    for (const auto& pMolecule : m_molecules)
        if (ToUpper(pMolecule->GetPath()) == upper)
            return pMolecule.get();
    return nullptr;
}

void CQuorDoc::ToggleConstraint(double value, uint32_t lo, uint32_t hi)
{
    if (m_pFocus == nullptr)
        return;
    m_pFocus->ToggleConstraint(value, lo, hi);
    UpdateMainWindow();
    UpdateViews(false);
}

void CQuorDoc::ApplyBarValue(const CStatusMessage& status)
{
    if (m_pFocus == nullptr)
        return;
    CMsgBox messages;
    // Only a nonzero result reports a change, handing the molecule's modified word back to it in
    // halves. Messages are shown either way.
    if (m_pFocus->ApplyEnteredValue(status, messages) != 0) {
        const uint64_t modified = m_pFocus->GetModified();
        m_pFocus->Changed(Low(modified), High(modified));
    }
    messages.Display();
    UpdateMainWindow();
    UpdateViews(false);
}

void CQuorDoc::AlignMolecules()
{
    CMsgBox messages;
    if (!CAlignment::IsAvailable(messages)) {
        messages.Display();
        return;
    }
    if (m_pFocus == nullptr)
        return;
    // The coupling stays on after the dialog, even if nothing was aligned, so later view matrices
    // reach every molecule through SetViewMatrices.
    m_coupled = 1;
    int aligned = 0;
    {
        // The inner block destroys the dialog before the result box opens; the count must be taken
        // out first.
        CAlignProgressDialog dialog(*this, CQuorSession::MainWindow());
        RunModal(dialog);
        aligned = dialog.AlignedCount();
    }
    const std::string name = m_pFocus->GetPath();
    // The path is appended after formatting, so a percent sign in it is not read as a conversion.
    if (aligned >= 1)
        ShowInformation(FormatCount("%d molecules aligned to ", aligned) + name);
    else
        ShowInformation("No molecules aligned to " + name);
    UpdateMainWindow();
    UpdateViews(false);
}
