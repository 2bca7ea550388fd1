// The 3-D view under the mouse: drags turn, move and zoom the scene, clicks
// pick through an OpenGL selection pass, middle drags select a rectangle.
#include "gui/view/GLWorkspace.h"

#include "core/model/Entity.h"
#include "core/model/HandleTable.h"
#include "core/molecule/Molecule.h"
#include "core/render/GL.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "gui/common/DocumentWindow.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "platform/Assert.h"
#include "util/MatrixMath.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

// A macro, so that __LINE__ gives the line of the check and not that of a shared helper.
#define QV_CHECK_GL() CheckGL("glWorkspace", __LINE__)

namespace {

constexpr double kClickSlop = 3.0; // pixels of movement a click may have
// A drag of 100 pixels turns by one radian.
constexpr double kRadiansPerPixel = 0.01;
constexpr double kZoomPerPixel = 0.001;
constexpr double kEyeOffsetPerPixel = 0.001;
// A click is tested against a square of this many pixels a side around the cursor, so thin lines
// need not be hit exactly.
constexpr int kPickRegion = 5;
// Classes a rectangle never selects: surfaces, slices, curves, plots and the
// class bits 0x80000 and 0x1000000 of the low class word.
constexpr uint32_t kRectangleExcluded = 0x1088818;
// What remains for selection records once Pick's header has taken the front of the buffer.
constexpr int kSelectionWords = kPickBufferWords - kPickHeaderWords;

enum class PickedKind
{
    Other,
    Slice,
    Plot,
    Curve
};

// What a drag should act on, taken from the entity picked last. The name is filled in only for a
// slice.
struct CPicked
{
    PickedKind m_kind = PickedKind::Other;
    std::string m_sliceName;
};

CPicked PickedOf(const CQuorDoc& document)
{
    CPicked picked;
    CMolecule* pFocus = document.GetFocus();
    CEntity* pEntity = pFocus != nullptr ? pFocus->LastPicked() : nullptr;
    if (pEntity == nullptr)
        return picked;
    // The whole class word is compared, so an entity of another class, like a missing one, leaves
    // Other and the drag moves the molecules.
    const uint64_t classWord = pEntity->GetClass();
    if (classWord == QV_SLICE) {
        picked.m_kind = PickedKind::Slice;
        picked.m_sliceName = pEntity->GetName();
    } else if (classWord == QV_PLOT) {
        picked.m_kind = PickedKind::Plot;
    } else if (classWord == QV_CURVE) {
        picked.m_kind = PickedKind::Curve;
    }
    return picked;
}

// Turns about the axis in the screen plane that is perpendicular to the drag, by an angle that
// grows with its length. For dx = 30 and dy = 40 the distance is 50, the axis (0.8, -0.6, 0) and
// the angle 0.5 radian. A drag of no length has no axis; mouseMoveEvent returns before that can
// reach here.
void FreeRotation(double dx, double dy, double m[16])
{
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (!(dist > 0.0))
        FailAssertion("glWorkspace", __LINE__, "dist > 0.0");
    const double axis[3] = {dy / dist, -dx / dist, 0.0};
    rotationMatrix4d(m, kRadiansPerPixel * dist, axis);
}

// Turns in the screen plane. Only vertical movement counts, so a purely horizontal drag gives a
// rotation by zero.
void ZRotation(double dy, double m[16])
{
    const double axis[3] = {0.0, 0.0, 1.0};
    rotationMatrix4d(m, kRadiansPerPixel * dy, axis);
}

bool IsViewMode(const CQuorDoc& document)
{
    return document.GetMode() == MODE_VIEW;
}

// The open document behind a selection handle, or null.
CQuorDoc* OpenDocumentOf(uint32_t handle)
{
    // The object found is only compared with the open documents and not used through this pointer,
    // so a handle that belongs to something else simply gives null.
    const void* pObject = GetHandleTable().Find(handle);
    int index = 0;
    while (CQuorDoc* pDocument = CQuorSession::GetNextDocument(index))
        if (pDocument == pObject)
            return pDocument;
    return nullptr;
}

// The same check as OpenDocumentOf, within one document: the handle counts only if its object is
// among the document's molecules.
CMolecule* MoleculeOf(const CQuorDoc& document, uint32_t handle)
{
    const void* pObject = GetHandleTable().Find(handle);
    for (int i = 0; i < document.MoleculeCount(); ++i)
        if (document.GetMolecule(i) == pObject)
            return document.GetMolecule(i);
    return nullptr;
}

// The selection records of a pass: count, depths, names.  The names of a
// drawn entity are 0, document, molecule, class low, class high, entity.
std::vector<CEntity*> EntitiesInRecords(const std::vector<uint32_t>& words, int hitCount,
                                        uint32_t moleculeHandle)
{
    // With six names a record at word 0 holds the count in word 0, two depths, and the names from
    // word 3: molecule in word 5, low class word in 6, entity in 8. The next record starts at word
    // 9. A negative hit count skips the loop and gives an empty list.
    std::vector<CEntity*> entities;
    size_t at = 0;
    for (int record = 0; record < hitCount && at < words.size(); ++record) {
        const size_t names = words[at];
        const size_t first = at + 3;
        // Advanced before any test, so that a skipped record still leads to the next one.
        at = first + names;
        // Records with fewer names do not describe an entity, and one that runs past the buffer is
        // incomplete.
        if (names < 6 || at > words.size())
            continue;
        // Only the given molecule's entities qualify, although the pass may also hit other
        // molecules lying in the rectangle.
        if ((words[first + 3] & kRectangleExcluded) != 0 || words[first + 2] != moleculeHandle)
            continue;
        if (CEntity* pEntity = CEntity::FromSelectionHandle(words[first + 5]))
            entities.push_back(pEntity);
    }
    return entities;
}

} // namespace

