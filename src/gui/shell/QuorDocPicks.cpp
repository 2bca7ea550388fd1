// The document under the mouse: picks handed to the focus molecule, view
// movement of its molecules and slices, the tool mode and renames.
#include "gui/shell/QuorDoc.h"

#include "core/model/Entity.h"
#include "core/model/Molecule.h"
#include "gui/shell/MsgBox.h"
#include "platform/Assert.h"

#include <cmath>
#include <limits>

namespace {

// Pick() returns this instead of the molecule's result when the click deleted a plot or curve.
constexpr uint64_t kPlotObjectDeleted = 4096;
// This and the next constant are bits that are ORed into m_modified, so earlier changes stay
// recorded.
constexpr uint32_t kChartsChanged = 0x1000;
constexpr uint32_t kNamesChanged = 0x200;

// These classes belong to the document's charts and not to a molecule, so renaming them takes a
// path of its own.
bool IsPlotObject(const CEntity& entity)
{
    return entity.IsClass(QV_PLOT) || entity.IsClass(QV_CURVE) || entity.IsClass(QV_REGRESSION);
}

// T(centre) . m . T(-centre): m turning about the centre instead of the origin.
void AboutCentre(const double m[16], const double centre[3], double out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
    // The matrix is stored by columns, with the translation in elements 12 to 14. Adding centre
    // minus the turned centre keeps the centre where it is. For a half turn about z and the centre
    // (1, 0, 0), turned is -1 in x, so 1 - (-1) = 2 is added; the point (1, 0, 0) goes to -1 + 2 =
    // 1 again.
    for (int row = 0; row < 3; ++row) {
        double turned = 0.0;
        for (int column = 0; column < 3; ++column)
            turned += m[column * 4 + row] * centre[column];
        out[12 + row] += centre[row] - turned;
    }
}

// Strips blanks at both ends and keeps those inside: " a b " has its first other character at 1
// and its last at 3, so 3 characters remain, "a b". Text of blanks only becomes empty.
std::string TrimBlanks(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

uint64_t CQuorDoc::Pick(const PickBuffer& buffer, int hitCount)
{
    if (m_pFocus == nullptr)
        return 0;
    // Plot deletion is tried first. When it takes the click, the molecule does not get the pick
    // and nothing is copied to the other molecules.
    if (DeletePickedPlotObject(buffer, hitCount))
        return kPlotObjectDeleted;
    // The molecule fills the box while it works, and the box is displayed once the pick is
    // complete. The picks are copied last because they are read from the focus molecule's new
    // state.
    CMsgBox messages;
    const uint64_t result = m_pFocus->Pick(buffer, hitCount, messages);
    messages.Display();
    CopyPicksToOthers();
    return result;
}

uint64_t CQuorDoc::DoubleClickPick(const PickBuffer& buffer, int hitCount)
{
    if (m_pFocus == nullptr)
        return 0;
    CMsgBox messages;
    const uint64_t result = m_pFocus->DoubleClickPick(buffer, hitCount, messages);
    messages.Display();
    CopyPicksToOthers();
    return result;
}

// With the global model on, gives the other molecules the same picks as the focus molecule. Labels
// carry the picks across, since an entity pointer of one molecule means nothing in another.
void CQuorDoc::CopyPicksToOthers()
{
    if (m_globalModel == 0 || m_pFocus == nullptr)
        return;
    std::vector<std::string> labels;
    m_pFocus->GetPickedLabels(labels);
    for (const auto& pMolecule : m_molecules)
        if (pMolecule.get() != m_pFocus)
            CopyPicksByLabel(*pMolecule, labels);
}

void CQuorDoc::CopyPicksByLabel(CMolecule& molecule, const std::vector<std::string>& labels)
{
    // A label is looked up in the molecule first and then among the document's plot objects; one
    // found in neither place is skipped. SetPicks() also runs with an empty list, so a molecule
    // without matches is handed no picks instead of being passed over.
    std::vector<CEntity*> picks;
    for (const std::string& label : labels)
        if (CEntity* pEntity = molecule.FindEntity(label))
            picks.push_back(pEntity);
        else if (CEntity* pObject = FindPlotObject(label))
            picks.push_back(pObject);
    molecule.SetPicks(picks);
}

void CQuorDoc::RotateAbout(const double m[16], const double centre[3])
{
    // The combined matrix is computed once, so all molecules turn as one body about the same
    // point.
    double about[16];
    AboutCentre(m, centre, about);
    for (const auto& pMolecule : m_molecules)
        pMolecule->ApplyTransform(about);
}

void CQuorDoc::RotateMolecules(const double m[16])
{
    if (m_molecules.empty() || m_pFocus == nullptr)
        return;
    // Uncoupled, only the focus molecule turns, and it gets the matrix as it came. The shared
    // centre is needed only when the molecules are coupled.
    if (m_coupled == 0) {
        m_pFocus->Rotate(m);
        return;
    }
    // The centre depends on the focus molecule's mode: in view mode it is the centroid of the
    // selection, in other modes the focus molecule's own translation.
    double centre[3] = {0, 0, 0};
    if (m_pFocus->GetMode() == MODE_VIEW)
        GetSelectedCentroid(centre);
    else
        m_pFocus->GetTranslation(centre);
    RotateAbout(m, centre);
}

void CQuorDoc::TranslateMolecules(double dx, double dy)
{
    if (m_coupled != 0)
        TranslateAll(dx, dy);
    else if (m_pFocus != nullptr)
        m_pFocus->Translate(dx, dy);
}

void CQuorDoc::RotateSlice(const std::string& name, const double m[16])
{
    for (CMolecule* pMolecule : MovedMolecules())
        pMolecule->RotateSlice(name, m);
}

void CQuorDoc::TranslateSlice(const std::string& name, double dx, double dy)
{
    for (CMolecule* pMolecule : MovedMolecules())
        pMolecule->MoveSlice(name, dx, dy);
}

void CQuorDoc::ScaleSlice(const std::string& name, double factor)
{
    // The factor is checked before the loop, so that the assertion comes before a slice of some
    // molecule has been scaled.
    if (std::isnan(factor))
        FailAssertion(__FILE__, __LINE__, "!isnan(scale)");
    for (CMolecule* pMolecule : MovedMolecules())
        pMolecule->ScaleSlice(name, factor);
}

// Lists the molecules that a slice movement applies to: all of them when coupled, otherwise the
// focus alone, or none without a focus. The pointers are borrowed from m_molecules and must not be
// kept beyond a change of that list.
std::vector<CMolecule*> CQuorDoc::MovedMolecules() const
{
    std::vector<CMolecule*> moved;
    if (m_coupled == 0) {
        if (m_pFocus != nullptr)
            moved.push_back(m_pFocus);
        return moved;
    }
    for (const auto& pMolecule : m_molecules)
        moved.push_back(pMolecule.get());
    return moved;
}

void CQuorDoc::ScaleMolecules(double factor)
{
    if (std::isnan(factor))
        FailAssertion(__FILE__, __LINE__, "!isnan(scale)");
    if (m_molecules.empty() || m_pFocus == nullptr)
        return;
    if (m_coupled == 0) {
        m_pFocus->ScaleTranslation(factor);
        return;
    }
    // The shift is worked out from the focus molecule and applied to all, so their offsets to each
    // other stay the same. With factor 2 the shift is 1/2 - 1 = -0.5; a focus at (4, 2) calls for
    // a move of (-2, -1), which takes it to (2, 1).
    double focus[3] = {0, 0, 0};
    m_pFocus->GetTranslation(focus);
    const double shift = 1.0 / factor - 1.0;
    TranslateAll(shift * focus[0], shift * focus[1]);
}

void CQuorDoc::RotateFocus(const double m[16])
{
    if (m_pFocus != nullptr)
        m_pFocus->RotateSelection(m);
}

void CQuorDoc::TranslateFocus(double dx, double dy)
{
    if (m_pFocus != nullptr)
        m_pFocus->TranslateSelection(dx, dy);
}

void CQuorDoc::TwistSelectedBond(double degrees)
{
    if (m_pFocus != nullptr)
        m_pFocus->TwistSelectedBond(degrees);
}

void CQuorDoc::StretchSelectedBond(double distance)
{
    if (m_pFocus != nullptr)
        m_pFocus->StretchSelectedBond(distance);
}

void CQuorDoc::SetMode(ToolMode mode)
{
    // Animation ends with a change of tool even when there is no focus molecule to receive the
    // mode.
    m_animating = 0;
    if (m_pFocus == nullptr)
        return;
    // The 64-bit mode is handed over as two 32-bit halves, the low one first.
    m_pFocus->SetMode(static_cast<uint32_t>(mode), static_cast<uint32_t>(mode >> 32));
    // Unset folds get the builder's defaults; the tool is set even when it
    // cannot supply them, and its messages are not shown.
    if (mode == MODE_CONFORMER && m_pFocus->GetFoldStatus() == 1) {
        CMsgStack messages;
        m_pFocus->SetDefaultFolds(nullptr, messages);
    }
}

bool CQuorDoc::RenameFocus(const std::string& name)
{
    if (!SetFocusName(name))
        return false;
    UpdateViews(false);
    return true;
}

// Renames an entity, or the focus molecule when the entity is null. The label is trimmed first, so
// the stored name and the check for duplicates both work without outer blanks. The window and
// views are refreshed only after a rename that took place.
bool CQuorDoc::RenameEntity(CEntity* pEntity, const std::string& label)
{
    const std::string trimmed = TrimBlanks(label);
    if (pEntity == nullptr)
        return RenameFocus(trimmed);
    if (m_pFocus == nullptr)
        return false;
    // RenamePlotObject() shows its own message on a clash. The molecule's rename only fills the
    // box, so the box has to be displayed here on failure.
    if (IsPlotObject(*pEntity)) {
        if (!RenamePlotObject(*pEntity, trimmed))
            return false;
    } else {
        CMsgBox messages;
        if (!m_pFocus->RenameEntity(*pEntity, trimmed, messages)) {
            messages.Display();
            return false;
        }
    }
    UpdateMainWindow();
    UpdateViews(false);
    return true;
}

bool CQuorDoc::RenamePicked(const std::string& label)
{
    if (m_pFocus == nullptr)
        return false;
    // A null LastPicked() makes RenameEntity() rename the focus molecule itself.
    return RenameEntity(m_pFocus->LastPicked(), label);
}

// Handles a click meant to delete a plot or curve, and returns true only when one was deleted. It
// reads the focus molecule without a test, so the caller must make sure there is one, as Pick()
// does.
bool CQuorDoc::DeletePickedPlotObject(const PickBuffer& buffer, int hitCount)
{
    // Either the delete flag of the click or the delete tool is enough; without both, the click is
    // an ordinary pick.
    if ((buffer[4] & kClickDelete) == 0 && m_pFocus->GetMode() != MODE_DELETE)
        return false;
    HitRecord hit{};
    if (FindNearestHit(buffer, hitCount, 0xFFFFFFFFu, 0xFFFFFFFFu, hit) < 0)
        return false;
    CEntity* pEntity = HitEntity(hit);
    // A hit on something else, a regression included, returns false and so goes on to the
    // molecule's own Pick().
    if (pEntity == nullptr || !(pEntity->IsClass(QV_PLOT) || pEntity->IsClass(QV_CURVE)))
        return false;
    DeletePlotObject(*pEntity);
    m_modified |= kChartsChanged;
    UpdateMainWindow();
    return true;
}

CEntity* CQuorDoc::FindPlotObject(const std::string& name) const
{
    return m_charts.FindObject(name);
}

// Gives the lowest numbered name that is still free. With Plot1 and Plot3 in the document the next
// plot becomes Plot2, so numbers of deleted objects are used again.
std::string CQuorDoc::UniqueObjectName(uint64_t classWord) const
{
    const char* prefix = nullptr;
    if (classWord == QV_PLOT)
        prefix = "Plot";
    else if (classWord == QV_REGRESSION)
        prefix = "Fit";
    else if (classWord == QV_CURVE)
        prefix = "Curve";
    else
        FailAssertion(__FILE__, __LINE__, "FALSE");
    for (int number = 1;; ++number) {
        std::string name = prefix + std::to_string(number);
        if (FindPlotObject(name) == nullptr)
            return name;
    }
}

void CQuorDoc::DeletePlotObject(CEntity& object)
{
    // The order matters: the object is deleted, then the molecules drop deleted entities from
    // their picks, and only then are the charts purged. Purging earlier could leave picks that
    // point at an object no longer there. All molecules are visited because copied picks can put
    // one plot object into several of them.
    CreatedEntities created;
    object.Delete(created);
    for (const auto& pMolecule : m_molecules)
        pMolecule->UnpickDeleted();
    UpdateMainWindow();
    m_charts.Purge();
}

bool CQuorDoc::RenamePlotObject(CEntity& object, const std::string& name)
{
    // An unchanged name counts as no rename, so the modified bit stays as it was and
    // RenameEntity() skips its refreshes.
    if (object.m_name == name)
        return false;
    CEntity* pOther = FindPlotObject(name);
    // Finding the object itself under the new name is no clash.
    if (pOther != nullptr && pOther != &object) {
        CMsgBox box;
        box.ShowMessage(kMsgFailure, "Label \"" + name + "\" already used in this document.",
                        __FILE__, __LINE__);
        return false;
    }
    object.m_name = name;
    m_modified |= kNamesChanged;
    return true;
}

// Finds the plot that a movement applies to: the last picked plot, or the plot a picked curve
// belongs to. Calling it without such a pick is a programming error and fails the assertion. The
// result for a curve can be null if GetPlot() gives null, which the callers test.
CPlot* CQuorDoc::PickedPlot() const
{
    CEntity* pEntity = m_pFocus != nullptr ? m_pFocus->LastPicked() : nullptr;
    if (pEntity == nullptr || !(pEntity->IsClass(QV_PLOT) || pEntity->IsClass(QV_CURVE)))
        FailAssertion(__FILE__, __LINE__,
                      "pEntity->m_class == QV_PLOT || pEntity->m_class == QV_CURVE");
    if (pEntity->IsClass(QV_CURVE))
        return static_cast<CPlotCurve*>(pEntity)->GetPlot();
    return static_cast<CPlot*>(pEntity);
}

void CQuorDoc::RotatePlot(const double m[16])
{
    if (CPlot* pPlot = PickedPlot())
        pPlot->Rotate(m);
}

void CQuorDoc::TranslatePlot(double dx, double dy)
{
    if (CPlot* pPlot = PickedPlot())
        pPlot->Translate(dx, dy);
}

void CQuorDoc::ScalePlot(double factor)
{
    if (CPlot* pPlot = PickedPlot())
        pPlot->Scale(factor);
}

void CQuorDoc::ScaleCurve(double factor)
{
    // This scales the curve itself, so it does not go through PickedPlot(), which would return the
    // plot around it.
    CEntity* pEntity = m_pFocus != nullptr ? m_pFocus->LastPicked() : nullptr;
    if (pEntity == nullptr || !pEntity->IsClass(QV_CURVE))
        FailAssertion(__FILE__, __LINE__, "pEntity->m_class == QV_CURVE");
    static_cast<CPlotCurve*>(pEntity)->MultiplyScale(factor);
}

void CQuorDoc::UnpickAll()
{
    if (m_pFocus == nullptr)
        return;
    m_pFocus->Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    UpdateMainWindow();
}

void CQuorDoc::ClearPicksAndUndo()
{
    // The picks go first, then the saved geometry that CanUndo() asks about.
    UnpickAll();
    if (m_pFocus != nullptr)
        m_pFocus->ClearSavedGeometry();
}

void CQuorDoc::ClearFocus()
{
    if (m_pFocus != nullptr)
        m_pFocus->Reset();
    UpdateMainWindow();
}

void CQuorDoc::Undo()
{
    if (m_pFocus != nullptr)
        m_pFocus->Undo();
    UpdateMainWindow();
}

bool CQuorDoc::CanUndo() const
{
    return m_pFocus != nullptr && m_pFocus->HasSavedGeometry();
}

bool CQuorDoc::AnimateVibrationStep()
{
    return m_pFocus != nullptr &&
           m_pFocus->AnimateVibration(std::numeric_limits<double>::infinity());
}

void CQuorDoc::TerminatePeptides(uint32_t lo, uint32_t hi)
{
    if (m_pFocus != nullptr)
        m_pFocus->TerminatePeptides(lo, hi);
}

int CQuorDoc::FindLigands()
{
    return m_pFocus != nullptr ? m_pFocus->FindLigands() : 0;
}

int CQuorDoc::AssignBondOrders()
{
    return m_pFocus != nullptr ? m_pFocus->AssignBondOrders() : 0;
}

bool CQuorDoc::HasTautomers()
{
    constexpr int kMostAtomsForTautomers = 100;
    // The atom count is tested first, so the search for tautomers is not started for large
    // molecules: 100 atoms still qualify, 101 do not.
    return m_pFocus != nullptr && m_pFocus->NumberOfAtoms() <= kMostAtomsForTautomers &&
           m_pFocus->HasTautomers();
}
