#include "core/model/Link.h"

#include "core/model/AdjustUnfilledValence.h"
#include "core/model/Center.h"
#include "core/model/ElementData.h"
#include "core/model/LigandCentre.h"
#include "core/model/Meta.h"
#include "core/model/ModelHelpers.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr const char* kAssertSource = "VUZovu/Link";

// A bond joins exactly two atoms; anything else is our own fault and stops.
void CheckWellFormed(const CRelationList& parents, unsigned line)
{
    if (parents.size() != 2)
        FailAssertion(kAssertSource, line, "NumberOfParents() == 2");
    if (!parents[0]->IsClass(QV_ATOM))
        FailAssertion(kAssertSource, line, "m_parents[0]->m_class == QV_ATOM");
    if (!parents[1]->IsClass(QV_ATOM))
        FailAssertion(kAssertSource, line, "m_parents[1]->m_class == QV_ATOM");
}

constexpr uint32_t kBondRecord = 0xBD000020;

// A terminal atom: a free valence or a hydrogen that no attachment point uses.
bool IsTerminal(const CCenter* pAtom)
{
    return (pAtom->IsFreeValence() || pAtom->IsHydrogen()) && !pAtom->IsInSuperCenter();
}

bool IsBondlessDummy(const CCenter* pAtom)
{
    return pAtom->m_element == 0 && pAtom->CountLinksOfTypes(255) == 0;
}

// Column 0, 1 or 2 of the frame, normalised.
void NormalizedColumn(const CLinkFrame& frame, int column, double out[3])
{
    double axes[3][3];
    frame.Axes(axes[0], axes[1], axes[2]);
    std::copy(axes[column], axes[column] + 3, out);
    normalizeVector3d(out);
}

int CountAromaticLinks(const CCenter* pAtom)
{
    int count = 0;
    for (const CEntity* pChild : pAtom->Children())
        if (pChild->IsClass(QV_BOND) && static_cast<const CLink*>(pChild)->m_bondType == 5)
            ++count;
    return count;
}

struct CLengthRule
{
    int elementA; // the smaller atomic number
    int elementB;
    double single;   // single when the length is above
    double aromatic; // aromatic when above; 0: none
    double dbl;      // double when above; 0: none (then double is the last class)
};

const CLengthRule kLengthRules[] = {
    {6, 6, 1.44, 1.37, 1.25}, {6, 7, 1.36, 1.30, 1.18}, {6, 8, 1.30, 0.0, 1.15},
    {7, 7, 1.28, 0.0, 1.16},  {7, 8, 1.35, 0.0, 1.18},  {8, 8, 1.30, 0.0, 0.0},
};

} // namespace

const char* CLink::BondTypeName(int32_t type)
{
    static constexpr const char* kNames[] = {"Generic", "Single", "Double",
                                             "Triple",  "Quad",   "Aromatic"};
    return type >= 0 && type < 6 ? kNames[type] : "";
}

const char* CLink::StereoName(int32_t stereo)
{
    static constexpr const char* kNames[] = {"Unspecified", "Up", "Down", "Bar"};
    return stereo >= 0 && stereo < 4 ? kNames[stereo] : "";
}

CLink::CLink(std::string name, CCenter* pAtomA, CCenter* pAtomB, int bondType, int fold)
    : CEntity(std::move(name), 0, 2, 0), m_bondType(bondType), m_fold(fold)
{
    m_class = QV_BOND;
    if (pAtomA)
        pAtomA->AddChild(this);
    if (pAtomB)
        pAtomB->AddChild(this);
}

void CLink::Delete(CreatedEntities& created)
{
    if (m_deleting)
        return;
    CheckWellFormed(m_parents, __LINE__);
    CCenter* pA = AtomA();
    CCenter* pB = AtomB();
    const int segment = pA->m_segment;
    const bool aTerminal = IsTerminal(pA);
    const bool bTerminal = IsTerminal(pB);

    CEntity::Delete(created);
    if (m_fillOnDelete == 0)
        return;
    CapOrRemoveEnd(pA, pB, aTerminal, bTerminal, segment, created);
    CapOrRemoveEnd(pB, pA, bTerminal, aTerminal, segment, created);
}

