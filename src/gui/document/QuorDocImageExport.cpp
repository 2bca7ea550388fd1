/*
 * Saves a picture of the main window's 3-D view as BMP, JPG or PNG and tells the user the outcome
 * in a message box. A BMP is written by WriteBMPImage while the view's OpenGL context is current;
 * the other two formats take an image from the window, encode it in memory and then replace the
 * target file. The helpers report failure as false, which ExportScreenImage turns into a message.
 */
#include "gui/document/QuorDocImageExport.h"

#include "core/render/Bmp.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "platform/ReplaceFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QOpenGLWidget>

#include <strings.h>

namespace {

constexpr int32_t kMsgInformation = 32;
constexpr int kCaptureFactor = 4;

bool SameText(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Null covers both a missing main window and one without a view widget, so callers need a single
// test.
CDocumentWindow* ViewWindow()
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    return pWindow != nullptr && pWindow->ViewWidget() != nullptr ? pWindow : nullptr;
}

QOpenGLWidget* View()
{
    CDocumentWindow* pWindow = ViewWindow();
    return pWindow != nullptr ? pWindow->ViewWidget() : nullptr;
}

// The capture encoded and written whole beside the target, then renamed over it.
bool SaveCapture(CDocumentWindow& window, const std::string& path, const char* format, int quality)
{
    const QImage image = window.ViewImage(kCaptureFactor);
    if (image.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding ends before the target is touched, so a failed encode leaves an existing file as it
    // was.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality))
        return false;
    return ReplaceFileContents(path, bytes.constData(), static_cast<size_t>(bytes.size())) ==
           ReplaceFileResult::Done;
}

// Answers whether the capture reported nothing.
bool WriteBitmap(QOpenGLWidget* pView, const std::string& stem, CMsgBox& box)
{
    if (pView == nullptr || pView->context() == nullptr)
        return false;
    pView->makeCurrent();
    WriteBMPImage(stem, box, -1, -1, -1, -1);
    pView->doneCurrent();
    // This works as a success test only if the box came in empty, as ExportScreenImage hands it
    // over.
    return box.Count() == 0;
}

bool WriteCapture(const std::string& path, const std::string& extension)
{
    const bool jpeg = SameText(extension, ".jpg");
    if (jpeg)
        DebugLog("SaveDocument: top of JPG save\n");
    CDocumentWindow* pWindow = ViewWindow();
    if (pWindow == nullptr)
        return false;
    if (jpeg) {
        DebugLog("SaveDocument(JPG): got mainWindow\n");
        return SaveCapture(*pWindow, path, "jpg", GetPreferences().m_jpegQuality);
    }
    // A quality of -1 asks Qt for its default.
    return SaveCapture(*pWindow, path, "png", -1);
}

} // namespace

bool IsScreenImageExtension(const std::string& extension)
{
    return SameText(extension, ".bmp") || SameText(extension, ".jpg") ||
           SameText(extension, ".png");
}

int ExportScreenImage(const CQuorDoc& document, const std::string& stem,
                      const std::string& extension)
{
    CMsgBox box;
    const bool bitmap = SameText(extension, ".bmp");
    // The extension is matched in any case but written in lower case: stem "shot" with ".JPG"
    // gives "shot.jpg". Whatever is neither BMP nor JPG becomes PNG, so unsuitable extensions have
    // to be sorted out beforehand with IsScreenImageExtension.
    const std::string path = stem + (bitmap                        ? ".bmp"
                                     : SameText(extension, ".jpg") ? ".jpg"
                                                                   : ".png");
    const bool written = bitmap ? WriteBitmap(View(), stem, box) : WriteCapture(path, extension);
    // The general failure text goes only into an empty box, so a message from the bitmap writer
    // stands alone.
    if (written)
        box.Add(kMsgInformation, "Screen image written to " + path, __FILE__, __LINE__);
    else if (box.Count() == 0)
        box.Add(kMsgFailure, "Attempt to export " + document.m_name + " failed.", __FILE__,
                __LINE__);
    box.Display();
    return 1;
}
