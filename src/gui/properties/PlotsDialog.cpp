/*
 * Lets the user choose data sources and creates a plot with one curve per selected source in the
 * current document. The constructor only builds the widgets; Reset fills them and has to run
 * before the dialog is shown. Switching "Properties" refills both pages. OK creates the plot of
 * the tab in front, then stores the switch as a preference, while Cancel does neither. The
 * document is looked up anew at each step, so every step copes with there being none.
 */
#include "gui/properties/PlotsDialog.h"

#include "core/sheet/Charts.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/properties/PlotSources.h"
#include "util/MatrixMath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The same bit as in PlotPaneForm.cpp, where edits of existing plots set it.
constexpr uint32_t kPlotsChanged = 0x1000;
constexpr double kXYZViewAngle = 1.1344640137963142; // 65 degrees
constexpr double kXYZViewAxis = 0.5773502691896258;  // the (1,1,1) direction's components
constexpr double kXYZViewScale = 2.0;
constexpr int kStretch = 10;

QGroupBox* Group(const QString& title, QWidget* pContent, QWidget* pParent)
{
    auto* pGroup = new QGroupBox(title, pParent);
    auto* pLayout = new QVBoxLayout(pGroup);
    // The content was created as a child of the page; from here on the group owns it.
    pContent->setParent(pGroup);
    pLayout->addWidget(pContent);
    return pGroup;
}

QListWidget* SourceList(QWidget* pParent)
{
    auto* pList = new QListWidget(pParent);
    pList->setSelectionMode(QAbstractItemView::MultiSelection);
    return pList;
}

// The source name of an axis combo: item 0 ("Molecule") is the empty name.
std::string AxisSource(const QComboBox& combo)
{
    // The index decides, not the text, so a sheet column that is itself titled "Molecule" keeps
    // its name. An empty combo has index -1 and also gives the empty name.
    return combo.currentIndex() <= 0 ? std::string() : ModelString(combo.currentText());
}

} // namespace

CPlotsDialog::CPlotsDialog(QWidget* pMainWindow) : QDialog(pMainWindow)
{
    setObjectName("PlotsDialog");
    setWindowTitle(tr("Plots"));
    m_pTabs = new QTabWidget(this);
    // okClicked tells the pages apart by their index, so the order of these two calls matters.
    m_pTabs->addTab(BuildXYPage(), tr("XY Plot"));
    m_pTabs->addTab(BuildXYZPage(), tr("XYZ Plot"));
    m_pPropertiesCheck = new QCheckBox(tr("Properties"), this);
    m_pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);

    auto* pBottom = new QHBoxLayout();
    pBottom->addSpacing(20);
    pBottom->addWidget(m_pPropertiesCheck);
    pBottom->addStretch(kStretch);
    pBottom->addWidget(m_pButtons);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTabs);
    pLayout->addLayout(pBottom);

    connect(m_pPropertiesCheck, &QCheckBox::stateChanged, this,
            &CPlotsDialog::propertiesStateChanged);
    connect(m_pButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CPlotsDialog::okClicked);
    connect(m_pButtons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CPlotsDialog::cancelClicked);
}

QWidget* CPlotsDialog::BuildXYPage()
{
    auto* pPage = new QWidget(this);
    m_pXYXCombo = new QComboBox(pPage);
    m_pXYYList = SourceList(pPage);
    auto* pColumn = new QVBoxLayout();
    pColumn->addWidget(Group(tr("X Axis"), m_pXYXCombo, pPage));
    pColumn->addStretch(kStretch);
    auto* pLayout = new QHBoxLayout(pPage);
    pLayout->addLayout(pColumn);
    pLayout->addWidget(Group(tr("Y Axes"), m_pXYYList, pPage), kStretch);
    return pPage;
}

QWidget* CPlotsDialog::BuildXYZPage()
{
    auto* pPage = new QWidget(this);
    m_pXYZXCombo = new QComboBox(pPage);
    m_pXYZYCombo = new QComboBox(pPage);
    m_pXYZZList = SourceList(pPage);
    auto* pColumn = new QVBoxLayout();
    pColumn->addWidget(Group(tr("X Axis"), m_pXYZXCombo, pPage));
    pColumn->addWidget(Group(tr("Y Axis"), m_pXYZYCombo, pPage));
    pColumn->addStretch(kStretch);
    auto* pLayout = new QHBoxLayout(pPage);
    pLayout->addLayout(pColumn);
    pLayout->addWidget(Group(tr("Z Axes"), m_pXYZZList, pPage), kStretch);
    return pPage;
}

void CPlotsDialog::Reset()
{
    // The switch's own signal refills the pages only when it flips.
    {
        // Both pages are filled below in any case; with the signal let through, a flip would fill
        // them twice. The block ends with this scope, so the user's own clicks do refill.
        const QSignalBlocker blocker(m_pPropertiesCheck);
        m_pPropertiesCheck->setChecked(LoadPropertiesOn());
    }
    m_preferenceChanged = false;
    FillXYLists();
    FillXYZLists();
}

QStringList CPlotsDialog::SourceTexts() const
{
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return {};
    // Columns come first, so a name that is both a column and a property array keeps its column
    // place: columns Mass, Charge and arrays Charge, Radius give Mass, Charge, Radius.
    QStringList texts = ColumnTitles(*pDocument);
    if (m_pPropertiesCheck->isChecked())
        texts += PropertyArrayKeys(*pDocument);
    return WithoutRepeats(texts);
}

