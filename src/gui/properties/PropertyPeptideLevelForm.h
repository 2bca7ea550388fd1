#pragma once

// The child widgets of the peptide page: the residue's type and alpha carbon
// above the secondary-structure choice.
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace Ui {

class PropertyPeptideLevel
{
public:
    QVBoxLayout* vboxLayout = nullptr;
    QLabel* m_pTypeStatic = nullptr;
    QLabel* m_pAlphaCarbonStatic = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QLabel* m_pSecondaryLabel = nullptr;
    QComboBox* m_pSecondaryCombo = nullptr;

    void setupUi(QWidget* pHost);
    void retranslateUi(QWidget* pHost);
};

} // namespace Ui
