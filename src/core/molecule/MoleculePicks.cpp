// Pick dispatch of CMolecule: clicks and double clicks to the handler of the
// current tool, the tools' prompts, the formula text and the edit wrappers
// that save the geometry for undo before they change it.
#include "core/molecule/Molecule.h"

#include "core/builder/BuilderPicks.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/MakeLink.h"
#include "core/builder/MakeLinkPick.h"
#include "core/compute/AlignPicks.h"
#include "core/compute/ReactionTool.h"
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/ConformerPicks.h"
#include "core/model/Ligands.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/model/Vibration.h"
#include "core/molecule/DefinePrompts.h"
#include "core/molecule/DescribePicked.h"
#include "core/render/ColorTable.h"
#include "core/render/GL.h"
#include "core/sheet/BondOrders.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/Graphics.h"
#include "core/tools/AngleTool.h"
#include "core/tools/DihedralTool.h"
#include "core/tools/DistanceTool.h"
#include "core/tools/PropertyReadouts.h"
#include "core/tools/TautomerEnumerator.h"
#include "core/tools/ToolPicks.h"

namespace {

// Given for both class words of Unpick, so that picks of every class are dropped.
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
// Extra classes of the measuring tools: points and planes, and features.
constexpr uint32_t kAngleExtraLow = 0x10020;
constexpr uint32_t kAngleExtraHigh = 0x1000;
// The point bit alone; kAngleExtraLow is this bit plus 0x10000.
constexpr uint32_t kPointsLow = 0x20;
constexpr int kCarbon = 6;
// GetFormula uses this as the last index into an array of kCountedElements entries, so it must
// stay below that size.
constexpr int kLastFormulaElement = 103;
constexpr int kRingSizeLimit = 9;
// The mode word with no tool of its own whose prompt is empty.
constexpr ToolMode kNoToolMode = 0x20000000;

} // namespace

// Call this before the edit, since it stores the geometry as it is at that moment. The vibration
// is reset first so that the copy is taken after the reset and not in the middle of a vibration.
void CMolecule::SaveGeometry()
{
    SetVibrationMode(m_geometry, 0, 0.0, 0);
    SavedGeometry().Assign(m_geometry);
}

// The fragment pick runs first, then the tool's handler, and the change bits it returns go to
// Changed. Only the low 32 bits are passed on there, while the caller gets the full value.
uint64_t CMolecule::Pick(const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    messages.Clear();
    PickFragment(m_geometry, buffer, hitCount);
    // A local copy, because the delete key replaces the tool for this one click and m_mode must
    // stay as the user set it.
    ToolMode mode = m_mode;
    if (buffer[4] & kClickDelete) {
        // A running minimization is cancelled before the click deletes anything from the geometry
        // it works on.
        if (mode == MODE_MINIMIZE)
            CMinLibrary::Instance().Cancel();
        mode = MODE_DELETE;
    }
    uint64_t result = 0;
    {
        // The braces end the life of this object, and with it the view matrices, before Changed is
        // called.
        const CGlModelViewPops scope = PushViewMatrices();
        result = DispatchClick(mode, buffer, hitCount, messages);
    }
    Changed(static_cast<uint32_t>(result), 0);
    return result;
}

uint64_t CMolecule::DoubleClickPick(const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    messages.Clear();
    PickFragment(m_geometry, buffer, hitCount);
    // Here the key only cancels the minimizer. It does not turn the double click into a delete,
    // since DispatchDoubleClick goes by m_mode.
    if ((buffer[4] & kClickDelete) && m_mode == MODE_MINIMIZE)
        CMinLibrary::Instance().Cancel();
    uint64_t result = 0;
    {
        const CGlModelViewPops scope = PushViewMatrices();
        result = DispatchDoubleClick(buffer, hitCount, messages);
    }
    Changed(static_cast<uint32_t>(result), 0);
    return result;
}