// Left and right pressed together count as the middle button and clear both single flags, so left,
// right and Shift give just the middle and Shift bits. Control appears only in the code, Meta only
// as a flag.
CMouseState DecodeMouseEvent(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    CMouseState state;
    const bool left = (buttons & Qt::LeftButton) != 0;
    const bool right = (buttons & Qt::RightButton) != 0;
    state.m_left = left && !right;
    state.m_right = right && !left;
    state.m_middle = (buttons & Qt::MiddleButton) != 0 || (left && right);
    state.m_alt = (modifiers & Qt::AltModifier) != 0;
    state.m_shift = (modifiers & Qt::ShiftModifier) != 0;
    state.m_meta = (modifiers & Qt::MetaModifier) != 0;
    const bool control = (modifiers & Qt::ControlModifier) != 0;
    state.m_code = (state.m_left ? kClickLeft : 0) | (state.m_right ? kClickRight : 0) |
                   (state.m_shift ? kClickShift : 0) | (control ? kClickControl : 0) |
                   (state.m_middle ? kClickMiddle : 0) | (state.m_alt ? kClickAlt : 0);
    return state;
}

void CGLWorkspace::mousePressEvent(QMouseEvent* pEvent)
{
    setFocus(Qt::MouseFocusReason);
    const CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    // With the auto-revert preference on, a left press ends minimising: the document returns to
    // adding if the build panel is visible, otherwise to viewing.
    if (state.m_left && pWindow != nullptr && pDocument != nullptr &&
        GetPreferences().m_autoRevert != 0 && pDocument->GetMode() == MODE_MINIMIZE) {
        const bool building = pWindow->IsBuildPanelVisible();
        pDocument->SetMode(building ? MODE_ADD : MODE_VIEW);
        pWindow->UpdateGL();
        pWindow->RefreshAnimateBar();
        pWindow->UpdateMenus();
    }
    if (state.m_left || state.m_right || state.m_middle) {
        // Starts a drag. mouseMoveEvent moves things only while m_idle is false, and
        // mouseReleaseEvent uses m_dragLength to tell a click from a drag.
        m_idle = false;
        m_dragLength = 0.0;
        m_lastMouse = pEvent->position().toPoint();
        // Both corners are the same point, so left equals right and the release selects no
        // rectangle unless a middle drag widens the band.
        m_rubberBand = QRect(m_lastMouse, m_lastMouse);
    }
    QOpenGLWidget::mousePressEvent(pEvent);
}

