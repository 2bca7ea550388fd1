#pragma once

// The table of a document's spreadsheet window: a title row, one row per
// molecule, the summary rows, one row per fit and a blank row; a label
// column, one column per sheet title and a blank column.  The model keeps
// nothing of the document: every call counts the bands afresh, evaluates the
// cell's rule through the formula language and hands edits to the document.
// Only the formula language's column-wide results (CColumnCache) are kept,
// for the cells evaluated in one pass: the cache is cleared when control
// returns to the event loop, on Reset and RefreshAll (which the document
// calls on its views after each change) and on every edit made here.
// Texts cross to Qt as Latin-1, as the documents store them.
#include "core/sheet/ColumnCache.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>

class CQuorDoc;

// The display-model bit of a molecule drawn together with the focus molecule.
constexpr uint32_t MODEL_SELECTED = 0x4000;

class CSpreadsheetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The column labels: A to Z, then A again.
    static constexpr int kColumnLabelCycle = 26;

    // The document may be null: the table is then empty.
    explicit CSpreadsheetModel(CQuorDoc* pDocument, QObject* pParent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    CQuorDoc* GetDocument() const { return m_pDocument; }
    // The widget clears it when the document goes; the table empties.
    void SetDocument(CQuorDoc* pDocument);
    bool ShowsFormulas() const { return m_showFormulas; }
    void SetShowFormulas(bool show) { m_showFormulas = show; }

    // Every view reads counts, headers and cells again.
    void Reset();
    // Every cell is repainted; the shape is unchanged.
    void RefreshAll();

    // The texts of the cells, by index within their band (molecule, summary
    // row label, fit, sheet title; all from 0), in the current mode.
    std::string ColumnTitleText(int title) const;
    std::string RowLabelText(int label) const;
    std::string MoleculeLabelText(int molecule) const;
    std::string MoleculeCellText(int molecule, int title) const;
    std::string CalculatorCellText(int label, int title) const;
    std::string FitLabelText(int fit) const;
    std::string FitCellText(int fit, int title) const;

    // The bands of the rows and columns of the table.
    enum class Band
    {
        Title,
        Molecule,
        Summary,
        Fit,
        Blank,
        Outside
    };
    // The band of a row and the index within it (row r of the molecule band
    // shows molecule r - 1, and so on).
    Band RowBand(int row, int& index) const;
    // Band::Title for the label column, Band::Molecule for a property
    // column (index = its sheet title), Band::Blank for the blank column.
    Band ColumnBand(int column, int& index) const;

private:
    QVariant DisplayText(int row, int column) const;
    QVariant Background(int row) const;
    QVariant CheckState(int row, int column) const;
    void Edit(int row, int column, const std::string& text);
    bool ToggleSelected(int row, int column);
    std::string Evaluate(int moleculeNumber, int title, const std::string& rule) const;
    // The column cache of the current pass; the first use of a pass asks for
    // the cache to be cleared once control is back in the event loop.
    CColumnCache& PassCache() const;
    void ForgetPass() const;

    CQuorDoc* m_pDocument = nullptr; // not owned
    bool m_showFormulas = false;
    mutable CColumnCache m_passCache;
    mutable bool m_passEndPosted = false;
};
