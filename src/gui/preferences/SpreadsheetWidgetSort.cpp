// The spreadsheet's sort of a document's molecules by one column.
#include "core/molecule/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Value.h"
#include "gui/common/ChemicalNames.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/DocumentRows.h"
#include "gui/document/QuorDoc.h"
#include "gui/preferences/SpreadsheetSort.h"
#include "gui/preferences/SpreadsheetWidget.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// The document's modified word gets this bit when its molecules are reordered.
constexpr uint32_t kChangeMoleculeOrder = 0x4000000;

int KindRank(const CValue& value)
{
    switch (value.GetType()) {
    case CValue::kString:
        return 1;
    case CValue::kNumber:
        return 2;
    default:
        return 0;
    }
}

// Orders two values of the same rank; `sign` 1 ascending, -1 descending.
bool SameKindBefore(const CValue& a, const CValue& b, int sign)
{
    if (a.GetType() == CValue::kString)
        return CompareChemicalNames(a.GetString().c_str(), b.GetString().c_str()) == -sign;
    if (a.GetType() != CValue::kNumber)
        return false;
    const double x = a.GetNumber();
    const double y = b.GetNumber();
    if (std::isnan(x) || std::isnan(y))
        return !std::isnan(x) && std::isnan(y);
    return sign > 0 ? x < y : x > y;
}

bool SortValueBefore(const CValue& a, const CValue& b, int sign)
{
    const int rankA = KindRank(a);
    const int rankB = KindRank(b);
    if (rankA != rankB)
        return rankA < rankB;
    return SameKindBefore(a, b, sign);
}

struct CSortEntry
{
    CMolecule* m_pMolecule = nullptr;
    CValue m_value;
};

// The value of molecule i's cell in table column `column` (>= 1), as the
// table evaluates it; empty without a rule or on an error.
void EvaluateCell(CQuorDoc& document, CFormulaEvaluator& evaluator, const CDocumentRows& rows,
                  int molecule, int column, CValue& value)
{
    const CCellList& titles = document.m_sheet.m_titles;
    const char* pKey = titles.GetKey(column - 1);
    const char* pRule = nullptr;
    if (pKey != nullptr)
        pRule = document.GetMolecule(molecule)->m_rules.FindRule(pKey);
    if (pRule == nullptr)
        pRule = titles.GetRule(column - 1);
    value.Clear();
    if (pKey == nullptr || pRule == nullptr)
        return;
    std::string text;
    if (evaluator.Evaluate(&rows, molecule + 1, column, pKey, pRule, text, value) != 0)
        value.Clear();
}

} // namespace

bool SortValueAscending(const CValue& a, const CValue& b)
{
    return SortValueBefore(a, b, 1);
}

bool SortValueDescending(const CValue& a, const CValue& b)
{
    return SortValueBefore(a, b, -1);
}

void CSpreadsheetWidget::sortClicked()
{
    const QItemSelectionModel* pSelection = m_pTable->selectionModel();
    if (m_pDocument == nullptr || pSelection == nullptr)
        return;
    const bool descending = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    std::set<int> columns;
    for (const QModelIndex& index : pSelection->selectedColumns())
        columns.insert(index.column());
    if (columns.empty())
        for (const QModelIndex& index : pSelection->selectedIndexes())
            columns.insert(index.column());
    if (columns.size() != 1) {
        CMsgBox box;
        box.m_pParent = this;
        box.ShowMessage(kMsgFailure,
                        columns.empty() ? "Select a column to sort."
                                        : "Multiple columns are selected.\n\nSort can only be "
                                          "applied to a single column.",
                        __FILE__, __LINE__);
        return;
    }
    SortByColumn(*columns.begin(), descending);
}

void CSpreadsheetWidget::SortByColumn(int column, bool descending)
{
    if (m_pDocument == nullptr || column < 0)
        return;
    CQuorDoc& document = *m_pDocument;
    const int molecules = document.MoleculeCount();
    std::vector<CSortEntry> entries(static_cast<size_t>(molecules));
    CFormulaEvaluator evaluator;
    const CDocumentRows rows(document);
    for (int i = 0; i < molecules; ++i) {
        CSortEntry& entry = entries[static_cast<size_t>(i)];
        entry.m_pMolecule = document.GetMolecule(i);
        if (column == 0)
            entry.m_value.SetString(entry.m_pMolecule->GetPath());
        else
            EvaluateCell(document, evaluator, rows, i, column, entry.m_value);
    }
    const auto before = descending ? &SortValueDescending : &SortValueAscending;
    std::stable_sort(entries.begin(), entries.end(),
                     [before](const CSortEntry& a, const CSortEntry& b) {
                         return before(a.m_value, b.m_value);
                     });
    for (int i = 0; i < molecules; ++i)
        document.SetMoleculeAt(i, entries[static_cast<size_t>(i)].m_pMolecule);
    document.SetModified(kChangeMoleculeOrder);
    document.RefreshSpreadsheetWidgets();
    document.UpdateMainWindow();
}
