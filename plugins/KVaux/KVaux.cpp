/*
 * Keeps molecules behind integer handles and exposes them through plain C calls. A caller creates
 * a molecule with fixed numbers of atoms, bonds and constraints, fills the slots by index, and
 * then asks for R/S labels or a reaction match. Each entry point looks the handle up in one shared
 * table and does nothing, or returns 0, when the handle or index is unknown. C_startReaction
 * stores its outcome in the molecule, where C_finishReaction, C_getName, C_getAtom and
 * C_getConstraint read it, so it has to run before them.
 */
#include "KVaux.h"

#include "AuxMolecule.h"
#include "ReactionDatabase.h"
#include "core/stereo/CipLabeller.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

// Keeps the entry points visible to the loader even when the library is built with hidden symbols
// by default.
#define KVAUX_EXPORT __attribute__((visibility("default")))

namespace {

// The molecules handed out, by handle.
class CMoleculeTable
{
public:
    // Returns 0 for a negative count, which no molecule ever gets as its handle because the
    // counter is raised before use. The molecule is built before the lock is taken, so a large
    // allocation does not hold up other threads.
    int Create(int atoms, int bonds, int constraints)
    {
        if (atoms < 0 || bonds < 0 || constraints < 0)
            return 0;
        auto pMolecule = std::make_unique<CAuxMolecule>();
        pMolecule->m_atoms.resize(static_cast<size_t>(atoms));
        pMolecule->m_bonds.resize(static_cast<size_t>(bonds));
        pMolecule->m_constraints.resize(static_cast<size_t>(constraints));
        std::lock_guard<std::mutex> lock(m_mutex);
        const int handle = ++m_lastHandle;
        m_molecules[handle] = std::move(pMolecule);
        return handle;
    }

    // Erasing an unknown handle has no effect, so freeing twice does no harm. The number is not
    // handed out again, so a stale handle finds nothing instead of another molecule.
    void Free(int handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_molecules.erase(handle);
    }

    // Null for a handle that is not (or no longer) handed out.  A caller
    // works on one molecule at a time, so the molecule itself needs no lock.
    CAuxMolecule* Find(int handle)
    {
        // The lock covers the lookup and ends on return. The pointer stays good while other
        // molecules come and go, since the map owns them through unique_ptr, but this molecule
        // must not be freed while a call still uses it.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_molecules.find(handle);
        return it == m_molecules.end() ? nullptr : it->second.get();
    }

private:
    // Guards the map and the counter, not the contents of the molecules.
    std::mutex m_mutex;
    std::map<int, std::unique_ptr<CAuxMolecule>> m_molecules;
    int m_lastHandle = 0;
};

CMoleculeTable& Molecules()
{
    // Built on the first call; the language makes that first construction safe between threads.
    static CMoleculeTable s_table;
    return s_table;
}

template <typename T> T* Slot(std::vector<T>& list, int index)
{
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // The pointer holds until the list is resized.
    return index >= 0 && index < static_cast<int>(list.size()) ? &list[static_cast<size_t>(index)]
                                                              : nullptr;
}

int OrMinusOne(int atom)
{
    // Folds all negative numbers into the one "no atom" value, so later code meets a single
    // marker.
    return atom < 0 ? -1 : atom;
}

} // namespace

extern "C" {

KVAUX_EXPORT int C_createMolecule(int atoms, int bonds, int constraints, int /*zero*/)
{
    return Molecules().Create(atoms, bonds, constraints);
}

KVAUX_EXPORT void C_freeMolecule(int handle)
{
    Molecules().Free(handle);
}

KVAUX_EXPORT void C_setAtom(int handle, int atom, int element, int frozen, int /*zero*/, double x,
                            double y, double z)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    CAuxAtom* pAtom = pMolecule ? Slot(pMolecule->m_atoms, atom) : nullptr;
    if (!pAtom)
        return;
    // Codes of 256 and more carry the mass number in their low byte.
    pAtom->m_element = element >= 256 ? element / 256 : element;
    // For example 1549 = 6 * 256 + 13 is stored as element 6 with mass number 13, while a plain 6
    // is stored with mass number 0.
    pAtom->m_massNumber = element >= 256 ? element % 256 : 0;
    pAtom->m_frozen = frozen;
    pAtom->m_position[0] = x;
    pAtom->m_position[1] = y;
    pAtom->m_position[2] = z;
}

KVAUX_EXPORT int C_getAtom(int handle, int atom, int* pValue, int* pFrozen, const char** pName,
                           double* pX, double* pY, double* pZ)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    const CAuxAtom* pAtom = pMolecule ? Slot(pMolecule->m_atoms, atom) : nullptr;
    if (!pAtom)
        return 0;
    // Outputs are optional: a null pointer skips that value. The element comes back without its
    // mass number, so an isotope code does not survive the round trip.
    if (pValue)
        *pValue = pAtom->m_element;
    if (pFrozen)
        *pFrozen = pAtom->m_frozen;
    if (pName)
        *pName = "";
    if (pX)
        *pX = pAtom->m_position[0];
    if (pY)
        *pY = pAtom->m_position[1];
    if (pZ)
        *pZ = pAtom->m_position[2];
    return 1;
}

KVAUX_EXPORT void C_setBond(int handle, int bond, int atomA, int atomB, int type)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    CAuxBond* pBond = pMolecule ? Slot(pMolecule->m_bonds, bond) : nullptr;
    if (pBond)
        *pBond = CAuxBond{atomA, atomB, type};
}

