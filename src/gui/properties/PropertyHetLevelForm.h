#pragma once

// The child widgets of the het page: the caption "Name:" and the het name.
class QHBoxLayout;
class QLabel;
class QWidget;

namespace Ui {

class PropertyHetLevel
{
public:
    QHBoxLayout* hboxLayout = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QLabel* m_pNameStatic = nullptr;

    void setupUi(QWidget* pHost);
    void retranslateUi(QWidget* pHost);
};

} // namespace Ui
