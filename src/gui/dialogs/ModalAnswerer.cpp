/*
 * Sends each modal question either to a real Qt dialog or to the one installed answerer, a plain
 * global pointer that both entry points test on every call.
 */
#include "gui/dialogs/ModalAnswerer.h"

#include <QDialog>
#include <QFileDialog>

namespace {
CModalAnswerer* g_pModalAnswerer = nullptr;
}

void SetModalAnswerer(CModalAnswerer* pAnswerer)
{
    g_pModalAnswerer = pAnswerer;
}

CModalAnswerer* GetModalAnswerer()
{
    return g_pModalAnswerer;
}

int RunModal(QDialog& dialog)
{
    if (g_pModalAnswerer == nullptr)
        return dialog.exec();
    // Answer must finish the dialog before it returns, since result() only reads what finishing
    // stored.
    g_pModalAnswerer->Answer(dialog);
    return dialog.result();
}

std::optional<QString> AskSaveFileName(QWidget* pParent, const QString& caption,
                                       const QString& directory, const QString& filter)
{
    if (g_pModalAnswerer != nullptr)
        return g_pModalAnswerer->AnswerPath(caption);
    const QString path = QFileDialog::getSaveFileName(pParent, caption, directory, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
