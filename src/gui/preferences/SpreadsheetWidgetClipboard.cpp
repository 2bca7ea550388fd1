// The spreadsheet table's copy and paste: cells as tab-separated text and,
// with the label column, molecules in the program's own clipboard format.
#include "core/molecule/Molecule.h"
#include "core/storage/Stream.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/preferences/SpreadsheetPasteDialog.h"
#include "gui/preferences/SpreadsheetText.h"
#include "gui/preferences/SpreadsheetWidget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Copy stores the molecule records under this name, and CanPaste and Paste look them up by it, so
// the three must keep using the same one.
constexpr const char* kMoleculeListFormat = "Quorvat Molecule List R3";
// More molecules than this are copied only when the user agrees.
constexpr int kMoleculesCopiedWithoutAsking = 10;

// The smallest and largest row and column among the selected cells.
struct CCellRange
{
    // The limits start reversed so that the first cell replaces all four. Without any cell they
    // keep these values and describe nothing; m_cells == 0 tells that case.
    int m_top = INT_MAX;
    int m_left = INT_MAX;
    int m_bottom = -1;
    int m_right = -1;
    int m_cells = 0;
};

CCellRange SelectedRange(const QItemSelectionModel& selection)
{
    CCellRange range;
    for (const QModelIndex& index : selection.selectedIndexes()) {
        range.m_top = std::min(range.m_top, index.row());
        range.m_left = std::min(range.m_left, index.column());
        range.m_bottom = std::max(range.m_bottom, index.row());
        range.m_right = std::max(range.m_right, index.column());
        ++range.m_cells;
    }
    return range;
}

// A tab goes before every column but the first, so an empty cell still holds its place: a row of
// "A", "" and "C" becomes "A\t\tC\n".
QString RectangleText(const QAbstractItemModel& model, const CCellRange& range)
{
    QString text;
    for (int row = range.m_top; row <= range.m_bottom; ++row) {
        for (int column = range.m_left; column <= range.m_right; ++column) {
            if (column > range.m_left)
                text += '\t';
            text += model.index(row, column).data().toString();
        }
        text += '\n';
    }
    return text;
}

