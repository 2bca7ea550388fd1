#pragma once

// The "Curve" tab of the curve page: the picked curve's column and error
// column, colour set, line width, sphere, axis and clip switches, fit, band
// width of the broadened fits, offset reset and markers.  The fit and marker
// lists follow the style of the curve's plot.  Every edit goes straight into
// the curve and refreshes the main window, which refills this pane; all but
// the offset reset mark the plots changed.
#include <QWidget>

class CPlotCurve;
class CQuorDoc;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;

class CPropertyCurvePane : public QWidget
{
    Q_OBJECT

public:
    explicit CPropertyCurvePane(QWidget* pParent = nullptr);

    // Fills the pane from the picked curve; without one it keeps what it
    // shows.  Writes nothing but the error column of a curve whose error
    // column has left the sheet, which is dropped.
    void Update();

    QComboBox* AxisCombo() const { return m_pAxisCombo; }
    QComboBox* ErrorCombo() const { return m_pErrorCombo; }
    QComboBox* SetCombo() const { return m_pSetCombo; }
    QComboBox* WidthCombo() const { return m_pWidthCombo; }
    QCheckBox* SphereCheck() const { return m_pSphereCheck; }
    QCheckBox* AxisCheck() const { return m_pAxisCheck; }
    QCheckBox* ClipCheck() const { return m_pClipCheck; }
    QComboBox* FitCombo() const { return m_pFitCombo; }
    QStackedWidget* FWHHStack() const { return m_pFWHHStack; }
    QDoubleSpinBox* FWHHSpin() const { return m_pFWHHSpin; }
    QPushButton* ResetOffsetButton() const { return m_pResetOffset; }
    QComboBox* MarkersCombo() const { return m_pMarkersCombo; }
    QCheckBox* MarkersLabelCheck() const { return m_pMarkersLabelCheck; }

public slots:
    void axisActivated(const QString& text);
    void errorActivated(const QString& text);
    void setActivated(int index);
    void widthActivated(int index);
    void sphereStateChanged(int state);
    void axisStateChanged(int state);
    void clipStateChanged(int state);
    void fitActivated(int index);
    void fwhhValueChanged(double value);
    void resetOffsetClicked();
    void markersActivated(int index);
    void markersLabelStateChanged(int state);

private:
    void BuildForm();
    void Connect();
    void FillAxisCombo(const CQuorDoc& document, const CPlotCurve& curve);
    void FillErrorCombo(const CQuorDoc& document, CPlotCurve& curve);
    // The fit and marker lists of the plot's style; other styles keep theirs.
    void FillStyleLists(const CPlotCurve& curve);
    void ShowFWHH(int fitKind);
    // Stores an integer field when it differs, then refreshes.
    void SetField(int CPlotCurve::*pField, int value);

    QLabel* m_pAxisLabel = nullptr;
    QComboBox* m_pAxisCombo = nullptr;
    QLabel* m_pErrorLabel = nullptr;
    QComboBox* m_pErrorCombo = nullptr;
    QLabel* m_pSetLabel = nullptr;
    QComboBox* m_pSetCombo = nullptr;
    QLabel* m_pWidthLabel = nullptr;
    QComboBox* m_pWidthCombo = nullptr;
    QCheckBox* m_pSphereCheck = nullptr;
    QCheckBox* m_pAxisCheck = nullptr;
    QCheckBox* m_pClipCheck = nullptr;
    QLabel* m_pFitLabel = nullptr;
    QComboBox* m_pFitCombo = nullptr;
    QStackedWidget* m_pFWHHStack = nullptr;
    QLabel* m_pFWHHLabel = nullptr;
    QDoubleSpinBox* m_pFWHHSpin = nullptr;
    QPushButton* m_pResetOffset = nullptr;
    QGroupBox* m_pMarkersGroup = nullptr;
    QComboBox* m_pMarkersCombo = nullptr;
    QCheckBox* m_pMarkersLabelCheck = nullptr;
};
