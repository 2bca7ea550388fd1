#pragma once

#include "core/calcsettings/Calculations.h"
#include "core/model/Fragment.h"
#include "core/model/HitTest.h"
#include "core/model/Mode.h"
#include "core/model/PickStack.h"
#include "core/model/Vector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCenter;
class CGeometry;
class CEntity;
class CExchange;
class CFileHandle;
class CLink;
class CMsgStack;
class CRules;
class CStatusMessage;
class CStream;

// Writes the canonical SMILES of a geometry (and the text of its arrows).
using SmilesWriterFn = std::function<void(CGeometry&, std::string& smiles, std::string& arrows)>;

// The editable structure of one molecule: its fragment plus the editing state
// that belongs to a molecule: the picks, the selected (torsion) bond and the
// atoms that turn with it, the modified word, the default display model, the
// counters of default names, caches of derived results, the energies,
// calculation settings, vibrational modes and vibration display state.  The
// pick stack, selected link and rotating side refer to this geometry's own
// entities only.  Not copyable: a deep copy is Assign.
class CGeometry : public CFragment
{
public:
    // Indices of the class name counters.
    enum NameCounter : int
    {
        kBondCounter,
        kPointCounter,
        kPlaneCounter,
        kConCounter,
        kTransCounter,
        kUnusedCounter5,
        kRingCounter,
        kCycleCounter,
        kCfdCounter,
        kUnusedCounter9,
        kMetaCounter,
        kUnkCounter,
        kClassCounterCount
    };
    // Element counters cover every element of the colour table (0..111);
    // element counts (CountElements) keep 104 slots (0..103).
    static constexpr int kElementCounters = 112;
    static constexpr int kCountedElements = 104;
    static constexpr int kPeptideCounters = 21;
    static constexpr int kNucleotideCounters = 6;
    static constexpr int kMaxNameLength = 99;
    static constexpr int kMaxSmilesAtoms = 500;
    static constexpr int kMaxCPKAtoms = 500;
    static constexpr int kTooManyAtoms = 23;
    static constexpr int kLibraryFailed = 11;

    CGeometry();
    ~CGeometry();

    // Empties the structure and the editing state; the display model, the
    // texts, m_hasFeatures and the calculation settings (but their option
    // strings) stay.
    void Clear();
    // Deep copy of everything; the copy has nothing picked, and its selected
    // link and rotating side are the copies of the source's.
    void Assign(const CGeometry& source);
    void CopyFragmentTo(CFragment& target) const;
    void SetFragment(const CFragment& source);
    void ReleaseStorage() {}

    // Modified word and derived caches.
    uint64_t GetModified() const { return m_modified; }
    // A structure change (bit 1 in lo) drops the caches.
    void SetModified(uint32_t lo, uint32_t hi);
    // Always drops the caches.
    void ClearModified(uint32_t lo, uint32_t hi);
    void ClearCaches();

    // The display-model word (option word).
    uint64_t TestOptions(uint32_t lo, uint32_t hi) const;
    bool AnyOptions(uint32_t lo, uint32_t hi) const;
    // Each marks CHANGE_DISPLAY when the word changes (Toggle: always).
    // Set and Clear answer the new option word, Toggle the modified word.
    uint64_t SetOptions(uint32_t lo, uint32_t hi);
    uint64_t ClearOptions(uint32_t lo, uint32_t hi);
    uint64_t ToggleOptions(uint32_t lo, uint32_t hi);

    // Default and unique names.
    void ResetNameCounters();
    // The next default label of a class (the exact class word, or the
    // combined constraint mask); the table index is the atomic number or the
    // residue table entry, the prefix is used by attachment points only.
    std::string NewEntityName(uint64_t classWord, int tableIndex,
                              const std::string& prefix = std::string());
    std::string NewEntityName(uint32_t lo, uint32_t hi, int tableIndex, const std::string& prefix);
    // The same name looked up in the name set instead of searched for among
    // the entities: only while the set holds exactly their names (as
    // AppendFragment leaves it).  A geometry with residues is searched.
    std::string NewEntityNameFromNameSet(uint64_t classWord, int tableIndex);
    // The entity's own label when free, else the next default label of its
    // class; the result is recorded in the used-name set.
    std::string MakeUniqueName(CEntity& entity);
    // MakeUniqueName of every entity of a fragment about to be taken in, list
    // by list (groups, atoms, bonds, constraints, points, planes, arrows),
    // each entity renamed to its answer.  The name set must be current.
    void MakeUniqueNames(CFragment& source);

