// The calculations dialog's option rows (Subject To, Compute, charge,
// Print), its change word, the Start From row and the conformer limits.
#include "gui/calc/CalculationsDialog.h"

#include "core/calcsettings/CalcLib.h"
#include "core/calcsettings/Keywords.h"
#include "core/model/ChangeBits.h"
#include "gui/calc/ChargeSpinBox.h"
#include "gui/calc/MultiplicitySpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

// Option-mask bits that enable the check boxes.
constexpr uint32_t kConstraintsAllowed = 0x4;
constexpr uint32_t kFrozenAtomsAllowed = 0x8;
// One bit serves two rows: it enables the IR box in UpdateComputeRow and the vibrational modes box
// in UpdatePrintRow.
constexpr uint32_t kVibrationsAllowed = 0x20;
constexpr uint32_t kOrbitalsAllowed = 0x40;
constexpr uint32_t kThermodynamicsAllowed = 0x80;
constexpr uint32_t kChargesAllowed = 0x200;
constexpr uint32_t kConvergeAllowed = 0x400;
constexpr uint32_t kSymmetryAllowed = 0x800;

// The limits are kept as text because an empty field means "no limit". These defaults go in when a
// box is ticked while its field is still empty.
constexpr const char* kDefaultConfsExamined = "10000";
constexpr const char* kDefaultConfsKept = "100";

// The preliminary steps of the Start From row.
enum class Source
{
    // The enumerators double as indexes into kSources, so a new one must go at the same place in
    // both.
    Initial,
    Mmff,
    Am1,
    Pm3,
    Basis321,
    Basis631,
    BestMmff,
    BestMmffAq
};

struct CSourceEntry
{
    Source source;
    const char* shown;
    const char* preLevel; // of an "OPT" step; null for the others
};

// The rows must follow the order of Source, since EntryOf indexes by the enumerator's value:
// Basis321 is 4, and element 4 is the 3-21G row. The shown text and the stored level can differ,
// as "3-21G" and "3-21G(*)" do, so compare against preLevel and not against what the user sees.
const CSourceEntry kSources[] = {{Source::Initial, "Initial", nullptr},
                                 {Source::Mmff, "MMFF", "MMFF"},
                                 {Source::Am1, "AM1", "AM1"},
                                 {Source::Pm3, "PM3", "PM3"},
                                 {Source::Basis321, "3-21G", "3-21G(*)"},
                                 {Source::Basis631, "6-31G*", "6-31G*"},
                                 {Source::BestMmff, "MMFF Conformer", nullptr},
                                 {Source::BestMmffAq, "MMFFaq Conformer", nullptr}};

const CSourceEntry& EntryOf(Source source)
{
    return kSources[static_cast<int>(source)];
}

// Takes the stored spelling of the level; the shown form "3-21G" would not match.
bool IsSmallBasis(const std::string& level)
{
    return level == "STO-3G" || level == "3-21G(*)";
}

// The sources offered for the theory and level, in list order.
std::vector<Source> SourceList(const std::string& theory, const std::string& level)
{
    // A semi-empirical task gets neither the AM1 and PM3 steps nor the two basis-set steps, which
    // leaves four entries.
    if (theory == "SEMI")
        return {Source::Initial, Source::Mmff, Source::BestMmff, Source::BestMmffAq};
    std::vector<Source> list = {Source::Initial, Source::Mmff, Source::Am1, Source::Pm3};
    const bool hartreeFock = theory == "HF";
    // A Hartree-Fock task is not offered a basis-set step at or above its own level. HF with
    // 3-21G(*) gets neither basis step and six entries, HF with 6-31G* still gets 3-21G and has
    // seven, and any other theory that reaches this point has eight.
    if (!(hartreeFock && IsSmallBasis(level)))
        list.push_back(Source::Basis321);
    if (!(hartreeFock && (IsSmallBasis(level) || level == "6-31G*")))
        list.push_back(Source::Basis631);
    list.push_back(Source::BestMmff);
    list.push_back(Source::BestMmffAq);
    return list;
}

// One choice of the list beside a best-conformer search: the text shown, and the pair written to
// m_preOptFamily and m_preOptLevel.
struct CPreLevel
{
    const char* shown;
    const char* theory;
    const char* level;
};

// The pre-levels by the index of the pre-level list.
const CPreLevel kPreLevels[] = {{"MMFF", "MECH", "MMFF"},
                                {"AM1", "SEMI", "AM1"},
                                {"PM3", "SEMI", "PM3"},
                                {"3-21G", "HF", "3-21G(*)"},
                                {"6-31G*", "HF", "6-31G*"}};

