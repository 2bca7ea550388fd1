/*
 * Puts a table view, its model and a row of buttons on one document, and turns clicks and commands
 * into changes of that document. Table rows are translated back into molecules, summary labels and
 * fits with the same order of bands as the model uses. Commands that alter the sheet then ask the
 * document to reset or refresh its spreadsheet windows, and the calls come back here as ResetModel
 * and Refresh. The document pointer is not owned and becomes null in DocumentClosed, so the
 * commands that use it test it first.
 */
#include "gui/preferences/SpreadsheetWidget.h"

#include "core/molecule/Molecule.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/preferences/SpreadsheetAddColumnDialog.h"
#include "gui/preferences/SpreadsheetDockWindow.h"
#include "gui/preferences/SpreadsheetHeaderView.h"
#include "gui/preferences/SpreadsheetModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

constexpr uint32_t kChangeSpreadsheet = 0x800;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr int kDefaultSectionSize = 110;

} // namespace

CSpreadsheetWidget::CSpreadsheetWidget(CQuorDoc* pDocument, QWidget* pParent)
    : QWidget(pParent), m_pDocument(pDocument)
{
    // Closing the widget deletes it, and the destructor then takes it off the document's list of
    // views.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pModel = new CSpreadsheetModel(pDocument, this);
    m_pTable = new QTableView(this);
    m_pTable->setHorizontalHeader(new CSpreadsheetHeaderView(m_pTable));
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->horizontalHeader()->setDefaultSectionSize(kDefaultSectionSize);
    m_pTable->verticalHeader()->setStretchLastSection(true);
    // One unbroken block of cells at a time, which suits Copy and Paste, offered only for a
    // rectangular selection.
    m_pTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_pTable->setModel(m_pModel);
    m_pTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pTable, &QTableView::customContextMenuRequested, this,
            &CSpreadsheetWidget::contextMenuRequested);
    connect(m_pTable, &QTableView::clicked, this, &CSpreadsheetWidget::itemClicked);
    BuildLayout();
}

CSpreadsheetWidget::~CSpreadsheetWidget()
{
    // Null after DocumentClosed: the document is going and must not be called.
    if (m_pDocument != nullptr)
        m_pDocument->RemoveSpreadsheetView(this);
}

void CSpreadsheetWidget::BuildLayout()
{
    auto newButton = [this](const QString& text, void (CSpreadsheetWidget::*slot)()) {
        auto* pButton = new QPushButton(text, this);
        connect(pButton, &QPushButton::clicked, this, slot);
        return pButton;
    };
    m_pFormulaButton = newButton(tr("f(x)"), &CSpreadsheetWidget::showFormulasClicked);
    m_pAddButton = newButton(tr("Add..."), &CSpreadsheetWidget::addClicked);
    m_pDeleteButton = newButton(tr("Delete"), &CSpreadsheetWidget::deleteClicked);
    m_pSortButton = newButton(tr("Sort"), &CSpreadsheetWidget::sortClicked);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTable);
    auto* pButtons = new QHBoxLayout;
    for (QPushButton* pButton : {m_pFormulaButton, m_pAddButton, m_pDeleteButton, m_pSortButton})
        pButtons->addWidget(pButton);
    // The stretch takes the spare width, so the buttons stay together at the left.
    pButtons->addStretch(10);
    pLayout->addLayout(pButtons);
}

// ---- what the document calls ----

void CSpreadsheetWidget::ResetModel()
{
    // A reset makes the header set up its sections anew, so the widths that were set are applied
    // again afterwards.
    m_pModel->Reset();
    for (const auto& [column, width] : m_columnWidths)
        m_pTable->setColumnWidth(column, width);
}

void CSpreadsheetWidget::Refresh()
{
    m_pModel->RefreshAll();
    // RefreshAll announces changed cells only, so the headers are told separately. An empty header
    // is skipped, as its last section would be -1.
    for (QHeaderView* pHeader : {m_pTable->horizontalHeader(), m_pTable->verticalHeader()})
        if (pHeader->count() > 0)
            pHeader->headerDataChanged(pHeader->orientation(), 0, pHeader->count() - 1);
    m_pFormulaButton->setText(m_pModel->ShowsFormulas() ? tr("=?") : tr("f(x)"));
}

void CSpreadsheetWidget::SetColumnWidth(int column, int width)
{
    // Negative widths are refused, which leaves -1 free as the answer of ColumnWidth for a column
    // without a set width.
    if (column < 0 || width < 0)
        return;
    m_columnWidths[column] = width;
    m_pTable->setColumnWidth(column, width);
}

int CSpreadsheetWidget::ColumnWidth(int column) const
{
    const auto found = m_columnWidths.find(column);
    return found == m_columnWidths.end() ? -1 : found->second;
}

