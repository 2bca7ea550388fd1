// Pharmacophore perception: functional groups found by SMILES patterns,
// aromatic rings, the remaining acceptors, and hydrophobes grown from the
// atoms' exposed areas weighted by their surroundings.
#include "core/compute/CFDPerception.h"

#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Geometry.h"
#include "core/model/GeometryServices.h"
#include "platform/Assert.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

constexpr const char* kAssertSource = "core/compute/CFDPerception";
constexpr uint32_t kAllKinds = 0xFFFFFFFFu;
constexpr uint32_t kKindRingArom = 0x80010000u;
constexpr uint32_t kKindHbaCenter = 0x80000001u;
constexpr uint32_t kKindHydrophobe = 0x8000FF00u;
constexpr uint32_t kKindAromaticHydrophobe = 0x8001FF00u;
// Bond profiles are read as 4-bit counts per bond type: the digit at bit 8 counts double bonds, so
// 0x100 means one double bond and no other, and 0x200000 two aromatic bonds and no other.
constexpr uint32_t kTwoAromaticBonds = 0x200000;
constexpr uint32_t kOneDoubleBond = 0x100;
constexpr int kMaxRingSize = 9;

struct CPatternRule
{
    // The label is more than a display text: GroupLabelled compares "Hydroxyl", "Thiol", "Primary
    // Amine" and "Secondary Amine" when the hydrophobic weights are worked out, so renaming one
    // changes which atoms can join a hydrophobe.
    const char* m_label;
    const char* m_pattern;
    uint32_t m_kind;
};

// In priority order: an atom taken by one rule is skipped by the later ones.
constexpr CPatternRule kPatternRules[] = {
    {"Formic acid", "O=cO[H]", 0x80080011},
    {"Formic acid", "O:c:O", 0x80080011},
    {"Formic acid 2", "O=cO", 0x80000001},
    {"S acid", "O=[SH]O[H]", 0x80080011},
    {"SS acid", "O=[SH](=O)O[H]", 0x80000020},
    {"P acid", "O=[PH]O[H]", 0x80080011},
    {"P acid", "O=[PH2]O[H]", 0x80080011},
    {"1H-tetrazole", "n1nncn1([H])", 0x80080000},
    {"2H-tetrazole", "n1n([H])ncn1", 0x80080000},
    {"Trifluoromethylsulfonamide", "O=[SH](=O)N([H])C(F)(F)F", 0x80080000},
    {"R2 C2", "C(=N)(n[H])n[H]", 0x80040001},
    {"R2 C1", "C(=N)(N)n[H]", 0x80040001},
    {"R1 C2", "C(=N)(N)N", 0x80040001},
    {"R2 C3", "C(=N)n[H]", 0x80040001},
    {"R1 C1", "C(=N)N", 0x80040001},
    {"Tertiary Aliphatic Amine", "n(C)(C)C", 0x80040001},
    {"Secondary Aliphatic Amine", "n(C)(C)[H]", 0x80040001},
    {"Primary Aliphatic Amine", "n(C)([H])[H]", 0x80040001},
    {"Hydroxyl", "O[H]", 0x80000011},
    {"Thiol", "S[H]", 0x80000011},
    {"Primary Amine", "n([H])[H]", 0x80040011},
    {"Secondary Amine", "n[H]", 0x80040011},
    {"Acetylene", "C#C[H]", 0x80000020},
};

CCFDGroup* FirstGroupOf(const CEntity& entity)
{
    return static_cast<CCFDGroup*>(
        entity.FindChildOfClass(static_cast<uint32_t>(QV_CFDGROUP), 0));
}

bool InGroup(const CEntity& entity)
{
    return FirstGroupOf(entity) != nullptr;
}

// Only the first group's label is compared; an entity without a group matches no label.
bool GroupLabelled(const CEntity& entity, std::initializer_list<const char*> labels)
{
    const CCFDGroup* pGroup = FirstGroupOf(entity);
    if (!pGroup)
        return false;
    return std::any_of(labels.begin(), labels.end(),
                       [pGroup](const char* pLabel) { return pGroup->m_label == pLabel; });
}

