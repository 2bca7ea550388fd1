// The calculations dialog's load, refresh cascade, method lists, simple
// slots, options normalisation and storing (OK, Submit, Cancel).
#include "gui/calc/CalculationsDialog.h"

#include "core/calcsettings/CalcLib.h"
#include "core/calcsettings/EngineKeywords.h"
#include "core/calcsettings/Keywords.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/SpinState.h"
#include "core/storage/DebugLog.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "gui/calc/CalculationsOptionsDialog.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// ResetLevelOptions selects pages by position: the dual-basis stack by this index, the density and
// pseudopotential stacks by kEmptyPage. Both numbers depend on the order in which the pages were
// added, so a page inserted before an empty one means changing them.
constexpr int kEmptyDualBasisPage = 2;
constexpr int kEmptyPage = 1;

struct CListEntry
{
    // The label and the stored keyword may differ: "3-21G" is shown while "3-21G(*)" goes into the
    // description. Lookups go by the keyword.
    const char* shown;
    const char* keyword;
};

const CListEntry kTasks[] = {{"Energy", "SOPT"},
                             {"Equilibrium Geometry", "OPT"},
                             {"Transition State Geometry", "TSOPT"},
                             {"Equilibrium Conformer", "SCONFANAL"},
                             {"Conformer Distribution", "CONFANAL"},
                             {"Energy Profile", "DYNCON"}};

// Molecular Mechanics has to stay first, because FillTheoryList leaves it out for transition
// states by starting at entry 1.
const CListEntry kTheoryEntries[] = {
    {"Molecular Mechanics", "MECH"}, {"Semi-Empirical", "SEMI"}, {"Hartree-Fock", "HF"}};

const CListEntry kMechanicsLevels[] = {{"MMFF", "MMFF"}, {"MMFFaq", "MMFFAQ"}, {"SYBYL", "SYBYL"}};
const CListEntry kSemiEmpiricalLevels[] = {
    {"AM1", "AM1"}, {"RM1", "RM1"}, {"PM3", "PM3"}, {"MNDO", "MNDO"}};
const CListEntry kBasisLevels[] = {{"STO-3G", "STO-3G"},      {"3-21G", "3-21G(*)"},
                                   {"6-31G*", "6-31G*"},      {"6-31G**", "6-31G**"},
                                   {"6-31+G*", "6-31+G*"},    {"6-311G*", "6-311G*"},
                                   {"6-311+G**", "6-311+G**"}};

template <size_t N>
void AddEntries(QComboBox& combo, const CListEntry (&entries)[N], size_t first = 0)
{
    // A non-zero first skips that many leading entries; the keyword goes in as item data, where
    // EntryKeyword and SelectKeyword look for it.
    for (size_t i = first; i < N; ++i)
        combo.addItem(QString::fromLatin1(entries[i].shown),
                      QString::fromLatin1(entries[i].keyword));
}

QString ToQ(const std::string& text)
{
    return QString::fromStdString(text);
}

// The keyword behind an activated entry; empty for an entry without one.
std::string EntryKeyword(const QComboBox& combo, int index)
{
    // An index out of range, or an entry without data, gives an invalid variant and so an empty
    // string, which the list slots take as "leave the field alone".
    return combo.itemData(index).toString().toStdString();
}

// Selects the entry whose keyword equals the text; false when none does.
bool SelectKeyword(QComboBox& combo, const std::string& keyword)
{
    // findData matches exactly and with case by default, so a keyword spelled in another case
    // counts as not listed.
    const int index = combo.findData(ToQ(keyword));
    if (index < 0)
        return false;
    combo.setCurrentIndex(index);
    return true;
}

// Adds the text as an entry of its own and selects it.
void AddAndSelect(QComboBox& combo, const std::string& keyword)
{
    combo.addItem(ToQ(keyword), ToQ(keyword));
    combo.setCurrentIndex(combo.count() - 1);
}

int FlagOf(int checkState)
{
    // A partially checked box counts as off.
    return checkState == Qt::Checked ? 1 : 0;
}

