#include "gui/shell/MainWindow.h"

CMainWindow::CMainWindow(QWidget* pParent) : QMainWindow(pParent)
{
    resize(800, 600);
}

CMainWindow::~CMainWindow() = default;
