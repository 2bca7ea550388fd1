/*
 * Drives a force-field minimiser held in a library that is loaded at run time, and carries one
 * molecule at a time between it and a CGeometry. Setup claims the single active slot, numbers the
 * atoms and sends the structure; Run blocks until the library returns; Finish frees the molecule
 * and gives the slot back. During a run the step callback stores energy and coordinates in a
 * buffer guarded by m_mutex, from which CopyMinimizerCoordinates moves them into the geometry that
 * owns the run. MinimizeMolecule and ComputeMinimizerProperty go through that whole sequence in
 * one call. Atoms count from 0 in the geometry and from 1 in the library.
 */
#include "core/compute/MinLibrary.h"

#include "core/calcsettings/Calculations.h"
#include "core/calcsettings/Keywords.h"
#include "core/model/CFDGroup.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/ExchangeForm.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "platform/Library.h"
#include "platform/Mutex.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The program-wide minimiser once Instance has made it; null before that
// and after its end.  Set once, read from any thread.
std::atomic<CMinLibrary*> g_pMadeMinimizer{nullptr};

// The order matters as much as the names: the constructor resolves name i into slot i of
// m_entryPoints, so a name inserted in the middle moves all the slots behind it.
constexpr const char* kEntryPointNames[] = {
    "MM_SetMinimizeCB",
    "createMmMolecule",
    "setMmAtom",
    "setMmBond",
    "setMmCons",
    "setMmKeys",
    "startMmMinimize",
    "MM_set_soft_kill",
    "finishMmMinimize",
    "freeMmMolecule",
    "freeFFstatics",
    "MMSetOutputCB",
    "getMmProp",
    "setMmCfdT",
    "setMmPharm",
    "getAlignRotxConf",
    "setMmBondFold",
    "setMmAtomFold",
    "convertMmFolds",
    "setMmStructureTemplateCenter",
    "setMmStructureTemplateSegment",
    "setMmStructureTemplateMap",
};

constexpr const char* kSourceFile = "VUZovu/MinLibrary";
constexpr const char* kFixedKeys = "OPT UNROTATE BUILDER_PARENT PARTIAL CONSTRAIN MMFF PRINT=10";
// Finish writes this into the step's count, so a reader of GetStep can tell a released run from a
// running one.
constexpr int32_t kReleasedCount = 250;
// Made by the bridge itself, not by the library: Run and GetProperty answer it when the library is
// not loaded or not complete.
constexpr int kNoLibraryResult = 11;
constexpr size_t kPropertyTextSize = 64;
// The constraint kinds SendStructure passes on; it skips the others.
constexpr uint64_t kFixedConstraints =
    QV_DISTANCE_CONSTRAINT | QV_ANGLE_CONSTRAINT | QV_DIHEDRAL_CONSTRAINT;

using CreateFn = int (*)(int, int, const char*, int*);
using KeysFn = int (*)(int, const char*);
using AtomFn = void (*)(int, int, int, const char*, const char*, const double*, int);
using BondFn = void (*)(int, int, int, int);
using ConstraintFn = void (*)(int, int, int, int, int, double, int);
using FoldFn = void (*)(int, int, int);
using StartFn = int (*)(int, int, int, int, int, int, int, int, int);
using HandleFn = void (*)(int);
using FlagFn = void (*)(int);
using StaticsFn = void (*)();
using PropertyFn = int (*)(int, const char*, char*, const char*, double*);
using SetOutputFn = void (*)(CMinLibrary::OutputCallback);
using CfdTermFn = void (*)(int, int, unsigned, int, int, const int*, double);
using PharmFn = void (*)(int, int, unsigned, const double*, double, double, int);
using AlignmentFn = int (*)(int, int, double*, double*, int*, double*, int, double*, double*,
                            int*);
using CenterFn = void (*)(int, const double*, double, double, int);
using AtomListFn = void (*)(int, int, const int*);
constexpr double kLonePairDistance = 2.5;
constexpr uint32_t kAromaticPairProfile = 0x200000;
constexpr int kNitrogen = 7;

// The bridge whose MinimizeMolecule is running; its step callback has no
// other way to find it.
std::atomic<CMinLibrary*> g_pSynchronousBridge{nullptr};

// The formal charge as the library reads it: none when unset, else the
// fraction with its sign ("+0", "+1", "-1/2").
// The charge the library gets: the atom's own (a fraction too, which the
// library judges), else the one the exchange form gives a delocalised group.
std::string ChargeText(const CCenter& atom, const CExchangeForm& form)
{
    std::string text;
    if (atom.IsFormalChargeSet())
        text = atom.FormalCharge().ToString();
    else if (const std::optional<int> charge = form.Charge(atom))
        text = std::to_string(*charge);
    else
        return {};
    // A set charge never gives an empty text, so 1 becomes "+1" while "-1/2" stays as it is; the
    // empty answer above is kept for "no charge", which SendStructure turns into a null pointer.
    return !text.empty() && text[0] == '-' ? text : "+" + text;
}