void CLink::CapOrRemoveEnd(CCenter* pEnd, CCenter* pOther, bool endTerminal, bool otherTerminal,
                           int segment, CreatedEntities& created)
{
    if (endTerminal) {
        pEnd->Delete(created);
        return;
    }
    // The partner goes away with the bond when it is terminal itself, so the
    // end keeps its remaining bonds and gets no free valence in its place.
    if (pEnd->IsDeleting() || otherTerminal) {
        if (IsBondlessDummy(pEnd))
            pEnd->Delete(created);
        return;
    }
    // The free valence would go again with its atom in the same deletion.
    if (pEnd->m_deletionQueued) {
        created.emplace_back();
        created.emplace_back();
        return;
    }
    double place[3];
    pOther->GetPosition(place);
    auto pValence =
        std::make_unique<CCenter>("", 1, 1, 0, 0, segment, 1, -1, place[0], place[1], place[2]);
    auto pLink = std::make_unique<CLink>("", pEnd, pValence.get(), m_bondType, -1);
    AdjustUnfilledValence(pLink.get(), pValence.get(), 0.0); // refreshes the frame too
    created.push_back(std::move(pValence));
    created.push_back(std::move(pLink));
}

int CLink::GetPerpendicular(const double in[3], double out[3]) const
{
    double a[3] = {0.0, 0.0, 0.0};
    double b[3] = {0.0, 0.0, 0.0};
    if (m_parents.size() >= 2) {
        m_parents[0]->GetPosition(a);
        m_parents[1]->GetPosition(b);
    }
    if (AxisPerpendicular(in, a, b, out) == 1)
        return 1;
    if (dotProduct3d(out, in) > 0.98) {
        double t[3];
        FixedAxisPerpendicular(in, t);
        scaleVector3d(0.5, t, t);
        addVector3d(t, in, out);
        normalizeVector3d(out);
        return 1;
    }
    return 0;
}

void CLink::SetFold(int fold)
{
    m_fold = fold;
    m_foldStep = 0;
}

bool CLink::AdvanceFold()
{
    if (++m_foldStep < m_fold)
        return true;
    m_foldStep = 0;
    return false;
}

bool CLink::RetreatFold()
{
    if (--m_foldStep >= 0)
        return true;
    m_foldStep = m_fold - 1;
    return false;
}

void CLink::AxisX(double out[3]) const
{
    NormalizedColumn(m_frame, 0, out);
}

std::array<double, 16> CLink::Frame() const
{
    std::array<double, 16> out{};
    m_frame.Axes(&out[0], &out[4], &out[8]);
    out[15] = 1.0;
    return out;
}

void CLink::SetFrame(const double frame[16])
{
    m_frame.Set(frame, frame + 4, frame + 8);
}

void CLink::AxisY(double out[3]) const
{
    NormalizedColumn(m_frame, 1, out);
}

void CLink::AxisZ(double out[3]) const
{
    const double* pAxis = m_frame.Axis();
    std::copy(pAxis, pAxis + 3, out);
    normalizeVector3d(out);
}

double CLink::CurrentLength() const
{
    if (m_parents.size() < 2)
        return 0.0;
    double a[3];
    double b[3];
    m_parents[0]->GetPosition(a);
    m_parents[1]->GetPosition(b);
    return distance3d(a, b);
}

double CLink::IdealLength() const
{
    const CCenter* pA = AtomA();
    const CCenter* pB = AtomB();
    if (!pA || !pB)
        FailAssertion(kAssertSource, __LINE__, "pA && pB");
    // A bond to a ligand centre puts the atom at bond length from the
    // ligand's atoms.
    if (pA->IsCentroid() != pB->IsCentroid()) {
        const double length =
            pA->IsCentroid() ? LengthToLigandCentre(*pB, *pA) : LengthToLigandCentre(*pA, *pB);
        if (length > 0.0)
            return length;
    }
    return EstimateBondLength(pA->m_element, pA->m_hybrid, pB->m_element, pB->m_hybrid, m_bondType);
}

int CLink::OrderFromLength() const
{
    const CCenter* pA = AtomA();
    const CCenter* pB = AtomB();
    if (!pA || !pB)
        return 0;
    const int low = std::min(pA->m_element, pB->m_element);
    const int high = std::max(pA->m_element, pB->m_element);
    for (const CLengthRule& rule : kLengthRules) {
        if (rule.elementA != low || rule.elementB != high)
            continue;
        if (m_length > rule.single)
            return kSingle;
        if (rule.aromatic > 0.0 && m_length > rule.aromatic)
            return kAromatic;
        if (rule.dbl == 0.0)
            return kDouble;
        return m_length > rule.dbl ? kDouble : kTriple;
    }
    return 0;
}

