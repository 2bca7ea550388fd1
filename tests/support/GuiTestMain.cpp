// main() of the GUI tests: one QApplication for the whole executable, made the
// way the program makes it (default GL format first, numbers in the C locale).
#include "gui/shell/Startup.h"

#include "GLDriverPin.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the cases at test time, possibly without a display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // No desktop bus: the tests need none, and the bus client leaks at exit.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    PinGLDriver();
    SetDefaultSurfaceFormat();
    QApplication application(argc, argv);
    UseCNumericLocale();
    return RUN_ALL_TESTS();
}