void CGLWorkspace::mouseMoveEvent(QMouseEvent* pEvent)
{
    const QPoint position = pEvent->position().toPoint();
    // An x of -1 means no position is known yet; the first event only supplies one, since a
    // difference from it would be a jump.
    if (m_lastMouse.x() == -1) {
        m_lastMouse = position;
        return;
    }
    const double dx = position.x() - m_lastMouse.x();
    // Widget rows grow downwards; the subtraction is reversed so that moving up is positive.
    const double dy = m_lastMouse.y() - position.y();
    if (dx == 0.0 && dy == 0.0)
        return;
    // This is the length of the path, not the distance from the press: two pixels right and two
    // back make 4, which is no longer a click.
    m_dragLength += std::sqrt(dx * dx + dy * dy);
    m_lastMouse = position;
    // Tested after the position is stored, so a drag never starts with movement made while no drag
    // was under way.
    if (m_idle)
        return;
    m_moving = true;
    QV_CHECK_GL();
    CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    // Control turns any drag into a right drag, which translates or, with Shift, scales.
    // MoveWithButtons tests right before middle, so this also overrides a middle drag.
    if ((pEvent->modifiers() & Qt::ControlModifier) != 0) {
        state.m_left = false;
        state.m_right = true;
    }
    MoveWithButtons(state, dx, dy);
    if (state.m_left || state.m_right || state.m_middle)
        update();
    QV_CHECK_GL();
}

// Scene units per widget pixel, chosen so that the shorter side spans 14 units. A 700 by 1000 view
// and a 1400 by 700 view both give 14 / 700 = 0.02.
double CGLWorkspace::PixelUnits() const
{
    const QRect widgetRect = rect();
    if (widgetRect.width() <= 0)
        FailAssertion("glWorkspace", __LINE__, "wRect.width() > 0");
    if (widgetRect.height() <= 0)
        FailAssertion("glWorkspace", __LINE__, "wRect.height() > 0");
    const double w = widgetRect.width();
    const double h = widgetRect.height();
    return h / w >= 1.0 ? 14.0 / w : 14.0 / h;
}

void CGLWorkspace::RefreshAnimateBar() const
{
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow())
        pWindow->RefreshAnimateBar();
}