void CSpreadsheetWidget::DocumentClosed()
{
    // The pointer is cleared first, because closing the window at the end can lead to the
    // destructor, which would otherwise call the document. The dialog and the model let go of it
    // before that too.
    m_pDocument = nullptr;
    if (m_pAddDialog != nullptr)
        m_pAddDialog->SetDocument(nullptr);
    m_pModel->SetDocument(nullptr);
    if (auto* pWindow = qobject_cast<CSpreadsheetDockWindow*>(parentWidget()))
        pWindow->close();
}

// ---- commands ----

void CSpreadsheetWidget::showFormulasClicked()
{
    // The mode lives in this widget's model, so other windows on the same document keep theirs.
    m_pModel->SetShowFormulas(!m_pModel->ShowsFormulas());
    Refresh();
}

// Finds the bottom row and the rightmost column of the selection, each on its own: cells (2, 1)
// and (4, 3) give row 4, column 3. With nothing selected both fall on the blank row and column at
// the end of the table.
void CSpreadsheetWidget::InsertionPoint(int& row, int& column) const
{
    row = -1;
    column = -1;
    if (const QItemSelectionModel* pSelection = m_pTable->selectionModel()) {
        for (const QModelIndex& index : pSelection->selectedIndexes()) {
            row = std::max(row, index.row());
            column = std::max(column, index.column());
        }
    }
    if (row < 0)
        row = m_pModel->rowCount() - 1;
    if (column < 0)
        column = m_pModel->columnCount() - 1;
}

void CSpreadsheetWidget::addClicked()
{
    if (m_pDocument == nullptr)
        return;
    // Made on first use and kept as a child for later calls; Prepare gives it the current position
    // each time.
    if (m_pAddDialog == nullptr)
        m_pAddDialog = new CSpreadsheetAddColumnDialog(m_pDocument, this);
    int row = 0;
    int column = 0;
    InsertionPoint(row, column);
    m_pAddDialog->Prepare(row, column, m_pTable);
    (void)RunModal(*m_pAddDialog);
}

void CSpreadsheetWidget::itemClicked(const QModelIndex& index)
{
    if (m_pDocument == nullptr || !index.isValid())
        return;
    CQuorDoc& document = *m_pDocument;
    const int molecules = document.MoleculeCount();
    const int labels = document.m_sheet.m_labels.Count();
    const int fits = static_cast<int>(document.m_charts.m_regressions.size());
    // Without the title row, the index runs through molecules, labels and fits in turn. With 3
    // molecules and 2 labels, row 6 gives i = 5, which is fit 5 - 3 - 2 = 0. The column clicked
    // plays no part.
    const int i = index.row() - 1;
    if (i >= 0 && i < molecules) {
        // Clicking the focus molecule again changes nothing, so the main window is not redrawn.
        if (i == document.FocusIndex())
            return;
        document.SetFocusIndex(i);
        document.UpdateMainWindow();
        return;
    }
    CMolecule* pFocus = document.GetFocus();
    if (i >= molecules + labels && i < molecules + labels + fits && pFocus != nullptr) {
        CEntity* pFit =
            document.m_charts.m_regressions[static_cast<size_t>(i - molecules - labels)].get();
        // The old picks are cleared so that the fit ends up as the focus molecule's only pick.
        pFocus->Unpick(kAllBits, kAllBits);
        pFocus->SetPicks({pFit});
        document.UpdateMainWindow();
    }
}

// Works in two stages: the selection is first sorted into whole columns, whole rows and single
// cells, then columns and rows are removed using counts taken beforehand. A title cell stands for
// its column and a label cell for its row; a cell inside the molecule band loses only its own
// rule.
void CSpreadsheetWidget::deleteClicked()
{
    QItemSelectionModel* pSelection = m_pTable->selectionModel();
    if (m_pDocument == nullptr || pSelection == nullptr)
        return;
    CQuorDoc& document = *m_pDocument;
    CSheet& sheet = document.m_sheet;
    const int molecules = document.MoleculeCount();
    const int titles = sheet.m_titles.Count();
    const int labels = sheet.m_labels.Count();
    const int fits = static_cast<int>(document.m_charts.m_regressions.size());
    // A click on a fit row leaves a pointer to that fit among a molecule's picks, so picks are
    // dropped before fits or molecules are deleted.
    for (int i = 0; i < molecules; ++i)
        document.GetMolecule(i)->Unpick(kAllBits, kAllBits);

    // Sets keep the numbers sorted, as the deletions below need, and hold a row once even if it is
    // found both as a whole and by its label cell.
    std::set<int> columns;
    std::set<int> rows;
    for (int c = 0; c < m_pModel->columnCount(); ++c)
        if (pSelection->isColumnSelected(c, QModelIndex()))
            columns.insert(c);
    for (int r = 0; r < m_pModel->rowCount(); ++r)
        if (pSelection->isRowSelected(r, QModelIndex()))
            rows.insert(r);
    const QModelIndexList cells = pSelection->selectedIndexes();
    bool rulesRemoved = false;
    for (const QModelIndex& cell : cells) {
        const int r = cell.row();
        const int c = cell.column();
        if (c == 0) {
            rows.insert(r);
        } else if (c <= titles && r == 0) {
            columns.insert(c);
        } else if (c <= titles && r >= 1 && r <= molecules) {
            // Only the molecule's own rule goes: the column formula applies again.
            rulesRemoved |=
                document.GetMolecule(r - 1)->m_rules.RemoveKey(sheet.m_titles.GetKey(c - 1));
        }
    }
    // Nothing was selected in any form, so the user is told and the document is not marked as
    // changed.
    if (cells.isEmpty() && columns.empty() && rows.empty()) {
        CMsgBox box;
        box.m_pParent = this;
        (void)box.ShowMessage(kMsgFailure, "Select a column, row or cell to delete.", __FILE__,
                              __LINE__);
        return;
    }
    // Runs after the loop above, which finds rule keys by title index; removing titles earlier
    // would shift those indexes.
    DeleteColumns({columns.begin(), columns.end()}, titles);
    DeleteRows({rows.begin(), rows.end()}, molecules, labels, fits);
    if (!columns.empty() || !rows.empty()) {
        document.SetModified(kChangeSpreadsheet);
        // Every window on the document changes shape, not only this one.
        document.ResetSpreadsheetModels();
        return;
    }
    if (rulesRemoved)
        document.SetModified(kChangeSpreadsheet);
    // Only rules inside cells changed, if anything, so the table keeps its shape and a repaint is
    // enough.
    document.RefreshSpreadsheetWidgets();
}

