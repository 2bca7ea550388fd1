#pragma once

#include "core/model/EntityName.h"
#include "core/model/RelationList.h"
#include "core/storage/EntityClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCard;
class CEntity;
class CEntityArena;

// The class word: one bit per class (QV_*), low and high 32-bit halves.
using EntityClass = uint64_t;

// The display-model word of an entity or a molecule.  The style is the word
// masked with SET_MODELMASK; bits outside it are flags of their users.
using ModelMask = uint64_t;
constexpr uint64_t SET_MODELMASK = 0x0F40003F;

// Model styles (the word masked with SET_MODELMASK).
constexpr uint64_t kModelWire = 0x1;
constexpr uint64_t kModelBallAndWire = 0x2;
constexpr uint64_t kModelTube = 0x4;
constexpr uint64_t kModelBallAndSpoke = 0x8;
constexpr uint64_t kModelSpaceFilling = 0x10;
constexpr uint64_t kModelHidden = 0x20;
constexpr uint64_t kModelLine = 0x1000000;

// Draw options chosen by the model drawing.
constexpr uint32_t kDrawFineSpheres = 0x1;       // sphere list 2 instead of 0
constexpr uint32_t kDrawShowAtoms = 0x2;         // atoms of the wire styles, larger tubes
constexpr uint32_t kDrawCurrentSegment = 0x4;    // the atom lies in the current segment
constexpr uint32_t kDrawFreeValences = 0x8;      // free valences drawn specially
constexpr uint32_t kDrawTypedStripes = 0x10;     // bond types striped on tubes
constexpr uint32_t kDrawAlignmentCircles = 0xA0; // alignment circles (drawn by the caller)
constexpr uint32_t kDrawCoarseSpheres = 0x200;   // the coarsest sphere list instead of 0

// Entities created by a deletion (replacement free valences and their bonds);
// the caller adds them to the owning container.
using CreatedEntities = std::vector<std::unique_ptr<CEntity>>;

// Resolves an entity reference read from a record (class code byte and serial
// index) against the entities read so far; null when it names none.
using EntityResolver = std::function<CEntity*(uint8_t code, int32_t serial)>;

// A 64-bit class or model word from its two 32-bit halves.
constexpr uint64_t MakeClassWord(uint32_t low, uint32_t high)
{
    return static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}

// Root of every object of a molecule's model.  Each entity has a name, a class
// word with exactly one bit set, a display-model word, a colour, a pick flag
// and two lists: its parents (the entities that define it) and its children
// (the entities it helps define).  A child always registers with its parents
// through AddChild, so both lists change together.  The lists start in a few
// slots inside the entity (CEntityRelations) and move to the heap when longer.
//
// Ownership: entities are owned by one container (a fragment, a graphics or
// plot list); the parent and child lists only observe.  Removal is Delete
// (flag, unlink from the graph, cascade to children), then the owner purges
// the flagged entities.
class CEntity : protected CEntityRelations
{
public:
    // One entity reference (code byte and serial index); null writes the
    // empty reference.
    static void PutRef(CCard& card, const CEntity* pEntity);

    // The parents take the entity's relation slots (most classes are defined
    // by their parents).
    CEntity(std::string name, int32_t pick);
    // The parents take up to parentRoom of the entity's slots and the
    // children the rest, for classes whose neighbour counts are known (a
    // bond has two parents, an atom rarely has any): no heap blocks for the
    // usual lists when many are made at once.  Children beyond the slots left
    // take heap room as they come, whatever childRoom says.  The name is
    // taken by reference: the classes made by the thousand pass theirs on
    // without another move.
    CEntity(std::string&& name, int32_t pick, size_t parentRoom, size_t childRoom);
    // Copies every field, the two lists included (into the copy's own
    // slots): they still point at the source's neighbours until RemapLinks
    // re-points them.
    CEntity(const CEntity&) = default;
    CEntity& operator=(const CEntity&) = delete;
    // Neither detaches the entity nor touches its neighbours: the owner
    // destroys an entity after Delete, or together with all its neighbours.
    virtual ~CEntity();

    // Entities live in `new (pArena)`'s arena, else a CEntityArenaScope's on
    // this thread, else on the heap; `delete` frees either kind.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, CEntityArena* pArena);
    static void operator delete(void* pObject) noexcept;
    static void operator delete(void* pObject, CEntityArena* pArena) noexcept;

