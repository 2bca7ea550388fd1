/*
 * Writes and reads MDL molfiles, in the V2000 and V3000 layouts, and the SD records that add named
 * data items to them. Writing numbers the atoms, picks the layout by size and hands the finished
 * text to the stream. Reading appends to the caller's fragment: m_firstAtom marks where the new
 * atoms begin, and m_valenceFields collects one entry per atom read. Both readers put their bonds
 * through AddBond, and implicit hydrogens are set last, once bonds, charges and radicals are
 * known. Errors go to the message stack with the line number that NextLine keeps.
 */
#include "core/formats/Molfile.h"

#include "core/formats/MdlValence.h"
#include "core/formats/TextFields.h"
#include "core/model/AromaticHydrogens.h"
#include "core/model/Center.h"
#include "core/model/ElementData.h"
#include "core/model/ExchangeForm.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/sheet/CellList.h"
#include "core/sheet/CellText.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/DateTime.h"

#include <array>
#include <cmath>
#include <vector>

namespace {
// V2000 counts and atom numbers are three columns wide, so 999 is the largest that fits; from 1000
// atoms or bonds on the V3000 layout is used.
constexpr int kV3000Threshold = 1000;
// Shared by the writer, which starts a new property line after this many entries, and by
// ForEachPropertyEntry, which reads no more than this from one line.
constexpr int kEntriesPerLine = 8;
constexpr const char* kLineTrim = " \t\n\r";
constexpr const char* kSource = "Molfile";
constexpr std::size_t kTitleWidth = 80;

// MDL bond type of a model bond type 0..7.
constexpr std::array<int, 8> kMdlBondType = {1, 1, 2, 3, 1, 4, 1, 1};
// Model bond type of an MDL bond type 0..8.
constexpr std::array<int, 9> kModelBondType = {1, 1, 2, 3, 5, 1, 1, 1, 1};

// Types outside the table are written as single bonds, so that an unexpected model value cannot
// index past the array.
int MdlBondType(int modelType)
{
    return modelType >= 0 && modelType < 8 ? kMdlBondType[modelType] : 1;
}

// An MDL type outside 0 to 8 is looked up as 0 and so becomes a single bond. Type 4, aromatic,
// becomes model type 5, the reverse of the table above.
int ModelBondType(int mdlType)
{
    return kModelBondType[mdlType >= 0 && mdlType <= 8 ? mdlType : 0];
}

int WedgeFromStereo(int stereo)
{
    if (stereo == 1)
        return CLink::kStereoUp;
    if (stereo == 6)
        return CLink::kStereoDown;
    return CLink::kStereoNone;
}

// The V2000 bond stereo code of a bond's wedge mark, the inverse of
// WedgeFromStereo.  Only a drawing's wedges are written: they are what
// gives its centres their configurations, which a 3-D file holds in its
// coordinates.
int StereoFromWedge(const CLink& link, bool drawing)
{
    if (!drawing)
        return 0;
    if (link.m_stereo == CLink::kStereoUp)
        return 1;
    if (link.m_stereo == CLink::kStereoDown)
        return 6;
    return 0;
}

// V3000 keeps the same marks as the bond's CFG value: 1 wedge, 3 hash.
int StereoFromConfiguration(int configuration)
{
    if (configuration == 1)
        return 1;
    if (configuration == 3)
        return 6;
    return 0;
}

// Atom-block charge code of the written charge; 0 for anything but -3..+3.
int ChargeCode(const CCenter& atom, const CExchangeForm& form)
{
    // A charge of +4 gets code 0 here and is carried by the "M  CHG" line alone, since
    // PropertyCharge accepts values up to 15 either way.
    switch (form.Charge(atom).value_or(0)) {
    case 3:
        return 1;
    case 2:
        return 2;
    case 1:
        return 3;
    case -1:
        return 5;
    case -2:
        return 6;
    case -3:
        return 7;
    default:
        return 0;
    }
}

// The formal charge of an atom-block code; null leaves the charge unset.
std::optional<int> ChargeFromCode(int code)
{
    switch (code) {
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 1;
    case 5:
        return -1;
    case 6:
        return -2;
    case 7:
        return -3;
    default:
        return std::nullopt;
    }
}

// Charges written as property entries: whole numbers strictly within +-16.
std::optional<int> PropertyCharge(const CCenter& atom, const CExchangeForm& form)
{
    const std::optional<int> charge = form.Charge(atom);
    if (charge && *charge > -16 && *charge < 16)
        return charge;
    return std::nullopt;
}

// MDL radical codes: 0 none, 1 singlet, 2 doublet, 3 triplet.
bool IsRadicalCode(int code)
{
    return code >= 0 && code <= 3;
}

// Zero and values outside the MDL codes count as no radical, so the writers give such atoms no RAD
// entry.
bool HasRadical(const CCenter& atom)
{
    return atom.m_radical != 0 && IsRadicalCode(atom.m_radical);
}

// Zero means the element's default isotope, for which neither writer puts out a mass entry.
int MassDifference(const CCenter& atom)
{
    return atom.m_massNumber - DefaultMassNumber(atom.m_element);
}

// Atoms with element 0 stay out of the file. Counting, numbering and the atom and bond loops must
// all use this one test, or the counts and the atom numbers in the bonds would no longer match the
// atoms written.
bool IsWritten(const CCenter& atom)
{
    return atom.m_element != 0;
}

// A bond needs both ends in the file: an atom left out has serial 0, which no bond line can refer
// to.
bool LinkIsWritten(const CLink& link)
{
    const CCenter* pA = link.AtomA();
    const CCenter* pB = link.AtomB();
    return pA != nullptr && pB != nullptr && IsWritten(*pA) && IsWritten(*pB);
}

int CountWrittenLinks(const CFragment& fragment)
{
    int count = 0;
    for (const auto& pLink : fragment.m_links)
        count += LinkIsWritten(*pLink) ? 1 : 0;
    return count;
}

struct CAtomSymbol
{
    int element = 0;
    int massNumber = 0; // the element's default unless the symbol names an isotope
};

// MDL writes deuterium and tritium as the symbols "D" and "T".
CAtomSymbol AtomFromSymbol(std::string symbol)
{
    if (EqualsNoCase(symbol, "D") || EqualsNoCase(symbol, "T"))
        return {1, EqualsNoCase(symbol, "D") ? 2 : 3};
    // A negative answer for the symbol is raised to 0. The atom is still added, which keeps the
    // numbering of the later atoms in step with the file, but a later save leaves it out.
    const int element = std::max(g_colorTable.ElementFromSymbolNoCase(symbol), 0);
    return {element, DefaultMassNumber(element)};
}

// A field that holds a whole number: an optional sign and digits, blanks around.
bool IsIntegerField(std::string_view field)
{
    const std::size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return false;
    const std::size_t last = field.find_last_not_of(" \t");
    std::size_t i = first;
    if (field[i] == '-' || field[i] == '+')
        ++i;
    // A lone sign is no number. Blanks between digits fail in the loop below, so " -2 " passes
    // while "1 2" does not.
    if (i > last)
        return false;
    for (; i <= last; ++i)
        if (field[i] < '0' || field[i] > '9')
            return false;
    return true;
}

// The radical codes 1 and 3 (singlet, triplet) leave two electrons unpaired,
// 2 (doublet) one.
int UnpairedElectrons(int radicalCode)
{
    if (radicalCode == 2)
        return 1;
    return radicalCode == 1 || radicalCode == 3 ? 2 : 0;
}

// Takes its argument by value and trims that copy, so a caller can pass the trimmed text on and
// keep its own line as it was read.
std::string RightTrimmed(std::string line)
{
    TrimRight(line, kLineTrim);
    return line;
}

// Where the tokens of a V3000 line begin: after "M  V30 ", or after "M V30 "
// as many programs write it; 0 for any other line.
std::size_t V3000TokenStart(const std::string& line)
{
    for (const std::string_view prefix : {std::string_view("M  V30 "), std::string_view("M V30 ")})
        if (line.compare(0, prefix.size(), prefix) == 0)
            return prefix.size();
    return 0;
}

// Flat coordinates are a drawing unless their record called them 3-D.
bool IsDrawing(const CFragment& fragment)
{
    // Without a single written atom the answer is false, so an empty structure is labelled "3D" in
    // the header.
    bool anyAtom = false;
    for (const auto& pAtom : fragment.m_atoms) {
        if (!IsWritten(*pAtom))
            continue;
        if (pAtom->GetZ() != 0.0)
            return false;
        anyAtom = true;
    }
    return anyAtom && !fragment.m_declared3D;
}

// One data item: its name line, the value's lines, a blank line.  A cell
// whose key cannot stand between "<" and ">" on one line, or whose rule
// holds no value, is no data item; a blank line would end the value early,
// so blank lines inside a value are left out.
void AppendDataItem(std::string& out, const char* pKey, const char* pRule)
{
    if (pKey == nullptr || pRule == nullptr || *pKey == 0 ||
        std::string_view(pKey).find_first_of("<>\r\n") != std::string_view::npos)
        return;
    const std::optional<std::string> value = RuleValue(pRule);
    if (!value || value->find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    std::string lines;
    std::size_t start = 0;
    // The comparison includes the end so that the last line is taken even without a line break
    // after it. For "a\n\nb" the passes start at 0, 2 and 3, the empty middle one is dropped, and
    // the item holds "a" and "b" on two lines.
    while (start <= value->size()) {
        std::size_t end = value->find('\n', start);
        if (end == std::string::npos)
            end = value->size();
        std::string line = value->substr(start, end - start);
        TrimRight(line, kLineTrim);
        if (!line.empty())
            lines += line + "\n";
        start = end + 1;
    }
    out += "> <" + std::string(pKey) + ">\n" + lines + "\n";
}

// Brings the data derived from atoms and bonds up to date after reading. The readers also call it
// before some failures, such as missing bond lines, because the atoms and bonds read so far stay
// in the fragment.
void FinishStructure(CFragment& fragment)
{
    fragment.PerceiveHybrids();
    fragment.MarkFreeValences();
    fragment.RenumberSegments();
    fragment.UpdateLinks();
}
} // namespace

// ---- writing ----

bool CMolfile::Write(CStream& stream, CFragment& fragment, const std::string& name)
{
    std::string out;
    WriteHeader(out, fragment, name);
    // Numbering must come before either writer runs, since the atom and bond lines print m_serial.
    const int atoms = NumberAtoms(fragment);
    const int bonds = CountWrittenLinks(fragment);
    if (atoms >= kV3000Threshold || bonds >= kV3000Threshold)
        WriteV3000(out, fragment);
    else
        WriteV2000(out, fragment);
    return stream.WriteText(std::move(out));
}

// Puts the molecule first, then the cells that qualify as data items, then the "$$$$" line that
// ends the record. A null pItems gives a record without data; if the molecule cannot be written,
// nothing more follows.
bool CMolfile::WriteSdRecord(CStream& stream, CFragment& fragment, const std::string& name,
                             const CCellList* pItems)
{
    if (!Write(stream, fragment, name))
        return false;
    std::string out;
    for (int i = 0; pItems != nullptr && i < pItems->Count(); ++i)
        AppendDataItem(out, pItems->GetKey(i), pItems->GetRule(i));
    out += "$$$$\n";
    return stream.WriteText(std::move(out));
}

void CMolfile::WriteHeader(std::string& out, const CFragment& fragment,
                           const std::string& name) const
{
    DateTimeRecord now;
    GetLocalDateTime(&now);
    out += SingleLine(Utf8Left(name, kTitleWidth)) + "\n";
    // The two blanks, the program name and one more blank fill columns 1 to 10 and the date and
    // time columns 11 to 20, which puts the dimension code in columns 21 and 22, where ReadHeader
    // looks for it.
    AppendFormat(out, "  Quorvat %02d%02d%02d%02d%02d%2s\n", now.month, now.day, now.year % 100,
                 now.hour, now.minute, IsDrawing(fragment) ? "2D" : "3D");
    out += SingleLine(StringLeft(m_comment, 80)) + "\n";
}

// Gives the written atoms the numbers 1, 2, 3 and so on in list order and the others 0, and
// answers how many are written. This overwrites the m_serial of the whole fragment, which is why
// Write takes it non-const.
int CMolfile::NumberAtoms(CFragment& fragment)
{
    int number = 0;
    for (auto& pAtom : fragment.m_atoms)
        pAtom->m_serial = IsWritten(*pAtom) ? ++number : 0;
    return number;
}

void CMolfile::WriteV2000(std::string& out, const CFragment& fragment)
{
    int atoms = 0;
    for (const auto& pAtom : fragment.m_atoms)
        atoms += IsWritten(*pAtom) ? 1 : 0;
    // Eleven fields of three columns fill columns 1 to 33, so the version mark lands in columns 35
    // to 39. The counts are taken anew with the same tests that the loops below use.
    AppendFormat(out, "%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d V2000\n", atoms,
                 CountWrittenLinks(fragment), 0, 0, 0, 0, 0, 0, 0, 0, 999);
    const CColorTable& table = g_colorTable;
    // Charges and bond types both come from this one form and not straight from the atoms and
    // links, so the atom block, the bond block and the CHG lines agree with one another.
    const CExchangeForm form(fragment);
    for (const auto& pAtom : fragment.m_atoms) {
        if (!IsWritten(*pAtom))
            continue;
        const int difference = MassDifference(*pAtom);
        // The mass difference column takes -3 to +4 and anything else is written as 0. Nothing is
        // lost by that, because the ISO lines below give the full mass number of each atom that
        // differs from its default.
        AppendFormat(
            out, "%10.4f%10.4f%10.4f %-3s%2d%3d  0  0  0  0  0  0  0  0  0  0\n", pAtom->GetX(),
            pAtom->GetY(), pAtom->GetZ(), table.ElementSymbol(pAtom->m_element).c_str(),
            difference >= -3 && difference <= 4 ? difference : 0, ChargeCode(*pAtom, form));
    }
    const bool drawing = IsDrawing(fragment);
    for (const auto& pLink : fragment.m_links)
        if (LinkIsWritten(*pLink))
            AppendFormat(out, "%3d%3d%3d%3d  0  0  0\n", pLink->AtomA()->m_serial,
                         pLink->AtomB()->m_serial, MdlBondType(form.BondType(*pLink)),
                         StereoFromWedge(*pLink, drawing));
    // The three properties share one entry buffer, so each pass runs begin, add, flush. Without
    // the flush the last, partly filled line would be dropped by the next BeginPropertyLines,
    // which clears the buffer.
    BeginPropertyLines("CHG", kEntriesPerLine);
    for (const auto& pAtom : fragment.m_atoms)
        if (const std::optional<int> charge = PropertyCharge(*pAtom, form);
            charge && IsWritten(*pAtom))
            AddPropertyEntry(out, pAtom->m_serial, *charge);
    FlushPropertyLine(out);
    BeginPropertyLines("RAD", kEntriesPerLine);
    for (const auto& pAtom : fragment.m_atoms)
        if (IsWritten(*pAtom) && HasRadical(*pAtom))
            AddPropertyEntry(out, pAtom->m_serial, pAtom->m_radical);
    FlushPropertyLine(out);
    BeginPropertyLines("ISO", kEntriesPerLine);
    for (const auto& pAtom : fragment.m_atoms)
        if (IsWritten(*pAtom) && MassDifference(*pAtom) != 0)
            AddPropertyEntry(out, pAtom->m_serial, pAtom->m_massNumber);
    FlushPropertyLine(out);
    out += "M  END\n";
}

void CMolfile::WriteV3000(std::string& out, const CFragment& fragment) const
{
    int atoms = 0;
    for (const auto& pAtom : fragment.m_atoms)
        atoms += IsWritten(*pAtom) ? 1 : 0;
    // The counts on this line stay 0, as the real ones stand in the COUNTS line below. On reading,
    // zeros here also mean that ReadMolecule's check of the announced atoms does not apply.
    AppendFormat(out, "%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d%3d V3000\n", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 999);
    out += "M  V30 BEGIN CTAB\n";
    AppendFormat(out, "M  V30 COUNTS %d %d %d %d %d\n", atoms, CountWrittenLinks(fragment), 0, 0,
                 0);
    out += "M  V30 BEGIN ATOM\n";
    const CExchangeForm form(fragment);
    for (const auto& pAtom : fragment.m_atoms) {
        if (!IsWritten(*pAtom))
            continue;
        // Number, symbol, three coordinates and a 0 are the fixed fields; the optional KEY=value
        // entries come after them in any number, which is why the line break is added separately.
        AppendFormat(out, "M  V30 %d %s %.4f %.4f %.4f %d", pAtom->m_serial,
                     g_colorTable.ElementSymbol(pAtom->m_element).c_str(), pAtom->GetX(),
                     pAtom->GetY(), pAtom->GetZ(), 0);
        if (const std::optional<int> charge = PropertyCharge(*pAtom, form))
            AppendFormat(out, " CHG=%d", *charge);
        if (MassDifference(*pAtom) != 0)
            AppendFormat(out, " MASS=%d", pAtom->m_massNumber);
        if (HasRadical(*pAtom))
            AppendFormat(out, " RAD=%d", pAtom->m_radical);
        out += "\n";
    }
    out += "M  V30 END ATOM\n";
    out += "M  V30 BEGIN BOND\n";
    int bondNumber = 0;
    const bool drawing = IsDrawing(fragment);
    for (const auto& pLink : fragment.m_links) {
        if (!LinkIsWritten(*pLink))
            continue;
        // Bonds have a running number of their own that skips the links left out, so it can differ
        // from the position in m_links.
        AppendFormat(out, "M  V30 %d %d %d %d", ++bondNumber, MdlBondType(form.BondType(*pLink)),
                     pLink->AtomA()->m_serial, pLink->AtomB()->m_serial);
        // StereoFromWedge answers V2000 codes, so 1 stays 1 and 6 becomes 3;
        // StereoFromConfiguration turns them back on reading.
        if (const int stereo = StereoFromWedge(*pLink, drawing); stereo != 0)
            AppendFormat(out, " CFG=%d", stereo == 1 ? 1 : 3);
        out += "\n";
    }
    out += "M  V30 END BOND\n";
    out += "M  V30 END CTAB\n";
    out += "M  END\n";
}

// Starts a run of lines for one property. Entries still waiting from an earlier run are discarded
// here, so that run must have been flushed.
void CMolfile::BeginPropertyLines(const std::string& propertyName, int entriesPerLine)
{
    m_propertyPrefix = "M  " + propertyName;
    m_entriesPerLine = entriesPerLine;
    m_entryCount = 0;
    m_entries.clear();
}

// A full line is put out before the new entry is added, not after the eighth, so ten charges give
// one line with 8 entries and, at the final flush, one with 2.
void CMolfile::AddPropertyEntry(std::string& out, int atomNumber, int value)
{
    if (m_entryCount >= m_entriesPerLine)
        FlushPropertyLine(out);
    AppendFormat(m_entries, " %3d %3d", atomNumber, value);
    ++m_entryCount;
}

// The count stands before the entries, so a line can be put together only once its entries are
// known; hence the buffer. With no entries nothing is written, and the prefix is kept so that the
// same property can go on with another line.
void CMolfile::FlushPropertyLine(std::string& out)
{
    if (m_entryCount > 0)
        AppendFormat(out, "%s%3d%s\n", m_propertyPrefix.c_str(), m_entryCount, m_entries.c_str());
    m_entryCount = 0;
    m_entries.clear();
}

// ---- reading ----

bool CMolfile::NextLine(CStream& stream, std::string& line)
{
    // Whole lines: a title or data line longer than the stream's line buffer
    // must not spill into the next line's place and shift the blocks after it.
    if (!stream.ReadWholeLine(line))
        return false;
    // Counted for header, structure and data lines alike, and not set back between records, so
    // messages give the position within everything this object has read.
    ++m_lineNumber;
    return true;
}

// Reports something the reader can work around; reading goes on after it.
void CMolfile::Warn(CMsgStack& messages, const std::string& text) const
{
    std::string message;
    FormatString(message, "line %d: %s", static_cast<int>(m_lineNumber), text.c_str());
    messages.Add(kMsgWarning, message, kSource, m_lineNumber);
}

// Always answers false, so that a reader can report and give up in one return statement.
bool CMolfile::Fail(CMsgStack& messages, const std::string& text) const
{
    std::string message;
    FormatString(message, "line %d: %s", static_cast<int>(m_lineNumber), text.c_str());
    messages.Add(kMsgFailure, message, kSource, m_lineNumber);
    return false;
}

bool CMolfile::ReadMolecule(CStream& stream, CFragment& fragment, std::string& name,
                            CMsgStack& messages)
{
    // The fragment may already hold atoms. Atom n of the file is found at index m_firstAtom + n -
    // 1, and this mark has to be set before the first atom is added.
    m_firstAtom = fragment.m_atoms.size();
    m_valenceFields.clear();
    if (!ReadHeader(stream, name, messages))
        return false;
    std::string counts;
    if (!NextLine(stream, counts))
        return Fail(messages, "the counts line is missing");
    TrimRight(counts, kLineTrim);
    // Other programs put the version mark in other columns than 35-39.
    const bool v3000 = ToUpper(counts).find("V3000") != std::string::npos;
    if (!(v3000 ? ReadV3000(stream, fragment, messages)
                : ReadV2000(stream, counts, fragment, messages)))
        return false;
    // The V2000 reader fails by itself when atom lines are missing, so this catches a V3000 record
    // whose counts line promises atoms that its block never delivers.
    const int announced = FieldInt(ColumnField(counts, 1, 3));
    if (announced > 0 && AtomsRead(fragment) == 0) {
        std::string text;
        FormatString(text, "the counts line announces %d atoms, none was read", announced);
        return Fail(messages, text);
    }
    // Has to come last: the result depends on bonds, charges, radicals and valence fields, and
    // charges and radicals may arrive as late as the property block.
    SetImplicitHydrogens(fragment);
    return true;
}

namespace {
// Aromatic bonds count one each, and one more for the atom as a whole, as
// in a Kekule form of its ring; but an oxygen-group atom of two ring bonds
// (furan, thiophene) gives its lone pair to the ring and has no double bond
// in any Kekule form: counted one more, a sulfur would take a hydrogen to
// reach a valence of four.
int BondOrderSum(const CCenter& atom)
{
    std::vector<CLink*> links;
    atom.GetLinks(links);
    int sum = 0;
    int aromaticBonds = 0;
    for (const CLink* pLink : links) {
        const int type = pLink->m_bondType;
        aromaticBonds += type == CLink::kAromatic ? 1 : 0;
        // Double and triple bonds add the value of their constant, so those constants must equal
        // the bond order. Aromatic bonds and the remaining types add one.
        sum += type == CLink::kDouble || type == CLink::kTriple ? type : 1;
    }
    const int element = atom.m_element;
    const bool lonePairGiven = (element == 8 || element == 16 || element == 34 || element == 52) &&
                               links.size() == 2 && aromaticBonds == 2 &&
                               atom.FormalChargeValue() == 0.0;
    // A benzene carbon has two aromatic bonds: 2 + 1 = 3, which leaves one hydrogen of its valence
    // of 4. A thiophene sulfur stays at 2 and gets none.
    return sum + (aromaticBonds > 0 && !lonePairGiven ? 1 : 0);
}
} // namespace

void CMolfile::SetImplicitHydrogens(CFragment& fragment) const
{
    // Counted so, the nitrogen of a pyrrole drawn with aromatic bonds is
    // full: the aromatic system, filled as a whole as Add Hydrogens fills it,
    // says which such atoms take a hydrogen.
    const CAromaticHydrogens aromatic(fragment);
    for (std::size_t i = m_firstAtom; i < fragment.m_atoms.size(); ++i) {
        CCenter& atom = *fragment.m_atoms[i];
        // Valence fields are matched to atoms by position, so the atom readers must push exactly
        // one for each atom they add. An atom without an entry is treated as having the field
        // unset.
        const std::size_t k = i - m_firstAtom;
        const int valence = k < m_valenceFields.size() ? m_valenceFields[k] : 0;
        const int radical = UnpairedElectrons(atom.m_radical);
        // The stored charge can be a fraction, while the valence model needs a whole number, so it
        // is rounded to the nearest one.
        const int charge = static_cast<int>(std::lround(atom.FormalChargeValue()));
        atom.m_hydrogenCount =
            MdlImplicitHydrogens(atom.m_element, charge, BondOrderSum(atom), radical, valence);
        // A valence given in the file is the atom's whole valence, so the aromatic extra is added
        // only where the field is unset.
        if (valence == 0)
            atom.m_hydrogenCount += aromatic.ExtraFor(&atom);
    }
}

bool CMolfile::ReadHeader(CStream& stream, std::string& name, CMsgStack& messages)
{
    std::string line;
    if (!NextLine(stream, line))
        return Fail(messages, "the header is missing");
    TrimRight(line, kLineTrim);
    // An empty title leaves the caller's name as it was passed in.
    if (!line.empty())
        name = Utf8Left(line, kTitleWidth); // the title line holds 80 characters
    if (!NextLine(stream, line))
        return Fail(messages, "the header's program line is missing");
    // Padded so that columns 21 and 22 exist even when the program line is short or empty; the
    // code then reads as blanks and matches neither "2D" nor "3D".
    line += std::string(25, ' ');
    const std::string_view dimensionCode = ColumnField(line, 21, 22);
    if (dimensionCode == "2D")
        m_dimension = 2;
    // Set anew by each header, while m_dimension is only ever moved to 2 here and otherwise keeps
    // its value.
    m_header3D = dimensionCode == "3D";
    if (!NextLine(stream, line))
        return Fail(messages, "the header's comment line is missing");
    m_comment = RightTrimmed(line);
    return true;
}

int CMolfile::AtomsRead(const CFragment& fragment) const
{
    return static_cast<int>(fragment.m_atoms.size() - m_firstAtom);
}

// Takes atom numbers as the file counts them, from 1 and relative to this molecule. With 10 atoms
// already in the fragment, a bond 1-2 joins the indices 10 and 11. Skipped bonds give no message
// and do not fail the read.
void CMolfile::AddBond(CFragment& fragment, int first, int second, int mdlType, int stereo) const
{
    const int atoms = AtomsRead(fragment);
    // Bonds naming atoms outside the file, or an atom twice, are skipped.
    if (first < 1 || first > atoms || second < 1 || second > atoms || first == second)
        return;
    const int i = static_cast<int>(m_firstAtom) + first - 1;
    const int j = static_cast<int>(m_firstAtom) + second - 1;
    // When the file lists a pair twice, the first bond stays, with its type and stereo mark, and
    // the later one is ignored.
    if (fragment.FindLink(fragment.m_atoms[i].get(), fragment.m_atoms[j].get()) != nullptr)
        return;
    CLink* pLink = fragment.AddLinkByIndex(i, j, ModelBondType(mdlType));
    pLink->m_stereo = WedgeFromStereo(stereo);
}

bool CMolfile::ReadV2000(CStream& stream, const std::string& countsLine, CFragment& fragment,
                         CMsgStack& messages)
{
    if (countsLine.size() < 7)
        return Fail(messages, "counts line \"" + ClipField(countsLine) + "\" is too short");
    // Both counts are checked before they are used to reserve room and drive the loops. A blank
    // field is refused too, as IsIntegerField wants at least one digit.
    for (const std::string_view field :
         {ColumnField(countsLine, 1, 3), ColumnField(countsLine, 4, 6)})
        if (!IsIntegerField(field) || FieldInt(field) < 0)
            return Fail(messages,
                        "count \"" + ClipField(field) + "\" of the counts line is not a number");
    const int atoms = FieldInt(ColumnField(countsLine, 1, 3));
    const int bonds = FieldInt(ColumnField(countsLine, 4, 6));
    // Room for the announced atoms and bonds at once: grown by doubling,
    // a record just past the fragment's first room would leave nearly half
    // of each list unused, for every record of a file.
    fragment.m_atoms.reserve(fragment.m_atoms.size() + static_cast<size_t>(atoms));
    fragment.m_links.reserve(fragment.m_links.size() + static_cast<size_t>(bonds));
    std::string line;
    for (int k = 0; k < atoms; ++k) {
        if (!NextLine(stream, line)) {
            std::string text;
            FormatString(text, "%d atom lines announced, %d found", atoms, k);
            return Fail(messages, text);
        }
        if (!ReadV2000Atom(RightTrimmed(line), fragment, messages))
            return false;
    }
    for (int k = 0; k < bonds; ++k) {
        if (!NextLine(stream, line)) {
            // The atoms and the bonds found so far remain in the fragment although the read fails,
            // so their derived data is still brought up to date.
            FinishStructure(fragment);
            std::string text;
            FormatString(text, "%d bond lines announced, %d found", bonds, k);
            return Fail(messages, text);
        }
        ReadV2000Bond(RightTrimmed(line), fragment);
    }
    FinishStructure(fragment);
    return ReadPropertyBlock(stream, fragment, messages);
}

// Coordinates decide whether the atom can be read at all: a blank one counts as 0, but text that
// is no finite number fails the whole molecule, and does so before the atom is added. A bad charge
// code merely costs the atom its charge and gives a warning.
bool CMolfile::ReadV2000Atom(const std::string& line, CFragment& fragment, CMsgStack& messages)
{
    double xyz[3] = {0.0, 0.0, 0.0};
    static constexpr const char* kAxes[3] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis) {
        const std::string_view field = ColumnField(line, 1 + 10 * axis, 10 + 10 * axis);
        if (IsBlankField(field))
            continue;
        const auto value = FieldNumber(field);
        if (!value)
            return Fail(messages, std::string(kAxes[axis]) + " coordinate \"" + ClipField(field) +
                                      "\" is not a finite number");
        xyz[axis] = *value;
    }
    std::string symbol(ColumnField(line, 32, 34));
    TrimRight(symbol, kLineTrim);
    const CAtomSymbol atom = AtomFromSymbol(symbol);
    CCenter* pAtom = fragment.AddAtom(atom.element, 0, 0, xyz[0], xyz[1], xyz[2]);
    // The column holds a difference, added to the mass that the symbol stands for; an "M  ISO"
    // entry further down replaces the sum with an absolute mass number.
    pAtom->m_massNumber = atom.massNumber + FieldInt(ColumnField(line, 35, 36));
    const std::string_view chargeField = ColumnField(line, 37, 39);
    if (!IsBlankField(chargeField) && !IsIntegerField(chargeField))
        Warn(messages, "charge code \"" + ClipField(chargeField) +
                           "\" is not a number; the atom has no charge");
    else if (const auto charge = ChargeFromCode(FieldInt(chargeField)))
        pAtom->m_formalCharge = CFraction(*charge, 1);
    // Pushed for every atom, set or not, to keep this list in step with the atoms.
    m_valenceFields.push_back(FieldInt(ColumnField(line, 49, 51)));
    return true;
}

