/*
 * Turns a SMILES key into a compact connection table that scanning threads can share. FromKey
 * reads the key into a scratch fragment; FromFragment checks it atom by atom through
 * CollectBondEnds and packs elements, offsets and bond ends into one vector of 16-bit values.
 * CKeyGraphSlot makes the graph at the first request and publishes the pointer before the flag.
 * CountKeyRingClosures works on the text alone, so a key can be judged without being read.
 */
#include "gui/common/KeyGraph.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/smiles/SmilesReader.h"
#include "core/structure/SmilesSupport.h"

#include <bitset>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace {

// Offsets into the bond ends are stored as uint16_t, so their total must not pass 65535.
constexpr size_t kMostBondEnds = std::numeric_limits<uint16_t>::max();

// The bond ends of one atom in the order its children list them; false when
// the atom is tied to an atom otherwise than by a bond or a bond is one the
// graph cannot hold.
bool CollectBondEnds(const CCenter& atom, const CAtomPositions& positions,
                     std::vector<CKeyGraph::BondEnd>& ends)
{
    for (const CEntity* pParent : atom.Parents())
        if (pParent->IsClass(QV_ATOM))
            return false;
    // Ends from here on belong to this atom; the search for a second bond to the same neighbour
    // looks at these alone.
    const size_t first = ends.size();
    for (const CEntity* pChild : atom.Children()) {
        if (pChild->IsClass(QV_ATOM))
            return false;
        if (!pChild->IsClass(QV_BOND))
            continue;
        const CLink& link = *static_cast<const CLink*>(pChild);
        const CCenter* pOther = link.OtherAtom(&atom);
        const size_t other = positions.Find(pOther);
        if (other == CAtomPositions::kNone || pOther == &atom || link.m_bondType < 0 ||
            link.m_bondType >= CKeyGraph::kBondTypes)
            return false;
        // Neighbour 5 with bond type 2 is stored as 42. The largest value, 8190 * 8 + 7 = 65527,
        // still fits 16 bits, which is why the atom limit must be checked before this runs.
        const auto end = static_cast<CKeyGraph::BondEnd>(other * CKeyGraph::kBondTypes +
                                                         static_cast<size_t>(link.m_bondType));
        for (size_t i = first; i < ends.size(); ++i)
            if (CKeyGraph::Neighbour(ends[i]) == other)
                return false;
        ends.push_back(end);
    }
    return true;
}

