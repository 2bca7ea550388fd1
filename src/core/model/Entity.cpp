/*
 * Implements the behaviour shared by the nodes of a model graph: links to parents and children,
 * positions derived from parents, option bits, and the card fields that store these. An entity
 * with parents reports the mean of their positions, worked out afresh on each call up the graph,
 * so its own m_position counts only while it has none. AddChild writes both ends of a link, while
 * RemoveChild and RemoveParent change one end each. Delete detaches an entity from its parents and
 * then cascades through its children. On reading, links are rebuilt from class and serial
 * references through a resolver the caller supplies.
 */
#include "core/model/Entity.h"

#include "core/model/EntityArena.h"
#include "core/model/HandleTable.h"
#include "core/records/Card.h"
#include "core/render/DrawPrimitives.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/Entity";

// Takes out one occurrence and keeps the order of the rest, which FirstParent to FourthParent
// depend on. An entity that is not listed is no error: Delete empties a child list before its
// children try to leave it.
void RemoveFirst(CRelationList& list, const CEntity* pEntity)
{
    auto it = std::find(list.begin(), list.end(), pEntity);
    if (it != list.end())
        list.erase(it);
}

// The mean of one coordinate over the parents, each through its own
// (virtual) getter; `own` without parents.
double MeanOverParents(const CRelationList& parents, double (CEntity::*get)() const, double own)
{
    if (parents.empty())
        return own;
    double sum = 0.0;
    for (const CEntity* pParent : parents)
        sum += (pParent->*get)();
    return sum / static_cast<double>(parents.size());
}

} // namespace

CEntity::CEntity(std::string name, int32_t pick)
    : CEntity(std::move(name), pick, CEntityRelations::kSlots, 0)
{}

CEntity::CEntity(std::string&& name, int32_t pick, size_t parentRoom, size_t /*childRoom*/)
    : CEntityRelations(parentRoom), m_pick(pick)
{
    // Many bonds of a read are unnamed: their name stays as it was made.
    if (!name.empty())
        m_name = std::move(name);
}

// Arena objects are only 8-byte aligned (CEntityArena::Allocate): no entity
// class may hold a member aligned beyond that.
static_assert(alignof(CEntity) <= 8);

void* CEntity::operator new(std::size_t size)
{
    return operator new(size, nullptr);
}

// Without an arena of its own an entity goes to the read's arena when a
// read has opened one on this thread, else to the heap.
void* CEntity::operator new(std::size_t size, CEntityArena* pArena)
{
    return pArena != nullptr ? pArena->Allocate(size) : CEntityArena::AllocateInScope(size);
}

void CEntity::operator delete(void* pObject) noexcept
{
    // Delete is not told where the object came from, so Free has to accept arena and heap objects
    // alike.
    CEntityArena::Free(pObject);
}

// The language calls this form only when a constructor throws after the arena form of new; an
// ordinary delete uses the one above.
void CEntity::operator delete(void* pObject, CEntityArena* /*pArena*/) noexcept
{
    CEntityArena::Free(pObject);
}

CEntity::~CEntity()
{
    // The table knows the entity by its address, so an entry left behind would lead from the
    // handle to a destroyed object.
    if (m_handleMark.held)
        GetHandleTable().Release(this);
    m_class = 0;
}

uint32_t CEntity::SelectionHandle() const
{
    // Tells the destructor that there is a handle to release; entities never asked for one skip
    // the table.
    m_handleMark.held = true;
    return GetHandleTable().Acquire(this);
}

CEntity* CEntity::FromSelectionHandle(uint32_t handle)
{
    // Only CEntity pointers are entered under an entity's handle.
    return static_cast<CEntity*>(const_cast<void*>(GetHandleTable().Find(handle)));
}

void CEntity::PushClassNames() const
{
    // The 64-bit class word goes on the name stack as two 32-bit names, low half first:
    // 0x0000000200000001 pushes 1, then 2. PopClassNames must follow to take both off again.
    PushName(static_cast<uint32_t>(m_class));
    PushName(static_cast<uint32_t>(m_class >> 32));
}

void CEntity::PopClassNames() const
{
    PopName();
    PopName();
}

