#include "gui/databases/PharmacophoreModel.h"

#include "core/model/CFD.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "gui/databases/SortedGrid.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {
constexpr uint32_t kHydrophobeBits = 0xFF00;
constexpr uint32_t kAcceptorDonorBits = 0x11;
constexpr uint32_t kHydrogenBondCentre = 0x800C0011; // HB_CENTER with POS and NEG
constexpr uint32_t kExcludedVolume = 0xC0000000;
constexpr uint32_t kExcludedVolumeOption = 0x10;
constexpr double kGridCell = 4.0;
constexpr double kExcludedRadiusSquared = 25.0;
constexpr double kExcludedSpacingSquared = 2.7225;

constexpr int kUnmarked = 0;
constexpr int kLigand = 1;
constexpr int kExcluded = 2;

uint32_t Low(uint64_t classWord)
{
    return static_cast<uint32_t>(classWord);
}

uint32_t High(uint64_t classWord)
{
    return static_cast<uint32_t>(classWord >> kEntityClassHigh);
}

CEntity* ReceptorResidue(const CEntity& atom)
{
    return atom.FindChildOfClass(Low(QV_PEPTIDE | QV_NUCLEOTIDE), High(QV_PEPTIDE | QV_NUCLEOTIDE));
}

CEntity* AnyResidue(const CEntity& atom)
{
    const uint64_t classes = QV_PEPTIDE | QV_NUCLEOTIDE | QV_HET;
    return atom.FindChildOfClass(Low(classes), High(classes));
}

// Hydrogen and the metals of these ranges end the walk over a ligand.
bool IsExcludedFromLigand(int element)
{
    const std::pair<int, int> ranges[] = {{1, 1},   {3, 3},   {11, 12},     {19, 30},
                                          {37, 49}, {55, 62}, {87, 1 << 30}};
    return std::any_of(std::begin(ranges), std::end(ranges), [element](const auto& range) {
        return element >= range.first && element <= range.second;
    });
}