KVAUX_EXPORT int C_getBond(int handle, int bond, int* pAtomA, int* pAtomB, int* pType)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    const CAuxBond* pBond = pMolecule ? Slot(pMolecule->m_bonds, bond) : nullptr;
    if (!pBond)
        return 0;
    if (pAtomA)
        *pAtomA = pBond->m_atomA;
    if (pAtomB)
        *pAtomB = pBond->m_atomB;
    if (pType)
        *pType = pBond->m_type;
    return 1;
}

KVAUX_EXPORT void C_setConstraint(int handle, int constraint, int a, int b, int c, int d,
                                  double value, double second)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    CAuxConstraint* pConstraint = pMolecule ? Slot(pMolecule->m_constraints, constraint) : nullptr;
    if (!pConstraint)
        return;
    *pConstraint = CAuxConstraint{{OrMinusOne(a), OrMinusOne(b), OrMinusOne(c), OrMinusOne(d)},
                                  value, second};
}

// The molecule's own constraints first, then those of a matched reaction.
KVAUX_EXPORT int C_getConstraint(int handle, int constraint, int* pA, int* pB, int* pC, int* pD,
                                 double* pValue, double* pSecond)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    if (!pMolecule || constraint < 0)
        return 0;
    // With 2 constraints of its own, index 2 is the first reaction constraint and index 3 the
    // second. A caller can count up until 0 comes back, without knowing how many a match added.
    const size_t own = pMolecule->m_constraints.size();
    const size_t index = static_cast<size_t>(constraint);
    const CAuxConstraint* pConstraint = nullptr;
    if (index < own)
        pConstraint = &pMolecule->m_constraints[index];
    else if (index - own < pMolecule->m_reactionConstraints.size())
        pConstraint = &pMolecule->m_reactionConstraints[index - own];
    if (!pConstraint)
        return 0;
    int* outs[4] = {pA, pB, pC, pD};
    for (int k = 0; k < 4; ++k)
        if (outs[k])
            *outs[k] = pConstraint->m_atoms[k];
    if (pValue)
        *pValue = pConstraint->m_value;
    if (pSecond)
        *pSecond = pConstraint->m_second;
    return 1;
}

KVAUX_EXPORT void C_setTransition(int handle, int arrow, int tailA, int tailB, int headA,
                                  int headB)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    if (!pMolecule || arrow < 0)
        return;
    // C_createMolecule takes no arrow count, so the list grows on demand. Setting arrow 2 first
    // leaves arrows 0 and 1 with all atoms -1; they still count in MatchReaction and fit no class
    // arrow, so gaps must be filled before C_startReaction.
    auto& arrows = pMolecule->m_arrows;
    if (static_cast<size_t>(arrow) >= arrows.size())
        arrows.resize(static_cast<size_t>(arrow) + 1);
    arrows[static_cast<size_t>(arrow)] = CAuxArrow{{OrMinusOne(tailA), OrMinusOne(tailB)},
                                                   {OrMinusOne(headA), OrMinusOne(headB)}};
}

KVAUX_EXPORT int C_getRS(int handle, int* pLabels)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    if (!pMolecule || !pLabels)
        return 0;
    // The labeller has its own atom and bond types, so the molecule is copied over in index order
    // and label i belongs to atom i. Positions are taken as they stand now, including any shift
    // made by a reaction match.
    std::vector<CCipAtom> atoms;
    atoms.reserve(pMolecule->m_atoms.size());
    for (const CAuxAtom& atom : pMolecule->m_atoms) {
        CCipAtom cip;
        cip.m_element = atom.m_element;
        cip.m_massNumber = atom.m_massNumber;
        for (int k = 0; k < 3; ++k)
            cip.m_position[k] = atom.m_position[k];
        atoms.push_back(cip);
    }
    std::vector<CCipBond> bonds;
    bonds.reserve(pMolecule->m_bonds.size());
    for (const CAuxBond& bond : pMolecule->m_bonds)
        bonds.push_back(CCipBond{bond.m_atomA, bond.m_atomB, bond.m_type});
    const std::vector<int> labels = ComputeCipLabels(atoms, bonds);
    // No length is passed in, so the caller's array must have room for one int per atom.
    for (size_t i = 0; i < labels.size(); ++i)
        pLabels[i] = labels[i];
    return 1;
}

KVAUX_EXPORT int C_startReaction(int handle, const char* pDatabasePath)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    if (!pMolecule)
        return 0;
    // The old match is wiped before anything can fail, so after a return of 0 the name is empty
    // and no reaction constraints remain. Atoms moved by an earlier match are not moved back.
    pMolecule->m_reactionName.clear();
    pMolecule->m_refine = false;
    pMolecule->m_reactionConstraints.clear();
    std::vector<CReactionClass> classes;
    std::string error;
    if (!ReadReactionDatabase(pDatabasePath ? pDatabasePath : "", classes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    // 0 stands for no matching class as well as for an unreadable file; the message on standard
    // error tells them apart.
    return MatchReaction(classes, *pMolecule) ? 1 : 0;
}

KVAUX_EXPORT int C_finishReaction(int handle)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    // A matched class has a non-empty name, as the reader refuses a nameless one, so the name
    // doubles as the sign of a match.
    return pMolecule && !pMolecule->m_reactionName.empty() && pMolecule->m_refine ? 1 : 0;
}

KVAUX_EXPORT int C_getName(int handle, const char** pName)
{
    CAuxMolecule* pMolecule = Molecules().Find(handle);
    // The text belongs to the molecule: the pointer is good until the next C_startReaction on this
    // handle or until the handle is freed, so a caller that needs it longer must copy it.
    if (!pMolecule || !pName)
        return 0;
    *pName = pMolecule->m_reactionName.c_str();
    return 1;
}

} // extern "C"