double CLink::DisplayRadius(uint32_t /*drawOptions*/, uint64_t displayWord) const
{
    const uint64_t style = EffectiveModel(displayWord) & SET_MODELMASK;
    if (style == kModelTube || style == kModelBallAndSpoke)
        return GetPreferences().m_bondRadius;
    return 0.0;
}

bool CLink::IsFreeValenceLink() const
{
    CheckWellFormed(m_parents, __LINE__);
    return AtomA()->m_freeValence == 1 || AtomB()->m_freeValence == 1;
}

void CLink::Reverse()
{
    if (m_parents.size() == 2)
        std::swap(m_parents[0], m_parents[1]);
}

bool CLink::SharesAtom(const CLink* pLink) const
{
    if (!pLink || pLink == this)
        return false;
    for (const CEntity* pMine : m_parents)
        if (pLink->IsChildOf(pMine))
            return true;
    return false;
}

bool CLink::JoinsCentroidMembers() const
{
    if (m_parents.size() < 2)
        return false;
    auto hasAtomChild = [](const CEntity* pAtom) {
        return std::any_of(pAtom->Children().begin(), pAtom->Children().end(),
                           [](const CEntity* p) { return p->IsClass(QV_ATOM); });
    };
    return hasAtomChild(m_parents[0]) && hasAtomChild(m_parents[1]);
}

int CLink::CountRings() const
{
    return static_cast<int>(
        std::count_if(m_children.begin(), m_children.end(),
                      [](const CEntity* p) { return p->MatchesMask(QV_RING | QV_CYCLE); }));
}

CMeta* CLink::RingAt(int n) const
{
    for (CEntity* pChild : m_children)
        if (pChild->MatchesMask(QV_CYCLE) && n-- == 0)
            return static_cast<CMeta*>(pChild);
    return nullptr;
}

bool CLink::RingCentre(double out[3]) const
{
    for (const CEntity* pChild : m_children) {
        if (pChild->IsClass(QV_CYCLE)) {
            // A ring's parents are its bonds; the mean of their midpoints is
            // the mean of the ring's atoms.
            pChild->GetPosition(out);
            return true;
        }
    }
    return false;
}

namespace {

constexpr int kMaxRingWalk = 10; // ring sizes 3 to 10 are counted

// Bonded distance of an atom from the bond's far end, as the ring-size walk
// reads it from m_mark (1 + distance; set by CFarEndDistances).
int FarEndDistance(const CCenter* pX, bool bounded)
{
    return bounded ? pX->m_mark - 1 : 0;
}

// Marks every atom within the walk's reach with 1 + its distance from the
// far end, and puts the marks back when it goes.  A path whose length so far
// plus that distance passes the largest ring can close no ring, so the walk
// leaves it: the counts stay those of the full walk.
class CFarEndDistances
{
public:
    explicit CFarEndDistances(CCenter* pFarEnd)
    {
        Reach(pFarEnd, 1);
        for (size_t head = 0; head < m_saved.size(); ++head) {
            CCenter* pX = static_cast<CCenter*>(m_saved[head].first);
            const int next = pX->m_mark + 1;
            if (next > kMaxRingWalk + 1)
                continue;
            for (CEntity* pChild : pX->Children())
                if (pChild->IsClass(QV_BOND))
                    if (CCenter* pNext = static_cast<CLink*>(pChild)->OtherAtom(pX))
                        Reach(pNext, next);
        }
        for (const auto& saved : m_saved)
            saved.first->m_pathMark = 0;
    }
    ~CFarEndDistances()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->first->m_mark = it->second;
    }
    CFarEndDistances(const CFarEndDistances&) = delete;
    CFarEndDistances& operator=(const CFarEndDistances&) = delete;

private:
    // The walk's own mark, 0 at rest, tells the atoms already reached.
    void Reach(CCenter* pX, int mark)
    {
        if (pX->m_pathMark != 0)
            return;
        pX->m_pathMark = 1;
        m_saved.emplace_back(pX, pX->m_mark);
        pX->m_mark = mark;
    }

    std::vector<std::pair<CEntity*, int32_t>> m_saved;
};