// Turns the 0-based m_serial into the library's number: serial 0 gives 1, and a null entity gives
// 0, which marks an unused place. The serials must be fresh, which is why Setup and SetCFDTerms
// renumber the atoms first.
int AtomNumber(const CEntity* pAtom)
{
    return pAtom != nullptr ? pAtom->m_serial + 1 : 0;
}

// The library's results: 0 converged, 1 at the cycle limit, 2 stopped; the
// others are failures in which nothing moved.
constexpr int kFirstFailureResult = 3;
constexpr int kBadMoleculeResult = 4;

// An atom bonded to a ligand centre (a metal of a sandwich or a pi complex):
// the force fields have no terms for such a bond, so the ligand would float
// free.  Null when there is none.
const CCenter* HaptoBoundAtom(const CGeometry& geometry)
{
    // The search starts from the centroids, as only their bonds matter here, and ends at the first
    // neighbour that is a real atom; bonds between two centroids are passed over.
    std::vector<CCenter*> neighbours;
    for (const auto& pAtom : geometry.m_atoms) {
        if (!pAtom->IsCentroid() || pAtom->GetNeighbors(neighbours) == 0)
            continue;
        for (const CCenter* pNeighbour : neighbours)
            if (!pNeighbour->IsCentroid())
                return pNeighbour;
    }
    return nullptr;
}

// A metal without any bond beside other atoms (an ionic sandwich, a metal
// ion among its ligands): the force field has no terms that hold it to them
// but charge and contact, so the run ends at distances no complex has.  The
// warning names such metals; empty when there is none.
std::string UnboundMetalWarning(const CGeometry& geometry)
{
    // A lone atom has nothing it could drift away from, so it gets no warning.
    if (geometry.m_atoms.size() < 2)
        return {};
    std::string names;
    std::vector<CCenter*> neighbours;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->IsMetal() && pAtom->GetNeighbors(neighbours) == 0)
            names += (names.empty() ? "" : ", ") + pAtom->m_name;
    if (names.empty())
        return {};
    return names + " has no bonds: the force field holds it by charge and contact alone, "
                   "so its distances to other atoms are not those of a complex.";
}

} // namespace

// Gives an empty text for every result below 3, so callers also use it as the test for whether the
// coordinates may be taken over. Result 1 gives "", result 7 gives "The minimiser failed (result
// 7); ...".
std::string CMinLibrary::FailureText(int result)
{
    if (result < kFirstFailureResult)
        return {};
    if (result == kBadMoleculeResult)
        return "The force field cannot type this molecule; it is left unchanged.";
    if (result == kNoLibraryResult)
        return "File: VUZar.dll is missing.";
    return "The minimiser failed (result " + std::to_string(result) +
           "); the molecule is left unchanged.";
}

// Checks only the number of names; their order has to be kept by hand.
static_assert(sizeof kEntryPointNames / sizeof kEntryPointNames[0] == 22,
              "one name per entry point");

// A library that fails to load still leaves a usable object: the slots stay unresolved, and Setup,
// Run and GetProperty report the missing library instead of calling through them.
CMinLibrary::CMinLibrary(const std::string& libraryName)
    : m_library(libraryName, "File: VUZar.dll is missing.", "File: VUZar.dll missing function.",
                kSourceFile)
{
    InitMutex(&m_mutex);
    if (!m_library.IsLoaded())
        return;
    for (int i = 0; i < kEntryPointCount; ++i)
        m_library.Resolve(kEntryPointNames[i], m_entryPoints[i]);
    // Looked up outside the table because the symbol is optional: when it is null, StandInNote
    // answers an empty text.
    m_pStandInNote = FindLibrarySymbol(m_library.Handle(), "QvStandInNote");
}

bool CMinLibrary::IsLoadedAndComplete() const
{
    return m_library.GetState() == CLibraryBridge::State::Available;
}

std::string CMinLibrary::StandInNote() const
{
    if (!m_pStandInNote)
        return {};
    const char* note = reinterpret_cast<const char* (*)()>(m_pStandInNote)();
    return note ? note : "";
}