// A text shorter than eight characters, the empty one included, compares unequal and gives false;
// position 0 is valid for any string, so compare cannot throw here.
bool StartsWithFindBest(const std::string& text)
{
    return text.compare(0, 8, "FINDBEST") == 0;
}

bool IsOptimisingTask(const std::string& task)
{
    return task == "OPT" || task == "SOPT";
}

// The tick follows the flag even when the box is disabled, and the flag itself is left alone here.
// A caller that wants a forbidden option off must clear its flag first, as the offer lambda in
// UpdateComputeRow does.
void SetCheck(QCheckBox& check, bool enabled, int flag)
{
    check.setChecked(flag != 0);
    check.setEnabled(enabled);
}

// The index of the list entry the start fields stand for; a start the list
// does not offer is emptied and "Initial" stands for it.
int CurrentSourceIndex(CCalcParser& calc, const std::vector<Source>& list)
{
    // This is a reference into calc, so it turns empty when the fields are cleared below.
    const std::string& preTask = calc.m_preOpt;
    for (size_t i = 0; i < list.size(); ++i) {
        const CSourceEntry& entry = EntryOf(list[i]);
        // An "OPT" start is matched by its level alone, without its family. With level "AM1" a DFT
        // or HF task finds index 2; after a change to SEMI the list has no AM1 entry, nothing
        // fits, and the start is dropped in favour of Initial.
        const bool fits = (preTask.empty() && list[i] == Source::Initial) ||
                          (preTask == "OPT" && entry.preLevel != nullptr &&
                           calc.m_preOptLevel == entry.preLevel) ||
                          (preTask == "FINDBEST=MMFF" && list[i] == Source::BestMmff) ||
                          (preTask == "FINDBEST=MMFFAQ" && list[i] == Source::BestMmffAq);
        if (fits) {
            if (list[i] == Source::Basis321 || list[i] == Source::Basis631)
                calc.m_preOptFamily = "HF";
            return static_cast<int>(i);
        }
    }
    calc.m_preOpt.clear();
    calc.m_preOptFamily.clear();
    calc.m_preOptLevel.clear();
    // Both lists that SourceList can return begin with Initial, so index 0 matches the fields just
    // emptied.
    return 0;
}

} // namespace

// ---- option rows ----

bool CCalculationsDialog::IsSimilarityTask() const
{
    // The two tasks share the loss of the option rows but not the rest: SLCONFANAL still has a
    // conformer limit in UpdateConformerLimits, while the similarity page is shown for ALIGN
    // alone.
    return m_calc.m_task == "ALIGN" || m_calc.m_task == "SLCONFANAL";
}

// For a similarity task the boxes are unticked and the fields are then set to fixed values; for
// the others the fields drive the boxes and the availability mask decides which can be used.
void CCalculationsDialog::UpdateSubjectToRow()
{
    const uint32_t mask = m_calc.m_availability;
    if (IsSimilarityTask()) {
        m_pSubjectToStack->setCurrentWidget(m_pSubjectToEmptyPage);
        for (QCheckBox* pCheck : {m_pConstraintsCheck, m_pFrozenAtomsCheck, m_pSymmetryCheck}) {
            pCheck->setEnabled(false);
            pCheck->setChecked(false);
        }
        m_calc.m_constrain = 0;
        m_calc.m_partial = 0;
        // Symmetry rests at 1 where the other flags rest at 0, although its box has just been
        // unticked. The fields are written after the boxes, so these values stand whatever the
        // unticking set off.
        m_calc.m_symmetry = 1;
        m_pConvergeCheck->setChecked(false);
        // The converge box is hidden on its own besides the page switch, so the ordinary branch
        // has to show it again.
        m_pConvergeCheck->hide();
        m_calc.m_converge = 0;
        return;
    }
    m_pSubjectToStack->setCurrentWidget(m_pSubjectToRow);
    SetCheck(*m_pConstraintsCheck, (mask & kConstraintsAllowed) != 0, m_calc.m_constrain);
    SetCheck(*m_pFrozenAtomsCheck, (mask & kFrozenAtomsAllowed) != 0, m_calc.m_partial);
    SetCheck(*m_pSymmetryCheck, (mask & kSymmetryAllowed) != 0, m_calc.m_symmetry);
    SetCheck(*m_pConvergeCheck, (mask & kConvergeAllowed) != 0, m_calc.m_converge);
    m_pConvergeCheck->show();
}