    // Appends child to this entity's children and this entity to the child's
    // parents; no duplicate check.
    virtual void AddChild(CEntity* pChild);
    // Remove the first occurrence; nothing when absent.
    virtual void RemoveChild(CEntity* pChild);
    // Puts back a child list saved earlier, in its order, for a caller that
    // set some children aside for a while; the children's parent lists are
    // not touched.
    void RestoreChildren(CEntity* const* first, CEntity* const* last)
    {
        m_children.assign(first, last);
    }
    virtual void RemoveParent(CEntity* pParent);
    // Replaces every parent and child pointer by that entity's m_pCopy.
    virtual void RemapLinks();
    // Draws the entity with the draw options and the 64-bit display word.
    // Every drawable class overrides it; the base is an internal error.
    virtual void Draw(uint32_t drawOptions, uint64_t displayWord);
    // Flags the entity, detaches it from its parents and deletes its children
    // in turn; entities the deletion creates are appended to `created`.
    virtual void Delete(CreatedEntities& created);

    // The mean of the parents' positions; the own position without parents.
    virtual double GetX() const;
    virtual double GetY() const;
    virtual double GetZ() const;
    virtual void GetPosition(double out[3]) const;
    // The own coordinates, whatever the parents (a ligand centre's stored place).
    void GetOwnPosition(double out[3]) const
    {
        out[0] = m_position[0];
        out[1] = m_position[1];
        out[2] = m_position[2];
    }
    // Own coordinates, used only while the entity has no parents.  NaN is an
    // internal error: readers refuse it before it gets here.
    virtual void SetX(double x);
    virtual void SetY(double y);
    virtual void SetZ(double z);
    virtual void SetPosition(const double in[3]);
    // The segment shared by all parents; -1 without parents, when a parent
    // answers -1, or when two parents differ.
    virtual int GetSegment() const;
    // A direction perpendicular to the entity for a unit input vector; 1 when
    // a fixed axis replaced the entity's own.  The base copies in to out, 0.
    virtual int GetPerpendicular(const double in[3], double out[3]) const;
    virtual std::string GetName() const;
    virtual std::string GetNamePrefix() const;
    // Replaces the style bits (SET_MODELMASK) and keeps the flag bits; the
    // model must lie inside SET_MODELMASK.  Answers whether the word changed.
    virtual bool SetModel(uint64_t model);

    size_t NumberOfParents() const { return m_parents.size(); }
    size_t NumberOfChildren() const { return m_children.size(); }
    const CRelationList& Parents() const { return m_parents; }
    const CRelationList& Children() const { return m_children; }
    CEntity* FirstParent() const;
    CEntity* SecondParent() const;
    CEntity* ThirdParent() const;
    CEntity* FourthParent() const;
    bool HasChild(const CEntity* pEntity) const;
    bool IsChildOf(const CEntity* pEntity) const;
    // The first child whose class word intersects the mask, or null.
    CEntity* FindChildOfClass(uint32_t lowMask, uint32_t highMask) const;

    uint64_t GetClass() const { return m_class; }
    // Single-class test: both words equal.
    bool IsClass(uint64_t classWord) const { return m_class == classWord; }
    // Filter test: either word intersects the mask.
    bool MatchesMask(uint64_t mask) const { return (m_class & mask) != 0; }
    bool IsDeleting() const { return m_deleting; }

    uint64_t GetModel() const { return m_model; }
    // Stores the word as it is, flags included (record readers).
    void SetModelWord(uint64_t model) { m_model = model; }
    // Answers whether any bit was newly set.
    bool AddModelBits(uint32_t low, uint32_t high);
    // Answers whether any of the bits was set before.
    bool ClearModelBits(uint32_t low, uint32_t high);
    // Answers the new word.
    uint64_t ToggleModelBits(uint32_t low, uint32_t high);
    // The entity's own style bits combined with the display word's flags, or
    // the display word when the entity has no style of its own.
    uint64_t EffectiveModel(uint64_t displayWord) const;

    uint32_t GetColor() const { return m_color; }
    // Answers whether the colour changed.
    bool SetColor(uint32_t color);

