/*
 * Writes the text blocks of a Qmol input to a stream from the geometry that a CQmolFile holds.
 * Most block writers collect their records in a string and pass it to WriteBlock, which adds the
 * keyword and the end line; a few let an Append function build the whole text.
 * WriteQmolInputBlocks runs the writers in a fixed order, skips some blocks that have nothing to
 * say, and stops at the first write that fails. Blocks refer to atoms by m_serial, so these
 * numbers must not change while the blocks are being written.
 */
#include "core/calcfiles/QmolInput.h"

#include "core/calcfiles/CalculationInput.h"
#include "core/calcfiles/QmolFile.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/ElementData.h"
#include "core/model/Geometry.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Quote.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <vector>

namespace {

constexpr int kPairsPerLine = 6;
// An entry's position is the style index that StyleIndex and SingleStyle return, so 0x4 means
// style 2. Reordering the entries changes the numbers in the output, and kStyleMask has to cover
// the same bits.
constexpr uint64_t kStyleBits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
constexpr uint64_t kStyleMask = 0x3F;
constexpr uint64_t kLabelsShown = 0x80;
// The 1ULL is needed because bit 49 does not fit a 32-bit integer.
constexpr uint64_t kHydrogenBondsShown = 1ULL << 49;
// Parallel to kRibbonCodes: a match at position i gives the code at position i. The order is also
// the priority in RibbonCode, which takes the first bit it finds set.
constexpr uint64_t kRibbonBits[] = {0x40000000, 1ULL << 32, 1ULL << 33, 0x80000000};
constexpr int kRibbonCodes[] = {65536, 131072, 262144, 524288};
constexpr uint64_t kRibbonsShown = 1ULL << 34;
constexpr uint64_t kRibbonModelBits = 0x7FULL << 28; // bits 28..34

// Requires m_pGeometry to be set, as the pointer is dereferenced directly. The reference stays
// valid only as long as the file keeps that geometry.
CGeometry& Geometry(CQmolFile& file)
{
    return *file.m_pGeometry;
}

// A name as one quoted text that no character can break out of: control
// characters become blanks, quotes and backslashes are escaped.
std::string QuotedName(const std::string& name)
{
    return QuoteAlways(PrintableText(name));
}

// Null becomes 0, so a record with an absent atom or parent keeps its number of fields.
int SerialOf(const CEntity* pEntity)
{
    return pEntity ? pEntity->m_serial : 0;
}

bool IsOrdinary(const CCenter& atom)
{
    return !atom.IsCentroid();
}

// The end line follows the records directly, so non-empty records must end with their own newline.
// With empty records the keyword and end line are still written. Everything goes out in one
// WriteText call, whose result is returned.
bool WriteBlock(CStream& out, const char* keyword, const std::string& records, const char* endLine)
{
    return out.WriteText(std::string(keyword) + "\n" + records + endLine + "\n");
}

// One record per atom the filter picks: "format" with the atom's number.
template <class TFilter>
std::string AtomRecords(const CGeometry& geometry, const char* format, TFilter filter)
{
    // The format must take exactly one integer and supply its own line break, since nothing is put
    // between records.
    std::string records;
    for (const auto& pAtom : geometry.m_atoms)
        if (filter(*pAtom))
            AppendFormat(records, format, pAtom->m_serial);
    return records;
}

// A point or plane: its quoted name, then its parents' numbers.
template <class TEntity>
std::string DefinedEntityRecords(const std::vector<std::unique_ptr<TEntity>>& list)
{
    std::string records;
    for (const auto& pEntity : list) {
        records += QuotedName(pEntity->m_name) + "   ";
        for (const CEntity* pParent : pEntity->Parents())
            AppendFormat(records, "%d   ", SerialOf(pParent));
        records += "\n";
    }
    return records;
}

// " %4d    0    1" for an atom, " %4d %4d    8" for a bond.
std::string ArrowEnd(const CEntity* pEntity)
{
    std::string text;
    // The null test comes first, so a missing end falls to the atom form and is written as number
    // 0. The class check is what makes the cast to CLink valid.
    if (pEntity && pEntity->GetClass() == QV_BOND) {
        const auto* pLink = static_cast<const CLink*>(pEntity);
        FormatString(text, " %4d %4d    8", SerialOf(pLink->AtomA()), SerialOf(pLink->AtomB()));
    } else {
        FormatString(text, " %4d    0    1", SerialOf(pEntity));
    }
    return text;
}

int StyleIndex(uint64_t word)
{
    // Counts upward, so the lowest set bit from 1 to 5 wins: 0x14 gives 2. Bit 0 needs no test,
    // because it shares the result 0 with no style at all.
    for (int i = 1; i <= 5; ++i)
        if ((word & kStyleBits[i]) != 0)
            return i;
    return 0;
}

// The style index when exactly one style bit is set; -1 otherwise.
int SingleStyle(uint64_t word)
{
    // Bits outside the mask must go first, or the equality test would fail on them. 0x84 is
    // reduced to 0x4 and gives 2, while 0x6 has two styles and gives -1, as does 0.
    const uint64_t styles = word & kStyleMask;
    for (int i = 0; i <= 5; ++i)
        if (styles == kStyleBits[i])
            return i;
    return -1;
}

int RibbonCode(uint64_t word)
{
    // Returns the mode alone, without the extra 1 for visible ribbons that ResidueRibbonCode adds.
    for (size_t i = 0; i < std::size(kRibbonBits); ++i)
        if ((word & kRibbonBits[i]) != 0)
            return kRibbonCodes[i];
    return 0;
}

// The residue's ribbon display as one code: by residue, structure, strand or
// monochrome, plus 1 when ribbons are shown.
int ResidueRibbonCode(uint64_t model)
{
    if ((model & kRibbonModelBits) == 0)
        return 0;
    // Stays 0 when no mode bit is set, so bit 34 alone gives 1. The priority here is bit 31, 32,
    // 33, then 30, unlike RibbonCode: with bits 30 and 31 both set this picks 524288, RibbonCode
    // 65536.
    int code = 0;
    if ((model & 0x80000000ULL) != 0)
        code = 524288;
    else if ((model & (1ULL << 32)) != 0)
        code = 131072;
    else if ((model & (1ULL << 33)) != 0)
        code = 262144;
    else if ((model & 0x40000000ULL) != 0)
        code = 65536;
    // The mode codes are all even, so the added 1 stays distinguishable: bits 32 and 34 together
    // give 131073.
    return code + ((model & kRibbonsShown) != 0 ? 1 : 0);
}

// A..Z for 1..26, "@" for 0, two letters beyond.
std::string ChainLabel(int chain)
{
    if (chain <= 26)
        return std::string(1, static_cast<char>(chain + 64));
    // Both digits count from 'A' as zero, so 27 becomes "BB" and 52 becomes "CA".
    return std::string{static_cast<char>(chain / 26 + 65), static_cast<char>(chain % 26 + 65)};
}

// A true result is what allows WriteQmolResidues to cast the entity to CResidue.
bool IsResidue(const CEntity& entity)
{
    const uint64_t cls = entity.GetClass();
    return cls == QV_HET || cls == QV_PEPTIDE || cls == QV_NUCLEOTIDE;
}

// The third header line: the kind, the template name and the backbone atoms
// in the order the reader takes them back.
std::string ResidueKindLine(const CResidue& residue)
{
    std::string line;
    // The template name is written without quotes, so an empty one is replaced by UNK to keep the
    // field from vanishing and shifting the numbers after it.
    const std::string templateName =
        residue.m_residueName.empty() ? std::string("UNK") : PrintableText(residue.m_residueName);
    if (residue.GetClass() == QV_PEPTIDE) {
        const auto& p = static_cast<const CPeptide&>(residue);
        // The carbonyl oxygen comes before the carbonyl carbon. The closing 0 fills the fifth
        // slot, so all three kinds carry five numbers.
        FormatString(line, "PEP %s %d %d %d %d 0\n", templateName.c_str(), SerialOf(p.m_nitrogen),
                     SerialOf(p.m_alphaCarbon), SerialOf(p.m_carbonylOxygen),
                     SerialOf(p.m_carbonylCarbon));
    } else if (residue.GetClass() == QV_NUCLEOTIDE) {
        const auto& n = static_cast<const CNucleotide&>(residue);
        FormatString(line, "NUC %s %d %d %d %d %d\n", templateName.c_str(),
                     SerialOf(n.m_threePrimeOxygen), SerialOf(n.m_fivePrimeOxygen),
                     SerialOf(n.m_phosphorus), SerialOf(n.m_phosphateOxygen1),
                     SerialOf(n.m_phosphateOxygen2));
    } else {
        FormatString(line, "HET %s 0 0 0 0 0\n", templateName.c_str());
    }
    return line;
}

// Builds a name and chain line, a line of six numbers, the kind line, and then the member numbers.
std::string ResidueRecord(const CResidue& residue)
{
    // The reader cuts a name before its first digit and reads a plain
    // name or a quoted text.
    std::string text = QuoteIfNeeded(PrintableText(residue.m_name)) + " " +
                       QuoteAlways(ChainLabel(residue.m_chain)) + "\n";
    // The last number announces how many members follow, so it has to agree with the list taken
    // from Parents() below.
    AppendFormat(text, "%d %d %d %d %d %d\n", residue.m_residueNumber, residue.m_chain,
                 residue.m_secondaryStructure, 0, ResidueRibbonCode(residue.GetModel()),
                 static_cast<int>(residue.NumberOfParents()));
    text += ResidueKindLine(residue);
    std::vector<int> members;
    for (const CEntity* pMember : residue.Parents())
        members.push_back(SerialOf(pMember));
    int inLine = 0;
    for (const int member : members) {
        AppendFormat(text, " %d", member);
        // Breaks after twelve numbers: 14 members give a line of 12 and a line of 2.
        if (++inLine == 12) {
            text += "\n";
            inLine = 0;
        }
    }
    // Closes a partly filled line only. With 0, 12 or 24 members nothing is open, and an extra
    // newline would leave a blank line.
    if (inLine != 0)
        text += "\n";
    return text;
}

// Picks the keyword and the number of atoms by constraint class: two for DIST and NOE1, three for
// ANGL, four for TORS.
std::string ConstraintRecord(const CConstraint& c)
{
    const auto& p = c.Parents();
    // A constraint with too few parents gets 0 in the open places instead of reading past the end
    // of the list.
    auto at = [&](size_t i) { return i < p.size() ? SerialOf(p[i]) : 0; };
    std::string line;
    const uint64_t cls = c.GetClass();
    if (cls == QV_DISTANCE_CONSTRAINT)
        FormatString(line, "DIST %4d %4d %10.6f\n", at(0), at(1), c.m_value);
    else if (cls == QV_ANGLE_CONSTRAINT)
        FormatString(line, "ANGL %4d %4d %4d %10.6f\n", at(0), at(1), at(2), c.m_value);
    else if (cls == QV_DIHEDRAL_CONSTRAINT)
        FormatString(line, "TORS %4d %4d %4d %4d %10.6f\n", at(0), at(1), at(2), at(3), c.m_value);
    else if (cls == QV_NOE)
        FormatString(line, "NOE1 %4d %4d %10.6f\n", at(0), at(1), c.m_value);
    // Still empty for any other class, so such a constraint adds no line to the block.
    return line;
}

} // namespace