// Chooses the action from buttons, modifiers, mode and last pick; the first matching branch wins,
// and combinations without a branch do nothing. Without Meta a drag acts on the picked slice or
// plot, or else on the molecules. With Meta it acts on the whole scene in view mode, and otherwise
// on the focus molecule or its selected bond.
void CGLWorkspace::MoveWithButtons(const CMouseState& state, double dx, double dy)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    if (pDocument == nullptr)
        return;
    CQuorDoc& document = *pDocument;
    const CPicked picked = PickedOf(document);
    const bool slice = picked.m_kind == PickedKind::Slice;
    const bool plot = picked.m_kind == PickedKind::Plot || picked.m_kind == PickedKind::Curve;
    const bool viewMode = IsViewMode(document);
    const bool alt = state.m_alt, shift = state.m_shift, meta = state.m_meta;
    // The zoom factor for this step: 50 pixels up give 1.05, 50 down give 0.95.
    const double f = 1.0 + kZoomPerPixel * dy;
    double m[16];

    if (state.m_left && alt && !shift && !meta) {
        document.TwistSelectedBond(dy);
        RefreshAnimateBar();
    } else if (state.m_right && alt && !shift && !meta) {
        document.StretchSelectedBond(dy * PixelUnits());
        RefreshAnimateBar();
    } else if (state.m_left && !alt) {
        if (shift)
            ZRotation(dy, m);
        else
            FreeRotation(dx, dy, m);
        if (!meta) {
            if (slice)
                document.RotateSlice(picked.m_sliceName, m);
            else if (plot)
                document.RotatePlot(m);
            else
                document.RotateMolecules(m);
        } else if (viewMode) {
            RotateAll(m);
        } else if (shift && document.GetFocus() != nullptr &&
                   document.GetFocus()->HasSelectedBond()) {
            document.TwistSelectedBond(dy);
            RefreshAnimateBar();
        } else {
            document.RotateFocus(m);
            RefreshAnimateBar();
        }
    } else if (state.m_right && !alt && !shift) {
        const double k = PixelUnits();
        // Dividing by the view scale keeps molecules under the cursor at any zoom. With k = 0.02
        // and a scale of 2, ten pixels become 0.1 unit.
        const double tx = dx * k / m_viewScale, ty = dy * k / m_viewScale;
        if (!meta) {
            if (slice)
                document.TranslateSlice(picked.m_sliceName, tx, ty);
            else if (plot) // plots move in scene units, whatever the zoom
                document.TranslatePlot(dx * k, dy * k);
            else
                document.TranslateMolecules(tx, ty);
        } else if (viewMode) {
            TranslateAll(tx, ty);
        } else {
            document.TranslateFocus(tx, ty);
            RefreshAnimateBar();
        }
    } else if (state.m_right && !alt && shift) {
        if (!meta) {
            if (slice) {
                document.ScaleSlice(picked.m_sliceName, f);
            } else if (plot) {
                document.ScalePlot(f);
            } else {
                Scale(f);
                // Outside view mode the document is told the factor as well, just as in
                // wheelEvent.
                if (!viewMode)
                    document.ScaleMolecules(f);
            }
        } else if (viewMode) {
            Scale(f);
        } else if (document.GetFocus() != nullptr && document.GetFocus()->HasSelectedBond()) {
            if (picked.m_kind != PickedKind::Curve)
                document.StretchSelectedBond(dy * PixelUnits());
            RefreshAnimateBar();
        } else {
            Scale(f);
            document.ScaleMolecules(f);
        }
    } else if (state.m_right && alt && shift && !meta) {
        if (picked.m_kind == PickedKind::Curve)
            document.ScaleCurve(f);
    } else if (state.m_middle && alt && !shift && !meta) {
        CPreferences& preferences = GetPreferences();
        // The eye offset changes only while stereo is on and stops at zero: from 0.02, a move of
        // 30 pixels down would give -0.01 and is held at 0.
        if (preferences.m_stereo != 0)
            preferences.m_eyeOffset =
                std::max(0.0, preferences.m_eyeOffset + kEyeOffsetPerPixel * dy);
    } else if (state.m_middle && !alt && !shift && !meta) {
        // Only the right and bottom edges follow the mouse; the press point stays fixed, so the
        // band may be inverted until the release normalises it. The inner max keeps the clamp's
        // upper bound from falling below 0 in a view without area, where right() is -1 and
        // std::clamp would be undefined.
        m_rubberBand.setRight(std::clamp(m_lastMouse.x(), 0, std::max(0, rect().right())));
        m_rubberBand.setBottom(std::clamp(m_lastMouse.y(), 0, std::max(0, rect().bottom())));
    }
}

// Ends the drag when the last button comes up, then picks at a point after a click or selects
// inside the band after a middle drag.
void CGLWorkspace::mouseReleaseEvent(QMouseEvent* pEvent)
{
    const CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    // Qt leaves the released button out of buttons(), so at the final release the code carries
    // modifier and key bits but no button bit.
    uint32_t code = state.m_code;
    if (state.m_alt)
        code |= kClickForceAdd;
    if (CDocumentWindow* pWindow = CQuorSession::MainWindow()) {
        if (pWindow->m_insertKeyDown)
            code |= kClickForceAdd;
        if (pWindow->m_deleteKeyDown)
            code |= kClickDelete;
    }
    // Letting go of one button while another is held does not end the drag.
    if (pEvent->buttons() == Qt::NoButton) {
        m_idle = true;
        m_moving = false;
        // A double click has already picked in its own event; the release that follows must not
        // pick again.
        if (!m_doubleClick) {
            if (m_dragLength < kClickSlop)
                Pick(code, pEvent->position().toPoint(), false);
            m_rubberBand = m_rubberBand.normalized();
            // A band without width selects nothing. The band is not cleared here, so
            // GetTrimmedImage can still crop a later capture to it; the next press resets it.
            if (m_rubberBand.left() < m_rubberBand.right())
                PickRectangle();
            if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
                pDocument->UpdateMainWindow();
                pDocument->UpdateViews(false);
            }
            update();
        }
    }
    m_doubleClick = false;
    QOpenGLWidget::mouseReleaseEvent(pEvent);
}