CMinLibrary::~CMinLibrary()
{
    // Clears the program-wide pointer only if it points to this object, so the end of a separately
    // made bridge does not hide the shared one.
    CMinLibrary* pThis = this;
    (void)g_pMadeMinimizer.compare_exchange_strong(pThis, nullptr);
    // The molecule has to go before the library's statics are freed, and the mutex last.
    FreeMolecule();
    m_active.store(false);
    if (IsLoadedAndComplete())
        Entry<StaticsFn>(kFreeStatics)();
    DestroyMutex(&m_mutex);
}

CMinLibrary& CMinLibrary::Instance()
{
    // Both statics are initialised once, in this order, even when several threads arrive together,
    // so the pointer is published only after the constructor has finished.
    static CMinLibrary minimizer;
    static const bool s_noted = [] {
        g_pMadeMinimizer.store(&minimizer);
        return true;
    }();
    (void)s_noted;
    return minimizer;
}

// Unlike Instance, this never constructs the bridge, so AnyActive can ask about a run without
// loading the library.
CMinLibrary* CMinLibrary::Made()
{
    return g_pMadeMinimizer.load();
}

bool CMinLibrary::AnyActive()
{
    const CMinLibrary* pMinimizer = Made();
    return pMinimizer != nullptr && pMinimizer->IsActive();
}

bool CMinLibrary::CheckLibrary(CMsgStack& messages) const
{
    return m_library.IsAvailable(messages);
}

// On true the active slot is held and the molecule exists, so the caller must end with Finish. On
// false nothing is left to release: the refusals come before the slot is claimed, and
// CreateMolecule gives it back when it fails. The owner is the key that CopyMinimizerCoordinates
// and FailedFor compare later; null means that nobody may fetch the coordinates.
bool CMinLibrary::Setup(CGeometry& geometry, const std::string& keywordLine, CMsgStack& messages,
                        const void* pOwner)
{
    messages.Clear();
    // This early test comes before the texts are cleared, so a refused second caller does not wipe
    // the failure and warning of the run in progress.
    if (IsActive()) {
        messages.Add(kMsgFailure, "Minimizer is already active.", kSourceFile, 0);
        return false;
    }
    SetFailure("");
    SetWarning("");
    const auto refuse = [this, &messages](const std::string& text) {
        messages.Add(kMsgFailure, text, kSourceFile, 0);
        SetFailure(text);
        return false;
    };
    if (!CheckLibrary(messages)) {
        SetFailure(messages.Count() > 0 ? messages.Text(0) : "The minimiser library is missing.");
        return false;
    }
    if (geometry.m_atoms.empty())
        return refuse("Minimize structure contains zero atoms.");
    if (const CCenter* pMetal = HaptoBoundAtom(geometry))
        return refuse("The force field has no terms for " + pMetal->m_name +
                      ", bound to a ligand through the ligand's centre; the molecule is left "
                      "unchanged.");
    // Test and set in one: the GUI thread and a search's worker may set up
    // at the same time, and only one of them may win.
    if (m_active.exchange(true)) {
        messages.Add(kMsgFailure, "Minimizer is already active.", kSourceFile, 0);
        return false;
    }
    if (const std::string warning = UnboundMetalWarning(geometry); !warning.empty()) {
        messages.Add(kMsgWarning, warning, kSourceFile, 0);
        SetWarning(warning);
    }
    // AtomNumber reads these serials when bonds and constraints are sent, so they must equal the
    // positions in m_atoms.
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    // Only an empty line falls back to the geometry's own keywords; a given line replaces them and
    // is not merged.
    const std::string keys =
        keywordLine.empty() ? TrimCopy(geometry.m_calculations.KeywordLine()) : keywordLine;
    if (!CreateMolecule(geometry, keys, messages))
        return false;
    m_pOwner = pOwner;
    SendStructure(geometry);
    return true;
}

// Makes the library's molecule and sets its keywords. Any failure frees the molecule and drops the
// active flag, so Setup can simply return false.
bool CMinLibrary::CreateMolecule(CGeometry& geometry, const std::string& keywordLine,
                                 CMsgStack& messages)
{
    FreeMolecule();
    // A notice left pending by an earlier run would make NotifyStep swallow the first step of this
    // one.
    m_stepPending.store(false);
    const auto atoms = static_cast<int32_t>(geometry.m_atoms.size());
    {
        // Three doubles per atom, so 5 atoms give 15. Readers compare m_atomCount and this size
        // with their geometry, hence both change under one lock.
        CMutexLock lock(&m_mutex);
        m_step = CMinimizerStep();
        m_atomCount = atoms;
        m_coordinates.assign(3 * static_cast<size_t>(atoms), 0.0);
    }
    int rc = 0;
    // Both sizes are passed one above the counts; the atom numbers sent later run from 1 to the
    // atom count.
    m_molecule = Entry<CreateFn>(kCreateMolecule)(atoms + 1, geometry.CountConstraints() + 1,
                                                  kFixedKeys, &rc);
    if (rc == 0)
        rc = Entry<KeysFn>(kSetKeys)(m_molecule, keywordLine.c_str());
    else
        messages.Add(kMsgFailure, "MM_createMmMolecule returned: " + std::to_string(rc),
                     kSourceFile, 0);
    if (rc != 0) {
        if (messages.Count() == 0)
            messages.Add(kMsgFailure, "MM_setMmKeys returned: " + std::to_string(rc), kSourceFile,
                         0);
        FreeMolecule();
        m_active.store(false);
        return false;
    }
    // Cancel raises this flag to stop a run; lowering it here keeps an earlier cancel from
    // reaching the new one.
    Entry<FlagFn>(kSetSoftKill)(0);
    return true;
}