void CEntity::AddChild(CEntity* pChild)
{
    if (!pChild)
        FailAssertion(kAssertSource, __LINE__, "pChild");
    // There is no check for duplicates: a child added twice is listed twice at both ends, and such
    // a parent weighs double in the mean position.
    m_children.push_back(pChild);
    pChild->m_parents.push_back(this);
}

void CEntity::RemoveChild(CEntity* pChild)
{
    // The child still lists this entity as a parent; the caller has to settle that end, as Delete
    // does by clearing m_parents.
    RemoveFirst(m_children, pChild);
}

void CEntity::RemoveParent(CEntity* pParent)
{
    RemoveFirst(m_parents, pParent);
}

// Redirects links that still point at originals to their copies, in place, so order and duplicates
// survive. Every linked entity must have its m_pCopy set before this runs.
void CEntity::RemapLinks()
{
    for (CEntity*& pParent : m_parents) {
        if (!pParent->m_pCopy)
            FailAssertion(kAssertSource, __LINE__, "pParent->m_pCopy");
        pParent = pParent->m_pCopy;
    }
    for (CEntity*& pChild : m_children) {
        if (!pChild->m_pCopy)
            FailAssertion(kAssertSource, __LINE__, "pChild->m_pCopy");
        pChild = pChild->m_pCopy;
    }
}

void CEntity::Draw(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    // Every drawable class overrides it.
    FailAssertion(kAssertSource, __LINE__, "false");
}

void CEntity::Delete(CreatedEntities& created)
{
    // Set before anything else so that a cascade meeting this entity again by another path passes
    // over it. Nothing is freed here, and an override must not free the object either, since the
    // parent's loop still reads the child after its Delete returns.
    m_deleting = true;
    // RemoveChild changes only the parent's list, so m_parents can be walked safely. A parent
    // listed twice is visited twice, and each visit removes one entry.
    for (CEntity* pParent : m_parents)
        pParent->RemoveChild(this);
    m_parents.clear();

    // Each child detaches itself from this entity while it is deleted.  The
    // list is copied aside and emptied first so that a long child list is not
    // shifted once per child; a child already deleted by the cascade (or
    // listed twice) is skipped, and children registered meanwhile are deleted
    // in a next round.
    while (!m_children.empty()) {
        const std::vector<CEntity*> children = m_children.ToVector();
        m_children.clear();
        for (CEntity* pChild : children) {
            if (pChild->m_deleting)
                continue;
            pChild->Delete(created);
            // A deleted child must have detached itself.
            if (pChild->IsChildOf(this))
                FailAssertion(kAssertSource, __LINE__, "numberOfChildren > NumberOfChildren()");
        }
    }
}

double CEntity::GetX() const
{
    return MeanOverParents(m_parents, &CEntity::GetX, m_position[0]);
}

double CEntity::GetY() const
{
    return MeanOverParents(m_parents, &CEntity::GetY, m_position[1]);
}

double CEntity::GetZ() const
{
    return MeanOverParents(m_parents, &CEntity::GetZ, m_position[2]);
}

void CEntity::GetPosition(double out[3]) const
{
    if (m_parents.empty()) {
        std::copy(m_position, m_position + 3, out);
        return;
    }
    // One walk through the parents serves all three coordinates. Parents at (0, 0, 0) and (2, 4,
    // 0) give (1, 2, 0).
    double sum[3] = {0.0, 0.0, 0.0};
    for (const CEntity* pParent : m_parents) {
        double p[3];
        pParent->GetPosition(p);
        addVector3d(sum, p, sum);
    }
    scaleVector3d(1.0 / static_cast<double>(m_parents.size()), sum, out);
}

void CEntity::SetX(double x)
{
    if (std::isnan(x))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(x)");
    // Stored even when the entity has parents, but GetX then goes on returning their mean.
    m_position[0] = x;
}

void CEntity::SetY(double y)
{
    if (std::isnan(y))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(y)");
    m_position[1] = y;
}

void CEntity::SetZ(double z)
{
    if (std::isnan(z))
        FailAssertion(kAssertSource, __LINE__, "!_isnan(z)");
    m_position[2] = z;
}

void CEntity::SetPosition(const double in[3])
{
    std::copy(in, in + 3, m_position);
}

