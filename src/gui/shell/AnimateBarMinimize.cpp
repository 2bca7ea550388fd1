// The mode bar's Minimize page: the minimiser's progress, energy and Stop.
#include "gui/shell/AnimateBar.h"

void CAnimateBar::MinimizeUpdate() {}

void CAnimateBar::MinimizeStopTriggered(QAction* /*pAction*/) {}
