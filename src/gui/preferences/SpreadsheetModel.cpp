/*
 * Serves a spreadsheet view by turning a row and a column into a band and an index within it, then
 * picking the text, colour, check box or edit that belongs to that band. RowBand and ColumnBand
 * walk the same order of parts that rowCount and columnCount add up, so a change of layout has to
 * reach all four. Cell texts come from the document's rules, which Evaluate runs with a column
 * cache shared by the cells of one pass. Edits go the other way, through setData and Edit into the
 * document, and the cache has to be dropped before views are told to read again.
 */
#include "gui/preferences/SpreadsheetModel.h"

#include "core/formula/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Quote.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/DocumentRows.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/SpreadsheetText.h"

#include <QColor>
#include <QMetaObject>

namespace {

// The spreadsheet change bit of the document's modified word.
constexpr uint32_t kChangeSpreadsheet = 0x800;

// Row backgrounds by band; within the molecule band the focus molecule's row gets its own colour.
const QColor kTitleColor(170, 170, 170);
const QColor kFocusColor(102, 187, 136);
const QColor kMoleculeColor(136, 221, 170);
const QColor kSummaryColor(238, 153, 153);
const QColor kFitColor(153, 153, 238);

// Each byte becomes the character of the same code. QString::fromStdString would read the bytes as
// UTF-8 and spoil anything above 0x7F. Passing the size also keeps a text that holds a zero byte
// whole.
QString FromLatin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Key and rule lookups are handled here as possibly null, and a std::string must not be built from
// a null pointer.
std::string OrEmpty(const char* pText)
{
    return pText != nullptr ? pText : std::string();
}

} // namespace

CSpreadsheetModel::CSpreadsheetModel(CQuorDoc* pDocument, QObject* pParent)
    : QAbstractTableModel(pParent), m_pDocument(pDocument)
{}

// The cache holds results of the old document, so it is dropped inside the reset: views read again
// as soon as endResetModel signals them.
void CSpreadsheetModel::SetDocument(CQuorDoc* pDocument)
{
    beginResetModel();
    m_pDocument = pDocument;
    ForgetPass();
    endResetModel();
}

// ---- bands ----

CSpreadsheetModel::Band CSpreadsheetModel::RowBand(int row, int& index) const
{
    // Each band is tried in turn, and its size is taken off the index before the next one. With 3
    // molecules, 2 summary labels and 1 fit, row 5 starts as index 4, is past the molecules,
    // becomes 4 - 3 = 1 and is summary label 1. Row 6 is fit 0, row 7 the blank row and row 8 is
    // outside.
    index = 0;
    if (m_pDocument == nullptr || row < 0)
        return Band::Outside;
    if (row == 0)
        return Band::Title;
    index = row - 1;
    const int molecules = m_pDocument->MoleculeCount();
    if (index < molecules)
        return Band::Molecule;
    index -= molecules;
    const int labels = m_pDocument->m_sheet.m_labels.Count();
    if (index < labels)
        return Band::Summary;
    index -= labels;
    const int fits = static_cast<int>(m_pDocument->m_charts.m_regressions.size());
    if (index < fits)
        return Band::Fit;
    index -= fits;
    // What is left is 0 only for the row right after the last fit.
    return index == 0 ? Band::Blank : Band::Outside;
}

// With 2 sheet titles, column 0 is the label column, columns 1 and 2 are titles 0 and 1, column 3
// is blank and column 4 is outside. In the blank column the index equals the title count, one past
// the last title.
CSpreadsheetModel::Band CSpreadsheetModel::ColumnBand(int column, int& index) const
{
    index = 0;
    if (m_pDocument == nullptr || column < 0)
        return Band::Outside;
    if (column == 0)
        return Band::Title;
    index = column - 1;
    const int titles = m_pDocument->m_sheet.m_titles.Count();
    if (index < titles)
        return Band::Molecule;
    return index == titles ? Band::Blank : Band::Outside;
}

// ---- counts, cells, headers and flags ----

// A table: only the root has rows and columns.
int CSpreadsheetModel::rowCount(const QModelIndex& parent) const
{
    if (m_pDocument == nullptr || parent.isValid())
        return 0;
    // The two ones are the title row and the blank row: 3 molecules, 2 labels and 1 fit make 8
    // rows.
    return 1 + m_pDocument->MoleculeCount() + m_pDocument->m_sheet.m_labels.Count() +
           static_cast<int>(m_pDocument->m_charts.m_regressions.size()) + 1;
}

