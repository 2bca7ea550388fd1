#pragma once

// The property page of a picked regression: the fitted column, the error
// column and the using columns, chosen from the sheet's columns and written
// into the regression at once, and the fit's RMSD and R².
#include "gui/properties/PropertyLevel.h"

class CMolecule;
class CQuorDoc;
class CRegression;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;

class CPropertyRegressionLevel : public CPropertyLevel
{
    Q_OBJECT

public:
    CPropertyRegressionLevel();
    // Fits the regression again and shows its results and columns.
    void Update() override;
    // The combos and the list from the sheet's columns and the regression;
    // an error column that has left the sheet is dropped from the
    // regression.
    void FillLists(const CQuorDoc& document, CRegression& regression);
    // True, with the three written, when the focus molecule's only pick is
    // a regression.
    static bool GetRegression(CQuorDoc*& pDocument, CMolecule*& pMolecule,
                              CRegression*& pRegression);

    QComboBox* FitCombo() const { return m_pFitCombo; }
    QComboBox* ErrorCombo() const { return m_pErrorCombo; }
    QLabel* RMSDLabel() const { return m_pRMSDLabel; }
    QLabel* RRLabel() const { return m_pRRLabel; }
    QListWidget* UsingList() const { return m_pUsingList; }

public slots:
    void fitActivated(const QString& text);
    void errorActivated(const QString& text);
    void usingItemClicked(QListWidgetItem* pItem);

private:
    void BuildForm();
    void ShowResults(const CRegression& regression);
    // Marks the charts changed and refreshes the spreadsheet views.
    static void EndEdit(CQuorDoc& document);

    QLabel* m_pFitLabel = nullptr;
    QComboBox* m_pFitCombo = nullptr;
    QLabel* m_pErrorLabel = nullptr;
    QComboBox* m_pErrorCombo = nullptr;
    QLabel* m_pRMSDLabel = nullptr;
    QLabel* m_pRRLabel = nullptr;
    QLabel* m_pUsingLabel = nullptr;
    QListWidget* m_pUsingList = nullptr;
};