// One step of the ring-size walk: atom X reached at depth d through bond b.
// The walk starts at one end of the bond it measures; a path closes a ring
// when it reaches the other end, pFarEnd.
void VisitRingAtom(CCenter* pX, const CCenter* pFarEnd, bool bounded, int depth, CLink* pVia,
                   uint64_t& counts)
{
    if (pX->m_pathMark != 0 || depth + FarEndDistance(pX, bounded) > kMaxRingWalk)
        return;
    pVia->m_pathMark = depth;
    pX->m_pathMark = 1;
    if (depth > 2 && pX == pFarEnd) {
        counts += uint64_t{1} << (8 * (depth - 3));
    } else if (depth <= 9 && pX->CountLinksOfTypes(255) <= 4) {
        // The child list does not change during the walk.
        for (CEntity* pChild : pX->Children()) {
            if (!pChild->IsClass(QV_BOND) || pChild->m_pathMark != 0)
                continue;
            CLink* pLink = static_cast<CLink*>(pChild);
            if (CCenter* pNext = pLink->OtherAtom(pX))
                VisitRingAtom(pNext, pFarEnd, bounded, depth + 1, pLink, counts);
        }
    }
    pVia->m_pathMark = 0;
    pX->m_pathMark = 0;
}

// One side of the frame refinement at a trigonal atom.  Answers whether the
// frame is final.
bool FrameFromNeighbors(const CLink* pLink, const CCenter* pAtom, const double x[3], double u[3],
                        double v[3])
{
    const bool framingAromatic = pLink->m_bondType == CLink::kAromatic;
    double position[3];
    pAtom->GetPosition(position);
    bool accepted = false;
    for (const CEntity* pChild : pAtom->Children()) {
        if (pChild == pLink || !pChild->IsClass(QV_BOND))
            continue;
        const CLink* pOther = static_cast<const CLink*>(pChild);
        if (accepted && pOther->m_bondType != CLink::kAromatic)
            continue;
        const CCenter* pFar = pOther->OtherAtom(pAtom);
        if (!pFar)
            continue;
        double w[3];
        pFar->GetPosition(w);
        subtractVector3d(w, position, w);
        if (!normalizeVector3d(w))
            continue;
        double y[3];
        crossProduct3d(w, x, y);
        if (!normalizeVector3d(y))
            continue;
        std::copy(y, y + 3, v);
        crossProduct3d(x, v, u);
        accepted = true;
        if (!framingAromatic)
            return true;
        if (pOther->m_bondType == CLink::kAromatic)
            break;
    }
    return accepted && CountAromaticLinks(pAtom) == 2;
}

} // namespace

uint64_t CLink::RingSizeMask(bool boundByDistance)
{
    CCenter* pA = AtomA();
    if (!pA || m_parents.size() < 2)
        return 0;
    CCenter* pB = AtomB();
    if (!pB)
        return 0;
    std::optional<CFarEndDistances> distances;
    if (boundByDistance)
        distances.emplace(pB);
    uint64_t counts = 0;
    m_pathMark = 1;
    VisitRingAtom(pA, pB, boundByDistance, 1, this, counts);
    m_pathMark = 0;
    return counts;
}

// A frame for every bond a turn moved: the arithmetic stays inline, and each
// length is computed once and handed to its normalisation, which gives the
// same bits as computing it again.
void CLink::UpdateFrame()
{
    if (m_parents.size() < 2)
        return;
    CCenter* pA = AtomA();
    CCenter* pB = AtomB();
    double a[3];
    double x[3];
    pA->GetPosition(a);
    pB->GetPosition(x);
    SubtractVector3(x, a, x);
    m_length = VectorLength3(x);
    if (m_length == 0.0 || !normalizeVector3dOfLength(x, m_length)) {
        m_frame.SetIdentity();
        return;
    }
    if (m_bondType <= kSingle) {
        m_frame.SetPlain(x);
        return;
    }

    double u[3];
    double v[3];
    CLinkFrame::PlainSides(x, u, v);
    bool done = false;
    if (!done && pA->m_hybrid == 3)
        done = FrameFromNeighbors(this, pA, x, u, v);
    if (!done && pB->m_hybrid == 3)
        done = FrameFromNeighbors(this, pB, x, u, v);
    double centre[3];
    if (!done && RingCentre(centre)) {
        double y[3];
        subtractVector3d(centre, a, centre);
        crossProduct3d(centre, x, y);
        if (normalizeVector3d(y)) {
            std::copy(y, y + 3, v);
            crossProduct3d(x, v, u);
        }
    }
    m_frame.Set(u, v, x);
}

