#pragma once

// The "Plot" tab of the plot page: the picked plot's style, the columns on
// its X and Y axes, its filter column, its curves (a selected item of the
// dependent axes list per curve: selecting makes a curve, deselecting
// deletes it), the X/Y ratio and the axis and grid switches.  Every edit
// goes straight into the plot, marks the plots changed and refreshes the
// main window, which refills this pane.
#include <QWidget>

class CPlot;
class CPlotCurve;
class CQuorDoc;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

class CPropertyPlotPane : public QWidget
{
    Q_OBJECT

public:
    explicit CPropertyPlotPane(QWidget* pParent = nullptr);

    // Fills the pane from the picked plot; without one it keeps what it
    // shows.  Writes nothing.
    void Update();
    // The curve an item of the dependent axes list stands for; null for an
    // item without one or whose curve has left the plot.
    static CPlotCurve* ItemCurve(const CPlot& plot, const QListWidgetItem& item);

    QComboBox* StyleCombo() const { return m_pStyleCombo; }
    QLabel* YorZAxesLabel() const { return m_pYorZAxesLabel; }
    QComboBox* XAxisCombo() const { return m_pXAxisCombo; }
    QStackedWidget* YAxisLabelStack() const { return m_pYAxisLabelStack; }
    QStackedWidget* YAxisComboStack() const { return m_pYAxisComboStack; }
    QComboBox* YAxisCombo() const { return m_pYAxisCombo; }
    QComboBox* FilterCombo() const { return m_pFilterCombo; }
    QListWidget* DependentAxesList() const { return m_pDependentAxesList; }
    QDoubleSpinBox* AspectSpin() const { return m_pAspectSpin; }
    QCheckBox* XAxisCheck() const { return m_pXAxisCheck; }
    QStackedWidget* YAxisCheckStack() const { return m_pYAxisCheckStack; }
    QCheckBox* YAxisCheck() const { return m_pYAxisCheck; }
    QCheckBox* GridCheck() const { return m_pGridCheck; }

public slots:
    void styleActivated(int index);
    void xAxisActivated(const QString& text);
    void yAxisActivated(const QString& text);
    void filterActivated(const QString& text);
    void dependentAxesItemClicked(QListWidgetItem* pItem);
    void aspectValueChanged(double value);
    void xAxisStateChanged(int state);
    void yAxisStateChanged(int state);
    void gridStateChanged(int state);

private:
    void BuildForm();
    void Connect();
    void ShowStyle(int style);
    // The sources are the columns and, with "LoadProperties" on, the
    // property keys, each once.  An axis combo: "Molecule", ["Atom",
    // "Ordinal"], the sources, and the name when it is no longer one of them.
    void FillAxisCombo(QComboBox& combo, const QString& name, const QStringList& sources) const;
    void FillFilterCombo(const QString& name, const QStringList& sources) const;
    void FillDependentAxes(const CPlot& plot, const QStringList& sources) const;
    // Sets the column name of an axis from a combo's choice and gathers
    // the plot's data anew.
    void SetAxisSource(bool xAxis, const QString& text);

    QLabel* m_pStyleLabel = nullptr;
    QComboBox* m_pStyleCombo = nullptr;
    QLabel* m_pYorZAxesLabel = nullptr;
    QLabel* m_pXAxisLabel = nullptr;
    QComboBox* m_pXAxisCombo = nullptr;
    QStackedWidget* m_pYAxisLabelStack = nullptr;
    QLabel* m_pYAxisLabel = nullptr;
    QStackedWidget* m_pYAxisComboStack = nullptr;
    QComboBox* m_pYAxisCombo = nullptr;
    QLabel* m_pFilterLabel = nullptr;
    QComboBox* m_pFilterCombo = nullptr;
    QListWidget* m_pDependentAxesList = nullptr;
    QLabel* m_pAspectLabel = nullptr;
    QDoubleSpinBox* m_pAspectSpin = nullptr;
    QCheckBox* m_pXAxisCheck = nullptr;
    QStackedWidget* m_pYAxisCheckStack = nullptr;
    QCheckBox* m_pYAxisCheck = nullptr;
    QCheckBox* m_pGridCheck = nullptr;
};