void CGLWorkspace::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    const CMouseState state = DecodeMouseEvent(pEvent->buttons(), pEvent->modifiers());
    // Qt sends this event in place of a second press, so m_dragLength still counts from the first
    // press, and movement between the two clicks can disqualify the double click.
    if (state.m_left && m_dragLength < kClickSlop) {
        m_doubleClick = true;
        Pick(state.m_code, pEvent->position().toPoint(), true);
    }
    QOpenGLWidget::mouseDoubleClickEvent(pEvent);
}

void CGLWorkspace::wheelEvent(QWheelEvent* pEvent)
{
    if (CQuorDoc* pDocument = CQuorSession::CurrentDocument()) {
        // An ordinary wheel reports 120 per notch, which gives a factor of 1.12.
        const double f = 1.0 + kZoomPerPixel * pEvent->angleDelta().y();
        Scale(f);
        if (!IsViewMode(*pDocument))
            pDocument->ScaleMolecules(f);
        update();
    }
    QOpenGLWidget::wheelEvent(pEvent);
}

// Draws the scene in GL selection mode around the centre (x, y) and returns the number of hit
// records written to pWords, or a negative number if they did not fit. The caller must have made
// the GL context current.
int CGLWorkspace::SelectPass(int x, int y, int w, int h, uint32_t* pWords, int wordCount)
{
    QV_CHECK_GL();
    // The buffer has to be set before selection mode is entered; GL refuses it afterwards.
    glSelectBuffer(wordCount, pWords);
    if (glGetError() == GL_INVALID_OPERATION)
        FailAssertion("glWorkspace", __LINE__, "glGetError() != GL_INVALID_OPERATION");
    glRenderMode(GL_SELECT);
    QV_CHECK_GL();
    // The name stack can be reset only in selection mode; GL ignores the call in render mode.
    glInitNames();
    SetViewport(-1, -1, 0, 0);
    Render(true, false, x, y, w, h);
    // Leaving selection mode is what delivers the hit count, and it also returns GL to normal
    // drawing.
    const int hitCount = glRenderMode(GL_RENDER);
    QV_CHECK_GL();
    return hitCount;
}

// Finds what lies under the cursor. A hit in another document or molecule only moves the focus
// there and returns 0; a hit within the focus molecule, or none at all, goes on to the document's
// own pick.
uint64_t CGLWorkspace::Pick(uint32_t code, QPoint position, bool doubleClick)
{
    CDocumentWindow* pWindow = CQuorSession::MainWindow();
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocusBefore = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    makeCurrent();
    m_pickBuffer.fill(0);
    // The header in front of the selection records tells the document where the click was, how
    // large the view is, and which buttons and keys were involved.
    m_pickBuffer[0] = static_cast<uint32_t>(position.x());
    m_pickBuffer[1] = static_cast<uint32_t>(position.y());
    m_pickBuffer[2] = static_cast<uint32_t>(width());
    m_pickBuffer[3] = static_cast<uint32_t>(height());
    m_pickBuffer[4] = code;
    m_hitCount = SelectPass(position.x(), position.y(), kPickRegion, kPickRegion,
                            m_pickBuffer.data() + kPickHeaderWords, kSelectionWords);
    HitRecord hit{};
    if (FindNearestHit(m_pickBuffer, m_hitCount, 0xFFFFFFFFu, 0xFFFFFFFFu, hit) >= 0) {
        CQuorDoc* pHitDocument = OpenDocumentOf(hit[6]);
        if (pHitDocument != nullptr && pHitDocument != pDocument) {
            // 0 means the switch succeeded; only then does the rest of the method work on the
            // other document.
            if (CQuorSession::MakeCurrent(pHitDocument) == 0) {
                pDocument = pHitDocument;
                pDocument->SetFocusMolecule(MoleculeOf(*pDocument, hit[7]), true);
            }
        } else if (pHitDocument != nullptr) {
            CMolecule* pHitMolecule = MoleculeOf(*pDocument, hit[7]);
            if (pHitMolecule != nullptr && pHitMolecule != pFocusBefore)
                pDocument->SetFocusMolecule(pHitMolecule, true);
        }
    }
    // A changed focus ends the click here, so the click that activates a molecule does not also
    // pick something in it.
    if (pDocument == nullptr || pDocument->GetFocus() != pFocusBefore)
        return 0;
    const uint64_t result = doubleClick ? pDocument->DoubleClickPick(m_pickBuffer, m_hitCount)
                                        : pDocument->Pick(m_pickBuffer, m_hitCount);
    if (result != 0) {
        update();
        pDocument->UpdateMainWindow();
        if (pWindow != nullptr)
            pWindow->UpdateMenus();
    }
    return result;
}