int CEntity::GetSegment() const
{
    // An entity without parents has no segment here, so any other number must start from an
    // ancestor's override. Parents in segments 2 and 2 give 2; 2 and 3 give -1.
    if (m_parents.empty())
        return -1;
    const int segment = m_parents.front()->GetSegment();
    for (const CEntity* pParent : m_parents)
        if (pParent->GetSegment() != segment)
            return -1;
    return segment;
}

int CEntity::GetPerpendicular(const double in[3], double out[3]) const
{
    std::copy(in, in + 3, out);
    return 0;
}

std::string CEntity::GetName() const
{
    return m_name;
}

std::string CEntity::GetNamePrefix() const
{
    return std::string();
}

bool CEntity::SetModel(uint64_t model)
{
    if ((model & SET_MODELMASK) != model)
        FailAssertion(kAssertSource, __LINE__, "(model & SET_MODELMASK) == model");
    const uint64_t old = m_model;
    // Replaces only the bits under SET_MODELMASK and keeps the others. With a mask of 0x0F, for
    // example, an old word of 0x32 and a model of 0x05 give 0x35, and the result is true.
    m_model = (old & ~SET_MODELMASK) | (model & SET_MODELMASK);
    return m_model != old;
}

CEntity* CEntity::FirstParent() const
{
    if (m_parents.empty())
        FailAssertion(kAssertSource, __LINE__, "m_parents.size() > 0");
    return m_parents[0];
}

CEntity* CEntity::SecondParent() const
{
    if (m_parents.size() <= 1)
        FailAssertion(kAssertSource, __LINE__, "m_parents.size() > 1");
    return m_parents[1];
}

CEntity* CEntity::ThirdParent() const
{
    if (m_parents.size() <= 2)
        FailAssertion(kAssertSource, __LINE__, "m_parents.size() > 2");
    return m_parents[2];
}

CEntity* CEntity::FourthParent() const
{
    if (m_parents.size() <= 3)
        FailAssertion(kAssertSource, __LINE__, "m_parents.size() > 3");
    return m_parents[3];
}

bool CEntity::HasChild(const CEntity* pEntity) const
{
    return std::find(m_children.begin(), m_children.end(), pEntity) != m_children.end();
}

bool CEntity::IsChildOf(const CEntity* pEntity) const
{
    return std::find(m_parents.begin(), m_parents.end(), pEntity) != m_parents.end();
}

CEntity* CEntity::FindChildOfClass(uint32_t lowMask, uint32_t highMask) const
{
    const uint64_t mask = MakeClassWord(lowMask, highMask);
    for (CEntity* pChild : m_children)
        if (pChild->MatchesMask(mask))
            return pChild;
    return nullptr;
}

bool CEntity::AddModelBits(uint32_t low, uint32_t high)
{
    const uint64_t bits = MakeClassWord(low, high);
    // True when at least one of the bits was missing, that is, when the word changes: adding 0x3
    // to 0x1 reports true, adding it again false.
    const bool newlySet = (m_model & bits) != bits;
    m_model |= bits;
    return newlySet;
}

bool CEntity::ClearModelBits(uint32_t low, uint32_t high)
{
    const uint64_t bits = MakeClassWord(low, high);
    const bool wasSet = (m_model & bits) != 0;
    m_model &= ~bits;
    return wasSet;
}

uint64_t CEntity::ToggleModelBits(uint32_t low, uint32_t high)
{
    m_model ^= MakeClassWord(low, high);
    return m_model;
}

uint64_t CEntity::EffectiveModel(uint64_t displayWord) const
{
    // The entity's own bits under the mask replace those of the display word as a group and are
    // not merged with them. Bits outside the mask come from the display word alone.
    const uint64_t own = m_model & SET_MODELMASK;
    if (own == 0)
        return displayWord;
    return own | (displayWord & ~SET_MODELMASK);
}

bool CEntity::SetColor(uint32_t color)
{
    const bool changed = m_color != color;
    m_color = color;
    return changed;
}

void CEntity::FixedAxisPerpendicular(const double v[3], double out[3])
{
    static const double kAxes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (const double* axis : kAxes) {
        // The cross product vanishes when v lies along the axis, and the next axis is tried. For v
        // = (1, 0, 0) the x axis fails and the y axis gives (0, 0, 1).
        crossProduct3d(v, axis, out);
        if (normalizeVector3d(out))
            return;
    }
    // No fixed axis is usable for a zero vector.
    FailAssertion(kAssertSource, __LINE__, "false");
}

