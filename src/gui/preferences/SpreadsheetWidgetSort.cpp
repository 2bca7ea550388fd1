// The spreadsheet's sort of a document's molecules by one column.
#include "core/formula/FormulaEvaluator.h"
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
#include <numeric>
#include <set>
#include <string>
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
// Text values compare by their name keys (split once when many are sorted).
bool SameKindBefore(const CValue& a, const CChemicalNameKey& keyA, const CValue& b,
                    const CChemicalNameKey& keyB, int sign)
{
    // The result is compared with exactly -1 or 1, so this relies on CompareChemicalNameKeys
    // returning those values and not just any negative or positive number.
    if (a.GetType() == CValue::kString)
        return CompareChemicalNameKeys(keyA, keyB) == -sign;
    // Two values that are neither text nor numbers tie, and the stable sort leaves them in their
    // present order.
    if (a.GetType() != CValue::kNumber)
        return false;
    const double x = a.GetNumber();
    const double y = b.GetNumber();
    // NaN goes after the other numbers in both directions, and two NaNs tie: 3, NaN, 1 sorts to 1,
    // 3, NaN ascending and 3, 1, NaN descending. Plain < would make NaN equal to every number,
    // which breaks the consistent order std::stable_sort requires.
    if (std::isnan(x) || std::isnan(y))
        return !std::isnan(x) && std::isnan(y);
    return sign > 0 ? x < y : x > y;
}

bool SortValueBefore(const CValue& a, const CChemicalNameKey& keyA, const CValue& b,
                     const CChemicalNameKey& keyB, int sign)
{
    const int rankA = KindRank(a);
    const int rankB = KindRank(b);
    // The ranks are compared without the sign, which keeps the three groups in place when the
    // direction turns.
    if (rankA != rankB)
        return rankA < rankB;
    return SameKindBefore(a, keyA, b, keyB, sign);
}

// The name key of a text value; the empty name's for any other.
CChemicalNameKey KeyOf(const CValue& value)
{
    return value.GetType() == CValue::kString ? CChemicalNameKey(value.GetString().c_str())
                                              : CChemicalNameKey();
}

// Builds both keys on each call, which suits a single comparison; SortByColumn prepares its keys
// beforehand and calls the other overload.
bool SortValueBefore(const CValue& a, const CValue& b, int sign)
{
    return SortValueBefore(a, KeyOf(a), b, KeyOf(b), sign);
}

// The value of every molecule's cell in table column `column` (>= 1), as the
// table evaluates it: the molecule's own rule, else the column's; empty
// without a rule or on an error.
std::vector<CValue> FormulaColumnValues(CQuorDoc& document, int column)
{
    std::vector<CValue> values(static_cast<size_t>(document.MoleculeCount()));
    for (CValue& value : values)
        value.Clear();
    const CCellList& titles = document.m_sheet.m_titles;
    // Table column 0 holds the labels, so table column 1 is title 0. Without a key all values stay
    // cleared and alike, and the sort changes nothing.
    const char* pKey = titles.GetKey(column - 1);
    if (pKey == nullptr)
        return values;
    const std::string key = pKey;
    // The pointer is kept beside the string because it alone tells a missing rule from an empty
    // one.
    const char* pColumnRule = titles.GetRule(column - 1);
    const std::string columnRule = pColumnRule != nullptr ? pColumnRule : "";
    CFormulaEvaluator evaluator;
    const CDocumentPass pass(document);
    const CDocumentRows& rows = pass.Rows();
    std::string ownRule;
    std::string text;
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        const char* pOwnRule = document.GetMolecule(i)->m_rules.FindRule(pKey);
        if (pOwnRule == nullptr && pColumnRule == nullptr)
            continue;
        if (pOwnRule != nullptr)
            ownRule = pOwnRule;
        CValue& value = values[static_cast<size_t>(i)];
        // Molecule i stands in table row i + 1, below the titles. A nonzero result is an error,
        // and whatever the evaluation left in the value is then dropped.
        if (evaluator.Evaluate(&rows, i + 1, column, key,
                               pOwnRule != nullptr ? ownRule : columnRule, text, value) != 0)
            value.Clear();
    }
    return values;
}

std::vector<CValue> SortColumnValues(CQuorDoc& document, int column)
{
    if (column != 0)
        return FormulaColumnValues(document, column);
    std::vector<CValue> values(static_cast<size_t>(document.MoleculeCount()));
    for (size_t i = 0; i < values.size(); ++i)
        values[i].SetString(document.GetMolecule(static_cast<int>(i))->GetPath());
    return values;
}

} // namespace

bool SortValueAscending(const CValue& a, const CValue& b)
{
    return SortValueBefore(a, b, 1);
}

// The sign is turned instead of negating SortValueAscending: a negated result would put each of
// two equal values before the other.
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
    // Fully selected columns take precedence, and stray cells in other columns are then ignored.
    // Only without a full column do the single cells decide; the set counts five cells of one
    // column once.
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
    // All values are taken before anything moves, since a formula is evaluated for the row its
    // molecule holds now.
    const std::vector<CValue> values = SortColumnValues(document, column);
    // The molecules' present indices in their new order, applied in one pass.
    std::vector<int> order(values.size());
    // Values 5, 2, 9 give the order 1, 0, 2 ascending and 2, 0, 1 descending: each entry names the
    // molecule that moves to that place.
    std::iota(order.begin(), order.end(), 0);
    std::vector<CChemicalNameKey> keys;
    keys.reserve(values.size());
    for (const CValue& value : values)
        keys.push_back(KeyOf(value));
    const int sign = descending ? -1 : 1;
    // Only the indices move. The values and keys stay where they are, so a and b remain valid
    // subscripts into both throughout the sort.
    std::stable_sort(order.begin(), order.end(), [&values, &keys, sign](int a, int b) {
        const size_t i = static_cast<size_t>(a);
        const size_t j = static_cast<size_t>(b);
        return SortValueBefore(values[i], keys[i], values[j], keys[j], sign);
    });
    (void)document.ReorderMolecules(order);
    // The shape of the table is unchanged, so after the reordering a repaint of the widgets is
    // enough, without a model reset.
    document.SetModified(kChangeMoleculeOrder);
    document.RefreshSpreadsheetWidgets();
    document.UpdateMainWindow();
}
