#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEntity;

// The ordered selection of one geometry: the entities the user picked, oldest
// first.  Positions at the interface are 1-based (1 the first pick, Count()
// the top).  The stack only observes its entities; each entity's m_pick
// mirrors membership (1 while on the stack).  Whoever deletes an entity
// unpicks it first.  Duplicates are allowed: toggling callers test IndexOf.
class CPickStack
{
public:
    int Count() const { return static_cast<int>(m_stack.size()); }
    // The caller guarantees 1 <= position <= Count().
    CEntity* Entity(int position) const { return m_stack[static_cast<size_t>(position - 1)]; }
    uint64_t EntityClass(int position) const;
    // The label of a picked entity; a position out of range stops the program.
    std::string EntityName(int position) const;
    // The most recent pick, or null.
    CEntity* Top() const;
    // The first position of the entity, 0 when absent.
    int IndexOf(const CEntity* pEntity) const;
    // The two topmost entries are the same entity (clicked twice).
    bool LastTwoSame() const;

    // Appends the entity (null: nothing) and sets its m_pick.
    void Push(CEntity* pEntity);
    // Removes the entry at a position and clears its m_pick; nothing out of range.
    void Remove(int position);
    // Removes the top entry; its m_pick is cleared only with clearPick.
    void Pop(bool clearPick);
    // At least two entries, else the program stops.
    void SwapTopTwo();
    // Removes every entry whose class word meets the mask (lo, hi), clearing
    // its m_pick; answers 1024 when any was removed, else 0.
    uint64_t Unpick(uint32_t lo, uint32_t hi);
    // Empties the target, then appends the entries whose class meets the mask
    // (all with the all-ones mask) without touching m_pick.
    void CopyClasses(CPickStack& target, uint32_t lo, uint32_t hi) const;
    // Pushes every entity of the other stack that this one does not hold.
    void Merge(const CPickStack& other);
    // After a geometry copy: clears m_pick of each entry's copy (m_pCopy),
    // then empties the list without touching the entries themselves.
    void ReleaseCopies();
    // The representative position of a picked entity; answers the class code
    // of the rule used (0 for a class without one, position at the origin).
    uint64_t Position(int position, double out[3]) const;
    // The normal of a picked plane; any other class stops the program.
    void PlaneNormal(int position, double out[3]) const;

private:
    std::vector<CEntity*> m_stack; // not owned; the last element is the top
};
