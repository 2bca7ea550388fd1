#pragma once

// What a document knows of a spreadsheet view registered on it: it resets the
// view's model after a change of the table's shape, asks it to repaint after
// a change of values, sizes its columns, and lets it go (closing its window)
// when the document goes.
class CSpreadsheetViewLink
{
public:
    virtual ~CSpreadsheetViewLink() = default;
    virtual void ResetModel() = 0;
    virtual void Refresh() = 0;
    // Table columns: 0 is the label column, sheet title c is column c + 1.
    virtual void SetColumnWidth(int column, int width) = 0;
    // The document is being destroyed: forget it and close the window.
    virtual void DocumentClosed() = 0;
};
