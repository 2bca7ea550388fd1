// The ring sizes of the copy's bonds, walked over the writer's own index lists.

#include "core/smiles/SmilesWriter.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr int kMaxRingWalk = 10; // ring sizes 3 to 10 are counted
constexpr int kFar = std::numeric_limits<int>::max() / 2;

const CLink* AsLink(const CEntity* pEntity)
{
    return pEntity->IsClass(QV_BOND) ? static_cast<const CLink*>(pEntity) : nullptr;
}

// Every ring of five or six atoms through a bond, as sorted bond lists: the
// paths from its first atom back to its second.
class CFaceWalk
{
public:
    explicit CFaceWalk(const CLink& link) : m_pEnd(link.AtomB())
    {
        m_path.push_back(const_cast<CLink*>(&link));
        m_atoms.push_back(link.AtomA());
        Walk(*link.AtomA());
    }
    std::vector<std::vector<CLink*>>& Rings() { return m_rings; }

private:
    static constexpr size_t kMaxFaceAtoms = 6;
    static constexpr size_t kLeastFaceAtoms = 5;

    void Walk(const CCenter& atom)
    {
        for (CEntity* pChild : atom.Children()) {
            const CLink* pLink = AsLink(pChild);
            const CCenter* pOther = pLink ? pLink->OtherAtom(&atom) : nullptr;
            if (!pOther || pLink == m_path.back() ||
                std::find(m_atoms.begin(), m_atoms.end(), pOther) != m_atoms.end())
                continue;
            m_path.push_back(const_cast<CLink*>(pLink));
            if (pOther == m_pEnd) {
                if (m_path.size() >= kLeastFaceAtoms) {
                    m_rings.push_back(m_path);
                    std::sort(m_rings.back().begin(), m_rings.back().end());
                }
            } else if (m_path.size() < kMaxFaceAtoms) {
                m_atoms.push_back(pOther);
                Walk(*pOther);
                m_atoms.pop_back();
            }
            m_path.pop_back();
        }
    }

    const CCenter* m_pEnd;
    std::vector<CLink*> m_path;          // the bond itself, then the steps
    std::vector<const CCenter*> m_atoms; // the path's atoms but the end
    std::vector<std::vector<CLink*>> m_rings;
};

} // namespace

// Counts, byte by byte, the rings of 3 to 10 atoms through the bond, walking
// every path from its first atom that may close at its second: atoms with
// more than four bonds pass no path on, and a ring through such an atom
// counts for none of its bonds, ends included (the metal of a sandwich): an
// end that could not start a walk would count its rings only from the other
// end, and the counts would follow the bond's direction, that is the atom
// order.  A ring never holds a bridge, so the walk never takes one: that
// skips only paths that close no ring.
uint64_t CSmilesWriter::RingSizeCounts(const CLink& link)
{
    const CCenter* pA = link.AtomA();
    const CCenter* pB = link.AtomB();
    if (!pA || !pB)
        return 0;
    const int a = pA->m_serial;
    const int b = pB->m_serial;
    if (m_ringPasses[a] == 0 || m_ringPasses[b] == 0)
        return 0;
    m_bondOnPath[link.m_serial] = 1;
    uint64_t counts = 0;
    WalkRing(a, b, 1, link.m_serial, counts);
    m_bondOnPath[link.m_serial] = 0;
    return counts;
}

