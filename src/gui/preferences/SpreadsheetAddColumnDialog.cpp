/*
 * Offers ready-made property columns, summary rows and a linear regression on three tabs and
 * writes the chosen ones into the document. Static tables hold the entries; a list shows their
 * names, and Apply looks the selected names up again to get title and formula. Prepare comes
 * before each run: it stores the insertion point and the table and refills the regression controls
 * from the document's titles. ApplyClicked then goes by the tab index, has the document's tables
 * reset and selects what was added last. Titles and formulas are Latin-1 in the document and
 * QString in the controls, so texts are converted on the way in and out.
 */
#include "gui/preferences/SpreadsheetAddColumnDialog.h"

#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Quote.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kChangeSpreadsheet = 0x800;
constexpr int32_t kMsgNotice = 0x20;
// One Apply gives this width to the column it added last, the one whose index ApplyColumns
// returns.
constexpr int kNewColumnWidth = 120;

// Tells ColumnDefinition which unit chooser picks the variant; None takes the first variant
// whatever the choosers show.
enum class Units
{
    None,
    Energy,
    Length
};

// One unit's column: title and formula ("%s" stands for the reference
// molecule's label).  Texts are Latin-1, as the document keeps them.
struct CVariant
{
    const char* m_title;
    const char* m_formula;
};

struct CColumnEntry
{
    // Both the text in the list and the key ColumnDefinition searches by, so no two entries may
    // share it; the column's title comes from the variant instead.
    const char* m_name;
    Units m_units;
    std::vector<CVariant> m_variants; // in the order of the unit chooser's items
};

// The energy chooser lists kcal/mol, au, kJ/mol, eV; the length chooser Å, nm, au.
const char* const kEnergyUnits[] = {"kcal/mol", "au", "kJ/mol", "eV"};
const char* const kLengthUnits[] = {"\xC5", "nm", "au"};
// Positions in the two arrays above: 2 is kJ/mol, 0 is Å. Reordering an array means changing these
// and every matching variant list.
constexpr int kInitialEnergyUnit = 2;
constexpr int kInitialLengthUnit = 0;

// The outer parentheses make a unit factor apply to the whole difference: "=" REL_E "*@hart2kj"
// reads =(@energy-@ref(@row(%s),@energy))*@hart2kj. REL_EAQ holds "%s" twice, so every occurrence
// has to be replaced, not just the first.
#define REL_E "(@energy-@ref(@row(%s),@energy))"
#define REL_EAQ "((@energy-@ref(@row(%s),@energy))+(@energyaq-@ref(@row(%s),@energyaq)))"