void CCalculationsDialog::UpdateComputeRow()
{
    if (IsSimilarityTask()) {
        m_pComputeStack->setCurrentWidget(m_pComputeEmptyPage);
        // These boxes are disabled but keep their ticks while the empty page is shown; the next
        // pass for an ordinary task sets them from the fields cleared here.
        for (QCheckBox* pCheck : {m_pUVvisCheck.get(), m_pIRCheck, m_pNMRCheck.get()})
            pCheck->setEnabled(false);
        m_calc.m_uvVis = 0;
        m_calc.m_frequencies = 0;
        m_calc.m_nmr = 0;
        return;
    }
    m_pComputeStack->setCurrentWidget(m_pComputeRow);
    const CCalcLib& library = CCalcLib::Instance();
    // Takes the flag by reference so that an option the theory lacks is removed from the
    // calculation too. An NMR flag of 1 becomes 0 when the library has no NMR for the theory. The
    // IR flag is handled differently: without its mask bit it keeps its value and the box is
    // disabled with the tick still showing.
    const auto offer = [](QCheckBox& check, bool available, int32_t& flag) {
        if (!available)
            flag = 0;
        SetCheck(check, available, flag);
    };
    offer(*m_pNMRCheck, library.IsNMRAvailable(m_calc.m_theory), m_calc.m_nmr);
    offer(*m_pUVvisCheck, library.IsUVAvailable(m_calc.m_theory), m_calc.m_uvVis);
    SetCheck(*m_pIRCheck, (m_calc.m_availability & kVibrationsAllowed) != 0, m_calc.m_frequencies);
}

// A similarity task disables the charge widgets but leaves m_charge and m_multiplicity at their
// values, so they are still there when the task changes back.
void CCalculationsDialog::UpdateChargeRow()
{
    const bool similarity = IsSimilarityTask();
    if (similarity)
        m_pChargeStack->setCurrentWidget(m_pChargeEmptyPage);
    else
        m_pChargeStack->setCurrentWidget(m_pChargeFrame);
    // Read both first: setting one spin box re-enters its slot.
    const int charge = m_calc.m_charge;
    const int multiplicity = m_calc.m_multiplicity;
    m_pTotalChargeLabel->setEnabled(!similarity);
    m_pChargeSpin->setEnabled(!similarity);
    m_pChargeSpin->setValue(charge);
    m_pMultiplicityLabel->setEnabled(!similarity);
    m_pMultiplicitySpin->setEnabled(!similarity);
    m_pMultiplicitySpin->setValue(multiplicity);
}

void CCalculationsDialog::UpdatePrintRow()
{
    // The box, flag and mask bit of a print option are matched by position in checks, flags and
    // bits, so a new option needs an entry at the same place in all three.
    const std::vector<QCheckBox*> checks = {m_pOrbitalsEnergiesCheck, m_pThermodynamicsCheck,
                                            m_pVibrationalModesCheck, m_pAtomicChargesCheck};
    const std::vector<int32_t*> flags = {&m_calc.m_printOrbitals, &m_calc.m_thermodynamics,
                                         &m_calc.m_printFrequencies, &m_calc.m_population};
    if (IsSimilarityTask()) {
        m_pPrintStack->setCurrentWidget(m_pPrintEmptyPage);
        for (size_t i = 0; i < checks.size(); ++i) {
            checks[i]->setEnabled(false);
            *flags[i] = 0;
        }
        return;
    }
    m_pPrintStack->setCurrentWidget(m_pPrintRow);
    const uint32_t bits[] = {kOrbitalsAllowed, kThermodynamicsAllowed, kVibrationsAllowed,
                             kChargesAllowed};
    for (size_t i = 0; i < checks.size(); ++i)
        SetCheck(*checks[i], (m_calc.m_availability & bits[i]) != 0, *flags[i]);
}

// ---- change word ----