double DistanceSquared(const double* a, const double* b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The atoms of the molecule and the grid over them, for 27-cell walks.
class CAtomGrid
{
public:
    CAtomGrid(CMolecule& molecule, const double* bounds) : m_molecule(molecule)
    {
        const int count = molecule.NumberOfAtoms();
        m_points.resize(3 * static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            molecule.GetAtomPosition(i, &m_points[3 * i]);
            molecule.GetAtom(i)->m_mark = kUnmarked;
        }
        m_built = OctTreeBuild(m_grid, count, m_points.data(), kGridCell, bounds, false) == 0;
    }

    // Calls visit(atom index) for every atom in the cells around p, cells in
    // order of z, then y, then x.
    template <class Visit> void ForEachNear(const double* p, Visit visit) const
    {
        if (!m_built)
            return;
        const int ci = m_grid.CellCoordinate(0, p[0]);
        const int cj = m_grid.CellCoordinate(1, p[1]);
        const int ck = m_grid.CellCoordinate(2, p[2]);
        for (int k = std::max(ck - 1, 0); k <= std::min(ck + 1, m_grid.m_nz - 1); ++k)
            for (int j = std::max(cj - 1, 0); j <= std::min(cj + 1, m_grid.m_ny - 1); ++j)
                for (int i = std::max(ci - 1, 0); i <= std::min(ci + 1, m_grid.m_nx - 1); ++i)
                    for (int a = m_grid.m_head[i + j * m_grid.m_nx + k * m_grid.m_nxy]; a >= 0;
                         a = m_grid.m_next[a])
                        visit(a);
    }

    const double* Position(int atom) const { return &m_points[3 * static_cast<size_t>(atom)]; }
    CCenter* Atom(int atom) const { return m_molecule.GetAtom(atom); }

private:
    CMolecule& m_molecule;
    std::vector<double> m_points;
    CSortedGrid m_grid;
    bool m_built = false;
};

class CFeatureAdder
{
public:
    explicit CFeatureAdder(CMolecule& molecule) : m_molecule(molecule) {}

    void Add(uint32_t kind, const double* p, int attribute, double radius, int state)
    {
        auto pFeature = std::make_unique<CCFD>("cfd" + std::to_string(m_number), kind, p, attribute,
                                               radius, 1.0, state, state);
        m_molecule.m_geometry.m_metas.push_back(std::move(pFeature));
        ++m_number;
    }

private:
    CMolecule& m_molecule;
    int m_number = 1;
};

bool IsPartnerAtom(const CCenter& atom, const double* atomPosition, const double* p,
                   double limitSquared)
{
    const int element = atom.AtomicNumber();
    return atom.m_mark != kLigand && ReceptorResidue(atom) && (element == 7 || element == 8) &&
           DistanceSquared(atomPosition, p) <= limitSquared;
}

// Receptor atoms within 5 A of the selected heavy atoms, marked as taken.
std::vector<int> ExcludedVolumeCandidates(const CAtomGrid& grid,
                                          const std::vector<CEntity*>& selection)
{
    std::vector<int> candidates;
    for (const CEntity* pEntity : selection) {
        if (!(pEntity->GetClass() & QV_ATOM))
            continue;
        const auto& ligandAtom = static_cast<const CCenter&>(*pEntity);
        if (ligandAtom.AtomicNumber() <= 1)
            continue;
        double p[3];
        ligandAtom.GetPosition(p);
        grid.ForEachNear(p, [&](int a) {
            CCenter& atom = *grid.Atom(a);
            if (atom.m_mark == kUnmarked && ReceptorResidue(atom) && atom.AtomicNumber() > 1 &&
                DistanceSquared(grid.Position(a), p) <= kExcludedRadiusSquared) {
                candidates.push_back(a);
                atom.m_mark = kExcluded;
            }
        });
    }
    return candidates;
}

// The kept positions' indexes of the thinned candidates (below), applied to the
// candidate list.
void ThinCandidates(const CAtomGrid& grid, std::vector<int>& candidates)
{
    std::vector<std::array<double, 3>> points;
    points.reserve(candidates.size());
    for (int atom : candidates) {
        const double* p = grid.Position(atom);
        points.push_back({p[0], p[1], p[2]});
    }
    std::vector<int> kept;
    for (int index : ThinExcludedVolumeCandidates(points))
        kept.push_back(candidates[static_cast<size_t>(index)]);
    candidates.swap(kept);
}

int Fail(int status, const char* text, std::string& message)
{
    message = text;
    return status;
}
} // namespace