CCFDGroup* MakeGroup(CCFDPerception& perception, CGeometry& geometry, uint32_t kind,
                     const char* label)
{
    auto pGroup = std::make_unique<CCFDGroup>(geometry.NewEntityName(QV_CFDGROUP, 0), kind, label,
                                              perception.m_word++);
    CCFDGroup* pView = pGroup.get();
    if (!pView)
        FailAssertion(kAssertSource, __LINE__, "pGroup != NULL");
    // The geometry owns the group from here on and the caller gets a plain view of it. The list
    // grows, so a caller must not be looping over m_metas; the ring steps copy their rings out
    // first for this reason.
    geometry.m_metas.push_back(std::move(pGroup));
    return pView;
}

// The query fragment of a pattern, read once (reading completes it with
// placed atoms, far slower than a match); null when it does not parse.
CFragment* PatternQuery(const std::string& pattern)
{
    // A query is shared by later calls and its atoms carry the last match in m_pPartner, so the
    // images must be read before matching again. A pattern that does not parse is not stored and
    // is tried anew on the next call.
    static std::map<std::string, std::unique_ptr<CFragment>> queries;
    const auto found = queries.find(pattern);
    if (found != queries.end())
        return found->second.get();
    const auto readPattern = GeometryServices().readPattern;
    auto pQuery = std::make_unique<CFragment>();
    if (!readPattern || !readPattern(*pQuery, pattern))
        return nullptr;
    return queries.emplace(pattern, std::move(pQuery)).first->second.get();
}

// The highest segment any of the pattern's atoms lies in.
int LastSegment(const CFragment& pattern)
{
    // Segments count from 1, so a pattern without atoms answers 0 and is looked for in no segment.
    int last = 0;
    for (const auto& pAtom : pattern.m_atoms)
        last = std::max(last, static_cast<int>(pAtom->m_segment));
    return last;
}

// Needs the CPK areas and the weights to be set beforehand. An area of 30 with weight 0.6 counts
// as 18, which alone stays below kHydrophobeArea.
double WeightedArea(const CCenter& atom)
{
    return atom.Extras().m_cpkValue * atom.Extras().m_featureWeight;
}

bool AnyOf(const std::vector<CCenter*>& atoms, bool (*test)(const CCenter&))
{
    return std::any_of(atoms.begin(), atoms.end(), [test](const CCenter* p) { return test(*p); });
}

bool HasFormalCharge(const CCenter& atom)
{
    return atom.IsFormalChargeSet() && atom.FormalChargeValue() != 0.0;
}

bool InPolarGroup(const CCenter& atom)
{
    return GroupLabelled(atom, {"Hydroxyl", "Secondary Amine", "Primary Amine"});
}

bool InThiolGroup(const CCenter& atom)
{
    return GroupLabelled(atom, {"Thiol"});
}

bool IsCarbonylLikeOxygen(const CCenter& atom)
{
    return atom.AtomicNumber() == 8 && atom.BondProfile() == kOneDoubleBond;
}

bool IsHighValentSulfur(const CCenter& atom)
{
    return atom.AtomicNumber() == 16 && atom.BondOrderSum() > 2.0;
}

bool HasDoubleBond(const CCenter& atom)
{
    return ((atom.BondProfile() >> 8) & 0xF) != 0;
}

