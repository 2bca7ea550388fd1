#include "gui/calc/OutputDockWindow.h"

#include "core/molecule/Molecule.h"
#include "gui/calc/OutputTextEdit.h"
#include "gui/document/QuorDoc.h"

#include <string>

COutputDockWindow::COutputDockWindow(const CQuorDoc& document, QWidget* pMainWindow)
    : QDockWidget(QString::fromStdString(document.m_name), pMainWindow)
{
    setObjectName("OutputDockWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    m_pText = new COutputTextEdit(this);
    setWidget(m_pText);
    if (CMolecule* pFocus = document.GetFocus()) {
        std::string section = "Output";
        if (const char* text = pFocus->GetSectionText(section))
            m_pText->setPlainText(QString::fromUtf8(text));
    }
}