void CMolfile::ReadV2000Bond(const std::string& line, CFragment& fragment)
{
    AddBond(fragment, FieldInt(ColumnField(line, 1, 3)), FieldInt(ColumnField(line, 4, 6)),
            FieldInt(ColumnField(line, 7, 9)), FieldInt(ColumnField(line, 10, 12)));
}

// Runs up to "M  END", which is required, and passes over property lines it does not know. Lines
// are put in upper case first, so lower-case files are read as well. Entries are applied in file
// order, so a later one for the same atom wins.
bool CMolfile::ReadPropertyBlock(CStream& stream, CFragment& fragment, CMsgStack& messages)
{
    std::string line;
    while (NextLine(stream, line)) {
        TrimRight(line, kLineTrim);
        MakeUpper(line);
        if (line == "M  END")
            return true;
        if (line.compare(0, 6, "M  CHG") == 0)
            ReadChargeLine(line, fragment, messages);
        else if (line.compare(0, 6, "M  ISO") == 0)
            ReadIsotopeLine(line, fragment, messages);
        else if (line.compare(0, 6, "M  RAD") == 0)
            ReadRadicalLine(line, fragment, messages);
    }
    return Fail(messages, "the line \"M  END\" is missing");
}

namespace {
// Calls apply(atom, value) for the entries of an "M  CHG" or "M  ISO" line,
// up to the first atom number outside the atoms read; answers the first
// value field that is not a number (that entry is passed over), empty when
// there is none.
template <class TApply>
std::string ForEachPropertyEntry(const std::string& line, CFragment& fragment,
                                 std::size_t firstAtom, TApply apply)
{
    std::string badValue;
    // A line that claims more entries than the limit is read up to the limit.
    const int count = std::min(FieldInt(ColumnField(line, 7, 9)), kEntriesPerLine);
    const int atoms = static_cast<int>(fragment.m_atoms.size() - firstAtom);
    for (int k = 0; k < count; ++k) {
        // Entries are eight columns apart: the first has its atom in columns 11 to 13 and its
        // value in 15 to 17, the second in 19 to 21 and 23 to 25. AddPropertyEntry writes the same
        // spacing.
        const int atom = FieldInt(ColumnField(line, 11 + 8 * k, 13 + 8 * k));
        if (atom < 1 || atom > atoms)
            break;
        const std::string_view value = ColumnField(line, 15 + 8 * k, 17 + 8 * k);
        if (IsIntegerField(value))
            apply(*fragment.m_atoms[firstAtom + atom - 1], FieldInt(value));
        else if (badValue.empty())
            badValue = "\"" + ClipField(value) + "\"";
    }
    return badValue;
}
} // namespace