// Sends atoms first, then bonds, constraints and folds, since the later calls refer to atoms and
// bonds by number. Setup must have renumbered the serials.
void CMinLibrary::SendStructure(CGeometry& geometry)
{
    const auto setAtom = Entry<AtomFn>(kSetAtom);
    // The buffer starts at the atoms' own positions: a run that fails before
    // its first step must not hand back a molecule collapsed onto the origin.
    std::vector<double> start(3 * geometry.m_atoms.size());
    // Delocalised groups go in one Kekule form, as to every other program.
    const CExchangeForm form(geometry);
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        const CCenter& atom = *geometry.m_atoms[i];
        // Points into the start buffer at this atom's three values: atom 2 uses elements 6 to 8
        // and goes to the library as number 3.
        double* xyz = &start[3 * i];
        atom.GetPosition(xyz);
        const std::string charge = ChargeText(atom, form);
        setAtom(m_molecule, static_cast<int>(i) + 1, atom.m_element, atom.m_name.c_str(),
                charge.empty() ? nullptr : charge.c_str(), xyz, atom.m_frozen);
    }
    {
        // The positions are gathered outside the lock and only moved in here, so other threads
        // wait for no more than a pointer swap.
        CMutexLock lock(&m_mutex);
        m_coordinates = std::move(start);
    }
    const auto setBond = Entry<BondFn>(kSetBond);
    for (const auto& pLink : geometry.m_links)
        setBond(m_molecule, AtomNumber(pLink->AtomA()), AtomNumber(pLink->AtomB()),
                form.BondType(*pLink));
    // A dummy atom is tied to each atom it stands on by a bond of type 0.
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element == 0)
            for (const CEntity* pParent : pAtom->Parents())
                if (pParent != nullptr && pParent->IsClass(QV_ATOM))
                    setBond(m_molecule, AtomNumber(pAtom.get()), AtomNumber(pParent), 0);
    const auto setConstraint = Entry<ConstraintFn>(kSetConstraint);
    for (const auto& pConstraint : geometry.m_constraints) {
        if (!pConstraint->MatchesMask(kFixedConstraints))
            continue;
        // Places without a parent stay 0: a distance between the atoms with serials 2 and 6 is
        // sent as 3, 7, 0, 0.
        int numbers[4] = {0, 0, 0, 0};
        const auto& parents = pConstraint->Parents();
        for (size_t k = 0; k < parents.size() && k < 4; ++k)
            numbers[k] = AtomNumber(parents[k]);
        setConstraint(m_molecule, numbers[0], numbers[1], numbers[2], numbers[3],
                      pConstraint->m_value, 0);
    }
    if (geometry.FoldStatus() >= 2) {
        for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
            Entry<FoldFn>(kSetAtomFold)(m_molecule, static_cast<int>(i) + 1,
                                        geometry.m_atoms[i]->m_fold);
        // The bond number is the position in m_links plus 1, matching the order in which the bonds
        // were sent. The bonds of dummy atoms were sent after them and so do not shift these
        // numbers.
        for (size_t i = 0; i < geometry.m_links.size(); ++i)
            Entry<FoldFn>(kSetBondFold)(m_molecule, static_cast<int>(i) + 1,
                                        geometry.m_links[i]->Fold());
        Entry<HandleFn>(kConvertFolds)(m_molecule);
    }
}

void CMinLibrary::SetStepCallback(StepCallback pCallback)
{
    if (IsLoadedAndComplete())
        Entry<void (*)(StepCallback)>(kSetMinimizeCB)(pCallback);
}

void CMinLibrary::SetOutputCallback(OutputCallback pCallback)
{
    if (IsLoadedAndComplete())
        Entry<SetOutputFn>(kSetOutputCB)(pCallback);
}

