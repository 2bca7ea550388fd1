/*
 * Shows the picked regression in a form and writes the user's choices straight into it. Each slot
 * looks the pick up again through GetRegression, changes the regression and sets m_needsFit, and
 * EndEdit then marks the document. Update runs the other way: it refreshes the fit inside a
 * document pass, then prints the figures and refills the combos and the list. Changing the fitted
 * or a using column also calls Update, because those choices alter what the lists hold.
 */
#include "gui/properties/PropertyRegressionLevel.h"

#include "core/formula/FormulaEvaluator.h"
#include "core/molecule/Molecule.h"
#include "core/sheet/Regression.h"
#include "core/storage/EntityClass.h"
#include "gui/document/DocumentRows.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PlotSources.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Regressions are kept with the document's charts.
constexpr uint32_t kChartsChanged = 0x1000;
// This is both the text shown in the error combo and the value errorActivated compares with, so it
// is not passed through tr().
constexpr char kNone[] = "<none>";

QLabel* RightLabel(const QString& text, QWidget* pParent)
{
    auto* pLabel = new QLabel(text, pParent);
    pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    return pLabel;
}

QString RSquaredCaption()
{
    // The caption holds a Latin-1 byte, which is not valid UTF-8 by itself, so it has to be built
    // with fromLatin1.
    return QString::fromLatin1("R\xB2:");
}

} // namespace

CPropertyRegressionLevel::CPropertyRegressionLevel()
{
    setObjectName("PropertyRegressionLevel");
    // The widgets must exist before the connections below use their pointers.
    BuildForm();
    // With multiple selection a click toggles one row and leaves the others alone. FillLists
    // relies on this too: in single selection mode each setSelected would drop the row selected
    // before it.
    m_pUsingList->setSelectionMode(QAbstractItemView::MultiSelection);
    // textActivated and itemClicked come only from the user, so FillLists can clear and refill the
    // widgets without calling the slots back.
    connect(m_pFitCombo, &QComboBox::textActivated, this, &CPropertyRegressionLevel::fitActivated);
    connect(m_pErrorCombo, &QComboBox::textActivated, this,
            &CPropertyRegressionLevel::errorActivated);
    connect(m_pUsingList, &QListWidget::itemClicked, this,
            &CPropertyRegressionLevel::usingItemClicked);
}

void CPropertyRegressionLevel::BuildForm()
{
    setWindowTitle(tr("RegressionLevel"));
    m_pFitLabel = RightLabel(tr("Fit:"), this);
    m_pFitCombo = new QComboBox(this);
    m_pErrorLabel = RightLabel(tr("Error:"), this);
    m_pErrorCombo = new QComboBox(this);
    m_pRMSDLabel = new QLabel(tr("RMSD:"), this);
    // ShowResults replaces this caption at the first Update that finds a regression.
    m_pRRLabel = new QLabel(tr("R2:"), this);
    m_pUsingLabel = new QLabel(tr("Using:"), this);
    m_pUsingLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_pUsingList = new QListWidget(this);

    auto* pChoices = new QGridLayout();
    pChoices->addWidget(m_pFitLabel, 0, 0);
    pChoices->addWidget(m_pFitCombo, 0, 1);
    pChoices->addWidget(m_pErrorLabel, 1, 0);
    pChoices->addWidget(m_pErrorCombo, 1, 1);
    auto* pLeft = new QVBoxLayout();
    pLeft->addLayout(pChoices);
    pLeft->addWidget(m_pRMSDLabel);
    pLeft->addWidget(m_pRRLabel);
    // The expanding spacer takes the spare height, which keeps the combos and figures at the top.
    pLeft->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* pUsing = new QGridLayout();
    pUsing->addWidget(m_pUsingLabel, 0, 0);
    pUsing->addWidget(m_pUsingList, 0, 1);
    auto* pRow = new QHBoxLayout();
    pRow->addLayout(pLeft);
    pRow->addLayout(pUsing);
    auto* pOuter = new QGridLayout(this);
    pOuter->addLayout(pRow, 0, 0);
    resize(431, 221);
}

bool CPropertyRegressionLevel::GetRegression(CQuorDoc*& pDocument, CMolecule*& pMolecule,
                                             CRegression*& pRegression)
{
    // The results go into locals first, so the caller's three pointers stay untouched when false
    // is returned.
    CQuorDoc* pFound = nullptr;
    auto* pPicked = dynamic_cast<CRegression*>(SinglePickOfClass(QV_REGRESSION, &pFound));
    if (pPicked == nullptr)
        return false;
    pDocument = pFound;
    pMolecule = pFound->GetFocus();
    pRegression = pPicked;
    return true;
}

void CPropertyRegressionLevel::Update()
{
    CQuorDoc* pDocument = nullptr;
    CMolecule* pMolecule = nullptr;
    CRegression* pRegression = nullptr;
    if (!GetRegression(pDocument, pMolecule, pRegression))
        return;
    {
        // The evaluator reads the rows the pass provides, so the pass is declared first and
        // outlives it. The inner block ends both before the form is filled.
        const CDocumentPass pass(*pDocument);
        CFormulaEvaluator evaluator;
        evaluator.SetDocument(&pass.Rows());
        (void)evaluator.RefreshRegression(*pRegression);
    }
    ShowResults(*pRegression);
    FillLists(*pDocument, *pRegression);
}

