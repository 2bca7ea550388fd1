// The fragment's record stream: CFragment::WriteStream and ReadStream.

#include "core/model/Fragment.h"

#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Cycle.h"
#include "core/model/EntityArena.h"
#include "core/model/Het.h"
#include "core/model/HydrogenBond.h"
#include "core/model/Link.h"
#include "core/model/ModelHelpers.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/SuperCenter.h"
#include "core/model/Transition.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
constexpr uint32_t kDisplayModelRecord = 0xBD000090;
constexpr uint32_t kHeaderRecord = 0xBD000350;
// The header's optional flag word after the fold status: the coordinates
// came from a record that called them 3-D (CFragment::m_declared3D).
constexpr int32_t kDeclared3DFlag = 0x1;
constexpr uint32_t kAtomRecord = 0xBD000010;
constexpr uint32_t kCentroidRecord = 0xBD000030;
constexpr uint32_t kBondRecord = 0xBD000020;
constexpr uint32_t kDistanceRecord = 0xBD000040;
constexpr uint32_t kAngleRecord = 0xBD000050;
constexpr uint32_t kDihedralRecord = 0xBD000060;
constexpr uint32_t kNoeRecord = 0xBD000400;
// The keyword kinds of the calculation input (PLAN, OOPS, OOPU, SHAK, NOE2)
// under an id of their own, so that a save keeps them; older readers skip it.
constexpr uint32_t kKeywordConstraintRecord = 0xBD000420;
constexpr uint32_t kPointRecord = 0xBD000070;
constexpr uint32_t kPlaneRecord = 0xBD000080;
constexpr uint32_t kTransitionRecord = 0xBD000110;
constexpr uint32_t kRingRecord = 0xBD000320;
constexpr uint32_t kHydrogenBondRecord = 0xBD000330;
constexpr uint32_t kSuperCenterRecord = 0xBD000340;
constexpr uint32_t kFeatureRecord = 0xBD000410;
constexpr uint32_t kFeatureGroupRecord = 0xBD000441;
constexpr uint32_t kHetRecord = 0xBD000450;
constexpr uint32_t kPeptideRecord = 0xBD000180;
constexpr uint32_t kNucleotideRecord = 0xBD000170;
constexpr uint32_t kEmbeddedEndRecord = 0xBD0002A0;

constexpr uint8_t kNoRefCode = 0;
constexpr uint8_t kAtomRefCode = 1;
constexpr uint8_t kPointRefCode = 17;
constexpr uint8_t kBondRefCode = 33;
constexpr uint8_t kRingRefCode = 129;

// Display-model bits: the model styles, and the flags an old writer left
// beside a style.
constexpr uint32_t kModelStyleBits = 0x3F;
constexpr uint32_t kStaleModelFlags = 0x0F400000;
constexpr uint32_t kTopByte = 0xFF000000;

// A centroid atom or point defined by another one not read yet is built on
// demand; a chain of such definitions deeper than this is left to the
// entity's own turn, so a damaged stream cannot exhaust the stack.
constexpr int kMaxOnDemandDepth = 256;

constexpr const char* kCorruptedText = "Fragment stream is corrupted.";
constexpr int32_t kCorruptedLine = 1094;

bool IsKeywordConstraint(const CConstraint& constraint)
{
    return constraint.IsClass(kKeywordConstraint4) || constraint.IsClass(kKeywordConstraint2);
}

void PutTail(CCard& card, const CEntity& entity)
{
    if (entity.GetColor() == 0 && entity.GetModel() == 0)
        return;
    card.PutUInt(entity.GetColor());
    card.PutInt64(entity.GetModel());
}

void GetTail(CCard& card, CEntity& entity)
{
    uint32_t color = 0;
    uint64_t model = 0;
    card.GetUInt(color);
    card.GetInt64(model);
    entity.SetColor(color);
    entity.SetModelWord(model);
}

bool WriteKeywordConstraint(const CConstraint& constraint, CStream& stream)
{
    CCard card;
    card.BeginRecord(kKeywordConstraintRecord);
    card.PutString(constraint.m_name);
    card.PutString(constraint.m_keyword);
    card.PutUInt(static_cast<uint32_t>(constraint.GetClass()));
    card.PutUInt(static_cast<uint32_t>(constraint.GetClass() >> kEntityClassHigh));
    card.PutDouble(constraint.m_value);
    card.PutDouble(constraint.m_endValue);
    card.PutShort(static_cast<int16_t>(constraint.NumberOfParents()));
    for (const CEntity* pParent : constraint.Parents())
        CEntity::PutRef(card, pParent);
    PutTail(card, constraint);
    return card.WriteRecord(&stream);
}

