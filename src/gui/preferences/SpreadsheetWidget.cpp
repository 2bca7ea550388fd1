#include "gui/preferences/SpreadsheetWidget.h"

#include "core/model/Molecule.h"
#include "gui/shell/QuorDoc.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

CSpreadsheetWidget::CSpreadsheetWidget(const CQuorDoc& document, QWidget* pParent)
    : QWidget(pParent)
{
    auto* pLayout = new QVBoxLayout(this);
    m_pTable = new QTableView(this);
    m_pModel = new QStandardItemModel(document.MoleculeCount(), 2, this);
    m_pModel->setHorizontalHeaderLabels({tr("Label"), tr("Name")});
    for (int row = 0; row < document.MoleculeCount(); ++row) {
        m_pModel->setItem(row, 0, new QStandardItem(QString("M%1").arg(row + 1)));
        const CMolecule* pMolecule = document.GetMolecule(row);
        m_pModel->setItem(row, 1, new QStandardItem(QString::fromStdString(pMolecule->m_name)));
    }
    m_pTable->setModel(m_pModel);
    pLayout->addWidget(m_pTable);
}

bool CSpreadsheetWidget::CanCopy() const
{
    const QItemSelectionModel* pSelection = m_pTable->selectionModel();
    return pSelection != nullptr && pSelection->selection().size() == 1;
}

bool CSpreadsheetWidget::CanPaste() const
{
    const QMimeData* pData = QApplication::clipboard()->mimeData();
    return CanCopy() && pData != nullptr && pData->hasText();
}

void CSpreadsheetWidget::Copy()
{
    if (!CanCopy())
        return;
    const QItemSelectionRange range = m_pTable->selectionModel()->selection().first();
    QStringList lines;
    for (int row = range.top(); row <= range.bottom(); ++row) {
        QStringList cells;
        for (int column = range.left(); column <= range.right(); ++column)
            cells << m_pModel->data(m_pModel->index(row, column)).toString();
        lines << cells.join('\t');
    }
    QApplication::clipboard()->setText(lines.join('\n'));
}

void CSpreadsheetWidget::Paste()
{
    const QModelIndex start = m_pTable->currentIndex();
    if (!start.isValid())
        return;
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split('\t');
        for (int c = 0; c < cells.size(); ++c) {
            const QModelIndex index = m_pModel->index(start.row() + r, start.column() + c);
            if (index.isValid())
                m_pModel->setData(index, cells[c]);
        }
    }
}
