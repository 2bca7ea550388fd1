/*
 * Turns a geometry and its calculation settings into the text sections of a calculation input. The
 * Append functions build blocks in a string, and the Write functions collect that text, hand it to
 * the stream and return whether the write worked. WriteCartesianInput ties most blocks together:
 * it numbers the atoms with AssignInputSerials, and the blocks after that refer to atoms by
 * m_serial, so none of them may run earlier. Ordinary atoms carry positive serials and ligand
 * centres negative ones, which is how a bond line shows what it joins. Optional sections with
 * nothing to say are left out, and this counts as success.
 */
#include "core/calcfiles/CalculationInput.h"

#include "core/calcsettings/Keywords.h"
#include "core/formats/SybylTypes.h"
#include "core/model/CFDList.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "core/storage/Quote.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <cctype>

namespace {

constexpr std::size_t kTitleLength = 78;
constexpr int kNumbersPerLine = 12;
// A threshold for breaking the line, not a maximum: the length is tested after a piece was added,
// so a line ends up slightly longer than this.
constexpr std::size_t kLigandLineLimit = 60;

std::string QuotedName(const std::string& name)
{
    return QuoteAlways(PrintableText(name));
}

bool IsOrdinary(const CCenter& atom)
{
    return !atom.IsCentroid();
}

// Gives 0 for a null entity or one that is not an atom. Serials start at 1 and -1, so 0 cannot be
// mistaken for a numbered atom.
int SerialOf(const CEntity* pEntity)
{
    return pEntity && pEntity->GetClass() == QV_ATOM ? pEntity->m_serial : 0;
}

// Labels carry no number. They follow the same order and the same filter as AppendCartesianAtoms,
// so the third label belongs to the third coordinate line; changing one loop alone would shift the
// names.
void AppendAtomLabels(std::string& text, const CGeometry& geometry)
{
    if (geometry.m_atoms.empty())
        return;
    text += "ATOMLABELS\n";
    for (const auto& pAtom : geometry.m_atoms)
        if (IsOrdinary(*pAtom))
            text += QuotedName(pAtom->m_name) + "\n";
    text += "ENDATOMLABELS\n";
}

// Ligand centres are not filtered out here, so a frozen centre appears with its negative serial.
void AppendFrozen(std::string& text, const CGeometry& geometry)
{
    std::vector<int> frozen;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_frozen != 0)
            frozen.push_back(pAtom->m_serial);
    if (frozen.empty())
        return;
    text += "FROZEN\n";
    AppendNumberLines(text, frozen);
    text += "ENDFROZEN\n";
}

// The null tests come first, which lets AppendHessianBlock dereference both ends of a link that
// passes.
bool JoinsOrdinaryAtoms(const CLink& link)
{
    return link.AtomA() && link.AtomB() && IsOrdinary(*link.AtomA()) && IsOrdinary(*link.AtomB());
}

// Writes one centre and the serials of its parent atoms, wrapped over several lines. With a quoted
// name of four characters the line starts at 10; each serial of up to four digits adds 5, so ten
// parents reach 60 and stay, and the eleventh makes 65 and ends the line. Continuation lines hold
// serials only, without the POINT word.
void AppendLigandPoint(std::string& text, const CCenter& centre)
{
    std::string line = "POINT " + QuotedName(centre.m_name);
    auto flushIfLong = [&]() {
        if (line.size() > kLigandLineLimit) {
            text += line + "\n";
            line.clear();
        }
    };
    // A long name may pass the limit by itself; the parents then start on a line of their own.
    flushIfLong();
    for (const CEntity* pParent : centre.Parents()) {
        if (pParent->GetClass() != QV_ATOM)
            continue;
        AppendFormat(line, " %4d", pParent->m_serial);
        flushIfLong();
    }
    // The last flush may have emptied the line; writing it anyway would put a blank line into the
    // block.
    if (!line.empty())
        text += line + "\n";
}

