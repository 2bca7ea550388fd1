#include "core/model/Cycle.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/storage/Card.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>

namespace {

constexpr const char* kAssertSource = "VUZovu/Cycle";
constexpr uint32_t kCycleRecord = 0xBD000320;
constexpr uint8_t kBondRefCode = 33;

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

} // namespace

CCycle::CCycle(std::string name, int32_t pick) : CMeta(std::move(name), pick)
{
    m_class = QV_CYCLE;
}

void CCycle::Draw(uint32_t /*drawOptions*/, uint64_t displayWord)
{
    if (m_parents.size() < 3 || (EffectiveModel(displayWord) & kModelHidden) != 0)
        return;
    // TODO: draw the ring polygon (stippled copies when picked) through the
    // rendering context once the rendering area exists.
}

void CCycle::DrawOverlay(uint32_t /*drawOptions*/, uint64_t /*displayWord*/)
{
    if (m_parents.size() <= 1 || !IsAromatic())
        return;
    // TODO: draw the aromatic circle through the rendering context once the
    // rendering area exists.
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
    card.PutShort(static_cast<int16_t>(m_parents.size()));
    for (const CEntity* pParent : m_parents)
        CEntity::PutRef(card, pParent);
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

void CCycle::Read(CCard& card, const std::vector<std::unique_ptr<CLink>>& links)
{
    card.GetString(m_name);
    int16_t count = 0;
    card.GetShort(count);
    for (int i = 0; i < count; ++i) {
        uint8_t code = 0;
        int32_t serial = 0;
        if (!card.GetEntityRef(code, serial))
            break;
        if (code == kBondRefCode && serial >= 0 && static_cast<size_t>(serial) < links.size() &&
            links[serial])
            links[serial]->AddChild(this);
    }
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
    std::vector<bool> placed(count, false);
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