// The tools whose click and double click do the same; false for the others.
bool CMolecule::DispatchSharedPick(ToolMode mode, const PickBuffer& buffer, int hitCount,
                                   uint64_t& result)
{
    // The result is written only when true is returned. On false it is untouched, and the caller
    // goes on to its own switch.
    CGeometry& g = m_geometry;
    switch (mode) {
    case MODE_DATABASES:
        result = SearchPick(g, buffer, hitCount);
        return true;
    case MODE_DISTANCE:
        result = DistancePick(g, buffer, hitCount);
        return true;
    case MODE_ANGLE:
        // The measuring tools use the same pickers as the constraint tools but allow extra
        // classes. MODE_CONSTRAIN_ANGLE and MODE_CONSTRAIN_DIHEDRAL pass zeros and so admit none.
        result = AnglePick(g, buffer, hitCount, kAngleExtraLow, kAngleExtraHigh);
        return true;
    case MODE_DIHEDRAL:
        result = DihedralPick(g, buffer, hitCount, kPointsLow, 0);
        return true;
    case MODE_CONSTRAIN_DISTANCE:
        result = DistanceConstraintPick(g, buffer, hitCount);
        return true;
    case MODE_CONSTRAIN_ANGLE:
        result = AnglePick(g, buffer, hitCount, 0, 0);
        return true;
    case MODE_CONSTRAIN_DIHEDRAL:
        result = DihedralPick(g, buffer, hitCount, 0, 0);
        return true;
    case MODE_DEFINE_POINT:
        result = DefinePointPick(g, buffer, hitCount);
        return true;
    case MODE_FREEZE:
        result = g.FreezePick(buffer, hitCount);
        return true;
    case MODE_ALIGN:
        result = AlignPick(g, buffer, hitCount);
        return true;
    case MODE_SIMILARITY:
        result = SimilarityCenterPick(g, buffer, hitCount);
        return true;
    case MODE_REACTION:
        result = TransitPick(g, buffer, hitCount);
        return true;
    case MODE_VIEW:
        // The callback lets the view pick hand a hit over to the graphics, which the geometry
        // passed to it does not include.
        result = ViewPick(m_geometry, buffer, hitCount,
                          [this](const HitRecord& hit) { (void)m_graphics.Pick(hit); });
        return true;
    case MODE_DEFINE_CFD:
        result = DefineCFDGroupPick(g, buffer, hitCount);
        return true;
    default:
        return false;
    }
}

// Takes the mode as an argument because Pick may have replaced it: with the delete key held in
// MODE_ADD, the click arrives here as MODE_DELETE and ends in DeleteClick.
uint64_t CMolecule::DispatchClick(ToolMode mode, const PickBuffer& buffer, int hitCount,
                                  CMsgStack& messages)
{
    uint64_t result = 0;
    if (DispatchSharedPick(mode, buffer, hitCount, result))
        return result;
    CGeometry& g = m_geometry;
    switch (mode) {
    case MODE_MINIMIZE:
        return g.m_stack.Unpick(kAllClasses, kAllClasses) |
               static_cast<uint64_t>(g.PickSelectedLink(buffer, hitCount));
    case MODE_DEFINE_PLANE:
        return DefinePlanePick(g, buffer, hitCount, kPointsLow, 0);
    case MODE_ATOM_CHARGE:
        return ChargePick(g, buffer, hitCount);
    case MODE_DEFINE_LIGAND_POINT:
        return DefineLigandPointPick(g, buffer, hitCount);
    case MODE_CONFORMER:
        return static_cast<uint64_t>(ConformerPick(g, buffer, hitCount));
    case MODE_ADD:
        return AddClick(buffer, hitCount, messages);
    case MODE_DELETE:
        return DeleteClick(buffer, hitCount);
    case MODE_BOND:
        // A single click bonds through free valences only; the double click passes false and lifts
        // that limit.
        return BondClick(buffer, hitCount, true, messages);
    case MODE_BREAK:
        return BreakClick(buffer, hitCount, messages);
    case MODE_LIGANDS:
        return LigandPick(g, buffer, hitCount);
    // This tool has nothing to pick, so a click just clears the picks.
    case MODE_TAUTOMERS:
        return g.m_stack.Unpick(kAllClasses, kAllClasses);
    default:
        return 0;
    }
}

