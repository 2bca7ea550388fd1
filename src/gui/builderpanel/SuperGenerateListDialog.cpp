/*
 * Lets the user write a name pattern for generated molecules and turns it into a formula. Prepare
 * takes the template molecule and fills in a default pattern; each finished edit compiles the
 * text, evaluates it on the template for the preview and enables Generate only when that works.
 * CompileTemplate swaps attachment point names for control-character markers, has CTemplateScanner
 * quote the rest, then swaps the markers for @sn() calls. generateClicked leaves its results where
 * the caller reads them: in the molecule's Template rule and in the preferences' substituent
 * options.
 */
#include "gui/builderpanel/SuperGenerateListDialog.h"

#include "core/builder/SuperBuildEnumerator.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/model/SuperCenter.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/Quote.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/ButtonBoxStyle.h"
#include "gui/common/NameDatabase.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr char kTab = '\t';
constexpr char kCR = '\r';
constexpr char kLF = '\n';
const char* const kTemplateRule = "Template";

// Where the scanner stands between two characters: in no piece, in an open quoted literal, or
// between the two tabs of a marker.
enum class ScanState
{
    Outside,
    Literal,
    Marker
};

// Writes the template's characters as formula text: literal runs in single
// quotes (quote and backslash escaped), markers copied, pieces joined by "+".
class CTemplateScanner
{
public:
    // Use a scanner for one text only, as its state is not reset. Going byte by byte suits UTF-8,
    // since tab, CR, LF, quote and backslash never occur inside a multibyte character. Tab LF tab
    // followed by -ol gives tab LF tab +'-ol'.
    std::string Scan(const std::string& text)
    {
        for (const char c : text)
            Take(c);
        if (m_state == ScanState::Literal)
            m_out += '\'';
        return m_out;
    }

private:
    void Join()
    {
        if (!m_first)
            m_out += '+';
    }
    // A literal piece starting with the escaped character.
    void OpenLiteral(const std::string& escaped)
    {
        Join();
        m_out += '\'';
        m_out += escaped;
        m_state = ScanState::Literal;
    }
    void Take(char c)
    {
        TakeCharacter(c);
        m_first = false;
    }
    void TakeCharacter(char c)
    {
        // A tab both opens and closes a marker. Closing returns to Outside, so the next piece is
        // joined with a plus; opening first ends a running literal.
        if (c == kTab) {
            if (m_state == ScanState::Marker) {
                m_out += kTab;
                m_state = ScanState::Outside;
                return;
            }
            if (m_state == ScanState::Literal)
                m_out += "'+";
            else
                Join();
            m_out += kTab;
            m_state = ScanState::Marker;
            return;
        }
        // Line breaks are a marker's digits and are copied there; elsewhere they are dropped
        // without ending the literal.
        if (c == kCR || c == kLF) {
            if (m_state == ScanState::Marker)
                m_out += c;
            return;
        }
        if (m_state == ScanState::Marker)
            return;
        // O'Neil comes out as 'O\'Neil', and a single backslash as two.
        const std::string escaped = c == '\\'   ? std::string("\\\\")
                                    : c == '\'' ? std::string("\\'")
                                                : std::string(1, c);
        if (m_state == ScanState::Outside)
            OpenLiteral(escaped);
        else
            m_out += escaped;
    }

    std::string m_out;
    ScanState m_state = ScanState::Outside;
    bool m_first = true;
};

} // namespace

// Writes the index between two tabs as bits, lowest first, CR for 1 and LF for 0: index 0 gives
// LF, 1 CR, 2 LF CR, 3 CR CR. Above 0 the last bit is always CR, so no two indices share a marker.
// With no printable character in it, a marker already placed cannot match an ordinary name
// replaced later.
std::string TemplateMarker(int index)
{
    std::string marker(1, kTab);
    if (index == 0)
        marker += kLF;
    for (unsigned bits = static_cast<unsigned>(index); bits != 0; bits >>= 1)
        marker += (bits & 1U) != 0 ? kCR : kLF;
    marker += kTab;
    return marker;
}