// Blocks until the minimiser returns and then closes the run, whatever its result. The molecule
// and the active flag remain, so GetProperty still works until Finish is called.
int CMinLibrary::Run()
{
    if (!IsLoadedAndComplete()) {
        SetFailure(FailureText(kNoLibraryResult));
        return kNoLibraryResult;
    }
    const int result = Entry<StartFn>(kStartMinimize)(m_molecule, 6, 0, 0, 0, 0, 0, 0, 0);
    Entry<HandleFn>(kFinishMinimize)(m_molecule);
    SetFailure(FailureText(result));
    return result;
}

std::string CMinLibrary::Failure() const
{
    // The cast is needed because the lock takes a non-const mutex while this reader is const. The
    // text is returned as a copy, made before the lock is released.
    CMutexLock lock(const_cast<pthread_mutex_t*>(&m_mutex));
    return m_failure;
}

// Holds only once the run has ended, so a run in progress never counts as failed. The owner is
// remembered beyond Finish for this question.
bool CMinLibrary::FailedFor(const void* pOwner) const
{
    return pOwner != nullptr && pOwner == m_pOwner && !IsActive() && !Failure().empty();
}

void CMinLibrary::SetFailure(const std::string& text)
{
    CMutexLock lock(&m_mutex);
    m_failure = text;
}

std::string CMinLibrary::Warning() const
{
    CMutexLock lock(const_cast<pthread_mutex_t*>(&m_mutex));
    return m_warning;
}

void CMinLibrary::SetWarning(const std::string& text)
{
    CMutexLock lock(&m_mutex);
    m_warning = text;
}

// Handle 0 means no molecule, so repeated calls do nothing; Setup, Finish and the destructor can
// each call it without asking first.
void CMinLibrary::FreeMolecule()
{
    if (m_molecule != 0 && IsLoadedAndComplete())
        Entry<HandleFn>(kFreeMolecule)(m_molecule);
    m_molecule = 0;
}

// Asks about the current molecule, so it belongs between Run and Finish.
int CMinLibrary::GetProperty(const std::string& key, char* pText, const char* format,
                             double& value)
{
    if (!IsLoadedAndComplete())
        return kNoLibraryResult;
    return Entry<PropertyFn>(kGetProperty)(m_molecule, key.c_str(), pText, format, &value);
}

// Runs the whole minimisation on the calling thread with the geometry as its own owner. True means
// converged; a run that stopped at the cycle limit or was stopped still hands over its coordinates
// but answers false with a message.
bool CMinLibrary::MinimizeMolecule(CGeometry& geometry, const std::string& keywordLine,
                                   CMsgStack& messages)
{
    messages.Clear();
    if (!Setup(geometry, keywordLine, messages, &geometry))
        return false;
    // Must be set before Run, because the callback is static and finds the bridge only through
    // this pointer; steps that arrive while it is null are dropped.
    g_pSynchronousBridge.store(this);
    SetStepCallback(&MinimizerStepCallback);
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    const int result = Run();
    g_pSynchronousBridge.store(nullptr);
    // A run whose force field could not be set up moved nothing.
    if (FailureText(result).empty())
        CopyMinimizerCoordinates(geometry, &geometry);
    // Comes after the copy: once the active flag drops, another Setup may replace the coordinate
    // buffer.
    Finish();
    if (result == 0)
        return true;
    // The transition-state guess must see a failed run, not take it for done.
    messages.Add(kMsgFailure, "MM_startMmMinimize returned: " + std::to_string(result),
                 kSourceFile, 0);
    return false;
}

void CMinLibrary::MinimizerStepCallback(const double* pCoordinates, const double* pEnergy,
                                        const double* pConvergence, const int* pCount)
{
    if (CMinLibrary* pBridge = g_pSynchronousBridge.load())
        pBridge->StoreStep(pCoordinates, pEnergy, pConvergence, pCount);
}

// Drops the active flag last, so no new Setup can begin while the old molecule is being freed.
// Owner and coordinates are kept, so the owner can still fetch the final positions afterwards.
void CMinLibrary::Finish()
{
    FreeMolecule();
    {
        CMutexLock lock(&m_mutex);
        m_step.m_count = kReleasedCount;
    }
    m_active.store(false);
}

