#pragma once

// The child widgets of the pharmacophore-feature page: the seven kind boxes
// with the raw kind word and the label, the precision choice, the group number
// and the document's "Global CFD" switch.  The three stacks start on the page
// holding their widgets.
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace Ui {

class PropertyCFDLevel
{
public:
    QHBoxLayout* hboxLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* gridLayout = nullptr;
    QCheckBox* m_pHBACheck = nullptr;
    QCheckBox* m_pHBDCheck = nullptr;
    QCheckBox* m_pPlusIonizableCheck = nullptr;
    QCheckBox* m_pMinusIonizableCheck = nullptr;
    QCheckBox* m_pHydrophobeCheck = nullptr;
    QCheckBox* m_pAromaticCheck = nullptr;
    QCheckBox* m_pExcludedVolumeCheck = nullptr;
    QStackedWidget* m_pTypeMaskStack = nullptr;
    QWidget* m_pTypeMaskHide = nullptr;
    QWidget* m_pTypeMaskShow = nullptr;
    QHBoxLayout* hboxLayout1 = nullptr;
    QLineEdit* m_pTypeMaskLineEdit = nullptr;
    QStackedWidget* m_pTagStaticStack = nullptr;
    QWidget* m_pTagStaticHide = nullptr;
    QWidget* m_pTagStaticShow = nullptr;
    QHBoxLayout* hboxLayout2 = nullptr;
    QLabel* m_pTagStatic = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    QGroupBox* m_pPrecisionGroup = nullptr;
    QGridLayout* gridLayout1 = nullptr;
    QComboBox* m_pPrecisionCombo = nullptr;
    QStackedWidget* m_pGroupStack = nullptr;
    QWidget* m_pGroupHide = nullptr;
    QWidget* m_pGroupShow = nullptr;
    QHBoxLayout* hboxLayout3 = nullptr;
    QLabel* m_pGroupLabel = nullptr;
    QLineEdit* m_pGroupLineEdit = nullptr;
    QHBoxLayout* hboxLayout4 = nullptr;
    QCheckBox* m_pGlobalCFDCheck = nullptr;

    void setupUi(QWidget* pHost);
    void retranslateUi(QWidget* pHost);

private:
    void SetupTypeBox(QWidget* pHost);
    void SetupRightColumn(QWidget* pHost);
};

} // namespace Ui