// Constraints have different numbers of parents; a missing one reads as 0, so a caller can ask for
// all four without checking the count.
int ParentSerial(const CConstraint& constraint, std::size_t i)
{
    return i < constraint.Parents().size() ? SerialOf(constraint.Parents()[i]) : 0;
}

bool IsStaticConstraint(uint64_t cls)
{
    return cls == QV_DISTANCE_CONSTRAINT || cls == QV_ANGLE_CONSTRAINT ||
           cls == QV_DIHEDRAL_CONSTRAINT;
}

bool IsDynamicConstraint(uint64_t cls)
{
    return cls == QV_DYNAMIC_DISTANCE || cls == QV_DYNAMIC_ANGLE || cls == QV_DYNAMIC_DIHEDRAL;
}

bool IsKeywordConstraint(uint64_t cls)
{
    return cls == QV_NOE || cls == kKeywordConstraint4 || cls == kKeywordConstraint2;
}

// Every kind shares one layout of four serial columns, so the kind shows only in the unused
// columns: a distance between atoms 3 and 7 gives "3 7 0 0". NOE and keyword constraints have no
// place in this form and are skipped.
void AppendClassicConstraints(std::string& text, const CGeometry& geometry)
{
    std::string lines;
    for (const auto& pConstraint : geometry.m_constraints) {
        const CConstraint& c = *pConstraint;
        if (IsStaticConstraint(c.GetClass()))
            AppendFormat(lines, " %4d %4d %4d %4d %10.6f %8.2f\n", ParentSerial(c, 0),
                         ParentSerial(c, 1), ParentSerial(c, 2), ParentSerial(c, 3), c.m_value,
                         c.m_forceConstant);
    }
    if (!lines.empty())
        text += "CONSTRAINT\n" + lines + "ENDCON\n";
}

// Here the leading word names the kind, so just the serials that kind uses are written. A class
// without a branch adds nothing.
void AppendKeywordConstraint(std::string& lines, const CConstraint& c)
{
    const int a = ParentSerial(c, 0), b = ParentSerial(c, 1);
    const int d3 = ParentSerial(c, 2), d4 = ParentSerial(c, 3);
    const uint64_t cls = c.GetClass();
    if (cls == QV_DISTANCE_CONSTRAINT)
        AppendFormat(lines, "DIST %4d %4d %10.6f\n", a, b, c.m_value);
    else if (cls == QV_ANGLE_CONSTRAINT)
        AppendFormat(lines, "ANGL %4d %4d %4d %10.6f\n", a, b, d3, c.m_value);
    else if (cls == QV_DIHEDRAL_CONSTRAINT)
        AppendFormat(lines, "TORS %4d %4d %4d %4d %10.6f\n", a, b, d3, d4, c.m_value);
    else if (cls == QV_NOE)
        AppendFormat(lines, "NOE1 %4d %4d %10.6f\n", a, b, c.m_value);
    else if (cls == kKeywordConstraint4)
        AppendFormat(lines, "%s %4d %4d %4d %4d %10.6f %10.6f\n", c.m_keyword.c_str(), a, b, d3, d4,
                     c.m_value, c.m_endValue);
    else if (cls == kKeywordConstraint2)
        AppendFormat(lines, "%s %4d %4d %10.6f %10.6f\n", c.m_keyword.c_str(), a, b, c.m_value,
                     c.m_endValue);
}

void AppendConstraintBlock(std::string& text, const CGeometry& geometry)
{
    std::string lines;
    for (const auto& pConstraint : geometry.m_constraints)
        if (IsStaticConstraint(pConstraint->GetClass()) ||
            IsKeywordConstraint(pConstraint->GetClass()))
            AppendKeywordConstraint(lines, *pConstraint);
    // The lines are gathered first so that the begin and end words appear only around real
    // content.
    if (!lines.empty())
        text += "BEGINCONSTRAINTS\n" + lines + "ENDCONSTRAINTS\n";
}