// Tools with neither a shared handler nor a case here, such as MODE_DELETE, ignore the double
// click and report no change.
uint64_t CMolecule::DispatchDoubleClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    uint64_t result = 0;
    if (DispatchSharedPick(m_mode, buffer, hitCount, result))
        return result;
    switch (m_mode) {
    case MODE_CONFORMER:
        return static_cast<uint64_t>(ConformerDoubleClick(m_geometry, buffer, hitCount));
    case MODE_ADD:
        return AddDoubleClick(buffer, hitCount, messages);
    case MODE_BOND:
        return BondClick(buffer, hitCount, false, messages);
    default:
        return 0;
    }
}

uint64_t CMolecule::AddClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    // A click on empty space drops the picks. The bits of that change are kept aside so that they
    // are reported whether or not the builder runs.
    uint64_t pending = 0;
    if (hitCount == 0 && m_geometry.m_stack.Count() > 0)
        pending = m_geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    // Both answers must be taken before AddPick, which may put the first atoms into the molecule.
    const bool wasEmpty = IsEmpty();
    const bool hadAtoms = m_geometry.HasAtoms();
    // With atoms present, a click that hits nothing builds only if the force key is down or the
    // library is in insert mode. Otherwise the function returns before SaveGeometry, and the undo
    // copy keeps the last real edit.
    const bool callBuilder = !hadAtoms || hitCount > 0 || (buffer[4] & kClickForceAdd) != 0 ||
                             CFragmentLibrary::Instance().m_insert;
    if (!callBuilder)
        return pending;
    SaveGeometry();
    const uint64_t result = AddPick(m_geometry, buffer, hitCount, messages);
    if (result & CHANGE_STRUCTURE) {
        // The first structure in an empty molecule sets the centre to its centroid; later
        // additions go through UpdateView.
        if (wasEmpty) {
            double centroid[3];
            m_geometry.GetCentroid(centroid);
            m_center = {centroid[0], centroid[1], centroid[2]};
        } else {
            UpdateView();
        }
    }
    return result | pending;
}

uint64_t CMolecule::AddDoubleClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    // A double click that misses is ignored once there are atoms; in a geometry without atoms it
    // goes on to the handlers.
    if (m_geometry.HasAtoms() && hitCount == 0)
        return 0;
    SavedGeometry().Assign(m_geometry);
    // Other key bits are masked out so that the comparisons can be exact. Control with Shift
    // reflects, Control alone inverts a centre, and Shift alone or no key falls through to the
    // builder.
    const uint32_t keys = buffer[4] & (kClickControl | kClickShift);
    uint64_t result = 0;
    if (keys == (kClickControl | kClickShift))
        result = static_cast<uint64_t>(Reflect());
    else if (keys == kClickControl)
        result = InvertCenterPick(m_geometry, buffer, hitCount);
    else
        result = AddDoubleClickPick(m_geometry, buffer, hitCount, messages);
    if (result & CHANGE_STRUCTURE)
        UpdateView();
    return result;
}

uint64_t CMolecule::DeleteClick(const PickBuffer& buffer, int hitCount)
{
    // Saved before it is known whether the click hits something, so the undo copy is replaced even
    // when nothing is deleted.
    SaveGeometry();
    const uint64_t result = DeletePick(m_geometry, buffer, hitCount);
    if (result & CHANGE_STRUCTURE)
        UpdateView();
    return result;
}

uint64_t CMolecule::BondClick(const PickBuffer& buffer, int hitCount, bool freeValencesOnly,
                              CMsgStack& messages)
{
    // A click on empty space clears the picks without touching the undo copy, and reports a
    // selection change only if there was something to clear.
    if (hitCount == 0) {
        if (m_geometry.m_stack.Count() == 0)
            return 0;
        m_geometry.m_stack.Unpick(kAllClasses, kAllClasses);
        return CHANGE_SELECTION;
    }
    SaveGeometry();
    const uint64_t result = MakeLinkPick(m_geometry, buffer, hitCount, freeValencesOnly, messages);
    UpdateView();
    return result;
}

