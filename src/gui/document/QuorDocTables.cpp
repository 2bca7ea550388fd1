/*
 * Turns text typed or pasted into the spreadsheet into rules, kept by the molecules, the
 * calculator or the lists of column titles and row labels. Cells are stored under the text of
 * their title, not under a column number, so a renamed header has to take its cell rules along to
 * the new key. Edits of a single cell or header then update the views in one of two ways:
 * RefreshSpreadsheetWidgets when the table keeps its shape, ResetSpreadsheetModels when a row or
 * column has come or gone.
 */
#include "gui/document/QuorDoc.h"

#include "core/model/ModelHelpers.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/CellText.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <cstdio>

namespace {

// The spreadsheet change bit of the document's change word.
constexpr uint32_t kChangeSpreadsheet = 0x800;
constexpr int kNewColumnWidth = 120;

// The fields of a line between tab characters, empty fields kept.
std::vector<std::string> TabFields(const std::string& line)
{
    // There is one field more than there are tabs: two tabs in a row between a and b give "a", ""
    // and "b", and an empty line gives one empty field.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // With no tab left, npos as the length takes the rest of the line.
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string ColumnName(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "Column %d", number);
    return name;
}

} // namespace

// A column past the last title adds a single title, however far past it lies: with three titles,
// columns 3 and 9 both create the fourth.
void CQuorDoc::SetMoleculeCell(int row, int column, const std::string& text)
{
    CMolecule* pMolecule = GetMolecule(row);
    if (pMolecule == nullptr || column < 0)
        return;
    std::string typed = text;
    Trim(typed);
    std::string key;
    std::string rule;
    SplitKeyAndRule(typed, key, rule);
    CCellList& titles = m_sheet.m_titles;
    if (column < titles.Count()) {
        // Text without a rule is made into one: a number becomes "=" and the key, other text goes
        // through QuotedTextRule. If both parts are empty, the empty rule is passed on as it is.
        if (rule.empty() && !key.empty())
            rule = ReadsAsNumber(typed) ? "=" + key : QuotedTextRule(key);
        pMolecule->m_rules.SetOrRemoveRule(titles.GetKey(column), rule);
        RefreshSpreadsheetWidgets();
        m_changed = true;
        return;
    }
    // Blank text past the last title must not create a column.
    if (key.empty() && rule.empty())
        return;
    // The lowest free number is used, so with "Column 0" and "Column 2" present the new title is
    // "Column 1".
    int number = 0;
    while (titles.IndexOf(ColumnName(number)) >= 0)
        ++number;
    const std::string name = ColumnName(number);
    // The title has to be in the list before the width is set, because SetColumnWidth replaces -1
    // by the current number of titles.
    titles.SetRule(name, "=");
    pMolecule->m_rules.SetOrRemoveRule(name, rule.empty() ? "=" + key : rule);
    ResetSpreadsheetModels();
    SetColumnWidth(-1, kNewColumnWidth);
    m_changed = true;
}

void CQuorDoc::SetCalculatorCell(int label, int column, const std::string& text)
{
    const char* pLabel = m_sheet.m_labels.GetKey(label);
    const char* pColumn = m_sheet.m_titles.GetKey(column);
    // A null key for either position ends the edit before anything is changed.
    if (pLabel == nullptr || pColumn == nullptr)
        return;
    std::string key;
    std::string rule;
    SplitKeyAndRule(text, key, rule);
    if (rule.empty() && !key.empty())
        rule = "=" + key;
    // Copies: the keys point into lists that the edit may change.
    m_sheet.m_calculator.SetCellRule(std::string(pColumn), std::string(pLabel), rule);
    m_changed = true;
    RefreshSpreadsheetWidgets();
}

void CQuorDoc::PasteText(CStream& stream, int row, int column)
{
    std::vector<std::string> lines;
    std::string line;
    while (stream.ReadWholeLine(line))
        lines.push_back(line);
    const int molecules = MoleculeCount();
    const int rows = molecules + m_sheet.m_labels.Count();
    const int columns = m_sheet.m_titles.Count();
    // Row and column count from 1, and lower values also start at the first cell: row 3 gives
    // target 2. Lines and fields beyond the last row or column are dropped, so a paste adds
    // neither rows nor columns.
    int target = row < 1 ? 0 : row - 1;
    const int firstColumn = column < 1 ? 0 : column - 1;
    for (size_t i = 0; i < lines.size() && target < rows; ++i, ++target) {
        // Each tab separates a field, so an empty field keeps its column:
        // the fields are trimmed, never the line.
        while (!lines[i].empty() && (lines[i].back() == '\n' || lines[i].back() == '\r'))
            lines[i].pop_back();
        int c = firstColumn;
        for (std::string field : TabFields(lines[i])) {
            if (c >= columns)
                break;
            Trim(field);
            const std::string name = m_sheet.m_titles.GetKey(c);
            const std::string rule = ValueRule(field);
            if (target < molecules) {
                GetMolecule(target)->m_rules.SetOrRemoveRule(name, rule);
                m_modified |= kChangeSpreadsheet;
            } else {
                // Label rows follow the molecule rows, so with four molecules target 5 is label 1.
                m_sheet.m_calculator.SetCellRule(name, m_sheet.m_labels.GetKey(target - molecules),
                                                 rule);
                // Calculator cells have no change bit: the flag keeps them
                // from being closed away unsaved.
                m_changed = true;
            }
            ++c;
        }
    }
}