// Fold status 2 writes a single word, 3 writes the table, and other values write nothing. In the
// table, atom lines have two numbers and link lines three; folds below 1 are left out.
void AppendConformer(std::string& text, const CGeometry& geometry)
{
    const int status = geometry.FoldStatus();
    if (status == 2) {
        text += "NOCONFORMER\n";
        return;
    }
    if (status != 3)
        return;
    text += "CONFORMER\n";
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_fold >= 1)
            AppendFormat(text, " %4d %4d\n", pAtom->m_serial, pAtom->m_fold);
    for (const auto& pLink : geometry.m_links)
        if (pLink->Fold() >= 1)
            AppendFormat(text, " %4d %4d %4d\n", SerialOf(pLink->AtomA()), SerialOf(pLink->AtomB()),
                         pLink->Fold());
    text += "ENDCONFORMER\n";
}

void AppendSimilarity(std::string& text, const CGeometry& geometry)
{
    std::string lines;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_alignSelection[1] != 0)
            AppendFormat(lines, " %4d %4d\n", pAtom->m_serial, pAtom->m_alignSelection[1]);
    if (!lines.empty())
        text += "BEGINATOMSIMILARITY\n" + lines + "ENDATOMSIMILARITY\n";
}

// The ranges stop before zinc (30), cadmium (48) and mercury (80), and the last one takes in the
// lanthanides from 57 on.
bool IsTransitionMetalElement(int element)
{
    return (element >= 21 && element <= 29) || (element >= 39 && element <= 47) ||
           (element >= 57 && element <= 79);
}

// One feature line of the list: type text, position, attribute, radius,
// second value and similarity mark.
void AppendFeature(std::string& text, const CCFDList& list, int i)
{
    double position[3];
    list.GetPosition(i, position);
    AppendFormat(text, "%-25s %8.3f %8.3f %8.3f %3d %6.3f %6.3f %3d\n",
                 list.GetTypeText(i).c_str(), position[0], position[1], position[2],
                 list.GetAttribute(i), list.GetRadius(i), list.GetSecondReal(i),
                 list.GetSimilarityMark(i));
}

} // namespace

// Control characters (CR, LF, tab ...) become blanks: a name must never add
// a line to the text the job programs run.
std::string PrintableText(const std::string& text)
{
    std::string result = text;
    // The cast matters: iscntrl is undefined for negative values, which a plain char above 127 can
    // have.
    for (char& c : result)
        if (std::iscntrl(static_cast<unsigned char>(c)))
            c = ' ';
    return result;
}

// Ordinary atoms 1..N, ligand centres -1, -2 ... in atom order.
void AssignInputSerials(CGeometry& geometry)
{
    int ordinary = 0;
    int centres = 0;
    // The two counters run independently: the atoms C, centre, H get 1, -1, 2. The ordinary
    // serials thus match the order of the coordinate lines, with no gap where a centre stood.
    for (const auto& pAtom : geometry.m_atoms)
        pAtom->m_serial = IsOrdinary(*pAtom) ? ++ordinary : -++centres;
}

// " %4d" per value, a line end after every 12 and after a last partial group.
void AppendNumberLines(std::string& text, const std::vector<int>& values)
{
    int inLine = 0;
    for (const int value : values) {
        AppendFormat(text, " %4d", value);
        // 25 values give lines of 12, 12 and 1. With 24 the counter is back at 0 after the second
        // line, so no blank line follows.
        if (++inLine == kNumbersPerLine) {
            text += "\n";
            inLine = 0;
        }
    }
    if (inLine != 0)
        text += "\n";
}

// The line order defines the positive serials used by the later blocks. ENDCART is written even
// when there are no atoms.
void AppendCartesianAtoms(std::string& text, const CGeometry& geometry)
{
    for (const auto& pAtom : geometry.m_atoms)
        if (IsOrdinary(*pAtom))
            AppendFormat(text, "%2d %13.9f %13.9f %13.9f\n", pAtom->m_element, pAtom->GetX(),
                         pAtom->GetY(), pAtom->GetZ());
    text += "ENDCART\n";
}