const std::vector<CColumnEntry>& ColumnCatalogue()
{
    // An Å is 0.1 nm, hence the factors 0.01 for areas and 0.001 for volumes: 150 Å² gives 1.5
    // nm². In the Hº and Gº formulas the @prop value is converted from kcal and @energy from
    // hartree, each by its own factor before the two are added. The literals with \xB0 are split
    // before the "C" because a hex escape takes in every hex digit that follows, and C is one.
    static const std::vector<CColumnEntry> catalogue = {
        {"Name", Units::None, {{"Name", "=@name"}}},
        {"Formula", Units::None, {{"Formula", "=@formula"}}},
        {"E",
         Units::Energy,
         {{"E (kcal/mol)", "=@energy*@hart2kcal"},
          {"E (au)", "=@energy"},
          {"E (kJ/mol)", "=@energy*@hart2kj"},
          {"E (eV)", "=@energy*@hart2ev"}}},
        {"Eaq",
         Units::Energy,
         {{"Eaq (kcal/mol)", "=(@energyaq+@energy)*@hart2kcal"},
          {"Eaq (au)", "=(@energyaq+@energy)"},
          {"Eaq (kJ/mol)", "=(@energyaq+@energy)*@hart2kj"},
          {"Eaq (eV)", "=(@energyaq+@energy)*@hart2ev"}}},
        {"rel. E",
         Units::Energy,
         {{"rel. E (kcal/mol)", "=" REL_E "*@hart2kcal"},
          {"rel. E (au)", "=@energy-@ref(@row(%s),@energy)"},
          {"rel. E (kJ/mol)", "=" REL_E "*@hart2kj"},
          {"rel. E (eV)", "=" REL_E "*@hart2ev"}}},
        {"rel. Eaq",
         Units::Energy,
         {{"rel. Eaq (kcal/mol)", "=" REL_EAQ "*@hart2kcal"},
          {"rel. Eaq (au)", "=@energy-@ref(@row(%s),@energy)+@energyaq-@ref(@row(%s),@energyaq)"},
          {"rel. Eaq (kJ/mol)", "=" REL_EAQ "*@hart2kj"},
          {"rel. Eaq (eV)", "=" REL_EAQ "*@hart2ev"}}},
        {"E HOMO",
         Units::Energy,
         {{"E HOMO (kcal/mol)", "=@homo*@hart2kcal"},
          {"E HOMO (au)", "=@homo"},
          {"E HOMO (kJ/mol)", "=@homo*@hart2kj"},
          {"E HOMO (eV)", "=@homo*@hart2ev"}}},
        {"E LUMO",
         Units::Energy,
         {{"E LUMO (kcal/mol)", "=@lumo*@hart2kcal"},
          {"E LUMO (au)", "=@lumo"},
          {"E LUMO (kJ/mol)", "=@lumo*@hart2kj"},
          {"E LUMO (eV)", "=@lumo*@hart2ev"}}},
        {"Dipole (debye)", Units::None, {{"Dipole (debye)", "=@dipole"}}},
        {"CPK Area",
         Units::Length,
         {{"CPK Area (\xC5\xB2)", "=@cpkarea"},
          {"CPK Area (nm\xB2)", "=@cpkarea*0.01"},
          {"CPK Area (au\xB2)", "=@cpkarea*@angs2au*@angs2au"}}},
        {"CPK Volume",
         Units::Length,
         {{"CPK Volume (\xC5\xB3)", "=@cpkvolume"},
          {"CPK Volume (nm\xB3)", "=@cpkvolume*0.001"},
          {"CPK Volume (au\xB3)", "=@cpkvolume*@angs2au*@angs2au*@angs2au"}}},
        {"PSA", Units::None, {{"PSA (\xC5\xB2)", "=@parea(N:,O:)"}}},
        {"Molecular Weight (amu)", Units::None, {{"Molecular Wt.(amu)", "=@weight"}}},
        {"H\xBA",
         Units::Energy,
         {{"H\xBA (kcal/mol)", "=@prop(H_TOT_0)+@energy*@hart2kcal"},
          {"H\xBA (au)", "=@prop(H_TOT_0)*@kcal2hart+@energy"},
          {"H\xBA (kJ/mol)", "=@prop(H_TOT_0)*@kcal2kj+@energy*@hart2kj"},
          {"H\xBA (eV)", "=@prop(H_TOT_0)*@kcal2ev+@energy*@hart2ev"}}},
        {"S\xBA",
         Units::Energy,
         {{"S\xBA (kcal/mol\xB0"
           "C)",
           "=@prop(S_TOT_0)"},
          {"S\xBA (au/\xB0"
           "C)",
           "=@prop(S_TOT_0)*@kcal2hart"},
          {"S\xBA (kJ/mol\xB0"
           "C)",
           "=@prop(S_TOT_0)*@kcal2kj"},
          {"S\xBA (eV/\xB0"
           "C)",
           "=@prop(S_TOT_0)*@kcal2ev"}}},
        {"G\xBA",
         Units::Energy,
         {{"G\xBA (kcal/mol)", "=@prop(G_THERMO_0)+@energy*@hart2kcal"},
          {"G\xBA (au)", "=@prop(G_THERMO_0)*@kcal2hart+@energy"},
          {"G\xBA (kJ/mol)", "=@prop(G_THERMO_0)*@kcal2kj+@energy*@hart2kj"},
          {"G\xBA (eV)", "=@prop(G_THERMO_0)*@kcal2ev+@energy*@hart2ev"}}},
        {"ZPE",
         Units::Energy,
         {{"ZPE (kcal/mol)", "=@zeropoint*@hart2kcal"},
          {"ZPE (au)", "=@zeropoint"},
          {"ZPE (kJ/mol)", "=@zeropoint*@hart2kj"},
          {"ZPE (eV)", "=@zeropoint*@hart2ev"}}},
        // The list keeps the single "n" of the program's first versions.
        {"Boltzman Distribution", Units::None, {{"Boltzmann Dist.", "=@boltzDist(298.15)"}}},
        {"Boltzman Distribution (aq)",
         Units::None,
         {{"Boltzmann Dist.(aq)", "=@boltzDistaq(298.15)"}}},
        {"Alignment Scores", Units::None, {{"Align Scores", "="}}},
    };
    return catalogue;
}