// Text with neither key nor rule removes the column, and a rule alone replaces the column's rule.
// A key changes the title or, past the last column, adds one.
void CQuorDoc::SetColumnHeader(int column, const std::string& text)
{
    std::string key;
    std::string rule;
    SplitKeyAndRule(text, key, rule);
    CCellList& titles = m_sheet.m_titles;
    const bool exists = column >= 0 && column < titles.Count();
    if (key.empty()) {
        if (!exists)
            return;
        m_changed = true;
        if (!rule.empty()) {
            titles.SetRuleAt(column, rule);
            RefreshSpreadsheetWidgets();
            return;
        }
        titles.RemoveAt(column);
        // Every view's table loses the column, not only the one edited.
        ResetSpreadsheetModels();
        return;
    }
    if (column < 0)
        return;
    m_changed = true;
    if (!exists) {
        titles.SetRule(key, rule);
        ResetSpreadsheetModels();
        SetColumnWidth(-1, kNewColumnWidth);
        return;
    }
    if (!rule.empty()) {
        titles.SetKeyAndRuleAt(column, key, rule);
    } else {
        // A copy of the old key, because GetKey points into the list that RenameAt is about to
        // change.
        const std::string oldKey = titles.GetKey(column);
        titles.RenameAt(column, key);
        // Cells are looked up by title, so the rules of each molecule are copied to the new key,
        // and below those of the calculator for each label. Without this the renamed column would
        // find no values.
        for (const auto& pMolecule : m_molecules)
            pMolecule->m_rules.CopyRule(oldKey, key);
        for (int i = 0; i < m_sheet.m_labels.Count(); ++i)
            m_sheet.m_calculator.CopyCellRuleKey1(m_sheet.m_labels.GetKey(i), oldKey, key);
    }
    // The whole column shows new values.
    RefreshSpreadsheetWidgets();
}

// Follows the same cases as SetColumnHeader. Only the calculator stores cells under a label, so a
// rename copies calculator rules, one for each title, and leaves the molecules alone.
void CQuorDoc::SetLabelHeader(int label, const std::string& text)
{
    std::string key;
    std::string rule;
    SplitKeyAndRule(text, key, rule);
    CCellList& labels = m_sheet.m_labels;
    const bool exists = label >= 0 && label < labels.Count();
    if (key.empty()) {
        if (!exists)
            return;
        m_changed = true;
        if (rule.empty()) {
            labels.RemoveAt(label);
            ResetSpreadsheetModels();
            return;
        }
        labels.SetRuleAt(label, rule);
        RefreshSpreadsheetWidgets();
        return;
    }
    if (label < 0)
        return;
    m_changed = true;
    if (!exists) {
        labels.SetRule(key, rule);
        ResetSpreadsheetModels();
        return;
    }
    if (!rule.empty()) {
        labels.SetKeyAndRuleAt(label, key, rule);
    } else {
        const std::string oldKey = labels.GetKey(label);
        labels.RenameAt(label, key);
        for (int c = 0; c < m_sheet.m_titles.Count(); ++c)
            m_sheet.m_calculator.CopyCellRuleKey2(oldKey, key, m_sheet.m_titles.GetKey(c));
    }
    RefreshSpreadsheetWidgets();
}

void CQuorDoc::PostColumn(const std::string& title, const std::string& formula, bool keepWidth)
{
    (void)m_sheet.m_titles.SetRuleStr(title, formula);
    m_changed = true;
    ResetSpreadsheetModels();
    if (!keepWidth)
        SetColumnWidth(-1, kPostedColumnWidth);
}

void CQuorDoc::SetColumnWidth(int column, int width)
{
    // Valid columns run from 0 to the number of titles inclusive, with title i at column i + 1.
    // With three titles, -1 becomes 3, the last title; anything else outside the range is ignored.
    const int columns = m_sheet.m_titles.Count();
    if (column == -1)
        column = columns;
    if (column < 0 || column > columns || width < 0)
        return;
    m_views.SetColumnWidth(column, width);
}