CSuperGenerateListDialog::CSuperGenerateListDialog(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(tr("Generate List"));

    m_pTemplateEdit = new QLineEdit;
    m_pResetButton = new QPushButton(tr("Reset"));
    // In a dialog a push button is auto-default unless told otherwise; without this, Return could
    // press Reset and discard the typed pattern.
    m_pResetButton->setDefault(false);
    m_pResetButton->setAutoDefault(false);
    m_pPreviewLabel = new QLabel;
    auto* pPreviewFrame = new QFrame;
    pPreviewFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pPreviewFrame->setLineWidth(2);
    auto* pPreviewLayout = new QVBoxLayout(pPreviewFrame);
    pPreviewLayout->setContentsMargins(0, 0, 0, 0);
    pPreviewLayout->addWidget(m_pPreviewLabel);
    auto* pTemplateGroup = new QGroupBox(tr("Name Template:"));
    auto* pTemplateLayout = new QGridLayout(pTemplateGroup);
    pTemplateLayout->addWidget(m_pTemplateEdit, 0, 0);
    pTemplateLayout->addWidget(m_pResetButton, 0, 1);
    pTemplateLayout->addWidget(pPreviewFrame, 1, 0, 1, 2);

    m_pSubstituentList = new QListWidget;
    auto* pListGroup = new QGroupBox(tr("Substituent List:"));
    auto* pListLayout = new QVBoxLayout(pListGroup);
    pListLayout->addWidget(m_pSubstituentList);

    m_pGenerateNulls = new QCheckBox(tr("Generate Nulls"));
    m_pNewDocument = new QRadioButton(tr("New Document"));
    m_pCurrentDocument = new QRadioButton(tr("Current Document"));
    auto* pTargetGroup = new QGroupBox(tr("Generate in:"));
    auto* pTargetLayout = new QVBoxLayout(pTargetGroup);
    pTargetLayout->addWidget(m_pNewDocument);
    pTargetLayout->addWidget(m_pCurrentDocument);
    auto* pOptionRow = new QHBoxLayout;
    pOptionRow->addWidget(m_pGenerateNulls);
    pOptionRow->addWidget(pTargetGroup);
    m_pUseDatabaseNames = new QCheckBox(tr("Use names from database where possible"));

    m_pButtonBox =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    GenerateButton()->setText(tr("Generate"));
    for (QAbstractButton* pButton : m_pButtonBox->buttons()) {
        auto* pPush = qobject_cast<QPushButton*>(pButton);
        pPush->setDefault(false);
        pPush->setAutoDefault(false);
    }
    auto* pOptions = new QVBoxLayout;
    pOptions->addLayout(pOptionRow);
    pOptions->addWidget(m_pUseDatabaseNames);
    pOptions->addWidget(m_pButtonBox);
    auto* pLower = new QHBoxLayout;
    pLower->addWidget(pListGroup);
    pLower->addLayout(pOptions);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTemplateGroup);
    pLayout->addLayout(pLower);

    connect(m_pTemplateEdit, &QLineEdit::editingFinished, this,
            &CSuperGenerateListDialog::templateEditingFinished);
    connect(m_pResetButton, &QPushButton::clicked, this,
            &CSuperGenerateListDialog::templateResetClicked);
    // Wired to the button and not to the box's accepted signal: generateClicked must store the
    // formula and options before it calls accept().
    connect(GenerateButton(), &QPushButton::clicked, this,
            &CSuperGenerateListDialog::generateClicked);
    connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &QDialog::reject);
}

QPushButton* CSuperGenerateListDialog::GenerateButton() const
{
    return m_pButtonBox->button(QDialogButtonBox::Ok);
}

void CSuperGenerateListDialog::Prepare(CMolecule* pTemplate)
{
    ApplyButtonBoxStyle(*m_pButtonBox);
    // Set before the calls below, since SuperCenters, BaseName and the preview all read it. The
    // molecule is only borrowed: the caller resets this pointer once the dialog has closed.
    m_pTemplate = pTemplate;
    m_pSubstituentList->clear();
    std::vector<CSuperCenter*> centers;
    if (SuperCenters(centers) > 0) {
        for (const CSuperCenter* pCenter : centers)
            m_pSubstituentList->addItem(QString::fromStdString(pCenter->m_name));
        SetDefaultTemplate(centers);
    }
    const uint32_t options = GetPreferences().m_substituentOptions;
    // The two radio buttons share a parent and so exclude each other; checking one is enough to
    // clear the other.
    if ((options & kSubstituentNewDocument) != 0)
        m_pNewDocument->setChecked(true);
    else
        m_pCurrentDocument->setChecked(true);
    m_pGenerateNulls->setChecked((options & kSubstituentNulls) != 0);
    m_pUseDatabaseNames->setChecked((options & kSubstituentDatabaseNames) != 0);
}

int CSuperGenerateListDialog::SuperCenters(std::vector<CSuperCenter*>& centers) const
{
    centers.clear();
    if (m_pTemplate == nullptr)
        return 0;
    centers = CSuperBuildEnumerator::Points(m_pTemplate->m_geometry);
    return static_cast<int>(centers.size());
}