#undef REL_E
#undef REL_EAQ

struct CSummaryEntry
{
    // The text in the list and the key ApplySummaries searches by; only m_label and m_formula
    // reach the sheet.
    const char* m_name;
    const char* m_label;
    const char* m_formula;
};

const CSummaryEntry kSummaries[] = {
    {"Totals", "Totals", "=@sum"},
    {"Averages", "Averages", "=@avg"},
    {"Boltzmann Averages", "Boltz Avgs", "=@boltzavg"},
    {"Boltzmann Average (aq)", "Boltz Avgs(aq)", "=@boltzavgaq"},
};

// Needed wherever document text or a catalogue literal enters a control: QString's own conversion
// from char reads UTF-8, in which a lone \xC5 is not valid.
QString FromLatin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives back the exact bytes for text that came through FromLatin1, which is what lets list texts
// be compared with the names in the tables.
std::string ToLatin1(const QString& text)
{
    return text.toLatin1().toStdString();
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again: "%s" by "a%s" ends as "a%s". The searched text must not be empty,
// since an empty one is found at every position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

QListWidget* NewMultiSelectionList(const char* name, QWidget* pParent)
{
    auto* pList = new QListWidget(pParent);
    pList->setObjectName(name);
    // In this mode a click toggles one item and leaves the others selected, so one Apply can add
    // several entries.
    pList->setSelectionMode(QAbstractItemView::MultiSelection);
    return pList;
}

QComboBox* NewCombo(const char* name, QWidget* pParent)
{
    auto* pCombo = new QComboBox(pParent);
    pCombo->setObjectName(name);
    return pCombo;
}

// A group box named and titled, holding one widget.
QGroupBox* Group(const char* name, const QString& title, QWidget* pContent, QWidget* pParent)
{
    auto* pBox = new QGroupBox(title, pParent);
    pBox->setObjectName(name);
    auto* pLayout = new QVBoxLayout(pBox);
    // The layout makes the content a child of the box, whatever parent it was created with.
    pLayout->addWidget(pContent);
    return pBox;
}

void ClearSelection(QListWidget* pList)
{
    // selectedItems returns a list of its own, so deselecting inside the loop does not disturb the
    // iteration.
    for (QListWidgetItem* pItem : pList->selectedItems())
        pItem->setSelected(false);
}

// The document's column titles, each once, in title order.
QStringList DistinctTitles(const CQuorDoc& document)
{
    QStringList titles;
    const CCellList& list = document.m_sheet.m_titles;
    for (int i = 0; i < list.Count(); ++i) {
        const QString title = FromLatin1(list.GetKey(i));
        if (!titles.contains(title))
            titles << title;
    }
    return titles;
}

} // namespace

