/*
 * Shows one information box for job messages: the first call runs it modally, and a call made
 * while it is open only beeps, changes its texts and returns at once.
 */
#include "gui/calc/JobStatusEvent.h"

#include "core/storage/Preferences.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorSession.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
// The box that is open now, so that a later message replaces its texts.
QPointer<QMessageBox> g_pOpenBox;
} // namespace

void ShowJobStatusMessage(const QString& message, const QString& informativeText)
{
    if (message.isEmpty())
        return;
    QApplication::beep();
    if (g_pOpenBox != nullptr) {
        g_pOpenBox->setText(message);
        g_pOpenBox->setInformativeText(informativeText);
        return;
    }
    QMessageBox box(CQuorSession::MainWindow());
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QString::fromStdString(GetPreferences().m_productTitle));
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton* pOk = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(pOk);
    box.setEscapeButton(pOk);
    // Set before RunModal blocks, so that a call made meanwhile finds this box instead of stacking
    // a second one.
    g_pOpenBox = &box;
    RunModal(box);
    g_pOpenBox = nullptr;
}
