/*
 * Embeds conformers of a molecule with RDKit's distance geometry and records the useful ones in
 * the molecule's match list. Run relaxes a conformer briefly, fits it onto template centres or
 * pharmacophore points and keeps it if the score is high enough; Analyse minimises it for longer
 * and keeps one conformer per distinct energy. Both clear the match list, read the record through
 * ReadIntoRdkit, embed, then go conformer by conformer while polling the shared stop flag. The
 * fieldIndex vector ties the record's atoms to RDKit's, and the matrix from FitPoints carries
 * conformer coordinates into the frame of the targets.
 */
#include "MmConformerSearch.h"

#include "MmForceField.h"
#include "MmMolecule.h"

#include <ForceField/ForceField.h>
#include <GraphMol/Conformer.h>
#include <GraphMol/DistGeomHelpers/Embedder.h>
#include <GraphMol/ForceFieldHelpers/MMFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/MMFF/Builder.h>
#include <GraphMol/ForceFieldHelpers/MMFF/MMFF.h>
#include <GraphMol/ForceFieldHelpers/UFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/UFF/Builder.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <Numerics/Alignment/AlignPoints.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

using Point = std::array<double, 3>;

// Fixed rather than random, so that repeating a search on the same molecule embeds the same
// conformers.
constexpr unsigned kSeed = 0x5EED;
constexpr int kEmbedBatch = 50;
// Used by Run, which needs just a relaxed shape to fit; Analyse takes its limit from the keywords,
// since there the energy itself is the result.
constexpr int kMinimiserSteps = 200;
// Pairs farther apart than this multiple of their minimum-energy distance
// get no non-bonded term, as in RDKit's own MMFF helpers.
constexpr double kNonBondedThreshold = 100.0;
// Two minima whose energies agree this closely (kcal/mol) are one conformer
// (or its mirror image) reached twice.
constexpr double kSameEnergy = 1e-3;
// The bits that name feature kinds. A point and a feature may pair when at least one of these bits
// is set in both.
constexpr uint32_t kKindBits = 0x3FFFFFFFu;
// Exactly the two bits that kKindBits masks off, so this value has no kind bit in common with any
// feature.
constexpr uint32_t kExcludedVolume = 0xC0000000u;
constexpr int kDirectionMode = 4;
// Point pairings tried per conformer; more only repeat worse pairings.
constexpr int kPairingLimit = 4000;
// Two point pairs leave the rotation about the line through them open; three that are not in line
// fix the whole placement.
constexpr size_t kFewestPairs = 3;

