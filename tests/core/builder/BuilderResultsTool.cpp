// Builds small molecules by the builder's attach and replace operations and
// prints each result as one line of JSON for the RDKit cross-check: the
// structure's name, the SMILES it should be, its atoms (element, free-valence
// flag, position) and links (atom indices, bond type).
#include "core/builder/AddSybylAtom.h"
#include "core/builder/ReplaceSybylAtom.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// SYBYL atom-type numbers of the templates.
constexpr int kC3 = 1;
constexpr int kC2 = 2;
constexpr int kC1 = 4;
constexpr int kN3 = 5;
constexpr int kN1 = 7;
constexpr int kO3 = 8;
constexpr int kO2 = 9;
constexpr int kS3 = 10;
constexpr int kH = 13;

// One stack serves each attach and replace call of the run; messages from all cases gather here
// and do not enter the JSON.
CMsgStack g_messages;

// Only the valence and the atom type vary here; the other arguments stay null or zero. Chain
// passes a null valence for the first atom, while the geometry is still empty.
void Attach(CGeometry& g, CCenter* pValence, int type)
{
    AddSybylAtom(g, pValence, nullptr, nullptr, 0, 0, type, 0, 0, 0, 0, 0, 0, 0, nullptr,
                 g_messages);
}

// The first free valence of the atom joined by a bond of the type.
CCenter* FreeValence(const CCenter& atom, int bondType)
{
    for (size_t i = 0; i < atom.Children().size(); ++i) {
        // Children and Neighbor are read with the same index, so child i has to be the link that
        // leads to neighbour i. The cast to CLink is reached only once a neighbour was found.
        CCenter* pNeighbour = atom.Neighbor(static_cast<int>(i));
        if (pNeighbour && pNeighbour->IsFreeValence() &&
            static_cast<CLink*>(atom.Children()[i])->m_bondType == bondType)
            return pNeighbour;
    }
    // Null means the atom has no free valence of this bond type. Callers pass the result straight
    // on, so a case must ask only for a type its atom still offers.
    return nullptr;
}

// Counts only atoms that are not free valences, in storage order. With stored atoms C, H, H, C and
// both H flagged as free valences, index 1 gives the fourth atom. Callers dereference the result,
// so the index must exist.
CCenter* Heavy(const CGeometry& g, int index)
{
    int seen = 0;
    for (const auto& pAtom : g.m_atoms) {
        if (!pAtom->IsFreeValence() && seen++ == index)
            return pAtom.get();
    }
    return nullptr;
}

// Methane, then a chain of atom types each attached at a single-bond free
// valence of the previous heavy atom.
void Chain(CGeometry& g, const std::vector<int>& types)
{
    Attach(g, nullptr, kC3);
    // Step i grows from heavy atom i, the one added just before. For {kC3, kC3} the carbons join
    // as 0-1 and then 1-2; an empty list leaves methane.
    for (size_t i = 0; i < types.size(); ++i)
        Attach(g, FreeValence(*Heavy(g, static_cast<int>(i)), 1), types[i]);
}

int IndexOf(const CGeometry& g, const CEntity* pAtom)
{
    for (size_t i = 0; i < g.m_atoms.size(); ++i) {
        if (g.m_atoms[i].get() == pAtom)
            return static_cast<int>(i);
    }
    return -1;
}

void Print(const char* name, const char* smiles, const CGeometry& g)
{
    // Name and SMILES are written without JSON escaping, so the case texts must hold no quotes or
    // backslashes.
    std::printf("{\"name\": \"%s\", \"smiles\": \"%s\", \"atoms\": [", name, smiles);
    for (size_t i = 0; i < g.m_atoms.size(); ++i) {
        const CCenter& atom = *g.m_atoms[i];
        double p[3];
        atom.GetPosition(p);
        std::printf("%s[%d, %d, %.9f, %.9f, %.9f]", i ? ", " : "", atom.AtomicNumber(),
                    atom.IsFreeValence() ? 1 : 0, p[0], p[1], p[2]);
    }
    std::printf("], \"links\": [");
    for (size_t i = 0; i < g.m_links.size(); ++i) {
        const CLink& link = *g.m_links[i];
        // Link ends are positions in the full atom list printed above, free valences included; an
        // end outside that list would print as -1.
        std::printf("%s[%d, %d, %d]", i ? ", " : "", IndexOf(g, link.AtomA()),
                    IndexOf(g, link.AtomB()), link.m_bondType);
    }
    std::printf("]}\n");
}

