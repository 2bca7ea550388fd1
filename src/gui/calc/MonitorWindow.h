#pragma once

// The job monitor window: a top-level window without parent, created by the
// Monitor command on first use and kept by the main window.
#include <QWidget>

class CMonitorWindow : public QWidget
{
    Q_OBJECT

public:
    CMonitorWindow();
};
