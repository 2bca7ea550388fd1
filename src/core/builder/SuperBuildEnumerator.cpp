/*
 * Counts, selects and builds the combinations of substituents at a geometry's attachment points. A
 * combination number is a mixed-radix number with one digit per point; counting and selecting use
 * the same radix, so the numbers below a positive count reach each combination once.
 * SelectCombination only sets the points' current choices. Expand reads them and takes the points
 * off their atoms, so choices have to be set before it runs.
 */
#include "core/builder/SuperBuildEnumerator.h"

#include "core/builder/AddSybylAtom.h"
#include "core/builder/ReplaceSybylAtom.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/GeometryServices.h"
#include "core/model/SuperCenter.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kGenerateNullsOption = 2;

// One-atom substituents by canonical SMILES and the atom type each makes.
struct CTypePattern
{
    const char* smiles;
    int atomType;
};
constexpr std::array<CTypePattern, 8> kTypePatterns = {{
    {"C", 1},
    {"[H]=c", 2},
    {"[H]:c:[H]", 3},
    {"N", 5},
    {"[H]=n", 6},
    {"O", 8},
    {"S", 10},
    {"[H]:n:[H]", 11},
}};

// The atom type a substituent stands for, 0 when it is no one-atom pattern.
int PatternAtomType(const CFragment& substituent)
{
    // Without a SMILES writer no pattern is recognised, and Expand leaves heavy atoms as they are.
    auto writeSmiles = GeometryServices().writeSmiles;
    if (!writeSmiles)
        return 0;
    // The writer takes a geometry, so the substituent is first copied into the fragment part of a
    // scratch one.
    CGeometry scratch;
    scratch.CFragment::Assign(substituent);
    std::string smiles;
    std::string arrows;
    writeSmiles(scratch, smiles, arrows);
    for (const CTypePattern& pattern : kTypePatterns) {
        // The whole text must match, so the table has to spell each pattern exactly as the writer
        // does.
        if (smiles == pattern.smiles)
            return pattern.atomType;
    }
    return 0;
}

// Takes the point out of the geometry's group list; the caller owns it then.
std::unique_ptr<CSuperCenter> TakePoint(CGeometry& geometry, size_t index)
{
    // The cast is right only for an index already checked to hold a QV_SUPERCENTER. The null slot
    // that release leaves is erased at once.
    auto pPoint = std::unique_ptr<CSuperCenter>(
        static_cast<CSuperCenter*>(geometry.m_metas[index].release()));
    geometry.m_metas.erase(geometry.m_metas.begin() + static_cast<std::ptrdiff_t>(index));
    return pPoint;
}

} // namespace

// The option is reduced to 0 or 1 because it is added to each point's count as one extra choice.
CSuperBuildEnumerator::CSuperBuildEnumerator()
    : m_generateNulls((GetPreferences().m_substituentOptions & kGenerateNullsOption) != 0 ? 1 : 0)
{
}

std::vector<CSuperCenter*> CSuperBuildEnumerator::Points(const CGeometry& geometry)
{
    std::vector<CSuperCenter*> points;
    for (const auto& pMeta : geometry.m_metas) {
        if (pMeta && pMeta->IsClass(QV_SUPERCENTER))
            points.push_back(static_cast<CSuperCenter*>(pMeta.get()));
    }
    return points;
}

int CSuperBuildEnumerator::CountCombinations(const CGeometry& geometry) const
{
    const std::vector<CSuperCenter*> points = Points(geometry);
    if (points.empty())
        return 0;
    int64_t product = 1;
    for (const CSuperCenter* pPoint : points) {
        const int64_t radix = pPoint->Count() + m_generateNulls;
        // A point without choices is skipped, since a factor of 0 would wipe out the combinations
        // of the others.
        if (radix == 0)
            continue;
        // Points with 3 and 4 substituents give 12, or 4 * 5 = 20 when none is offered too.
        // Testing after each factor keeps the product within 32 bits before the next
        // multiplication, so the 64-bit product has room.
        product *= radix;
        if (product > std::numeric_limits<int32_t>::max())
            return -1;
    }
    return static_cast<int>(product);
}

int CSuperBuildEnumerator::SelectCombination(uint32_t combination, CGeometry& geometry) const
{
    uint32_t rest = combination;
    for (CSuperCenter* pPoint : Points(geometry)) {
        const auto radix = static_cast<uint32_t>(pPoint->Count() + m_generateNulls);
        if (radix == 0)
            continue;
        // With radices 3 and 4, combination 7 gives the first point 7 % 3 = 1 and the second 7 / 3
        // = 2. With none offered, the highest digit equals Count(), one past the last substituent.
        // Numbers at or above the count wrap round, as what is left of rest is dropped.
        pPoint->SetCurrent(static_cast<int>(rest % radix));
        rest /= radix;
    }
    return static_cast<int>(geometry.m_metas.size());
}

void CSuperBuildEnumerator::Expand(CGeometry& geometry) const
{
    CMsgStack messages; // what the attachments report is of no use here
    std::vector<std::pair<std::unique_ptr<CSuperCenter>, CCenter*>> points;
    // Walking backwards keeps the indices still to come valid when TakePoint erases an entry.
    for (size_t i = geometry.m_metas.size(); i-- > 0;) {
        CMeta* pMeta = geometry.m_metas[i].get();
        if (!pMeta || !pMeta->IsClass(QV_SUPERCENTER))
            continue;
        auto* pPoint = static_cast<CSuperCenter*>(pMeta);
        CCenter* pAtom = pPoint->Atom();
        if (!pAtom)
            continue;
        // The atom outlives the point, which is destroyed when this method returns, so neither may
        // keep a link to the other.
        pAtom->RemoveChild(pPoint);
        pPoint->RemoveParent(pAtom);
        points.emplace_back(TakePoint(geometry, i), pAtom);
    }

    std::vector<std::pair<int, CCenter*>> retypes;
    for (auto& [pPoint, pAtom] : points) {
        // The choice belongs to the point, which the points list keeps alive until the attachments
        // are done. A null choice leaves the atom alone.
        const CFragment* pChoice = pPoint->GetSubstituent(-1);
        if (!pChoice)
            continue;
        if (pAtom->IsHydrogen()) {
            // The hydrogen is opened as a free valence so that the substituent can take its place.
            pAtom->m_freeValence = 1;
            (void)AddSybylAtom(geometry, pAtom, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               pChoice, messages);
        } else if (const int type = PatternAtomType(*pChoice); type != 0) {
            retypes.emplace_back(type, pAtom);
        }
    }
    // Retyping adjusts the atom's free valences, which may be hydrogens that
    // still carry other points; so every attachment comes first.
    for (const auto& [type, pAtom] : retypes)
        (void)ReplaceSybylAtom(geometry, pAtom, type, messages);
}
