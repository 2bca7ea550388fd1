#pragma once

// A stack of right-aligned labels of which one is shown.
#include <QStackedWidget>

#include <string>
#include <vector>

class CLabelStack : public QStackedWidget
{
    Q_OBJECT

public:
    // One label per text in order; shows the label at currentIndex.
    CLabelStack(const std::vector<std::string>& texts, int currentIndex,
                QWidget* pParent = nullptr);
};
