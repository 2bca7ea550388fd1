#pragma once

// The 1H and 13C stick spectra of the focus molecule, computed and
// experimental, each nucleus in a spectrum plot of its own.  The spectra
// panel keeps and refreshes this widget but shows it on no tab.  The nucleus
// n is the atomic number, 1 or 6.
#include <QWidget>

#include <string>

class CMolecule;
class CPlot;
class CPlotCurve;
class QPushButton;

class CSpectraNMRWidget : public QWidget
{
    Q_OBJECT

public:
    CSpectraNMRWidget();

    // Refreshes the four buttons from the current document.
    void Update();

    CPlot* FindPlot(int nucleus) const;
    CPlotCurve* FindCurve(int nucleus, bool experimental) const;
    // A new plot of the nucleus in the current document; null without one.
    CPlot* NewPlot(int nucleus, bool experimental);
    bool HasExperimental(int nucleus) const;
    // The height the plot's value axis must reach for the molecule: its
    // tallest stick (shifts closer than 0.02 counted as one) plus 0.2.  Gives
    // the molecule stick heights of 1.0 when it has none.
    static double PrepareIntensities(int nucleus, CMolecule& molecule);
    bool RetrieveExperimental(int nucleus);

    QPushButton* ComputedButton(int nucleus) const;
    QPushButton* ExperimentalButton(int nucleus) const;

public slots:
    void hComputedClicked();
    void hExperimentalClicked();
    void cComputedClicked();
    void cExperimentalClicked();

private:
    void ToggleComputed(int nucleus);
    void ToggleExperimental(int nucleus);
    // The new curve of the nucleus, its axis up to the tallest stick of the document.
    void AddCurve(CPlot& plot, int nucleus, bool experimental);
    void UpdateComputedButton(int nucleus);
    void UpdateExperimentalButton(int nucleus);

    QPushButton* m_pHComputedButton = nullptr;
    QPushButton* m_pHExperimentalButton = nullptr;
    QPushButton* m_pCComputedButton = nullptr;
    QPushButton* m_pCExperimentalButton = nullptr;
    int m_scanning = 0; // the nucleus whose retrieval runs; 0 none
};
