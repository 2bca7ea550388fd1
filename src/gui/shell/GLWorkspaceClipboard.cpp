// The 3-D view's clipboard enable tests.
#include "gui/shell/GLWorkspace.h"

#include "core/model/Molecule.h"
#include "gui/shell/QuorDoc.h"
#include "gui/shell/QuorSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
// Returns the current document's focus molecule only when it has content. No document, no focus
// and an empty focus all give null, so callers need a single test.
const CMolecule* FocusWithContent()
{
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    const CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    return pFocus != nullptr && !pFocus->IsEmpty() ? pFocus : nullptr;
}

// Without a current document nothing counts as writable; otherwise a zero m_readOnly does.
bool WritableDocument()
{
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    return pDocument != nullptr && pDocument->m_readOnly == 0;
}
} // namespace

bool CGLWorkspace::CanCut()
{
    return WritableDocument() && FocusWithContent() != nullptr;
}

bool CGLWorkspace::CanCopy()
{
    return FocusWithContent() != nullptr;
}

bool CGLWorkspace::CanPaste()
{
    return WritableDocument() && HasClipboardMolecule();
}

// Clearing has the same conditions as cutting: a writable document and a focus molecule with
// content.
bool CGLWorkspace::CanClear()
{
    return CanCut();
}

bool CGLWorkspace::HasClipboardMolecule()
{
    // The mime data pointer is tested before the format is asked for. Only the presence of the
    // format is checked here, the data itself is not read.
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    return pData != nullptr && pData->hasFormat("Quorvat Molecule List R3");
}
