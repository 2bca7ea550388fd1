// Change notification, tool modes, the reset to an empty molecule, typed
// values and entity renaming of CMolecule.
#include "core/molecule/Molecule.h"

#include "core/compute/MinLibrary.h"
#include "core/model/ChangeBits.h"
#include "core/model/Meta.h"
#include "core/model/StatusMessage.h"
#include "core/model/Vibration.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/tools/ModeState.h"
#include "core/tools/SetValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Changed compares this mask with the low change word alone, so only flags in the lower 32 bits
// can trigger a discard.
constexpr uint64_t kDiscardingChanges = CHANGE_STRUCTURE | CHANGE_RESULTS | CHANGE_MATCHES;
// Spans both words: bits 7 to 9 and 12 to 14 in the low one, bits 34 to 37 in the high one.
constexpr uint64_t kConstraintClasses = 0x7380 | (0x3CULL << 32);
constexpr uint64_t kConstrainModes =
    MODE_CONSTRAIN_DISTANCE | MODE_CONSTRAIN_ANGLE | MODE_CONSTRAIN_DIHEDRAL;
constexpr uint32_t kGraphicsLabelChange = 0x200;
constexpr int kMaxConstraintPicks = 4;

// The cast has to come before the shift, since shifting a 32-bit value by 32 is undefined.
// Word(0x7380, 0x3C) gives the value of kConstraintClasses.
uint64_t Word(uint32_t lo, uint32_t hi)
{
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

bool HasFeature(const CGeometry& geometry)
{
    return std::any_of(geometry.m_metas.begin(), geometry.m_metas.end(),
                       [](const auto& pMeta) { return pMeta->IsClass(QV_CFD); });
}

} // namespace

// Only the matches and the feature flag depend on lo; everything else goes on each call. A change
// of results alone therefore keeps m_matches.
void CMolecule::DiscardResults(uint32_t lo)
{
    m_output.Clear();
    m_output2.Clear();
    m_archive.Clear();
    if ((lo & (CHANGE_STRUCTURE | CHANGE_MATCHES)) != 0)
        m_matches.Clear();
    m_propertyArchiveText.Clear();
    m_properties.Clear();
    m_graphics.ResetResults();
    DropVibrationResults(m_geometry);
    m_geometry.m_energies.clear();
    // The flag is only ever lowered here, and only once no QV_CFD meta is left in the geometry.
    if ((lo & CHANGE_STRUCTURE) != 0 && !HasFeature(m_geometry))
        m_geometry.m_hasFeatures = false;
    m_jobLog.Clear();
}

// The tests run from widest to narrowest: a discarding change already drops the properties and
// vibration results, so the mass branch is skipped. A change with bits only in hi just clears the
// geometry caches, and 0, 0 leaves even those alone.
void CMolecule::Changed(uint32_t lo, uint32_t hi)
{
    if ((lo & kDiscardingChanges) != 0) {
        DiscardResults(lo);
    } else if ((lo & CHANGE_MASS) != 0) {
        DropFrequencies();
        StopVibration(m_geometry);
    } else if (lo == 0 && hi == 0) {
        return;
    }
    m_geometry.ClearCaches();
}

// Removes just the frequency entries and keeps the other properties, unlike DiscardResults.
void CMolecule::DropFrequencies()
{
    for (const char* key : {"IR_INTENS", "FREQ_MODES", "FREQ_LAB", "FREQ_VAL"})
        m_properties.Remove(key);
    m_modified |= static_cast<uint32_t>(CHANGE_PROPERTIES);
    m_propertyArchiveText.Clear();
}

void CMolecule::SetMode(uint32_t lo, uint32_t hi)
{
    const ToolMode mode = Word(lo, hi);
    // Must run before m_mode is overwritten. Zero means nothing to restore, so selecting the
    // current mode again forgets the earlier one: A, B, B leaves 0, not A.
    m_previousMode = m_mode != mode ? m_mode : 0;
    if (m_mode == MODE_MINIMIZE && mode != MODE_MINIMIZE)
        CMinLibrary::Instance().Cancel();
    m_mode = mode;
    ResetModeState(m_geometry, mode);
}

// Goes back one step only: the remembered mode is used up, and a second call just returns the
// current mode.
ToolMode CMolecule::RestorePreviousMode()
{
    if (m_previousMode != 0) {
        m_mode = m_previousMode;
        m_previousMode = 0;
        ResetModeState(m_geometry, m_mode);
    }
    return m_mode;
}

