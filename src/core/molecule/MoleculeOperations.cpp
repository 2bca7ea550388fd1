// Operations of CMolecule that edit, step, query or convert its structure
// through the geometry, with the molecule's bookkeeping around them: the
// saved geometry, the change bits and the recentred view.
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"

#include "core/builder/BuilderPicks.h"
#include "core/builder/FragmentLibrary.h"
#include "core/builder/SegmentMoves.h"
#include "core/builder/TerminatePeptides.h"
#include "core/compute/BrLibrary.h"
#include "core/compute/ReactionTool.h"
#include "core/formats/SybylMol.h"
#include "core/formats/SybylMol2Reader.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/EntityEdits.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/model/Meta.h"
#include "core/model/Vibration.h"
#include "core/molecule/ResiduePerception.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/tools/TautomerEnumerator.h"
#include "core/tools/ToolPicks.h"

#include <cmath>
#include <limits>

namespace {

// Edits, steps and queries a molecule's structure. Most methods hand the work to the geometry or a
// free function and then do the molecule's bookkeeping: the change bits go to NoteEdit or Changed,
// and UpdateView follows where positions have moved. Edits by mouse come in screen directions and
// are turned into the molecule's own frame through m_rotation before they reach the coordinates.
// SearchTransitionState fills the saved geometry that Undo copies back and clears.
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint64_t kConstraintClasses = 0x7380 | (0x3CULL << kEntityClassHigh);
constexpr double kKcalToHartree = 0.0015936001019904065;
constexpr int kMaxConstraintPicks = 4;
constexpr double kFullTurnDegrees = 360.0;

// The solvation energies in the order they are looked for (kcal/mol).
constexpr const char* kSolvationKeys[] = {
    "SOLV_CORRECTION", "SOLV_SM50R",  "SOLV_SM1",     "SOLV_SM1a",   "SOLV_SM2",    "SOLV_SM3",
    "SOLV_AM1_AQ",     "SOLV_PM3_AQ", "SOLV_MNDO_AQ", "SOLV_AM1_HD", "SOLV_PM3_HD", "SOLV_MNDO_HD",
    "SOLV_AM1_OCT",    "SOLV_SM4",    "SOLV_SM54_A",  "SOLV_SM54_P"};

// out := Rt . v for the rotation part of a column-major matrix.
void TransposeTimes(const CMolecule::Matrix& r, const double v[3], double out[3])
{
    // Each result is the dot product of one column of r with v. For a rotation the transpose is
    // the inverse, so this takes a screen direction into the molecule's frame. With a quarter turn
    // about z, whose columns are (0,1,0) and (-1,0,0), the screen vector (1,0,0) becomes (0,-1,0).
    for (int k = 0; k < 3; ++k)
        out[k] = r[k * 4] * v[0] + r[k * 4 + 1] * v[1] + r[k * 4 + 2] * v[2];
}

// Rt . m . R of column-major 4 x 4 matrices (R a pure rotation).
void Conjugate(const CMolecule::Matrix& r, const double m[16], double out[16])
{
    // First m . R, then Rt times that. The result does in the molecule's frame what m does on the
    // screen: applying it before R equals applying m after R.
    double mr[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += m[k * 4 + row] * r[col * 4 + k];
            mr[col * 4 + row] = sum;
        }
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += r[row * 4 + k] * mr[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}

// The picks name a constraint: one bond or constraint, or two to four entities.
bool PicksDefineConstraint(const CPickStack& stack)
{
    // Picks are numbered from 1, so the only pick is number 1.
    const int count = stack.Count();
    if (count == 1) {
        const CEntity* pPick = stack.Entity(1);
        return pPick->IsClass(QV_BOND) || pPick->MatchesMask(kConstraintClasses);
    }
    return count >= 2 && count <= kMaxConstraintPicks;
}

// Sum of a per-atom value over the atoms of an element and, with hydrogens,
// their hydrogen neighbours.
template <class TValue>
double SumOverElement(const CGeometry& geometry, int element, bool withHydrogens, TValue value)
{
    // For water and element 8 the sum is the oxygen's value alone, or with hydrogens the oxygen's
    // and both hydrogens' values.
    double sum = 0.0;
    for (const auto& pAtom : geometry.m_atoms) {
        if (pAtom->m_element != element)
            continue;
        sum += value(*pAtom);
        if (!withHydrogens)
            continue;
        std::vector<CCenter*> neighbours;
        pAtom->GetNeighbors(neighbours);
        for (const CCenter* pNeighbour : neighbours) {
            if (pNeighbour->m_element == 1)
                sum += value(*pNeighbour);
        }
    }
    return sum;
}

} // namespace

// ---- structure edits ----

void CMolecule::SetFreeValenceFlag(int atomIndex, int value)
{
    CCenter* pAtom = GetAtom(atomIndex);
    if (!pAtom)
        return;
    pAtom->m_freeValence = value;
    NoteEdit(CHANGE_STRUCTURE);
}

void CMolecule::Freeze(unsigned how)
{
    // The change bits come back as one 64-bit word, and Changed takes them as a low and a high
    // half.
    const uint64_t changes = SetFrozenAtoms(m_geometry, how);
    Changed(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
}

void CMolecule::ToggleAtomFrozen(CCenter& atom)
{
    const uint64_t changes = m_geometry.ToggleFrozen(atom);
    Changed(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
}

void CMolecule::SetCalculations(const CCalculations& settings, uint32_t lo, uint32_t hi)
{
    m_geometry.SetCalculations(settings);
    // Only the low half of the bits is kept in m_modified; both halves go to Changed.
    m_modified |= lo;
    Changed(lo, hi);
}

void CMolecule::MarkStructureChanged()
{
    // The geometry and the molecule keep separate change records, so both are told.
    m_geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    Changed(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    UpdateView();
}

void CMolecule::Undo()
{
    // The picks are dropped before the geometry they were made in is replaced.
    m_geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    m_geometry.Assign(SavedGeometry());
    m_geometry.ClearReactionResult();
    m_geometry.ClearCaches();
    NoteEdit(CHANGE_STRUCTURE);
    // Cleared only after it has been copied back above. Undo therefore goes back one step.
    ClearSavedGeometry();
    UpdateView();
}

void CMolecule::SetAtomElement(CCenter& atom, int element, bool rename)
{
    atom.SetAtomicNumber(element, rename);
    // Without a rename only the atomic number changes: the atom keeps its name and no edit is
    // noted here.
    if (!rename)
        return;
    atom.m_name = m_geometry.NewEntityName(QV_ATOM, element);
    NoteEdit(CHANGE_STRUCTURE);
}

// Mirrors the structure in the plane through the centre at right angles to x, which inverts the
// handedness of its stereocentres. Of the metas only the CFDs are moved.
int CMolecule::Reflect()
{
    auto mirror = [this](CEntity& entity) {
        // An entity that has parents is not moved by itself.
        if (entity.NumberOfParents() > 0)
            return;
        double p[3];
        entity.GetPosition(p);
        // With the centre at 1.5, an x of 4.0 becomes -1.0; y and z stay.
        p[0] = 2.0 * m_center[0] - p[0];
        entity.SetPosition(p);
    };
    for (const auto& pAtom : m_geometry.m_atoms)
        mirror(*pAtom);
    for (const auto& pMeta : m_geometry.m_metas) {
        if (pMeta->IsClass(QV_CFD))
            mirror(*pMeta);
    }
    m_geometry.UpdateLinks();
    NoteEdit(CHANGE_STRUCTURE);
    return 1;
}

void CMolecule::SetCoordinates(const std::vector<double>& values)
{
    const auto& atoms = m_geometry.m_atoms;
    // A list of the wrong length moves nothing, which also keeps the reads below inside it; the
    // links and the view are refreshed either way.
    if (values.size() == 3 * atoms.size()) {
        for (size_t i = 0; i < atoms.size(); ++i)
            atoms[i]->SetPosition(&values[3 * i]);
    }
    m_geometry.UpdateLinks();
    UpdateView();
}

void CMolecule::SetFragment(const CFragment& fragment)
{
    Reset();
    m_geometry.SetFragment(fragment);
    UpdateCentre();
}

void CMolecule::AppendMolecule(CMolecule& other)
{
    AppendFragment(m_geometry, other.m_geometry);
}

void CMolecule::TransformGeometry(const double m[16])
{
    m_geometry.Transform(m);
}

void CMolecule::KeepPickedOnly()
{
    RemoveUnpicked();
    UpdateView();
}

void CMolecule::ToggleConstraint(double value, uint32_t lo, uint32_t hi)
{
    if (!PicksDefineConstraint(m_geometry.m_stack))
        return;
    uint64_t changes = 0;
    // A negative index means the picks carry no such constraint yet. One that exists is removed,
    // and value is then not used.
    if (m_geometry.FindPickedConstraint(lo, hi) >= 0)
        changes = m_geometry.RemovePickedConstraint(lo, hi);
    else
        changes = static_cast<uint64_t>(m_geometry.SetPickedConstraint(value, lo, hi));
    NoteEdit(changes);
}

void CMolecule::RotateSelection(const double m[16])
{
    // With a single segment the molecule as a whole is turned through Rotate; only with several
    // are the coordinates of the current one changed.
    if (m_geometry.m_numberOfSegments == 1) {
        Rotate(m);
        return;
    }
    double local[16];
    // The drag is given in screen axes, but the atoms are stored in the molecule's frame.
    Conjugate(m_rotation, m, local);
    // A drag turns the fragment in place: only the rotation part is wanted.
    local[12] = local[13] = local[14] = 0.0;
    NoteEdit(static_cast<uint64_t>(TransformCurrentSegment(m_geometry, local)));
}

void CMolecule::TranslateSelection(double dx, double dy)
{
    if (m_geometry.m_numberOfSegments == 1) {
        Translate(dx, dy);
        return;
    }
    // A drag has no depth, so z is zero on the screen, though the vector may well have a z part
    // once it is turned into the molecule's frame.
    const double screen[3] = {dx, dy, 0.0};
    double d[3];
    TransposeTimes(m_rotation, screen, d);
    const uint64_t changes =
        static_cast<uint64_t>(TranslateCurrentSegment(m_geometry, d[0], d[1], d[2]));
    UpdateView();
    NoteEdit(changes);
}

void CMolecule::TwistSelectedBond(double degrees)
{
    const uint64_t changes = static_cast<uint64_t>(RotateAboutSelectedBond(m_geometry, degrees));
    UpdateView();
    NoteEdit(changes);
}

void CMolecule::StretchSelectedBond(double distance)
{
    const uint64_t changes = static_cast<uint64_t>(SlideAlongSelectedBond(m_geometry, distance));
    UpdateView();
    NoteEdit(changes);
}

int CMolecule::RegisterPeptides()
{
    return GrowPeptides(m_geometry);
}

void CMolecule::TerminatePeptides(uint32_t lo, uint32_t hi)
{
    ::TerminatePeptides(m_geometry, static_cast<int>(lo), static_cast<int>(hi));
}

void CMolecule::SearchTransitionState(CMsgStack& messages)
{
    // The copy must be taken before the guess changes the geometry, since Undo restores from it.
    SavedGeometry().Assign(m_geometry);
    TransitionStateGuess(m_geometry, messages);
}

// ---- folds, conformers and vibrations ----

bool CMolecule::StepFold()
{
    return StepFolds(true);
}

bool CMolecule::StepFoldBackward()
{
    return StepFolds(false);
}

// Steps the folded bonds like the digits of a counter. Each bond reached turns by one step, and
// the next one turns only when this one carries. With folds of 3 and 2, the first bond turns 120
// degrees on every call and the second 180 degrees on every third, so six calls run through all
// the combinations.
bool CMolecule::StepFolds(bool forward)
{
    bool stepped = false;
    std::vector<CCenter*> side;
    for (const auto& pLink : m_geometry.m_links) {
        const int steps = pLink->Fold();
        // A bond with fewer than two folds has nothing to step through and is no digit of the
        // counter.
        if (steps < 2)
            continue;
        m_geometry.MovingSide(pLink.get(), side);
        // The first two entries of the side are left out of the turn, and the size check keeps
        // begin() + 2 within the list. A bond with a shorter side is not turned, but its fold
        // still advances.
        if (side.size() >= 2) {
            const std::vector<CCenter*> moving(side.begin() + 2, side.end());
            // Three folds give 120 degrees forward and -120 backward.
            const double angle = (forward ? kFullTurnDegrees : -kFullTurnDegrees) / steps;
            m_geometry.RotateAtoms(pLink->AtomA(), pLink->AtomB(), angle, moving);
        }
        stepped = true;
        const bool noCarry = forward ? pLink->AdvanceFold() : pLink->RetreatFold();
        if (noCarry)
            break;
    }
    // Without a folded bond nothing has moved, so no edit is noted.
    if (!stepped)
        return false;
    UpdateView();
    NoteEdit(CHANGE_STRUCTURE);
    return true;
}

// The product of the folds, so 3, 3 and 2 give 18. Bonds without a positive fold are passed over,
// and a molecule that has none counts as 1.
int CMolecule::NumberOfFolds() const
{
    // Many folded bonds overflow an int: the count stops at the largest.
    int product = 1;
    for (const auto& pLink : m_geometry.m_links) {
        const int fold = pLink->Fold();
        if (fold <= 0)
            continue;
        // Dividing the limit tests for the overflow before it happens; multiplying first would
        // already be undefined for a signed int.
        if (product > std::numeric_limits<int>::max() / fold)
            return std::numeric_limits<int>::max();
        product *= fold;
    }
    return product;
}

int CMolecule::GetFoldStatus() const
{
    return m_geometry.FoldStatus();
}

bool CMolecule::SetDefaultFolds(COpenGLContext* /*pContext*/, CMsgStack& messages)
{
    return CBrLibrary::Instance().SelectDefaultFolds(m_geometry, GetPreferences().m_confSelectRule,
                                                     messages);
}

// Each row of the coordinate table is one conformer.
int CMolecule::NumberOfConformers() const
{
    int32_t rows = 0;
    int32_t cols = 0;
    return m_properties.GetValues("CONF_COORDS", rows, cols) ? rows : 0;
}

// A conformer's row holds x, y, z in turn for the atoms heavier than hydrogen, in atom order. With
// 9 columns, index 2 reads values 18 to 26 for three such atoms. The result is 0 on every path, so
// it does not tell whether anything moved.
int CMolecule::SetConformer(int index)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = m_properties.GetValues("CONF_COORDS", rows, cols);
    if (!pValues || index < 0 || index >= rows)
        return 0;
    // A short row moves the atoms it has values for and stops at its end.
    const size_t rowStart = static_cast<size_t>(index) * static_cast<size_t>(cols);
    const size_t rowEnd = rowStart + static_cast<size_t>(cols);
    size_t next = rowStart;
    for (const auto& pAtom : m_geometry.m_atoms) {
        // Hydrogens and atoms of element 0 have no values in the row, so they must not use any up,
        // or every later atom would get the wrong position.
        if (pAtom->m_element < 2)
            continue;
        if (next + 3 > rowEnd)
            break;
        pAtom->SetPosition(&(*pValues)[next]);
        next += 3;
    }
    // The links are brought up to date with the moved heavy atoms before the hydrogens are placed
    // around them, and once more afterwards for the hydrogens themselves.
    m_geometry.UpdateLinks();
    for (const auto& pAtom : m_geometry.m_atoms)
        pAtom->PlaceHydrogens();
    m_geometry.UpdateLinks();
    UpdateView();
    return 0;
}

void CMolecule::SetVibration(int mode)
{
    SetVibrationMode(m_geometry, mode, 0.0, 0);
}

bool CMolecule::AnimateVibration(double phase)
{
    return AnimateVibrationStep(m_geometry, phase);
}

// ---- chemistry queries ----

int CMolecule::GetSmiles(std::string& out)
{
    return m_geometry.GetSmiles(out);
}

uint64_t CMolecule::GetFunctionalGroups(int set)
{
    return m_geometry.GetFunctionalGroups(set, CFragmentLibrary::Instance().m_substituentMasks);
}

int CMolecule::CountCFDs(int* pCount, uint32_t kindMask, bool limit)
{
    return m_geometry.CountFeatures(pCount, kindMask, limit);
}

bool CMolecule::SetCFDKind(const std::string& name, uint32_t kind)
{
    return m_geometry.SetFeatureKind(name, kind);
}

bool CMolecule::SetCFDRadius(const std::string& name, double radius)
{
    return m_geometry.SetFeatureRadius(name, radius);
}

bool CMolecule::MatchFragment(CFragment& pattern, int start, int occurrence, CMatchResult& result,
                              bool wrap, int segment, bool skipFreeValences)
{
    return m_geometry.MatchPattern(pattern, start, occurrence, 0, result, wrap, segment,
                                   skipFreeValences);
}

bool CMolecule::HasSubstructure(CFragment& query, bool checkArrows)
{
    return m_geometry.MatchQuery(query, checkArrows);
}

bool CMolecule::ContainsTransitions(const CMolecule& query) const
{
    return m_geometry.ArrowsMatch(query.m_geometry);
}

bool CMolecule::HasZeroTypeLink() const
{
    return m_geometry.HasZeroTypeLink();
}

void CMolecule::CountElements(int counts[CGeometry::kCountedElements], int filter) const
{
    m_geometry.CountElements(counts, filter);
}

double CMolecule::GetMolecularWeight() const
{
    return m_geometry.GetMolecularWeight();
}

bool CMolecule::GetEnergy(double* pOut, int kind) const
{
    return m_geometry.GetEnergy(pOut, kind);
}

// The first key present wins, in the order of the table, and later ones are not looked at. A value
// of -10 kcal/mol comes out as about -0.015936 hartree. When no key is found, pOut is left as it
// was.
bool CMolecule::GetSolvationEnergy(double* pOut) const
{
    for (const char* key : kSolvationKeys) {
        if (const double* pValue = m_properties.GetValue(key, 1, 1)) {
            *pOut = *pValue * kKcalToHartree;
            return true;
        }
    }
    return false;
}

bool CMolecule::HasTautomers()
{
    CTautomerEnumerator enumerator;
    return enumerator.HasTautomers(m_geometry);
}

int CMolecule::GetElementArea(int element, double* pArea, bool withHydrogens)
{
    double volume = 0.0;
    double total = 0.0;
    *pArea = 0.0;
    // Called for its effect on the atoms: the sum below reads the per-atom values from their
    // extras. The two totals are not used. A code other than zero is passed on with the area at 0.
    const int code = m_geometry.ComputeCPKVolumeArea(&volume, &total);
    if (code != 0)
        return code;
    *pArea = SumOverElement(m_geometry, element, withHydrogens, [](const CCenter& atom) {
        // A value that is not finite counts as zero, since a single one would spoil the whole sum.
        return std::isfinite(atom.Extras().m_cpkValue) ? atom.Extras().m_cpkValue : 0.0;
    });
    return 0;
}

bool CMolecule::GetElementVolume(int element, double* pVolume, bool withHydrogens)
{
    // The volume table has one value for each atom whose element is not 0, so the serials number
    // just those atoms. In the order C, element 0, O, the oxygen gets serial 1 and reads the
    // second value. This overwrites serials set elsewhere.
    int numbered = 0;
    for (const auto& pAtom : m_geometry.m_atoms) {
        if (pAtom->m_element != 0)
            pAtom->m_serial = numbered++;
    }
    *pVolume = 0.0;
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = m_properties.GetValues("ATOMIC_CPK_VOLUME", rows, cols);
    // The table must fit the present atoms exactly; after atoms were added or removed its values
    // would go to the wrong ones. The volume is then 0 and the result false.
    if (!pValues || static_cast<int>(pValues->size()) != numbered)
        return false;
    *pVolume = SumOverElement(m_geometry, element, withHydrogens, [pValues](const CCenter& atom) {
        // An atom of element 0 was given no serial above, so its old one must not be used as an
        // index.
        return atom.m_element != 0 ? (*pValues)[static_cast<size_t>(atom.m_serial)] : 0.0;
    });
    return true;
}

double CMolecule::GetSegmentRadius(int segment) const
{
    return m_geometry.GetSegmentRadius(segment);
}

int CMolecule::DistanceBetween(const CEntity* pA, const CEntity* pB, double* pOut) const
{
    return DistanceValue(pA, pB, *pOut);
}

int CMolecule::AngleBetween(const CEntity* pA, const CEntity* pB, const CEntity* pC,
                            double* pOut) const
{
    return AngleValue({pA, pB, pC}, *pOut);
}

int CMolecule::DihedralBetween(const CEntity* pA, const CEntity* pB, const CEntity* pC,
                               const CEntity* pD, double* pOut) const
{
    return DihedralValue(pA, pB, pC, pD, pOut);
}

int CMolecule::GetConstraintValue(const CEntity& entity, double* pOut) const
{
    // The class check has to come before the cast, which does no checking of its own. Any other
    // entity gives 0.0 and -1.
    if (!entity.MatchesMask(kConstraintClasses)) {
        *pOut = 0.0;
        return -1;
    }
    *pOut = static_cast<const CConstraint&>(entity).m_value;
    return 1;
}

bool CMolecule::SetAttachment(const std::string& name)
{
    return m_geometry.SetAttachmentLink(name);
}

bool CMolecule::CycleAttachment()
{
    return m_geometry.CycleAttachment();
}

bool CMolecule::GetAttachmentName(std::string& out) const
{
    return m_geometry.GetAttachmentName(out);
}

bool CMolecule::DisplayGraphicAt(size_t index, bool on)
{
    // The picks are dropped even when the index turns out to be out of range.
    m_geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    if (index >= m_graphics.Count())
        return false;
    CMsgStack messages;
    m_graphics.DisplayAt(index, on, messages);
    // The result tells whether the graphic ended up in the state asked for. The messages stay in
    // this function and are not passed to the caller.
    return m_graphics.IsDisplayedAt(index) == on;
}

bool CMolecule::DisplayGraphic(const std::string& name, bool on)
{
    int index = -1;
    // The index is converted only after a successful search, so the initial -1 never becomes a
    // huge unsigned number.
    return m_graphics.FindIndex(name, &index) && DisplayGraphicAt(static_cast<size_t>(index), on);
}

bool CMolecule::DisplayGraphicByRequest(const std::string& request, bool on)
{
    int index = -1;
    return m_graphics.FindRequest(request, &index) &&
           DisplayGraphicAt(static_cast<size_t>(index), on);
}

// ---- MOL2 files ----

bool CMolecule::ReadSybylMol2(const std::string& path, const std::string& moleculeName,
                              CMsgStack& messages)
{
    CStream stream;
    if (!stream.OpenFile(path, "rs"))
        return false;
    // The reader takes a string it may change, so it gets a copy. Unlike the stream form, this one
    // does not rename the molecule.
    std::string name = moleculeName;
    CSybylMol2Reader reader;
    const bool read = reader.Read(stream, name, m_geometry, messages);
    // The centre is recomputed even after a failed read, since the geometry may have changed by
    // then.
    UpdateCentre();
    return read;
}

bool CMolecule::ReadSybylMol2Stream(CStream& stream, CMsgStack& messages)
{
    std::string name;
    CSybylMol2Reader reader;
    const bool read = reader.Read(stream, name, m_geometry, messages);
    // A file without a molecule name leaves the present name in place.
    if (!name.empty())
        m_path = name;
    UpdateCentre();
    return read;
}

bool CMolecule::WriteSybylMol2(CStream& stream)
{
    return ::WriteSybylMol2(stream, m_path, m_geometry);
}
