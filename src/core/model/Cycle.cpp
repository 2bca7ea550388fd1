#include "core/model/Cycle.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr const char* kAssertSource = "VUZovu/Cycle";
constexpr uint32_t kCycleRecord = 0xBD000320;
constexpr uint8_t kBondRefCode = 33;
// Rings up to this many bonds keep their placement flags on the stack.
constexpr size_t kStackRingBonds = 32;

CCenter* AtomOf(const CEntity* pBond, size_t i)
{
    if (!pBond || i >= pBond->NumberOfParents())
        return nullptr;
    CEntity* pAtom = pBond->Parents()[i];
    return pAtom->IsClass(QV_ATOM) ? static_cast<CCenter*>(pAtom) : nullptr;
}

// Places `pAtom` at out[index]; false when another atom is already there
// (the bonds then branch or run on as a chain instead of closing a ring).
bool Place(std::vector<CCenter*>& out, size_t index, CCenter* pAtom)
{
    if (out[index] && out[index] != pAtom)
        return false;
    out[index] = pAtom;
    return true;
}

// The selection names of a ring: rings are picked under the class QV_RING.
class CRingNames
{
public:
    explicit CRingNames(const CCycle& ring)
    {
        PushName(static_cast<uint32_t>(QV_RING));
        PushName(0);
        PushName(ring.SelectionHandle());
    }
    ~CRingNames()
    {
        PopName();
        PopName();
        PopName();
    }
    CRingNames(const CRingNames&) = delete;
    CRingNames& operator=(const CRingNames&) = delete;
};

void Position(const CEntity* pEntity, double out[3])
{
    pEntity->GetPosition(out);
}

} // namespace

CCycle::CCycle(std::string name, int32_t pick) : CMeta(std::move(name), pick)
{
    m_class = QV_CYCLE;
}

void CCycle::Draw(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (m_parents.size() < 3 || (EffectiveModel(displayWord) & kModelHidden) != 0)
        return;
    std::vector<CCenter*> atoms;
    // Bonds that form no single cycle have no polygon to draw.
    if (!GetOrderedAtoms(atoms) || atoms.size() < 3)
        return;
    COpenGLContext* pContext = g_pCurrentGLContext;
    CRingNames names(*this);
    std::vector<double> corners(3 * atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i)
        Position(atoms[i], &corners[3 * i]);
    double u[3], v[3], normal[3], centre[3];
    subtractVector3d(&corners[3], &corners[6], u);
    subtractVector3d(&corners[3], &corners[0], v);
    normalizeVector3d(u);
    normalizeVector3d(v);
    crossProduct3d(u, v, normal);
    normalizeVector3d(normal);
    GetCenter(centre);
    if (m_pick)
        DrawPickedPolygon(pContext, corners.data(), atoms.size(), normal, centre);
    const uint32_t color =
        m_color != 0 ? m_color : g_colorTable.m_entries[CColorTable::kCycle].m_color;
    SetMaterial(color, nullptr);
    for (size_t i = 0; i < corners.size(); ++i)
        corners[i] = centre[i % 3] + 0.7 * (corners[i] - centre[i % 3]);
    DrawPolygon(corners.data(), atoms.size(), normal);
}

void CCycle::DrawOverlay(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    if (m_parents.size() <= 1 || !IsAromatic())
        return;
    std::vector<CLink*> links;
    GetLinks(links);
    OrderLinks(links);
    if (links.size() < 2)
        return;
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    if (m_pick)
        glColor3ub(160, 160, 0);
    else
        glColor3ub(68, 68, 68);
    double centre[3], first[3], second[3];
    GetCenter(centre);
    Position(links[0], first);
    Position(links[1], second);
    {
        CRingNames names(*this);
        double u[3], w[3], z[3], y[3];
        subtractVector3d(first, centre, u);
        subtractVector3d(second, centre, w);
        const double r = vectorLength3d(u);
        normalizeVector3d(u);
        normalizeVector3d(w);
        crossProduct3d(u, w, z);
        normalizeVector3d(z);
        crossProduct3d(z, u, y);
        const double frame[16] = {u[0], u[1], u[2], 0, y[0], y[1], y[2], 0,
                                  z[0], z[1], z[2], 0, 0,    0,    0,    1};
        CGlMatrixScope scope;
        glTranslated(centre[0], centre[1], centre[2]);
        glMultMatrixd(frame);
        DrawCircle(g_pCurrentGLContext, 0.8 * r);
    }
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

std::unique_ptr<CMeta> CCycle::Clone() const
{
    return std::make_unique<CCycle>(*this);
}

bool CCycle::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kCycleRecord);
    card.PutString(m_name);
    PutParentRefs(card);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

void CCycle::Read(CCard& card, const std::vector<std::unique_ptr<CLink>>& links)
{
    GetNameField(card);
    JoinReferencedParents(card, kBondRefCode, links);
    GetColorAndModel(card);
}

bool CCycle::IsAromatic() const
{
    return std::all_of(m_parents.begin(), m_parents.end(), [](const CEntity* pParent) {
        return pParent->IsClass(QV_BOND) &&
               static_cast<const CLink*>(pParent)->m_bondType == CLink::kAromatic;
    });
}