void CLink::SetFrameReference(const double reference[3])
{
    if (m_parents.size() < 2)
        return;
    double a[3];
    double x[3];
    AtomA()->GetPosition(a);
    AtomB()->GetPosition(x);
    subtractVector3d(x, a, x);
    double p[3];
    if (!normalizeVector3d(x)) {
        m_frame.SetIdentity();
        return;
    }
    crossProduct3d(x, reference, p);
    if (!normalizeVector3d(p)) {
        m_frame.SetIdentity();
        return;
    }
    double q[3];
    crossProduct3d(p, x, q);
    normalizeVector3d(q);
    m_frame.Set(p, q, x);
}

bool CLink::Write(CStream& stream) const
{
    CCard card;
    return Write(stream, card);
}

bool CLink::Write(CStream& stream, CCard& card) const
{
    card.BeginRecord(kBondRecord);
    card.PutString(m_name);
    for (int i = 0; i < 2; ++i) {
        const CEntity* pAtom = i < static_cast<int>(m_parents.size()) ? m_parents[i] : nullptr;
        if (pAtom)
            card.PutEntityRef(pAtom->GetClass(), pAtom->m_serial);
        else
            card.PutEntityRef(nullptr);
    }
    card.PutShort(static_cast<int16_t>(m_bondType));
    card.PutShort(static_cast<int16_t>(std::max(m_fold, 0)));
    card.PutShort(static_cast<int16_t>(m_wildcard));
    // The open-geometry flag follows the optional fields: readers that know
    // nothing of it stop before it, and records without it read as 0.
    const bool openGeometry = m_directionMark == kOpenGeometryMark;
    if (m_color != 0 || m_model != 0 || m_stereo != 0 || openGeometry) {
        card.PutUInt(m_color);
        card.PutInt64(m_model);
        card.PutShort(static_cast<int16_t>(m_stereo));
    }
    if (openGeometry)
        card.PutShort(1);
    return card.WriteRecord(&stream);
}

std::unique_ptr<CLink> CLink::ReadRecord(CCard& card, const EntityResolver& resolve,
                                         CMsgStack& messages)
{
    std::string name;
    CCenter* atoms[2] = {nullptr, nullptr};
    card.GetString(name);
    for (CCenter*& pAtom : atoms) {
        uint8_t code = 0;
        int32_t serial = 0;
        card.GetEntityRef(code, serial);
        CEntity* pEntity = resolve(code, serial);
        if (pEntity && pEntity->IsClass(QV_ATOM))
            pAtom = static_cast<CCenter*>(pEntity);
    }
    // Built only for a message: most bonds are read without one.
    const auto where = [&name] { return "bond \"" + Clip(name) + "\": "; };
    if (!atoms[0] || !atoms[1]) {
        messages.Add(kMsgWarning,
                     where() + "an atom reference names no atom read before it; bond skipped",
                     __FILE__, __LINE__);
        return nullptr;
    }
    if (atoms[0] == atoms[1]) {
        messages.Add(kMsgWarning, where() + "both ends are the same atom; bond skipped", __FILE__,
                     __LINE__);
        return nullptr;
    }
    int16_t type = 0;
    int16_t fold = 0;
    int16_t wildcard = 0;
    card.GetShort(type);
    card.GetShort(fold);
    card.GetShort(wildcard);
    auto pLink = std::make_unique<CLink>(std::move(name), atoms[0], atoms[1], type, fold);
    pLink->m_wildcard = wildcard;
    pLink->GetColorAndModel(card);
    int16_t stereo = 0;
    card.GetShort(stereo);
    pLink->m_stereo = stereo;
    int16_t openGeometry = 0;
    card.GetShort(openGeometry);
    if (openGeometry == 1)
        pLink->m_directionMark = kOpenGeometryMark;
    return pLink;
}

int CountArrowEnds(const CEntity* pEntity)
{
    int count = 0;
    for (const CEntity* pChild : pEntity->Children()) {
        if (!pChild->IsClass(QV_TRANSITION) || pChild->NumberOfParents() < 2)
            continue;
        if (pChild->Parents()[0] == pEntity)
            count += 1;
        if (pChild->Parents()[1] == pEntity)
            count += 0x10000;
    }
    return count;
}
