#include "gui/common/ProgressValue.h"

#include <QProgressBar>

void SetProgressValue(QProgressBar& bar, int value)
{
    if (bar.value() == value)
        return;
    // A bar whose updates are off (its own or its parent's) paints nothing
    // anyway, and must not be left with updates forced off.
    if (!bar.updatesEnabled()) {
        bar.setValue(value);
        return;
    }
    // A widget whose updates are off ignores repaint(); turning them on
    // again asks for an update instead.
    bar.setUpdatesEnabled(false);
    bar.setValue(value);
    bar.setUpdatesEnabled(true);
}