// Rules 1 to 9 of the weights: the atom takes no part in a hydrophobe.
bool ExcludedFromHydrophobes(const CCenter& a, const std::vector<CCenter*>& shell1,
                             const std::vector<CCenter*>& shell2)
{
    const int element = a.AtomicNumber();
    std::vector<CCenter*> near = shell1;
    near.insert(near.end(), shell2.begin(), shell2.end());
    // The reach differs by cause. A charge, a hydroxyl or amine group, or a carbonyl-like oxygen
    // rules out atoms up to two bonds away; a thiol or a high-valent sulfur only its direct
    // neighbours. In C-C-C-O[H] the two carbons nearest the oxygen are ruled out by the hydroxyl,
    // while the third is not.
    return element == 1 || element == 7 || element == 8 ||
           (element == 16 && InThiolGroup(a)) || HasFormalCharge(a) ||
           AnyOf(near, HasFormalCharge) || InPolarGroup(a) || AnyOf(near, InPolarGroup) ||
           InThiolGroup(a) || AnyOf(shell1, InThiolGroup) || IsCarbonylLikeOxygen(a) ||
           AnyOf(near, IsCarbonylLikeOxygen) || IsHighValentSulfur(a) ||
           AnyOf(shell1, IsHighValentSulfur) || (element == 16 && HasDoubleBond(a));
}

double HydrophobicWeight(const CCenter& a)
{
    std::vector<CCenter*> shell1;
    std::vector<CCenter*> shell2;
    std::vector<CCenter*> shell3;
    NeighborShells(a, shell1, shell2, shell3);
    if (ExcludedFromHydrophobes(a, shell1, shell2))
        return 0.0;
    const auto oxygenWithDouble = [](const CCenter& atom) {
        return atom.AtomicNumber() == 8 && HasDoubleBond(atom);
    };
    // Each entry counts once however many atoms cause it. An oxygen whose only bond is a double
    // one has already given 0 when it lies within two bonds, so the last entry answers only to
    // oxygens with another profile.
    const bool reductions[] = {
        std::any_of(shell3.begin(), shell3.end(), [&](const CCenter* p) { return oxygenWithDouble(*p); }),
        AnyOf(shell2, IsHighValentSulfur),
        std::any_of(shell1.begin(), shell1.end(), [&](const CCenter* p) { return oxygenWithDouble(*p); }),
    };
    const auto applying = std::count(std::begin(reductions), std::end(reductions), true);
    double weight = 1.0;
    // One reduction leaves 0.6 and two leave nothing. The polar neighbours below multiply on top:
    // one reduction and one polar neighbour give 0.6 * 0.25 = 0.15, and a second polar neighbour
    // gives 0.
    if (applying >= 2)
        return 0.0;
    if (applying == 1)
        weight *= 0.6;
    const auto polar = std::count_if(shell1.begin(), shell1.end(), [](const CCenter* p) {
        const int element = p->AtomicNumber();
        return (element == 7 || element == 8) && !GroupLabelled(*p, {"Arom Ring"});
    });
    if (polar == 1)
        weight *= 0.25;
    else if (polar >= 2)
        weight = 0.0;
    return weight;
}

// Grows hydrophobes in three ways that share one visited map. Rings tests whole rings, Branches an
// atom with its end neighbours, and Chains joins leftover atoms along bonds. Chains must come
// last: it also marks the atoms of zero weight, and it relies on the marks the other two leave.
class CHydrophobePass
{
public:
    CHydrophobePass(CCFDPerception& perception, CGeometry& geometry)
        : m_perception(perception), m_geometry(geometry)
    {
        // Atoms that already belong to a group start as visited, so Branches and Chains never
        // start from them.
        for (const auto& pAtom : geometry.m_atoms)
            m_visited[pAtom.get()] = InGroup(*pAtom);
    }

    int Rings();
    int Branches();
    int Chains();

private:
    bool& Visited(const CCenter* pAtom) { return m_visited[pAtom]; }
    CCFDGroup* Chain(CCenter* pAtom, double& sum);
    CCFDGroup* NewGroup()
    {
        return MakeGroup(m_perception, m_geometry, kKindHydrophobe, "Hydrophobe");
    }

    CCFDPerception& m_perception;
    CGeometry& m_geometry;
    std::unordered_map<const CCenter*, bool> m_visited;
};