int CEntity::AxisPerpendicular(const double v[3], const double a[3], const double b[3],
                               double out[3])
{
    double u[3];
    subtractVector3d(b, a, u);
    normalizeVector3d(u);
    // This is the cosine of the angle between v and the axis from a to b only if v has unit
    // length, which the caller must ensure.
    const double c = dotProduct3d(v, u);
    // Within about 11.5 degrees of the axis too little of v is left after the projection to give a
    // steady direction. The result is then perpendicular to v, not to the axis, and the return
    // value 1 says so.
    if (c >= 0.98 || c <= -0.98) {
        FixedAxisPerpendicular(v, out);
        return 1;
    }
    double cu[3];
    // Removes the part of v along the axis. For v = (1, 0, 0) and u = (0.6, 0.8, 0), c is 0.6, the
    // remainder is (0.64, -0.48, 0) and out becomes (0.8, -0.6, 0).
    scaleVector3d(c, u, cu);
    subtractVector3d(v, cu, out);
    normalizeVector3d(out);
    return 0;
}

// Needs at least three parents, not all in one line. The normal points to the side from which
// first, second, third run counterclockwise: (1, 0, 0), (0, 0, 0), (0, 1, 0) give (0, 0, -1).
void CEntity::FirstParentsNormal(double out[3]) const
{
    double p[3][3];
    for (int i = 0; i < 3; ++i)
        m_parents[i]->GetPosition(p[i]);
    double u[3];
    double v[3];
    subtractVector3d(p[1], p[0], u);
    subtractVector3d(p[1], p[2], v);
    normalizeVector3d(u);
    normalizeVector3d(v);
    crossProduct3d(u, v, out);
    normalizeVector3d(out);
    negateVector3d(out);
}

void CEntity::PutParentRefs(CCard& card) const
{
    // The count precedes the references, as JoinResolvedParents expects, and the list order is the
    // order in which the parents are joined again.
    card.PutShort(static_cast<int16_t>(m_parents.size()));
    for (const CEntity* pParent : m_parents)
        PutRef(card, pParent);
}

void CEntity::PutRef(CCard& card, const CEntity* pEntity)
{
    if (pEntity)
        card.PutEntityRef(pEntity->GetClass(), pEntity->m_serial);
    else
        card.PutEntityRef(nullptr);
}

void CEntity::GetParentRefs(CCard& card, const EntityResolver& resolve)
{
    JoinResolvedParents(card, [&resolve](uint8_t code, int32_t serial) -> CEntity* {
        CEntity* pParent = resolve(code, serial);
        // A parent of any other class is turned into null, which JoinResolvedParents skips.
        const bool atomOrPoint =
            pParent && (pParent->IsClass(QV_ATOM) || pParent->IsClass(QV_POINT));
        return atomOrPoint ? pParent : nullptr;
    });
}

void CEntity::JoinResolvedParents(CCard& card, const EntityResolver& resolve)
{
    int16_t parentCount = 0;
    card.GetShort(parentCount);
    for (int i = 0; i < parentCount; ++i) {
        uint8_t code = 0;
        int32_t serial = 0;
        if (!card.GetEntityRef(code, serial))
            break;
        // Parents must already be resolvable at this point. One that is not is left out and the
        // later ones move up a place, so the parent count can end below the number on the card.
        if (CEntity* pParent = resolve(code, serial))
            pParent->AddChild(this);
    }
}

void CEntity::GetNameField(CCard& card)
{
    std::string name;
    card.GetString(name);
    m_name = std::move(name);
}

void CEntity::PutColorAndModel(CCard& card) const
{
    // The pair is left out only when both values are zero; a single nonzero value writes both.
    if (m_color == 0 && m_model == 0)
        return;
    card.PutUInt(m_color);
    card.PutInt64(m_model);
}

void CEntity::GetColorAndModel(CCard& card)
{
    uint32_t color = 0;
    uint64_t model = 0;
    card.GetUInt(color);
    card.GetInt64(model);
    m_color = color;
    // Replaces the whole word, including the bits outside SET_MODELMASK that SetModel would keep.
    m_model = model;
}