CSpreadsheetAddColumnDialog::CSpreadsheetAddColumnDialog(CQuorDoc* pDocument, QWidget* pParent)
    : QDialog(pParent, Qt::Sheet), m_pDocument(pDocument)
{
    BuildForm();
    for (const CColumnEntry& entry : ColumnCatalogue())
        m_pColumnsList->addItem(FromLatin1(entry.m_name));
    for (const CSummaryEntry& entry : kSummaries)
        m_pSummariesList->addItem(FromLatin1(entry.m_name));
    for (const char* pUnit : kEnergyUnits)
        m_pEnergyComboBox->addItem(FromLatin1(pUnit));
    for (const char* pUnit : kLengthUnits)
        m_pLengthComboBox->addItem(FromLatin1(pUnit));
    m_pEnergyComboBox->setCurrentIndex(kInitialEnergyUnit);
    m_pLengthComboBox->setCurrentIndex(kInitialLengthUnit);

    // Connected after the lists and unit choosers are filled, so filling them calls no slot. The
    // unit choosers need no connection, as ColumnDefinition reads them at the moment of Apply.
    connect(m_pTabWidget, &QTabWidget::currentChanged, this,
            &CSpreadsheetAddColumnDialog::EnableApplyButton);
    for (QListWidget* pList : {m_pColumnsList, m_pSummariesList, m_pUsingList})
        connect(pList, &QListWidget::itemSelectionChanged, this,
                &CSpreadsheetAddColumnDialog::EnableApplyButton);
    connect(m_pFitComboBox, &QComboBox::currentTextChanged, this,
            &CSpreadsheetAddColumnDialog::FitComboIndexChanged);
    connect(m_pButtonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &CSpreadsheetAddColumnDialog::ApplyClicked);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &CSpreadsheetAddColumnDialog::CancelClicked);
    m_pTabWidget->setCurrentIndex(0);
    // The first tab added is already the current one, so setCurrentIndex(0) signals no change and
    // the button's first state has to be set here.
    EnableApplyButton();
}

// ---- the form ----

void CSpreadsheetAddColumnDialog::BuildForm()
{
    setObjectName("SpreadsheetAddColumnDialog");
    setWindowTitle(tr("Add"));
    auto* pLayout = new QVBoxLayout(this);
    m_pTabWidget = new QTabWidget(this);
    m_pTabWidget->setObjectName("TabWidget");
    // The order of the tabs is fixed by the code that uses their index: HasListSelection and
    // ApplyClicked both take 0 for columns, 1 for summaries and 2 for the regression.
    m_pTabWidget->addTab(BuildColumnsPage(), tr("Columns"));
    m_pTabWidget->addTab(BuildSummariesPage(), tr("Summaries"));
    m_pTabWidget->addTab(BuildRegressionPage(), tr("Linear Regression"));
    pLayout->addWidget(m_pTabWidget);
    m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel,
                                        Qt::Horizontal, this);
    m_pButtonBox->setObjectName("m_pButtonBox");
    pLayout->addWidget(m_pButtonBox);
}

QWidget* CSpreadsheetAddColumnDialog::BuildColumnsPage()
{
    // Made without a parent, as are the other two pages; addTab in BuildForm hands it to the tab
    // widget, which then owns it.
    auto* pPage = new QWidget;
    auto* pLayout = new QHBoxLayout(pPage);
    m_pColumnsList = NewMultiSelectionList("ColumnsList", pPage);
    pLayout->addWidget(m_pColumnsList);
    m_pUnitsGroupBox = new QGroupBox(tr("Units"), pPage);
    m_pUnitsGroupBox->setObjectName("UnitsGroupBox");
    auto* pUnits = new QFormLayout(m_pUnitsGroupBox);
    m_pEnergyComboBox = NewCombo("EnergyComboBox", m_pUnitsGroupBox);
    m_pLengthComboBox = NewCombo("LengthComboBox", m_pUnitsGroupBox);
    pUnits->addRow(tr("Energy:"), m_pEnergyComboBox);
    pUnits->addRow(tr("Length:"), m_pLengthComboBox);
    pLayout->addWidget(m_pUnitsGroupBox, 0, Qt::AlignTop);
    return pPage;
}

QWidget* CSpreadsheetAddColumnDialog::BuildSummariesPage()
{
    auto* pPage = new QWidget;
    auto* pLayout = new QVBoxLayout(pPage);
    m_pSummariesList = NewMultiSelectionList("SummariesList", pPage);
    pLayout->addWidget(m_pSummariesList);
    return pPage;
}

