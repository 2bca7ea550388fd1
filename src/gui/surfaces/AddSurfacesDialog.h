#pragma once

// The dialog that adds surfaces and slices to the focus molecule of a
// document.  So far it only shows itself and closes: the surface choices come
// with the calculation set-up.
#include <QDialog>

class CQuorDoc;

class CAddSurfacesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CAddSurfacesDialog(QWidget* pParent);
    // The document whose focus molecule gets the surfaces; not owned.
    void LoadFromDocument(CQuorDoc* pDocument) { m_pDocument = pDocument; }
    CQuorDoc* GetDocument() const { return m_pDocument; }

private:
    CQuorDoc* m_pDocument = nullptr;
};
