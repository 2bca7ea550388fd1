#pragma once

// The program's start-up, called by main(); tests call it in process.
#include <functional>

class CMainWindow;
class QMenuBar;

// The menu bar the main window's actions fill: the main window's own.
extern QMenuBar* g_pMenuBar;

// Runs the program: prepares the process, builds the session, the application
// object and the main window, opens the documents named on the command line
// and runs the event loop.  onShown, when given, runs once the main window
// shows and the command-line documents are open (tests quit the loop from
// it).  Returns the event loop's result.
int QuorvatMain(int argc, char** argv, const std::function<void(CMainWindow&)>& onShown = {});

// The GL format of every view: compatibility profile (fixed-function GL,
// display lists, selection picking), depth 24, stencil 8, swap interval 1.
// Must run before the QApplication is built.
void SetDefaultSurfaceFormat();

// Numbers read and written by the program never use the user's decimal comma.
// Runs once, right after the QApplication exists.
void UseCNumericLocale();

// Points QUOR_EXEC and QUOR_SUBMIT at the job programs' directory (ending in
// "/"), replacing inherited values.
void ExportJobProgramPaths();
