#pragma once

// The "Add" sheet of a spreadsheet window: ready-made property columns from a
// catalogue (with energy and length units), summary rows, and a linear
// regression over existing columns.  Apply writes into the document's sheet
// or fits and resets the document's tables; the dialog stays open until
// Cancel.  One per spreadsheet widget, made on its first Add and reused.
#include <QDialog>

#include <string>

class CQuorDoc;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QListWidget;
class QTableView;
class QTabWidget;

class CSpreadsheetAddColumnDialog : public QDialog
{
    Q_OBJECT

public:
    // The document is the widget's; null makes every operation do nothing.
    CSpreadsheetAddColumnDialog(CQuorDoc* pDocument, QWidget* pParent);

    // Before each run: the table row and column after which things are
    // added (table numbering: row 0 the titles, column 0 the labels), and
    // the table in which they are then selected (may be null).
    void Prepare(int insertRow, int insertColumn, QTableView* pTable);
    // The list of the current page has a selected item.
    bool HasListSelection() const;
    void SetDocument(CQuorDoc* pDocument) { m_pDocument = pDocument; }

    // The form; the names are the controls' object names.
    QTabWidget* m_pTabWidget = nullptr;
    QListWidget* m_pColumnsList = nullptr;
    QGroupBox* m_pUnitsGroupBox = nullptr;
    QComboBox* m_pEnergyComboBox = nullptr;
    QComboBox* m_pLengthComboBox = nullptr;
    QListWidget* m_pSummariesList = nullptr;
    QComboBox* m_pFitComboBox = nullptr;
    QComboBox* m_pErrorComboBox = nullptr;
    QListWidget* m_pUsingList = nullptr;
    QDialogButtonBox* m_pButtonBox = nullptr;

public slots:
    void ApplyClicked();
    void CancelClicked();
    void OkClicked();
    void EnableApplyButton();
    void FitComboIndexChanged(const QString& text);
    void ClearColumnsSelections();
    void ClearSummariesSelections();
    void ClearUsingSelections();
    void ClearAllSelections();

private:
    void BuildForm();
    QWidget* BuildColumnsPage();
    QWidget* BuildSummariesPage();
    QWidget* BuildRegressionPage();
    // Each answers the table index of the last row or column added; -1 for none.
    int ApplyColumns();
    int ApplySummaries();
    void ApplyRegression();
    // The catalogue entry's title and formula for the chosen units; false
    // when a relative energy has no focus molecule to refer to.
    bool ColumnDefinition(const std::string& entry, std::string& title, std::string& formula) const;

    CQuorDoc* m_pDocument = nullptr; // not owned
    int m_insertRow = 0;
    int m_insertColumn = 0;
    QTableView* m_pTable = nullptr; // not owned
};
