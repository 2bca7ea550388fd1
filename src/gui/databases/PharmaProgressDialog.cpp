#include "gui/databases/PharmaProgressDialog.h"

#include <QDialogButtonBox>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

CPharmaProgressDialog::CPharmaProgressDialog(CQuorDoc* pDocument, CMolecule* pSource,
                                             std::vector<int> ligands, QWidget* pMainWindow)
    : QDialog(pMainWindow), m_pDocument(pDocument), m_pSource(pSource),
      m_ligands(std::move(ligands))
{
    setWindowTitle(tr("Extract Ligands"));
    auto* pLayout = new QVBoxLayout(this);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, static_cast<int>(m_ligands.size()));
    m_pProgress->setValue(0);
    pLayout->addWidget(m_pProgress);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CPharmaProgressDialog::~CPharmaProgressDialog() = default;

void CPharmaProgressDialog::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    QTimer::singleShot(0, this, &CPharmaProgressDialog::Extract);
}

void CPharmaProgressDialog::Extract()
{
    // TODO: the features of each ligand and their receptor partners come
    // with the databases; until then no pharmacophore is made and the
    // document stays empty.
    m_pProgress->setValue(m_pProgress->maximum());
    accept();
}