int CSpreadsheetModel::columnCount(const QModelIndex& parent) const
{
    if (m_pDocument == nullptr || parent.isValid())
        return 0;
    return 1 + m_pDocument->m_sheet.m_titles.Count() + 1;
}

QVariant CSpreadsheetModel::data(const QModelIndex& index, int role) const
{
    if (m_pDocument == nullptr || !index.isValid() || index.model() != this)
        return QVariant();
    switch (role) {
    // An editor opens on the text the cell shows, so the current mode decides whether that is a
    // value or a formula.
    case Qt::DisplayRole:
    case Qt::EditRole:
        return DisplayText(index.row(), index.column());
    case Qt::BackgroundRole:
        return Background(index.row());
    case Qt::CheckStateRole:
        return CheckState(index.row(), index.column());
    default:
        return QVariant();
    }
}

QVariant CSpreadsheetModel::DisplayText(int row, int column) const
{
    int r = 0;
    int c = 0;
    const Band rowBand = RowBand(row, r);
    const Band columnBand = ColumnBand(column, c);
    // Leaving here for the blank column keeps its index, which is past the last title, away from
    // the text methods below.
    if (columnBand == Band::Blank || columnBand == Band::Outside)
        return QVariant();
    const bool label = columnBand == Band::Title;
    switch (rowBand) {
    case Band::Title:
        // The corner cell, title row and label column at once, shows the key of the sheet's
        // origin.
        return FromLatin1(label ? m_pDocument->m_sheet.m_origin.m_key1 : ColumnTitleText(c));
    case Band::Molecule:
        return FromLatin1(label ? MoleculeLabelText(r) : MoleculeCellText(r, c));
    case Band::Summary:
        return FromLatin1(label ? RowLabelText(r) : CalculatorCellText(r, c));
    case Band::Fit:
        return FromLatin1(label ? FitLabelText(r) : FitCellText(r, c));
    default:
        return QVariant();
    }
}

QVariant CSpreadsheetModel::Background(int row) const
{
    int r = 0;
    switch (RowBand(row, r)) {
    case Band::Title:
        return kTitleColor;
    case Band::Molecule:
        return r == m_pDocument->FocusIndex() ? kFocusColor : kMoleculeColor;
    case Band::Summary:
        return kSummaryColor;
    case Band::Fit:
        return kFitColor;
    default:
        return QVariant();
    }
}

// Only the label cell of a molecule row has a check box. An invalid QVariant makes the view draw
// none, whereas Qt::Unchecked would draw an empty one.
QVariant CSpreadsheetModel::CheckState(int row, int column) const
{
    int r = 0;
    if (column != 0 || RowBand(row, r) != Band::Molecule)
        return QVariant();
    const CMolecule* pMolecule = m_pDocument->GetMolecule(r);
    return pMolecule->TestModelBits(MODEL_SELECTED, 0) != 0 ? Qt::Checked : Qt::Unchecked;
}

QVariant CSpreadsheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (m_pDocument == nullptr || section < 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // Sections 0 to 25 give A to Z; section 26 gives 26 % 26 = 0, so A again, and section 27 gives
    // B.
    if (orientation == Qt::Horizontal)
        return QString(QChar('A' + section % kColumnLabelCycle));
    // The title row has no number, which makes a molecule's row header equal to its number counted
    // from 1, the one Evaluate takes.
    return section == 0 ? QString() : QString::number(section);
}

