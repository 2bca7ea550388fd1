// Alignment and similarity picks and their prompts.
#include "core/compute/AlignPicks.h"

#include "core/compute/MinLibrary.h"
#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/StatusMessage.h"
#include "core/storage/Preferences.h"

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kFeatureOption = 0x8;
constexpr uint32_t kAtomOption = 0x4;
constexpr uint64_t kAlignChange = 0x400000;

// One of the two sets an atom or a feature can belong to.
struct CPickSet
{
    int atomSet;         // index into the atom's alignment selections
    int32_t pickedState; // a feature's state while picked
    uint64_t change;
};

// Features count as picked in state 4 for alignment and in state 1 for similarity; atoms use
// selection 0 and 1 respectively.
constexpr CPickSet kAlignSet{0, 4, kAlignChange};
constexpr CPickSet kSimilaritySet{1, 1, CHANGE_MATCHES};

// Finds the nearest hit among the classes the options allow. The feature bit wins when both bits
// are set: 0xC picks features only.
CEntity* HitOfOptions(const PickBuffer& buffer, int hitCount, uint32_t options)
{
    uint32_t lo = 0;
    uint32_t hi = 0;
    if (options & kFeatureOption) {
        lo = static_cast<uint32_t>(QV_CFDGROUP);
        // The class mask is passed as two 32-bit halves, so the QV_CFD bit is shifted down into
        // the high one.
        hi = static_cast<uint32_t>(QV_CFD >> kEntityClassHigh);
    } else if (options & kAtomOption) {
        lo = static_cast<uint32_t>(QV_ATOM);
    }
    HitRecord hit;
    // With neither option bit set both halves are 0 and nothing can be picked; the hit test is not
    // even run.
    if ((lo | hi) == 0 || FindNearestHit(buffer, hitCount, lo, hi, hit) < 0)
        return nullptr;
    return HitEntity(hit);
}

// Puts the hit on the pick stack, where the prompt later finds it, flips its state in the given
// set and marks the geometry. The change bits go back to the caller.
uint64_t TogglePick(CGeometry& geometry, CEntity* pHit, const CPickSet& set)
{
    geometry.m_stack.Push(pHit);
    if (pHit->IsClass(QV_ATOM)) {
        int32_t& selection = static_cast<CCenter*>(pHit)->m_alignSelection[set.atomSet];
        // Any non-zero selection goes back to 0, so a wild-carded atom (2) becomes unselected
        // rather than selected.
        selection = selection == 0 ? 1 : 0;
    } else {
        // HitOfOptions lets through only atoms, features and feature groups, so what is not an
        // atom here is handled as a feature.
        auto& feature = static_cast<CCFD&>(*pHit);
        if (set.atomSet == 0)
            feature.ToggleAlignState();
        else
            feature.ToggleSimilarityState();
    }
    geometry.SetModified(static_cast<uint32_t>(set.change), 0);
    return set.change;
}

// The prompt goes out through the tool's own setter (align or similarity),
// which also shows the mode bar's basis choice: 0 structure, 1 features.
// `lead` is the second text while nothing is picked.
using PromptSetter = void (CStatusMessage::*)(const std::string&, int32_t, bool);

// Sets the general instruction first, then a second text about the latest pick through the tool's
// setter.
void SetPrompt(CStatusMessage& status, const CPickStack& stack, uint32_t options,
               const CPickSet& set, const std::string& lead, PromptSetter setter)
{
    const bool features = (options & kFeatureOption) != 0;
    status.SetText(features ? "Select CFD's." : "Select Atoms.");
    const int32_t basis = features ? 1 : 0;
    if (stack.Count() == 0) {
        (status.*setter)(lead, basis, false);
        return;
    }
    CEntity* pPick = stack.Entity(1);
    std::string line;
    if (pPick->IsClass(QV_ATOM)) {
        // Read after TogglePick has run, so the text tells the new state: a first click on an atom
        // gives 1, "is selected".
        const int32_t selection = static_cast<CCenter*>(pPick)->m_alignSelection[set.atomSet];
        line += "Atom \"" + stack.EntityName(1) + "\"";
        line += selection == 1   ? " is selected."
                : selection == 2 ? " is wild carded."
                                 : " is unselected.";
    } else if (pPick->IsClass(QV_CFD) || pPick->IsClass(QV_CFDGROUP)) {
        const CCFD& feature = static_cast<const CCFD&>(*pPick);
        // The same index selects the state and its picked value: state 4 is picked for alignment,
        // while 5 reads as unselected.
        const bool picked = feature.GetState(set.atomSet) == set.pickedState;
        line += "CFD \"" + stack.EntityName(1) + "\"";
        line += picked ? " is selected." : " is unselected.";
    }
    (status.*setter)(line, basis, false);
}

} // namespace

uint64_t AlignPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    // The stack is cleared before the hit is looked up, so a click that misses still drops the
    // earlier pick and returns 0.
    geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    CEntity* pHit = HitOfOptions(buffer, hitCount, GetPreferences().m_alignOptions);
    if (!pHit)
        return 0;
    return TogglePick(geometry, pHit, kAlignSet);
}

uint64_t SimilarityCenterPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    CEntity* pHit = HitOfOptions(buffer, hitCount, GetPreferences().m_similarityOptions);
    // Element 1 is hydrogen. The class test must come first, since a feature is no CCenter and has
    // no element to read. Refusing here, before TogglePick, leaves selection and stack entry
    // unmade.
    if (!pHit || (pHit->IsClass(QV_ATOM) && static_cast<CCenter*>(pHit)->m_element == 1))
        return 0;
    return TogglePick(geometry, pHit, kSimilaritySet);
}

void AlignPrompt(CStatusMessage& status, const CPickStack& stack)
{
    // The empty lead leaves the second text blank until something is picked.
    SetPrompt(status, stack, GetPreferences().m_alignOptions, kAlignSet, "",
              &CStatusMessage::SetAlign);
}

void SimilarityPrompt(CStatusMessage& status, const CPickStack& stack)
{
    SetPrompt(status, stack, GetPreferences().m_similarityOptions, kSimilaritySet,
              "Similarity by:", &CStatusMessage::SetSimilarity);
}

void MinimizerStatus(CGeometry& /*geometry*/, CStatusMessage& status)
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // Read once and used for both the text and the final SetMinimizer call, so the two agree even
    // if the run ends in between.
    const bool running = minimizer.IsActive();
    // The failure is asked for only when no run is active; during a run the text stays empty and
    // the normal status follows.
    if (const std::string failure = running ? std::string() : minimizer.Failure();
        !failure.empty()) {
        // A run that failed has no energy to show.
        status.SetText("Minimizer failed: " + failure);
        status.SetMinimizerFailed();
        return;
    }
    std::string text = running ? "Minimizer is active." : "Minimizer completed.";
    // The note and the warning are each appended after one blank, and an empty one adds nothing.
    const std::string note = minimizer.StandInNote();
    if (!note.empty())
        text += " " + note;
    if (const std::string warning = minimizer.Warning(); !warning.empty())
        text += " " + warning;
    status.SetText(text);
    // The step values are read together, under the bridge's mutex, so they
    // always belong to one step.
    const CMinimizerStep step = minimizer.GetStep();
    status.SetMinimizer(step.m_energy, step.m_count, step.m_convergence, running);
}