uint64_t CMolecule::BreakClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages)
{
    if (hitCount == 0) {
        m_geometry.m_stack.Unpick(kAllClasses, kAllClasses);
        return 0;
    }
    SaveGeometry();
    return BreakBond(m_geometry, buffer, hitCount, messages);
}

// Goes by the mode in the status object, not by m_mode, so a prompt can be asked for a tool that
// is not current. A mode without a case leaves the status as it came.
void CMolecule::GetPrompt(CStatusMessage& status)
{
    CGeometry& g = m_geometry;
    CPickStack& stack = g.m_stack;
    switch (status.m_mode) {
    case MODE_DATABASES:
        return SearchStatus(status, stack);
    case MODE_ENERGY:
        return EnergyStatus(g, status);
    case MODE_MINIMIZE:
        return MinimizerStatus(g, status);
    case MODE_DISTANCE:
        return DistanceStatus(status, stack);
    case MODE_ANGLE:
        return AngleStatus(status, stack);
    case MODE_DIHEDRAL:
        return DihedralStatus(status, stack);
    case MODE_CONSTRAIN_DISTANCE:
        return DistanceConstraintStatus(g, status);
    case MODE_CONSTRAIN_ANGLE:
        return AngleConstraintStatus(g, status);
    case MODE_CONSTRAIN_DIHEDRAL:
        return DihedralConstraintStatus(g, status);
    case MODE_DEFINE_POINT:
        return PointPrompt(status, stack);
    case MODE_DEFINE_PLANE:
        return PlanePrompt(status, stack);
    case MODE_DIPOLE:
        return DipoleStatus(m_properties, status);
    case MODE_ATOM_CHARGE:
        return ChargeStatus(status, stack);
    case MODE_FREEZE:
        return FreezePickPrompt(status, stack);
    case MODE_DEFINE_LIGAND_POINT:
        return LigandPointPrompt(status, stack);
    case MODE_ALIGN:
        return AlignPrompt(status, stack);
    case MODE_CONFORMER:
        return FoldStatus(status, stack);
    case MODE_SIMILARITY:
        return SimilarityPrompt(status, stack);
    case MODE_REACTION:
        return ReactionStatus(g, status);
    case MODE_VIEW:
        return DescribePicked(status, stack);
    case MODE_ADD: {
        // Read once so that the prompt text and the flag given to SetAdd agree.
        const bool insert = CFragmentLibrary::Instance().m_insert;
        status.SetText(insert ? "Select location." : "Select a free valence.");
        return status.SetAdd("", insert);
    }
    case MODE_DELETE:
        status.SetText("Select object to delete.");
        return status.SetInfo("");
    case MODE_BOND:
        return MakeLinkPrompt(status, stack);
    case MODE_BREAK:
        status.SetText("Select bond to break.");
        return status.SetInfo("");
    case kNoToolMode:
        status.SetText("");
        return status.SetInfo("");
    case MODE_LIGANDS:
        return LigandPrompt(status, stack);
    case MODE_TAUTOMERS:
        return TautomerStatus(TautomerEnumerator(), status);
    case MODE_DEFINE_CFD:
        return CFDPrompt(status, stack);
    default:
        return;
    }
}

// Carbon comes first, then the other elements by atomic number, not by alphabet. A count of 1 is
// written out: two carbons, six hydrogens and one oxygen give "C2H6O1". The filter is handed to
// CountElements, and with nothing counted the string is empty.
std::string CMolecule::GetFormula(int fragmentFilter) const
{
    int counts[CGeometry::kCountedElements];
    m_geometry.CountElements(counts, fragmentFilter);
    std::string formula;
    auto append = [&](int element) {
        formula += g_colorTable.ElementSymbol(element) + std::to_string(counts[element]);
    };
    if (counts[kCarbon] > 0)
        append(kCarbon);
    // Starts at 1 and stops at kLastFormulaElement, so counts stored at index 0 or above 103 do
    // not show in the formula.
    for (int element = 1; element <= kLastFormulaElement; ++element) {
        if (element != kCarbon && counts[element] > 0)
            append(element);
    }
    return formula;
}