// Keywords no control of the dialog offers stay in the free options: the
// fields the parser gave them are emptied and their tokens written there, so
// that opening and closing the dialog keeps the line as it was.
void KeepUnofferedKeywordsAsOptions(CCalcParser& calc)
{
    // Only the value 2 of m_energyOnly has a token here; 1 is simply reset below. With empty
    // options, m_irc and m_dualBasis both set give "IRC DUALBASIS ", the trailing blank parting
    // one token from the next.
    const struct
    {
        bool on;
        const char* key;
    } unoffered[] = {{calc.m_irc != 0, "IRC"},
                     {calc.m_dualBasis != 0, "DUALBASIS"},
                     {calc.m_standardECP != 0, "STDECP"},
                     {calc.m_energyOnly == 2, "ONLYENERGY"}};
    for (const auto& keyword : unoffered) {
        const std::string list = std::string(" ") + keyword.key + " ";
        // A token already among the options is not added a second time.
        if (keyword.on && SelectKeywords(calc.m_extraOptions, list).empty())
            calc.m_extraOptions += std::string(keyword.key) + " ";
    }
    // With the fields at zero, a repeated call adds nothing, so ResetLevelOptions can run this on
    // every refresh.
    calc.m_irc = 0;
    calc.m_dualBasis = 0;
    calc.m_standardECP = 0;
    calc.m_energyOnly = 0;
}

} // namespace

int CCalculationsDialog::MethodFamilyOf(const std::string& theory)
{
    // Family 0 is taken as "not known to the library"; for any theory but HF it is passed on, and
    // the callers then treat the method as one outside the three listed families.
    const int family = CCalcLib::Instance().MethodFamily(theory);
    // Hartree-Fock is the dialog's own third theory, also while the
    // calculation library is not there to name its family.
    if (family == 0 && ToUpper(theory) == "HF")
        return CCalcLib::kFamilyHartreeFock;
    return family;
}

// ---- load ----

void CCalculationsDialog::Initialize(bool load)
{
    const bool testMode = GetPreferences().m_testMode != 0;
    m_pTestLabel->setVisible(testMode);
    m_pOptionsButton->setVisible(testMode);
    m_pPreviewButton->setVisible(testMode);
    // Without a focus molecule the refresh is skipped, so the description and the remaining
    // controls stay as they were.
    if (load && !LoadFromDocument())
        return;
    UpdateTask();
    // The text is set after the cascade because ResetLevelOptions, which runs inside it, can
    // append tokens to m_extraOptions.
    m_pOptionsEdit->setText(ToQ(m_calc.m_extraOptions));
    m_hessOptions = HessOptions();
    m_pOKButton->setEnabled(m_readOnly == 0);
    m_pSubmitButton->setEnabled(m_readOnly == 0);
    m_pTestLabel->clear();
    UpdateTestLabel();
}

bool CCalculationsDialog::LoadFromDocument()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr || pDocument->GetFocus() == nullptr)
        return false;
    const CMolecule& focus = *pDocument->GetFocus();
    m_pGlobalCalculationsCheck->setChecked(pDocument->m_globalCalc != 0);
    m_readOnly = pDocument->m_readOnly;
    m_isotopes = focus.GetIsotopeText();
    m_propKeywords = focus.m_properties.GetStringRow("PROP_KEYWORDS");
    m_initialKeywords = focus.m_properties.GetStringRow("INITIAL_KEYWORDS");
    m_formula = focus.GetElementCountText();
    pDocument->GetCalculations(m_calc);
    m_calc.ParseKeywords();
    // This runs before the copy below, so tokens moved into the options are part of the loaded
    // state and are no difference from it. What the cascade changes later, such as a fallback
    // level, is one.
    KeepUnofferedKeywordsAsOptions(m_calc);
    m_origCalc = m_calc;
    return true;
}

std::string CCalculationsDialog::HessOptions() const
{
    return SelectKeywords(m_calc.m_extraOptions, " HESS ");
}

// ---- the refresh cascade ----