// The display-model word of record 0xBD000090.
uint64_t DecodeDisplayModel(CCard& card)
{
    uint32_t low = 0;
    uint32_t high = 0;
    card.GetUInt(low);
    if ((low & kModelStyleBits) != 0 && (low & kStaleModelFlags) != 0)
        low &= ~kStaleModelFlags;
    if (!card.GetUInt(high)) {
        // Older streams hold the low word only: the rest is the default.
        const uint64_t defaults = GetPreferences().m_showSettings;
        low |= static_cast<uint32_t>(defaults) & kTopByte;
        high = static_cast<uint32_t>(defaults >> kEntityClassHigh);
    }
    return MakeClassWord(low, high);
}

// Detaches an entity that will not be kept from the parents it registered with.
void Detach(CEntity& entity)
{
    for (CEntity* pParent : entity.Parents())
        pParent->RemoveChild(&entity);
}

// Where a record starts in the stream, to be read again in the second pass.
struct CRecordPlace
{
    uint32_t id = 0;
    int32_t offset = 0;
};

enum class SlotState : uint8_t
{
    Empty,
    Pending,
    Read, // built from the first reading, not yet among its parents' children
    Building,
    Built
};

// One list of the fragment by serial index: a record that was refused keeps
// its slot (empty), so later references never shift onto another entity.
template <class TEntity> struct CSlotTable
{
    std::vector<std::unique_ptr<TEntity>> entities; // null: refused or not built yet
    std::vector<CRecordPlace> places;
    std::vector<SlotState> states;

    void AddBuilt(std::unique_ptr<TEntity> pEntity)
    {
        states.push_back(pEntity ? SlotState::Built : SlotState::Empty);
        entities.push_back(std::move(pEntity));
        places.push_back(CRecordPlace{});
    }
    void AddPending(const CRecordPlace& place)
    {
        states.push_back(SlotState::Pending);
        entities.push_back(nullptr);
        places.push_back(place);
    }
    bool IsIndex(int32_t serial) const
    {
        return serial >= 0 && static_cast<size_t>(serial) < entities.size();
    }
    template <class TList> void MoveInto(TList& list)
    {
        list.reserve(list.size() + entities.size());
        for (auto& pEntity : entities) {
            if (pEntity)
                list.push_back(std::move(pEntity));
        }
    }
};

// Reads one fragment stream in two passes.  The first reads every record
// once, builds the ordinary atoms (they refer to nothing) and the bonds
// between them, and notes where the other records start; the second reads
// those again and builds them, every reference resolving against the whole
// fragment (bonds and constraints may name points, which are written after
// them).  The entities are handed to the fragment at the end, in record
// order.  The reader never writes to the stream, so a memory stream's records
// are read in place.
class CFragmentReader
{
public:
    CFragmentReader(CFragment& fragment, CStream& stream, uint64_t& modelMask, CMsgStack& messages,
                    int nesting, bool refreshLinks)
        : m_fragment(fragment), m_stream(stream), m_modelMask(modelMask), m_messages(messages),
          m_nesting(nesting), m_refreshLinks(refreshLinks)
    {}

    bool Read()
    {
        bool complete = ReadRecords();
        if (m_pData != nullptr)
            (void)m_stream.Seek(m_offset, SEEK_SET);
        const int32_t endOffset = m_stream.GetReadOffset();
        UnjoinEarlyLinks();
        BuildDeferred();
        complete = complete && !m_damaged;
        (void)m_stream.Seek(endOffset, SEEK_SET); // the caller reads on after the end record
        Adopt();
        Finish();
        if (!complete)
            m_messages.Add(kMsgFailure, kCorruptedText, "Fragment", kCorruptedLine);
        return complete;
    }

private:
    // First pass; false when a record could not be read.
    bool ReadRecords()
    {
        CCard card;
        for (;;) {
            CRecordPlace place;
            if (!ReadNext(card, place))
                return false;
            switch (place.id) {
            case kRecordEnd:
            case kEmbeddedEndRecord:
                return true;
            case kHeaderRecord:
                card.GetString(m_fragment.m_name);
                card.GetInt(m_foldStatus);
                if (int32_t flags = 0; card.GetInt(flags))
                    m_fragment.m_declared3D = (flags & kDeclared3DFlag) != 0;
                NoteHeader();
                break;
            case kDisplayModelRecord:
                m_modelMask = DecodeDisplayModel(card);
                break;
            case kAtomRecord:
                // A large molecule's entities, from here to the end of the
                // read, come from an arena of the read's own.
                if (m_atoms.entities.size() == CEntityArena::kLargeReadAtoms)
                    m_arenaScope.emplace();
                m_atoms.AddBuilt(UnsetFold(CCenter::ReadAtomRecord(card, m_messages)));
                break;
            case kCentroidRecord:
                m_atoms.AddPending(place);
                m_childOrderWaits = true;
                break;
            case kPointRecord:
                m_points.AddPending(place);
                m_childOrderWaits = true;
                break;
            case kBondRecord:
                ReadLinkOnce(card, place);
                break;
            case kDistanceRecord:
            case kAngleRecord:
            case kDihedralRecord:
            case kNoeRecord:
            case kKeywordConstraintRecord:
                m_constraintPlaces.push_back(place);
                break;
            case kPlaneRecord:
                m_planePlaces.push_back(place);
                break;
            case kTransitionRecord:
                m_transitionPlaces.push_back(place);
                break;
            case kRingRecord:
            case kHydrogenBondRecord:
            case kSuperCenterRecord:
            case kFeatureRecord:
            case kFeatureGroupRecord:
            case kHetRecord:
            case kPeptideRecord:
            case kNucleotideRecord:
                m_metas.AddPending(place);
                break;
            default:
                break; // unknown records are skipped
            }
        }
    }