// The change word is split in two: 0x100000001 sets bit 1 in m_modified and calls Changed(1, 1).
// The high half is announced but not kept in m_modified.
void CMolecule::NoteEdit(uint64_t changes)
{
    m_modified |= static_cast<uint32_t>(changes);
    Changed(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
}

uint64_t CMolecule::RemoveUnpicked()
{
    // The selected bond and its moving side must not outlive the purge.
    CLink* pSelected = m_geometry.m_pSelectedLink;
    // An unpicked selected bond is about to be deleted, so the selection is dropped while the
    // pointer is still valid.
    if (pSelected && pSelected->m_pick == 0)
        m_geometry.SetSelectedLink(nullptr);
    // Emptied before the deletion so that it holds nothing that goes away, then rebuilt by
    // UpdateRotatingSide from what is left.
    m_geometry.m_rotatingSide.clear();
    const uint64_t changes = m_geometry.DeleteUnpicked();
    m_geometry.UpdateRotatingSide();
    return changes;
}

void CMolecule::DeletePicked()
{
    // The order matters: save for undo, delete, bring the view up to date, and only then announce
    // the change, so that listeners see the finished state.
    SaveGeometry();
    const uint64_t changes = DeletePickedEntities(m_geometry);
    UpdateView();
    NoteEdit(changes);
}

void CMolecule::DeleteUnpicked()
{
    SaveGeometry();
    const uint64_t changes = RemoveUnpicked();
    UpdateView();
    NoteEdit(changes);
}

int CMolecule::GrowHydrogens(bool useHybrids, std::string* pNote)
{
    SaveGeometry();
    // The fill counts what it created: each hydrogen and its bond.
    const int created = m_geometry.FillValences(useHybrids, pNote);
    if (created > 0) {
        UpdateView();
        m_geometry.ClearCaches();
    }
    // Each hydrogen was counted with its bond, so 8 created entities are reported as 4 hydrogens.
    return created / 2;
}

int CMolecule::ConnectByDistance()
{
    SaveGeometry();
    const int made = m_geometry.ConnectByDistance();
    // If no bond was made, the view and the caches still fit the geometry and are left alone.
    if (made > 0) {
        UpdateView();
        m_geometry.ClearCaches();
    }
    return made;
}

int CMolecule::FindLigands()
{
    SaveGeometry();
    CGeometry& g = m_geometry;
    // The leading colons select the free function; without them the name would mean this member.
    // The lambda lets it draw new names from the geometry.
    const int found = ::FindLigands(
        g.m_atoms, g.m_links,
        [&g](uint64_t classWord, int element) { return g.NewEntityName(classWord, element); },
        g.m_numberOfSegments);
    // Runs even when no ligand was found, and before UpdateView, so that the view is not worked
    // out with entities marked as deleted.
    g.PurgeDeleted();
    if (found > 0)
        UpdateView();
    return found;
}

int CMolecule::PerceiveRings()
{
    SaveGeometry();
    // Rings are sought up to kRingSizeLimit. The view is not updated here, nor in RegisterCFDs.
    return m_geometry.PerceiveCycles(kRingSizeLimit, true);
}

int CMolecule::RegisterCFDs(int* pOut)
{
    SaveGeometry();
    const int result = m_geometry.PerceiveFeatures(pOut);
    // Set whatever the result, so it tells that the search has run, not that it found something.
    m_geometry.m_hasFeatures = true;
    return result;
}

int CMolecule::DeleteFragmentsBelowFormula(
    const std::array<int, CGeometry::kCountedElements>& counts)
{
    SaveGeometry();
    // The counts are indexed like those of CountElements, one entry per element. The view is
    // updated only if fragments were deleted.
    const int deleted = ::DeleteFragmentsBelowComposition(m_geometry, counts);
    if (deleted > 0)
        UpdateView();
    return deleted;
}

int CMolecule::AssignBondOrders()
{
    SaveGeometry();
    // Works from the bond lengths in the current geometry, so coordinates have to be in place
    // before this is called.
    const int count = AssignBondOrdersByLength(m_geometry);
    if (count > 0)
        UpdateView();
    return count;
}
