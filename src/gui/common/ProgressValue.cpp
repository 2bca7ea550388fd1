#include "gui/common/ProgressValue.h"

#include <QProgressBar>

void SetProgressValue(QProgressBar& bar, int value)
{
    if (bar.value() == value)
        return;
    // A widget whose updates are off ignores repaint(); turning them on
    // again asks for an update instead.
    const bool updates = bar.updatesEnabled();
    bar.setUpdatesEnabled(false);
    bar.setValue(value);
    bar.setUpdatesEnabled(updates);
}