// The ring sizes of the ring bonds, system by system.  A system whose atoms
// each lie on two of its bonds is one ring: the walk from each of its bonds
// would find that ring alone, so its size counts for every bond without a
// walk.  The bonds of fused and bridged systems are walked one by one.
void CSmilesWriter::CountRingSizesBySystem(const std::vector<std::unique_ptr<CLink>>& links)
{
    const size_t linkCount = links.size();
    std::vector<char>& done = m_systemBondDone;
    done.assign(linkCount, 0);
    std::vector<char>& reached = m_atomOnPath; // all 0 between walks; cleared again below
    std::vector<int>& atoms = m_queue;
    std::vector<int>& bonds = m_systemBonds;
    for (size_t i = 0; i < linkCount; ++i) {
        if (m_bridges[i] || done[i])
            continue;
        const CLink& link = *links[i];
        const CCenter* pA = link.AtomA();
        const CCenter* pB = link.AtomB();
        if (!pA || !pB || pA == pB) {
            done[i] = 1;
            m_bondWork[i].ringSizes = RingSizeCounts(link);
            continue;
        }
        // The system's atoms and bonds, breadth first over ring bonds.
        atoms.assign(1, pA->m_serial);
        reached[pA->m_serial] = 1;
        bonds.clear();
        bool oneRing = true;
        bool passes = true;
        for (size_t head = 0; head < atoms.size(); ++head) {
            const int x = atoms[head];
            oneRing = oneRing && m_ringStepStart[x + 1] - m_ringStepStart[x] == 2;
            passes = passes && m_ringPasses[x] != 0;
            for (int k = m_ringStepStart[x]; k < m_ringStepStart[x + 1]; ++k) {
                const auto [y, bond] = m_ringSteps[k];
                if (!done[bond]) {
                    done[bond] = 1;
                    bonds.push_back(bond);
                }
                if (!reached[y]) {
                    reached[y] = 1;
                    atoms.push_back(y);
                }
            }
        }
        for (int x : atoms)
            reached[x] = 0;
        if (!done[i]) { // a bond its own atoms do not list: walked alone
            done[i] = 1;
            bonds.push_back(static_cast<int>(i));
            oneRing = false;
        }
        const size_t size = atoms.size();
        if (oneRing && bonds.size() == size) {
            const uint64_t counts = passes && size >= 3 && size <= kMaxRingWalk
                                        ? uint64_t{1} << (8 * (size - 3))
                                        : 0;
            for (int bond : bonds)
                m_bondWork[bond].ringSizes = counts;
        } else {
            for (int bond : bonds)
                m_bondWork[bond].ringSizes = RingSizeCounts(*links[bond]);
        }
    }
}

// The walks' own neighbour lists: ring bonds only, no bond to look up.
void CSmilesWriter::PrepareRingSteps()
{
    const size_t n = m_atoms.size();
    m_ringStepStart.assign(n + 1, 0);
    m_ringSteps.clear();
    m_ringPasses.resize(n);
    for (size_t x = 0; x < n; ++x) {
        m_ringStepStart[x] = static_cast<int>(m_ringSteps.size());
        m_ringPasses[x] = m_work[x].bondCount <= 4 ? 1 : 0;
        for (const auto& [y, pLink] : m_work[x].bonded) {
            if (m_bridges[pLink->m_serial])
                continue;
            m_ringSteps.emplace_back(y, pLink->m_serial);
        }
    }
    m_ringStepStart[n] = static_cast<int>(m_ringSteps.size());
}

// One step of the walk: atom x reached at the given depth through bond via.
void CSmilesWriter::WalkRing(int x, int farEnd, int depth, int via, uint64_t& counts)
{
    if (m_atomOnPath[x] != 0)
        return;
    m_bondOnPath[via] = 1;
    m_atomOnPath[x] = 1;
    if (depth > 2 && x == farEnd) {
        counts += uint64_t{1} << (8 * (depth - 3));
    } else if (depth <= 9 && m_ringPasses[x] != 0) {
        for (int k = m_ringStepStart[x]; k < m_ringStepStart[x + 1]; ++k) {
            const auto [y, bond] = m_ringSteps[k];
            if (m_bondOnPath[bond] == 0 && m_atomOnPath[y] == 0)
                WalkRing(y, farEnd, depth + 1, bond, counts);
        }
    }
    m_bondOnPath[via] = 0;
    m_atomOnPath[x] = 0;
}

// The ring sizes of every ring bond at once, for large fused systems: each
// ring of 3 to 10 atoms is found once, from its lowest atom over higher ones
// only and in one direction, where the walk from each bond finds it once
// per bond.  A ring counts for its bonds as the walk counts it: when every
// atom of it passes a path on.
void CSmilesWriter::CountAllRingSizes()
{
    const int n = static_cast<int>(m_atoms.size());
    m_cyclePath.clear();
    m_cycleBonds.clear();
    for (int s = 0; s < n; ++s) {
        if (m_ringStepStart[s] == m_ringStepStart[s + 1])
            continue;
        LabelReturnDistances(s);
        m_cyclePath.assign(1, s);
        m_atomOnPath[s] = 1;
        FollowCycles(s);
        m_atomOnPath[s] = 0;
    }
}

// Steps back to the start over atoms above it, into m_stepsBack: a bound on
// what a path still needs to close its ring.
void CSmilesWriter::LabelReturnDistances(int start)
{
    std::fill(m_stepsBack.begin() + start, m_stepsBack.end(), kFar);
    std::vector<int>& queue = m_queue;
    queue.assign(1, start);
    m_stepsBack[start] = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int x = queue[head];
        const int next = m_stepsBack[x] + 1;
        if (next > kMaxRingWalk)
            continue;
        for (int k = m_ringStepStart[x]; k < m_ringStepStart[x + 1]; ++k) {
            const int y = m_ringSteps[k].first;
            if (y < start || m_stepsBack[y] != kFar)
                continue;
            m_stepsBack[y] = next;
            queue.push_back(y);
        }
    }
}