void CPropertyRegressionLevel::ShowResults(const CRegression& regression)
{
    double rmsd = 0.0;
    double rSquared = 0.0;
    // The figures appear only when the fit is current and both can be read. If either call fails,
    // both labels fall back to bare captions, so an old number never stands beside a new one.
    if (!regression.m_needsFit && regression.HasFit() && regression.Rmsd(rmsd) == P_OK &&
        regression.RSquared(rSquared) == P_OK) {
        m_pRMSDLabel->setText(QString("RMSD:  %1").arg(rmsd));
        m_pRRLabel->setText(QString("%1  %2").arg(RSquaredCaption()).arg(rSquared));
    } else {
        m_pRMSDLabel->setText("RMSD:");
        m_pRRLabel->setText(RSquaredCaption());
    }
}

void CPropertyRegressionLevel::FillLists(const CQuorDoc& document, CRegression& regression)
{
    // Repeated titles are merged because columns are found by name here: a second row of the same
    // name could not be told from the first.
    const QStringList titles = WithoutRepeats(ColumnTitles(document));
    const QString fitted = ModelText(regression.m_dependent.m_name);
    m_pFitCombo->clear();
    m_pFitCombo->addItems(titles);
    int fitIndex = titles.indexOf(fitted);
    if (fitIndex < 0) {
        // A missing fitted column (none set: the empty name) is shown last.
        m_pFitCombo->addItem(fitted);
        fitIndex = m_pFitCombo->count() - 1;
    }
    // The fitted name always has a row by now. With titles A, B, C and a missing column D, D is
    // added as the fourth entry and index 3 is chosen.
    m_pFitCombo->setCurrentIndex(fitIndex);

    m_pErrorCombo->clear();
    m_pErrorCombo->addItems(QStringList{kNone} + titles);
    const QString error = ModelText(regression.m_error.m_name);
    const int errorIndex = error.isEmpty() ? -1 : titles.indexOf(error);
    if (errorIndex < 0)
        regression.m_error.m_name.clear();
    // The none entry sits in front of the titles, so rows are shifted by one. With titles A, B, C
    // and error column B, index 1 becomes row 2; no match gives -1, which becomes row 0, the none
    // entry.
    m_pErrorCombo->setCurrentIndex(errorIndex + 1);

    m_pUsingList->clear();
    QStringList usable = titles;
    // The fitted column is not offered as a variable of its own fit.
    usable.removeAll(fitted);
    m_pUsingList->addItems(usable);
    for (const CRegressionColumn& variable : regression.m_variables) {
        const QString name = ModelText(variable.m_name);
        int row = ExactRow(*m_pUsingList, name);
        // A variable whose column is no longer in the sheet still gets a row, so that the user can
        // see it and click it off.
        if (row < 0) {
            m_pUsingList->addItem(name);
            row = m_pUsingList->count() - 1;
        }
        m_pUsingList->item(row)->setSelected(true);
    }
}

void CPropertyRegressionLevel::EndEdit(CQuorDoc& document)
{
    document.SetModified(kChartsChanged);
    document.UpdateViews(false);
}

void CPropertyRegressionLevel::fitActivated(const QString& text)
{
    CQuorDoc* pDocument = nullptr;
    CMolecule* pMolecule = nullptr;
    CRegression* pRegression = nullptr;
    // The empty entry that stands for no fitted column does nothing when chosen.
    if (text.isEmpty() || !GetRegression(pDocument, pMolecule, pRegression))
        return;
    const std::string name = ModelString(text);
    // Choosing the same column again must not discard the fit or mark the document changed.
    if (pRegression->m_dependent.m_name == name)
        return;
    // The new fitted column is also taken out of the variables, or FillLists would add it back to
    // the using list.
    pRegression->m_dependent.m_name = name;
    (void)pRegression->RemoveVariable(name);
    pRegression->m_needsFit = true;
    Update();
    EndEdit(*pDocument);
}

void CPropertyRegressionLevel::errorActivated(const QString& text)
{
    CQuorDoc* pDocument = nullptr;
    CMolecule* pMolecule = nullptr;
    CRegression* pRegression = nullptr;
    if (text.isEmpty() || !GetRegression(pDocument, pMolecule, pRegression))
        return;
    // No error column is stored as an empty name, which FillLists shows as the none entry.
    pRegression->m_error.m_name = text == kNone ? std::string() : ModelString(text);
    pRegression->m_needsFit = true;
    EndEdit(*pDocument);
}

void CPropertyRegressionLevel::usingItemClicked(QListWidgetItem* pItem)
{
    CQuorDoc* pDocument = nullptr;
    CMolecule* pMolecule = nullptr;
    CRegression* pRegression = nullptr;
    if (pItem == nullptr || !GetRegression(pDocument, pMolecule, pRegression))
        return;
    // The name is copied out of the item now, since the item does not survive the refresh further
    // down.
    const std::string name = ModelString(pItem->text());
    // The selection has already been toggled when the click arrives, so a selected row means add
    // and an unselected one means remove.
    const int changed =
        pItem->isSelected() ? pRegression->AddVariable(name) : pRegression->RemoveVariable(name);
    // A result of 0 means the regression already agreed with the row, so there is nothing to fit
    // or save.
    if (changed == 0)
        return;
    pRegression->m_needsFit = true;
    // The refresh rebuilds the list: the item is gone after it.
    Update();
    EndEdit(*pDocument);
}
