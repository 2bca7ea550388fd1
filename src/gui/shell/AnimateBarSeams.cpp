/*
 * Small free functions that pass a request on to the document, its focus molecule or the main
 * window, so that the caller needs no knowledge of those classes. The ones that act on the focus
 * molecule return quietly when there is none, and after a change they refresh the main window.
 */
#include "gui/shell/AnimateBarSeams.h"

#include "core/model/Molecule.h"
#include "core/surfaces/Graphics.h"
#include "core/surfaces/Surface.h"
#include "core/tools/StatusMessage.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/MsgBox.h"
#include "gui/shell/QuorDoc.h"

void BarFillStatus(CQuorDoc& document, CStatusMessage& status)
{
    status.m_mode = document.GetMode();
    if (CMolecule* pFocus = document.GetFocus())
        pFocus->GetPrompt(status);
    // The read-only flags are set after GetPrompt has run, so whatever the molecule's prompt puts
    // in these two fields cannot override them.
    if (document.m_readOnly != 0) {
        status.m_flag1 = 1;
        status.m_ligandFlag = 1;
    }
}

void BarApplyValue(CQuorDoc& document, const CStatusMessage& status)
{
    CMolecule* pFocus = document.GetFocus();
    if (pFocus == nullptr)
        return;
    // The message box collects what the molecule reports while applying the value, and is
    // displayed before the views are redrawn.
    CMsgBox messages;
    (void)pFocus->ApplyEnteredValue(status, messages);
    messages.Display();
    document.UpdateMainWindow();
    document.UpdateViews(false);
}

void BarToggleConstraint(CQuorDoc& document, double value, uint64_t classWord)
{
    CMolecule* pFocus = document.GetFocus();
    if (pFocus == nullptr)
        return;
    // The 64-bit word carries two 32-bit values, the low half passed first: 0x0000000200000005
    // arrives as 5 and 2.
    pFocus->ToggleConstraint(value, static_cast<uint32_t>(classWord),
                             static_cast<uint32_t>(classWord >> 32));
    document.UpdateMainWindow();
    document.UpdateViews(false);
}

void BarSetSurfaceStyle(CQuorDoc& document, const std::string& name, int style)
{
    CMolecule* pFocus = document.GetFocus();
    if (pFocus == nullptr)
        return;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule* pMolecule = document.GetMolecule(i);
        // With m_globalSurf at 0 only the focus molecule is changed; otherwise each molecule with
        // a surface of that name takes the style, and those without one are skipped.
        if (pMolecule != pFocus && document.m_globalSurf == 0)
            continue;
        if (CSurface* pSurface = pMolecule->m_graphics.Find(name))
            pSurface->m_style = style;
    }
    document.UpdateMainWindow();
}

void BarAlignMolecules(CQuorDoc& /*document*/)
{
    // TODO: the alignment of the document's molecules comes with the
    // document-wide operations.
}

void BarPostColumn(CQuorDoc& /*document*/, const std::string& /*name*/,
                   const std::string& /*formula*/)
{
    // TODO: the document's sheet columns come with the spreadsheet tables.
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

// Any answer other than OK, such as closing the box with Cancel, counts as no.
bool BarConfirmGenerateList()
{
    CMsgBox box;
    return box.ShowMessage(kMsgOkCancel, "Generate a List?", "", 0) == kMsgBoxOk;
}
