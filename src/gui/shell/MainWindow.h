#pragma once

// The program's main window.
#include <QMainWindow>

class CMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainWindow(QWidget* pParent = nullptr);
    ~CMainWindow() override;
};
