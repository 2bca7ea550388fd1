/*
 * Keeps a plain function pointer that Current() calls afresh each time, so no window is cached
 * here.
 */
#include "gui/common/DocumentWindow.h"

namespace {

CDocumentWindow* (*g_windowSource)() = nullptr;

} // namespace

CDocumentWindow* CDocumentWindow::Current()
{
    return g_windowSource != nullptr ? g_windowSource() : nullptr;
}

void CDocumentWindow::SetCurrentSource(CDocumentWindow* (*source)())
{
    g_windowSource = source;
}