struct CCase
{
    const char* name;
    // The expected structure, written by hand and passed through to the output, not derived from
    // the geometry.
    const char* smiles;
    std::function<void(CGeometry&)> build;
};

} // namespace

int main()
{
    const CCase cases[] = {
        {"methane", "C", [](CGeometry& g) { Chain(g, {}); }},
        {"ethane", "CC", [](CGeometry& g) { Chain(g, {kC3}); }},
        {"propane", "CCC",
         [](CGeometry& g) {
             Chain(g, {kC3, kC3});
         }},
        {"methanethiol", "CS", [](CGeometry& g) { Chain(g, {kS3}); }},
        {"methanol", "CO", [](CGeometry& g) { Chain(g, {kO3}); }},
        {"methane ended by H", "C", [](CGeometry& g) { Chain(g, {kH}); }},
        {"propene by two sp2 carbons", "CC=C",
         [](CGeometry& g) {
             Chain(g, {kC2});
             // Heavy atom 1 is the sp2 carbon just chained on; its double-bond valence takes the
             // second one.
             Attach(g, FreeValence(*Heavy(g, 1), 2), kC2);
         }},
        {"acetonitrile", "CC#N",
         [](CGeometry& g) {
             Chain(g, {kC1});
             Attach(g, FreeValence(*Heavy(g, 1), 3), kN1);
         }},
        {"acetone from propane", "CC(C)=O",
         [](CGeometry& g) {
             Chain(g, {kC3, kC3});
             ReplaceSybylAtom(g, Heavy(g, 1), kC2, g_messages);
             // Relies on the retyped atom still being heavy atom 1 after the replacement.
             Attach(g, FreeValence(*Heavy(g, 1), 2), kO2);
         }},
        {"dimethylamine from propane", "CNC",
         [](CGeometry& g) {
             Chain(g, {kC3, kC3});
             ReplaceSybylAtom(g, Heavy(g, 1), kN3, g_messages);
         }},
        {"dimethyl ether from propane", "COC",
         [](CGeometry& g) {
             Chain(g, {kC3, kC3});
             ReplaceSybylAtom(g, Heavy(g, 1), kO3, g_messages);
         }},
        {"propane retyped C.3", "CCC",
         [](CGeometry& g) {
             Chain(g, {kC3, kC3});
             ReplaceSybylAtom(g, Heavy(g, 1), kC3, g_messages);
         }},
        {"methylamine from ethane", "CN",
         [](CGeometry& g) {
             Chain(g, {kC3});
             ReplaceSybylAtom(g, Heavy(g, 1), kN3, g_messages);
         }},
        {"acetaldehyde from ethane", "CC=O",
         [](CGeometry& g) {
             Chain(g, {kC3});
             ReplaceSybylAtom(g, Heavy(g, 1), kC2, g_messages);
             Attach(g, FreeValence(*Heavy(g, 1), 2), kO2);
         }},
        {"isobutane by a planar-free retype", "CC(C)C",
         [](CGeometry& g) {
             Chain(g, {kC3, kC3});
             // Gives the middle carbon a third carbon neighbour before it is retyped.
             Attach(g, FreeValence(*Heavy(g, 1), 1), kC3);
             ReplaceSybylAtom(g, Heavy(g, 1), kC3, g_messages);
         }},
    };
    for (const CCase& c : cases) {
        // A fresh geometry per case, so the heavy-atom indices start from 0 each time.
        CGeometry geometry;
        c.build(geometry);
        Print(c.name, c.smiles, geometry);
    }
    return 0;
}
