/*
 * Shows the graphics of the focus molecule as rows of a tree and turns clicks on it into calls on
 * the document. Refresh carries state from the model to the widgets; the slots carry it back, and
 * they look up the current document anew because the panel keeps no pointer to it. Row and graphic
 * are tied by position: FillRow stores the graphic's index in its row, and listItemClicked reads
 * it back. Deleting goes by the name in the label column instead.
 */
#include "gui/surfaces/SurfacesPanel.h"

#include "core/model/ChangeBits.h"
#include "core/molecule/Molecule.h"
#include "core/storage/StringHelpers.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/surfaces/AddSurfacesDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The values serve both as column numbers of the tree and as indexes into kColumnWidths, and the
// header labels in the constructor follow the same order. kColumns must stay last, since it is the
// count.
enum Column
{
    kSurface,
    kProperty,
    kStatus,
    kIsoValue,
    kResolution,
    kLabel,
    kColumns
};

// Pixels, in the order of Column. They add up to 540, from which the constructor derives the width
// of the window.
constexpr int kColumnWidths[kColumns] = {150, 100, 80, 90, 40, 80};
constexpr int kStatusCompleted = 1;
// Compared with a graphic's request status, while kStatusCompleted is compared with its own
// status; the two are not values of one scale.
constexpr int kStatusDependent = 4;
constexpr double kKilojoulesPerKilocalorie = 4.184;

// The focus molecule of the current document; null without either.
CMolecule* CurrentFocus()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    return pDocument != nullptr ? pDocument->GetFocus() : nullptr;
}

// Stored potentials are in kcal/mol and shown in kJ/mol.
std::string IsoValueText(const CGraphics& graphics, size_t index)
{
    double value = 0.0;
    // An empty text tells FillRow that there is no value to put before "(Fixed)".
    if (!graphics.GetIsoValueAt(index, value))
        return std::string();
    char text[64];
    // The type is upper-cased first, so the match ignores case. A stored potential of 10 reads
    // "41.84 kJ/mol". The format pads the number to 12 characters, hence the trimming below.
    if (ToUpper(graphics.GetSurfaceTypeAt(index)) == "POTENTIAL")
        std::snprintf(text, sizeof text, "%12g kJ/mol", value * kKilojoulesPerKilocalorie);
    else
        std::snprintf(text, sizeof text, "%12g", value);
    std::string trimmed = text;
    Trim(trimmed);
    return trimmed;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

void FillRow(QTreeWidgetItem& item, const CGraphics& graphics, size_t index)
{
    // Rewritten at every refresh, so the rows after a deleted one get their new indexes.
    item.setData(kSurface, Qt::UserRole, static_cast<int>(index));
    item.setText(kSurface, Text(graphics.GetSurfaceTypeAt(index)));
    item.setText(kProperty, Text(graphics.GetPropertyTypeAt(index)));
    item.setText(kStatus, graphics.IsComputingAt(index) ? QStringLiteral("Computing")
                                                        : Text(graphics.GetStatusTextAt(index)));
    std::string isoValue = IsoValueText(graphics, index);
    // Every request status but the dependent one marks the value as fixed: "0.02" becomes "0.02
    // (Fixed)", an empty text just "(Fixed)".
    if (graphics.GetRequestStatusAt(index) != kStatusDependent)
        isoValue += isoValue.empty() ? "(Fixed)" : " (Fixed)";
    item.setText(kIsoValue, Text(isoValue));
    // Compared as text, so "0.3750" alone turns into "inter"; "0.375" would be shown as it is.
    const std::string resolution = graphics.GetResolutionAt(index);
    item.setText(kResolution, resolution == "0.3750" ? QStringLiteral("inter") : Text(resolution));
    item.setText(kLabel, Text(graphics.GetNameAt(index)));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Rows are reused, so both branches must set the flags as well as the check state; otherwise a
    // row that changes to an unfinished graphic would keep the old box.
    if (graphics.GetStatusAt(index) == kStatusCompleted) {
        item.setFlags(flags | Qt::ItemIsUserCheckable);
        item.setCheckState(kSurface, graphics.IsDisplayedAt(index) ? Qt::Checked : Qt::Unchecked);
    } else {
        item.setFlags(flags);
        // No check state at all: the row shows no box.
        item.setData(kSurface, Qt::CheckStateRole, QVariant());
    }
}

} // namespace

