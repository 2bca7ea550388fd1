/*
 * Maps an entity class, and for some classes the picked object, to the colour-table entry that
 * should be edited. ChooseColorTarget first tries the classes tied to one entry, then those that
 * depend on the object or the display word. Whatever cannot be resolved ends at the main
 * background, so callers get a usable entry. The results point into the global colour table and
 * are not copies. Nothing here changes a colour.
 */
#include "gui/preferences/ColorTarget.h"

#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/ResidueDrawing.h"
#include "core/render/ColorTable.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/EntityClass.h"
#include "core/surfaces/Surface.h"

namespace {

constexpr uint64_t kBallAndSpoke = 0x8;
constexpr uint64_t kLabelClass = 0x1000000;
// This value and kBuilderBackground must stay equal to the preview target codes in CColorPanel,
// which are passed in as class words.
constexpr uint64_t kDatabaseBackground = 0x2000000;
constexpr uint64_t kBuilderBackground = 0x20000000;
// These counts bound the pointer arithmetic in GroupEntry, so they must not exceed the size of the
// matching colour group in the table.
constexpr int kCurveCount = 7;
constexpr int kChainCount = 27;
constexpr int kStructureCount = 4;

CColorEntry* Entry(int index)
{
    // The index is not checked; the callers here pass only CColorTable constants.
    return &g_colorTable.m_entries[static_cast<size_t>(index)];
}

CColorEntry* Background()
{
    return Entry(CColorTable::kBackground);
}

// Entry `index` of a group of `count`, the background outside it.
CColorEntry* GroupEntry(CColorEntry* pFirst, int index, int count)
{
    // With 7 curves, index 6 gives the last curve entry, while 7 or -1 gives the background
    // instead of a pointer outside the group.
    return index >= 0 && index < count ? pFirst + index : Background();
}

CColorEntry* AtomEntry(const CEntity* pEntity)
{
    // dynamic_cast gives null both for a null entity and for one of another type, so this one test
    // covers both. The other entity helpers rely on the same behaviour.
    const auto* pAtom = dynamic_cast<const CCenter*>(pEntity);
    if (pAtom == nullptr)
        return Background();
    // The atomic number is the index itself, with no offset: 6 selects m_elementColors[6], and 0
    // is also a valid slot.
    return GroupEntry(g_colorTable.m_elementColors, pAtom->AtomicNumber(),
                      CColorTable::kElementCount);
}

CColorEntry* SurfaceEntry(const CEntity* pEntity)
{
    const auto* pSurface = dynamic_cast<const CSurface*>(pEntity);
    if (pSurface == nullptr)
        return Background();
    // The part picked on the surface selects the entry: 0 and 1 are the two phases, 2 the general
    // surface colour. Any other value, such as -1, means no known part.
    switch (pSurface->m_pickedPart) {
    case 0:
        return Entry(CColorTable::kPositiveMo);
    case 1:
        return Entry(CColorTable::kNegativeMo);
    case 2:
        return Entry(CColorTable::kGeneral);
    default:
        return Background();
    }
}

CColorEntry* CurveEntry(const CEntity* pEntity)
{
    const auto* pCurve = dynamic_cast<const CPlotCurve*>(pEntity);
    return pCurve == nullptr
               ? Background()
               : GroupEntry(g_colorTable.m_curveColors, pCurve->GetIndex(), kCurveCount);
}

CColorEntry* FeatureEntry(const CEntity* pEntity)
{
    const auto* pFeature = dynamic_cast<const CCFD*>(pEntity);
    if (pFeature == nullptr)
        return Background();
    // The feature supplies the name of its entry, so renaming an entry in the table without the
    // feature's side sends that feature to the background.
    CColorEntry* pEntry = g_colorTable.FindByName(pFeature->ColorEntry());
    return pEntry != nullptr ? pEntry : Background();
}

// A residue follows the ribbon colouring of the display word: by type (the
// amino-acid or base entries), by secondary structure, by strand, else the
// one ribbon colour.
CColorEntry* ResidueEntry(const CEntity* pEntity, uint64_t displayWord, bool peptide)
{
    const auto* pResidue = dynamic_cast<const CResidue*>(pEntity);
    if (pResidue == nullptr)
        return Background();
    // The order of the tests is the priority. If the by-residue and by-strand bits are both set,
    // the residue type decides and the strand is not looked at.
    if ((displayWord & MODEL_BY_RESIDUE) != 0) {
        if (peptide) {
            // The peptide flag comes from the class word, so the cast still checks that the object
            // really is of that kind before its type index is read.
            const auto* pPeptide = dynamic_cast<const CPeptide*>(pResidue);
            return pPeptide == nullptr
                       ? Background()
                       : GroupEntry(g_colorTable.m_residueColors, pPeptide->m_aminoAcid,
                                    CPeptide::kAminoAcidCount);
        }
        const auto* pNucleotide = dynamic_cast<const CNucleotide*>(pResidue);
        return pNucleotide == nullptr ? Background()
                                      : GroupEntry(g_colorTable.m_baseColors, pNucleotide->m_base,
                                                   CNucleotide::kBaseCount);
    }
    if ((displayWord & MODEL_BY_SECONDARY) != 0)
        return GroupEntry(g_colorTable.m_structureColors, pResidue->m_secondaryStructure,
                          kStructureCount);
    // A chain number outside 0 to 26 takes the background, not the ribbon colour; the ribbon entry
    // is only for a display word with none of the three bits.
    if ((displayWord & MODEL_BY_STRAND) != 0)
        return GroupEntry(g_colorTable.m_chainColors, pResidue->m_chain, kChainCount);
    return Entry(CColorTable::kRibbon);
}

// The entry of a class that names one entry whatever the object; null for
// any other class.
CColorEntry* FixedEntry(uint64_t classWord)
{
    // The whole word is compared, so a word with two class bits set matches no case here unless a
    // constant has exactly that value.
    switch (classWord) {
    case QV_POINT:
        return Entry(CColorTable::kPoint);
    case QV_DISTANCE_CONSTRAINT:
    case QV_ANGLE_CONSTRAINT:
    case QV_DIHEDRAL_CONSTRAINT:
        return Entry(CColorTable::kConstraint);
    case QV_DYNAMIC_DISTANCE:
    case QV_DYNAMIC_ANGLE:
    case QV_DYNAMIC_DIHEDRAL:
        return Entry(CColorTable::kDynamicConstraint);
    case QV_NOE:
        return Entry(CColorTable::kNoeConstraint);
    case QV_PLOT:
        return Entry(CColorTable::kPlot);
    case QV_PLANE:
        return Entry(CColorTable::kPlane);
    case QV_TRANSITION:
        return Entry(CColorTable::kTransition);
    case kLabelClass:
        return Entry(CColorTable::kLabel);
    case kDatabaseBackground:
        // The two preview backgrounds are found by name. If the table has no such entry, the null
        // result sends the class on to EntityEntry, which has no case for it and returns the main
        // background.
        return g_colorTable.FindByName("DB Background");
    case kBuilderBackground:
        return g_colorTable.FindByName("Custom Builder");
    case QV_CYCLE:
        return Entry(CColorTable::kCycle);
    case QV_HBOND:
        return Entry(CColorTable::kHydrogenBond);
    case QV_SUPERCENTER:
        return Entry(CColorTable::kSubstituent);
    case QV_HET:
        return &g_colorTable.m_hetColor;
    default:
        return nullptr;
    }
}

CColorEntry* EntityEntry(uint64_t classWord, const CEntity* pEntity, uint64_t displayWord)
{
    switch (classWord) {
    case QV_BOND:
        // A bond needs only the display word, not the object. With a display word of 0, as for a
        // class chosen without a pick, the background is edited.
        return (displayWord & kBallAndSpoke) != 0 ? Entry(CColorTable::kSpoke) : Background();
    case QV_ATOM:
        return AtomEntry(pEntity);
    case QV_SURFACE:
        return SurfaceEntry(pEntity);
    case QV_CURVE:
        return CurveEntry(pEntity);
    case QV_CFDGROUP:
    case QV_CFD:
        return FeatureEntry(pEntity);
    case QV_PEPTIDE:
        return ResidueEntry(pEntity, displayWord, true);
    case QV_NUCLEOTIDE:
        return ResidueEntry(pEntity, displayWord, false);
    default:
        return Background();
    }
}

} // namespace

CColorTarget ChooseColorTarget(uint64_t classWord, const CEntity* pEntity, uint64_t displayWord)
{
    // Null here means "not a fixed class", so the object-dependent choice must come second. The
    // class word is returned unchanged in both cases.
    if (CColorEntry* pFixed = FixedEntry(classWord))
        return {pFixed, classWord};
    return {EntityEntry(classWord, pEntity, displayWord), classWord};
}
