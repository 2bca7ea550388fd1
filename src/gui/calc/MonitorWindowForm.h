#pragma once

// The child widgets of the job monitor window: a status label above the tree
// of jobs.  The window sets its own title, label text and tree afterwards.
class QLabel;
class QTreeView;
class QVBoxLayout;
class QWidget;

namespace Ui {

class MonitorWindowClass
{
public:
    QVBoxLayout* vboxLayout = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QTreeView* m_pTreeView = nullptr;

    void setupUi(QWidget* pHost);
    void retranslateUi(QWidget* pHost);
};

} // namespace Ui