    // Reaction arrows.  Each half step empties the messages, validates every
    // arrow (the first failure is reported and nothing is applied) and
    // applies the step; true when any bond changed.
    bool ApplyTransitionsFirstHalf(CMsgStack& messages);
    bool ApplyTransitionsSecondHalf(CMsgStack& messages);
    bool ApplyTransitions(CMsgStack& messages);
    // The drawing's arrows become transition-state bonds: the first half step.
    bool ApplyTransitionArrows(CMsgStack& messages);
    // Turns a drawing made by ApplyTransitionArrows back: every bond the first
    // half step changed gets its whole order again, and a bond the step made
    // between two atoms is removed, its arrow pointing at the two atoms.
    // True when any bond changed.
    bool RevertTransitionArrows(CMsgStack& messages);
    // Empties the transition-state name text (the last guess's result).
    void ClearReactionResult() { m_reactionName.clear(); }
    // Alternating single and double bonds around the isolated aromatic
    // six-ring through the bond, that bond double.
    bool KekulizeRingAt(CLink* pLink);
    uint64_t DeleteTransitions();

    // Picks and the selected bond.
    bool PickFragmentOf(const CEntity* pEntity);
    bool PickPath(CEntity* pEntity);
    int SetSelectedLink(CLink* pLink);
    void SelectLinkByIndex(int index);
    int SelectLinkAndUpdate(CLink* pLink);
    int PickSelectedLink(const PickBuffer& buffer, int hitCount);
    // The atom that stays, the pivot atom, then every other atom that moves
    // when the selected link turns; answers the list's length.
    int UpdateRotatingSide();
    // The same list for any bond (empty without two atoms).
    void MovingSide(CLink* pLink, std::vector<CCenter*>& side);
    // The rigid transform (4 x 4, column-major, column vectors) that moves A
    // to the origin and turns the direction from A to B onto +z: a turn
    // about x that brings the direction into the xz plane, then one about y.
    // Coincident atoms give the translation alone.
    static void BondFrame(const CEntity& atomA, const CEntity& atomB, double out[16]);
    bool SetPickedColor(uint32_t color);
    bool SetPickedModel(uint32_t lo, uint32_t hi);

    // Constraints defined by the picks (mask: the constraint classes asked for).
    int FindPickedConstraint(uint32_t lo, uint32_t hi);
    uint64_t RemovePickedConstraint(uint32_t lo, uint32_t hi);
    int SetPickedConstraint(double value, uint32_t lo, uint32_t hi);
    int SetPickedFold(int fold);

    // Frozen atoms.
    uint64_t FreezePick(const PickBuffer& buffer, int hitCount);
    uint64_t ToggleFrozen(CCenter& atom);
    // After frozen flags changed: marks CHANGE_FROZEN (and the structure with
    // " PARTIAL " in the keyword line), updates the keywords; answers the bits.
    uint64_t MarkFrozenChange();

    // Structure queries.
    bool HasAtoms() const { return !m_atoms.empty(); }
    int CountRealAtoms() const;
    int CountAtomsAndFeatures() const;
    void CountElements(int counts[kCountedElements], int segmentFilter) const;
    // Minimum and maximum atom coordinates on each axis, relative to the centroid.
    void GetExtent(double x[2], double y[2], double z[2]) const;
    // Upper-cases the label in place; the class of the first atom, point,
    // link, constraint or plane of that label and its list index, or 0.
    uint64_t FindLabel(std::string& label, int* pIndex) const;
    bool GetEnergy(double* pOut, int kind) const;
    std::string GetMethod() const { return m_calculations.m_basis; }
    // 0 and the (cached) canonical SMILES; 23 and "" above 500 atoms.
    int GetSmiles(std::string& out);
    int GetSmiles(std::string& out, const SmilesWriterFn& write);
    // 0, 11 (library missing or failed), 23 (above 500 atoms) or 24 (no memory).
    int ComputeCPKVolumeArea(double* pVolume, double* pArea);

    // Editing.
    void SetCalculations(const CCalculations& calculations) { m_calculations = calculations; }
    void SetCharge(int charge);
    void SetMultiplicity(int multiplicity);
    bool UpdateCalculationKeywords();
    // Hydrogens on every open valence.  Residues read without bond orders get
    // theirs from their geometry first; one whose geometry gives none is left
    // without hydrogens and named in `pNote` (when given).  Answers the
    // entities created, each hydrogen and its bond.
    int FillValences(bool useHybrids, std::string* pNote = nullptr);
    // Single bonds between atoms close enough; answers how many were made.
    int ConnectByDistance();
    void ApplyIsotopeKeywords(std::string& text);
    std::string GetIsotopeText() const;

    // Pharmacophore features.
    int PerceiveFeatures(int* pOut);
    bool SetFeatureKind(const std::string& name, uint32_t kind);
    bool SetFeatureRadius(const std::string& name, double radius);
    int CountFeatures(int* pCount, uint32_t kindMask, bool limit);

    // ---- Persistence in a molecule entry (GeometryPersistence.cpp) ----