void CCalculationsDialog::UpdateTask()
{
    // Head of a chain in which each step calls the next: state, theory, theory modifier, level,
    // option rows, source. It passes keep as true, so stored values missing from the lists
    // survive; the list slots enter further down with false, and such values give way to a
    // fallback.
    m_pTaskCombo->clear();
    AddEntries(*m_pTaskCombo, kTasks);
    // Tasks the list does not hold (ALIGN, SLCONFANAL) leave no entry current.
    m_pTaskCombo->setCurrentIndex(m_pTaskCombo->findData(ToQ(m_calc.m_task)));
    UpdateState(true);
}

void CCalculationsDialog::UpdateState(bool keep)
{
    // The electronic state is not offered: always the ground state.
    m_pStateCombo->clear();
    m_pStateBox->hide();
    m_calc.m_state = "0";
    UpdateTheory(keep);
}

void CCalculationsDialog::UpdateTheory(bool keep)
{
    m_pTheoryCombo->clear();
    const std::string& task = m_calc.m_task;
    if (task == "ALIGN" || task == "SLCONFANAL") {
        m_pTheoryStack->setCurrentWidget(m_pTheoryEmptyPage);
        m_pWithLabel->setEnabled(false);
        m_pTheoryCombo->setEnabled(false);
        // The method is fixed here although its controls are disabled: ALIGN has none, and
        // SLCONFANAL gets MECH, which UpdateLevel pairs with MMFF. The theory chosen before is
        // overwritten.
        m_calc.m_theory = task == "ALIGN" ? "" : "MECH";
    } else {
        m_pTheoryStack->setCurrentWidget(m_pTheoryPage);
        m_pWithLabel->setEnabled(true);
        m_pTheoryCombo->setEnabled(true);
        // This holds whenever the chain comes through UpdateState, which sets "0". For another
        // state the list would stay empty and the theory unchanged.
        if (m_calc.m_state == "0" || m_calc.m_state.empty())
            FillTheoryList(keep);
    }
    UpdateTheoryModifier(keep);
}

void CCalculationsDialog::FillTheoryList(bool keep)
{
    const bool transitionState = m_calc.m_task == "TSOPT";
    AddEntries(*m_pTheoryCombo, kTheoryEntries, transitionState ? 1 : 0);
    // For a listed family only the combo selection is set; m_theory keeps its own spelling. A
    // stored "hf" that the library answers with 0 still selects the HF entry and stays "hf".
    const int family = MethodFamilyOf(m_calc.m_theory);
    const char* pSelected = "SEMI";
    if (family == CCalcLib::kFamilyMechanics && !transitionState) {
        pSelected = "MECH";
    } else if (family == CCalcLib::kFamilySemiEmpirical) {
        pSelected = "SEMI";
    } else if (family == CCalcLib::kFamilyHartreeFock) {
        pSelected = "HF";
    } else if (family != CCalcLib::kFamilyMechanics && keep && !m_calc.m_theory.empty()) {
        // A stored method the list does not offer survives opening the
        // dialog as an entry of its own; a later refresh replaces it.
        AddAndSelect(*m_pTheoryCombo, m_calc.m_theory);
        // Returning here keeps the added entry selected; the selection at the end would replace it
        // with SEMI.
        return;
    } else {
        // Reached by mechanics under TSOPT, by an empty theory, and by an unlisted one when keep
        // is false. MECH with TSOPT thus becomes SEMI, and is not added back as an entry of its
        // own.
        m_calc.m_theory = "SEMI";
    }
    SelectKeyword(*m_pTheoryCombo, pSelected);
}

void CCalculationsDialog::UpdateTheoryModifier(bool keep)
{
    m_pTheoryModifierCombo->clear();
    m_pTheoryModifierCombo->hide();
    // These rows follow the task and theory. UpdateOptionRows refreshes them again once the level
    // is settled, except the Compute row, so a new level alone does not reach UpdateComputeRow
    // from there.
    UpdateSubjectToRow();
    UpdateComputeRow();
    UpdatePrintRow();
    UpdateChargeRow();
    UpdateSimilarityPage();
    UpdateLevel(keep);
}

