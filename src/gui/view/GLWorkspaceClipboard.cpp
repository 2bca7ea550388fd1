// The 3-D view's clipboard: Cut, Copy and Paste of the focus molecule and
// their enable tests.
#include "gui/view/GLWorkspace.h"

#include "core/molecule/Molecule.h"
#include "core/storage/Stream.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdio>

namespace {
// Cut and Copy store under this name and Paste and its enable test look it up, so a change here
// makes molecules already on the clipboard unreadable.
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";
// Plots, curves and regressions stay behind when their picks are cut.
constexpr uint32_t kPlotObjectsLo = 0x8800;
constexpr uint32_t kPlotObjectsHi = 0x40;

CMolecule* CurrentFocus()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    return pDocument != nullptr ? pDocument->GetFocus() : nullptr;
}

// The returned array holds its own copy of the bytes, so it stays valid after the stream is gone.
QByteArray StreamBytes(CStream& stream)
{
    const int32_t size = stream.GetSize();
    if (stream.GetData() == nullptr || size <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(stream.GetData()), size);
}

// Stricter than CurrentFocus: a focus molecule without content also gives null, which disables Cut
// and Copy.
const CMolecule* FocusWithContent()
{
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    const CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    return pFocus != nullptr && !pFocus->IsEmpty() ? pFocus : nullptr;
}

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

// The focus molecule's content is not tested, so pasting into an empty molecule is enabled.
bool CGLWorkspace::CanPaste()
{
    return WritableDocument() && HasClipboardMolecule();
}

bool CGLWorkspace::CanClear()
{
    return CanCut();
}

bool CGLWorkspace::HasClipboardMolecule()
{
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    return pData != nullptr && pData->hasFormat(kMoleculeListFormat);
}

// Moves the picked objects to the clipboard in a fixed order: narrow the picks, write them, delete
// them, publish the data. Each step that can fail comes before the deletion.
void CGLWorkspace::Cut()
{
    if (width() == 0 || height() == 0)
        return;
    std::puts("DEBUG: Cut to Clipboard");
    CMolecule* pFocus = CurrentFocus();
    if (pFocus == nullptr)
        return;
    CStream stream;
    if (!stream.OpenMemory())
        return;
    // Done before writing, so that the objects written and the objects deleted are the same set.
    pFocus->Unpick(kPlotObjectsLo, kPlotObjectsHi);
    // Nothing is deleted unless the clipboard can have it.
    if (pFocus->WriteGeometryStream(stream) != 1)
        return;
    pFocus->DeletePicked();
    auto pData = std::make_unique<QMimeData>();
    pData->setData(kMoleculeListFormat, StreamBytes(stream));
    // The clipboard takes ownership of the data, hence the release.
    QGuiApplication::clipboard()->setMimeData(pData.release());
}

void CGLWorkspace::Copy()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // CurrentFocus reads the same current document, so a focus that is not null also proves
    // pDocument usable below.
    if (CurrentFocus() == nullptr || width() == 0 || height() == 0)
        return;
    // Drawn at four times the size and scaled back down, which smooths the edges.
    const QImage image = GetHighRezImage(4);
    auto pData = std::make_unique<QMimeData>();
    pData->setImageData(image);
    PutMoleculeOnClipboard(*pDocument, std::move(pData));
}

// Adds the molecule to the data the caller has prepared and publishes both: only the picked
// objects if there are picks, otherwise the whole molecule. If no stream can be opened, the
// clipboard keeps its old content and pData is freed on return.
void CGLWorkspace::PutMoleculeOnClipboard(CQuorDoc& document, std::unique_ptr<QMimeData> pData)
{
    CMolecule* pFocus = document.GetFocus();
    CStream stream;
    if (pFocus == nullptr || !stream.OpenMemory())
        return;
    // The two writers report success differently, 1 for the geometry stream and 0 for the whole
    // molecule.
    const bool written = pFocus->NumberOfPicks() > 0 ? pFocus->WriteGeometryStream(stream) == 1
                                                     : pFocus->WriteToStream(stream) == 0;
    // If writing failed, the caller's data, such as Copy's picture, is still published without the
    // molecule.
    if (written)
        pData->setData(kMoleculeListFormat, StreamBytes(stream));
    QGuiApplication::clipboard()->setMimeData(pData.release());
}

void CGLWorkspace::Paste()
{
    CMolecule* pFocus = CurrentFocus();
    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    if (pFocus == nullptr || pData == nullptr || !pData->hasFormat(kMoleculeListFormat))
        return;
    // Declared before the stream so that it is destroyed after it; the stream is attached to this
    // array's memory.
    QByteArray bytes = pData->data(kMoleculeListFormat);
    CStream stream;
    CMsgBox box;
    if (bytes.isEmpty() ||
        !stream.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size()))) {
        box.Add(kMsgFailure, "Unexpected end of stream.", __FILE__, __LINE__);
    } else {
        pFocus->PasteGeometryStream(stream, box);
    }
    // Reached from both branches, so an unreadable clipboard and messages from the paste itself
    // are shown the same way.
    box.Display();
}
