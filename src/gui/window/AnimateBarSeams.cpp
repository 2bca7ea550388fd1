/*
 * Carries the mode bar's reads and actions to the document, the main window and a message box,
 * keeping no state between calls. A refresh fills the status record here, and some of the bar's
 * slots later hand that record, or parts of it, back. Null checks rest with the callers, since the
 * functions take references.
 */
#include "gui/window/AnimateBarSeams.h"

#include "core/molecule/Molecule.h"
#include "core/model/StatusMessage.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/window/MainWindow.h"

void BarFillStatus(CQuorDoc& document, CStatusMessage& status)
{
    status.m_mode = document.GetMode();
    if (CMolecule* pFocus = document.GetFocus())
        pFocus->GetPrompt(status);
    // Comes after the prompt, so that nothing the prompt wrote can lift the read-only state.
    if (document.m_readOnly != 0) {
        status.m_readOnly = 1;
        status.m_lockDisabled = 1;
    }
}

void BarApplyValue(CQuorDoc& document, const CStatusMessage& status)
{
    document.ApplyBarValue(status);
}

void BarToggleConstraint(CQuorDoc& document, double value, uint64_t classWord)
{
    // The low half goes first: 0x0000000200000001 is passed as 1, then 2.
    document.ToggleConstraint(value, static_cast<uint32_t>(classWord),
                              static_cast<uint32_t>(classWord >> 32));
}

void BarSetSurfaceStyle(CQuorDoc& document, const std::string& name, int style)
{
    document.SetSurfaceStyle(name, style);
}

void BarAlignMolecules(CQuorDoc& document)
{
    document.AlignMolecules();
}

void BarPostColumn(CQuorDoc& document, const std::string& name, const std::string& formula)
{
    document.PostColumn(name, formula);
    document.UpdateViews(false);
}

void BarGenerateConformerList(CMainWindow& window)
{
    window.GenerateConformerList();
}

void BarGenerateTautomerList(CMainWindow& window)
{
    window.GenerateTautomerList();
}

void BarExtractLigandPharmacophores(CMainWindow& window)
{
    window.ExtractLigandPharmacophores();
}

bool BarConfirmGenerateList()
{
    CMsgBox box;
    return box.ShowMessage(kMsgOkCancel, "Generate a List?", "", 0) == kMsgBoxOk;
}