bool WriteQmolCart(CQmolFile& file, CStream& out)
{
    std::string text;
    AppendCartesianAtoms(text, Geometry(file));
    return out.WriteText(std::move(text));
}

bool WriteQmolFreeValences(CQmolFile& file, CStream& out)
{
    return WriteBlock(out, "EMPTYVAL",
                      AtomRecords(Geometry(file), "%4d \n",
                                  [](const CCenter& a) { return a.m_freeValence != 0; }),
                      "ENDEMPTYVAL");
}

bool WriteQmolPlanes(CQmolFile& file, CStream& out)
{
    return WriteBlock(out, "PLANE", DefinedEntityRecords(Geometry(file).m_planes), "ENDPLANE");
}

bool WriteQmolPoints(CQmolFile& file, CStream& out)
{
    return WriteBlock(out, "POINT", DefinedEntityRecords(Geometry(file).m_points), "ENDPOINT");
}

bool WriteQmolIsotopes(CQmolFile& file, CStream& out)
{
    std::string records;
    // An atom is listed only if its mass number is set and differs from the element's default.
    // Atom 5 with mass number 13 is written as " WT=5~13".
    for (const auto& pAtom : Geometry(file).m_atoms)
        if (pAtom->m_massNumber != 0 && pAtom->m_massNumber != DefaultMassNumber(pAtom->m_element))
            AppendFormat(records, " WT=%d~%d\n", pAtom->m_serial, pAtom->m_massNumber);
    return WriteBlock(out, "ISOTOPE", records, "ENDISOTOPE");
}