    void BuildDeferred()
    {
        for (size_t i = 0; i < m_atoms.entities.size(); ++i)
            BuildAtom(i);
        for (size_t i = 0; i < m_points.entities.size(); ++i)
            BuildPoint(i);
        for (size_t i = 0; i < m_links.entities.size(); ++i)
            BuildLink(i);
        for (const CRecordPlace& place : m_constraintPlaces)
            BuildConstraint(place);
        for (const CRecordPlace& place : m_planePlaces)
            BuildPlane(place);
        for (const CRecordPlace& place : m_transitionPlaces)
            BuildTransition(place);
        // Feature groups come last: their members may be any ring.
        for (size_t i = 0; i < m_metas.entities.size(); ++i) {
            if (m_metas.places[i].id != kFeatureGroupRecord)
                BuildMeta(i);
        }
        for (size_t i = 0; i < m_metas.entities.size(); ++i)
            BuildMeta(i);
    }

    void Adopt()
    {
        m_atoms.MoveInto(m_fragment.m_atoms);
        m_points.MoveInto(m_fragment.m_points);
        m_links.MoveInto(m_fragment.m_links);
        for (auto& pConstraint : m_constraints)
            m_fragment.m_constraints.push_back(std::move(pConstraint));
        for (auto& pPlane : m_planes)
            m_fragment.m_planes.push_back(std::move(pPlane));
        for (auto& pTransition : m_transitions)
            m_fragment.m_transitions.push_back(std::move(pTransition));
        m_metas.MoveInto(m_fragment.m_metas);
    }

    // Folds are stored clamped to 0 or more: the header's status tells
    // whether they were unset; without a header all-zero folds are unset.
    // Only the folds stored as 0 become unset (0 and -1 both mean none), so
    // the positive folds of a partly set fragment survive the save.
    void Finish()
    {
        if (m_refreshLinks)
            m_fragment.UpdateLinks();
        if (m_unsetFoldsEarly)
            return; // done as the atoms and bonds were built
        if (m_foldStatus == 1 || (m_foldStatus == 0 && m_fragment.FoldStatus() == 2)) {
            for (auto& pAtom : m_fragment.m_atoms) {
                if (pAtom->m_fold <= 0)
                    pAtom->m_fold = -1;
            }
            for (auto& pLink : m_fragment.m_links) {
                if (pLink->m_fold <= 0)
                    pLink->SetFold(-1);
            }
        }
    }

    // Under a leading header of status 1, the folds stored as 0 are unset as
    // each ordinary atom and bond is built, while it is in the cache, instead
    // of in a pass over the whole fragment at the end.  A later header or a
    // stored negative fold stops that: the folds unset so far are put back
    // and Finish decides as for any stream.
    void NoteHeader()
    {
        if (m_foldStatus == 1 && m_atoms.entities.empty() && m_links.entities.empty() &&
            m_fragment.m_atoms.empty() && m_fragment.m_links.empty())
            m_unsetFoldsEarly = true;
        else
            StopUnsettingFolds();
    }

    // Called before the entity enters its slot, so that a stop never puts
    // back a negative fold it read itself.
    template <class TEntity> std::unique_ptr<TEntity> UnsetFold(std::unique_ptr<TEntity> pEntity)
    {
        if (!m_unsetFoldsEarly || !pEntity)
            return pEntity;
        if (pEntity->m_fold < 0)
            StopUnsettingFolds();
        else if (pEntity->m_fold == 0)
            SetFold(*pEntity, -1);
        return pEntity;
    }