// Asks a run to stop but does not wait for it or free its molecule: the flag stays active until
// the side that runs it calls Finish. The cancel count rises even when nothing is running.
void CMinLibrary::Cancel()
{
    ++m_cancelCount;
    m_pulledCoordinates.clear();
    m_pulledCoordinates.shrink_to_fit();
    if (!IsActive())
        return;
    if (IsLoadedAndComplete())
        Entry<FlagFn>(kSetSoftKill)(1);
    // The emptied buffer makes StoreStep skip late coordinates, and the count of 0 no longer fits
    // a geometry with atoms, so nothing from the cancelled run is copied back.
    CMutexLock lock(&m_mutex);
    m_coordinates.clear();
    m_coordinates.shrink_to_fit();
    m_atomCount = 0;
}

// Takes the number of values from the buffer, not from the library, so pCoordinates must hold
// three doubles for each atom of the molecule. Energy, convergence and count are stored even when
// there are no coordinates.
void CMinLibrary::StoreStep(const double* pCoordinates, const double* pEnergy,
                            const double* pConvergence, const int* pCount)
{
    CMutexLock lock(&m_mutex);
    m_step.m_energy = *pEnergy;
    m_step.m_convergence = *pConvergence;
    m_step.m_count = *pCount;
    if (!m_coordinates.empty() && pCoordinates != nullptr)
        std::memcpy(m_coordinates.data(), pCoordinates, m_coordinates.size() * sizeof(double));
}

// Copies the whole step under the lock, so its energy, convergence and count belong together.
CMinimizerStep CMinLibrary::GetStep() const
{
    CMutexLock lock(const_cast<pthread_mutex_t*>(&m_mutex));
    return m_step;
}

int32_t CMinLibrary::AtomCount() const
{
    CMutexLock lock(const_cast<pthread_mutex_t*>(&m_mutex));
    return m_atomCount;
}

// Moves the latest coordinates into the geometry, keeping its centroid in place, and answers false
// for anyone but the run's owner. It can be called during a run as well as after it.
bool CMinLibrary::CopyMinimizerCoordinates(CGeometry& geometry, const void* pOwner)
{
    if (pOwner == nullptr || pOwner != m_pOwner)
        return false;
    // A different atom count means the structure was edited since Setup; the run no longer fits it
    // and is cancelled.
    if (AtomCount() != static_cast<int32_t>(geometry.m_atoms.size())) {
        Cancel();
        return false;
    }
    double before[3];
    geometry.GetCentroid(before);
    {
        // Only the block copy holds the worker back: the atoms, scattered
        // over the heap, are set from the private copy after the unlock.
        CMutexLock lock(&m_mutex);
        // Tested again under the lock, since Cancel may have emptied the buffer after the count
        // was read above.
        if (m_coordinates.size() != 3 * geometry.m_atoms.size())
            return false;
        m_pulledCoordinates.assign(m_coordinates.begin(), m_coordinates.end());
    }
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->SetPosition(&m_pulledCoordinates[3 * i]);
    double after[3];
    geometry.GetCentroid(after);
    // An identity matrix with its translation in elements 12 to 14. If the centroid's x went from
    // 1.0 to 1.5, element 12 becomes -0.5 and brings the molecule back.
    double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 3; ++k)
        shift[12 + k] = before[k] - after[k];
    geometry.Transform(shift);
    geometry.UpdateLinks();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return true;
}

// Owners are compared by address only. Clearing the pointer keeps a later geometry at the same
// address from being taken for this one.
void CMinLibrary::ForgetOwner(const void* pOwner)
{
    if (pOwner == nullptr || pOwner != m_pOwner)
        return;
    Cancel();
    m_pOwner = nullptr;
}

// Waits for a notice being delivered, so the old listener is not called again once this returns.
// For the same reason a listener must not call this from within MinimizerStepped: the mutex is not
// recursive.
void CMinLibrary::SetListener(CMinimizerListener* pListener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_pListener = pListener;
    m_stepPending.store(false);
}

// Merges steps: while one notice is pending, further steps return at once, so a slow listener is
// not flooded. Without a listener the flag is lowered again, as nobody would answer the notice.
void CMinLibrary::NotifyStep()
{
    if (m_stepPending.exchange(true))
        return;
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    if (m_pListener != nullptr)
        m_pListener->MinimizerStepped();
    else
        m_stepPending.store(false);
}

// Notifies even when a step is already pending; otherwise the end of the run could be lost among
// the merged steps.
void CMinLibrary::NotifyEnd()
{
    m_stepPending.store(true);
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    if (m_pListener != nullptr)
        m_pListener->MinimizerStepped();
    else
        m_stepPending.store(false);
}

// Like the other thin senders below, this does not check the library or the molecule, so it needs
// a successful Setup first. Atom and fold go in as the geometry has them; only the atom number is
// raised by 1.
void CMinLibrary::SetAtomFold(int atom, int fold)
{
    Entry<FoldFn>(kSetAtomFold)(m_molecule, atom + 1, fold);
}