void CCalculationsDialog::UpdateLevel(bool keep)
{
    m_pLevelCombo->clear();
    const std::string& task = m_calc.m_task;
    if (task == "ALIGN" || task == "SLCONFANAL") {
        m_pLevelCombo->hide();
        m_calc.m_basis = task == "ALIGN" ? "" : "MMFF";
    } else {
        FillLevelList(MethodFamilyOf(m_calc.m_theory), keep);
        m_pLevelCombo->show();
    }
    ResetLevelOptions();
    UpdateOptionRows(keep);
}

void CCalculationsDialog::FillLevelList(int family, bool keep)
{
    const CCalcLib& library = CCalcLib::Instance();
    // A reference, so the fallback assigned at the end goes straight into the description.
    std::string& level = m_calc.m_basis;
    // Each fallback must be a keyword of the list it goes with, since the result of the last
    // selection is not checked.
    const char* fallback = "3-21G(*)";
    bool keepable = false;
    if (family == CCalcLib::kFamilyMechanics) {
        AddEntries(*m_pLevelCombo, kMechanicsLevels);
        fallback = "MMFF";
        keepable = library.IsMechanics(level);
    } else if (family == CCalcLib::kFamilySemiEmpirical) {
        AddEntries(*m_pLevelCombo, kSemiEmpiricalLevels);
        fallback = "AM1";
        keepable = library.IsSemiEmpirical(level);
    } else {
        // Hartree-Fock, and a stored method kept beside the list: basis sets.
        AddEntries(*m_pLevelCombo, kBasisLevels);
        // A basis set is recognised by exclusion: any non-empty level that the library does not
        // count as mechanics or semi-empirical.
        keepable = !level.empty() && !library.IsMechanicsOrSemiEmpirical(level);
    }
    // A listed level stays whatever keep says: 6-31G* under HF survives a change of task that
    // leaves the theory at HF.
    if (SelectKeyword(*m_pLevelCombo, level))
        return;
    if (keep && keepable) {
        AddAndSelect(*m_pLevelCombo, level);
        return;
    }
    // Here the level does not fit the family, or keep is false. Going from AM1 to Hartree-Fock
    // finds no AM1 among the basis sets and ends at 3-21G(*).
    level = fallback;
    SelectKeyword(*m_pLevelCombo, level);
}

void CCalculationsDialog::ResetLevelOptions()
{
    // The empty pages take the check boxes for these keywords out of view, so any values still in
    // their fields are moved to the free options, where the user can see them.
    m_pDualBasisStack->setCurrentIndex(kEmptyDualBasisPage);
    m_pDensityStack->setCurrentIndex(kEmptyPage);
    m_pPseudopotentialStack->setCurrentIndex(kEmptyPage);
    KeepUnofferedKeywordsAsOptions(m_calc);
}

void CCalculationsDialog::UpdateOptionRows(bool keep)
{
    UpdateSubjectToRow();
    UpdatePrintRow();
    UpdateChargeRow();
    UpdateSimilarityPage();
    UpdateConformerLimits();
    UpdateSource(keep);
}

void CCalculationsDialog::UpdateTestLabel()
{
    std::string text;
    FormatString(text, "(Task=%s,Theory=%s,Level=%s),Pre(Task=%s,Theory=%s,Level=%s)",
                 m_calc.m_task.c_str(), m_calc.m_theory.c_str(), m_calc.m_basis.c_str(),
                 m_calc.m_preOpt.c_str(), m_calc.m_preOptFamily.c_str(),
                 m_calc.m_preOptLevel.c_str());
    m_pTestLabel->setText(ToQ(text));
}

// ---- list slots ----

void CCalculationsDialog::taskActivated(int index)
{
    if (const std::string task = EntryKeyword(*m_pTaskCombo, index); !task.empty())
        m_calc.m_task = task;
    // With keep false, a stored theory that had an entry of its own is replaced by SEMI as soon as
    // a task is picked, even the same one.
    UpdateState(false);
}

void CCalculationsDialog::stateActivated(int index)
{
    if (const std::string state = EntryKeyword(*m_pStateCombo, index); !state.empty())
        m_calc.m_state = state;
    UpdateTheory(false);
}

