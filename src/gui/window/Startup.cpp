#include "gui/window/Startup.h"

#include "core/storage/DebugLog.h"
#include "gui/common/ProgramStyle.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/QtSettingsStore.h"
#include "gui/window/AppEventHandler.h"
#include "gui/window/MainWindow.h"
#include "platform/BundlePath.h"

#include <QApplication>
#include <QMenuBar>
#include <QSurfaceFormat>
#include <QTimer>

#include <clocale>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

QMenuBar* g_pMenuBar = nullptr;

void SetDefaultSurfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    // One buffer swap per display refresh; 60 would show one frame a second.
    format.setSwapInterval(1);
    QSurfaceFormat::setDefaultFormat(format);
}

void UseCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

void ExportJobProgramPaths()
{
    const std::string path = GetBundlePath() + "/Contents/SharedSupport/";
    setenv("QUOR_EXEC", path.c_str(), 1);
    setenv("QUOR_SUBMIT", path.c_str(), 1);
}

int QuorvatMain(int argc, char** argv, const std::function<void(CMainWindow&)>& onShown)
{
    setpgid(0, 0);
    CQuorSession session;
    g_pSession = &session;
    SetDefaultSurfaceFormat();
    int result = 0;
    {
        QApplication application(argc, argv);
        UseCNumericLocale();
        ApplyProgramStyle();
        QApplication::setOrganizationName("Korvellation");
        QApplication::setOrganizationDomain("quorvat.invalid");
        {
            const CQtSettingsStore settings;
            OpenDebugLog(settings);
        }
        QApplication::setApplicationName("Quorvat");
        // Never deleted: it filters the application's events to the end.
        application.installEventFilter(new CAppEventHandler(&application));
        ExportJobProgramPaths();

        CMainWindow window;
        g_pMenuBar = window.menuBar();
        window.show();
        // Paths on the command line open like documents handed over by the
        // desktop, once the window shows.
        const QStringList paths = QApplication::arguments().mid(1);
        QTimer::singleShot(0, &window, [&window, paths, &onShown] {
            for (const QString& path : paths)
                g_pSession->OpenFile(path.toUtf8().toStdString());
            if (onShown)
                onShown(window);
        });
        result = QApplication::exec();
        // The documents go before the window they draw into.
        session.CloseAll();
    }
    g_pMenuBar = nullptr;
    g_pSession = nullptr;
    return result;
}