void CMinLibrary::SetBond(int firstAtom, int secondAtom, int bondType)
{
    Entry<BondFn>(kSetBond)(m_molecule, firstAtom + 1, secondAtom + 1, bondType);
}

void CMinLibrary::SetBondFold(int bond, int fold)
{
    Entry<FoldFn>(kSetBondFold)(m_molecule, bond + 1, fold);
}

// The first argument is ignored. An unused atom is given as -1, which becomes the library's 0:
// atoms 0, 4, -1, -1 are sent as 1, 5, 0, 0.
void CMinLibrary::SetConstraint(int, int a, int b, int c, int d, double target)
{
    Entry<ConstraintFn>(kSetConstraint)(m_molecule, a + 1, b + 1, c + 1, d + 1, target, 0);
}

void CMinLibrary::ConvertFolds()
{
    Entry<HandleFn>(kConvertFolds)(m_molecule);
}

// The atom numbers are passed on unchanged, so they must already count from 1, as AtomNumber gives
// them. Note that the library takes group before kind and mode before count.
void CMinLibrary::AddCfdTerm(uint32_t kind, int group, int count, const int* pAtoms,
                             double value, int mode)
{
    Entry<CfdTermFn>(kSetCfdTerm)(m_molecule, group, kind, mode, count, pAtoms, value);
}

void CMinLibrary::AddPharmacophorePoint(uint32_t kind, int attribute, const double* pPosition,
                                        double radius, double secondValue, int mark)
{
    Entry<PharmFn>(kSetPharm)(m_molecule, attribute, kind, pPosition, radius, secondValue, mark);
}

int CMinLibrary::GetAlignment(int match, double& score, double& secondValue, int& matchedCount,
                              double transform[16], double& furtherValue, int& reflected)
{
    // The library writes the aligned coordinates straight into the buffer,
    // which the GUI thread may read meanwhile.
    CMutexLock lock(&m_mutex);
    // After Cancel the buffer is empty and the library gets null in its place.
    return Entry<AlignmentFn>(kGetAlignRotxConf)(
        m_molecule, match, &score, &secondValue, &matchedCount, transform, 0, &furtherValue,
        m_coordinates.empty() ? nullptr : m_coordinates.data(), &reflected);
}

void CMinLibrary::SetTemplateCenter(const double* pPosition, double radius, double weight,
                                    int mark)
{
    Entry<CenterFn>(kSetTemplateCenter)(m_molecule, pPosition, radius, weight, mark);
}

// Unlike SetBond, this and SetTemplateMap do not raise the numbers in the list; the caller must
// supply them as the library expects.
void CMinLibrary::SetTemplateSegment(int count, const int* pAtoms)
{
    Entry<AtomListFn>(kSetTemplateSegment)(m_molecule, count, pAtoms);
}

void CMinLibrary::SetTemplateMap(int count, const int* pAtoms)
{
    Entry<AtomListFn>(kSetTemplateMap)(m_molecule, count, pAtoms);
}

std::vector<double> CMinLibrary::CoordinateBuffer() const
{
    CMutexLock lock(const_cast<pthread_mutex_t*>(&m_mutex));
    return m_coordinates;
}

namespace {

// The first nitrogen among the atoms, or null.
CCenter* FirstNitrogen(const std::vector<CCenter*>& atoms)
{
    for (CCenter* pAtom : atoms)
        if (pAtom->m_element == kNitrogen)
            return pAtom;
    return nullptr;
}

} // namespace