    void StopUnsettingFolds()
    {
        if (!m_unsetFoldsEarly)
            return;
        m_unsetFoldsEarly = false;
        for (size_t i = 0; i < m_atoms.entities.size(); ++i) {
            CCenter* pAtom = m_atoms.entities[i].get();
            if (pAtom && m_atoms.places[i].id != kCentroidRecord && pAtom->m_fold == -1)
                pAtom->m_fold = 0;
        }
        for (auto& pLink : m_links.entities) {
            if (pLink && pLink->m_fold == -1)
                pLink->SetFold(0);
        }
    }

    static void SetFold(CCenter& atom, int fold) { atom.m_fold = fold; }
    static void SetFold(CLink& link, int fold) { link.SetFold(fold); }

    // One card per level of on-demand building, reused record after record:
    // a fresh card for each of many records fragments the heap.
    CCard& Card()
    {
        const size_t level = static_cast<size_t>(m_onDemandDepth);
        while (m_cards.size() <= level)
            m_cards.push_back(std::make_unique<CCard>());
        return *m_cards[level];
    }

    // The next record of the first pass, in place in a memory stream's
    // bytes; the end and damaged records are read from the stream itself.
    bool ReadNext(CCard& card, CRecordPlace& place)
    {
        if (m_pData == nullptr) {
            place.offset = m_stream.GetReadOffset();
            return card.ReadRecord(&m_stream, place.id);
        }
        place.offset = m_offset;
        if (card.ReadRecordAt(m_pData, m_dataSize, m_offset, place.id))
            return true;
        (void)m_stream.Seek(m_offset, SEEK_SET);
        const bool read = card.ReadRecord(&m_stream, place.id);
        m_offset = m_stream.GetReadOffset();
        return read;
    }

    bool Reread(const CRecordPlace& place, CCard& card)
    {
        uint32_t id = 0;
        int32_t offset = place.offset;
        if (m_pData != nullptr && card.ReadRecordAt(m_pData, m_dataSize, offset, id))
            return id == place.id;
        return m_stream.Seek(place.offset, SEEK_SET) == 0 && card.ReadRecord(&m_stream, id) &&
               id == place.id;
    }

    CEntity* Resolve(uint8_t code, int32_t serial)
    {
        switch (code) {
        case kAtomRefCode:
            return SlotEntity(m_atoms, serial, &CFragmentReader::BuildAtom);
        case kPointRefCode:
            return SlotEntity(m_points, serial, &CFragmentReader::BuildPoint);
        case kBondRefCode:
            return SlotEntity(m_links, serial, &CFragmentReader::BuildLink);
        case kRingRefCode:
            return m_metas.IsIndex(serial) ? m_metas.entities[serial].get() : nullptr;
        default:
            return nullptr;
        }
    }

    // The entity of a slot, built now when its record is still pending.
    template <class TEntity>
    TEntity* SlotEntity(CSlotTable<TEntity>& table, int32_t serial,
                        void (CFragmentReader::*build)(size_t))
    {
        if (!table.IsIndex(serial))
            return nullptr;
        const SlotState state = table.states[serial];
        if ((state == SlotState::Pending || state == SlotState::Read) &&
            m_onDemandDepth < kMaxOnDemandDepth) {
            ++m_onDemandDepth;
            (this->*build)(static_cast<size_t>(serial));
            --m_onDemandDepth;
        }
        return table.states[serial] == SlotState::Built ? table.entities[serial].get() : nullptr;
    }

    // Reads a pending slot's record again and stores what `make` builds of it.
    template <class TEntity, class TMake>
    void BuildSlot(CSlotTable<TEntity>& table, size_t i, TMake make)
    {
        if (table.states[i] != SlotState::Pending)
            return;
        table.states[i] = SlotState::Building; // a definition cycle resolves to nothing
        CCard& card = Card();
        if (Reread(table.places[i], card))
            table.entities[i] = make(card, table.places[i].id);
        table.states[i] = table.entities[i] ? SlotState::Built : SlotState::Empty;
    }

    void BuildAtom(size_t i)
    {
        BuildSlot(m_atoms, i, [this](CCard& card, uint32_t) {
            return CCenter::ReadCentroidRecord(card, m_resolve);
        });
    }

    void BuildPoint(size_t i)
    {
        BuildSlot(m_points, i, [this](CCard& card, uint32_t) {
            return CPseudoCenter::ReadRecord(card, m_resolve);
        });
    }

    // A bond between two ordinary atoms read before it is built from the
    // first reading and joins them at once, so its record is read only once.
    // Any other bond is read again in the second pass, when every atom and
    // point can resolve and a refusal gives its message.
    void ReadLinkOnce(CCard& card, const CRecordPlace& place)
    {
        std::unique_ptr<CLink> pLink =
            CLink::ReadRecord(card, m_resolveReadAtom, m_firstPassMessages);
        if (!pLink) {
            m_firstPassMessages.Clear();
            m_links.AddPending(place);
            m_childOrderWaits = true;
            return;
        }
        m_links.AddBuilt(UnsetFold(std::move(pLink)));
    }