// Without links the atom types are left out too. Otherwise the types come first, one per ordinary
// atom in coordinate order, then the bonds between ordinary atoms; links to a centre go to
// AppendLigandBlock.
void AppendHessianBlock(std::string& text, const CGeometry& geometry)
{
    if (geometry.m_links.empty())
        return;
    text += "HESSIAN\n";
    std::vector<int> types;
    for (const auto& pAtom : geometry.m_atoms)
        if (IsOrdinary(*pAtom))
            types.push_back(pAtom->m_sybylType);
    AppendNumberLines(text, types);
    for (const auto& pLink : geometry.m_links)
        if (JoinsOrdinaryAtoms(*pLink))
            AppendFormat(text, " %4d %4d %4d\n", pLink->AtomA()->m_serial, pLink->AtomB()->m_serial,
                         pLink->m_bondType);
    text += "ENDHESS\n";
}

void AppendLigandBlock(std::string& text, const CGeometry& geometry)
{
    bool any = false;
    for (const auto& pAtom : geometry.m_atoms)
        any = any || !IsOrdinary(*pAtom);
    if (!any)
        return;
    text += "LIGAND\n";
    for (const auto& pAtom : geometry.m_atoms)
        if (!IsOrdinary(*pAtom))
            AppendLigandPoint(text, *pAtom);
    for (const auto& pLink : geometry.m_links) {
        const int a = SerialOf(pLink->AtomA());
        const int b = SerialOf(pLink->AtomB());
        // Relies on AssignInputSerials having run, since a negative serial is what marks a centre.
        // Bonds between two ordinary atoms are already in the HESSIAN block and would be listed
        // twice without this test.
        if (a < 0 || b < 0)
            AppendFormat(text, "BOND %s %4d %4d %4d\n", QuotedName(pLink->m_name).c_str(), a, b,
                         pLink->m_bondType);
    }
    text += "ENDLIGAND\n";
}

// Extends the classic columns with an end value and a step count. These constraints are written
// here whichever form the preference picks for the static ones.
void AppendDynamicConstraintBlock(std::string& text, const CGeometry& geometry)
{
    std::string lines;
    for (const auto& pConstraint : geometry.m_constraints) {
        const CConstraint& c = *pConstraint;
        if (IsDynamicConstraint(c.GetClass()))
            AppendFormat(lines, " %4d %4d %4d %4d %10.6f %8.2f %10.6f %4d\n", ParentSerial(c, 0),
                         ParentSerial(c, 1), ParentSerial(c, 2), ParentSerial(c, 3), c.m_value,
                         c.m_forceConstant, c.m_endValue, c.m_stepCount);
    }
    if (!lines.empty())
        text += "DYNCON\n" + lines + "ENDDYNCON\n";
}

bool HasTransitionMetal(const CGeometry& geometry)
{
    for (const auto& pAtom : geometry.m_atoms)
        if (IsTransitionMetalElement(pAtom->m_element))
            return true;
    return false;
}

bool WriteKeywordLines(CGeometry& geometry, CStream& stream)
{
    const std::string& line = geometry.m_calculations.KeywordLine();
    // The property and graph keywords are taken out of the main line because WritePropInSection
    // and WriteGraphInSection write them in their own sections.
    const std::string removed = KeywordNames(PropertyKeywords(line) + GraphKeywords(line));
    std::string text = WrapKeywordLine(RemoveKeywords(line, " " + removed + " "));
    // A line must be written even without keywords, otherwise the title that follows would move up
    // into its place.
    if (text.empty())
        text = " \n";
    return stream.WriteText(std::move(text));
}

