/*
 * Starts the program in an order that matters. The surface format is set before the application
 * object exists, and the numeric locale after it, because on Unix QApplication takes the locale
 * from the user's environment. The organisation and application names come before the window,
 * whose constructor reads QSettings stored under them.
 */
#include "gui/shell/Startup.h"

#include "gui/shell/MainWindow.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTimer>

#include <clocale>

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

int QuorvatMain(int argc, char** argv, const std::function<void(CMainWindow&)>& onShown)
{
    SetDefaultSurfaceFormat();
    QApplication application(argc, argv);
    UseCNumericLocale();
    QApplication::setOrganizationName("Korvellation");
    QApplication::setOrganizationDomain("quorvat.invalid");
    QApplication::setApplicationName("Quorvat");

    CMainWindow window;
    window.show();
    // The zero timer fires from the event loop, after show(). The captured references stay valid
    // because exec() returns before the window leaves scope.
    if (onShown)
        QTimer::singleShot(0, &window, [&window, &onShown] { onShown(window); });
    return QApplication::exec();
}