    // Takes the bonds joined in the first pass out of their atoms' child
    // lists again, to join at their turn, when the second pass adds other
    // children (centroids, points, bonds read again) that come before them.
    void UnjoinEarlyLinks()
    {
        if (!m_childOrderWaits)
            return;
        m_linkEnds.resize(m_links.entities.size());
        for (size_t i = 0; i < m_links.entities.size(); ++i) {
            if (m_links.states[i] != SlotState::Built)
                continue;
            CLink* pLink = m_links.entities[i].get();
            auto& ends = m_linkEnds[i];
            ends = {pLink->AtomA(), pLink->AtomB()};
            for (CCenter* pEnd : ends) {
                pEnd->RemoveChild(pLink);
                pLink->RemoveParent(pEnd);
            }
            m_links.states[i] = SlotState::Read;
        }
    }

    void BuildLink(size_t i)
    {
        if (m_links.states[i] == SlotState::Read) {
            CLink* pLink = m_links.entities[i].get();
            m_linkEnds[i][0]->AddChild(pLink);
            m_linkEnds[i][1]->AddChild(pLink);
            m_links.states[i] = SlotState::Built;
            return;
        }
        BuildSlot(m_links, i, [this](CCard& card, uint32_t) {
            return UnsetFold(CLink::ReadRecord(card, m_resolve, m_messages));
        });
    }

    void BuildMeta(size_t i)
    {
        BuildSlot(m_metas, i, [this](CCard& card, uint32_t id) { return ReadMeta(card, id); });
    }

    // A referenced atom or point, else null.
    CEntity* ResolveDefiningEntity(CCard& card)
    {
        uint8_t code = 0;
        int32_t serial = 0;
        card.GetEntityRef(code, serial);
        CEntity* pEntity = Resolve(code, serial);
        return pEntity && (pEntity->IsClass(QV_ATOM) || pEntity->IsClass(QV_POINT)) ? pEntity
                                                                                    : nullptr;
    }

    void Warn(const std::string& what, const std::string& name, const std::string& why)
    {
        m_messages.Add(kMsgWarning,
                       what + " \"" + Clip(name) + "\": " + why + "; " + what + " skipped",
                       __FILE__, __LINE__);
    }

    void BuildConstraint(const CRecordPlace& place)
    {
        CCard& card = Card();
        if (!Reread(place, card))
            return;
        if (place.id == kKeywordConstraintRecord) {
            BuildKeywordConstraint(card);
            return;
        }
        const bool noe = place.id == kNoeRecord;
        const size_t refCount = place.id == kAngleRecord ? 3 : place.id == kDihedralRecord ? 4 : 2;
        std::string name;
        double value = 0.0;
        double second = 0.0;
        double endValue = 0.0;
        int32_t steps = 0;
        int32_t reserved = 0;
        card.GetString(name);
        card.GetDouble(value);
        if (!noe)
            card.GetDouble(second);
        CEntity* parents[4] = {nullptr, nullptr, nullptr, nullptr};
        bool complete = true;
        for (size_t k = 0; k < refCount; ++k) {
            parents[k] = ResolveDefiningEntity(card);
            complete = complete && parents[k] != nullptr;
        }
        if (!noe) {
            card.GetDouble(endValue);
            card.GetInt(steps);
            card.GetInt(reserved);
        }
        if (!complete) {
            Warn("constraint", name, "a reference names no atom or point");
            return;
        }
        uint64_t classWord = QV_NOE;
        if (place.id == kDistanceRecord)
            classWord = steps != 0 ? QV_DYNAMIC_DISTANCE : QV_DISTANCE_CONSTRAINT;
        else if (place.id == kAngleRecord)
            classWord = steps != 0 ? QV_DYNAMIC_ANGLE : QV_ANGLE_CONSTRAINT;
        else if (place.id == kDihedralRecord)
            classWord = steps != 0 ? QV_DYNAMIC_DIHEDRAL : QV_DIHEDRAL_CONSTRAINT;
        auto pConstraint = std::make_unique<CConstraint>(
            name, parents[0], parents[1], parents[2], parents[3], value, second, endValue, steps,
            reserved, static_cast<uint32_t>(classWord),
            static_cast<uint32_t>(classWord >> kEntityClassHigh));
        GetTail(card, *pConstraint);
        m_constraints.push_back(std::move(pConstraint));
    }