std::vector<int> ThinExcludedVolumeCandidates(const std::vector<std::array<double, 3>>& points)
{
    const int n = static_cast<int>(points.size());
    // Close partners of each candidate in ascending order, counted once.
    std::vector<std::vector<int>> close(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (DistanceSquared(points[i].data(), points[j].data()) < kExcludedSpacingSquared) {
                close[i].push_back(j);
                close[j].push_back(i);
            }
    std::vector<int> count(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        count[k] = static_cast<int>(close[k].size());
    std::vector<bool> alive(static_cast<size_t>(n), true);
    int left = n;
    // Each round removes the candidate a pass over the close pairs (i before
    // j, i tested before j) would name first: among those with the most close
    // partners, the one whose count becomes final earliest in that pass.  The
    // counts are kept up to date instead of being recounted.
    while (left > 1) {
        const int most = *std::max_element(count.begin(), count.end());
        if (most == 0)
            break;
        std::array<int, 3> bestKey{n, n, 2};
        int chosen = -1;
        for (int k = 0; k < n; ++k) {
            if (!alive[k] || count[k] != most)
                continue;
            int below = -1, above = -1;
            for (int partner : close[k]) {
                if (!alive[partner])
                    continue;
                if (partner < k)
                    below = partner;
                else
                    above = partner;
            }
            const std::array<int, 3> key =
                above >= 0 ? std::array<int, 3>{k, above, 0} : std::array<int, 3>{below, k, 1};
            if (key < bestKey) {
                bestKey = key;
                chosen = k;
            }
        }
        alive[chosen] = false;
        count[chosen] = 0;
        --left;
        for (int partner : close[chosen])
            if (alive[partner])
                --count[partner];
    }
    std::vector<int> kept;
    for (int k = 0; k < n; ++k)
        if (alive[k])
            kept.push_back(k);
    return kept;
}

int MarkConnectedAtoms(CMolecule& /*molecule*/, CCenter* pAtom, std::vector<CEntity*>& selection,
                       const CEntity* pResidue)
{
    if (pAtom->m_mark != kUnmarked)
        return 0;
    // Depth first with an explicit stack, so a long chain cannot exhaust the
    // call stack; the visiting order is that of the recursive walk.
    std::vector<std::pair<CCenter*, size_t>> stack;
    pAtom->m_mark = kLigand;
    selection.push_back(pAtom);
    stack.emplace_back(pAtom, 0);
    while (!stack.empty()) {
        auto& [pCurrent, nextChild] = stack.back();
        if (nextChild >= pCurrent->NumberOfChildren()) {
            stack.pop_back();
            continue;
        }
        CCenter* pNeighbor = pCurrent->Neighbor(static_cast<int>(nextChild++));
        if (!pNeighbor || pNeighbor->m_mark != kUnmarked || AnyResidue(*pNeighbor) != pResidue ||
            IsExcludedFromLigand(pNeighbor->AtomicNumber()))
            continue;
        pNeighbor->m_mark = kLigand;
        selection.push_back(pNeighbor);
        stack.emplace_back(pNeighbor, 0);
    }
    return 0;
}

int BuildPharmacophoreModel(CMolecule& molecule, const CCFDList& features,
                            std::vector<CEntity*>& selection, std::vector<CEntity*>& partners,
                            std::string& message, const double* gridBounds)
{
    if (molecule.NumberOfAtoms() == 0)
        return Fail(1, "No atoms in molecule?", message);
    CAtomGrid grid(molecule, gridBounds);
    partners.clear();
    if (selection.empty())
        return Fail(2, "Nothing is selected", message);
    if (selection.size() == 1) {
        if (!(selection[0]->GetClass() & QV_ATOM))
            return Fail(3, "No Atom Selected", message);
        auto* pAtom = static_cast<CCenter*>(selection[0]);
        MarkConnectedAtoms(molecule, pAtom, selection, AnyResidue(*pAtom));
    } else {
        for (CEntity* pEntity : selection)
            if (pEntity->GetClass() & QV_ATOM)
                pEntity->m_mark = kLigand;
    }

    const CPreferences& preferences = GetPreferences();
    const double limitSquared = preferences.m_maxLigandDist * preferences.m_maxLigandDist;
    CFeatureAdder adder(molecule);
    int created = 0;
    for (int f = 0; f < features.Count(); ++f) {
        double p[3];
        features.GetPosition(f, p);
        const uint32_t kind = features.GetKind(f);
        if (kind & kHydrophobeBits) {
            adder.Add(kind, p, created++, 1.2, 5);
            continue;
        }
        if (!(kind & kAcceptorDonorBits))
            continue;
        bool added = false;
        grid.ForEachNear(p, [&](int a) {
            const CCenter& atom = *grid.Atom(a);
            if (!IsPartnerAtom(atom, grid.Position(a), p, limitSquared))
                return;
            if (!added) {
                adder.Add(kHydrogenBondCentre, p, created++, 1.2, 5);
                added = true;
            }
            partners.push_back(ReceptorResidue(atom));
        });
    }

    if (created > 0 && (preferences.m_pharmaOptions & kExcludedVolumeOption)) {
        std::vector<int> candidates = ExcludedVolumeCandidates(grid, selection);
        ThinCandidates(grid, candidates);
        for (size_t m = 0; m < candidates.size(); ++m)
            adder.Add(kExcludedVolume, grid.Position(candidates[m]), created + static_cast<int>(m),
                      1.5, 1);
    }
    if (created < 2)
        return Fail(11, "No potential hydrogen bond pairs found", message);
    return 0;
}
