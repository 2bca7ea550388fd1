#pragma once

// The child widget of the nucleotide page: the residue's type.
class QLabel;
class QVBoxLayout;
class QWidget;

namespace Ui {

class PropertyNucleotideLevel
{
public:
    QVBoxLayout* vboxLayout = nullptr;
    QLabel* m_pTypeStatic = nullptr;

    void setupUi(QWidget* pHost);
    void retranslateUi(QWidget* pHost);
};

} // namespace Ui