CSurfacesPanel::CSurfacesPanel(QWidget* pParent) : QDialog(pParent, Qt::Tool)
{
    m_pList = new QTreeWidget(this);
    m_pList->setColumnCount(kColumns);
    m_pList->setHeaderLabels({"Surface", "Property", "Status", "IsoValue", "Res.", "Label"});
    for (int c = 0; c < kColumns; ++c)
        m_pList->setColumnWidth(c, kColumnWidths[c]);
    m_pList->header()->setStretchLastSection(false);
    // Refresh fills row i from graphic i. A sorting tree would move rows while they are being
    // filled and break that match.
    m_pList->setSortingEnabled(false);
    m_pList->setRootIsDecorated(false);
    m_pAddButton = new QPushButton("Add", this);
    m_pDeleteButton = new QPushButton("Delete", this);
    m_pGlobalCheckBox = new QCheckBox("Global Surfaces", this);
    m_pGlobalCheckBox->setLayoutDirection(Qt::RightToLeft);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pList);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(m_pAddButton);
    pRow->addWidget(m_pDeleteButton);
    pRow->addWidget(m_pGlobalCheckBox);
    pRow->addStretch(10);
    pLayout->addLayout(pRow);
    setWindowTitle("Surfaces");
    int width = 0;
    for (int c = 0; c < kColumns; ++c)
        width += kColumnWidths[c];
    const QMargins margins = pLayout->contentsMargins();
    resize(width + margins.left() + margins.right() + 4, 240);

    connect(m_pList, &QTreeWidget::currentItemChanged, this,
            &CSurfacesPanel::listCurrentItemChanged);
    // itemClicked comes from the mouse and not from setCheckState, so the boxes that FillRow sets
    // do not come back as DisplaySurface calls.
    connect(m_pList, &QTreeWidget::itemClicked, this, &CSurfacesPanel::listItemClicked);
    connect(m_pAddButton, &QPushButton::clicked, this, &CSurfacesPanel::addClicked);
    connect(m_pDeleteButton, &QPushButton::clicked, this, &CSurfacesPanel::deleteClicked);
    connect(m_pGlobalCheckBox, &QCheckBox::stateChanged, this, &CSurfacesPanel::globalStateChanged);
}

void CSurfacesPanel::Refresh()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = CurrentFocus();
    if (pFocus == nullptr) {
        m_pAddButton->setEnabled(false);
        m_pDeleteButton->setEnabled(false);
        m_pGlobalCheckBox->setEnabled(false);
        // Unblocked, the unchecking would run globalStateChanged, which would clear the flag of a
        // document that merely has no focus molecule.
        const QSignalBlocker blocker(m_pGlobalCheckBox);
        m_pGlobalCheckBox->setChecked(false);
        m_pList->clear();
        return;
    }
    // The document cannot be null here, because CurrentFocus found a molecule in it.
    const bool locked = pDocument->IsLocked();
    m_pAddButton->setEnabled(!locked);
    m_pGlobalCheckBox->setEnabled(!locked);
    if (locked)
        m_pDeleteButton->setEnabled(false);
    {
        // Showing the document's flag is no change of it.
        const QSignalBlocker blocker(m_pGlobalCheckBox);
        m_pGlobalCheckBox->setChecked(pDocument->m_globalSurf != 0);
    }
    const CGraphics& graphics = pFocus->m_graphics;
    const int count = static_cast<int>(graphics.Count());
    // With 3 rows and 5 graphics, rows 0 to 2 are rewritten and two are appended; with 5 rows and
    // 3 graphics, the loop further down removes rows 4 and 3.
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* pItem = m_pList->topLevelItem(i);
        if (pItem == nullptr)
            pItem = new QTreeWidgetItem(m_pList);
        FillRow(*pItem, graphics, static_cast<size_t>(i));
    }
    // takeTopLevelItem passes the item to the caller, so it has to be deleted here.
    while (m_pList->topLevelItemCount() > count)
        delete m_pList->takeTopLevelItem(m_pList->topLevelItemCount() - 1);
    UpdateDeleteButton();
}

