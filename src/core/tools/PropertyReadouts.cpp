/*
 * Turns the current picks, the property archive and the geometry's energy list into the text of
 * the status record. ChargePick is the one function here that changes the picks; the status
 * functions read their source, format a value and hand it to CStatusMessage. The fold status has
 * three outcomes: a fold number, an NOE constraint row or a prompt with an empty field. A readout
 * without a usable value still writes its label, with "Undefined" or an empty text behind it.
 */
#include "core/tools/PropertyReadouts.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/ConformerPicks.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/records/PropertyArchive.h"
#include "core/tools/MeasureText.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The distance an NOE constraint gets when the lock creates it unedited.
constexpr double kDefaultNoeDistance = 5.0;

// Text beyond 255 characters is cut off, so a huge value cannot overrun the buffer.
std::string Printed(const char* format, double value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void EmptyFold(CStatusMessage& status, const char* prompt)
{
    status.SetText(prompt);
    status.SetFold("Fold( ) = ", "", true);
}

void NoeRow(CStatusMessage& status, const std::string& label, const CEntity& constraint)
{
    status.SetConstraint(label,
                         FormatMeasure(kAngstromFormat,
                                       static_cast<const CConstraint&>(constraint).m_value),
                         false, true, false, QV_NOE,
                         MeasureFormula("constraint", {constraint.GetName()}));
}

} // namespace

// The old picks are cleared only after a hit is found, so a click into empty space keeps them and
// reports no change.
uint64_t ChargePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CEntity* pAtom = NearestHit(buffer, hitCount, QV_ATOM);
    if (!pAtom)
        return 0;
    ClearPicks(geometry.m_stack);
    geometry.m_stack.Push(pAtom);
    return CHANGE_SELECTION;
}

// One pick shows its own value, two atoms their NOE constraint; none or more than two give a
// prompt.
void FoldStatus(CStatusMessage& status, CPickStack& stack)
{
    const int count = stack.Count();
    if (count == 0)
        return EmptyFold(status, "Select bonds or ring atoms.");
    if (count > 2)
        return EmptyFold(status, "Select bond or atom to conform.");
    const std::vector<std::string> names = PickedNames(stack, 2);
    const CEntity& first = *stack.Entity(1);
    if (count == 1) {
        const std::string label = "Fold(" + names[0] + ") = ";
        // A negative fold is shown as 0.
        if (first.IsClass(QV_BOND))
            status.SetFold(label, std::to_string(std::max(static_cast<const CLink&>(first).Fold(), 0)),
                           false);
        else if (first.IsClass(QV_ATOM))
            status.SetFold(label, std::to_string(std::max(static_cast<const CCenter&>(first).m_fold, 0)),
                           false);
        else if (first.IsClass(QV_NOE))
            NoeRow(status, "NOE(" + names[0] + ") = ", first);
        else
            EmptyFold(status, "Select bond or atom to conform.");
        return;
    }
    const CEntity& second = *stack.Entity(2);
    if (!first.IsClass(QV_ATOM) || !second.IsClass(QV_ATOM))
        return; // the record keeps what it held
    const std::string label = "NOE(" + names[0] + "," + names[1] + ") = ";
    // An existing constraint shows its stored value; otherwise the default distance is offered,
    // 5.0 in the angstrom format.
    if (const CEntity* pNoe = FindCommonChild(&first, &second, QV_NOE))
        NoeRow(status, label, *pNoe);
    else
        status.SetConstraint(label, FormatMeasure(kAngstromFormat, kDefaultNoeDistance), true,
                             false, false, QV_NOE, "");
}

// No pick leaves the value empty, while several picks or a pick that is no atom read "Undefined".
void ChargeStatus(CStatusMessage& status, const CPickStack& stack)
{
    std::string value;
    if (stack.Count() == 1 && stack.Entity(1)->IsClass(QV_ATOM))
        value = Printed("%.2f Electrons",
                        static_cast<const CCenter*>(stack.Entity(1))->Extras().m_espCharge);
    else if (stack.Count() > 0)
        value = "Undefined";
    status.SetReadout("Charge = ", value, true);
}

void DipoleStatus(const CPropertyArchive& archive, CStatusMessage& status)
{
    int32_t rows = 0;
    int32_t columns = 0;
    const std::vector<double>* pValues = archive.GetValues("DIPOLE_VEC", rows, columns);
    std::string value;
    // A row or a column of three both pass; (3, 4, 0) prints as 5.00 debyes.
    if (pValues && rows * columns == 3 && pValues->size() >= 3)
        value = Printed("%.2f debyes", vectorLength3d(pValues->data()));
    status.SetReadout("Dipole = ", value, true);
}

// With two energies the second wins unless it is exactly 0.0: {-76.1, 0.0} prints -76.1000. With
// three the last is taken; any other count stays "Undefined".
void EnergyStatus(const CGeometry& geometry, CStatusMessage& status)
{
    const std::vector<double>& energies = geometry.m_energies;
    std::string value = "Undefined";
    if (energies.size() == 1)
        value = Printed("%.4f hartrees", energies[0]);
    else if (energies.size() == 2)
        value = Printed("%.4f hartrees", energies[1] == 0.0 ? energies[0] : energies[1]);
    else if (energies.size() == 3)
        value = Printed("%.4f hartrees", energies[2]);
    status.SetReadout("Energy = ", value, true);
}