uint64_t CCalculationsDialog::ChangeFlags() const
{
    // Each group of fields that differs from m_origCalc adds its bit, and the bits combine. A
    // charge changed from 0 to 1 together with a newly ticked NMR box gives CHANGE_STRUCTURE and
    // CHANGE_CALC_OPTIONS. A new calculation field must be added to one of the groups, or a change
    // to it goes unnoticed here.
    const CCalcParser& now = m_calc;
    const CCalcParser& was = m_origCalc;
    uint64_t change = 0;
    const auto compare = [&change](bool differs, uint64_t flag) {
        if (differs)
            change |= flag;
    };
    compare(now.m_charge != was.m_charge || now.m_multiplicity != was.m_multiplicity,
            CHANGE_STRUCTURE);
    compare(now.m_frequencies != was.m_frequencies || now.m_uvVis != was.m_uvVis ||
                now.m_constrain != was.m_constrain || now.m_converge != was.m_converge ||
                now.m_partial != was.m_partial || now.m_symmetry != was.m_symmetry ||
                now.m_dualBasis != was.m_dualBasis || now.m_standardECP != was.m_standardECP ||
                now.m_energyOnly != was.m_energyOnly || now.m_generate != was.m_generate,
            CHANGE_RESULTS);
    compare(now.m_task != was.m_task || now.m_theory != was.m_theory ||
                now.m_basis != was.m_basis || now.m_preOpt != was.m_preOpt ||
                now.m_preOptFamily != was.m_preOptFamily ||
                now.m_preOptLevel != was.m_preOptLevel || now.m_extraOptions != was.m_extraOptions,
            CHANGE_RESULTS);
    // The conformer counts change what a search keeps, not the results held.
    compare(now.m_nmr != was.m_nmr || now.m_irc != was.m_irc ||
                now.m_population != was.m_population ||
                now.m_printFrequencies != was.m_printFrequencies ||
                now.m_printOrbitals != was.m_printOrbitals ||
                now.m_thermodynamics != was.m_thermodynamics ||
                now.m_confsExamined != was.m_confsExamined || now.m_confsKept != was.m_confsKept,
            CHANGE_CALC_OPTIONS);
    // UpdateSimilarityFields resets the score, match count and structure choice when the task is
    // not ALIGN. Leaving a search that had 20 matches therefore compares 1 with 20 and sets this
    // bit besides the CHANGE_RESULTS that the new task brings.
    compare(!(now.m_minScore == was.m_minScore) || now.m_maxMatches != was.m_maxMatches ||
                now.m_alignStructures != was.m_alignStructures ||
                now.m_alignEntries != was.m_alignEntries,
            CHANGE_MATCHES);
    // A pre-step that differs has already set CHANGE_RESULTS above; a change to SCONFANAL marks
    // the structure as well.
    compare(now.m_preOpt != was.m_preOpt && now.m_preOpt == "SCONFANAL", CHANGE_STRUCTURE);
    // The Hessian choice is compared with the member m_hessOptions and not with m_origCalc.
    compare(HessOptions() != m_hessOptions, CHANGE_RESULTS);
    return change;
}

// ---- conformer limits ----

void CCalculationsDialog::UpdateConformerLimits()
{
    // The fields decide what the boxes and edits show: an empty limit is an unticked box with a
    // disabled edit. The slots below change a field and then call this to bring the widgets into
    // line.
    const std::string& task = m_calc.m_task;
    const auto showLimit = [](QFrame& frame, QCheckBox& check, QLineEdit& edit,
                              const std::string& field) {
        // An earlier SCONFANAL or SLCONFANAL may have hidden the kept frame and any other task may
        // have disabled both, so both states are undone here.
        frame.show();
        frame.setEnabled(true);
        if (field.empty()) {
            // A change of the tick can run the box's slot and so re-enter UpdateConformerLimits.
            // That ends by itself, since Qt signals no state change when the box already has the
            // requested state.
            check.setChecked(false);
            edit.clear();
            edit.setEnabled(false);
            return;
        }
        const std::string text = field; // the edit's slot writes the field back
        edit.setText(QString::fromStdString(text));
        edit.setEnabled(true);
        // The field holds text at this point, so a slot run by the tick keeps that text and does
        // not put the default in.
        check.setChecked(true);
    };
    if (task == "CONFANAL" || task == "SCONFANAL" || task == "SLCONFANAL") {
        m_pStartFromStack->setCurrentWidget(m_pMaximumRow);
        showLimit(*m_pConformersExaminedFrame, *m_pConformersExaminedCheck,
                  *m_pConformersExaminedEdit, m_calc.m_confsExamined);
        // CONFANAL alone has both limits. The other two conformer tasks can limit how many are
        // examined, and their kept count is emptied so that a value from an earlier CONFANAL does
        // not linger.
        if (task == "CONFANAL") {
            showLimit(*m_pConformersKeptFrame, *m_pConformersKeptCheck, *m_pConformersKeptEdit,
                      m_calc.m_confsKept);
            return;
        }
        m_pConformersKeptFrame->hide();
        m_pConformersKeptEdit->clear();
        m_pConformersKeptEdit->setEnabled(false);
        m_calc.m_confsKept.clear();
        return;
    }
    // The page of the stack is left alone here; for these tasks UpdateSource picks it.
    for (QFrame* pFrame : {m_pConformersExaminedFrame, m_pConformersKeptFrame})
        pFrame->setEnabled(false);
    m_pConformersExaminedEdit->clear();
    m_pConformersKeptEdit->clear();
    m_calc.m_confsExamined.clear();
    m_calc.m_confsKept.clear();
}