// The cut keeps the title to 78 characters; blanking control characters does not change the
// length, so the added line end is the only one.
bool WriteInputTitle(const std::string& title, CStream& stream)
{
    return stream.WriteText(PrintableText(StringLeft(title, kTitleLength)) + "\n");
}

bool WriteCartesianInput(CGeometry& geometry, CStream& stream)
{
    std::string text;
    AppendFormat(text, "%d %d\n", geometry.m_calculations.m_charge,
                 geometry.m_calculations.m_multiplicity);
    int unmappedAtoms = 0;
    int unmappedBonds = 0;
    AssignSybylTypes(geometry, unmappedAtoms, unmappedBonds);
    AppendCartesianAtoms(text, geometry);
    AppendAtomLabels(text, geometry);
    // Coordinates and labels above depend on order alone; everything below prints serials and
    // would show stale ones if moved before this call.
    AssignInputSerials(geometry);
    AppendFrozen(text, geometry);
    AppendHessianBlock(text, geometry);
    AppendLigandBlock(text, geometry);
    if (GetPreferences().m_classicConstraints != 0)
        AppendClassicConstraints(text, geometry);
    else
        AppendConstraintBlock(text, geometry);
    AppendDynamicConstraintBlock(text, geometry);
    AppendConformer(text, geometry);
    AppendSimilarity(text, geometry);
    return stream.WriteText(std::move(text));
}

// Unlike the graph section this one is written even when empty, with a blank line between its
// markers. The isotope text is joined to the keywords before wrapping.
bool WritePropInSection(CGeometry& geometry, CStream& stream)
{
    const std::string keywords = PropertyKeywords(geometry.m_calculations.KeywordLine());
    std::string wrapped = WrapKeywordLine(keywords + geometry.GetIsotopeText());
    if (wrapped.empty())
        wrapped = "\n";
    return stream.WriteText("BEGINPROPIN\n" + wrapped + "ENDPROPIN\n");
}

bool WriteGraphInSection(CGeometry& geometry, CStream& stream)
{
    const std::string wrapped =
        WrapKeywordLine(GraphKeywords(geometry.m_calculations.KeywordLine()));
    if (wrapped.empty())
        return true;
    return stream.WriteText("BEGINGRAPHIN\n" + wrapped + "ENDGRAPHIN\n");
}

// Features are exported only when the geometry is marked as having them; WriteInputText perceives
// them beforehand if the keyword line asks for ALIGN.
bool WriteCFDSection(CGeometry& geometry, CStream& stream)
{
    if (!geometry.m_hasFeatures)
        return true;
    CCFDList features;
    geometry.ExportCFDs(features);
    std::string lines;
    for (int i = 0; i < features.Count(); ++i)
        AppendFeature(lines, features, i);
    if (lines.empty())
        return true;
    return stream.WriteText("BEGINCFD\n" + lines + "ENDCFD\n");
}

bool WriteAlignSection(CGeometry& geometry, CStream& stream)
{
    const std::vector<std::string>& entries = geometry.m_calculations.m_alignEntries;
    if (entries.empty())
        return true;
    std::string text = "BEGINALIGN\n";
    for (const std::string& entry : entries)
        text += " " + QuoteAlways(PrintableText(entry)) + "\n";
    text += "ENDALIGN\n";
    return stream.WriteText(std::move(text));
}

bool WritePreferencesSection(CGeometry& /*geometry*/, CStream& stream)
{
    const CPreferences& preferences = GetPreferences();
    // A rule of 0 drops the whole section, including the KEEPVERBOSE line.
    if (preferences.m_confSelectRule == 0)
        return true;
    std::string text = "BEGINPREFERENCES\n";
    AppendFormat(text, " CONF_SELECTION_RULE=%d\n", preferences.m_confSelectRule);
    if (preferences.m_keepVerbose != 0)
        text += " PROP:KEEPVERBOSE\n";
    text += "ENDPREFERENCES\n";
    return stream.WriteText(std::move(text));
}