    void BuildKeywordConstraint(CCard& card)
    {
        std::string name;
        std::string keyword;
        uint32_t classLow = 0;
        uint32_t classHigh = 0;
        double value = 0.0;
        double endValue = 0.0;
        int16_t count = 0;
        card.GetString(name);
        card.GetString(keyword);
        card.GetUInt(classLow);
        card.GetUInt(classHigh);
        card.GetDouble(value);
        card.GetDouble(endValue);
        card.GetShort(count);
        const uint64_t classWord = MakeClassWord(classLow, classHigh);
        const int16_t expected = classWord == kKeywordConstraint4   ? 4
                                 : classWord == kKeywordConstraint2 ? 2
                                                                    : -1;
        if (expected < 0 || count != expected) {
            Warn("constraint", name, "not a keyword constraint of 2 or 4 atoms");
            return;
        }
        CEntity* parents[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int k = 0; k < count; ++k) {
            parents[k] = ResolveDefiningEntity(card);
            if (!parents[k]) {
                Warn("constraint", name, "a reference names no atom or point");
                return;
            }
        }
        auto pConstraint =
            std::make_unique<CConstraint>(name, parents[0], parents[1], parents[2], parents[3],
                                          value, 0.0, endValue, 0, 0, classLow, classHigh);
        pConstraint->m_keyword = keyword;
        GetTail(card, *pConstraint);
        m_constraints.push_back(std::move(pConstraint));
    }

    void BuildPlane(const CRecordPlace& place)
    {
        CCard& card = Card();
        if (!Reread(place, card))
            return;
        std::unique_ptr<CPlane> pPlane = CPlane::ReadRecord(card, m_resolve);
        if (pPlane->NumberOfParents() != 3) {
            Detach(*pPlane);
            Warn("plane", pPlane->m_name,
                 std::to_string(pPlane->NumberOfParents()) + " of its 3 atoms or points resolve");
            return;
        }
        m_planes.push_back(std::move(pPlane));
    }

    // Tail, head and an optional third parent (atoms, points or bonds); the
    // list ends at a null reference.  An arrow missing one is not kept.
    void BuildTransition(const CRecordPlace& place)
    {
        CCard& card = Card();
        if (!Reread(place, card))
            return;
        std::string name;
        card.GetString(name);
        CEntity* parents[3] = {nullptr, nullptr, nullptr};
        int count = 0;
        bool complete = true;
        for (int k = 0; k < 3; ++k) {
            uint8_t code = 0;
            int32_t serial = 0;
            if (!card.GetEntityRef(code, serial) || code == kNoRefCode)
                break;
            CEntity* pEntity = code == kAtomRefCode || code == kPointRefCode || code == kBondRefCode
                                   ? Resolve(code, serial)
                                   : nullptr;
            if (!pEntity) {
                complete = false;
                break;
            }
            parents[count++] = pEntity;
        }
        if (!complete || count < 2) {
            Warn("reaction arrow", name, "its tail or head names no atom, point or bond");
            return;
        }
        auto pTransition =
            std::make_unique<CTransition>(name, parents[0], parents[1], parents[2], 0);
        GetTail(card, *pTransition);
        m_transitions.push_back(std::move(pTransition));
    }

    std::unique_ptr<CMeta> ReadMeta(CCard& card, uint32_t id)
    {
        switch (id) {
        case kRingRecord:
            return ReadRing(card);
        case kHydrogenBondRecord:
            return ReadHydrogenBond(card);
        case kSuperCenterRecord:
            return CSuperCenter::ReadRecord(card, m_resolve, m_messages, m_nesting);
        case kFeatureRecord: {
            auto pFeature = std::make_unique<CCFD>("", 0, nullptr, -1, 1.0, 0.0, 5, 5);
            if (!pFeature->Read(card))
                m_messages.Add(kMsgWarning,
                               "feature \"" + Clip(pFeature->m_name) +
                                   "\": position is not a finite number; placed at the origin",
                               __FILE__, __LINE__);
            m_fragment.m_hasFeatures = true;
            return pFeature;
        }
        case kFeatureGroupRecord: {
            auto pGroup = std::make_unique<CCFDGroup>("", 0, "", -1);
            if (!pGroup->Read(card, m_atoms.entities, m_metas.entities))
                m_messages.Add(kMsgWarning,
                               "feature group \"" + Clip(pGroup->m_name) +
                                   "\": unknown member reference; the rest of the record is "
                                   "ignored",
                               __FILE__, __LINE__);
            m_fragment.m_hasFeatures = true;
            return pGroup;
        }
        case kHetRecord: {
            auto pHet = std::make_unique<CHet>("", 0, 0, "", 0, "");
            pHet->Read(card, m_atoms.entities);
            return pHet;
        }
        case kPeptideRecord:
            return NoteDamage(CPeptide::ReadRecord(card, m_atoms.entities));
        case kNucleotideRecord:
            return NoteDamage(CNucleotide::ReadRecord(card, m_atoms.entities));
        default:
            return nullptr;
        }
    }