void CCalculationsDialog::theoryActivated(int index)
{
    if (const std::string theory = EntryKeyword(*m_pTheoryCombo, index); !theory.empty())
        m_calc.m_theory = theory;
    // The chain is entered below UpdateTheory, so the theory list is not rebuilt and an entry
    // added for a stored method can still be picked again.
    UpdateTheoryModifier(false);
}

void CCalculationsDialog::theoryModifierActivated(int index)
{
    if (const std::string theory = EntryKeyword(*m_pTheoryModifierCombo, index); !theory.empty())
        m_calc.m_theory = theory;
    UpdateLevel(false);
}

void CCalculationsDialog::levelActivated(int index)
{
    if (const std::string level = EntryKeyword(*m_pLevelCombo, index); !level.empty())
        m_calc.m_basis = level;
    // UpdateLevel normally does this reset; this slot bypasses it to leave the level list as it
    // is, so it makes the call itself.
    ResetLevelOptions();
    UpdateOptionRows(false);
}

// ---- check-box and spin-box slots ----

void CCalculationsDialog::dualBasisStateChanged(int state)
{
    m_calc.m_dualBasis = FlagOf(state);
}

void CCalculationsDialog::ircStateChanged(int state)
{
    m_calc.m_irc = FlagOf(state);
}

void CCalculationsDialog::densityStateChanged(int state)
{
    // Unchecked is stored as 2, not 0; 2 is the value that KeepUnofferedKeywordsAsOptions turns
    // into ONLYENERGY.
    m_calc.m_energyOnly = state == Qt::Checked ? 1 : 2;
}

void CCalculationsDialog::pseudopotentialStateChanged(int state)
{
    m_calc.m_standardECP = FlagOf(state);
}

void CCalculationsDialog::chargeValueChanged(int value)
{
    // The comparison is with the loaded charge, not the previous one. Loaded as 0, a step to 1
    // clears the options, and going back to 0 neither clears again nor restores them.
    m_calc.m_charge = value;
    // Restart data of another charge would mislead the next job.
    if (value != m_origCalc.m_charge)
        m_calc.ClearOptions();
}

void CCalculationsDialog::multiplicityValueChanged(int value)
{
    m_calc.m_multiplicity = value;
    if (value != m_origCalc.m_multiplicity)
        m_calc.ClearOptions();
}

void CCalculationsDialog::genConformersStateChanged(int state)
{
    m_calc.m_generate = FlagOf(state);
}

void CCalculationsDialog::useActivated(int index)
{
    // The list position itself is stored, so reordering the entries of this combo would change the
    // meaning of saved values.
    m_calc.m_alignStructures = index;
}

void CCalculationsDialog::constraintsStateChanged(int state)
{
    m_calc.m_constrain = FlagOf(state);
}

void CCalculationsDialog::frozenAtomsStateChanged(int state)
{
    m_calc.m_partial = FlagOf(state);
}

void CCalculationsDialog::symmetryStateChanged(int state)
{
    m_calc.m_symmetry = FlagOf(state);
}

void CCalculationsDialog::uvvisStateChanged(int state)
{
    m_calc.m_uvVis = FlagOf(state);
}

void CCalculationsDialog::irStateChanged(int state)
{
    m_calc.m_frequencies = FlagOf(state);
}

void CCalculationsDialog::nmrStateChanged(int state)
{
    m_calc.m_nmr = FlagOf(state);
}

void CCalculationsDialog::orbitalsEnergiesStateChanged(int state)
{
    m_calc.m_printOrbitals = FlagOf(state);
}

void CCalculationsDialog::thermodymanicsStateChanged(int state)
{
    m_calc.m_thermodynamics = FlagOf(state);
}

void CCalculationsDialog::vibrationalModesStateChanged(int state)
{
    // Kept apart from m_frequencies, which the IR box sets.
    m_calc.m_printFrequencies = FlagOf(state);
}

void CCalculationsDialog::atomicChargesStateChanged(int state)
{
    m_calc.m_population = FlagOf(state);
}

void CCalculationsDialog::convergeStateChanged(int state)
{
    m_calc.m_converge = FlagOf(state);
}