// Replaces the focus molecule's picks with the entities inside the rubber band. The band must
// already be normalised, as mouseReleaseEvent does.
void CGLWorkspace::PickRectangle()
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pFocus = pDocument != nullptr ? pDocument->GetFocus() : nullptr;
    if (pFocus == nullptr)
        return;
    const QRect band = m_rubberBand;
    const int cx = (band.left() + band.right()) / 2;
    const int cy = (band.top() + band.bottom()) / 2;
    makeCurrent();
    // A full selection buffer reports a negative count and keeps nothing
    // usable: the pass runs again with room for twice as many words.
    std::vector<uint32_t> words(kSelectionWords);
    int hitCount = -1;
    for (;;) {
        // QRect edges are inclusive: a band from 10 to 20 has its centre at 15 and a width of 11.
        hitCount =
            SelectPass(cx, cy, band.right() - band.left() + 1, band.bottom() - band.top() + 1,
                       words.data(), static_cast<int>(words.size()));
        // The limit on the buffer size ends the retries. The count is then still negative, and the
        // molecule receives an empty selection.
        if (hitCount >= 0 || words.size() >= (size_t{1} << 28))
            break;
        words.assign(words.size() * 2, 0);
    }
    pFocus->SetPicks(EntitiesInRecords(words, hitCount, GetHandleTable().Acquire(pFocus)));
}

// Turns each open document, either about its own centroid or about the centroid of the whole
// scene. The matrix must have 1 in its last element.
void CGLWorkspace::RotateAll(const double m[16])
{
    if (m[15] != 1.0)
        FailAssertion("glWorkspace", __LINE__, "matrix[15] == 1.0");
    // Any Centering value other than 1 turns the scene about one centre.
    const bool ownCentres = GetPreferences().m_centering == 1;
    double sceneCentre[3] = {0, 0, 0};
    if (!ownCentres)
        GetSceneCentroid(sceneCentre[0], sceneCentre[1], sceneCentre[2]);
    int index = 0;
    while (CQuorDoc* pDocument = CQuorSession::GetNextDocument(index)) {
        // A fresh copy for each document, because GetCentroid overwrites it.
        double centre[3] = {sceneCentre[0], sceneCentre[1], sceneCentre[2]};
        if (ownCentres)
            pDocument->GetCentroid(centre);
        pDocument->RotateAbout(m, centre);
    }
}

void CGLWorkspace::TranslateAll(double dx, double dy)
{
    int index = 0;
    while (CQuorDoc* pDocument = CQuorSession::GetNextDocument(index))
        pDocument->TranslateAll(dx, dy);
}

void CGLWorkspace::Scale(double factor)
{
    // The view scale is a running product, so a single NaN would spoil it for good.
    if (std::isnan(factor))
        FailAssertion("glWorkspace", __LINE__, "!isnan(scale)");
    m_viewScale *= factor;
}