// The molecules first .. last written one after the other; empty when a
// write failed.
QByteArray MoleculeRecords(CQuorDoc& document, int first, int last)
{
    CStream stream;
    if (!stream.OpenMemory())
        return {};
    // One failed write gives up the whole batch instead of returning the records before it.
    for (int i = first; i <= last; ++i)
        if (document.GetMolecule(i)->WriteToStream(stream) != 0)
            return {};
    return QByteArray(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

bool AskToCopyMolecules(QWidget* pParent)
{
    CMsgBox box;
    box.m_pParent = pParent;
    return box.ShowMessage(kMsgYesNo, "Copy molecules to clipboard?", __FILE__, __LINE__) ==
           kMsgBoxYes;
}

void ReportDamagedMolecules(QWidget* pParent, int pasted)
{
    CMsgBox box;
    box.m_pParent = pParent;
    box.ShowMessage(kMsgFailure,
                    "The clipboard's molecule data is damaged; " + std::to_string(pasted) +
                        " molecule(s) pasted.",
                    __FILE__, __LINE__);
}

} // namespace

bool CSpreadsheetWidget::IsRectangularSelection() const
{
    // A table view has no selection model until it is given a model.
    const QItemSelectionModel* pSelection = m_pTable->selectionModel();
    if (pSelection == nullptr)
        return false;
    const CCellRange range = SelectedRange(*pSelection);
    // The selected indexes hold no duplicates, so comparing their count with the area is enough.
    // Cells (2,1) and (3,2) span two rows and two columns, area 4, but count 2: not a rectangle.
    // The test for zero cells comes first because the limits mean nothing without one.
    return range.m_cells > 0 &&
           range.m_cells == (range.m_bottom - range.m_top + 1) * (range.m_right - range.m_left + 1);
}

bool CSpreadsheetWidget::CanPaste() const
{
    const QMimeData* pData = QApplication::clipboard()->mimeData();
    return pData != nullptr && (pData->hasFormat(kMoleculeListFormat) || pData->hasText());
}

void CSpreadsheetWidget::Copy()
{
    if (m_pDocument == nullptr || !IsRectangularSelection())
        return;
    const CCellRange range = SelectedRange(*m_pTable->selectionModel());
    auto pData = std::make_unique<QMimeData>();
    pData->setText(RectangleText(*m_pTable->model(), range));
    const int molecules = m_pDocument->MoleculeCount();
    // Row 0 holds the titles and row r the molecule r - 1, so a selection of the title row alone
    // takes no molecules along.
    if (range.m_left == 0 && range.m_top <= molecules + 1 && range.m_bottom > 0) {
        // The limits are clamped to the molecules: with five of them, rows 0 to 3 give 0 to 2, and
        // rows 4 to 8 give 3 to 4. A selection wholly below the molecules gives first > last,
        // which is tested before anything is written.
        const int first = std::max(range.m_top - 1, 0);
        const int last = std::min(range.m_bottom - 1, molecules - 1);
        // The difference is one less than the count: 0 to 9 is ten molecules and copied at once, 0
        // to 10 is eleven and asks. A refusal still leaves the text on the clipboard.
        const bool copyMolecules =
            last - first < kMoleculesCopiedWithoutAsking || AskToCopyMolecules(this);
        if (copyMolecules && first <= last)
            pData->setData(kMoleculeListFormat, MoleculeRecords(*m_pDocument, first, last));
    }
    // The clipboard takes ownership of the data, hence the release.
    QApplication::clipboard()->setMimeData(pData.release(), QClipboard::Clipboard);
}

void CSpreadsheetWidget::Paste()
{
    if (m_pDocument == nullptr || !IsRectangularSelection())
        return;
    const CCellRange range = SelectedRange(*m_pTable->selectionModel());
    const int molecules = m_pDocument->MoleculeCount();
    // The row number serves as the insert index without a shift: row 0 gives 0, before the first
    // molecule, and row 3 gives 3, after the molecule with index 2. The value -1 stands for the
    // end of the list.
    const int insertAt = range.m_left == 0 && range.m_top < molecules + 1 ? range.m_top : -1;
    const QMimeData* pData = QApplication::clipboard()->mimeData();
    if (pData == nullptr)
        return;
    bool pasteMolecules = pData->hasFormat(kMoleculeListFormat);
    bool pasteText = pData->hasText();
    // pData is not used past this question: the clipboard can change while the dialog runs, so
    // both branches below fetch its contents again.
    if (pasteMolecules && pasteText) {
        CSpreadsheetPasteDialog dialog(this);
        // Any other result, such as a cancelled dialog, clears both flags and ends in the last
        // branch, which leaves the document unmarked.
        const int choice = RunModal(dialog);
        pasteMolecules = choice == CSpreadsheetPasteDialog::kPasteMolecules;
        pasteText = choice == CSpreadsheetPasteDialog::kPasteText;
    }
    if (pasteMolecules) {
        // The clipboard's data may change while the document reads: a copy.
        QByteArray bytes = QApplication::clipboard()->mimeData()->data(kMoleculeListFormat);
        CStream stream;
        if (!stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())))
            return;
        const CQuorDoc::CPasteResult result = m_pDocument->PasteMolecules(stream, insertAt);
        stream.Close();
        // Damage does not end the paste: the molecules counted in the result stay, so the document
        // is still marked and its tables reset below.
        if (result.m_damaged)
            ReportDamagedMolecules(this, result.m_count);
    } else if (pasteText) {
        std::string text;
        // Text that cannot be converted is refused as a whole, before any cell is written.
        if (!ToSpreadsheetText(QApplication::clipboard()->text(), text)) {
            ReportTextOutsideLatin1(this);
            return;
        }
        CStream stream;
        if (!stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
            return;
        m_pDocument->PasteText(stream, range.m_top, range.m_left);
        stream.Close();
    } else {
        return;
    }
    // Both kinds of paste arrive here. The models are reset, not just repainted, because pasted
    // molecules change the number of rows.
    m_pDocument->m_changed = true;
    m_pDocument->ResetSpreadsheetModels();
}