// Prefers the name the database holds for the template's SMILES; without a SMILES string, a hit or
// a non-empty name it falls back on the path.
std::string CSuperGenerateListDialog::BaseName() const
{
    if (m_pTemplate == nullptr)
        return std::string();
    std::string smiles;
    (void)m_pTemplate->GetSmiles(smiles);
    std::string name;
    uint32_t cas = 0;
    if (!smiles.empty() && MoleculeNameIndex().LookupName(smiles, name, cas) && !name.empty())
        return name;
    return m_pTemplate->GetPath();
}

std::string
CSuperGenerateListDialog::DefaultTemplateText(const std::vector<CSuperCenter*>& centers) const
{
    std::string text;
    for (const CSuperCenter* pCenter : centers)
        text += pCenter->m_name + "-";
    return text + BaseName();
}

std::string
CSuperGenerateListDialog::DefaultTemplateFormula(const std::vector<CSuperCenter*>& centers) const
{
    std::string base = BaseName();
    ReplaceAll(base, "'", "\\'");
    std::string formula = "=";
    for (const CSuperCenter* pCenter : centers) {
        const std::string name = QuoteIfNeeded(pCenter->m_name);
        formula += name + " + ";
        if (m_pTemplate)
            (void)m_pTemplate->m_rules.SetOrRemoveRule(pCenter->m_name, "=@sn(" + name + ")+'-'");
    }
    return formula + "'" + base + "'";
}

void CSuperGenerateListDialog::SetDefaultTemplate(const std::vector<CSuperCenter*>& centers)
{
    m_pTemplateEdit->setText(QString::fromStdString(DefaultTemplateText(centers)));
    // setText does not emit editingFinished, so the preview and the Generate button are brought up
    // to date by hand.
    templateEditingFinished();
}

void CSuperGenerateListDialog::templateResetClicked()
{
    std::vector<CSuperCenter*> centers;
    (void)SuperCenters(centers);
    SetDefaultTemplate(centers);
}

// Replaces point names in two passes through markers, so that everything else can be quoted as
// literal text in between. R1-R2-benzene becomes =@sn(R1)+'-'+@sn(R2)+'-benzene' when the names
// need no quoting.
std::string CSuperGenerateListDialog::CompileTemplate(const std::string& text) const
{
    std::vector<CSuperCenter*> centers;
    (void)SuperCenters(centers);
    std::vector<std::string> names;
    for (const CSuperCenter* pCenter : centers)
        names.push_back(pCenter->m_name);
    // A name inside another (R1 in R10) is replaced after it.
    for (size_t i = 0; i + 1 < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j)
            if (names[j].find(names[i]) != std::string::npos)
                std::swap(names[i], names[j]);
    // From here on a marker's index is the position in the reordered names, so both loops must use
    // the same vector. Points R1 and R10 are swapped above: R10 gets marker 0 and R1 marker 1.
    std::string marked = text;
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty())
            ReplaceAll(marked, names[i], TemplateMarker(static_cast<int>(i)));
    std::string formula = CTemplateScanner().Scan(marked);
    for (size_t i = 0; i < names.size(); ++i)
        ReplaceAll(formula, TemplateMarker(static_cast<int>(i)),
                   "@sn(" + QuoteIfNeeded(names[i]) + ")");
    return "=" + formula;
}

void CSuperGenerateListDialog::templateEditingFinished()
{
    const std::string formula = CompileTemplate(m_pTemplateEdit->text().toStdString());
    m_pSubstituentList->setCurrentRow(0);
    std::string text;
    // Stays -1 without a template, which keeps Generate disabled; only a code of 0 from the
    // evaluator enables it.
    int code = -1;
    if (m_pTemplate) {
        CFormulaEvaluator evaluator;
        code = evaluator.EvaluateForMolecule(*m_pTemplate, 1, kTemplateRule, formula, text);
    }
    GenerateButton()->setEnabled(code == 0);
    m_pPreviewLabel->setText(QString::fromStdString(text));
}

void CSuperGenerateListDialog::generateClicked()
{
    const std::string formula = CompileTemplate(m_pTemplateEdit->text().toStdString());
    // The page reads this rule back from the template after the dialog closes and generates
    // nothing without it.
    if (m_pTemplate)
        (void)m_pTemplate->m_rules.SetOrRemoveRule(kTemplateRule, formula);
    uint32_t& options = GetPreferences().m_substituentOptions;
    // Only the three flags shown in this dialog are cleared and set again; other bits of the
    // option word keep their value. The next Prepare starts from what is stored here.
    options &= ~(kSubstituentNewDocument | kSubstituentNulls | kSubstituentDatabaseNames);
    if (m_pGenerateNulls->isChecked())
        options |= kSubstituentNulls;
    if (m_pNewDocument->isChecked())
        options |= kSubstituentNewDocument;
    if (m_pUseDatabaseNames->isChecked())
        options |= kSubstituentDatabaseNames;
    accept();
}