// Header texts are worked out from the section number, so the value is not stored; the call only
// makes the views draw that section again.
bool CSpreadsheetModel::setHeaderData(int section, Qt::Orientation orientation,
                                      const QVariant& /*value*/, int role)
{
    if (role != Qt::EditRole && role != Qt::CheckStateRole)
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags CSpreadsheetModel::flags(const QModelIndex& index) const
{
    // Qt's models give the root no flags of its own.
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A valid index can still be asked about after the document has gone.
    if (m_pDocument == nullptr)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    int r = 0;
    // This condition has to match the one in CheckState and ToggleSelected, or a box would be
    // drawn that cannot be clicked, or the reverse.
    if (index.column() == 0 && RowBand(index.row(), r) == Band::Molecule)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// ---- edits ----

bool CSpreadsheetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (m_pDocument == nullptr || !index.isValid() || index.model() != this)
        return false;
    // A check mark is a display bit of the molecule and no cell text, so it skips the text
    // conversion and leaves the cache alone.
    if (role == Qt::CheckStateRole) {
        if (!ToggleSelected(index.row(), index.column()))
            return false;
        emit dataChanged(index, index);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    std::string text;
    // The conversion comes before Edit, so a refused text leaves the document as it was.
    if (!ToSpreadsheetText(value.toString(), text)) {
        ReportTextOutsideLatin1(nullptr);
        return false;
    }
    Edit(index.row(), index.column(), text);
    // A new rule or name can change column-wide results, so they are dropped before dataChanged
    // makes the views evaluate again.
    ForgetPass();
    // The edit may have closed the document's last view, or reset this model.
    if (checkIndex(index))
        emit dataChanged(index, index);
    return true;
}

// Sends the text to the document by band. The fit rows and the blank row take no edit. In the
// blank column, the title and molecule bands still pass on c, which then equals the title count,
// while the summary band accepts only existing titles.
void CSpreadsheetModel::Edit(int row, int column, const std::string& text)
{
    int r = 0;
    int c = 0;
    const Band rowBand = RowBand(row, r);
    const Band columnBand = ColumnBand(column, c);
    if (columnBand == Band::Outside)
        return;
    const bool label = columnBand == Band::Title;
    switch (rowBand) {
    case Band::Title:
        if (label) {
            // The corner text is written straight into the sheet rather than through a method of
            // the document, so the change bit is set here.
            m_pDocument->m_sheet.m_origin.m_key1 = text;
            m_pDocument->SetModified(kChangeSpreadsheet);
        } else {
            m_pDocument->SetColumnHeader(c, text);
        }
        break;
    case Band::Molecule:
        if (label)
            (void)m_pDocument->RenameMolecule(r, text);
        else
            m_pDocument->SetMoleculeCell(r, c, text);
        break;
    case Band::Summary:
        if (label)
            m_pDocument->SetLabelHeader(r, text);
        else if (columnBand == Band::Molecule)
            m_pDocument->SetCalculatorCell(r, c, text);
        break;
    default:
        break;
    }
}

// Flips the bit whatever value the view sent, so two calls in a row restore the first state. The
// main window is redrawn because the bit belongs to the molecule's display, and there may be no
// main window.
bool CSpreadsheetModel::ToggleSelected(int row, int column)
{
    int r = 0;
    if (column != 0 || RowBand(row, r) != Band::Molecule)
        return false;
    m_pDocument->GetMolecule(r)->ToggleModelBits(MODEL_SELECTED, 0);
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
        pWindow->UpdateGL();
    return true;
}

// ---- reset and repaint ----

void CSpreadsheetModel::Reset()
{
    beginResetModel();
    ForgetPass();
    endResetModel();
}

void CSpreadsheetModel::RefreshAll()
{
    // The cache goes first, since views may read cells again as soon as dataChanged is emitted.
    ForgetPass();
    const int rows = rowCount();
    const int columns = columnCount();
    // Without a document both counts are 0 and there is no last cell to name.
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
}

// ---- cell texts ----

std::string CSpreadsheetModel::Evaluate(int moleculeNumber, int title,
                                        const std::string& rule) const
{
    // Molecules are numbered from 1 and title + 1 is the table column, as column 0 holds the
    // labels. The evaluator's result code is ignored: the cell shows whatever was left in text.
    const CSheet& sheet = m_pDocument->m_sheet;
    const CDocumentRows rows(*m_pDocument, &PassCache());
    CFormulaEvaluator evaluator;
    CValue value;
    std::string text;
    (void)evaluator.Evaluate(&rows, moleculeNumber, title + 1,
                             OrEmpty(sheet.m_titles.GetKey(title)), rule, text, value);
    return text;
}

CColumnCache& CSpreadsheetModel::PassCache() const
{
    // The flag lets one pass post a single clearing call, however many cells it evaluates. The
    // call is queued, so it runs after the current paint or read has finished. With pSelf as its
    // context object, Qt drops the call if the model is destroyed first.
    if (!m_passEndPosted) {
        m_passEndPosted = true;
        auto* pSelf = const_cast<CSpreadsheetModel*>(this);
        QMetaObject::invokeMethod(
            pSelf, [pSelf]() { pSelf->ForgetPass(); }, Qt::QueuedConnection);
    }
    return m_passCache;
}

// Lowering the flag lets the next use post a new clearing call. If an edit clears the cache early,
// the call already queued still runs and merely clears once more.
void CSpreadsheetModel::ForgetPass() const
{
    m_passCache.Clear();
    m_passEndPosted = false;
}

std::string CSpreadsheetModel::ColumnTitleText(int title) const
{
    const CCellList& titles = m_pDocument->m_sheet.m_titles;
    const std::string key = OrEmpty(titles.GetKey(title));
    // Formula mode shows the key followed directly by the column's rule; the key is quoted where
    // needed so that the two can be told apart.
    return m_showFormulas ? QuoteIfNeeded(key) + OrEmpty(titles.GetRule(title)) : key;
}

std::string CSpreadsheetModel::RowLabelText(int label) const
{
    const CCellList& labels = m_pDocument->m_sheet.m_labels;
    const std::string key = OrEmpty(labels.GetKey(label));
    return m_showFormulas ? QuoteIfNeeded(key) + OrEmpty(labels.GetRule(label)) : key;
}

std::string CSpreadsheetModel::MoleculeLabelText(int molecule) const
{
    const CMolecule* pMolecule = m_pDocument->GetMolecule(molecule);
    return pMolecule != nullptr ? pMolecule->GetPath() : std::string();
}

std::string CSpreadsheetModel::MoleculeCellText(int molecule, int title) const
{
    const CMolecule* pMolecule = m_pDocument->GetMolecule(molecule);
    const CCellList& titles = m_pDocument->m_sheet.m_titles;
    if (pMolecule == nullptr || title < 0 || title >= titles.Count())
        return std::string();
    // A molecule's own rule for this title wins over the column's rule. Formula mode shows only
    // the own rule, so a cell that follows its column is empty there.
    const char* pOwn = pMolecule->m_rules.FindRule(titles.GetKey(title));
    if (m_showFormulas)
        return OrEmpty(pOwn);
    return Evaluate(molecule + 1, title, pOwn != nullptr ? pOwn : OrEmpty(titles.GetRule(title)));
}

// The cell's own rule is found by the title's and the label's keys, not by position. Without one
// the summary row's rule applies, never the column's.
std::string CSpreadsheetModel::CalculatorCellText(int label, int title) const
{
    const CSheet& sheet = m_pDocument->m_sheet;
    const char* pKey = sheet.m_titles.GetKey(title);
    const char* pLabel = sheet.m_labels.GetKey(label);
    if (pKey == nullptr || pLabel == nullptr)
        return std::string();
    const char* pOwn = sheet.m_calculator.FindCellRule(pKey, pLabel);
    if (m_showFormulas)
        return OrEmpty(pOwn);
    // Summary rows read the rows' values through their functions; the row
    // itself counts as the first molecule.
    return Evaluate(1, title, pOwn != nullptr ? pOwn : OrEmpty(sheet.m_labels.GetRule(label)));
}

std::string CSpreadsheetModel::FitLabelText(int fit) const
{
    const auto& fits = m_pDocument->m_charts.m_regressions;
    if (fit < 0 || fit >= static_cast<int>(fits.size()))
        return std::string();
    return fits[static_cast<size_t>(fit)]->GetName();
}

std::string CSpreadsheetModel::FitCellText(int fit, int title) const
{
    const auto& fits = m_pDocument->m_charts.m_regressions;
    const char* pKey = m_pDocument->m_sheet.m_titles.GetKey(title);
    if (fit < 0 || fit >= static_cast<int>(fits.size()) || pKey == nullptr)
        return std::string();
    const CRegression& regression = *fits[static_cast<size_t>(fit)];
    // In value mode the cell is worked out by a formula built here: a fit named fit1, if it needs
    // no quotes, gives =@fitCoef(fit1), evaluated for this title's column.
    if (!m_showFormulas)
        return Evaluate(1, title, "=@fitCoef(" + QuoteIfNeeded(regression.GetName()) + ")");
    // Formula mode tells what part the column plays in the fit, matching names without regard to
    // case; a column with no part in it gets a single blank.
    if (EqualsNoCase(pKey, regression.m_dependent.m_name))
        return "dependent";
    for (const CRegressionColumn& variable : regression.m_variables)
        if (EqualsNoCase(pKey, variable.m_name))
            return "independent";
    return " ";
}
