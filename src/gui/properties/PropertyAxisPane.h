#pragma once

// The pane that edits one plot axis: title, tick count, label size, range,
// label precision and scale.  Its role binds it to the X ("X-Axis") or Y
// ("Y-Axis") axis of the picked plot or to the picked curve's own axis
// ("Curve"); it keeps no pointer and finds the axis again for every
// refresh and edit.  Every edit marks the plots changed and refreshes the
// main window.
#include <QString>
#include <QWidget>

class CPlotAxis;
class CQuorDoc;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CPropertyAxisPane : public QWidget
{
    Q_OBJECT

public:
    explicit CPropertyAxisPane(const QString& role, QWidget* pParent = nullptr);

    // Fills the pane from its axis; without one it keeps what it shows.
    // Writes nothing.
    void Update();
    // Not 0 while one of this pane's edits refreshes the main window.
    int EditDepth() const { return m_editDepth; }
    const QString& Role() const { return m_role; }

    QLineEdit* TitleEdit() const { return m_pTitleLineEdit; }
    QComboBox* TicsCombo() const { return m_pTicsCombo; }
    QLabel* AxisStatic() const { return m_pAxisStatic; }
    QDoubleSpinBox* LabelSizeSpin() const { return m_pLabelSizeSpin; }
    QLineEdit* RangeFromEdit() const { return m_pRangeFromLineEdit; }
    QLineEdit* RangeToEdit() const { return m_pRangeToLineEdit; }
    QPushButton* ResetButton() const { return m_pResetButton; }
    QComboBox* PrecisionCombo() const { return m_pPrecisionCombo; }
    QComboBox* ScaleCombo() const { return m_pScaleCombo; }

public slots:
    void titleEditingFinished();
    void rangeFromEditingFinished();
    void rangeToEditingFinished();
    void resetClicked();
    void ticsActivated(int index);
    void labelSizeValueChanged(double value);
    void precisionActivated(int index);
    void scaleActivated(int index);

private:
    // The axis the role names, with its document; null when there is none.
    CPlotAxis* Target(CQuorDoc** ppDocument = nullptr) const;
    // The axis whose range the target's range operations change: a curve
    // sharing its plot's axis changes that plot's X axis.
    static CPlotAxis& RangeAxis(CPlotAxis& target);
    void BuildForm();
    void ShowRange(const CPlotAxis& axis);
    // The edit's text read as a bound: NaN when unchanged or unreadable.
    void RangeEdited(QLineEdit& edit, const QString& lastText, bool minimum);
    // Marks the plots changed and refreshes with this pane's tab in front.
    void EndEdit(CQuorDoc& document);

    QString m_role;
    int m_editDepth = 0;
    QString m_lastMinimumText;
    QString m_lastMaximumText;

    QLabel* m_pTitleLabel = nullptr;
    QLineEdit* m_pTitleLineEdit = nullptr;
    QLabel* m_pTicsLabel = nullptr;
    QComboBox* m_pTicsCombo = nullptr;
    QLabel* m_pAxisLabel = nullptr;
    QLabel* m_pAxisStatic = nullptr;
    QLabel* m_pLabelSizeLabel = nullptr;
    QDoubleSpinBox* m_pLabelSizeSpin = nullptr;
    QGroupBox* m_pRangeGroup = nullptr;
    QLineEdit* m_pRangeFromLineEdit = nullptr;
    QLineEdit* m_pRangeToLineEdit = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QLabel* m_pPrecisionLabel = nullptr;
    QComboBox* m_pPrecisionCombo = nullptr;
    QLabel* m_pScaleLabel = nullptr;
    QComboBox* m_pScaleCombo = nullptr;
};