bool WriteQmolFrozen(CQmolFile& file, CStream& out)
{
    std::vector<int> frozen;
    for (const auto& pAtom : Geometry(file).m_atoms)
        if (pAtom->m_frozen != 0)
            frozen.push_back(pAtom->m_serial);
    std::string records;
    AppendNumberLines(records, frozen);
    return WriteBlock(out, "FROZEN", records, "ENDFROZEN");
}

bool WriteQmolTransitions(CQmolFile& file, CStream& out)
{
    std::string records;
    // Each end brings its own leading blank and padding, so the two are joined without a
    // separator. The name's opening quote follows the 1 directly.
    for (const auto& pArrow : Geometry(file).m_transitions)
        records += ArrowEnd(pArrow->FirstParent()) + ArrowEnd(pArrow->SecondParent()) + "    1" +
                   QuotedName(pArrow->m_name) + "\n";
    return WriteBlock(out, "TRANSITION", records, "ENDTRANSITION");
}

bool WriteQmolAtomAlign(CQmolFile& file, CStream& out)
{
    std::string records;
    int inLine = 0;
    for (const auto& pAtom : Geometry(file).m_atoms) {
        // Skipped atoms do not count towards the line, so seven selected atoms give one line of
        // six pairs and one of a single pair.
        if (pAtom->m_alignSelection[0] == 0)
            continue;
        AppendFormat(records, "%d %d ", pAtom->m_serial, pAtom->m_alignSelection[0]);
        if (++inLine == kPairsPerLine) {
            records += "\n";
            inLine = 0;
        }
    }
    if (inLine != 0)
        records += "\n";
    return WriteBlock(out, "ATOMALIGN", records, "ENDATOMALIGN");
}