    // A residue record that could not be read damages the whole stream.
    std::unique_ptr<CMeta> NoteDamage(std::unique_ptr<CMeta> pResidue)
    {
        if (!pResidue)
            m_damaged = true;
        return pResidue;
    }

    std::unique_ptr<CMeta> ReadRing(CCard& card)
    {
        auto pRing = std::make_unique<CCycle>("", 0);
        pRing->Read(card, m_links.entities);
        if (pRing->NumberOfParents() == 0) {
            Warn("ring", pRing->m_name, "no bond reference resolves");
            return nullptr;
        }
        return pRing;
    }

    std::unique_ptr<CMeta> ReadHydrogenBond(CCard& card)
    {
        std::string name;
        card.GetString(name);
        CCenter* atoms[2] = {nullptr, nullptr};
        for (CCenter*& pAtom : atoms) {
            uint8_t code = 0;
            int32_t serial = 0;
            card.GetEntityRef(code, serial);
            CEntity* pEntity = code == kAtomRefCode ? Resolve(code, serial) : nullptr;
            if (pEntity && pEntity->IsClass(QV_ATOM))
                pAtom = static_cast<CCenter*>(pEntity);
        }
        if (!atoms[0] || !atoms[1]) {
            Warn("hydrogen bond", name, "an atom reference names no atom");
            return nullptr;
        }
        auto pBond = std::make_unique<CHydrogenBond>(name, atoms[0], atoms[1], 0);
        GetTail(card, *pBond);
        m_fragment.m_saveHydrogenBonds = true;
        return pBond;
    }

    // Begun once the atoms read reach kLargeReadAtoms; ends with the reader.
    std::optional<CEntityArenaScope> m_arenaScope;
    CFragment& m_fragment;
    CStream& m_stream;
    // A memory stream's bytes, read in place with the position kept here.
    const uint8_t* m_pData = m_stream.GetData();
    int32_t m_dataSize = m_pData != nullptr ? m_stream.GetSize() : -1;
    int32_t m_offset = m_stream.GetReadOffset();
    uint64_t& m_modelMask;
    CMsgStack& m_messages;
    int m_nesting = 0;
    bool m_refreshLinks = true;
    bool m_damaged = false;   // a residue record could not be read
    int32_t m_foldStatus = 0; // 0: no header read
    bool m_unsetFoldsEarly = false;
    int m_onDemandDepth = 0;
    std::vector<std::unique_ptr<CCard>> m_cards;
    EntityResolver m_resolve = [this](uint8_t code, int32_t serial) {
        return Resolve(code, serial);
    };

    // The first pass resolves only the ordinary atoms already built.
    EntityResolver m_resolveReadAtom = [this](uint8_t code, int32_t serial) -> CEntity* {
        return code == kAtomRefCode && m_atoms.IsIndex(serial) &&
                       m_atoms.states[serial] == SlotState::Built
                   ? m_atoms.entities[serial].get()
                   : nullptr;
    };
    CMsgStack m_firstPassMessages; // a bond refused there is read again

    CSlotTable<CCenter> m_atoms;
    CSlotTable<CPseudoCenter> m_points;
    CSlotTable<CLink> m_links;
    std::vector<std::array<CCenter*, 2>> m_linkEnds; // by link slot, for Read ones
    // The second pass adds children to atoms before it reaches the bonds.
    bool m_childOrderWaits = false;
    CSlotTable<CMeta> m_metas;
    std::vector<CRecordPlace> m_constraintPlaces;
    std::vector<CRecordPlace> m_planePlaces;
    std::vector<CRecordPlace> m_transitionPlaces;
    std::vector<std::unique_ptr<CConstraint>> m_constraints;
    std::vector<std::unique_ptr<CPlane>> m_planes;
    std::vector<std::unique_ptr<CTransition>> m_transitions;
};
} // namespace

bool CFragment::WriteStream(CStream& stream)
{
    const int foldStatus = FoldStatus();
    // Centroid atoms go after the others, and the fragment keeps that order.
    std::stable_partition(m_atoms.begin(), m_atoms.end(),
                          [](const auto& pAtom) { return !pAtom->IsCentroid(); });
    return WriteFragmentRecords(stream, nullptr, nullptr, m_saveHydrogenBonds, foldStatus);
}

bool CFragment::WritePart(CStream& stream, EntityFilter keep, const double matrix[16],
                          bool saveHydrogenBonds, int foldStatus)
{
    return WriteFragmentRecords(stream, keep, matrix, saveHydrogenBonds, foldStatus);
}

