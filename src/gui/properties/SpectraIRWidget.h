#pragma once

// The IR tab of the spectra panel: the focus molecule's vibrational modes
// with frequency, type and intensity; a click on a mode's frequency starts or
// stops its animation; the animation's amplitude and steps; "Make List" turns
// half an oscillation into a new document of molecules; and the computed and
// experimental IR spectra drawn or deleted as curves of one spectrum plot.
// The widget keeps no model data: the animation state lives in the molecule.
#include <QWidget>

#include <string>

class CMolecule;
class CPlot;
class CPlotCurve;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CSpectraIRWidget : public QWidget
{
    Q_OBJECT

public:
    CSpectraIRWidget();

    // Refreshes the list, the animation fields and both buttons from the
    // current document.
    void Update();

    CPlot* FindPlot() const;
    CPlotCurve* FindCurve(const std::string& key) const;
    // A new IR plot of the current document; null without one.
    CPlot* NewPlot(const std::string& xKey, const std::string& title);
    // The reference spectra of the document's molecules (SpectrumRetrieval.h);
    // true at once when the focus molecule holds one already.
    bool RetrieveExperimental();

    QTreeWidget* FrequencyList() const { return m_pList; }
    QLineEdit* AmplitudeField() const { return m_pAmplitudeEdit; }
    QLineEdit* StepsField() const { return m_pStepsEdit; }
    QPushButton* MakeListButton() const { return m_pMakeListButton; }
    QPushButton* ComputedButton() const { return m_pComputedButton; }
    QPushButton* ExperimentalButton() const { return m_pExperimentalButton; }

public slots:
    void listItemClicked(QTreeWidgetItem* pItem, int column);
    void amplitudeEditingFinished();
    void stepsEditingFinished();
    void makeListClicked();
    void computedClicked();
    void experimentalClicked();

private:
    void FillList(const CMolecule* pMolecule);
    // rewrite: also over a field the user has edited since the last refresh.
    void UpdateAnimationFields(bool rewrite);
    void UpdateComputedButton();
    void UpdateExperimentalButton();

    QTreeWidget* m_pList = nullptr;
    QLabel* m_pAmplitudeLabel = nullptr;
    QLineEdit* m_pAmplitudeEdit = nullptr;
    QLabel* m_pStepsLabel = nullptr;
    QLineEdit* m_pStepsEdit = nullptr;
    QPushButton* m_pMakeListButton = nullptr;
    QPushButton* m_pComputedButton = nullptr;
    QPushButton* m_pExperimentalButton = nullptr;
    bool m_scanning = false; // a retrieval runs: the experimental button says so
};
