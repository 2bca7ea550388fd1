// The calculations dialog's similarity page (libraries and match settings)
// and its preview of the calculation input.
#include "gui/calc/CalculationsDialog.h"

#include "core/calcsettings/Keywords.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "gui/calc/CalculationsPreviewDialog.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Used for a score that is not a number and as the resting value outside a similarity search.
constexpr double kDefaultMinScore = 0.7;
constexpr const char* kSectionLine = "---------------------\n";

// The ending alone is tested, in any case; whether the path exists or is a directory is not looked
// at.
bool IsDocumentPath(const QString& path)
{
    return path.endsWith(".quorvat", Qt::CaseInsensitive) ||
           path.endsWith(".quordir", Qt::CaseInsensitive);
}

// A file dialog that also takes a directory document as a choice instead of
// opening it as a folder.
class CLibraryFileDialog : public QFileDialog
{
public:
    CLibraryFileDialog(QWidget* pParent, const QString& caption, const QString& directory)
        : QFileDialog(pParent, caption, directory, "Quorvat Doc's (*.quorvat *.quordir)")
    {
        // Qt's own dialog is needed so that its Open button goes through the accept() override
        // below; a platform dialog would decide for itself what to do with a chosen directory.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
    }

    // m_chosen is filled when accept() took the selection itself; after an ordinary accept the
    // dialog's own selection is the answer.
    QStringList Chosen() const { return m_chosen.isEmpty() ? selectedFiles() : m_chosen; }

    void accept() override
    {
        const QStringList files = selectedFiles();
        // The empty test is needed because all_of is true for an empty list. A selection that
        // mixes documents with anything else goes to the ordinary handling.
        if (!files.isEmpty() && std::all_of(files.begin(), files.end(), IsDocumentPath)) {
            m_chosen = files;
            // Calls QDialog's accept and skips QFileDialog's, which would enter a chosen directory
            // and keep the dialog open.
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    QStringList m_chosen;
};

// The chosen library documents; none when cancelled.  An installed answerer
// answers with one path per line.
QStringList AskLibraryNames(QWidget* pParent)
{
    const QString caption = "Open";
    if (CModalAnswerer* pAnswerer = GetModalAnswerer()) {
        // No answer counts as cancelled. An empty answer splits into one empty name, which
        // AddLibraries skips.
        const std::optional<QString> answer = pAnswerer->AnswerPath(caption);
        return answer ? answer->split('\n') : QStringList();
    }
    CLibraryFileDialog dialog(pParent, caption,
                              QString::fromStdString(GetPreferences().m_defaultDirectory));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.Chosen();
}

// Max Matches as typed: "all" (any case), a non-number and a count below 1
// mean every match (0).
int MaxMatchesFromText(const QString& text)
{
    // "25" gives 25, while "all", "-3" and "2.5" give 0. UpdateSimilarityFields shows 0 as "All",
    // which reads back as 0.
    const QString word = text.trimmed().toUpper();
    if (word == "ALL")
        return 0;
    bool ok = false;
    const int value = word.toInt(&ok, 10);
    return ok && value > 0 ? value : 0;
}

// Min Score as typed, held to 0..1; a non-number gives the default.
double MinScoreFromText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || std::isnan(value))
        return kDefaultMinScore;
    return std::clamp(value, 0.0, 1.0);
}

// Guarantees the caller at least one line, a blank one when wrapping leaves nothing.
std::string WrappedOrNewline(const std::string& text)
{
    const std::string wrapped = WrapKeywordLine(text);
    return wrapped.empty() ? "\n" : wrapped;
}

} // namespace

// ---- similarity page ----

void CCalculationsDialog::UpdateSimilarityPage()
{
    if (m_calc.m_task != "ALIGN") {
        m_pSimilarityStack->setCurrentWidget(m_pCalculationPage);
        return;
    }
    m_pSimilarityStack->setCurrentWidget(m_pSimilarityPage);
    FillLibrariesList();
}

// Row i of the list is entry i of m_alignEntries, and removeSelectedClicked relies on this.
// Refilling drops the selection, hence the disabled button.
void CCalculationsDialog::FillLibrariesList()
{
    m_pLibrariesList->clear();
    for (const std::string& entry : m_calc.m_alignEntries)
        m_pLibrariesList->addItem(QString::fromStdString(entry));
    m_pRemoveSelectedButton->setEnabled(false);
}

void CCalculationsDialog::UpdateSimilarityFields()
{
    // The fields go back to fixed values, so settings from an earlier search are not carried into
    // another task.
    if (m_calc.m_task != "ALIGN") {
        // No similarity keyword outside a similarity search.
        m_calc.m_alignStructures = 0;
        m_calc.m_generate = 1;
        m_calc.m_minScore = kDefaultMinScore;
        m_calc.m_maxMatches = 1;
        return;
    }
    // Taken before any widget is set, so that the check box shows the value held on entry even if
    // a setter's slot changes the field.
    const int32_t generate = m_calc.m_generate;
    m_pUseCombo->setCurrentIndex(m_calc.m_alignStructures);
    m_pMaxMatchesEdit->setText(m_calc.m_maxMatches <= 0 ? QString("All")
                                                        : QString::number(m_calc.m_maxMatches));
    std::string score;
    // Two decimals are for display: 0.7 appears as "0.70", and 0.456 as "0.46" while the field
    // keeps the full value.
    FormatString(score, "%.2f", m_calc.m_minScore);
    m_pMinScoreEdit->setText(QString::fromStdString(score));
    m_pGenConformersCheck->setChecked(generate != 0);
}