int CHydrophobePass::Rings()
{
    int made = 0;
    std::vector<CMeta*> rings;
    for (const auto& pMeta : m_geometry.m_metas)
        if (pMeta->IsClass(QV_CYCLE))
            rings.push_back(pMeta.get());
    for (CMeta* pRing : rings) {
        // Cycles of up to kMaxRingSize are perceived, but one with eight or more parents is passed
        // over here, and its atoms are left to the other passes.
        if (pRing->NumberOfParents() >= 8)
            continue;
        std::vector<CCenter*> atoms;
        static_cast<const CCycle*>(pRing)->GetOrderedAtoms(atoms);
        double sum = 0.0;
        for (const CCenter* pAtom : atoms)
            sum += WeightedArea(*pAtom);
        // The sum must exceed 19.0: six atoms of 3.0 give 18.0 and fail, six of 3.5 give 21.0 and
        // pass. The negated comparison also turns away a sum that is not a number.
        if (!(sum > kHydrophobeArea))
            continue;
        // A ring that already has a group gets no second one and is not counted again; an aromatic
        // one has its group turned into the combined kind. Its atoms are marked all the same, so
        // that no chain is grown from them.
        if (CCFDGroup* pGroup = FirstGroupOf(*pRing)) {
            if (pGroup->m_label == "Aromatic Ring") {
                pGroup->m_label = "Aromatic Ring/Hydrophobe";
                pGroup->m_kind = kKindAromaticHydrophobe;
            }
            for (const CCenter* pAtom : atoms)
                Visited(pAtom) = true;
            continue;
        }
        CCFDGroup* pGroup = NewGroup();
        ++made;
        for (CCenter* pAtom : atoms) {
            // Here the group hangs on the atoms, whereas an aromatic ring's group hangs on the
            // ring itself.
            pAtom->AddChild(pGroup);
            Visited(pAtom) = true;
        }
    }
    return made;
}

int CHydrophobePass::Branches()
{
    // Each value is a single 1 in one digit of the profile, that is, an atom with one counted
    // bond: the end of a branch.
    static const uint32_t kOneBond[] = {0x10, 0x100, 0x1000, 0x10000, 0x100000};
    int made = 0;
    for (const auto& pOwned : m_geometry.m_atoms) {
        CCenter* pAtom = pOwned.get();
        if (Visited(pAtom))
            continue;
        double sum = WeightedArea(*pAtom);
        std::vector<CCenter*> noted;
        // An atom with a bond order sum of 2 or less gets no help from its neighbours and must
        // pass the threshold on its own area.
        if (pAtom->BondOrderSum() > 2.0) {
            std::vector<CCenter*> neighbors;
            pAtom->GetNeighbors(neighbors);
            for (CCenter* pNeighbor : neighbors) {
                const uint32_t profile = pNeighbor->BondProfile();
                if (pNeighbor->IsHydrogen() ||
                    std::find(std::begin(kOneBond), std::end(kOneBond), profile) ==
                        std::end(kOneBond))
                    continue;
                sum += WeightedArea(*pNeighbor);
                // A visited neighbour still adds its area to the sum, but it does not become a
                // member of the new group.
                if (!Visited(pNeighbor))
                    noted.push_back(pNeighbor);
            }
        }
        if (!(sum > kHydrophobeArea))
            continue;
        CCFDGroup* pGroup = NewGroup();
        ++made;
        noted.insert(noted.begin(), pAtom);
        for (CCenter* pMember : noted) {
            pMember->AddChild(pGroup);
            Visited(pMember) = true;
        }
    }
    return made;
}

// Walks depth first along unvisited heavy atoms, with sum as the total of the current path. Once
// the total passes the threshold the last atom makes the group, and each caller adds its own atom
// on the way back. Areas of 8, 7 and 6 give 8, 15 and 21, so the third atom makes the group and
// the other two join it.
CCFDGroup* CHydrophobePass::Chain(CCenter* pAtom, double& sum)
{
    Visited(pAtom) = true;
    sum += WeightedArea(*pAtom);
    if (sum > kHydrophobeArea) {
        CCFDGroup* pGroup = NewGroup();
        pAtom->AddChild(pGroup);
        return pGroup;
    }
    std::vector<CCenter*> neighbors;
    pAtom->GetNeighbors(neighbors);
    for (CCenter* pNeighbor : neighbors) {
        if (Visited(pNeighbor) || pNeighbor->IsHydrogen())
            continue;
        if (CCFDGroup* pGroup = Chain(pNeighbor, sum)) {
            pAtom->AddChild(pGroup);
            return pGroup;
        }
    }
    // A dead end is undone: the area comes off and the mark is cleared, so that another path may
    // still use this atom. On success the marks stay, which keeps the members out of later chains.
    sum -= WeightedArea(*pAtom);
    Visited(pAtom) = false;
    return nullptr;
}