void CPlotsDialog::FillCombo(QComboBox& combo, const QStringList& texts, bool withOrdinal) const
{
    // Cleared before the document is checked, so that no names of a closed document remain.
    combo.clear();
    if (CQuorSession::CurrentDocument() == nullptr)
        return;
    // "Molecule" must stay item 0, since AxisSource reads that position as the empty name. The
    // sheet's names follow the fixed entries.
    QStringList items{"Molecule"};
    if (m_pPropertiesCheck->isChecked())
        items += withOrdinal ? QStringList{"Atom", "Ordinal"} : QStringList{"Atom"};
    combo.addItems(items + texts);
    combo.setCurrentIndex(0);
}

void CPlotsDialog::FillList(QListWidget& list, const QStringList& texts) const
{
    list.clear();
    if (CQuorSession::CurrentDocument() == nullptr)
        return;
    QStringList items{"Molecule"};
    if (m_pPropertiesCheck->isChecked())
        items.append("Atom");
    list.addItems(items + texts);
}

void CPlotsDialog::FillXYLists()
{
    const QStringList texts = SourceTexts();
    // Only this combo offers "Ordinal"; the axes of the XYZ page pass false.
    FillCombo(*m_pXYXCombo, texts, true);
    FillList(*m_pXYYList, texts);
}

void CPlotsDialog::FillXYZLists()
{
    const QStringList texts = SourceTexts();
    FillCombo(*m_pXYZXCombo, texts, false);
    FillCombo(*m_pXYZYCombo, texts, false);
    FillList(*m_pXYZZList, texts);
}

// Curves are numbered from 0 in the order the list returns its selection, so three sources get 0,
// 1 and 2. Each source goes by its text, so the "Molecule" row passes that word here, where
// AxisSource would give an empty name.
void CPlotsDialog::AddCurves(CQuorDoc& document, CPlot& plot, const QListWidget& list)
{
    int number = 0;
    for (const QListWidgetItem* pItem : list.selectedItems())
        document.m_charts.AddCurve(&plot, document.UniqueObjectName(QV_CURVE),
                                   ModelString(pItem->text()), number++);
}

bool CPlotsDialog::CreateXYPlot(const QComboBox& xCombo, const QListWidget& yList)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // Checked before AddPlot, so a missing selection leaves no plot without curves in the
    // document.
    if (pDocument == nullptr || yList.selectedItems().isEmpty())
        return false;
    CPlot* pPlot = pDocument->m_charts.AddPlot(pDocument->UniqueObjectName(QV_PLOT));
    pPlot->m_xAxis.m_data.m_name = AxisSource(xCombo);
    AddCurves(*pDocument, *pPlot, yList);
    pDocument->UpdateMainWindow();
    pDocument->SetModified(kPlotsChanged);
    return true;
}

bool CPlotsDialog::CreateXYZPlot(const QComboBox& xCombo, const QComboBox& yCombo,
                                 const QListWidget& zList)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || zList.selectedItems().isEmpty())
        return false;
    CPlot* pPlot = pDocument->m_charts.AddPlot(pDocument->UniqueObjectName(QV_PLOT));
    // The view, the style and the Y source are what set this plot apart from one of CreateXYPlot,
    // which leaves all three as AddPlot made them.
    SetXYZView(*pPlot);
    pPlot->m_plotStyle = 1;
    pPlot->m_xAxis.m_data.m_name = AxisSource(xCombo);
    pPlot->m_yAxis.m_data.m_name = AxisSource(yCombo);
    AddCurves(*pDocument, *pPlot, zList);
    pDocument->UpdateMainWindow();
    pDocument->SetModified(kPlotsChanged);
    return true;
}

void CPlotsDialog::SetXYZView(CPlot& plot)
{
    double* pTransform = plot.m_transform.data();
    // Starting from the identity, the product is the rotation alone. The scale is the same along
    // all axes, so it could equally come before the rotation.
    identityMatrix4d(pTransform);
    // The rotation needs an axis of length 1: three times the square of 0.57735 is 1.
    const double axis[3] = {kXYZViewAxis, kXYZViewAxis, kXYZViewAxis};
    double rotation[16];
    rotationMatrix4d(rotation, kXYZViewAngle, axis);
    multiplyMatrix4d(pTransform, rotation);
    scaleMatrix4d(pTransform, kXYZViewScale, kXYZViewScale, kXYZViewScale);
}

// Refilling drops the selections in both lists and puts the combos back to item 0, on the hidden
// page too.
void CPlotsDialog::propertiesStateChanged(int)
{
    FillXYLists();
    FillXYZLists();
}

void CPlotsDialog::okClicked()
{
    // The results are ignored: the dialog closes and the preference is stored even when nothing
    // was selected and no plot was made.
    if (m_pTabs->currentIndex() == 0)
        (void)CreateXYPlot(*m_pXYXCombo, *m_pXYYList);
    else if (m_pTabs->currentIndex() == 1)
        (void)CreateXYZPlot(*m_pXYZXCombo, *m_pXYZYCombo, *m_pXYZZList);
    const int32_t wanted = m_pPropertiesCheck->isChecked() ? 1 : 0;
    int32_t& stored = GetPreferences().m_loadProperties;
    // Both sides are compared as on or off, so a stored 5 with the switch on counts as unchanged
    // and stays 5; with the switch off it becomes 0.
    m_preferenceChanged = (stored != 0) != (wanted != 0);
    if (m_preferenceChanged)
        stored = wanted;
    accept();
}

void CPlotsDialog::cancelClicked()
{
    // A switch flipped before cancelling is not stored; the next Reset sets it from the preference
    // again.
    reject();
}
