/*
 * Wraps the C functions of a dynamically loaded library that works on molecules named by integer
 * handles. The constructor resolves the functions into pointers, and the methods pass their
 * arguments on together with the current handle m_molecule. That handle is shared by all users of
 * the object and the methods take no lock, so calls belong inside the lifetime of a
 * CConformerSession, which holds the mutex, creates the molecule, makes it current and frees it at
 * the end.
 */
#include "core/tools/ConformerLibrary.h"

namespace {

constexpr const char* kSourceFile = "VUZovu/Conformer";

} // namespace

CConformerLibrary::CConformerLibrary(const std::string& libraryName)
    : m_library(libraryName, "File: KVaux.dll is missing.", "File: KVaux.dll is out of date.",
                kSourceFile)
{
    m_library.Resolve("C_createMolecule", m_pC_createMolecule);
    m_library.Resolve("C_freeMolecule", m_pC_freeMolecule);
    m_library.Resolve("C_setAtom", m_pC_setAtom);
    m_library.Resolve("C_getAtom", m_pC_getAtom);
    m_library.Resolve("C_setBond", m_pC_setBond);
    m_library.Resolve("C_getBond", m_pC_getBond);
    m_library.Resolve("C_setConstraint", m_pC_setConstraint);
    m_library.Resolve("C_getConstraint", m_pC_getConstraint);
    m_library.Resolve("C_setTransition", m_pC_setTransition);
    m_library.Resolve("C_getRS", m_pC_getRS);
    m_library.Resolve("C_startReaction", m_pC_startReaction);
    m_library.Resolve("C_finishReaction", m_pC_finishReaction);
    m_library.Resolve("C_getName", m_pC_getName);
}

CConformerLibrary& CConformerLibrary::Instance()
{
    // Built on the first call, which is when the functions are resolved; the language makes this
    // initialisation happen once even with several threads.
    static CConformerLibrary s_library;
    return s_library;
}

int CConformerLibrary::GetAtom(int atom, int& value, int& frozen, std::string& name, double& x,
                               double& y, double& z)
{
    const char* pName = nullptr;
    const int result = m_pC_getAtom(m_molecule, atom, &value, &frozen, &pName, &x, &y, &z);
    // The name is emptied first, so a failed call or a null pointer leaves no text from an earlier
    // atom. A result of 0 counts as failure.
    name.clear();
    if (result != 0 && pName != nullptr)
        name = pName;
    return result;
}

int CConformerLibrary::GetName(std::string& text)
{
    const char* pName = nullptr;
    const int result = m_pC_getName(m_molecule, &pName);
    text.clear();
    if (result != 0 && pName != nullptr)
        text = pName;
    return result;
}

// Only switches the handle that later calls use; it neither creates nor frees a molecule.
int CConformerLibrary::SetCurrentMolecule(int handle)
{
    const int previous = m_molecule;
    m_molecule = handle;
    return previous;
}

void CConformerLibrary::SetAtom(int atom, int element, int frozen, double x, double y, double z)
{
    m_pC_setAtom(m_molecule, atom, element, frozen, 0, x, y, z);
}

void CConformerLibrary::SetBond(int bond, int atomA, int atomB, int type)
{
    m_pC_setBond(m_molecule, bond, atomA, atomB, type);
}

void CConformerLibrary::SetConstraint(int constraint, int a, int b, int c, int d, double value,
                                      double second)
{
    m_pC_setConstraint(m_molecule, constraint, a, b, c, d, value, second);
}

// The array must have room for four atom numbers, since the library gets a pointer to each
// element.
int CConformerLibrary::GetConstraint(int constraint, int atoms[4], double& value, double& second)
{
    return m_pC_getConstraint(m_molecule, constraint, &atoms[0], &atoms[1], &atoms[2], &atoms[3],
                              &value, &second);
}

void CConformerLibrary::SetTransition(int arrow, int tailA, int tailB, int headA, int headB)
{
    m_pC_setTransition(m_molecule, arrow, tailA, tailB, headA, headB);
}

int CConformerLibrary::GetRS(int* pLabels)
{
    return m_pC_getRS(m_molecule, pLabels);
}

int CConformerLibrary::StartReaction(const std::string& databasePath)
{
    return m_pC_startReaction(m_molecule, databasePath.c_str());
}

int CConformerLibrary::FinishReaction()
{
    return m_pC_finishReaction(m_molecule);
}

CConformerSession::CConformerSession(CConformerLibrary& library, int atoms, int bonds,
                                     int constraints)
    : m_library(library), m_lock(library.m_moleculeMutex)
{
    // The mutex is already held here through m_lock, so no session in another thread can change
    // the current handle between creation and use.
    m_handle = library.m_pC_createMolecule(atoms, bonds, constraints, 0);
    library.SetCurrentMolecule(m_handle);
}

CConformerSession::~CConformerSession()
{
    // A handle of 0 means that no molecule was created. Members are destroyed after this body, so
    // the molecule is freed and the current handle reset while the lock is still held.
    if (m_handle != 0)
        m_library.m_pC_freeMolecule(m_handle);
    m_library.SetCurrentMolecule(0);
}