int CHydrophobePass::Chains()
{
    // Atoms of zero weight are closed before any walk starts; otherwise a chain could run through
    // them and join parts that they separate. The exact comparison works because HydrophobicWeight
    // returns a literal 0.0 for them.
    for (const auto& pAtom : m_geometry.m_atoms)
        if (pAtom->Extras().m_featureWeight == 0.0)
            Visited(pAtom.get()) = true;
    int made = 0;
    for (const auto& pOwned : m_geometry.m_atoms) {
        if (Visited(pOwned.get()) || pOwned->IsHydrogen())
            continue;
        double sum = 0.0;
        if (Chain(pOwned.get(), sum))
            ++made;
    }
    return made;
}

} // namespace

void NeighborShells(const CCenter& atom, std::vector<CCenter*>& shell1,
                    std::vector<CCenter*>& shell2, std::vector<CCenter*>& shell3)
{
    shell1.clear();
    shell2.clear();
    shell3.clear();
    atom.GetNeighbors(shell1);
    // An atom reached by two routes, as happens in rings, is entered in a shell only once.
    const auto addOnce = [](std::vector<CCenter*>& shell, CCenter* pAtom) {
        if (std::find(shell.begin(), shell.end(), pAtom) == shell.end())
            shell.push_back(pAtom);
    };
    std::vector<CCenter*> neighbors;
    for (const CCenter* pInner : shell1) {
        pInner->GetNeighbors(neighbors);
        for (CCenter* pAtom : neighbors)
            if (pAtom != &atom)
                addOnce(shell2, pAtom);
    }
    for (const CCenter* pInner : shell2) {
        pInner->GetNeighbors(neighbors);
        for (CCenter* pAtom : neighbors)
            if (std::find(shell2.begin(), shell2.end(), pAtom) == shell2.end())
                addOnce(shell3, pAtom);
    }
}

// The weights depend on group labels, so the pattern groups must exist before this runs; groups
// added later do not change weights already stored.
void AssignHydrophobicWeights(CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms)
        pAtom->SetExtra(&CCenterExtras::m_featureWeight, HydrophobicWeight(*pAtom));
}

int PerceivePatternGroups(CCFDPerception& perception, CGeometry& geometry,
                          const std::string& pattern, const std::string& label, uint32_t kind)
{
    CFragment* pQuery = PatternQuery(pattern);
    if (!pQuery)
        return 0;
    CFragment& query = *pQuery;
    // A segment the pattern has no atom in matches nothing: a complex's many
    // segments (chains, waters) are not each walked for every pattern.
    const int segments = std::min(geometry.m_numberOfSegments, LastSegment(query));
    int made = 0;
    for (int segment = 1; segment <= segments; ++segment) {
        int start = 0;
        int occurrence = 1;
        // The search resumes from the last start and counter. Meeting the same pair again means
        // that it is going round, and stopping there guarantees that the loop ends.
        std::set<std::pair<int, int>> seen; // (start, counter) of the matches met
        CMatchResult result;
        while (geometry.MatchPattern(query, start, occurrence, 0, result, false, segment, true)) {
            if (!seen.insert({result.start, result.counter}).second)
                break;
            std::vector<CCenter*> images;
            bool taken = false;
            for (const auto& pQueryAtom : query.m_atoms) {
                if (CCenter* pImage = pQueryAtom->m_pPartner) {
                    // One image that is already in a group rejects the whole match. This gives
                    // earlier rules their priority, and it also drops a second match of the same
                    // atoms in another order, such as O:c:O read backwards.
                    taken = taken || InGroup(*pImage);
                    images.push_back(pImage);
                }
            }
            if (!taken && !images.empty()) {
                CCFDGroup* pGroup = MakeGroup(perception, geometry, kind, label.c_str());
                ++made;
                for (CCenter* pImage : images)
                    if (pImage->AtomicNumber() >= 2)
                        pImage->AddChild(pGroup);
            }
            start = result.start;
            // Asks for the next occurrence at the same start before the search moves on.
            occurrence = result.counter + 1;
        }
    }
    return made;
}