void CCalculationsDialog::conformersExaminedStateChanged(int state)
{
    // A tick puts "10000" into an empty field but leaves an existing "500" as it is; clearing the
    // tick empties the field, so the next tick starts from the default again.
    if (state != Qt::Checked)
        m_calc.m_confsExamined.clear();
    else if (m_calc.m_confsExamined.empty())
        m_calc.m_confsExamined = kDefaultConfsExamined;
    UpdateConformerLimits();
}

void CCalculationsDialog::conformersKeptStateChanged(int state)
{
    if (state != Qt::Checked)
        m_calc.m_confsKept.clear();
    else if (m_calc.m_confsKept.empty())
        m_calc.m_confsKept = kDefaultConfsKept;
    UpdateConformerLimits();
}

void CCalculationsDialog::conformersExaminedTextChanged(const QString& text)
{
    // The text is stored as it stands, with no check that it is a number. Emptied text means "no
    // limit", and the box follows at the next UpdateConformerLimits.
    m_calc.m_confsExamined = text.toStdString();
}

void CCalculationsDialog::conformersKeptTextChanged(const QString& text)
{
    m_calc.m_confsKept = text.toStdString();
}

// ---- Start From row ----

void CCalculationsDialog::UpdateSource(bool keep)
{
    m_pSourceCombo->clear();
    const std::string& task = m_calc.m_task;
    // A start can be chosen for OPT and SOPT with a theory other than MECH. In all other cases the
    // start fields are emptied, so a step chosen earlier does not stay in the calculation.
    if (IsOptimisingTask(task) && m_calc.m_theory != "MECH") {
        m_pStartFromStack->setCurrentWidget(m_pStartFromRow);
        const std::vector<Source> list = SourceList(m_calc.m_theory, m_calc.m_basis);
        for (const Source source : list)
            m_pSourceCombo->addItem(QString::fromLatin1(EntryOf(source).shown));
        // CurrentSourceIndex may empty the start fields, so this has to run before UpdatePreLevel
        // reads m_preOpt.
        m_pSourceCombo->setCurrentIndex(CurrentSourceIndex(m_calc, list));
    } else {
        // The conformer tasks use this same stack for the maximum row set by
        // UpdateConformerLimits; switching to the empty page would hide their limits.
        if (!(task == "CONFANAL" || task == "SCONFANAL" || task == "SLCONFANAL"))
            m_pStartFromStack->setCurrentWidget(m_pStartFromEmptyPage);
        m_calc.m_preOpt.clear();
        m_calc.m_preOptFamily.clear();
        m_calc.m_preOptLevel.clear();
    }
    UpdatePreLevel(keep);
}