    // Reads "Geometry", else "Input" (and "propin"), else the archive's
    // structure; then "Calculations" and the archive's results.  0 with
    // "Unable to find molecule structure." when the entry holds none of the
    // three, or the failure of the "Geometry" reader, which also refuses a
    // stream holding fewer atoms, bonds or constraints than the "Input" saved
    // with it lists (cut short); else the result of reloading the archive.
    int Read(CFileHandle* pHandle, CRules* pRules, CMsgStack* pMessages);
    // Writes "Input", removes "propin", writes "Geometry" and "Calculations",
    // then clears the modified word and the caches.  False, with the modified
    // word kept, when a stream could not be created or written.
    bool Write(CFileHandle* pHandle, const std::string& title);
    // The calculation input text with the title cut to 78 characters.
    bool WriteInputText(CStream& stream, const std::string& title);
    // The vibrational modes as record 2 of an exchange file, when there are
    // modes besides the equilibrium and it has vectors; answers 1.  Defined
    // with the exchange records in ExchangeMolecule.cpp.
    int WriteVibrations(CExchange& exchange);
    // The embedded form: 0xBD0001D0, the "Geometry" records, 0xBD0002A0,
    // the calculation settings records.
    bool WriteToStream(CStream& stream);
    // The same with the settings in their reduced database form.
    bool WriteDatabaseForm(CStream& stream);

    // ---- end of persistence ----

    // The rest of the geometry, in declaration order.
    std::string m_reservedText; // copied, never read
    double m_cpkVolume = 0.0;
    double m_cpkArea = 0.0;
    double m_logP = 0.0;
    int32_t m_reservedWord = 0; // copied, never read
    CLink* m_pSelectedLink = nullptr;
    std::vector<CCenter*> m_rotatingSide;
    uint64_t m_modified = 0;
    ModelMask m_displayModel = 0; // the preferences' default at construction
    std::array<int32_t, kElementCounters> m_elementCounters;
    std::array<int32_t, kClassCounterCount> m_classCounters;
    std::array<int32_t, kPeptideCounters> m_peptideCounters;
    std::array<int32_t, kNucleotideCounters> m_nucleotideCounters;
    bool m_cpkValid = false;
    std::string m_smiles; // empty: not computed
    // The reaction the last transition-state guess matched, "No Match", or
    // empty; the reaction tool's status shows it while it is set.
    std::string m_reactionName;
    bool m_logPValid = false;
    CPickStack m_stack;
    std::string m_notes;
    std::string m_secondText;
    int32_t m_atomResultsValid = 0; // per-atom results read with a calculation
    int32_t m_vibrationMode = 0;    // 0: no animation
    double m_vibrationAmplitude = 0.5;
    int32_t m_vibrationFrames = 11;
    double m_vibrationPhase = 0.0; // radians
    std::vector<double> m_energies;
    CCalculations m_calculations;
    CModeList m_modes;
    std::vector<CVector> m_equilibrium; // equilibrium coordinates read with the results

private:
    // An entity's own label as the used-name set files it, with its hash.
    struct CNameKey
    {
        std::string text;
        uint64_t hash = 0;
    };
    // Fills the key of the entity's own label and starts its look-up, for
    // the naming of the entity a little later: the names of a long list are
    // made faster so, each label upper-cased and hashed once.  A label equal
    // to the one in `pBefore` (a run of one label) takes its hash.
    void PrepareUniqueName(const CEntity& entity, CNameKey& key,
                           const CNameKey* pBefore = nullptr) const;
    // The residue prefix an atom's label is looked up under; none for other
    // entities, nor for any when `residues` says the fragment has none.
    static std::string NamePrefix(const CEntity& entity, bool residues);
    // Whether the entity keeps its own label (cut to the longest name),
    // recorded in the name set when it does; the key is the entity's.
    bool TakeOwnName(const CEntity& entity, const CNameKey& key, const std::string& namePrefix);
    // The next default label of the entity's class not in use, recorded.
    std::string NextUniqueName(CEntity& entity, const CNameKey& key,
                               const std::string& namePrefix);

    // The pattern and counter of a class word's default names; a null
    // counter restarts at 1 on every call.
    void DefaultNamePattern(uint64_t classWord, int tableIndex, const std::string& prefix,
                            std::string& stem, int32_t*& pCounter);
    // The first default name from the class counter on that `used` refuses
    // not; the counter is left past it.
    template <class TUsed>
    std::string NextUnusedName(uint64_t classWord, int tableIndex, const std::string& prefix,
                               TUsed used);
    bool ApplyHalfStep(CMsgStack& messages, bool second);
    bool ValidateArrows(CMsgStack& messages, bool second);
    bool ChangeBondOrders(std::vector<CEntity*>& doomed);
};

// The ligand tool: toggles the hetero group hit; 0 on a miss, else 1024.
uint64_t LigandPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
void LigandPrompt(CStatusMessage& status, const CPickStack& stack);
// The freeze tool's prompt.
void FreezePickPrompt(CStatusMessage& status, const CPickStack& stack);