void CMolfile::ReadChargeLine(const std::string& line, CFragment& fragment,
                              CMsgStack& messages) const
{
    const std::string bad =
        ForEachPropertyEntry(line, fragment, m_firstAtom, [](CCenter& atom, int value) {
            // Replaces the charge from the atom block, so an entry of 0 makes the atom neutral.
            atom.m_formalCharge = CFraction(value, 1);
        });
    if (!bad.empty())
        Warn(messages, "charge " + bad + " is not a number; that atom keeps its charge");
}

void CMolfile::ReadIsotopeLine(const std::string& line, CFragment& fragment,
                               CMsgStack& messages) const
{
    // The value is the mass number itself, not a difference, and so overrides whatever the symbol
    // and the atom block's difference column gave.
    const std::string bad = ForEachPropertyEntry(
        line, fragment, m_firstAtom, [](CCenter& atom, int value) { atom.m_massNumber = value; });
    if (!bad.empty())
        Warn(messages, "mass number " + bad + " is not a number; that atom keeps its mass");
}

void CMolfile::ReadRadicalLine(const std::string& line, CFragment& fragment,
                               CMsgStack& messages) const
{
    std::string outOfRange;
    std::string bad =
        ForEachPropertyEntry(line, fragment, m_firstAtom, [&outOfRange](CCenter& atom, int value) {
            if (IsRadicalCode(value))
                atom.m_radical = value;
            else if (outOfRange.empty())
                outOfRange = "\"" + std::to_string(value) + "\"";
        });
    // One line gives at most one warning. A field that is no number takes precedence over a number
    // outside 0 to 3, which is named only when all the fields were numeric.
    if (bad.empty())
        bad = outOfRange;
    if (!bad.empty())
        Warn(messages, "radical " + bad + " is not a code 0 to 3; that atom keeps its radical");
}

