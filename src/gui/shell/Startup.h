#pragma once

// The program's start-up, called by main(); tests call it in process.
#include <functional>

class CMainWindow;

// Runs the program: prepares the process, builds the session, the application
// object and the main window, and runs the event loop.  onShown, when given,
// runs once the main window shows (tests quit the loop from it).  Returns the
// event loop's result.
int QuorvatMain(int argc, char** argv, const std::function<void(CMainWindow&)>& onShown = {});

// The GL format of every view: compatibility profile (fixed-function GL,
// display lists, selection picking), depth 24, stencil 8, swap interval 1.
// Must run before the QApplication is built.
void SetDefaultSurfaceFormat();

// Numbers read and written by the program never use the user's decimal comma.
// Runs once, right after the QApplication exists.
void UseCNumericLocale();