QWidget* CSpreadsheetAddColumnDialog::BuildRegressionPage()
{
    auto* pPage = new QWidget;
    auto* pLayout = new QHBoxLayout(pPage);
    auto* pLeft = new QVBoxLayout;
    m_pFitComboBox = NewCombo("FitComboBox", pPage);
    m_pErrorComboBox = NewCombo("ErrorComboBox", pPage);
    pLeft->addWidget(Group("FitGroupBox", tr("Fit:"), m_pFitComboBox, pPage));
    pLeft->addWidget(Group("ErrorGroupBox", tr("Error:"), m_pErrorComboBox, pPage));
    pLeft->addStretch(1);
    pLayout->addLayout(pLeft);
    m_pUsingList = NewMultiSelectionList("UsingList", pPage);
    pLayout->addWidget(Group("UsingGroupBox", tr("Using:"), m_pUsingList, pPage));
    return pPage;
}

// ---- preparing a run ----

void CSpreadsheetAddColumnDialog::Prepare(int insertRow, int insertColumn, QTableView* pTable)
{
    {
        // Filling the combo boxes is not the user choosing a fit column.
        const QSignalBlocker blockFit(m_pFitComboBox);
        m_pFitComboBox->clear();
        m_pErrorComboBox->clear();
        m_pUsingList->clear();
    }
    // This also sets m_pTable to null, so the new table must be stored after it.
    ClearAllSelections();
    EnableApplyButton();
    ApplyButtonBoxStyle(*m_pButtonBox);
    m_insertRow = insertRow;
    m_insertColumn = insertColumn;
    m_pTable = pTable;
    if (m_pDocument == nullptr)
        return;
    const QStringList titles = DistinctTitles(*m_pDocument);
    // Blocks until the function returns, so neither addItems nor setCurrentIndex below runs the
    // slot; the call at the end fills the Using list once instead.
    const QSignalBlocker blockFit(m_pFitComboBox);
    m_pFitComboBox->addItems(titles);
    // A fit takes one column as the dependent and at least one other to fit it with. Below two
    // titles the regression controls are left empty and disabled. The count is taken from the
    // sheet, before equal titles are merged.
    const bool enough = m_pDocument->m_sheet.m_titles.Count() >= 2;
    if (!enough)
        m_pFitComboBox->clear();
    m_pFitComboBox->setEnabled(enough);
    m_pUsingList->setEnabled(enough);
    m_pErrorComboBox->setEnabled(enough);
    if (!enough)
        return;
    m_pErrorComboBox->addItems(titles);
    // Item 0 means no error column. ApplyRegression tests the index and not the text, so a column
    // that happens to have this title can still be chosen.
    m_pErrorComboBox->insertItem(0, "<none>");
    m_pErrorComboBox->setCurrentIndex(0);
    m_pFitComboBox->setCurrentIndex(0);
    FitComboIndexChanged(m_pFitComboBox->currentText());
}

bool CSpreadsheetAddColumnDialog::HasListSelection() const
{
    // In the order of the tabs, as the page index picks the list.
    const QListWidget* pLists[] = {m_pColumnsList, m_pSummariesList, m_pUsingList};
    const int page = m_pTabWidget->currentIndex();
    // A tab widget without a current page answers -1.
    if (page < 0 || page > 2)
        return false;
    return !pLists[page]->selectedItems().isEmpty();
}

// ---- slots ----

void CSpreadsheetAddColumnDialog::CancelClicked()
{
    ClearAllSelections();
    reject();
}

// Applies like the Apply button but then closes the dialog, which ApplyClicked leaves open.
void CSpreadsheetAddColumnDialog::OkClicked()
{
    ApplyClicked();
    accept();
}

void CSpreadsheetAddColumnDialog::EnableApplyButton()
{
    m_pButtonBox->button(QDialogButtonBox::Apply)->setEnabled(HasListSelection());
}