bool WriteQmolAtomLabels(CQmolFile& file, CStream& out)
{
    std::string records;
    // Labels carry no atom number, so only their order ties them to atoms. Centroids are left out,
    // and a label therefore counts ordinary atoms only.
    for (const auto& pAtom : Geometry(file).m_atoms)
        if (IsOrdinary(*pAtom))
            records += QuotedName(pAtom->m_name) + "\n";
    return WriteBlock(out, "ATOMLABELS", records, "ENDATOMLABELS");
}

bool WriteQmolSearchCenters(CQmolFile& file, CStream& out)
{
    return WriteBlock(
        out, "SEARCHCENTER",
        AtomRecords(Geometry(file), "%4d \n", [](const CCenter& a) { return a.m_wildcard != 0; }),
        "ENDSEARCHCENTER");
}

bool WriteQmolFormalCharges(CQmolFile& file, CStream& out)
{
    std::string records;
    for (const auto& pAtom : Geometry(file).m_atoms)
        if (pAtom->IsFormalChargeSet())
            AppendFormat(records, " %d %s\n", pAtom->m_serial,
                         pAtom->m_formalCharge.ToString().c_str());
    return WriteBlock(out, "BEGINFORMALCHARGE", records, "ENDFORMALCHARGE");
}

bool WriteQmolResidues(CQmolFile& file, CStream& out)
{
    std::string records;
    // m_metas can hold entities of other classes, which must be filtered out before the cast.
    for (const auto& pMeta : Geometry(file).m_metas)
        if (IsResidue(*pMeta))
            records += ResidueRecord(static_cast<const CResidue&>(*pMeta));
    return WriteBlock(out, "BEGINRES", records, "ENDRES");
}

bool WriteQmolConnections(CQmolFile& file, CStream& out)
{
    std::string text;
    AppendHessianBlock(text, Geometry(file));
    return out.WriteText(std::move(text));
}

