#include "gui/preferences/SpreadsheetDockWindow.h"

#include "core/molecule/Molecule.h"
#include "gui/common/SpreadsheetWidget.h"
#include "gui/document/QuorDoc.h"

#include <QStandardItemModel>

CSpreadsheetDockWindow::CSpreadsheetDockWindow(CQuorDoc& document, QWidget* pMainWindow)
    : QDockWidget(QString::fromStdString(document.m_name), pMainWindow)
{
    setObjectName("SpreadsheetDockWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    m_pModel = new QStandardItemModel(document.MoleculeCount(), 2, this);
    m_pModel->setHorizontalHeaderLabels({tr("Label"), tr("Name")});
    for (int row = 0; row < document.MoleculeCount(); ++row) {
        m_pModel->setItem(row, 0, new QStandardItem(QString("M%1").arg(row + 1)));
        const CMolecule* pMolecule = document.GetMolecule(row);
        m_pModel->setItem(row, 1, new QStandardItem(QString::fromStdString(pMolecule->m_name)));
    }
    m_pWidget = new CSpreadsheetWidget(&document, this);
    m_pWidget->setModel(m_pModel);
    setWidget(m_pWidget);
    document.AddSpreadsheetView(m_pWidget);
}