// ---- V3000 ----

bool CMolfile::ReadV3000(CStream& stream, CFragment& fragment, CMsgStack& messages)
{
    // Block flags and tokens belong to one molecule, so leftovers of an earlier read that broke
    // off in the middle are cleared first.
    m_inAtomBlock = false;
    m_inBondBlock = false;
    ResetTokens();
    std::string line;
    bool ok = false;
    bool ended = false;
    while (!ended && NextLine(stream, line)) {
        TrimRight(line, kLineTrim);
        MakeUpper(line);
        if (line.compare(0, 6, "M  END") == 0) {
            ended = true;
            // Lines without the V30 prefix are passed over. TokenizeV3000Line answers true while a
            // line continues on the next one; the tokens then pile up, and they are interpreted
            // and cleared once the last piece is in.
            ok = true;
        } else if (const std::size_t start = V3000TokenStart(line);
                   start != 0 && !TokenizeV3000Line(line, start)) {
            ok = InterpretV3000Line(fragment, messages);
            // A failed line ends the loop as well, so that its own message is not followed by a
            // second one about a missing end line.
            ended = !ok;
            ResetTokens();
        }
    }
    if (!ended)
        Fail(messages, "the line \"M  END\" is missing");
    FinishStructure(fragment);
    if (!ok || !ended)
        return false;
    // Only a shortfall is refused; more atoms or bonds than announced are accepted. A COUNTS line
    // without a bond count leaves -1, which no number of bonds can fall below.
    if (AtomsRead(fragment) < m_announcedAtoms || m_bondsRead < m_announcedBonds) {
        std::string text;
        // The refusal names the line that announced what is missing.
        FormatString(text,
                     "line %d: COUNTS announces %d atoms and %d bonds; the block holds %d and %d",
                     static_cast<int>(m_countsLineNumber), m_announcedAtoms,
                     std::max(m_announcedBonds, 0), AtomsRead(fragment), m_bondsRead);
        messages.Add(kMsgFailure, text, kSource, m_countsLineNumber);
        return false;
    }
    return true;
}