bool WriteQmolConformer(CQmolFile& file, CStream& out)
{
    std::string records;
    // Atom records have two numbers and bond records three, which tells them apart within the one
    // block.
    for (const auto& pAtom : Geometry(file).m_atoms)
        if (pAtom->m_fold > 0)
            AppendFormat(records, " %4d %4d\n", pAtom->m_serial, pAtom->m_fold);
    for (const auto& pLink : Geometry(file).m_links)
        if (pLink->Fold() > 0)
            AppendFormat(records, " %4d %4d %4d\n", SerialOf(pLink->AtomA()),
                         SerialOf(pLink->AtomB()), pLink->Fold());
    return WriteBlock(out, "CONFORMER", records, "ENDCONFORMER");
}

bool WriteQmolLigands(CQmolFile& file, CStream& out)
{
    std::string text;
    AppendLigandBlock(text, Geometry(file));
    return out.WriteText(std::move(text));
}

bool WriteQmolConstraints(CQmolFile& file, CStream& out)
{
    std::string records;
    for (const auto& pConstraint : Geometry(file).m_constraints)
        records += ConstraintRecord(*pConstraint);
    return WriteBlock(out, "BEGINCONSTRAINTS", records, "ENDCONSTRAINTS");
}

bool WriteQmolDynamicConstraints(CQmolFile& file, CStream& out)
{
    std::string text;
    AppendDynamicConstraintBlock(text, Geometry(file));
    return out.WriteText(std::move(text));
}

bool WriteQmolStructModel(CQmolFile& file, CStream& out)
{
    const CGeometry& geometry = Geometry(file);
    const uint64_t options = geometry.TestOptions(0xFFFFFFFFu, 0xFFFFFFFFu);
    std::string records;
    // The first line holds the settings for the whole model: style, labels, ribbon code and
    // hydrogen bonds. The lines after it are for single atoms.
    AppendFormat(records, "%d %d %d %d\n", StyleIndex(options),
                 (options & kLabelsShown) != 0 ? 1 : 0, RibbonCode(options),
                 (options & kHydrogenBondsShown) != 0 ? 1 : 0);
    for (const auto& pAtom : geometry.m_atoms) {
        const int style = SingleStyle(pAtom->GetModel());
        // Style 0 is a real style and is written. Only -1, for no style bit or several, leaves the
        // atom without a line.
        if (style >= 0)
            AppendFormat(records, "%d %d 0 0\n", pAtom->m_serial, style);
    }
    return WriteBlock(out, "STRUCTMODEL", records, "ENDSTRUCTMODEL");
}

// Returns true only if every block attempted was written. After a failure, the text already sent
// to the stream stays there.
bool WriteQmolInputBlocks(CQmolFile& file, CStream& out)
{
    CGeometry& geometry = Geometry(file);
    bool hasCentres = false;
    // One atom that is not ordinary is enough to call for the ligand block further down.
    for (const auto& pAtom : geometry.m_atoms)
        hasCentres = hasCentres || !IsOrdinary(*pAtom);
    // The && chain fixes the block order and stops at the first failure. These blocks are written
    // even when they have no records.
    bool ok = WriteQmolCart(file, out) && WriteQmolFreeValences(file, out) &&
              WriteQmolPlanes(file, out) && WriteQmolPoints(file, out) &&
              WriteQmolIsotopes(file, out) && WriteQmolFrozen(file, out) &&
              WriteQmolTransitions(file, out) && WriteQmolAtomAlign(file, out) &&
              WriteQmolAtomLabels(file, out) && WriteQmolSearchCenters(file, out) &&
              WriteQmolFormalCharges(file, out) && WriteQmolResidues(file, out);
    // From here on each block depends on its content, and testing ok first keeps anything from
    // being written after a failure.
    if (ok && !geometry.m_links.empty())
        ok = WriteQmolConnections(file, out);
    if (ok && geometry.FoldStatus() == 3)
        ok = WriteQmolConformer(file, out);
    if (ok && hasCentres)
        ok = WriteQmolLigands(file, out);
    if (ok && !geometry.m_constraints.empty())
        ok = WriteQmolConstraints(file, out);
    if (ok && geometry.CountDynamicConstraints() > 0)
        ok = WriteQmolDynamicConstraints(file, out);
    // The display block comes last and has no content condition, but it is skipped if an earlier
    // write failed.
    return ok && WriteQmolStructModel(file, out);
}