void CCalculationsDialog::sourceActivated(int index)
{
    // The list is rebuilt from theory and basis, which must still be those the combo box was
    // filled for. Index 5 is "6-31G*" for a DFT task but "MMFF Conformer" for HF with 6-31G*.
    const std::vector<Source> list = SourceList(m_calc.m_theory, m_calc.m_basis);
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return;
    const Source source = list[static_cast<size_t>(index)];
    const CSourceEntry& entry = EntryOf(source);
    std::string& preTask = m_calc.m_preOpt;
    std::string& preTheory = m_calc.m_preOptFamily;
    std::string& preLevel = m_calc.m_preOptLevel;
    switch (source) {
    case Source::Initial:
        preTask.clear();
        preTheory.clear();
        preLevel.clear();
        break;
    case Source::Mmff:
    case Source::Am1:
    case Source::Pm3:
        preTask = "OPT";
        preTheory = source == Source::Mmff ? "MECH" : "SEMI";
        preLevel = entry.preLevel;
        break;
    case Source::Basis321:
    case Source::Basis631: {
        const std::string& theory = m_calc.m_theory;
        // A prefixed method ("T:...") keeps its prefix on the pre-step.
        preTask = "OPT";
        // The first two characters are kept when the second is a colon: "T:X" gives "T:HF", while
        // a plain theory gives "HF". The size test comes first so that a one-letter or empty
        // theory is not searched for a colon.
        preTheory = theory.size() > 1 && theory[1] == ':' ? theory.substr(0, 2) + "HF" : "HF";
        preLevel = entry.preLevel;
        break;
    }
    case Source::BestMmff:
    case Source::BestMmffAq:
        preTask = source == Source::BestMmff ? "FINDBEST=MMFF" : "FINDBEST=MMFFAQ";
        // A level already chosen is kept as the step after the search. Going from PM3 to "MMFF
        // Conformer" gives FINDBEST=MMFF with SEMI and PM3 still set, and FillPreLevelList then
        // selects PM3; coming from Initial the pair is empty and becomes MECH and MMFF.
        if (preTheory.empty()) {
            preTheory = "MECH";
            preLevel = "MMFF";
        }
        break;
    }
    // A new best-conformer search starts from another geometry.
    if (preTask != m_origCalc.m_preOpt && StartsWithFindBest(preTask))
        m_calc.ClearOptions();
    UpdatePreLevel(false);
}

void CCalculationsDialog::UpdatePreLevel(bool /*keep*/)
{
    // A best-conformer search has a pre-level. For SEMI it is fixed at MECH and MMFF and the list
    // stays hidden; for other theories the list is filled and shown. Without such a search the
    // list is hidden and the start fields are left as they are.
    m_pPreLevelCombo->clear();
    const bool findBest = IsOptimisingTask(m_calc.m_task) && m_calc.m_theory != "MECH" &&
                          StartsWithFindBest(m_calc.m_preOpt);
    const bool offered = findBest && m_calc.m_theory != "SEMI";
    if (findBest && !offered) {
        m_calc.m_preOptFamily = "MECH";
        m_calc.m_preOptLevel = "MMFF";
    }
    if (offered)
        FillPreLevelList();
    m_pAndLabel->setVisible(offered);
    m_pPreLevelCombo->setVisible(offered);
    // UpdateSource and sourceActivated both end in UpdatePreLevel and get the similarity fields
    // and the test label refreshed through it.
    UpdateSimilarityFields();
    UpdateTestLabel();
}

void CCalculationsDialog::FillPreLevelList()
{
    const std::string& level = m_calc.m_basis;
    const bool hartreeFock = m_calc.m_theory == "HF";
    // The list is always a leading part of kPreLevels: 3 drops both HF levels, 4 drops 6-31G*
    // alone. The table must therefore keep its cheapest-first order, and the cuts must agree with
    // those in SourceList.
    size_t count = 5;
    if (hartreeFock && IsSmallBasis(level))
        count = 3;
    else if (hartreeFock && level == "6-31G*")
        count = 4;
    for (size_t i = 0; i < count; ++i)
        m_pPreLevelCombo->addItem(QString::fromLatin1(kPreLevels[i].shown),
                                  QString::fromLatin1(kPreLevels[i].level));
    // The search goes by the stored level held as item data, because the shown "3-21G" differs
    // from "3-21G(*)". A level cut from the list, such as 6-31G* after a change to HF with
    // 3-21G(*), gives -1 and falls back to MMFF.
    const int index = m_pPreLevelCombo->findData(QString::fromStdString(m_calc.m_preOptLevel));
    if (index < 0) {
        m_calc.m_preOptFamily = "MECH";
        m_calc.m_preOptLevel = "MMFF";
        m_pPreLevelCombo->setCurrentIndex(0);
        return;
    }
    // One side is made a std::string so that the characters are compared and not two pointers.
    if (kPreLevels[index].theory == std::string("HF"))
        m_calc.m_preOptFamily = "HF";
    m_pPreLevelCombo->setCurrentIndex(index);
}

void CCalculationsDialog::preLevelActivated(int index)
{
    // The combo index can be used on the table directly because the list is a leading part of it,
    // without gaps.
    if (index >= 0 && index < static_cast<int>(std::size(kPreLevels))) {
        m_calc.m_preOptFamily = kPreLevels[index].theory;
        m_calc.m_preOptLevel = kPreLevels[index].level;
    }
    UpdateTestLabel();
}