// Goes from the highest column down, so that a removal never shifts one still to come. Columns 2
// and 3 remove title 2, then title 1; the other way round, title 2 would have moved to 1 before
// its turn. The label column and the blank column are skipped. The numbers must come in ascending
// order.
void CSpreadsheetWidget::DeleteColumns(std::vector<int> columns, int titleCount)
{
    CCellList& titles = m_pDocument->m_sheet.m_titles;
    for (auto c = columns.rbegin(); c != columns.rend(); ++c)
        if (*c >= 1 && *c <= titleCount)
            titles.RemoveAt(*c - 1);
}

// Also goes from the bottom up, which takes fits first, then labels, then molecules, so the counts
// passed in still mark the bands correctly. With 3 molecules, 2 labels and 1 fit, rows 2, 5 and 6
// remove fit 0, label 1 and molecule 1, in that order. The title row and the blank row match no
// branch.
void CSpreadsheetWidget::DeleteRows(std::vector<int> rows, int molecules, int labels, int fits)
{
    CQuorDoc& document = *m_pDocument;
    auto& regressions = document.m_charts.m_regressions;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        const int i = *r - 1;
        if (i < 0)
            continue;
        if (i < molecules)
            document.DeleteMolecule(i, false);
        else if (i < molecules + labels)
            document.m_sheet.m_labels.RemoveAt(i - molecules);
        else if (i < molecules + labels + fits)
            regressions.erase(regressions.begin() + (i - molecules - labels));
    }
}

// ---- context menu ----

void CSpreadsheetWidget::FillContextMenu(QMenu& menu)
{
    const bool rectangle = IsRectangularSelection();
    menu.addAction(tr("Copy"), this, &CSpreadsheetWidget::Copy)->setEnabled(rectangle);
    menu.addAction(tr("Paste"), this, &CSpreadsheetWidget::Paste)->setEnabled(rectangle);
    menu.addAction(tr("Add..."), this, &CSpreadsheetWidget::addClicked);
    menu.addAction(tr("Sort"), this, &CSpreadsheetWidget::sortClicked);
    menu.addAction(tr("Delete Selected"), this, &CSpreadsheetWidget::deleteClicked);
    menu.addSeparator();
    // The main window's own action: choosing it shows the property panel.
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
        if (QAction* pProperties = pWindow->PropertiesAction())
            menu.addAction(pProperties);
}

void CSpreadsheetWidget::contextMenuRequested(const QPoint& position)
{
    if (m_pDocument == nullptr)
        return;
    // exec returns only once the menu has closed, so it can live on the stack. The position
    // arrives in the viewport's coordinates, not the table's, hence the mapping through the
    // viewport.
    QMenu menu(this);
    FillContextMenu(menu);
    menu.exec(m_pTable->viewport()->mapToGlobal(position));
}

// ---- the view of a spreadsheet window ----

CSpreadsheetView::CSpreadsheetView(CQuorDoc* pDocument, QWidget* pParent)
    : CSpreadsheetWidget(pDocument, pParent)
{}

// Takes the view off the document's list while it is still a full CSpreadsheetView; the base
// destructor, which runs next, makes the same call if the document pointer is still set.
CSpreadsheetView::~CSpreadsheetView()
{
    if (GetDocument() != nullptr)
        GetDocument()->RemoveSpreadsheetView(this);
}