int PerceiveAromaticRings(CCFDPerception& perception, CGeometry& geometry)
{
    std::vector<CCycle*> rings;
    for (const auto& pMeta : geometry.m_metas)
        if (pMeta->IsClass(QV_CYCLE))
            rings.push_back(static_cast<CCycle*>(pMeta.get()));
    int made = 0;
    for (CCycle* pRing : rings) {
        if (!pRing->IsAromatic() || InGroup(*pRing))
            continue;
        // The group is a child of the ring, not of its atoms, so a ring nitrogen still counts as
        // ungrouped when PerceiveAcceptors looks at it.
        pRing->AddChild(MakeGroup(perception, geometry, kKindRingArom, "Aromatic Ring"));
        ++made;
    }
    return made;
}

int PerceiveAcceptors(CCFDPerception& perception, CGeometry& geometry)
{
    std::vector<CCenter*> atoms;
    for (const auto& pAtom : geometry.m_atoms)
        atoms.push_back(pAtom.get());
    int made = 0;
    for (CCenter* pAtom : atoms) {
        const int element = pAtom->AtomicNumber();
        if ((element != 7 && element != 8 && element != 16) || InGroup(*pAtom))
            continue;
        // True only for a nitrogen with two aromatic bonds and nothing else; one that carries a
        // further bond gets the general label. The kind is the same for both.
        const bool aromaticNitrogen = element == 7 && pAtom->BondProfile() == kTwoAromaticBonds;
        pAtom->AddChild(MakeGroup(perception, geometry, kKindHbaCenter,
                                  aromaticNitrogen ? "Aromatic Nitrogen" : "H-Bond Acceptor"));
        ++made;
    }
    return made;
}

int PerceiveHydrophobes(CCFDPerception& perception, CGeometry& geometry)
{
    AssignHydrophobicWeights(geometry);
    CHydrophobePass pass(perception, geometry);
    const int made = pass.Rings() + pass.Branches();
    // Called in a statement of its own, so that it starts only after the other two passes have
    // marked their atoms.
    return made + pass.Chains();
}

int PerceiveCFDs(CCFDPerception& perception, CGeometry& geometry, int* pOut)
{
    int count = 0;
    if (pOut)
        *pOut = 0;
    // Old groups go first, since a remaining one would make its atoms look taken. They are gone
    // even when the area step below fails.
    geometry.DeleteCFDs(kAllKinds);
    double volume = 0.0;
    double area = 0.0;
    // The totals are not used here; the call is made for the atom areas that WeightedArea reads.
    if (const int code = geometry.ComputeCPKVolumeArea(&volume, &area))
        return code;
    geometry.PerceiveCycles(kMaxRingSize, true);
    // The order of the steps decides the result: patterns claim their atoms first, acceptors take
    // the nitrogen, oxygen and sulfur left over, and hydrophobes come last because their weights
    // read the labels made before.
    for (const CPatternRule& rule : kPatternRules)
        count += PerceivePatternGroups(perception, geometry, rule.m_pattern, rule.m_label,
                                       rule.m_kind);
    count += PerceiveAromaticRings(perception, geometry);
    count += PerceiveAcceptors(perception, geometry);
    count += PerceiveHydrophobes(perception, geometry);
    if (pOut)
        *pOut = count;
    return 0;
}
