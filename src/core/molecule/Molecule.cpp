/*
 * Keeps one molecule's place in the 3-D view and passes most other requests on to the geometry,
 * graphics, text blocks and pick stack it holds. The view lives in three members, m_rotation,
 * m_translation and m_center; screen gestures change the first two, and slice moves go back
 * through the transposed rotation to reach model axes. Edits leave their mark in m_modified or in
 * the change words of the geometry and graphics, which GetModified joins and ClearModified resets.
 * A minimisation first stores the structure in the saved geometry, so that a refusal can be
 * undone. Loading this code also registers the geometry services, and destruction detaches storage
 * before the members go.
 */
#include "core/molecule/Molecule.h"

#include "core/builder/BuilderPicks.h"
#include "core/calcfiles/GeometryFormats.h"
#include "core/compute/GeometryComputations.h"
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/EntityArena.h"
#include "core/model/HandleTable.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/model/Vibration.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/Slice.h"
#include "core/surfaces/Surface.h"
#include "platform/Assert.h"
#include "util/MatrixMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kAssertSource = "VUZovu/Molecule";

uint64_t Word(uint32_t lo, uint32_t hi)
{
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
    // Word(0x1, 0x2) gives 0x0000000200000001.
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// out := a . b in the OpenGL sense (b applied to a point first).
void Multiply(const double* a, const double* b, double* out)
{
    // The helper takes the factor applied first as its first argument, hence the swap. Callers can
    // then write products in the same order as the formulas in the comments.
    multiplyMatrices4d(b, a, out);
}

// In column-major order the elements 12, 13 and 14 are the x, y and z of the fourth column, so a
// point is moved by (x, y, z).
void TranslationMatrix(double x, double y, double z, double out[16])
{
    identityMatrix4d(out);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

// The rotation with the translation t in its translation column.
void RotationWithTranslation(const CMolecule::Matrix& rotation, const std::array<double, 3>& t,
                             double out[16])
{
    // Overwriting the column equals the product T(t) . R only because the rotation's own
    // translation column is zero.
    std::copy(rotation.begin(), rotation.end(), out);
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
}

// For a pure rotation the transpose is the inverse. Callers rely on this, so m_rotation must hold
// neither scale nor translation.
void Transpose(const CMolecule::Matrix& m, double out[16])
{
    transposeMatrix4d(m.data(), out);
}

} // namespace

void RegisterGeometryServices()
{
    // These calls run during static initialisation through kGeometryServicesRegistered, before
    // main and in no fixed order relative to other source files' initialisers. The registries they
    // fill must therefore not depend on another file's dynamic initialisation.
    RegisterGeometryFormats();
    RegisterGeometryComputations();
    RegisterPickRay(UnprojectPixel);
}

namespace {

// Made at start-up in every program that uses molecules, before any geometry
// asks for its SMILES or its stored forms.
[[maybe_unused]] const bool kGeometryServicesRegistered = (RegisterGeometryServices(), true);

} // namespace

// Arena objects are only 8-byte aligned (CEntityArena::Allocate).
static_assert(alignof(CMolecule) <= 8);

void* CMolecule::operator new(std::size_t size)
{
    return CEntityArena::AllocateInScope(size);
}

void CMolecule::operator delete(void* pObject) noexcept
{
    // Pairs with the class's operator new: memory from AllocateInScope has to go back through the
    // arena's Free, not the global delete.
    CEntityArena::Free(pObject);
}

// Each text block gets its stream name here, before any text is set or asked for. Changing a name
// changes which stored stream the block stands for.
CMolecule::CMolecule(const std::string& path, const std::string& name) : m_name(name), m_path(path)
{
    m_rules.SetStreamName("Rules");
    m_output.SetStreamName("Output");
    m_output2.SetStreamName("Output2");
    m_archive.SetStreamName("Archive");
    m_propertyArchiveText.SetStreamName("PropertyArchive");
    m_csdData.SetStreamName("CSDData");
    m_geometry.m_notes.clear();
    m_geometry.m_secondText.clear();
    m_jobLog.Clear();
}

CMolecule::~CMolecule()
{
    // Detach first: the handles belong to the document, so the members destroyed afterwards must
    // no longer hold them.
    ReleaseStorage();
    // The table knows this object by its address, so the entry has to go before the memory can be
    // reused by another object.
    GetHandleTable().Release(this);
    // A minimiser not yet made has no run of this molecule to forget.
    if (CMinLibrary* pMinimizer = CMinLibrary::Made())
        pMinimizer->ForgetOwner(this);
}

// ---- view state ----

void CMolecule::ResetView()
{
    m_rotation = kDefaultRotation;
    m_translation = {0, 0, 0};
}

// Splits W = T(t) . R into its parts. The translation column is zeroed in m_rotation afterwards,
// since the view formula adds m_translation separately and would otherwise count it twice.
void CMolecule::SplitTransform(const double w[16])
{
    std::copy(w, w + 16, m_rotation.begin());
    m_translation = {w[12], w[13], w[14]};
    m_rotation[12] = m_rotation[13] = m_rotation[14] = 0.0;
}

// Solves T(t') . R . T(-c') = the current view for t', c' being the centroid: t' is the
// translation column of view . T(c'). With the default rotation, zero translation and centre, and
// a centroid at (0, 2, 0), t' becomes (-2, 0, 0), just where the view already showed that point.
void CMolecule::UpdateView()
{
    double centroid[3];
    m_geometry.GetCentroid(centroid);
    double view[16];
    // The view must be taken while m_center still holds the old centre; the new centre is stored
    // last.
    GetViewMatrix(view);
    double shift[16];
    TranslationMatrix(centroid[0], centroid[1], centroid[2], shift);
    double moved[16];
    Multiply(view, shift, moved);
    m_translation = {moved[12], moved[13], moved[14]};
    m_center = {centroid[0], centroid[1], centroid[2]};
}

void CMolecule::Translate(double dx, double dy)
{
    if (std::isnan(dx))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(dx)");
    if (std::isnan(dy))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(dy)");
    // Only x and y change; the depth in m_translation[2] stays as it was.
    m_translation[0] += dx;
    m_translation[1] += dy;
}

void CMolecule::ScaleTranslation(double scaleTranslate)
{
    // A NaN argument survives the division, so testing the reciprocal tests the argument too. A
    // scale of 2 turns the translation (4, 0, -6) into (2, 0, -3).
    const double f = 1.0 / scaleTranslate;
    if (std::isnan(f))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(scaleTranslate)");
    for (double& component : m_translation)
        component *= f;
}

// Turns the molecule about m_center where it stands on the screen, as m_translation is left alone.
// ApplyTransform differs in that its matrix also moves the translation.
void CMolecule::Rotate(const double m[16])
{
    double turned[16];
    Multiply(m, m_rotation.data(), turned);
    std::copy(turned, turned + 16, m_rotation.begin());
    // Drops any translation m carried, which keeps the rule that R has a zero translation column.
    m_rotation[12] = m_rotation[13] = m_rotation[14] = 0.0;
    if (std::isnan(m_rotation[0]))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(m_rotation[0])");
}

void CMolecule::ApplyTransform(const double m[16])
{
    double current[16];
    // R and t are joined before the product so that m acts on both; SplitTransform then takes the
    // result apart again.
    RotationWithTranslation(m_rotation, m_translation, current);
    double w[16];
    Multiply(m, current, w);
    SplitTransform(w);
}

void CMolecule::GetViewMatrix(double m[16]) const
{
    double current[16];
    RotationWithTranslation(m_rotation, m_translation, current);
    double back[16];
    TranslationMatrix(-m_center[0], -m_center[1], -m_center[2], back);
    Multiply(current, back, m);
}

// Since the view is T(t) . R . T(-c), multiplying by T(c) on the right leaves T(t) . R, from which
// both parts are read. The rotation centre itself does not change.
bool CMolecule::SetViewMatrix(const double m[16])
{
    bool clean = true;
    double view[16];
    for (int i = 0; i < 16; ++i) {
        view[i] = m[i];
        if (std::isnan(view[i])) {
            // A NaN is replaced rather than refused, so the view is still set when the answer is
            // false.
            view[i] = 0.0;
            clean = false;
        }
    }
    double forth[16];
    TranslationMatrix(m_center[0], m_center[1], m_center[2], forth);
    double w[16];
    Multiply(view, forth, w);
    // Only the 3x3 part is copied; the bottom row and the zero translation column of m_rotation
    // keep their values.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        m_rotation[i] = w[i];
    m_translation = {w[12], w[13], w[14]};
    return clean;
}

int CMolecule::GetTranslation(double xyz[3]) const
{
    std::copy(m_translation.begin(), m_translation.end(), xyz);
    return m_geometry.CountAtomsAndFeatures();
}

double CMolecule::GetViewRadius() const
{
    // Length of the translation plus the larger of the two bounding radii: a translation (3, 4, 0)
    // with radii 2 and 6 gives 5 + 6 = 11.
    const double shift =
        std::sqrt(m_translation[0] * m_translation[0] + m_translation[1] * m_translation[1] +
                  m_translation[2] * m_translation[2]);
    return shift + std::max(m_geometry.GetBoundingRadius(), m_graphics.GetBoundingRadius());
}

// Builds w = m . T(-v) . X . T(c), X being the exchange transform. The view formula later appends
// T(-c), which cancels T(c), so a model point passes through X, is taken relative to v and is then
// turned by m.
void CMolecule::ApplyExchangeView(const double v[3], const double m[16])
{
    double back[16];
    TranslationMatrix(-v[0], -v[1], -v[2], back);
    double forth[16];
    TranslationMatrix(m_center[0], m_center[1], m_center[2], forth);
    double step1[16];
    Multiply(m_exchangeTransform.data(), forth, step1);
    double step2[16];
    Multiply(back, step1, step2);
    double w[16];
    Multiply(m, step2, w);
    SplitTransform(w);
    // X is now part of the view; left in place, it would be applied a second time by the next
    // call.
    m_exchangeTransform = kIdentity;
}

void CMolecule::GetExchangeCentroid(double xyz[3]) const
{
    double centroid[3];
    m_geometry.GetCentroid(centroid);
    // Until ApplyExchangeView folds the exchange transform in, this is where the centroid lies
    // after it; afterwards it is the plain centroid.
    transformPoint4d(centroid, m_exchangeTransform.data(), xyz);
}

CSurface* CMolecule::FindSlice(const std::string& name) const
{
    CSurface* pEntry = m_graphics.Find(name);
    // The exact class test is what entitles the callers to cast the result to CSlice. A missing
    // name and an entry of another class both give null.
    return pEntry != nullptr && pEntry->IsClass(QV_SLICE) ? pEntry : nullptr;
}

uint64_t CMolecule::MoveSlice(const std::string& name, double dx, double dy)
{
    auto* pSlice = static_cast<CSlice*>(FindSlice(name));
    if (pSlice == nullptr)
        return 0;
    // Translation column of R^T . T(dx, dy, 0) . R, that is R^T (dx, dy, 0).
    const double screen[3] = {dx, dy, 0.0};
    double inverse[16];
    // The slice lives in model axes while dx and dy are screen steps, so the step is turned back
    // by R^T. Under the default rotation a step of dx = 1 becomes (0, -1, 0) in the model.
    Transpose(m_rotation, inverse);
    double model[3];
    transformVector3d(screen, inverse, model);
    pSlice->Translate(model[0], model[1], model[2]);
    return m_graphics.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
}

uint64_t CMolecule::OffsetSlice(const std::string& name, double d)
{
    auto* pSlice = static_cast<CSlice*>(FindSlice(name));
    if (pSlice == nullptr)
        return 0;
    // The distance goes to the slice unchanged, with no turn through the view as MoveSlice needs.
    pSlice->Offset(d);
    return m_graphics.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
}

uint64_t CMolecule::RotateSlice(const std::string& name, const double m[16])
{
    auto* pSlice = static_cast<CSlice*>(FindSlice(name));
    if (pSlice == nullptr)
        return 0;
    // R^T . m . R expresses a turn given in screen axes in the model's axes. With an identity
    // rotation it is m itself.
    double inverse[16];
    Transpose(m_rotation, inverse);
    double step[16];
    Multiply(m, m_rotation.data(), step);
    double model[16];
    Multiply(inverse, step, model);
    pSlice->Rotate(model);
    return m_graphics.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
}

CSurface* CMolecule::AddGraphic(const std::string& request, const std::string& name,
                                const double* pPoint)
{
    // T(center) . R^T . T(-t) . T(p)
    const double* p = pPoint ? pPoint : m_center.data();
    // The first three factors are the inverse of the view matrix, T(c) undoing T(-c), R^T undoing
    // R and T(-t) undoing T(t). Under the current view they cancel, which leaves the graphic's
    // axes parallel to the screen's.
    double toCenter[16], turnBack[16], untranslate[16], toPoint[16];
    TranslationMatrix(m_center[0], m_center[1], m_center[2], toCenter);
    Transpose(m_rotation, turnBack);
    TranslationMatrix(-m_translation[0], -m_translation[1], -m_translation[2], untranslate);
    TranslationMatrix(p[0], p[1], p[2], toPoint);
    double a[16], b[16], placement[16];
    Multiply(toCenter, turnBack, a);
    Multiply(a, untranslate, b);
    Multiply(b, toPoint, placement);
    return m_graphics.AddRequest(request, name, placement);
}

uint64_t CMolecule::ScaleSlice(const std::string& name, double factor)
{
    auto* pSlice = static_cast<CSlice*>(FindSlice(name));
    if (pSlice == nullptr)
        return 0;
    pSlice->Scale(factor);
    return m_graphics.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
}

bool CMolecule::HasSelectedBond() const
{
    // Both parts are needed: a selected link with no atoms on its turning side has nothing to
    // twist. ClearSelectedBond resets the two together.
    return m_geometry.m_pSelectedLink != nullptr && !m_geometry.m_rotatingSide.empty();
}

// ---- picks, labels and lookup ----

int CMolecule::NumberOfPicks() const
{
    return m_geometry.m_stack.Count();
}

CEntity* CMolecule::LastPicked() const
{
    return m_geometry.m_stack.Top();
}

int CMolecule::Unpick(uint32_t lo, uint32_t hi)
{
    return m_geometry.m_stack.Unpick(lo, hi) != 0 ? static_cast<int>(CHANGE_SELECTION) : 0;
}

int CMolecule::SetPicks(const std::vector<CEntity*>& entities)
{
    // The all-ones mask covers every bit of both words, so the old picks go before the new ones
    // are pushed.
    m_geometry.m_stack.Unpick(0xFFFFFFFF, 0xFFFFFFFF);
    for (CEntity* pEntity : entities)
        if (pEntity != nullptr)
            m_geometry.m_stack.Push(pEntity);
    // Counts the list as given: {A, null, B} pushes two entities and answers 3.
    return static_cast<int>(entities.size());
}

int CMolecule::GetPickedLabels(std::vector<std::string>& labels) const
{
    labels.clear();
    const CPickStack& stack = m_geometry.m_stack;
    // Stack positions count from 1, so the labels come out in stack order with the last pick at
    // the end.
    for (int position = 1; position <= stack.Count(); ++position)
        labels.push_back(stack.Entity(position)->GetName());
    return static_cast<int>(labels.size());
}

// Has to run while the entities marked for deletion still exist, since each one is asked for its
// state and has its m_pick reset.
void CMolecule::UnpickDeleted()
{
    CPickStack& stack = m_geometry.m_stack;
    // Walks from the top down because removing a position moves those above it. Going up with
    // positions 2 and 3 both marked, removing 2 would bring 3 into its place and the loop would
    // step past it.
    for (int position = stack.Count(); position >= 1; --position) {
        CEntity* pEntity = stack.Entity(position);
        if (pEntity->IsDeleting()) {
            stack.Remove(position);
            pEntity->m_pick = 0;
        }
    }
}

bool CMolecule::SetPickedColor(uint32_t color)
{
    return m_geometry.SetPickedColor(color);
}

bool CMolecule::SetPickedModel(uint32_t lo, uint32_t hi)
{
    return m_geometry.SetPickedModel(lo, hi);
}

CEntity* CMolecule::FindEntity(const std::string& label) const
{
    // The geometry wins: a graphic with the same label as one of its entities is not reached from
    // here.
    if (CEntity* pEntity = m_geometry.FindEntity(label))
        return pEntity;
    return m_graphics.Find(label);
}

uint64_t CMolecule::FindLabel(std::string& label, int* pIndex) const
{
    return m_geometry.FindLabel(label, pIndex);
}

void CMolecule::ClearSelectedBond()
{
    m_geometry.SetSelectedLink(nullptr);
    m_geometry.m_rotatingSide.clear();
}

// ---- display-model word ----

uint64_t CMolecule::TestModelBits(uint32_t lo, uint32_t hi) const
{
    return m_geometry.TestOptions(lo, hi);
}

uint64_t CMolecule::AddModelBits(uint32_t lo, uint32_t hi)
{
    return m_geometry.SetOptions(lo, hi);
}

uint64_t CMolecule::ClearModelBits(uint32_t lo, uint32_t hi)
{
    return m_geometry.ClearOptions(lo, hi);
}

uint64_t CMolecule::ToggleModelBits(uint32_t lo, uint32_t hi)
{
    return m_geometry.ToggleOptions(lo, hi);
}

void CMolecule::SetModel(uint32_t lo, uint32_t hi)
{
    // Only the bits of kSetModelMask are replaced; bits outside it are added to but never cleared.
    // A word of 0x105 with SetModel(0x2, 0) becomes 0x100, then 0x102.
    m_geometry.ClearOptions(static_cast<uint32_t>(kSetModelMask), 0);
    m_geometry.SetOptions(lo, hi);
}

namespace {

// Calls visit on every entity of every list of the fragment; true when one
// of the calls answered true.
template <typename Visit> bool VisitEntities(CFragment& fragment, Visit visit)
{
    bool any = false;
    // The visit stands before `|| any` in the expression, so it still runs for each entity after
    // one has answered true. The other order would stop at the first change.
    auto walk = [&](auto& list) {
        for (auto& pEntity : list)
            any = visit(*pEntity) || any;
    };
    walk(fragment.m_atoms);
    walk(fragment.m_links);
    walk(fragment.m_constraints);
    walk(fragment.m_points);
    walk(fragment.m_planes);
    walk(fragment.m_transitions);
    walk(fragment.m_metas);
    return any;
}

} // namespace

bool CMolecule::ResetEntityModels(uint32_t lo, uint32_t hi)
{
    const uint64_t bits = Word(lo, hi);
    const bool changed = VisitEntities(m_geometry, [bits](CEntity& entity) {
        // An entity holding none of the bits is left untouched, so CHANGE_DISPLAY is set only when
        // some model word really changed.
        if ((entity.GetModel() & bits) == 0)
            return false;
        entity.SetModelWord(entity.GetModel() & ~bits);
        return true;
    });
    if (changed)
        m_modified |= static_cast<uint32_t>(CHANGE_DISPLAY);
    return changed;
}

bool CMolecule::AddEntityModels(uint32_t lo, uint32_t hi)
{
    const uint64_t bits = Word(lo, hi);
    const bool changed = VisitEntities(m_geometry, [bits](CEntity& entity) {
        // Compares with the whole mask, not with zero as the reset does: an entity holding 0x1 of
        // bits 0x3 still lacks one and must be updated. A zero mask changes nothing.
        if ((entity.GetModel() & bits) == bits)
            return false;
        entity.SetModelWord(entity.GetModel() | bits);
        return true;
    });
    if (changed)
        m_modified |= static_cast<uint32_t>(CHANGE_DISPLAY);
    return changed;
}

bool CMolecule::SetAllColors(uint32_t color)
{
    // SetColor's own answer decides whether the entity counts as changed.
    const bool changed =
        VisitEntities(m_geometry, [color](CEntity& entity) { return entity.SetColor(color); });
    if (changed)
        m_modified |= static_cast<uint32_t>(CHANGE_DISPLAY);
    return changed;
}

// ---- storage, texts, settings, saved geometry ----

void CMolecule::SetPath(const std::string& path)
{
    m_path = path;
    m_modified |= static_cast<uint32_t>(CHANGE_PATH);
}

uint64_t CMolecule::GetModified()
{
    // m_modified fills only the low word; high bits can come from the geometry and graphics.
    return m_modified | m_geometry.GetModified() | m_graphics.GetModified() |
           m_embedded.IsModified();
}

uint32_t CMolecule::AddFlags(uint32_t flags)
{
    m_modified |= flags;
    return m_modified;
}

void CMolecule::ClearModified(uint32_t lo, uint32_t hi)
{
    // m_modified has 32 bits, so `hi` concerns only the geometry and graphics. GetModified may
    // stay nonzero afterwards because of the embedded files.
    m_modified &= ~lo;
    m_geometry.ClearModified(lo, hi);
    m_graphics.ClearModified(lo, hi);
}

void CMolecule::ReleaseStorage()
{
    m_fileHandle.Detach();
    m_graphics.ReleaseStorage();
    m_embedded.DetachStorage();
}

const char* CMolecule::GetCSDDataText()
{
    return m_csdData.GetText(nullptr);
}

void CMolecule::SetCSDDataText(const std::string& text)
{
    // Allocated with malloc to suit CMallocPtr, which then passes the buffer to the block. The
    // extra byte holds the terminator, and a failed allocation leaves the earlier text in place.
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    if (!pText)
        return;
    std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    m_csdData.SetData(std::move(pText));
}

void CMolecule::GetCalculations(CCalculations& out)
{
    // The keywords are brought up to date before the copy, which is why this getter is not const.
    m_geometry.UpdateCalculationKeywords();
    out = m_geometry.m_calculations;
}

void CMolecule::ClearCalculationOptions()
{
    m_geometry.m_calculations.ClearOptions();
}

std::string CMolecule::GetMethod() const
{
    return m_geometry.GetMethod();
}

std::string CMolecule::GetMethodFamily() const
{
    return m_geometry.m_calculations.m_theory;
}

int CMolecule::GetJobStatus() const
{
    return m_jobLog.m_status;
}

bool CMolecule::HasSavedGeometry() const
{
    // An existing but atomless copy counts as none, as after ClearSavedGeometry, which empties the
    // object and keeps it.
    return m_pSavedGeometry != nullptr && m_pSavedGeometry->HasAtoms();
}

void CMolecule::ClearSavedGeometry()
{
    if (m_pSavedGeometry != nullptr)
        m_pSavedGeometry->Clear();
}

CGeometry& CMolecule::SavedGeometry()
{
    if (m_pSavedGeometry == nullptr)
        m_pSavedGeometry = std::make_unique<CGeometry>();
    return *m_pSavedGeometry;
}

void CMolecule::CopyFragment(CFragment& target) const
{
    m_geometry.CopyFragmentTo(target);
}

std::string CMolecule::GetIsotopeText() const
{
    return m_geometry.GetIsotopeText();
}

std::string CMolecule::GetElementCountText() const
{
    int counts[CGeometry::kCountedElements];
    m_geometry.CountElements(counts, 0);
    std::string text;
    // Starts at 1, so index 0 is left out. Elements come by atomic number, each followed by a
    // space: methane gives "H=4 C=1 ".
    for (int element = 1; element < CGeometry::kCountedElements; ++element)
        if (counts[element] > 0)
            text +=
                g_colorTable.ElementSymbol(element) + "=" + std::to_string(counts[element]) + " ";
    return text;
}

// ---- minimiser bridge ----

bool CMolecule::IsMinimizing() const
{
    // True for a run of any molecule, not just this one.
    return CMinLibrary::AnyActive();
}

void CMolecule::StopMinimizer()
{
    CMinLibrary::Instance().Cancel();
}

bool CMolecule::PrepareMinimization(const std::string& keywordLine)
{
    // A refusal's reason is the minimiser's failure, which the status line
    // shows in the minimise mode.
    CMsgStack messages;
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // All refusals that can be known beforehand are tested here, before the saved geometry or the
    // atoms are touched.
    if (!minimizer.CheckLibrary(messages) || minimizer.IsActive() || m_geometry.m_atoms.empty())
        return false;
    // The force field has no terms for an open valence: it would shape the
    // molecule as radicals.  Open valences are filled as the builder fills
    // them first; the undo copy keeps the molecule as it was.
    SavedGeometry().Assign(m_geometry);
    // The undo copy must be taken before this call, or Undo would bring back the added hydrogens
    // as well.
    const int added = m_geometry.FillValences(false);
    if (added > 0) {
        // New hydrogens shift the centroid, so the rotation centre is moved along without moving
        // the picture.
        UpdateView();
        m_geometry.ClearCaches();
    }
    // Passing `this` names the run's owner, the same pointer the destructor gives to ForgetOwner.
    if (!minimizer.Setup(m_geometry, keywordLine, messages, this)) {
        // Undo is called only when hydrogens were added; otherwise the structure still equals the
        // saved copy.
        if (added > 0)
            Undo();
        return false;
    }
    return true;
}

// ---- accessors by index ----

int CMolecule::NumberOfAtoms() const
{
    return static_cast<int>(m_geometry.m_atoms.size());
}

CCenter* CMolecule::GetAtom(int index) const
{
    if (index < 0 || index >= NumberOfAtoms())
        return nullptr;
    return m_geometry.m_atoms[static_cast<size_t>(index)].get();
}

int CMolecule::GetAtomicNumber(int index) const
{
    // Unlike GetAtom, this and the position and charge getters do not check the index; it must lie
    // in 0 to NumberOfAtoms() - 1.
    return m_geometry.m_atoms[static_cast<size_t>(index)]->m_element;
}

void CMolecule::GetAtomPosition(int index, double xyz[3]) const
{
    m_geometry.m_atoms[static_cast<size_t>(index)]->GetPosition(xyz);
}

double CMolecule::GetNaturalCharge(int index) const
{
    return m_geometry.m_atoms[static_cast<size_t>(index)]->Extras().m_naturalCharge;
}

double CMolecule::GetMullikenCharge(int index) const
{
    return m_geometry.m_atoms[static_cast<size_t>(index)]->Extras().m_mullikenCharge;
}

double CMolecule::GetElectrostaticCharge(int index) const
{
    return m_geometry.m_atoms[static_cast<size_t>(index)]->Extras().m_espCharge;
}

int CMolecule::NumberOfMetas() const
{
    return static_cast<int>(m_geometry.m_metas.size());
}

CMeta* CMolecule::GetMeta(int index) const
{
    // The index must lie in 0 to NumberOfMetas() - 1; no check is made.
    return m_geometry.m_metas[static_cast<size_t>(index)].get();
}

int CMolecule::NumberOfTransitions() const
{
    return static_cast<int>(m_geometry.m_transitions.size());
}

bool CMolecule::IsEmpty() const
{
    // Only atoms and metas count; a molecule holding nothing but other entities, such as points or
    // planes, is empty here.
    return m_geometry.m_atoms.empty() && m_geometry.m_metas.empty();
}