void CCalculationsDialog::librariesListItemSelectionChanged()
{
    m_pRemoveSelectedButton->setEnabled(!m_pLibrariesList->selectedItems().isEmpty());
}

void CCalculationsDialog::addLibrariesClicked()
{
    AddLibraries(AskLibraryNames(this));
}

void CCalculationsDialog::AddLibraries(const QStringList& names)
{
    // Names that are empty or lack a document ending are passed over without a message. A library
    // already in the list is added again.
    for (const QString& name : names) {
        if (name.isEmpty() || !IsDocumentPath(name))
            continue;
        const std::string path = TrimCopy(name.toStdString());
        if (!path.empty())
            m_calc.m_alignEntries.push_back(path);
    }
    FillLibrariesList();
}

void CCalculationsDialog::removeSelectedClicked()
{
    // Row numbers are collected first because deleting items while walking the selection would
    // shift the rows still to be read.
    std::vector<int> rows;
    for (QListWidgetItem* pItem : m_pLibrariesList->selectedItems()) {
        const int row = m_pLibrariesList->row(pItem);
        if (row >= 0)
            rows.push_back(row);
    }
    // From the bottom up, so that the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (const int row : rows) {
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete m_pLibrariesList->takeItem(row);
        if (static_cast<size_t>(row) < m_calc.m_alignEntries.size())
            m_calc.m_alignEntries.erase(m_calc.m_alignEntries.begin() + row);
    }
}

void CCalculationsDialog::maxMatchesEditingFinished()
{
    // The refresh writes the value as understood back into the edit, so "abc" turns into "All".
    m_calc.m_maxMatches = MaxMatchesFromText(m_pMaxMatchesEdit->text());
    UpdateSimilarityFields();
}

void CCalculationsDialog::minScoreEditingFinished()
{
    m_calc.m_minScore = MinScoreFromText(m_pMinScoreEdit->text());
    UpdateSimilarityFields();
}

// ---- preview ----

void CCalculationsDialog::previewClicked()
{
    CMsgBox messages;
    CCalculationsPreviewDialog preview(this);
    // The keyword line is rebuilt first because PreviewModelState splits m_keywords into its
    // sections and would otherwise show the state before the latest edits.
    m_calc.m_keywords = m_calc.BuildKeywords();
    // This acts on m_calc itself and not on a copy, so the cleared options stay cleared after the
    // preview is closed.
    if (HessOptions() != m_hessOptions)
        m_calc.ClearOptions();
    // Stands for the molecule's path when no document is open or none of its molecules has the
    // focus; the requests are then empty.
    std::string path = "*MOL*";
    std::string requests;
    const CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument != nullptr && pDocument->GetFocus() != nullptr) {
        path = pDocument->GetFocus()->GetPath();
        requests = pDocument->GetFocus()->m_graphics.GetRequestsText();
    }
    std::string commands;
    (void)m_calc.BuildCommandList(path, m_isotopes, m_formula, m_propKeywords, requests,
                                  m_initialKeywords, commands, messages);
    // Messages gathered while the commands were built are shown before the preview opens, with
    // this dialog as their parent.
    messages.m_pParent = this;
    messages.Display();
    preview.SetModelState(PreviewModelState());
    preview.SetCommandList(commands);
    (void)RunModal(preview);
}

std::string CCalculationsDialog::PreviewModelState() const
{
    const std::string& line = m_calc.m_keywords;
    const std::string properties = PropertyKeywords(line) + m_isotopes;
    const std::string graphics = GraphKeywords(line);
    const std::string conformers = ConformerKeywords(line);
    // The names are set apart by blanks, also at both ends, so that the last of one group does not
    // run into the first of the next. Whatever these groups do not claim ends up on the <keywords>
    // line.
    const std::string sectionKeys = " " + KeywordNames(properties) + " " + KeywordNames(graphics) +
                                    " " + KeywordNames(conformers) + " ";
    const std::string rest = RemoveKeywords(m_calc.BuildKeywords(), sectionKeys);
    std::string text;
    text += "<propin>:" + properties + "\n";
    text += "<PROPKEYWORDS>:" + m_propKeywords + "\n";
    text += "<INITIALKEYWORDS>:" + m_initialKeywords + "\n";
    text += "<restart>:" + m_calc.OptionKeywords() + "\n";
    text += "<atoms>:" + m_formula + "\n";
    text += "<keywords>:" + rest + "\n";
    text += kSectionLine;
    // With no property keywords this section still holds one blank line; the graphics and
    // conformer sections add just what WrapKeywordLine returns.
    text += "BEGINPROPIN\n" + WrappedOrNewline(properties) + "ENDPROPIN\n";
    text += kSectionLine;
    text += "BEGINGRAPHIN\n" + WrapKeywordLine(graphics) + "ENDGRAPHIN\n";
    text += kSectionLine;
    text += "CONFOPT\n" + WrapKeywordLine(conformers) + "ENDCONFOPT\n";
    return text;
}
