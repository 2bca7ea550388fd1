#pragma once

// The child widgets of the surface page: the property range with its colour
// ramp and posts, the value, area, volume and polar-area rows, the contour
// count of a slice, the style, the iso value or slice shape, the "Global
// Surfaces" switch and the last row (accessible area, slice frame and grid,
// or the phase swap of an orbital).  Each stack starts on the page the form
// names; the page's refresh switches them.
class CColorRainbow;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QVBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace Ui {

class PropertySurfaceLevel
{
public:
    QGroupBox* m_pPropertyRangeGroup = nullptr;
    CColorRainbow* m_pRangeRainbow = nullptr;
    QLineEdit* m_pFromLineEdit = nullptr;
    QLineEdit* m_pToLineEdit = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QToolButton* m_pMinimumPost = nullptr;
    QLabel* m_pMinimumLabel = nullptr;
    QToolButton* m_pMaximumPost = nullptr;
    QLabel* m_pMaximumLabel = nullptr;
    QStackedWidget* m_pPropertyStack = nullptr;
    QWidget* m_pPropertyHide = nullptr;
    QWidget* m_pPropertyShow = nullptr;
    QCheckBox* m_pPropertyCheck = nullptr;

    QStackedWidget* m_pValueStack = nullptr;
    QWidget* m_pValueHide = nullptr;
    QWidget* m_pValueShow = nullptr;
    QToolButton* m_pValuePost = nullptr;
    QLabel* m_pValueLabel = nullptr;
    QStackedWidget* m_pAreaStack = nullptr;
    QWidget* m_pAreaHide = nullptr;
    QWidget* m_pAreaShow = nullptr;
    QToolButton* m_pAreaPost = nullptr;
    QLabel* m_pAreaLabel = nullptr;
    QStackedWidget* m_pContoursPolarAreaStack = nullptr;
    QWidget* m_pBlankPage = nullptr;
    QWidget* m_pContoursPage = nullptr;
    QWidget* m_pPolarAreaPage = nullptr;
    QLabel* m_pContoursLabel = nullptr;
    QComboBox* m_pContoursCombo = nullptr;
    QToolButton* m_pPolarAreaPost = nullptr;
    QLabel* m_pPolarAreaLabel = nullptr;
    QStackedWidget* m_pVolumeStack = nullptr;
    QWidget* m_pVolumeHide = nullptr;
    QWidget* m_pVolumeShow = nullptr;
    QToolButton* m_pVolumePost = nullptr;
    QLabel* m_pVolumeLabel = nullptr;

    QLabel* m_pStyleLabel = nullptr;
    QComboBox* m_pStyleCombo = nullptr;
    QStackedWidget* m_pIsoValueFrameStack = nullptr;
    QWidget* m_pIsoValuePage = nullptr;
    QWidget* m_pFramePage = nullptr;
    QLabel* m_pIsoValueLabel = nullptr;
    QLineEdit* m_pIsoValueLineEdit = nullptr;
    QLabel* m_pFrameLabel = nullptr;
    QComboBox* m_pFrameCombo = nullptr;
    QCheckBox* m_pGlobalSurfacesCheck = nullptr;
    QStackedWidget* m_pAccessibleAreaFrameGridSwapPhaseStack = nullptr;
    QWidget* m_pAccessibleAreaPage = nullptr;
    QWidget* m_pFrameGridPage = nullptr;
    QWidget* m_pSwapPhasePage = nullptr;
    QGroupBox* m_pAccessibleAreaGroup = nullptr;
    QStackedWidget* m_pAccessibleAreaStack = nullptr;
    QWidget* m_pAccessibleAreaHide = nullptr;
    QWidget* m_pAccessibleAreaShow = nullptr;
    QToolButton* m_pAccessibleAreaPost = nullptr;
    QLabel* m_pAccessibleAreaLabel = nullptr;
    QCheckBox* m_pFrameCheck = nullptr;
    QCheckBox* m_pGridCheck = nullptr;
    QPushButton* m_pSwapPhaseButton = nullptr;

    void setupUi(QWidget* pHost);
    void retranslateUi(QWidget* pHost);

private:
    QWidget* SetupRangeGroup(QWidget* pHost);
    void SetupValueRows(QWidget* pHost, QGridLayout* pGrid);
    void SetupRightColumn(QWidget* pHost, QVBoxLayout* pColumn);
    void SetupLastStack(QWidget* pHost);
};

} // namespace Ui
