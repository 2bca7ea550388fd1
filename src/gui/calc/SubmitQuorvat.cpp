#include "gui/calc/SubmitQuorvat.h"

#include "gui/dialogs/MsgBox.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <unistd.h>

CSubmitQuorvat::CSubmitQuorvat()
{
    m_processId = ::getpid();
    qputenv("BUILDER_PID", QByteArray::number(m_processId));
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        QApplication::beep();
        CMsgBox box;
        box.ShowMessage(0,
                        "Error, HOME environment variable undefined\n\n"
                        "Program will not be able to monitor submitted jobs",
                        "", 0);
        return;
    }
    m_registryDirectory = QDir(QString::fromUtf8(home)).filePath(".quorvatrc");
}

void CSubmitQuorvat::PollJobStatus()
{
    // TODO: read the registry's job states once job control writes them.
    ++m_pollCount;
}