// Sends each feature group of the geometry as terms of the current molecule. Most groups give one
// term over all their atoms; the two nitrogen kinds give a point term on the nitrogen and a
// direction term for its lone pair. The answer is always 0.
int CMinLibrary::SetCFDTerms(CGeometry& geometry)
{
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    for (const auto& pMeta : geometry.m_metas) {
        if (!pMeta->IsClass(QV_CFDGROUP))
            continue;
        const auto* pGroup = dynamic_cast<const CCFDGroup*>(pMeta.get());
        if (pGroup == nullptr)
            continue;
        std::vector<CCenter*> members;
        pGroup->MemberAtoms(members);
        const uint32_t kind = pGroup->m_kind;
        const int group = pGroup->m_attribute;
        if (pGroup->m_label == "Tertiary Aliphatic Amine" ||
            pGroup->m_label == "Aromatic Nitrogen") {
            if (members.empty())
                continue;
            CCenter* pNitrogen = FirstNitrogen(members);
            // The nitrogen leads the list and the atoms that fix the direction follow. For an
            // amine nitrogen with serial 4 and carbons 1, 2 and 3, the point term gets 5 and the
            // direction term gets 5, 2, 3, 4.
            std::vector<int> direction;
            if (pNitrogen != nullptr) {
                const int number = AtomNumber(pNitrogen);
                AddCfdTerm(kind, group, 1, &number, 0.0, 0);
                direction.push_back(number);
            }
            if (pGroup->m_label == "Tertiary Aliphatic Amine") {
                for (const CCenter* pMember : members)
                    if (pMember->m_element != kNitrogen)
                        direction.push_back(AtomNumber(pMember));
            } else {
                // The lone pair of an aromatic nitrogen points away from
                // its two ring neighbours; with any other bond it has none.
                if (pNitrogen == nullptr || pNitrogen->BondProfile() != kAromaticPairProfile)
                    continue;
                // Taken from the bonds, not from the group's members, so the direction rests on
                // the nitrogen's actual neighbours.
                std::vector<CCenter*> neighbours;
                pNitrogen->GetNeighbors(neighbours);
                for (const CCenter* pNeighbour : neighbours)
                    direction.push_back(AtomNumber(pNeighbour));
            }
            AddCfdTerm(kCFDDirEmpty, group, static_cast<int>(direction.size()),
                       direction.data(), kLonePairDistance, 4);
            continue;
        }
        std::vector<int> numbers;
        for (const CCenter* pMember : members)
            numbers.push_back(AtomNumber(pMember));
        AddCfdTerm(kind, group, static_cast<int>(numbers.size()), numbers.data(), 0.0, 0);
    }
    return 0;
}

void CMinLibrary::SetPharmacophoreTerms(const CCFDList& features, int markSelector)
{
    for (int i = 0; i < features.Count(); ++i) {
        double position[3];
        features.GetPosition(i, position);
        AddPharmacophorePoint(features.GetKind(i), features.GetAttribute(i), position,
                              features.GetRadius(i), features.GetSecondReal(i),
                              features.GetMark(i, markSelector));
    }
}

// Runs a minimisation only for a property or, with an empty key, for the last step's energy; the
// geometry's positions are not changed. A text buffer must hold 64 characters. The value may be
// filled even when the answer is false, so callers must test the answer.
bool ComputeMinimizerProperty(CGeometry& geometry, double& value, char* pText,
                              const std::string& keywords, const std::string& key,
                              CMinLibrary& minimizer)
{
    value = 0.0;
    if (pText != nullptr)
        pText[0] = '\0';
    CMsgStack messages;
    // The prefix keeps the line from being empty, so Setup never falls back to the geometry's own
    // keywords. The null owner keeps the coordinates from being copied back.
    if (!minimizer.Setup(geometry, "DO_PROPARC " + keywords, messages, nullptr)) {
        if (pText != nullptr)
            std::snprintf(pText, kPropertyTextSize, "%s", "Bad Molecule");
        return false;
    }
    g_pSynchronousBridge.store(&minimizer);
    minimizer.SetStepCallback(&CMinLibrary::MinimizerStepCallback);
    int result = minimizer.Run();
    g_pSynchronousBridge.store(nullptr);
    if (!key.empty()) {
        char text[kPropertyTextSize] = {};
        const int readBack = minimizer.GetProperty(key, text, "%+#20.12g", value);
        // The run's own failure takes precedence; a read-back error counts only after a converged
        // run.
        if (result == 0 && readBack != 0)
            result = readBack;
        if (pText != nullptr)
            std::snprintf(pText, kPropertyTextSize, "%s", text);
    } else {
        value = minimizer.GetStep().m_energy;
    }
    minimizer.Finish();
    return result == 0;
}

// Computes the value once and keeps it in the geometry; while m_logPValid holds, the stored value
// is answered whatever the keywords. A failed run stores nothing and leaves value untouched, so
// the next call tries again.
bool GetMmffLogP(CGeometry& geometry, double& value, const std::string& keywords,
                 CMinLibrary& minimizer)
{
    if (geometry.m_logPValid) {
        value = geometry.m_logP;
        return true;
    }
    // Setup refuses a geometry without atoms, so the empty case is answered here with 0 instead of
    // a failure.
    if (geometry.m_atoms.empty()) {
        geometry.m_logP = 0.0;
        geometry.m_logPValid = true;
        value = 0.0;
        return true;
    }
    double logP = 0.0;
    if (!ComputeMinimizerProperty(geometry, logP, nullptr, keywords, "=@PROP(LOGP_MMFF94_PRED)",
                                  minimizer))
        return false;
    geometry.m_logP = logP;
    geometry.m_logPValid = true;
    value = logP;
    return true;
}