// Also leaves the quoted state, so an unclosed quote on one line cannot swallow the next.
void CMolfile::ResetTokens()
{
    m_tokens.clear();
    m_token.clear();
    m_tokenizerState = 0;
}

// Splits a line into m_tokens, with m_tokenizerState at 0 outside quotes, 1 inside them and 2 just
// after a quote that may have closed them. The state and the unfinished token are members because
// a token can run on into the next line. Answers true when the line ends in the continuation mark
// "-" and more must be read first.
bool CMolfile::TokenizeV3000Line(const std::string& line, std::size_t start)
{
    auto endToken = [this] {
        if (!m_token.empty())
            m_tokens.push_back(m_token);
        m_token.clear();
    };
    for (std::size_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        // The mark itself is dropped and the current token is left open, so the next line's text
        // joins straight on to it.
        if (c == '-' && i + 1 == line.size())
            return true;
        if (c == ' ' || c == '\t' || c == '\r') {
            if (m_tokenizerState == 1)
                m_token += c;
            else {
                endToken();
                m_tokenizerState = 0;
            }
        } else if (c == '"') {
            if (m_tokenizerState == 0) {
                endToken();
                m_token += c;
                m_tokenizerState = 1;
            } else {
                m_token += c;
                // A second quote right after a closing one reopens the text, so a doubled quote
                // does not end the token. The quote marks remain part of the token.
                m_tokenizerState = m_tokenizerState == 1 ? 2 : 1;
            }
        } else if ((c == '(' || c == ')' || c == '=') && m_tokenizerState != 1) {
            endToken();
            m_tokenizerState = 0;
            // These characters are tokens of their own, so "CHG=-1" becomes "CHG", "=" and "-1",
            // the pattern the atom and bond readers search for. Inside quotes they are ordinary
            // text.
            m_tokens.emplace_back(1, c);
        } else {
            if (m_tokenizerState == 2) {
                endToken();
                m_tokenizerState = 0;
            }
            m_token += c;
        }
    }
    endToken();
    return false;
}

