// The main window's command slots.  Each is connected to its action; the
// bodies come with the commands, tool modes, document-wide operations and
// minimisation, and do nothing until then.
#include "gui/window/MainWindow.h"

#include "gui/builderpanel/BuildPanel.h"
