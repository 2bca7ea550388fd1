#pragma once

// The computed electronic excitations of the focus molecule (wavelength and
// intensity) and its computed and experimental UV-vis spectra, drawn or
// deleted as curves of one spectrum plot.  The spectra panel keeps and
// refreshes this widget but shows it on no tab.
#include <QWidget>

#include <string>

class CPlot;
class CPlotCurve;
class QPushButton;
class QTreeWidget;

class CSpectraUVvisWidget : public QWidget
{
    Q_OBJECT

public:
    CSpectraUVvisWidget();

    // Rebuilds the list and refreshes both buttons from the current document.
    void Update();

    CPlot* FindPlot() const;
    CPlotCurve* FindCurve(const std::string& key) const;
    // A new UV-vis plot of the current document; null without one.
    CPlot* NewPlot(const std::string& xKey);
    bool RetrieveExperimental();

    QTreeWidget* ExcitationList() const { return m_pList; }
    QPushButton* ComputedButton() const { return m_pComputedButton; }
    QPushButton* ExperimentalButton() const { return m_pExperimentalButton; }

public slots:
    void computedClicked();
    void experimentalClicked();

private:
    void FillList();
    void UpdateComputedButton();
    void UpdateExperimentalButton();

    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pComputedButton = nullptr;
    QPushButton* m_pExperimentalButton = nullptr;
    bool m_scanning = false;
};
