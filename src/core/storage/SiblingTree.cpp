/*
 * Searches, changes and checks the red-black tree that joins the entries of one storage. Entries
 * hold no link to their parent, so Parent finds it by descending from the root by name; rotations,
 * Insert and Remove all depend on that, and names must not change while an entry is linked. Insert
 * and Remove first relink and then restore the colour rules, noting each altered entry through
 * Touch. The static searches read through CEntries, so they also work on a directory that is not
 * held in memory.
 */
#include "core/storage/SiblingTree.h"

#include <algorithm>
#include <utility>

namespace {

// Deeper than any red-black tree of 2^32 entries can be.
constexpr uint32_t kMaxTreeDepth = 128;

uint8_t UpperAscii(uint8_t c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

} // namespace

int CSiblingTree::CompareNames(const CCfDirEntry& a, const CCfDirEntry& b)
{
    if (a.m_nameLength != b.m_nameLength)
        return a.m_nameLength < b.m_nameLength ? -1 : 1;
    // The length counts bytes, two per character, so 10 bytes give 5 characters. The cap keeps a
    // damaged length from reading past the name field.
    const uint32_t chars = std::min<uint32_t>(a.m_nameLength / 2, kCfNameBytes / 2);
    for (uint32_t i = 0; i < chars; ++i) {
        const uint8_t ca = UpperAscii(a.m_name[2 * i]);
        const uint8_t cb = UpperAscii(b.m_name[2 * i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

namespace {

CSiblingTree::CEntries HeldEntries(const std::vector<CCfDirEntry>& dir)
{
    // The function refers to the caller's vector and must not outlive it; each call returns a copy
    // of the entry.
    return {dir.size(), [&dir](uint32_t index) { return dir[index]; }};
}

} // namespace

bool CSiblingTree::Find(const std::vector<CCfDirEntry>& dir, uint32_t storage,
                        const CCfDirEntry& key, uint32_t& found)
{
    return Find(HeldEntries(dir), storage, key, found);
}

// A name that is not there is no failure: the result is true with found left at kCfNoEntry. False
// means a bad storage index or a damaged tree.
bool CSiblingTree::Find(const CEntries& dir, uint32_t storage, const CCfDirEntry& key,
                        uint32_t& found)
{
    found = kCfNoEntry;
    if (storage >= dir.m_count)
        return false;
    uint32_t current = dir.m_at(storage).m_child;
    for (size_t steps = 0; current != kCfNoEntry; ++steps) {
        // A sound descent visits no entry twice, so more steps than entries means that the links
        // form a loop.
        if (current >= dir.m_count || steps > dir.m_count)
            return false;
        const CCfDirEntry entry = dir.m_at(current);
        const int c = CompareNames(key, entry);
        if (c == 0) {
            found = current;
            return true;
        }
        current = c < 0 ? entry.m_left : entry.m_right;
    }
    return true;
}

void CSiblingTree::Touch(uint32_t index)
{
    // An entry is listed once however often it changes, in the order of the first changes.
    if (std::find(m_changed.begin(), m_changed.end(), index) == m_changed.end())
        m_changed.push_back(index);
}

void CSiblingTree::SetColour(uint32_t index, uint8_t colour)
{
    // Indexes outside the directory are ignored, so callers can pass a missing child or the root
    // of an empty tree.
    if (Valid(index) && m_dir[index].m_colour != colour) {
        m_dir[index].m_colour = colour;
        Touch(index);
    }
}

// Follows the path a search for the node's name would take and remembers the last entry passed.
// This needs only the name order, not the colours, so it also works halfway through a rebalance.
// False means the node was not reached.
bool CSiblingTree::Parent(uint32_t node, uint32_t& parent) const
{
    parent = kCfNoEntry;
    uint32_t current = Root();
    for (size_t steps = 0; Valid(current) && steps <= m_dir.size(); ++steps) {
        if (current == node)
            return true;
        const int c = CompareNames(m_dir[node], m_dir[current]);
        if (c == 0)
            return false; // another entry of the same name: a damaged tree
        parent = current;
        current = c < 0 ? m_dir[current].m_left : m_dir[current].m_right;
    }
    return false;
}

void CSiblingTree::Replace(uint32_t parent, uint32_t oldChild, uint32_t newChild)
{
    // The tree root hangs from the storage entry itself, so a new root is a change to that entry's
    // child link.
    if (parent == kCfNoEntry) {
        m_dir[m_storage].m_child = newChild;
        Touch(m_storage);
    } else {
        if (m_dir[parent].m_left == oldChild)
            m_dir[parent].m_left = newChild;
        else
            m_dir[parent].m_right = newChild;
        Touch(parent);
    }
}

// Lifts the right child into the node's place. If 5 has right child 8, and 8 has left child 7,
// then 8 ends above 5 and 7 becomes the right child of 5; the name order stays the same. Colours
// are left to the caller.
bool CSiblingTree::RotateLeft(uint32_t node)
{
    const uint32_t pivot = m_dir[node].m_right;
    uint32_t parent = kCfNoEntry;
    // The parent must be looked up before the links change, since the search runs through them. A
    // failure here leaves the tree untouched.
    if (!Valid(pivot) || !Parent(node, parent))
        return false;
    m_dir[node].m_right = m_dir[pivot].m_left;
    m_dir[pivot].m_left = node;
    Replace(parent, node, pivot);
    Touch(node);
    Touch(pivot);
    return true;
}

// Mirror image of RotateLeft: the left child rises, and its right subtree becomes the node's left
// one.
bool CSiblingTree::RotateRight(uint32_t node)
{
    const uint32_t pivot = m_dir[node].m_left;
    uint32_t parent = kCfNoEntry;
    if (!Valid(pivot) || !Parent(node, parent))
        return false;
    m_dir[node].m_left = m_dir[pivot].m_right;
    m_dir[pivot].m_right = node;
    Replace(parent, node, pivot);
    Touch(node);
    Touch(pivot);
    return true;
}

// Descends to the empty link where the name belongs, hangs the node there and repairs the colours
// upwards. A name that already exists gives false before anything is changed.
bool CSiblingTree::Insert(uint32_t node)
{
    uint32_t parent = kCfNoEntry;
    uint32_t current = Root();
    int side = 0;
    for (size_t steps = 0; current != kCfNoEntry; ++steps) {
        if (!Valid(current) || steps > m_dir.size())
            return false;
        side = CompareNames(m_dir[node], m_dir[current]);
        if (side == 0)
            return false;
        parent = current;
        current = side < 0 ? m_dir[current].m_left : m_dir[current].m_right;
    }
    CCfDirEntry& entry = m_dir[node];
    entry.m_left = kCfNoEntry;
    entry.m_right = kCfNoEntry;
    // A red entry leaves the number of black entries on every path as it was, so the only rule it
    // can break is that a red entry has no red child.
    entry.m_colour = kCfRed;
    Touch(node);
    if (parent == kCfNoEntry) {
        m_dir[m_storage].m_child = node;
        Touch(m_storage);
    } else {
        (side < 0 ? m_dir[parent].m_left : m_dir[parent].m_right) = node;
        Touch(parent);
    }

    // From here on, z is the red entry whose parent may be red too. A false result from this loop
    // comes after the node was linked, so the directory in memory has already changed.
    uint32_t z = node;
    for (size_t steps = 0; steps <= m_dir.size(); ++steps) {
        uint32_t p = kCfNoEntry;
        uint32_t g = kCfNoEntry;
        if (!Parent(z, p))
            return false;
        if (p == kCfNoEntry || !IsRed(p))
            break;
        if (!Parent(p, g))
            return false;
        if (g == kCfNoEntry)
            break; // a red tree root; made black below
        const bool parentIsLeft = m_dir[g].m_left == p;
        const uint32_t uncle = parentIsLeft ? m_dir[g].m_right : m_dir[g].m_left;
        // With a red uncle, recolouring is enough: both children of g turn black and g turns red,
        // which keeps the black counts. The clash can then only reappear two levels up, at g.
        if (IsRed(uncle)) {
            SetColour(p, kCfBlack);
            SetColour(uncle, kCfBlack);
            SetColour(g, kCfRed);
            z = g;
            continue;
        }
        if (parentIsLeft) {
            // An inner grandchild is first turned to the outer side. z and p change places by
            // that, so p has to follow.
            if (z == m_dir[p].m_right) {
                if (!RotateLeft(p))
                    return false;
                p = z;
            }
            // Adding names A, B and C in that order brings C here with p = B and g = A: B turns
            // black, A red, and the left rotation in the other branch puts B on top with A and C
            // below it.
            SetColour(p, kCfBlack);
            SetColour(g, kCfRed);
            if (!RotateRight(g))
                return false;
        } else {
            if (z == m_dir[p].m_left) {
                if (!RotateRight(p))
                    return false;
                p = z;
            }
            SetColour(p, kCfBlack);
            SetColour(g, kCfRed);
            if (!RotateLeft(g))
                return false;
        }
        break;
    }
    // Blackening the root adds one to every path alike, so the counts stay equal.
    SetColour(Root(), kCfBlack);
    return true;
}

// An entry with at most one child is replaced by that child; one with two children by its in-order
// predecessor. If a black entry went missing from a path, FixAfterRemove restores the balance.
bool CSiblingTree::Remove(uint32_t node)
{
    uint32_t parent = kCfNoEntry;
    if (!Valid(node) || !Parent(node, parent))
        return false;
    CCfDirEntry& z = m_dir[node];
    const auto badLink = [this](uint32_t link) { return link != kCfNoEntry && !Valid(link); };
    if (badLink(z.m_left) || badLink(z.m_right))
        return false;

    uint32_t x = kCfNoEntry;
    // x may be kCfNoEntry, which says nothing about where the gap is, so its parent and side are
    // kept apart from it.
    uint32_t xParent = kCfNoEntry;
    bool xIsLeft = false;
    uint8_t removedColour = z.m_colour;
    if (z.m_left == kCfNoEntry || z.m_right == kCfNoEntry) {
        x = z.m_left != kCfNoEntry ? z.m_left : z.m_right;
        xParent = parent;
        // The side must be read before Replace overwrites the link to the node.
        xIsLeft = parent != kCfNoEntry && m_dir[parent].m_left == node;
        Replace(parent, node, x);
    } else {
        // The in-order predecessor takes the node's place in the tree; its
        // own slot and every other slot keep what they hold.
        uint32_t y = z.m_left;
        // The predecessor is the rightmost entry of the left subtree: for 50 with left child 30,
        // whose right child is 40, y ends at 40.
        for (size_t steps = 0; m_dir[y].m_right != kCfNoEntry; ++steps) {
            if (!Valid(m_dir[y].m_right) || steps > m_dir.size())
                return false;
            y = m_dir[y].m_right;
        }
        // Looked up while the tree is still whole; after the first relink the search could miss y.
        uint32_t yParent = kCfNoEntry;
        if (!Parent(y, yParent))
            return false;
        // y takes over the node's colour, so the colour lost from the tree is the one y had in its
        // old position.
        removedColour = m_dir[y].m_colour;
        x = m_dir[y].m_left;
        // A predecessor directly below the node keeps its own left subtree, so the gap lies under
        // y itself.
        if (yParent == node) {
            xParent = y;
            xIsLeft = true;
        } else {
            xParent = yParent;
            xIsLeft = false;
            Replace(yParent, y, x);
            m_dir[y].m_left = z.m_left;
        }
        Replace(parent, node, y);
        m_dir[y].m_right = z.m_right;
        m_dir[y].m_colour = z.m_colour;
        Touch(y);
    }
    z.m_left = kCfNoEntry;
    z.m_right = kCfNoEntry;
    Touch(node);
    // Losing a red entry changes no black count.
    if (removedColour == kCfRed)
        return true;
    return FixAfterRemove(x, xParent, xIsLeft);
}

// Paths through x are one black entry short. The loop either makes up for it by rotation or passes
// the shortage up, until x is red or is the root; painting x black at the end settles the first
// case and does no harm in the second.
bool CSiblingTree::FixAfterRemove(uint32_t x, uint32_t parent, bool xIsLeft)
{
    for (size_t steps = 0; parent != kCfNoEntry && !IsRed(x); ++steps) {
        if (steps > m_dir.size())
            return false;
        // Reads the links anew at each call, because the rotations below give x another sibling.
        const auto sibling = [&]() {
            return xIsLeft ? m_dir[parent].m_right : m_dir[parent].m_left;
        };
        uint32_t w = sibling();
        if (!Valid(w))
            return false; // unequal black counts: the tree was damaged
        // A red sibling is rotated above the parent. That leaves the counts alone and gives x a
        // black sibling, which the cases below require.
        if (IsRed(w)) {
            SetColour(w, kCfBlack);
            SetColour(parent, kCfRed);
            if (!(xIsLeft ? RotateLeft(parent) : RotateRight(parent)))
                return false;
            w = sibling();
            if (!Valid(w))
                return false;
        }
        const uint32_t nearChild = xIsLeft ? m_dir[w].m_left : m_dir[w].m_right;
        const uint32_t farChild = xIsLeft ? m_dir[w].m_right : m_dir[w].m_left;
        // Turning the sibling red makes its side one short as well, so the whole subtree under the
        // parent is now short and the work moves up a level.
        if (!IsRed(nearChild) && !IsRed(farChild)) {
            SetColour(w, kCfRed);
            x = parent;
            if (!Parent(x, parent))
                return false;
            xIsLeft = parent != kCfNoEntry && m_dir[parent].m_left == x;
            continue;
        }
        // The last rotation needs a red entry on the far side, so a red near child is first
        // rotated into the sibling's place.
        if (!IsRed(farChild)) {
            SetColour(nearChild, kCfBlack);
            SetColour(w, kCfRed);
            if (!(xIsLeft ? RotateRight(w) : RotateLeft(w)))
                return false;
            w = sibling();
            if (!Valid(w))
                return false;
        }
        // The sibling takes the parent's place and colour, and the two entries below it turn
        // black. The side of x gains the missing black entry and the far side keeps its count.
        SetColour(w, m_dir[parent].m_colour);
        SetColour(parent, kCfBlack);
        SetColour(xIsLeft ? m_dir[w].m_right : m_dir[w].m_left, kCfBlack);
        if (!(xIsLeft ? RotateLeft(parent) : RotateRight(parent)))
            return false;
        x = Root();
        break;
    }
    SetColour(x, kCfBlack);
    return true;
}

bool CSiblingTree::InOrder(const std::vector<CCfDirEntry>& dir, uint32_t storage,
                           std::vector<uint32_t>& entries)
{
    return InOrder(HeldEntries(dir), storage, entries);
}

bool CSiblingTree::InOrder(const CEntries& dir, uint32_t storage, std::vector<uint32_t>& entries)
{
    CInOrderWalk walk(storage);
    uint32_t entry = kCfNoEntry;
    int step = 0;
    // Entries are appended to what the vector holds already. On a damaged tree those found before
    // the damage stay in it.
    while ((step = walk.Next(dir, entry)) == 1)
        entries.push_back(entry);
    return step == 0;
}

// Goes left as far as possible, stacking what it passes, then returns the top and continues from
// its right link. With root 5 and children 3 and 8, the calls give 3, 5, 8 and then 0. Pass the
// same directory to every call.
int CSiblingTree::CInOrderWalk::Next(const CEntries& dir, uint32_t& entry)
{
    if (!m_started) {
        if (m_storage >= dir.m_count)
            return -1;
        m_current = dir.m_at(m_storage).m_child;
        m_started = true;
    }
    // Each entry is fetched once, as it is left: its right link is all that
    // is needed afterwards, and it is kept on the stack with the index.
    while (m_current != kCfNoEntry) {
        // The count runs over the whole walk, not one call, so a loop in the links ends once more
        // entries were visited than exist.
        if (m_current >= dir.m_count || ++m_visits > dir.m_count)
            return -1;
        const CCfDirEntry node = dir.m_at(m_current);
        m_stack.emplace_back(m_current, node.m_right);
        m_current = node.m_left;
    }
    if (m_stack.empty())
        return 0;
    entry = m_stack.back().first;
    m_current = m_stack.back().second;
    m_stack.pop_back();
    return 1;
}

// A missing link counts as one, so an empty tree gives 1 and a single black entry gives 2.
int CSiblingTree::BlackHeight() const
{
    const uint32_t root = Root();
    if (IsRed(root))
        return -1;
    return BlackHeightOf(root, 0, nullptr, nullptr);
}

int CSiblingTree::BlackHeightOf(uint32_t node, uint32_t depth, const CCfDirEntry* pLow,
                                const CCfDirEntry* pHigh) const
{
    if (node == kCfNoEntry)
        return 1;
    // The depth limit also bounds the recursion.
    if (!Valid(node) || depth > kMaxTreeDepth)
        return -1;
    const CCfDirEntry& e = m_dir[node];
    // The bounds are the nearest ancestors on either side. Equality fails too, so duplicate names
    // make the tree invalid.
    if ((pLow != nullptr && CompareNames(*pLow, e) >= 0) ||
        (pHigh != nullptr && CompareNames(e, *pHigh) >= 0))
        return -1;
    if (e.m_colour == kCfRed && (IsRed(e.m_left) || IsRed(e.m_right)))
        return -1;
    const int left = BlackHeightOf(e.m_left, depth + 1, pLow, &e);
    const int right = BlackHeightOf(e.m_right, depth + 1, &e, pHigh);
    // A right side of -1 needs no test of its own, because it differs from a left side that
    // passed.
    if (left < 0 || left != right)
        return -1;
    return left + (e.m_colour == kCfBlack ? 1 : 0);
}