void CSurfacesPanel::UpdateDeleteButton()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    QTreeWidgetItem* pCurrent = m_pList->currentItem();
    m_pDeleteButton->setEnabled(pDocument != nullptr && !pDocument->IsLocked() &&
                                pCurrent != nullptr && m_pList->indexOfTopLevelItem(pCurrent) >= 0);
}

void CSurfacesPanel::listCurrentItemChanged(QTreeWidgetItem* /*pCurrent*/,
                                            QTreeWidgetItem* /*pPrevious*/)
{
    UpdateDeleteButton();
}

void CSurfacesPanel::listItemClicked(QTreeWidgetItem* pItem, int column)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = CurrentFocus();
    if (pFocus == nullptr || pItem == nullptr || column != kSurface)
        return;
    // A row without a check box (a graphic not finished) has nothing to switch.
    if ((pItem->flags() & Qt::ItemIsUserCheckable) == 0)
        return;
    // The range check covers a list older than the molecule: a row may still carry index 4 when
    // only 3 graphics are left.
    bool isInteger = false;
    const int index = pItem->data(kSurface, Qt::UserRole).toInt(&isInteger);
    if (!isInteger || index < 0 || static_cast<size_t>(index) >= pFocus->m_graphics.Count())
        return;
    // Qt switches the box before it emits itemClicked, so this is the new state. A click beside
    // the box leaves it equal to the displayed state, and nothing is sent.
    const bool checked = pItem->checkState(kSurface) == Qt::Checked;
    if (checked != pFocus->m_graphics.IsDisplayedAt(static_cast<size_t>(index)))
        pDocument->DisplaySurface(index, checked);
}

void CSurfacesPanel::addClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    CAddSurfacesDialog dialog(this);
    dialog.Initialize();
    RunModal(dialog);
}

void CSurfacesPanel::deleteClicked()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    QTreeWidgetItem* pCurrent = m_pList->currentItem();
    if (pDocument == nullptr || pCurrent == nullptr)
        return;
    // Read before the item is deleted, as the document needs the name afterwards.
    const std::string name = pCurrent->text(kLabel).toStdString();
    const int row = m_pList->indexOfTopLevelItem(pCurrent);
    if (row < 0)
        return;
    delete m_pList->takeTopLevelItem(row);
    pDocument->DeleteSurface(name);
    pDocument->UnpickAll();
    // The row that moved up into the gap becomes current, or the one before it if the last was
    // deleted. Of rows 0 to 4, deleting row 2 selects the former row 3, and deleting row 4 selects
    // row 3.
    if (QTreeWidgetItem* pNext = m_pList->topLevelItem(row))
        m_pList->setCurrentItem(pNext);
    else if (row > 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(row - 1));
    UpdateDeleteButton();
}

void CSurfacesPanel::globalStateChanged(int state)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    const int global = state == Qt::Checked ? 1 : 0;
    // Stops here when the flag already agrees, so the document is not marked as modified without a
    // change.
    if (global == pDocument->m_globalSurf)
        return;
    pDocument->m_globalSurf = global;
    pDocument->SetModified(static_cast<uint32_t>(CHANGE_DISPLAY));
}

void CSurfacesPanel::showEvent(QShowEvent* pEvent)
{
    QDialog::showEvent(pEvent);
    // Sent from the event rather than by the code that opens the panel, so it follows however the
    // window comes to be shown; hideEvent does the same for closing.
    emit shown();
}

void CSurfacesPanel::hideEvent(QHideEvent* pEvent)
{
    QDialog::hideEvent(pEvent);
    emit hidden();
}