void CSpreadsheetAddColumnDialog::FitComboIndexChanged(const QString& text)
{
    // The list is rebuilt from the document's present titles without the fit column, which must
    // not be fitted with itself: titles E, Eaq and Name with E chosen leave Eaq and Name. A
    // selection made before is lost. Without a document the list stays empty.
    m_pUsingList->clear();
    if (m_pDocument == nullptr)
        return;
    for (const QString& title : DistinctTitles(*m_pDocument))
        if (title != text)
            m_pUsingList->addItem(title);
}

void CSpreadsheetAddColumnDialog::ClearColumnsSelections()
{
    ClearSelection(m_pColumnsList);
}

void CSpreadsheetAddColumnDialog::ClearSummariesSelections()
{
    ClearSelection(m_pSummariesList);
}

void CSpreadsheetAddColumnDialog::ClearUsingSelections()
{
    ClearSelection(m_pUsingList);
}

// Besides the three lists this lets go of the table, which ends the run: until the next Prepare,
// additions are neither selected nor move the insertion point. The Apply methods therefore clear
// just their own list.
void CSpreadsheetAddColumnDialog::ClearAllSelections()
{
    ClearColumnsSelections();
    ClearSummariesSelections();
    ClearUsingSelections();
    m_pTable = nullptr;
}

// ---- apply ----

void CSpreadsheetAddColumnDialog::ApplyClicked()
{
    if (m_pDocument == nullptr) {
        EnableApplyButton();
        return;
    }
    // Stays -1 when no row or column was added, when there is no table and for a regression;
    // nothing is then selected.
    int added = -1;
    const int page = m_pTabWidget->currentIndex();
    if (page == 0)
        added = ApplyColumns();
    else if (page == 1)
        added = ApplySummaries();
    else if (page == 2 && !m_pUsingList->selectedItems().isEmpty())
        ApplyRegression();
    // The reset comes before the selection below, because a view loses its selection when its
    // model is reset.
    m_pDocument->ResetSpreadsheetModels();
    m_pDocument->SetModified(kChangeSpreadsheet);
    if (m_pTable != nullptr && added >= 0) {
        if (page == 0) {
            m_pDocument->SetColumnWidth(added, kNewColumnWidth);
            m_pTable->selectColumn(added);
        } else {
            m_pTable->selectRow(added);
        }
    }
    EnableApplyButton();
}

// Finds the entry by its Latin-1 name, picks the variant by the chooser that fits its units and
// puts the focus molecule's path in place of each "%s". With kJ/mol chosen (index 2), "E" gives "E
// (kJ/mol)" and "=@energy*@hart2kj". On false the two results may already have been written and
// must not be used.
bool CSpreadsheetAddColumnDialog::ColumnDefinition(const std::string& entry, std::string& title,
                                                   std::string& formula) const
{
    const auto& catalogue = ColumnCatalogue();
    const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const CColumnEntry& e) { return entry == e.m_name; });
    if (found == catalogue.end())
        return false;
    size_t unit = 0;
    if (found->m_units == Units::Energy)
        unit = static_cast<size_t>(m_pEnergyComboBox->currentIndex());
    else if (found->m_units == Units::Length)
        unit = static_cast<size_t>(m_pLengthComboBox->currentIndex());
    // The index is held to the last variant. An empty chooser answers -1, which becomes a huge
    // size_t and so also ends at the last one; every entry therefore needs at least one variant.
    const CVariant& variant = found->m_variants.at(std::min(unit, found->m_variants.size() - 1));
    title = variant.m_title;
    formula = variant.m_formula;
    if (formula.find("%s") == std::string::npos)
        return true;
    // Only formulas with a "%s" get this far, so the other columns can be added without a focus
    // molecule.
    const CMolecule* pReference = m_pDocument->GetFocus();
    if (pReference == nullptr)
        return false;
    formula = ReplaceAll(formula, "%s", QuoteIfNeeded(pReference->GetPath()));
    return true;
}