// ---- the options text ----

void CCalculationsDialog::optionsEditingFinished()
{
    m_calc.m_extraOptions = m_pOptionsEdit->text().toStdString();
    NormalizeOptions();
}

void CCalculationsDialog::NormalizeOptions()
{
    // A known keyword typed into the options moves into its field.
    m_calc.m_keywords = m_calc.BuildKeywords();
    // Parsing works on the line just built, so the build has to come first. The refresh then
    // starts from the edited description, not the document, and returns keywords without a
    // control, such as IRC, to the options.
    m_calc.ParseKeywords();
    Initialize(false);
}

void CCalculationsDialog::optionsClicked()
{
    if (EditFreeOptions(m_calc, this))
        Initialize(false);
}

// ---- storing ----

void CCalculationsDialog::Apply()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    // Takes in whatever the options field holds now, whether or not its editing was finished,
    // before anything is compared or stored.
    optionsEditingFinished();
    // Built anew because the refresh inside the call above can move values between fields and
    // options after the line was last made.
    m_calc.m_keywords = m_calc.BuildKeywords();
    // Set before SetCalculations, as this flag decides whether every molecule or only the focus
    // molecule gets the description.
    pDocument->m_globalCalc = m_pGlobalCalculationsCheck->isChecked() ? 1 : 0;
    const uint64_t change = ChangeFlags();
    // The 64-bit change word is passed as its low half, then its high half: 0x0000000500000002
    // goes out as 2 and 5.
    pDocument->SetCalculations(m_calc, static_cast<uint32_t>(change),
                               static_cast<uint32_t>(change >> 32));
    pDocument->UnpickAll();
    pDocument->UpdateViews(false);
}

void CCalculationsDialog::okClicked()
{
    // Without a current document Apply stores nothing, and the dialog still closes as accepted.
    Apply();
    done(QDialog::Accepted);
}

std::vector<const CMolecule*> CCalculationsDialog::SubmittedMolecules() const
{
    std::vector<const CMolecule*> molecules;
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return molecules;
    // The check box is read rather than the document's flag, because CanSubmit runs before Apply
    // has stored it. The pointers returned still belong to the document.
    if (!m_pGlobalCalculationsCheck->isChecked()) {
        if (pDocument->GetFocus() != nullptr)
            molecules.push_back(pDocument->GetFocus());
        return molecules;
    }
    for (int i = 0; i < pDocument->MoleculeCount(); ++i)
        molecules.push_back(pDocument->GetMolecule(i));
    return molecules;
}

bool CCalculationsDialog::CanSubmit()
{
    optionsEditingFinished();
    // The check works on a copy of the base part with a freshly built keyword line, leaving the
    // edited description untouched.
    CCalculations submitted(static_cast<const CCalculations&>(m_calc));
    submitted.SetKeywordLine(m_calc.BuildKeywords());
    std::string reason;
    const bool runs = CheckCalculationRuns(submitted, reason) == 0;
    const std::vector<const CMolecule*> molecules = SubmittedMolecules();
    // Runs only if the engine check passed without a reason, so its message is not overwritten,
    // and stops at the first molecule whose spin does not fit.
    for (size_t i = 0; runs && reason.empty() && i < molecules.size(); ++i)
        reason = SpinMismatch(submitted, *molecules[i]);
    if (runs && reason.empty())
        return true;
    CMsgBox box;
    box.m_pParent = this;
    box.ShowMessage(kMsgFailure, "This calculation cannot be submitted: " + reason + ".", __FILE__,
                    __LINE__);
    return false;
}

void CCalculationsDialog::submitClicked()
{
    DebugLog("CCalculationsDialog::submitClicked - Submit was clicked\n");
    // A job the engines would refuse is not sent: the dialog stays open for
    // the change, and nothing is stored.
    if (!CanSubmit())
        return;
    Apply();
    done(kSubmitResult);
}

void CCalculationsDialog::cancelClicked()
{
    // The document is left alone. The edits stay in m_calc until the next load reads the
    // description again.
    done(QDialog::Rejected);
}