// Sends one complete line to its reader according to the block it stands in. Lines with fewer than
// two tokens, and lines outside the atom and bond blocks, are accepted and ignored; false comes
// only from an atom or bond line that cannot be read.
bool CMolfile::InterpretV3000Line(CFragment& fragment, CMsgStack& messages)
{
    if (m_tokens.size() < 2)
        return true;
    const std::string& first = m_tokens[0];
    const std::string& second = m_tokens[1];
    if (first == "BEGIN" || first == "END") {
        const bool begin = first == "BEGIN";
        // Any BEGIN or END sets both flags anew, so "END ATOM" or the start of another kind of
        // block switches atom reading off.
        m_inAtomBlock = begin && second == "ATOM";
        m_inBondBlock = begin && second == "BOND";
        return true;
    }
    if (first == "COUNTS") {
        // Kept because a shortfall shows only at the end of the block, while the message should
        // point back to this line.
        m_countsLineNumber = m_lineNumber;
        m_announcedAtoms = FieldInt(m_tokens[1]);
        m_announcedBonds = m_tokens.size() > 2 ? FieldInt(m_tokens[2]) : -1;
        return true;
    }
    if (m_inAtomBlock)
        return ReadV3000Atom(fragment, messages);
    if (m_inBondBlock)
        return ReadV3000Bond(fragment, messages);
    return true;
}