bool CFragment::WriteFragmentRecords(CStream& stream, EntityFilter keep, const double* pMatrix,
                                     bool saveHydrogenBonds, int foldStatus)
{
    auto kept = [keep](const CEntity& entity) { return !keep || keep(entity); };
    auto numberInOrder = [&kept](const auto& list) {
        int32_t serial = 0;
        for (const auto& pEntity : list)
            if (kept(*pEntity))
                pEntity->m_serial = serial++;
    };
    numberInOrder(m_points);
    // Only the groups written are numbered, so a reference to a ring never
    // shifts past a skipped hydrogen bond.
    auto isWritten = [this, saveHydrogenBonds](const CMeta& meta) {
        if (meta.IsClass(QV_HBOND))
            return saveHydrogenBonds;
        if (meta.IsClass(QV_CFD) || meta.IsClass(QV_CFDGROUP))
            return m_hasFeatures;
        if (meta.IsClass(QV_SUPERCENTER))
            return meta.NumberOfParents() == 1 && meta.FirstParent()->IsClass(QV_ATOM);
        return true;
    };
    int32_t metaSerial = 0;
    for (const auto& pMeta : m_metas)
        if (kept(*pMeta))
            pMeta->m_serial = isWritten(*pMeta) ? metaSerial++ : -1;

    CCard card;
    card.BeginRecord(kHeaderRecord);
    card.PutString(m_name);
    card.PutInt(foldStatus);
    // The flags follow only when one is set: the header stays as it was else.
    if (m_declared3D)
        card.PutInt(kDeclared3DFlag);
    if (!card.WriteRecord(&stream))
        return false;

    // Each own position moved as MoveEntities would move it.
    auto movedPosition = [pMatrix](const CEntity& entity, double out[3]) {
        double own[3];
        entity.GetOwnPosition(own);
        MovePoint(pMatrix, own, out);
    };
    // An atom record names no other entity, so atoms are numbered as they
    // are written, centroids after the others.  One card for the many atom
    // and bond records: a fresh card per record costs an allocation of its
    // buffer each.
    std::vector<CCenter*> centroids;
    int32_t atomSerial = 0;
    for (const auto& pAtom : m_atoms) {
        if (!kept(*pAtom))
            continue;
        if (pAtom->IsCentroid()) {
            centroids.push_back(pAtom.get());
            continue;
        }
        pAtom->m_serial = atomSerial++;
        double position[3];
        if (pMatrix)
            movedPosition(*pAtom, position);
        else
            pAtom->GetPosition(position);
        if (!pAtom->Write(stream, card, position))
            return false;
    }
    if (!centroids.empty()) {
        for (CCenter* pCentroid : centroids)
            pCentroid->m_serial = atomSerial++;
        // A centroid record names its parents, whatever their kind.
        numberInOrder(m_links);
        for (const CCenter* pCentroid : centroids) {
            if (!pCentroid->Write(stream, card))
                return false;
        }
    }
    // A bond record names its atoms only: bonds too are numbered as written.
    int32_t linkSerial = 0;
    for (const auto& pLink : m_links) {
        if (!kept(*pLink))
            continue;
        pLink->m_serial = linkSerial++;
        if (!pLink->Write(stream, card))
            return false;
    }
    for (const auto& pConstraint : m_constraints) {
        if (!kept(*pConstraint))
            continue;
        const bool constraintWritten = IsKeywordConstraint(*pConstraint)
                                           ? WriteKeywordConstraint(*pConstraint, stream)
                                           : pConstraint->Write(stream);
        if (!constraintWritten)
            return false;
    }
    for (const auto& pPoint : m_points) {
        if (kept(*pPoint) && !pPoint->Write(stream))
            return false;
    }
    for (const auto& pPlane : m_planes) {
        if (kept(*pPlane) && !pPlane->Write(stream))
            return false;
    }
    for (const auto& pTransition : m_transitions) {
        if (kept(*pTransition) && !pTransition->Write(stream))
            return false;
    }
    for (const auto& pMeta : m_metas) {
        if (!kept(*pMeta) || pMeta->m_serial < 0)
            continue;
        if (pMatrix && pMeta->IsClass(QV_CFD)) {
            double position[3];
            movedPosition(*pMeta, position);
            if (!static_cast<const CCFD&>(*pMeta).Write(stream, position))
                return false;
        } else if (!pMeta->Write(stream)) {
            return false;
        }
    }
    return true;
}

bool CFragment::ReadStream(CStream& stream, uint64_t& modelMask, CMsgStack& messages, int nesting,
                           bool refreshLinks)
{
    return CFragmentReader(*this, stream, modelMask, messages, nesting, refreshLinks).Read();
}