void CMolecule::Reset()
{
    m_mode = MODE_ADD;
    m_previousMode = 0;
    ResetView();
    m_center = {0, 0, 0};
    // Assigned, not or-ed, so change bits gathered before the reset are dropped.
    m_modified = static_cast<uint32_t>(CHANGE_STRUCTURE);
    // Has to precede Clear, or there would be no geometry left to save.
    SavedGeometry().Assign(m_geometry);
    m_geometry.Clear();
    m_csdData.Clear();
    m_rules.Clear();
    m_conformer = -1;
    Changed(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
}

uint64_t CMolecule::ApplyConstraintValue(const CStatusMessage& status, double value,
                                         CMsgStack& messages)
{
    // A constraint is defined by a bond or constraint alone, or by two to
    // four entities; anything else has no constraint to set.
    const int count = m_geometry.m_stack.Count();
    // Entity counts from 1, and the count test comes first so that the entity is read only when it
    // is the sole pick.
    const bool single =
        count == 1 && (m_geometry.m_stack.Entity(1)->IsClass(QV_BOND) ||
                       m_geometry.m_stack.Entity(1)->MatchesMask(kConstraintClasses));
    if (!single && (count < 2 || count > kMaxConstraintPicks)) {
        messages.Add(0, "Pick a bond or two to four atoms to constrain.", __FILE__, __LINE__);
        return 0;
    }
    const auto lo = static_cast<uint32_t>(status.m_constraintClass);
    const auto hi = static_cast<uint32_t>(status.m_constraintClass >> 32);
    return static_cast<uint64_t>(m_geometry.SetPickedConstraint(value, lo, hi));
}

// Returns the change bits of the setter that ran, or 0 if nothing was set; Changed ignores a 0.
uint64_t CMolecule::ApplyEnteredValue(const CStatusMessage& status, CMsgStack& messages)
{
    messages.Clear();
    if (m_geometry.m_stack.Count() == 0)
        return 0;
    const double value = std::atof(status.m_value.c_str());
    uint64_t result = 0;
    // At least one constrain bit and no other bit may be set, so combined constrain modes pass as
    // well.
    if ((status.m_mode & kConstrainModes) != 0 && (status.m_mode & ~kConstrainModes) == 0) {
        result = ApplyConstraintValue(status, value, messages);
    } else if (status.m_mode == MODE_DISTANCE || status.m_mode == MODE_ANGLE ||
               status.m_mode == MODE_DIHEDRAL) {
        // A text without a leading number sets nothing (the setters refuse NaN).
        const char* pText = status.m_value.c_str();
        char* pEnd = nullptr;
        const double typed = std::strtod(pText, &pEnd);
        // "abc" leaves pEnd at pText and gives NaN, while "1.5x" gives 1.5. This keeps a typed 0
        // distinct from no number, which atof cannot do.
        const double target = pEnd == pText ? std::nan("") : typed;
        if (status.m_mode == MODE_DISTANCE)
            result = SetDistance(m_geometry, target, messages);
        else if (status.m_mode == MODE_ANGLE)
            result = SetAngle(m_geometry, target, messages);
        else
            result = SetDihedral(m_geometry, target, messages);
        UpdateView();
    } else if (status.m_mode == MODE_CONFORMER) {
        if ((status.m_constraintClass & kConstraintClasses) != 0) {
            result = ApplyConstraintValue(status, value, messages);
        } else {
            // Negative or non-numeric text becomes fold 0, and "2.7" becomes 2.
            const int fold = std::max(std::atoi(status.m_value.c_str()), 0);
            result = static_cast<uint64_t>(m_geometry.SetPickedFold(fold));
        }
    }
    // Only the low word is recorded in m_modified; the high word goes to Changed alone.
    m_modified |= static_cast<uint32_t>(result);
    Changed(static_cast<uint32_t>(result), static_cast<uint32_t>(result >> 32));
    return result;
}

// Returns true only if the name changed. An identical label returns false without a message, a
// label in use returns false with one.
bool CMolecule::RenameEntity(CEntity& entity, const std::string& label, CMsgStack& messages)
{
    if (entity.m_name == label)
        return false;
    // Uniqueness is checked on prefix plus label, though m_name stores the bare label. The lookup
    // comes before the assignment so that it cannot find this entity under its new name.
    const std::string fullLabel = entity.GetNamePrefix() + label;
    if (FindEntity(fullLabel) != nullptr) {
        messages.Add(0, "Label \"" + fullLabel + "\" already used in this molecule.", __FILE__,
                     __LINE__);
        return false;
    }
    entity.m_name = label;
    m_modified |= static_cast<uint32_t>(CHANGE_LABEL);
    if (entity.MatchesMask(QV_SURFACEMASK))
        m_graphics.SetModified(kGraphicsLabelChange, 0);
    return true;
}