// Joins atoms bond by bond in a union-find: a bond between atoms already connected closes one
// independent ring. In a triangle two bonds join and the third closes, giving 1.
int CountRings(size_t atoms, const std::vector<size_t>& firsts,
               const std::vector<CKeyGraph::BondEnd>& ends)
{
    std::vector<size_t> parent(atoms);
    std::iota(parent.begin(), parent.end(), size_t{0});
    const auto root = [&parent](size_t i) {
        // Each step also points the atom at its grandparent, which keeps later walks short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    int rings = 0;
    for (size_t atom = 0; atom < atoms; ++atom) {
        for (size_t i = firsts[atom]; i < firsts[atom + 1]; ++i) {
            const size_t other = CKeyGraph::Neighbour(ends[i]);
            if (other < atom)
                continue; // each bond once, from its lower atom
            const size_t a = root(atom);
            const size_t b = root(other);
            if (a == b)
                ++rings;
            else
                parent[a] = b;
        }
    }
    return rings;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Ring-closure numbers open at one moment of a key's text.  The numbers keys
// use (0..99) need no allocation: loading counts the closures of every key.
class COpenClosures
{
public:
    // Opens the number, or closes it when open: whether it closed a ring.
    bool Toggle(long number)
    {
        if (number >= 0 && number < kFewNumbers) {
            m_few.flip(static_cast<size_t>(number));
            // Tested after the flip: a clear bit means the number was open and has just closed.
            return !m_few.test(static_cast<size_t>(number));
        }
        if (m_more.erase(number) != 0)
            return true;
        m_more.insert(number);
        return false;
    }

private:
    static constexpr long kFewNumbers = 100;
    std::bitset<kFewNumbers> m_few;
    std::unordered_set<long> m_more;
};

} // namespace

CKeyGraphSlot::~CKeyGraphSlot()
{
    delete m_pGraph.load(std::memory_order_acquire);
}

const CKeyGraph* CKeyGraphSlot::Get(const std::string& key, CFragment& scratch) const
{
    if (IsMade())
        return Made();
    // Several threads may get here together, each reading into its own scratch fragment, so no
    // lock is held during the read.
    std::unique_ptr<CKeyGraph> pMine = CKeyGraph::FromKey(key, scratch);
    const CKeyGraph* pNone = nullptr;
    // The winner gives its graph up to the slot; a loser still owns its own, which pMine deletes
    // on return. Without a graph the exchange is skipped and only the flag is set, so the key is
    // not read again.
    if (pMine != nullptr &&
        m_pGraph.compare_exchange_strong(pNone, pMine.get(), std::memory_order_acq_rel))
        (void)pMine.release();
    // Published after the graph: whoever sees it made sees the graph too.
    m_made.store(true, std::memory_order_release);
    return Made();
}

const CKeyGraph* CKeyGraphSlot::Made() const
{
    return IsMade() ? m_pGraph.load(std::memory_order_acquire) : nullptr;
}

int CountKeyRingClosures(const std::string& key)
{
    // Names and labels may hold any character: such a text is not counted.
    if (key.find_first_of("'\"{") != std::string::npos)
        return std::numeric_limits<int>::max();
    // A number closes its ring when it comes again and may then open another.
    COpenClosures open;
    // In C1CC1C1CC1 the number 1 opens, closes, opens and closes again, which counts 2. A number
    // left open counts nothing.
    int closures = 0;
    size_t position = 0;
    while (position < key.size()) {
        const char c = key[position];
        if (c == '[') {
            // Digits inside brackets are isotopes, hydrogen counts or charges, not closures, so
            // the whole atom is skipped. A bracket without an end finishes the scan.
            const size_t close = key.find(']', position);
            position = close == std::string::npos ? key.size() : close + 1;
        } else if (IsDigit(c)) {
            closures += open.Toggle(c - '0') ? 1 : 0;
            ++position;
        } else if (c == '%' && position + 1 < key.size() && key[position + 1] == '(') {
            // "%(N)": the number up to the ")".
            position += 2;
            // The bound below keeps the number under ten million, so it cannot overflow a long.
            // The ")" is passed over by the last branch.
            long number = 0;
            while (position < key.size() && IsDigit(key[position]) && number < 1000000)
                number = 10 * number + (key[position++] - '0');
            closures += open.Toggle(number) ? 1 : 0;
        } else if (c == '%' && position + 2 < key.size() && IsDigit(key[position + 1]) &&
                   IsDigit(key[position + 2])) {
            closures += open.Toggle(10 * (key[position + 1] - '0') + (key[position + 2] - '0')) ? 1 : 0;
            position += 3;
        } else {
            ++position;
        }
    }
    return closures;
}

std::unique_ptr<CKeyGraph> CKeyGraph::FromKey(const std::string& key, CFragment& scratch)
{
    CSmilesReader reader;
    (void)reader.ReadBondTable(scratch, key);
    return FromFragment(scratch);
}

std::unique_ptr<CKeyGraph> CKeyGraph::FromFragment(const CFragment& fragment)
{
    const size_t atoms = fragment.m_atoms.size();
    if (atoms > kMostAtoms)
        return nullptr;
    const CAtomPositions positions(fragment.m_atoms);
    std::vector<BondEnd> ends;
    ends.reserve(2 * fragment.m_links.size()); // both ends of every bond, as a rule
    // One offset more than there are atoms: the ends of atom i lie from firsts[i] up to firsts[i +
    // 1], and the last atom needs no special case.
    std::vector<size_t> firsts;
    firsts.reserve(atoms + 1);
    firsts.push_back(0);
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->IsFreeValence() || pAtom->m_element < 0 ||
            pAtom->m_element > std::numeric_limits<uint16_t>::max() ||
            !CollectBondEnds(*pAtom, positions, ends) || ends.size() > kMostBondEnds)
            return nullptr;
        firsts.push_back(ends.size());
    }
    std::unique_ptr<CKeyGraph> pGraph(new CKeyGraph);
    pGraph->m_atomCount = static_cast<uint16_t>(atoms);
    pGraph->m_rings = static_cast<uint16_t>(CountRings(atoms, firsts, ends));
    std::vector<uint16_t>& table = pGraph->m_table;
    // Reserved to the exact size, since Bytes() reports capacity. Two atoms with one bond take 7
    // values: 2 elements, the offsets 0, 1, 2, and 2 bond ends. The accessors in the header depend
    // on this layout.
    table.reserve(2 * atoms + 1 + ends.size());
    for (const auto& pAtom : fragment.m_atoms)
        table.push_back(static_cast<uint16_t>(pAtom->m_element));
    for (size_t first : firsts)
        table.push_back(static_cast<uint16_t>(first));
    table.insert(table.end(), ends.begin(), ends.end());
    return pGraph;
}

// Type t is counted in bits 4t to 4t + 3: two bonds of type 1 and one of type 2 give 0x120. A
// field holds at most 15 bonds; one more would carry into the next type.
uint32_t CKeyGraph::Profile(size_t atom) const
{
    uint32_t profile = 0;
    for (const BondEnd* pEnd = BondsBegin(atom); pEnd != BondsEnd(atom); ++pEnd)
        profile += 1u << (4 * BondType(*pEnd));
    return profile;
}

size_t CKeyGraph::EndNeighbours(size_t atom) const
{
    size_t ends = 0;
    // A neighbour with a single bond can have it only to this atom.
    for (const BondEnd* pEnd = BondsBegin(atom); pEnd != BondsEnd(atom); ++pEnd)
        ends += BondCount(Neighbour(*pEnd)) == 1 ? 1 : 0;
    return ends;
}