// What a fit of some points onto target points gives.
struct CFit
{
    // Means "no fit yet": with non-negative weights a real fit scores at least 0, so the first one
    // replaces it, and a minimum score above -1 turns it away.
    double m_score = -1.0;
    double m_rms = 0.0;
    int m_matched = 0;
    // Column by column, starting as the identity: the rotation's columns begin at 0, 4 and 8, the
    // translation at 12.
    double m_transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Reads the matrix column by column, so x of the result is m[0]*x + m[4]*y + m[8]*z + m[12]. The
// bottom row is not read, as a rigid motion has 0 0 0 1 there.
Point Apply(const double* m, const Point& p)
{
    Point q;
    for (int r = 0; r < 3; ++r)
        q[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    return q;
}

double Distance2(const Point& a, const Point& b)
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

// The weighted least-squares fit of the probe points onto the targets;
// score the weighted mean of exp(-d^2 / r^2) over `scoreWeight` (the sum of
// the weights of every target, fitted or not).
CFit FitPoints(const std::vector<Point>& targets, const std::vector<Point>& probes,
               const std::vector<double>& weights, const std::vector<double>& radii,
               double scoreWeight)
{
    CFit fit;
    RDGeom::Point3DConstPtrVect reference;
    RDGeom::Point3DConstPtrVect probe;
    std::vector<RDGeom::Point3D> store;
    // The alignment takes pointers into this vector. Reserving room for both sets up front keeps
    // it from reallocating, which would leave the pointers already handed out dangling.
    store.reserve(2 * targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        store.emplace_back(targets[i][0], targets[i][1], targets[i][2]);
        reference.push_back(&store.back());
        store.emplace_back(probes[i][0], probes[i][1], probes[i][2]);
        probe.push_back(&store.back());
    }
    RDNumeric::DoubleVector weightVector(weights.size());
    for (size_t i = 0; i < weights.size(); ++i)
        weightVector[i] = weights[i];
    RDGeom::Transform3D transform;
    // Moves the probes onto the reference, by rotation and translation alone. A mirror image is
    // therefore reached only when the caller passes mirrored coordinates.
    RDNumeric::Alignments::AlignPoints(reference, probe, transform, &weightVector);
    // Turns RDKit's row and column access into the column order Apply expects; the translation,
    // column 3, lands in elements 12 to 14.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            fit.m_transform[4 * c + r] = transform.getVal(r, c);
    double sum = 0.0;
    double squares = 0.0;
    for (size_t i = 0; i < targets.size(); ++i) {
        // A point exactly on its target adds its full weight, one a radius away adds exp(-1),
        // about 0.37 of it, and one two radii away about 0.02.
        const double d2 = Distance2(Apply(fit.m_transform, probes[i]), targets[i]);
        squares += d2;
        sum += weights[i] * std::exp(-d2 / (radii[i] * radii[i]));
    }
    // Dividing by the weight of all targets makes unpaired ones cost score: three perfect pairs
    // out of four targets of weight 1 give 0.75, not 1.
    fit.m_score = scoreWeight > 0.0 ? sum / scoreWeight : 0.0;
    // Unlike the score, this is unweighted and covers the fitted pairs alone. The callers see to
    // it that there are at least kFewestPairs, so the division is by a positive number.
    fit.m_rms = std::sqrt(squares / static_cast<double>(targets.size()));
    fit.m_matched = static_cast<int>(targets.size());
    return fit;
}

// The conformer's coordinates per record atom (a dummy keeps the record's).
std::vector<double> ConformerXyz(const CMmMolecule& record, const std::vector<int>& fieldIndex,
                                 const RDKit::Conformer& conformer, bool mirrored)
{
    std::vector<double> xyz = record.Coordinates();
    for (size_t i = 0; i < fieldIndex.size(); ++i) {
        if (fieldIndex[i] < 0)
            continue;
        const RDGeom::Point3D& p = conformer.getAtomPos(static_cast<unsigned>(fieldIndex[i]));
        // Negating one coordinate reflects the conformer through the yz plane, giving the other
        // enantiomer without a second embedding.
        xyz[3 * i] = mirrored ? -p.x : p.x;
        xyz[3 * i + 1] = p.y;
        xyz[3 * i + 2] = p.z;
    }
    return xyz;
}

// Atom numbers count from 1: atom 1 is at xyz[0], atom 3 at xyz[6]. There is no range check here,
// so callers test the number with IsAtomNumber first.
Point AtomPoint(const std::vector<double>& xyz, int atom)
{
    const size_t at = 3 * static_cast<size_t>(atom - 1);
    return {xyz[at], xyz[at + 1], xyz[at + 2]};
}

// The empty list is refused explicitly, because all_of is true for it and TermPoint would then
// place the centroid of no atoms at the origin.
bool AtomsInside(const std::vector<int>& atoms, const CMmMolecule& record)
{
    return !atoms.empty() && std::all_of(atoms.begin(), atoms.end(),
                                         [&](int atom) { return record.IsAtomNumber(atom); });
}

// A CFD term's feature point: the centroid of its atoms, or for a lone-pair
// direction the point at the term's distance from its first atom, away from
// the others.
bool TermPoint(const CMmMolecule::CSearchTerm& term, const std::vector<double>& xyz, Point& point)
{
    Point centre = {0, 0, 0};
    // A direction needs a second atom to point away from; a term of this mode with a single atom
    // is treated as a plain centroid, which is that atom's position.
    const bool direction = term.m_mode == kDirectionMode && term.m_atoms.size() > 1;
    const size_t first = direction ? 1 : 0;
    for (size_t i = first; i < term.m_atoms.size(); ++i) {
        const Point p = AtomPoint(xyz, term.m_atoms[i]);
        for (int k = 0; k < 3; ++k)
            centre[k] += p[k] / static_cast<double>(term.m_atoms.size() - first);
    }
    if (!direction) {
        point = centre;
        return true;
    }
    const Point origin = AtomPoint(xyz, term.m_atoms[0]);
    const double length = std::sqrt(Distance2(origin, centre));
    // With the others' centroid on top of the first atom there is no direction to take. Returning
    // false makes the caller drop the feature for this conformer, and avoids dividing by almost
    // zero.
    if (length < 1e-6)
        return false;
    // The step goes from the centroid through the first atom and beyond. With the atom at the
    // origin, the centroid at (1, 0, 0) and m_value 2, the point is (-2, 0, 0).
    for (int k = 0; k < 3; ++k)
        point[k] = origin[k] + term.m_value * (origin[k] - centre[k]) / length;
    return true;
}

// The best pairing of the pharmacophore points with the molecule's feature
// points of a kind in common, each used once; a point may stay unpaired.
class CPairing
{
public:
    // The three lists are held by reference and must outlive the object. Each pharmacophore point
    // weighs 1, so the score weight is their number.
    CPairing(const std::vector<CMmMolecule::CSearchTerm>& points,
             const std::vector<uint32_t>& kinds, const std::vector<Point>& features)
        : m_points(points), m_kinds(kinds), m_features(features),
          m_used(features.size(), false), m_choice(points.size(), -1),
          m_scoreWeight(static_cast<double>(points.size()))
    {
    }

    // Good for one call, as the count of tried pairings and the best fit carry over. The score
    // stays -1 when no pairing reaches kFewestPairs.
    CFit Best()
    {
        Extend(0);
        return m_best;
    }

private:
    // Depth first over the points: give point i each free feature of a matching kind in turn, then
    // leave it unpaired. For two points and features A and B that suit both, the order is AB, A-,
    // BA, B-, -A, -B, --. Skipping comes last so that fuller pairings are reached early, before
    // the limit cuts the search short.
    void Extend(size_t i)
    {
        // Tested on entry at each depth, so once the limit is reached the whole recursion unwinds
        // without evaluating more.
        if (m_tried >= kPairingLimit)
            return;
        if (i == m_points.size()) {
            Evaluate();
            return;
        }
        for (size_t f = 0; f < m_features.size(); ++f) {
            if (m_used[f] || (m_points[i].m_kind & m_kinds[f] & kKindBits) == 0)
                continue;
            m_used[f] = true;
            m_choice[i] = static_cast<int>(f);
            Extend(i + 1);
            // Undone so that the next feature tried for this point, and the unpaired case below,
            // start from the same state.
            m_used[f] = false;
            m_choice[i] = -1;
        }
        Extend(i + 1);
    }

    void Evaluate()
    {
        // Counted before the test for enough pairs, so sparse pairings use up the limit too; it
        // bounds the walk, not just the fits.
        ++m_tried;
        std::vector<Point> targets;
        std::vector<Point> probes;
        std::vector<double> radii;
        for (size_t i = 0; i < m_points.size(); ++i) {
            if (m_choice[i] < 0)
                continue;
            targets.push_back(m_points[i].m_position);
            probes.push_back(m_features[static_cast<size_t>(m_choice[i])]);
            // The floor keeps a zero or tiny radius from dividing by zero in the score or making
            // it all but impossible to earn.
            radii.push_back(std::max(m_points[i].m_value, 0.5));
        }
        if (targets.size() < kFewestPairs)
            return;
        const CFit fit =
            FitPoints(targets, probes, std::vector<double>(targets.size(), 1.0), radii, m_scoreWeight);
        // Strictly greater, so among equal scores the pairing met first stays.
        if (fit.m_score > m_best.m_score)
            m_best = fit;
    }

    const std::vector<CMmMolecule::CSearchTerm>& m_points;
    const std::vector<uint32_t>& m_kinds;
    const std::vector<Point>& m_features;
    std::vector<bool> m_used;
    std::vector<int> m_choice;
    double m_scoreWeight;
    int m_tried = 0;
    CFit m_best;
};

// The pharmacophore points the search fits: the marked ones (mark 4) when
// any is marked, else all; excluded volumes never.
std::vector<CMmMolecule::CSearchTerm> SearchPoints(const CMmMolecule& record)
{
    constexpr int kMarked = 4;
    const auto& all = record.Pharmacophore();
    const bool anyMarked = std::any_of(all.begin(), all.end(),
                                       [](const auto& point) { return point.m_mark == kMarked; });
    std::vector<CMmMolecule::CSearchTerm> points;
    for (const auto& point : all)
        if (point.m_kind != kExcludedVolume && (!anyMarked || point.m_mark == kMarked))
            points.push_back(point);
    return points;
}

CFit FitPharmacophore(const CMmMolecule& record, const std::vector<double>& xyz)
{
    std::vector<Point> features;
    std::vector<uint32_t> kinds;
    for (const auto& term : record.CfdTerms()) {
        Point point;
        // The feature and its kind are added together or not at all, because CPairing reads the
        // two lists by the same index.
        if (AtomsInside(term.m_atoms, record) && TermPoint(term, xyz, point)) {
            features.push_back(point);
            kinds.push_back(term.m_kind);
        }
    }
    // Kept in a named variable because CPairing holds a reference to it while Best runs.
    const std::vector<CMmMolecule::CSearchTerm> points = SearchPoints(record);
    return CPairing(points, kinds, features).Best();
}

// Each map is one complete way to lay the molecule on the template: entry i is the atom number
// that goes with centre i. The maps are fitted independently and the best score wins.
CFit FitTemplate(const CMmMolecule& record, const std::vector<double>& xyz)
{
    const auto& centres = record.TemplateCenters();
    // Summed over all centres, including those a map leaves out, so that an incomplete map cannot
    // outscore a complete one merely by skipping what fits badly.
    double scoreWeight = 0.0;
    for (const auto& centre : centres)
        scoreWeight += centre.m_second;
    CFit best;
    for (const std::vector<int>& map : record.TemplateMaps()) {
        std::vector<Point> targets;
        std::vector<Point> probes;
        std::vector<double> weights;
        std::vector<double> radii;
        for (size_t i = 0; i < map.size() && i < centres.size(); ++i) {
            // An entry that is no atom number leaves its centre unpaired; the other pairs of the
            // map still count.
            if (!record.IsAtomNumber(map[i]))
                continue;
            targets.push_back(centres[i].m_position);
            probes.push_back(AtomPoint(xyz, map[i]));
            weights.push_back(centres[i].m_second);
            radii.push_back(std::max(centres[i].m_value, 0.5));
        }
        if (targets.size() < kFewestPairs)
            continue;
        const CFit fit = FitPoints(targets, probes, weights, radii, scoreWeight);
        if (fit.m_score > best.m_score)
            best = fit;
    }
    return best;
}

std::vector<double> Transformed(const std::vector<double>& xyz, const double* m)
{
    std::vector<double> out(xyz.size());
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
        const Point p = Apply(m, {xyz[i], xyz[i + 1], xyz[i + 2]});
        std::copy(p.begin(), p.end(), out.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return out;
}

// `count` distance-geometry conformers of the molecule from fixed seeds, in
// batches (the seed counting up from batch to batch), so that a stop request
// is heard between them; fewer when it came.  `embedded` is told after each
// batch.
std::vector<int> EmbedConformers(RDKit::RWMol& molecule, int count, const std::atomic<bool>& stop,
                                 const std::function<void()>& embedded)
{
    RDKit::DGeomHelpers::EmbedParameters parameters = RDKit::DGeomHelpers::ETKDGv3;
    parameters.numThreads = 1;
    // Without this each batch would delete the conformers of the one before, although their ids
    // are already in the list.
    parameters.clearConfs = false;
    // Drops the record's own geometry, leaving embedded conformers alone. Anything read from those
    // coordinates, such as the stereo, has to be settled before this.
    molecule.clearConformers();
    std::vector<int> conformers;
    // For a count of 120 the batches are 50, 50 and 20, with seeds kSeed, kSeed + 1 and kSeed + 2.
    for (int done = 0, batch = 0; done < count && !stop.load(); done += kEmbedBatch, ++batch) {
        parameters.randomSeed = static_cast<int>(kSeed) + batch;
        const std::vector<int> more = RDKit::DGeomHelpers::EmbedMultipleConfs(
            molecule, static_cast<unsigned>(std::min(kEmbedBatch, count - done)), parameters);
        // RDKit leaves out embeddings that failed, so the list may be shorter than the count asked
        // for, or empty.
        conformers.insert(conformers.end(), more.begin(), more.end());
        // Run passes an empty function, and calling that would throw.
        if (embedded)
            embedded();
    }
    return conformers;
}

// Text beyond 159 characters is cut off. The values go through C varargs, so they must be plain
// numbers or pointers that match the format.
template <typename... Values> std::string Format(const char* format, Values... values)
{
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

} // namespace

// The keywords and the stop flag are kept by reference and must outlive the search. The log is
// called without a test, so it must not be empty.
CMmConformerSearch::CMmConformerSearch(const CMmKeywords& keys, const std::atomic<bool>& stop,
                                       Log log)
    : m_keys(keys), m_stop(stop), m_log(std::move(log))
{
}

std::unique_ptr<RDKit::RWMol> CMmConformerSearch::ReadIntoRdkit(const CMmMolecule& molecule,
                                                                std::vector<int>& fieldIndex)
{
    try {
        std::unique_ptr<RDKit::RWMol> pRdkit =
            CMmForceField::MakeRdkitMolecule(molecule, fieldIndex);
        // Fixes the stereocentres and double bonds as the record has them, so that embedding
        // yields conformers of this isomer and not of others. It has to happen here, while the
        // molecule still has its own coordinates.
        RDKit::MolOps::assignStereochemistryFrom3D(*pRdkit);
        return pRdkit;
    } catch (const std::exception& error) {
        m_log(std::string("RDKit cannot read the molecule: ") + error.what());
        return nullptr;
    }
}

int CMmConformerSearch::Run(CMmMolecule& molecule, int stoppedResult, int badMoleculeResult)
{
    molecule.m_matches.clear();
    const bool byTemplate = m_keys.m_useTemplate;
    // A template search needs at least one map; a pharmacophore search needs both features on the
    // molecule and points to put them on.
    if (byTemplate ? molecule.TemplateMaps().empty()
                   : molecule.CfdTerms().empty() || SearchPoints(molecule).empty()) {
        m_log("Conformer search: nothing to match.");
        return kNothingToSearch;
    }
    std::vector<int> fieldIndex;
    std::unique_ptr<RDKit::RWMol> pRdkit = ReadIntoRdkit(molecule, fieldIndex);
    if (!pRdkit)
        return badMoleculeResult;
    const std::vector<int> conformers = EmbedConformers(*pRdkit, m_keys.m_conformers, m_stop, {});
    // Asked before the test for an empty list, so that a stop during embedding is not reported as
    // nothing to search.
    if (m_stop.load())
        return stoppedResult;
    if (conformers.empty()) {
        m_log("Conformer search: no conformer could be embedded.");
        return kNothingToSearch;
    }
    for (int id : conformers) {
        if (m_stop.load())
            return stoppedResult;
        try {
            // Works on the conformer in place, so getConformer below reads the relaxed
            // coordinates. Running out of steps is no error; the geometry reached by then is
            // fitted.
            RDKit::MMFF::MMFFOptimizeMolecule(*pRdkit, kMinimiserSteps, "MMFF94", 100.0, id);
        } catch (const std::exception&) {
            // An MMFF-untypable molecule keeps its embedded geometry.
        }
        // The mirror image has the same internal energy, so it is fitted from the same minimised
        // conformer without another minimisation.
        for (const bool mirrored : {false, true}) {
            if (mirrored && !m_keys.m_matchEnantiomer)
                continue;
            const std::vector<double> xyz =
                ConformerXyz(molecule, fieldIndex, pRdkit->getConformer(id), mirrored);
            const CFit fit = byTemplate ? FitTemplate(molecule, xyz) : FitPharmacophore(molecule, xyz);
            if (fit.m_score < m_keys.m_minScore)
                continue;
            CMmMolecule::CMatch match;
            match.m_score = fit.m_score;
            match.m_rms = fit.m_rms;
            match.m_matched = fit.m_matched;
            std::copy(fit.m_transform, fit.m_transform + 16, match.m_transform);
            match.m_conformer = id;
            match.m_reflected = mirrored;
            // The stored matrix applies to the conformer after any mirroring; these coordinates
            // are already moved by it and must not be transformed again.
            match.m_xyz = Transformed(xyz, fit.m_transform);
            molecule.m_matches.push_back(std::move(match));
        }
    }
    // Stable, so equal scores stay in conformer order, with a conformer before its mirror image.
    std::stable_sort(molecule.m_matches.begin(), molecule.m_matches.end(),
                     [](const auto& a, const auto& b) { return a.m_score > b.m_score; });
    if (m_keys.m_maxMatches > 0 &&
        molecule.m_matches.size() > static_cast<size_t>(m_keys.m_maxMatches))
        molecule.m_matches.resize(static_cast<size_t>(m_keys.m_maxMatches));
    m_log(Format("Conformer search: %d conformers, %d matches.",
                 static_cast<int>(conformers.size()), static_cast<int>(molecule.m_matches.size())));
    // Also the result when no conformer reached the minimum score; the match list is then empty.
    return 0;
}

// Unlike the callback of EmbedConformers, `progress` is called here without a test and must not be
// empty.
int CMmConformerSearch::Analyse(CMmMolecule& molecule, int stoppedResult, int badMoleculeResult,
                                const std::function<void()>& progress)
{
    molecule.m_matches.clear();
    std::vector<int> fieldIndex;
    std::unique_ptr<RDKit::RWMol> pRdkit = ReadIntoRdkit(molecule, fieldIndex);
    if (!pRdkit)
        return badMoleculeResult;
    // A molecule MMFF94 cannot type is minimised with UFF, as every run of
    // the library does.
    RDKit::MMFF::MMFFMolProperties properties(*pRdkit, "MMFF94");
    const bool mmff = properties.isValid();
    const auto uffTypes = RDKit::UFF::getAtomTypes(*pRdkit);
    // UFF's second value tells whether it has parameters for all atoms. It matters only when
    // MMFF94 fails.
    if (!mmff && !uffTypes.second) {
        m_log("Conformer analysis: neither MMFF94 nor UFF can type the molecule.");
        return badMoleculeResult;
    }
    if (!mmff)
        m_log("Conformer analysis: MMFF94 cannot type the molecule; using UFF.");
    const std::vector<int> conformers =
        EmbedConformers(*pRdkit, m_keys.m_conformers, m_stop, progress);
    if (m_stop.load())
        return stoppedResult;
    if (conformers.empty()) {
        m_log("Conformer analysis: no conformer could be embedded.");
        return kNothingToSearch;
    }
    std::vector<std::pair<double, int>> minima; // energy, conformer
    for (int id : conformers) {
        if (m_stop.load())
            return stoppedResult;
        // The field refers to this conformer's own positions, so minimising it moves the conformer
        // inside the molecule, and ConformerXyz later reads the minimum.
        const std::unique_ptr<ForceFields::ForceField> pField(
            mmff ? RDKit::MMFF::constructForceField(*pRdkit, &properties, kNonBondedThreshold, id,
                                                    true)
                 : RDKit::UFF::constructForceField(*pRdkit, uffTypes.first, kNonBondedThreshold, id,
                                                   true));
        pField->initialize();
        // At least one cycle, even when the keyword is zero or negative.
        pField->minimize(std::max(1, m_keys.m_maxCycles));
        minima.emplace_back(pField->calcEnergy(), id);
        progress();
    }
    std::stable_sort(minima.begin(), minima.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t kept =
        m_keys.m_conformersKept > 0 ? static_cast<size_t>(m_keys.m_conformersKept) : minima.size();
    for (const auto& [energy, id] : minima) {
        if (molecule.m_matches.size() == kept)
            break;
        // Since the energies ascend, comparing with the last one kept is enough. Of 10.0000,
        // 10.0004 and 10.0012 the second is dropped, and the third, 0.0012 above the first, is
        // kept.
        if (!molecule.m_matches.empty() && energy - molecule.m_matches.back().m_score < kSameEnergy)
            continue;
        CMmMolecule::CMatch match;
        // Here the score is an energy and lower is better, the reverse of Run's matches.
        match.m_score = energy;
        match.m_matched = molecule.AtomCount();
        match.m_conformer = id;
        match.m_xyz = ConformerXyz(molecule, fieldIndex, pRdkit->getConformer(id), false);
        molecule.m_matches.push_back(std::move(match));
    }
    // There is a front element: at least one conformer was minimised, the limit is at least 1, and
    // the first minimum is not compared with anything.
    molecule.SetCoordinates(molecule.m_matches.front().m_xyz);
    molecule.m_energy = molecule.m_matches.front().m_score;
    m_log(
        Format("Conformer analysis: %d conformers examined, %d kept; lowest energy %.4f kcal/mol.",
               static_cast<int>(conformers.size()), static_cast<int>(molecule.m_matches.size()),
               molecule.m_matches.front().m_score));
    return 0;
}
