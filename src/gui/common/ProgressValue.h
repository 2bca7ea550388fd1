#pragma once

// A progress bar's new value, painted with the next update like any other
// widget's.  QProgressBar::setValue paints at once whenever the change
// shows; in the main window that paint flushes the whole window, and with it
// a pending frame of the GL view, so a bar moved at every step of a running
// computation would draw the view at every step.
class QProgressBar;

void SetProgressValue(QProgressBar& bar, int value);