int CSpreadsheetAddColumnDialog::ApplyColumns()
{
    int added = -1;
    bool missingReference = false;
    CCellList& titles = m_pDocument->m_sheet.m_titles;
    for (QListWidgetItem* pItem : m_pColumnsList->selectedItems()) {
        std::string title;
        std::string formula;
        // The list is filled from the catalogue itself, so a name is always found and false here
        // means that the focus molecule is missing. The entry is skipped, the rest are still
        // added, and one message after the loop covers all that were skipped.
        if (!ColumnDefinition(ToLatin1(pItem->text()), title, formula)) {
            missingReference = true;
            continue;
        }
        const int count = titles.Count();
        // Table column 0 holds the labels, so title index i is table column i + 1, and inserting
        // after table column c means title index c. With five titles and m_insertColumn 2, the
        // first entry goes to index 2, shown as column 3; m_insertColumn becomes 4, so the next
        // goes to index 4, column 5. The count is read anew for each entry, which keeps the
        // position within the list. Without a table m_insertColumn does not move.
        const int position = std::clamp(m_insertColumn, 0, count);
        titles.InsertRule(title, formula, position);
        if (m_pTable != nullptr) {
            // The next entry goes after the column that followed this one.
            added = position + 1;
            m_insertColumn = added + 1;
        }
    }
    ClearColumnsSelections();
    if (missingReference) {
        CMsgBox box;
        box.m_pParent = this;
        (void)box.ShowMessage(kMsgNotice, "Relative energies need a focus molecule to refer to.",
                              __FILE__, __LINE__);
    }
    return added;
}

int CSpreadsheetAddColumnDialog::ApplySummaries()
{
    int added = -1;
    const int molecules = m_pDocument->MoleculeCount();
    CCellList& labels = m_pDocument->m_sheet.m_labels;
    for (QListWidgetItem* pItem : m_pSummariesList->selectedItems()) {
        const std::string name = ToLatin1(pItem->text());
        const auto* pEntry = std::find_if(std::begin(kSummaries), std::end(kSummaries),
                                          [&](const CSummaryEntry& e) { return name == e.m_name; });
        if (pEntry == std::end(kSummaries))
            continue;
        // Below the title row come the molecules and then the labels, so the molecule count is
        // taken off to get a label index. An insertion row among the molecules gives a negative
        // number and goes to the top of the labels: row 4 with 10 molecules is -6, held to 0.
        const int position = std::clamp(m_insertRow - molecules, 0, labels.Count());
        labels.InsertRule(pEntry->m_label, pEntry->m_formula, position);
        if (m_pTable != nullptr) {
            // Back to table numbering, where the 1 is the title row: 10 molecules and position 0
            // give row 11. The next entry then aims at position 2, or at the end when there are
            // fewer labels.
            added = molecules + position + 1;
            m_insertRow = molecules + position + 2;
        }
    }
    ClearSummariesSelections();
    return added;
}

// Called with at least one Using item selected, which ApplyClicked checks. The unique name ties
// the parts together: for a regression named Fit1, the row "Coef. STD(Fit1)" has the formula
// "=@fitcoefstd(Fit1)" and the column "FitVals(Fit1)" has "=@fitval(Fit1)".
void CSpreadsheetAddColumnDialog::ApplyRegression()
{
    const std::string name = m_pDocument->UniqueObjectName(QV_REGRESSION);
    auto pRegression = std::make_unique<CRegression>(name, 0);
    pRegression->m_dependent.m_name = ToLatin1(m_pFitComboBox->currentText());
    for (QListWidgetItem* pItem : m_pUsingList->selectedItems())
        (void)pRegression->AddVariable(ToLatin1(pItem->text()));
    if (m_pErrorComboBox->currentIndex() > 0)
        pRegression->m_error.m_name = ToLatin1(m_pErrorComboBox->currentText());
    // The document takes over ownership and pRegression is null from here on, so everything has to
    // be set on it before. It is in the document before the two rules that refer to it by name are
    // added.
    m_pDocument->m_charts.m_regressions.push_back(std::move(pRegression));
    m_pDocument->m_sheet.m_labels.SetRule("Coef. STD(" + name + ")", "=@fitcoefstd(" + name + ")");
    m_pDocument->m_sheet.m_titles.SetRule("FitVals(" + name + ")", "=@fitval(" + name + ")");
    ClearUsingSelections();
}