    // Push and pop the class word as two selection names (low, then high)
    // around an entity's drawing.
    void PushClassNames() const;
    void PopClassNames() const;
    // The entity's 32-bit selection name, made on first use and forgotten
    // when the entity is destroyed; FromSelectionHandle maps a hit back (null
    // for a handle no live entity holds).
    uint32_t SelectionHandle() const;
    static CEntity* FromSelectionHandle(uint32_t handle);

    CEntityName m_name; // read like a const std::string, short names kept inline
    CEntity* m_pCopy = nullptr; // the copy while a fragment is duplicated
    int32_t m_pick = 0;         // 1 while on the pick stack
    int32_t m_mark = 0;         // scratch mark of the flood fills
    int32_t m_serial = 0;       // list position, set by the writer before saving
    int32_t m_ringMark = 0;     // scratch mark of the closed-ring test and ligand search
    int32_t m_pathMark = 0;     // scratch mark of the ring-size walk
    int32_t m_valenceCode = 0;  // free valences a reader left pending (AddPendingFreeValences)

protected:
    // The first normalisable of v x (1,0,0), v x (0,1,0), v x (0,0,1);
    // an internal error when none is (v is a zero vector).
    static void FixedAxisPerpendicular(const double v[3], double out[3]);
    // The perpendicular rule of an entity along the axis from a to b: a
    // fixed-axis perpendicular (answer 1) when v lies within 0.98 of the axis
    // either way, else normalise(v - (v.u) u) (answer 0).
    static int AxisPerpendicular(const double v[3], const double a[3], const double b[3],
                                 double out[3]);

    // Record fields of the entities defined by their parents (centroid atoms,
    // points): the parent count (int16) and one entity reference per parent;
    // the parents' serial indices must be set.
    // The unit normal of the plane through the first three parents'
    // positions, (p0 - p1) x (p2 - p1) from the unit edges; at least three
    // parents must exist.
    void FirstParentsNormal(double out[3]) const;
    void PutParentRefs(CCard& card) const;
    // Reads a parent count and that many references, and joins each one
    // that names an existing entry of `list` by `code` as its child; other
    // references are skipped.
    template <class TEntity>
    void JoinReferencedParents(CCard& card, uint8_t code,
                               const std::vector<std::unique_ptr<TEntity>>& list);
    // The same with any resolver: every reference it resolves is joined.
    void JoinResolvedParents(CCard& card, const EntityResolver& resolve);
    // Registers this entity with each reference that resolves to an atom or
    // a point; a reference that names neither is skipped.
    void GetParentRefs(CCard& card, const EntityResolver& resolve);
    // The optional record tail: colour (uint32) and model word (int64),
    // written only when either is non-zero; a short record reads 0.
    void PutColorAndModel(CCard& card) const;
    // The name field of a record; empty when the record ends before its
    // terminator.
    void GetNameField(CCard& card);
    void GetColorAndModel(CCard& card);

    double m_position[3] = {0.0, 0.0, 0.0};
    uint64_t m_class = 0;
    uint64_t m_model = 0; // 0 takes the molecule's default
    // The small fields last, side by side, so that no padding sits between
    // them (an entity is made for every atom and bond of a large read).
    uint32_t m_color = 0; // bytes red, green, blue, alpha; 0 takes the class or element colour
    bool m_deleting = false;

private:
    // Whether SelectionHandle entered this entity in the handle table, so
    // that only those entities look themselves up there when destroyed.  A
    // copy is a new object without a handle of its own.
    struct CHandleMark
    {
        CHandleMark() = default;
        CHandleMark(const CHandleMark&) {}
        CHandleMark& operator=(const CHandleMark&) { return *this; }
        bool held = false;
    };
    mutable CHandleMark m_handleMark;
};

template <class TEntity>
void CEntity::JoinReferencedParents(CCard& card, uint8_t code,
                                    const std::vector<std::unique_ptr<TEntity>>& list)
{
    JoinResolvedParents(card, [code, &list](uint8_t refCode, int32_t serial) -> CEntity* {
        const bool inList = serial >= 0 && static_cast<size_t>(serial) < list.size();
        return refCode == code && inList ? list[serial].get() : nullptr;
    });
}