void CSmilesWriter::FollowCycles(int x)
{
    const int start = m_cyclePath.front();
    const size_t atoms = m_cyclePath.size();
    for (int k = m_ringStepStart[x]; k < m_ringStepStart[x + 1]; ++k) {
        const auto [y, bond] = m_ringSteps[k];
        if (m_bondOnPath[bond] != 0)
            continue;
        if (y == start) {
            if (atoms >= 3 && m_cyclePath[1] < x) {
                m_cycleBonds.push_back(bond);
                CountCycle();
                m_cycleBonds.pop_back();
            }
            continue;
        }
        if (y < start || m_atomOnPath[y] != 0 ||
            static_cast<int>(atoms) + m_stepsBack[y] > kMaxRingWalk)
            continue;
        m_atomOnPath[y] = 1;
        m_bondOnPath[bond] = 1;
        m_cyclePath.push_back(y);
        m_cycleBonds.push_back(bond);
        FollowCycles(y);
        m_cycleBonds.pop_back();
        m_cyclePath.pop_back();
        m_bondOnPath[bond] = 0;
        m_atomOnPath[y] = 0;
    }
}

// Adds the ring of m_cyclePath and m_cycleBonds to its bonds' counts.
void CSmilesWriter::CountCycle()
{
    for (int a : m_cyclePath)
        if (m_ringPasses[a] == 0)
            return;
    const uint64_t one = uint64_t{1} << (8 * (m_cyclePath.size() - 3));
    for (int bond : m_cycleBonds)
        m_bondWork[bond].ringSizes += one;
}

// The ring perception keeps one smallest ring per bond, so where faces share
// every bond (the hexagons of C60) the faces it finds follow the bond order,
// and with them the bonds that become aromatic.  A single or double ring bond
// between atoms with aromatic bonds gets every ring of five or six atoms
// through it, and the rings are judged again: the bonds then come out the
// same in any order.  Elsewhere such a bond's rings are found already (or it
// has none of those sizes) and nothing changes.
void CSmilesWriter::AddFaceRingsOfKekuleBonds(CFragment& copy, const std::vector<bool>& bridges)
{
    // Judged one by one like the single rings of the perception (the fused
    // systems were judged), until nothing changes or no such bond is left.
    // The perception ended on a pass that changed nothing: without new rings
    // another pass would find the same.
    bool changed = false;
    for (;;) {
        bool added = false;
        if (AddFaceRings(copy, bridges, added) == 0 || (!added && !changed))
            return;
        changed = PerceiveSingleRings(copy, false);
        if (!changed)
            return;
    }
}

// Adds the missing rings of the bonds in question; answers how many bonds
// there were.
int CSmilesWriter::AddFaceRings(CFragment& copy, const std::vector<bool>& bridges, bool& added)
{
    auto hasAromaticBond = [](const CCenter* pAtom) {
        const auto& children = pAtom->Children();
        return std::any_of(children.begin(), children.end(), [](const CEntity* p) {
            const CLink* pLink = AsLink(p);
            return pLink && pLink->m_bondType == CLink::kAromatic;
        });
    };
    int count = 0;
    for (size_t i = 0; i < copy.m_links.size() && i < bridges.size(); ++i) {
        CLink& link = *copy.m_links[i];
        const bool kekule = link.m_bondType == CLink::kSingle || link.m_bondType == CLink::kDouble;
        if (bridges[i] || !kekule || !link.AtomA() || !link.AtomB() ||
            !hasAromaticBond(link.AtomA()) || !hasAromaticBond(link.AtomB()))
            continue;
        ++count;
        CFaceWalk walk(link);
        for (std::vector<CLink*>& ring : walk.Rings()) {
            if (HasRing(link, ring))
                continue;
            auto pRing = std::make_unique<CCycle>(std::string(), 0);
            for (CLink* pLink : ring)
                pLink->AddChild(pRing.get());
            copy.m_metas.push_back(std::move(pRing));
            added = true;
        }
    }
    return count;
}

// Whether a ring of the bond has exactly the given sorted bonds.
bool CSmilesWriter::HasRing(const CLink& link, const std::vector<CLink*>& ring)
{
    std::vector<CLink*> links;
    for (int n = 0; const CMeta* pMeta = link.RingAt(n); ++n) {
        links.clear();
        static_cast<const CCycle*>(pMeta)->GetLinks(links);
        std::sort(links.begin(), links.end());
        if (links == ring)
            return true;
    }
    return false;
}