bool CMolfile::ReadV3000Atom(CFragment& fragment, CMsgStack& messages)
{
    if (m_tokens.size() < 5)
        return Fail(messages, "V3000 atom line has fewer than 5 fields");
    double xyz[3] = {0.0, 0.0, 0.0};
    for (int axis = 0; axis < 3; ++axis) {
        const auto value = FieldNumber(m_tokens[2 + axis]);
        if (!value)
            return Fail(messages, "V3000 atom coordinate \"" + ClipField(m_tokens[2 + axis]) +
                                      "\" is not a finite number");
        xyz[axis] = *value;
    }
    const CAtomSymbol atom = AtomFromSymbol(m_tokens[1]);
    CCenter* pAtom = fragment.AddAtom(atom.element, 0, 0, xyz[0], xyz[1], xyz[2]);
    pAtom->m_massNumber = atom.massNumber;
    int valence = 0;
    // Tokens 0 to 4 are number, symbol and coordinates. From there each position is tried as the
    // start of a KEY = value triple, and the bound k + 2 keeps the value within the list. Unknown
    // keys are ignored, MASS=0 keeps the symbol's mass, and RAD outside 0 to 3 is passed over.
    for (std::size_t k = 5; k + 2 < m_tokens.size(); ++k) {
        if (m_tokens[k + 1] != "=")
            continue;
        if (m_tokens[k] == "CHG")
            pAtom->m_formalCharge = CFraction(FieldInt(m_tokens[k + 2]), 1);
        else if (m_tokens[k] == "MASS" && FieldInt(m_tokens[k + 2]) != 0)
            pAtom->m_massNumber = FieldInt(m_tokens[k + 2]);
        else if (m_tokens[k] == "VAL")
            valence = FieldInt(m_tokens[k + 2]);
        else if (m_tokens[k] == "RAD" && IsRadicalCode(FieldInt(m_tokens[k + 2])))
            pAtom->m_radical = FieldInt(m_tokens[k + 2]);
    }
    // V3000 writes "no valence" as -1 where V2000 writes 15.
    m_valenceFields.push_back(valence == -1 ? 15 : valence);
    return true;
}

bool CMolfile::ReadV3000Bond(CFragment& fragment, CMsgStack& messages)
{
    if (m_tokens.size() < 4)
        return Fail(messages, "V3000 bond line has fewer than 4 fields");
    // Counts bond lines, not links made, so a bond that AddBond skips still counts towards the
    // number COUNTS announced.
    ++m_bondsRead;
    int stereo = 0;
    for (std::size_t k = 4; k + 2 < m_tokens.size(); ++k)
        if (m_tokens[k] == "CFG" && m_tokens[k + 1] == "=")
            stereo = StereoFromConfiguration(FieldInt(m_tokens[k + 2]));
    // The tokens are bond number, type and the two atoms, so the type at index 1 goes in after the
    // atoms.
    AddBond(fragment, FieldInt(m_tokens[2]), FieldInt(m_tokens[3]), FieldInt(m_tokens[1]), stereo);
    return true;
}

// ---- SD records ----