bool CCycle::IsIsolated() const
{
    return std::none_of(m_parents.begin(), m_parents.end(), [](const CEntity* pParent) {
        return pParent->IsClass(QV_BOND) && static_cast<const CLink*>(pParent)->CountRings() >= 2;
    });
}

int CCycle::CountSharedParents(const CCycle& other) const
{
    return static_cast<int>(
        std::count_if(m_parents.begin(), m_parents.end(),
                      [&other](CEntity* pParent) { return pParent->HasChild(&other); }));
}

uint64_t CCycle::RankSum() const
{
    uint64_t sum = 0;
    for (const CEntity* pParent : m_parents) {
        for (size_t i = 0; i < 2; ++i) {
            if (const CCenter* pAtom = AtomOf(pParent, i))
                sum += pAtom->m_rank;
        }
    }
    return sum;
}

bool CCycle::GetLinks(std::vector<CLink*>& links) const
{
    if (m_parents.empty())
        return false;
    links.reserve(links.size() + m_parents.size());
    for (CEntity* pParent : m_parents) {
        if (pParent->IsClass(QV_BOND))
            links.push_back(static_cast<CLink*>(pParent));
    }
    return true;
}

bool CCycle::OrderLinks(std::vector<CLink*>& links)
{
    const size_t count = links.size();
    if (count == 0)
        return true;
    std::vector<CLink*> remaining(links.begin() + 1, links.end());
    links.assign(1, links.front());
    for (size_t pass = 0; pass + 1 < count; ++pass) {
        if (remaining.empty())
            return true;
        for (size_t i = remaining.size(); i-- > 0;) {
            CLink* pLink = remaining[i];
            if (pLink->SharesAtom(links.front()))
                links.insert(links.begin(), pLink);
            else if (pLink->SharesAtom(links.back()))
                links.push_back(pLink);
            else
                continue;
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (remaining.empty())
        return true;
    links.insert(links.end(), remaining.begin(), remaining.end());
    return false;
}

bool CCycle::GetOrderedAtoms(std::vector<CCenter*>& atoms) const
{
    atoms.clear();
    const size_t count = m_parents.size();
    if (count == 0)
        return false;
    atoms.assign(count, nullptr);
    size_t front = 0;
    size_t back = count - 1;
    atoms[front] = AtomOf(m_parents[0], 0);
    atoms[back] = AtomOf(m_parents[0], 1);
    // Aromaticity perception orders every ring several times per SMILES.
    std::array<bool, kStackRingBonds> stackPlaced{};
    std::unique_ptr<bool[]> heapPlaced;
    if (count > stackPlaced.size())
        heapPlaced = std::make_unique<bool[]>(count);
    bool* placed = heapPlaced ? heapPlaced.get() : stackPlaced.data();
    placed[0] = true;

    // The ring is filled from both ends of the first bond; a bond waits for
    // a later pass until one of its atoms is at an end.
    bool consistent = true;
    size_t passes = 0;
    bool anyLeft = true;
    while (anyLeft && passes < count) {
        ++passes;
        anyLeft = false;
        for (size_t i = 1; i < count; ++i) {
            if (placed[i])
                continue;
            CCenter* pX = AtomOf(m_parents[i], 0);
            CCenter* pY = AtomOf(m_parents[i], 1);
            if (pX && pX == atoms[front])
                consistent = Place(atoms, ++front, pY) && consistent;
            else if (pX && pX == atoms[back])
                consistent = Place(atoms, --back, pY) && consistent;
            else if (pY && pY == atoms[front])
                consistent = Place(atoms, ++front, pX) && consistent;
            else if (pY && pY == atoms[back])
                consistent = Place(atoms, --back, pX) && consistent;
            else {
                anyLeft = true;
                continue;
            }
            placed[i] = true;
        }
    }
    const bool complete = std::none_of(atoms.begin(), atoms.end(),
                                       [](const CCenter* pAtom) { return pAtom == nullptr; });
    return !anyLeft && passes < count && consistent && complete;
}

void CCycle::GetCenter(double out[3]) const
{
    out[0] = out[1] = out[2] = 0.0;
    std::vector<CCenter*> atoms;
    GetOrderedAtoms(atoms);
    int used = 0;
    for (const CCenter* pAtom : atoms) {
        if (!pAtom)
            continue;
        double p[3];
        pAtom->GetPosition(p);
        addVector3d(out, p, out);
        ++used;
    }
    if (used > 0)
        scaleVector3d(1.0 / used, out, out);
}

void CCycle::GetNormal(double out[3]) const
{
    if (m_parents.size() < 3)
        FailAssertion(kAssertSource, __LINE__, "numberOfParents >= 3");
    FirstParentsNormal(out);
}

void CCycle::SetDirectionFromBond(const CLink& link)
{
    const CCenter* pA = link.AtomA();
    const CCenter* pB = link.AtomB();
    if (!pA || !pB || (link.m_bondType != CLink::kSingle && link.m_bondType != CLink::kDouble))
        return;
    double a[3];
    double b[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    subtractVector3d(b, a, m_direction);
    normalizeVector3d(m_direction);
    if (link.m_bondType == CLink::kDouble)
        negateVector3d(m_direction);
}