bool CMolfile::ReadSdRecord(CStream& stream, CFragment& fragment, CCellList& rules,
                            std::string& name, CMsgStack& messages)
{
    std::string headerName;
    // On failure the rest of the record is not read: the stream stays where the molecule reader
    // stopped, and rules and name are left untouched.
    if (!ReadMolecule(stream, fragment, headerName, messages))
        return false;
    ReadDataItems(stream, rules, messages);
    // The header's word comes first: a record marked "3D" is not flat even if all its z
    // coordinates are 0. One nonzero z is enough to rule it out for an unmarked record.
    bool flat = !m_header3D;
    for (std::size_t i = m_firstAtom; i < fragment.m_atoms.size(); ++i)
        flat = flat && fragment.m_atoms[i]->GetZ() == 0.0;
    if (flat)
        m_dimension = 2;
    fragment.m_declared3D = m_header3D;
    fragment.PerceiveCycles(9, true);
    if (!headerName.empty()) {
        // The title as the file has it, for the next save of the record.
        fragment.m_name = headerName;
        name = headerName;
        return true;
    }
    // Without a title the name comes from the data items. The keys are tried in this order and the
    // first one present decides, even when its rule yields no value; the name then stays as it
    // was.
    for (const char* key : {"product_name", "name", "idnumber"}) {
        if (const char* pRule = rules.FindRule(key)) {
            if (auto value = RuleValue(pRule))
                name = *value;
            break;
        }
    }
    return true;
}

// Collects data items up to "$$$$" or the end of the stream, so a last record without its
// delimiter still counts. An item opens at a ">" line, gathers value lines and is closed by an
// empty line, the next header or the end. Items without a name or a value are reported and left
// out, and text between items is ignored.
void CMolfile::ReadDataItems(CStream& stream, CCellList& rules, CMsgStack& messages)
{
    bool inItem = false;
    bool blankValue = false; // the item's value lines were white space alone
    std::string itemName;
    std::string value;
    int32_t headerLine = 0;
    // Uses the line of the item's header instead of the current one, as the fault is noticed only
    // when the item closes.
    auto leaveOut = [&](const std::string& why) {
        std::string message;
        FormatString(message, "line %d: data item %s; left out", static_cast<int>(headerLine),
                     why.c_str());
        messages.Add(kMsgWarning, message, kSource, headerLine);
    };
    // Called at every point where an item may end. Clearing inItem makes a repeated call do
    // nothing, so a blank line followed by another header stores the item once.
    auto store = [&] {
        if (!inItem)
            return;
        inItem = false;
        if (itemName.empty())
            leaveOut("without a name");
        else if (value.empty())
            leaveOut("\"" + itemName + "\" " +
                     (blankValue ? "with a blank value" : "without a value"));
        else
            rules.SetOrRemoveRule(itemName, ValueRule(value));
    };
    std::string line;
    while (NextLine(stream, line)) {
        // Must be determined before the trim below, after which a line of blanks looks the same as
        // an empty one. It only affects the wording of the warning.
        const bool whiteOnly = line.find_first_of(" \t") != std::string::npos &&
                               line.find_first_not_of(" \t\r\n") == std::string::npos;
        TrimRight(line, kLineTrim);
        if (line.compare(0, 4, "$$$$") == 0)
            break;
        // Inside an item a line that starts with ">" but names no item is
        // part of the value, as other readers take it.
        if (!line.empty() && line[0] == '>' &&
            (!inItem || line.find('<', 1) != std::string::npos)) {
            store();
            inItem = true;
            blankValue = false;
            value.clear();
            itemName.clear();
            headerLine = m_lineNumber;
            const std::size_t open = line.find('<', 1);
            if (open != std::string::npos)
                itemName = BeforeFirstOf(line.substr(open + 1), ">");
        } else if (line.empty()) {
            blankValue = blankValue || (inItem && whiteOnly && value.empty());
            store();
        } else if (inItem)
            value += (value.empty() ? "" : "\n") + line;
    }
    store();
}

std::string CMolfile::QuoteValue(const std::string& text)
{
    return QuotedTextRule(text);
}

// Takes a rule of the form ='text' apart and answers null if it has another form, has no closing
// quote, or has a backslash before anything but a backslash or a quote. The rule ='it\'s' gives
// it's. Whatever follows the closing quote is not looked at.
std::optional<std::string> CMolfile::UnquoteValue(const std::string& rule)
{
    if (rule.compare(0, 2, "='") != 0)
        return std::nullopt;
    std::string value;
    for (std::size_t i = 2; i < rule.size(); ++i) {
        const char c = rule[i];
        if (c == '\'')
            return value;
        if (c == '\\') {
            if (i + 1 >= rule.size() || (rule[i + 1] != '\\' && rule[i + 1] != '\''))
                return std::nullopt;
            // Steps over the backslash, so that the line below adds the escaped character instead.
            ++i;
        }
        value += rule[i];
    }
    return std::nullopt;
}

// Scales the whole fragment about the origin by one factor, taken from a single reference bond:
// the first usable carbon-carbon double bond, or else the first usable bond of any kind. With an
// ideal length of 1.5 and a current one of 0.75 all coordinates double. Without a usable bond
// nothing changes.
void CMolfile::ScaleToBondLength(CFragment& fragment)
{
    // A current length of 0 would divide by zero below, and an ideal length of 0 would draw all
    // atoms into the origin.
    auto usable = [](const CLink& link) {
        return link.CurrentLength() != 0.0 && link.IdealLength() != 0.0;
    };
    const CLink* pReference = nullptr;
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (pLink->m_bondType == CLink::kDouble && pA && pB && pA->m_element == 6 &&
            pB->m_element == 6 && usable(*pLink)) {
            pReference = pLink.get();
            break;
        }
    }
    for (std::size_t i = 0; pReference == nullptr && i < fragment.m_links.size(); ++i)
        if (usable(*fragment.m_links[i]))
            pReference = fragment.m_links[i].get();
    if (pReference == nullptr)
        return;
    const double factor = pReference->IdealLength() / pReference->CurrentLength();
    for (auto& pAtom : fragment.m_atoms) {
        double position[3];
        pAtom->GetPosition(position);
        for (double& coordinate : position)
            coordinate *= factor;
        pAtom->SetPosition(position);
    }
    // The atoms have moved, so what the links derive from their positions has to be refreshed.
    fragment.UpdateLinks();
}
