/*
 * Turns the INPUT text already loaded into the file object into atoms, links, residues,
 * constraints and display bits of its target geometry. ReadQmolSections first has ReadHeader take
 * the keyword lines, title, charge line and atom lines, then matches each further line against
 * kBlockReaders and lets the matching reader consume lines through its end line. The readers share
 * the cursor, the atom count and the ligand base kept in CQmolFile, and they address atoms by
 * number, so the atom lines must come before the blocks. TRANSITION is put off until the other
 * blocks are in, and FinishSection then supplies free valences and bonds where no block gave them.
 */
#include "core/calcfiles/QmolInput.h"

#include "core/calcfiles/CalculationInput.h"
#include "core/calcfiles/QmolFile.h"
#include "core/formats/FinitePoint.h"
#include "core/formats/SybylTypes.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/storage/DebugLog.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double kBohrToAngstrom = 0.5291769999368131;
constexpr int kMaxElement = 103;
// Upper limit of numbers taken from one line of a list; longer lists go on in further lines, and
// numbers past the twelfth on a line are ignored.
constexpr int kNumbersPerLine = 12;
constexpr int kLabelSize = 80;
constexpr int kPointNameSize = 133;
constexpr int kSearchMark = 2;
constexpr int kLigandBondType = 7;
// Internal: an ENDRES line came where a residue line was due.
constexpr int kResiduesEnded = -1;
constexpr int32_t kFreeValenceMass = 1;
// Indexed by the style number 0..5 of the file, so style 3 is bit 0x8. Callers check the range
// before indexing.
constexpr uint64_t kStyleBits[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
constexpr uint64_t kLabelsShown = 0x80;
// The same bit as style 5 in kStyleBits; ReadQmolAtomModel also adds it on top of another style.
constexpr uint64_t kHiddenStyle = 0x20;
constexpr uint64_t kHydrogenBondsShown = 1ULL << 49;
// Covers the bit of every entry in kLabelKinds and further ones, but not kLabelsShown. Clearing it
// before setting one kind leaves a single kind active and keeps the labels' visibility as it was.
constexpr uint64_t kLabelKindBits = 0x00BFBE00ULL | (0x023C6C00ULL << 32);

// Pairs a ribbon value of the STRUCTMODEL line with the option bit it stands for. The two do not
// differ by a fixed shift (65536 goes to bit 30, 131072 to bit 32, 524288 to bit 31), so the value
// has to be looked up.
struct CRibbonCode
{
    int m_code;
    uint64_t m_bit;
};
constexpr CRibbonCode kRibbonCodes[] = {
    {65536, 0x40000000}, {131072, 1ULL << 32}, {262144, 1ULL << 33}, {524288, 0x80000000}};

struct CLabelKind
{
    const char* m_name;
    uint64_t m_bit;
};
constexpr CLabelKind kLabelKinds[] = {
    {"LABELATOM", 0x8000},          {"LABELELEMENT", 0x200},       {"LABELISOTOPE", 0x2000},
    {"LABELCHIRALITY", 1ULL << 21}, {"LABELELECTRO", 0x800},       {"LABELMULLIKEN", 0x400},
    {"LABELNBO", 0x1000},           {"LABELSRESATOM", 1ULL << 42}, {"LABELSSMILESHASH", 1ULL << 46},
};

// Low and High split a 64-bit mask into the two 32-bit halves that the geometry and entity calls
// take. For kHydrogenBondsShown, bit 49, Low gives 0 and High gives 0x20000.
uint32_t Low(uint64_t word)
{
    return static_cast<uint32_t>(word);
}

uint32_t High(uint64_t word)
{
    return static_cast<uint32_t>(word >> 32);
}

// m_pGeometry starts as null, so the caller has to set it before any reader runs.
CGeometry& Geometry(CQmolFile& file)
{
    return *file.m_pGeometry;
}

// Every block reader gets its text here, so all of them move the one cursor in the file object. A
// nonzero code means that no line was delivered.
int NextLine(CQmolFile& file, std::string& line)
{
    return ReadQmolSectionLine(file, line, kQmolLineSize, kQmolInput);
}

// The first n characters compared without case; n may exceed the keyword, so
// that only a line holding nothing else matches.
bool LineStarts(const std::string& line, const char* keyword, size_t n)
{
    // strncasecmp stops at the terminator, so with n one above the keyword's length the line must
    // end there too: "BEGINRES" with n 9 rejects "BEGINRES 1". With n below the length only a
    // prefix counts: "LABELTYPE" with n 7 accepts any line starting "LABELTY".
    return strncasecmp(line.c_str(), keyword, n) == 0;
}

// Up to `max` integers read as repeated "%d" conversions: blanks skipped, a
// sign and digits; stops at the first field that is not a number.
std::vector<int> ScanInts(const std::string& line, int max)
{
    std::vector<int> values;
    const char* p = line.c_str();
    while (static_cast<int>(values.size()) < max) {
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        const auto parsed = ParseLeadingInt(p);
        // Ends the scan at the first field that is no number and keeps what was read before it: "3
        // 5 x 7" gives 3 and 5. Callers judge a record by the size of the result.
        if (!parsed)
            break;
        values.push_back(parsed->value);
        p += parsed->length;
    }
    return values;
}

// Ordinary atom k (1..N) of the section; null for any other number.
CCenter* AtomByNumber(CQmolFile& file, int k)
{
    const auto& atoms = Geometry(file).m_atoms;
    // Both limits are needed: the section's count bounds the valid numbers and the list size
    // guards the index. m_atomBase is -1 by default, so atom 1 is at index 0. ReadQmolLigands
    // raises m_atomCount as well, so after a LIGAND block with 10 ordinary atoms, number 11
    // reaches the first centre.
    if (k < 1 || k > file.m_atomCount || static_cast<size_t>(k) > atoms.size())
        return nullptr;
    return atoms[static_cast<size_t>(k + file.m_atomBase)].get();
}

// k >= 1 an atom, k <= -1 the (-k)-th ligand centre; null otherwise.
CCenter* AtomOrCentre(CQmolFile& file, int k)
{
    if (k >= 0)
        return AtomByNumber(file, k);
    if (k == INT_MIN)
        return nullptr;
    const auto& atoms = Geometry(file).m_atoms;
    // Computed in 64 bits so that a large negative k cannot overflow. With 10 ordinary atoms the
    // ligand base is 10, so k = -1 gives index 10 and k = -2 gives 11. The base is set by the
    // LIGAND block, so records using negative numbers must come after it.
    const int64_t position = static_cast<int64_t>(file.m_ligandBase) - k - 1;
    return position < static_cast<int64_t>(atoms.size())
               ? atoms[static_cast<size_t>(position)].get()
               : nullptr;
}

// The atom at list position k - 1, whatever the section's count.
CCenter* AtomAtPosition(CQmolFile& file, int k)
{
    const auto& atoms = Geometry(file).m_atoms;
    return k >= 1 && static_cast<size_t>(k) <= atoms.size()
               ? atoms[static_cast<size_t>(k - 1)].get()
               : nullptr;
}

// Calls onRecord for every line up to the end line (its first n characters
// compared without case); kQmolOk after the end line, else the line code.
template <class TOnRecord>
int ForEachRecord(CQmolFile& file, const char* endKeyword, size_t n, TOnRecord onRecord)
{
    std::string line;
    for (;;) {
        // A section that ends inside a block comes back as kQmolEnd, which makes the whole read
        // fail. A return inside a callback, on the other hand, drops only that one record.
        if (const int code = NextLine(file, line))
            return code;
        if (LineStarts(line, endKeyword, n))
            return kQmolOk;
        onRecord(line);
    }
}

template <class TOnRecord> int ForEachRecord(CQmolFile& file, const char* endKeyword, TOnRecord f)
{
    return ForEachRecord(file, endKeyword, std::strlen(endKeyword), f);
}

void AddStyleBit(CEntity* pEntity, int style)
{
    if (pEntity && style >= 0 && style <= 5)
        pEntity->AddModelBits(Low(kStyleBits[style]), High(kStyleBits[style]));
}

std::string DefaultConstraintName(CQmolFile& file)
{
    return Geometry(file).NewEntityName(kConstraintMask, 0);
}

void AddConstraint(CQmolFile& file, const std::array<CEntity*, 4>& atoms, double value, double aux,
                   double endValue, int steps, uint64_t cls)
{
    // The geometry's list owns the constraint, while the up to four atoms are plain pointers into
    // m_atoms. Unused atom slots are null.
    Geometry(file).m_constraints.push_back(std::make_unique<CConstraint>(
        DefaultConstraintName(file), atoms[0], atoms[1], atoms[2], atoms[3], value, aux, endValue,
        steps, 0, Low(cls), High(cls)));
}

// The class of a record naming its first k atoms: 2 (or a NOE), 3 or 4; 0 when
// the first two are missing or the fourth comes without the third.
int NamedCount(const std::array<CEntity*, 4>& atoms)
{
    // A fourth atom without a third is refused because the count would no longer tell which slots
    // are filled.
    if (!atoms[0] || !atoms[1] || (atoms[3] && !atoms[2]))
        return 0;
    return atoms[3] ? 4 : atoms[2] ? 3 : 2;
}

// A point or plane record: the quoted name, then atom numbers up to the
// first 0; the entity is made when at least one atom was kept.
template <class TEntity, class TMake>
void ReadDefinedEntity(CQmolFile& file, const std::string& line,
                       std::vector<std::unique_ptr<TEntity>>& list, TMake make)
{
    const char* cursor = line.c_str();
    std::string name;
    ReadQuotedText(cursor, name, kPointNameSize);
    std::vector<CCenter*> atoms;
    while (*cursor != '\0') {
        char* end = nullptr;
        const double value = std::strtod(cursor, &end);
        // Zero ends the list. NaN, infinity and values beyond int stop it too, since converting
        // them to int would be undefined.
        if (end == cursor || !std::isfinite(value) || value == 0.0 || std::fabs(value) > INT_MAX)
            break;
        // A number naming no atom is passed over without ending the list.
        if (CCenter* pAtom = AtomByNumber(file, static_cast<int>(value)))
            atoms.push_back(pAtom);
        cursor = end;
        // Skips one separator of whatever kind after the number, then any blanks. The list "4, 7
        // 0" therefore yields atoms 4 and 7: the comma is stepped over and the 0 stops the loop.
        if (*cursor != '\0')
            ++cursor;
        while (std::isspace(static_cast<unsigned char>(*cursor)))
            ++cursor;
    }
    if (atoms.empty())
        return;
    // The geometry's list owns the new entity; the atoms are given a plain pointer to it as a
    // child. Nothing was created until here, so a record without a usable atom leaves no empty
    // entity behind.
    list.push_back(make(name));
    for (CCenter* pAtom : atoms)
        pAtom->AddChild(list.back().get());
}

// One arrow record: tail atom a (or bond a-b), head atom c (or bond or atom
// pair c-d).
void AddTransitionRecord(CQmolFile& file, const std::string& line)
{
    // At least six numbers are required, of which the first, second, fourth and fifth are used; 0
    // means no atom. "3 4 0 5 0 0" is an arrow from bond 3-4 to atom 5 and ends as
    // AddTransition(2, 3, 4, -1).
    int n[7] = {0, 0, 0, 0, 0, 0, 0};
    const std::vector<int> values = ScanInts(line, 7);
    if (values.size() < 6)
        return;
    std::copy(values.begin(), values.end(), n);
    int a = n[0], b = n[1], c = n[3], d = n[4];
    const int count = static_cast<int>(Geometry(file).m_atoms.size());
    for (int v : {a, b, c, d})
        if (v < 0 || v > count)
            return;
    if (a == 0 && b == 0) {
        if (c == 0 && d == 0)
            return;
        // With no tail given, the arrow starts at the first atom named for its head.
        a = c != 0 ? c : d;
    }
    // A tail of two atoms must be an existing link. That is why this runs only after the
    // connection records have been read.
    if (a != 0 && b != 0 && !AtomAtPosition(file, a)->IsBondedTo(AtomAtPosition(file, b)))
        return;
    if ((a != 0 && a == b) || (c != 0 && c == d))
        return;
    Geometry(file).AddTransition(a - 1, b - 1, c - 1, d - 1);
}

// The next line of a residue record; kResiduesEnded on the ENDRES line, so a
// short record never swallows the end of the block.
int NextResidueLine(CQmolFile& file, std::string& line)
{
    if (const int code = NextLine(file, line))
        return code;
    return EqualsNoCase(line, "ENDRES") ? kResiduesEnded : kQmolOk;
}

// Reads member numbers over as many lines as the count needs: 14 members take a line of 12 and a
// line of 2. Surplus numbers on the last line are ignored. A null residue makes it consume the
// lines without attaching anything, which keeps the cursor in step.
int ResidueMembers(CQmolFile& file, int count, CEntity* pResidue)
{
    int taken = 0;
    std::string line;
    while (taken < count) {
        if (const int code = NextResidueLine(file, line))
            return code;
        for (const int k : ScanInts(line, kNumbersPerLine)) {
            // A bad number is logged below but still counts as taken; otherwise the loop would
            // read into the next residue's header.
            if (taken++ >= count)
                break;
            CCenter* pAtom = AtomByNumber(file, k);
            if (pAtom && pResidue)
                pAtom->AddChild(pResidue);
            else if (!pAtom)
                DebugLog("ReadStructure:ResidueSection(): Bad atom index of %d found- discarded\n",
                         k);
        }
    }
    return kQmolOk;
}

// Backbone members of a peptide (N, CA, O, C) or a nucleotide (O3', O5', P,
// O1P, O2P) from the numbers of the third header line.
void SetBackbone(CQmolFile& file, const std::vector<CCenter**>& members,
                 const std::vector<int>& numbers)
{
    // Numbers that are 0 or name no atom leave the member as the constructor set it. A peptide has
    // four members here, so its fifth number is not used.
    for (size_t i = 0; i < members.size() && i < numbers.size(); ++i)
        if (CCenter* pAtom = AtomByNumber(file, numbers[i]))
            *members[i] = pAtom;
}

int8_t ChainOf(int chain)
{
    // Limits the chain number to what a signed byte can hold: 200 becomes 127 and -1 becomes 0.
    return static_cast<int8_t>(std::clamp(chain, 0, 127));
}

// One residue: its three header lines and its member lines.
int ReadResidue(CQmolFile& file, const std::string& first)
{
    const char* cursor = first.c_str();
    std::string name;
    ReadNameToken(cursor, name);
    name = BeforeFirstOf(name, "0123456789");
    while (std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    std::string chainLabel;
    ReadNameToken(cursor, chainLabel);

    std::string line;
    if (const int code = NextResidueLine(file, line))
        return code;
    // Missing header numbers count as 0. The first is the residue number, the second the chain,
    // the third the secondary structure and the sixth the member count, where a negative value is
    // taken as 0.
    std::vector<int> header = ScanInts(line, 6);
    header.resize(6, 0);
    const int residueNumber = header[0];
    const int chain = header[1];
    const int count = std::max(header[5], 0);
    if (const int code = NextResidueLine(file, line))
        return code;
    // The third line starts with a three-letter kind in any case, then the template name, then up
    // to five backbone atom numbers. For a peptide the numbers 1 2 5 3 mean N = 1, CA = 2, O = 5
    // and C = 3: the oxygen comes before the carbonyl carbon.
    const std::string kind = ToUpper(line.substr(0, std::min<size_t>(3, line.size())));
    std::vector<std::string> fields = SplitString(SubStringFrom(line, 3), " \t");
    const std::string templateName = fields.empty() ? std::string() : fields[0];
    std::vector<int> numbers;
    for (size_t i = 1; i < fields.size() && numbers.size() < 5; ++i)
        numbers.push_back(LeadingInt(fields[i]));
    numbers.resize(5, 0);

    CGeometry& geometry = Geometry(file);
    CEntity* pResidue = nullptr;
    if (kind == "NUC") {
        auto pNucleotide =
            std::make_unique<CNucleotide>(name, ChainOf(chain), residueNumber, templateName, 0);
        pNucleotide->m_secondaryStructure = header[2];
        SetBackbone(file,
                    {&pNucleotide->m_threePrimeOxygen, &pNucleotide->m_fivePrimeOxygen,
                     &pNucleotide->m_phosphorus, &pNucleotide->m_phosphateOxygen1,
                     &pNucleotide->m_phosphateOxygen2},
                    numbers);
        // The raw pointer is taken before ownership moves to m_metas. It stays valid because only
        // the owner changes, not the object, and ResidueMembers needs it afterwards.
        pResidue = pNucleotide.get();
        geometry.m_metas.push_back(std::move(pNucleotide));
    } else if (kind == "PEP") {
        auto pPeptide =
            std::make_unique<CPeptide>(name, ChainOf(chain), residueNumber, templateName, 0);
        pPeptide->m_secondaryStructure = header[2];
        SetBackbone(file,
                    {&pPeptide->m_nitrogen, &pPeptide->m_alphaCarbon, &pPeptide->m_carbonylOxygen,
                     &pPeptide->m_carbonylCarbon},
                    numbers);
        pResidue = pPeptide.get();
        geometry.m_metas.push_back(std::move(pPeptide));
    } else if (kind == "HET") {
        auto pHet = std::make_unique<CHet>(name, ChainOf(chain), residueNumber, templateName, 0,
                                           std::string());
        pHet->m_secondaryStructure = header[2];
        pResidue = pHet.get();
        geometry.m_metas.push_back(std::move(pHet));
    }
    // A residue of an unknown kind still owns its member lines: skip them.
    return ResidueMembers(file, count, pResidue);
}

} // namespace

int SkipQmolBlock(CQmolFile& file, const char* endKeyword)
{
    return ForEachRecord(file, endKeyword, [](const std::string&) {});
}

int ReadQmolCart(CQmolFile& file, double unitFactor)
{
    std::string line;
    for (;;) {
        if (const int code = NextLine(file, line))
            return code;
        if (LineStarts(line, "ENDCART", 7))
            return kQmolOk;
        int element = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        // The scan accepts "nan" and "inf" as numbers, so the point is tested separately. A blank
        // or short line is a bad record here, unlike in the keyword blocks, where bad records are
        // skipped.
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &element, &x, &y, &z) != 4 ||
            !IsFinitePoint(x, y, z))
            return kQmolBadRecord;
        // An element number outside 0..103 does not reject the line. The atom is kept as element
        // 0, so that later atoms keep their numbers.
        if (element < 0 || element > kMaxElement)
            element = 0;
        Geometry(file).m_atoms.push_back(std::make_unique<CCenter>(std::string(), element, 0, 0, 0,
                                                                   0, 0, -1, x * unitFactor,
                                                                   y * unitFactor, z * unitFactor));
        // Grows together with m_atoms; the block readers rely on the two agreeing when they turn
        // atom numbers into indices.
        ++file.m_atomCount;
    }
}

int ReadQmolFreeValences(CQmolFile& file)
{
    // Set before any record is read, so even an empty block counts: FinishSection then marks no
    // hydrogens by default and the molecule has no free valences.
    file.m_hasFreeValenceBlock = 1;
    return ForEachRecord(file, "ENDEMPTYVAL", [&](const std::string& line) {
        const std::vector<int> k = ScanInts(line, 1);
        if (CCenter* pAtom = k.empty() ? nullptr : AtomByNumber(file, k[0])) {
            pAtom->m_freeValence = 1;
            pAtom->m_massNumber = kFreeValenceMass;
        }
    });
}

int ReadQmolSearchCenters(CQmolFile& file)
{
    return ForEachRecord(file, "ENDSEARCHCENTER", [&](const std::string& line) {
        const std::vector<int> k = ScanInts(line, 1);
        if (CCenter* pAtom = k.empty() ? nullptr : AtomByNumber(file, k[0]))
            pAtom->m_wildcard = kSearchMark;
    });
}

int ReadQmolSearchLinks(CQmolFile& file)
{
    return ForEachRecord(file, "ENDSEARCHLINK", [&](const std::string& line) {
        const std::vector<int> k = ScanInts(line, 3);
        if (k.size() < 2)
            return;
        CCenter* pA = AtomAtPosition(file, k[0]);
        CCenter* pB = AtomAtPosition(file, k[1]);
        // Only a link that already exists is marked; a pair without one is ignored. The block
        // therefore has to follow the connection records.
        if (CLink* pLink = pA && pB ? pA->FindLinkTo(pB) : nullptr)
            pLink->m_wildcard = kSearchMark;
    });
}

int ReadQmolFormalCharges(CQmolFile& file)
{
    return ForEachRecord(file, "ENDFORMALCHARGE", [&](const std::string& line) {
        const std::vector<std::string> fields = SplitString(line, " \t");
        if (fields.size() < 2)
            return;
        const auto k = ParseLeadingInt(fields[0]);
        CCenter* pAtom = k ? AtomByNumber(file, k->value) : nullptr;
        CFraction charge;
        // The charge is parsed into a temporary, so text that does not parse leaves the atom's
        // charge alone.
        if (pAtom && charge.FromString(fields[1]))
            pAtom->m_formalCharge = charge;
    });
}

int ReadQmolIsotopes(CQmolFile& file)
{
    return ForEachRecord(file, "ENDISOTOPE", [&](const std::string& line) {
        const size_t equals = line.find('=');
        const size_t tilde = line.find('~');
        // Records must begin with a blank and "WT=", which also guarantees that the first "=" is
        // the one before the atom number. " WT=5~13" gives atom 5 the mass number 13.
        if (!LineStarts(line, " WT=", 4) || tilde == std::string::npos)
            return;
        CCenter* pAtom = AtomByNumber(file, LeadingInt(SubStringFrom(line, equals + 1)));
        if (pAtom)
            pAtom->m_massNumber = LeadingInt(SubStringFrom(line, tilde + 1));
    });
}

int ReadQmolFrozen(CQmolFile& file)
{
    return ForEachRecord(file, "ENDFROZ", [&](const std::string& line) {
        for (const int k : ScanInts(line, kNumbersPerLine))
            if (CCenter* pAtom = AtomByNumber(file, k))
                pAtom->m_frozen = 1;
    });
}

int ReadQmolAtomAlign(CQmolFile& file)
{
    return ForEachRecord(file, "ENDATOMALIGN", [&](const std::string& line) {
        const std::vector<int> values = ScanInts(line, kNumbersPerLine);
        // Numbers come in pairs of atom and selection value, six pairs to a full line. An unpaired
        // last number is dropped: "1 2 3" only sets atom 1 to 2.
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            if (CCenter* pAtom = AtomByNumber(file, values[i]))
                pAtom->m_alignSelection[0] = values[i + 1];
    });
}

int ReadQmolAtomLabels(CQmolFile& file)
{
    int k = 0;
    return ForEachRecord(file, "ENDATOMLABELS", [&](const std::string& line) {
        // Labels go by line position, so the count rises for every line, even one without a usable
        // name. Skipping it there would shift all later labels by one atom.
        ++k;
        const char* cursor = line.c_str();
        std::string name;
        ReadQuotedText(cursor, name, kLabelSize);
        CCenter* pAtom = AtomAtPosition(file, k);
        if (pAtom && !name.empty())
            pAtom->m_name = name;
    });
}

int ReadQmolConformer(CQmolFile& file)
{
    return ForEachRecord(file, "ENDCONFORMER", [&](const std::string& line) {
        const std::vector<int> v = ScanInts(line, 3);
        // The amount of numbers decides the target: "5 1" sets the fold of atom 5, while "5 6 1"
        // sets the fold of the link between atoms 5 and 6, if there is one.
        if (v.size() == 2) {
            if (CCenter* pAtom = AtomByNumber(file, v[0]))
                pAtom->m_fold = v[1];
        } else if (v.size() == 3) {
            CCenter* pA = AtomAtPosition(file, v[0]);
            CCenter* pB = AtomAtPosition(file, v[1]);
            if (CLink* pLink = pA && pB ? pA->FindLinkTo(pB) : nullptr)
                pLink->SetFold(v[2]);
        }
    });
}

int ReadQmolConnections(CQmolFile& file)
{
    CGeometry& geometry = Geometry(file);
    std::string line;
    int taken = 0;
    bool ended = false;
    // The block opens with one type code per atom, up to twelve to a line, and the link records
    // follow. The count includes ligand centres only if LIGAND came earlier.
    while (taken < file.m_atomCount && !ended) {
        if (const int code = NextLine(file, line))
            return code;
        // A short type list must not swallow the end line.
        if (LineStarts(line, "ENDHESS", 7)) {
            ended = true;
            break;
        }
        for (const int code : ScanInts(line, kNumbersPerLine)) {
            if (taken >= file.m_atomCount)
                break;
            CCenter& atom = *geometry.m_atoms[static_cast<size_t>(taken++)];
            // A negative code is the hybrid value itself with its sign turned, so -3 stores 3,
            // while the others go through the type table. INT_MIN has no positive counterpart in
            // int and becomes 0.
            atom.m_hybrid = code < 0 ? (code == INT_MIN ? 0 : -code) : SybylTypeHybrid(code);
        }
    }
    if (!ended) {
        const int code = ForEachRecord(file, "ENDHESS", [&](const std::string& record) {
            const std::vector<int> v = ScanInts(record, 3);
            // A record needs two atoms and a link type of at least 0. Ligand centres may be named
            // by negative numbers.
            if (v.size() < 3 || v[2] < 0)
                return;
            CCenter* pA = AtomOrCentre(file, v[0]);
            CCenter* pB = AtomOrCentre(file, v[1]);
            if (!pA || !pB || pA == pB)
                return;
            CLink* pLink = geometry.AddNamedLink(std::string(), pA, pB, v[2]);
            pLink->m_fold = -1;
        });
        if (code != kQmolOk)
            return code;
    }
    // Set only after the block was read through its end line, even if it held no link. It turns
    // off bonding by distance in FinishSection and is the condition for reading TRANSITION.
    file.m_hasConnectionBlock = 1;
    return kQmolOk;
}

int ReadQmolStructModel(CQmolFile& file)
{
    CGeometry& geometry = Geometry(file);
    std::string line;
    if (const int code = NextLine(file, line))
        return code;
    // An empty block ends on its first line. Without this test the loop below would search for a
    // second end line and swallow the blocks in between.
    if (LineStarts(line, "ENDSTRUCTMODEL", 14))
        return kQmolOk;
    // The first line holds style, labels, ribbon code and hydrogen bonds. "2 1 131072 0" sets
    // style bit 0x4, the label bit and bit 32. A zero or an unknown code only leaves its option
    // untouched; it does not clear it.
    const std::vector<int> v = ScanInts(line, 4);
    if (v.size() >= 2 && v[1] != 0)
        geometry.SetOptions(Low(kLabelsShown), High(kLabelsShown));
    if (!v.empty() && v[0] >= 0 && v[0] <= 5) {
        // The styles exclude each other, so the old one is cleared first, and only when the new
        // number is valid.
        geometry.ClearOptions(Low(SET_MODELMASK), High(SET_MODELMASK));
        geometry.SetOptions(Low(kStyleBits[v[0]]), High(kStyleBits[v[0]]));
    }
    if (v.size() > 2)
        for (const CRibbonCode& ribbon : kRibbonCodes)
            if (v[2] == ribbon.m_code)
                geometry.SetOptions(Low(ribbon.m_bit), High(ribbon.m_bit));
    if (v.size() > 3 && v[3] != 0)
        geometry.SetOptions(Low(kHydrogenBondsShown), High(kHydrogenBondsShown));
    return ForEachRecord(file, "ENDSTRUCTMODEL", [&](const std::string& record) {
        const std::vector<int> r = ScanInts(record, 4);
        // The per-atom lines add a style bit to those the atom already has, whereas
        // ReadQmolAtomModel replaces the style.
        if (r.size() >= 2)
            AddStyleBit(AtomOrCentre(file, r[0]), r[1]);
    });
}

int ReadQmolAtomModel(CQmolFile& file)
{
    return ForEachRecord(file, "ENDATOMMODEL", [&](const std::string& line) {
        const std::vector<int> r = ScanInts(line, 4);
        CCenter* pAtom = r.size() >= 2 ? AtomOrCentre(file, r[0]) : nullptr;
        if (!pAtom || r[1] < 0 || r[1] > 5)
            return;
        // Fields are atom, style, visibility and labels, the last two being optional. "7 3 0 1"
        // clears the style of atom 7, then sets 0x8 for style 3, 0x20 because the third field is
        // 0, and 0x80 for labels.
        pAtom->ClearModelBits(Low(SET_MODELMASK), High(SET_MODELMASK));
        AddStyleBit(pAtom, r[1]);
        if (r.size() > 2 && r[2] == 0)
            pAtom->AddModelBits(Low(kHiddenStyle), 0);
        if (r.size() > 3 && r[3] != 0)
            pAtom->AddModelBits(Low(kLabelsShown), 0);
    });
}

int ReadQmolLabelType(CQmolFile& file)
{
    std::string line;
    if (const int code = NextLine(file, line))
        return code;
    for (const CLabelKind& kind : kLabelKinds) {
        // The name must match in full and in upper case, unlike the block keywords. An unknown
        // name leaves the current label kind as it is.
        if (line == kind.m_name) {
            Geometry(file).ClearOptions(Low(kLabelKindBits), High(kLabelKindBits));
            Geometry(file).SetOptions(Low(kind.m_bit), High(kind.m_bit));
        }
    }
    // When the first line is already the end line, reading on would run into the following blocks.
    if (LineStarts(line, "ENDLABELTY", 10))
        return kQmolOk;
    return ForEachRecord(file, "ENDLABELTY", [](const std::string&) {});
}

int ReadQmolPoints(CQmolFile& file)
{
    return ForEachRecord(file, "ENDPOINT", [&](const std::string& line) {
        ReadDefinedEntity(file, line, Geometry(file).m_points, [](const std::string& name) {
            return std::make_unique<CPseudoCenter>(name, 0);
        });
    });
}

int ReadQmolPlanes(CQmolFile& file)
{
    return ForEachRecord(file, "ENDPLANE", [&](const std::string& line) {
        ReadDefinedEntity(file, line, Geometry(file).m_planes, [](const std::string& name) {
            return std::make_unique<CPlane>(name, nullptr, nullptr, nullptr, 0);
        });
    });
}

int ReadQmolTransitions(CQmolFile& file)
{
    return ForEachRecord(file, "ENDTRANSITION",
                         [&](const std::string& line) { AddTransitionRecord(file, line); });
}

int ReadQmolConstraints(CQmolFile& file)
{
    return ForEachRecord(file, "ENDCONSTRAINTS", [&](const std::string& line) {
        const std::vector<std::string> fields = SplitString(line, " \t");
        if (fields.empty() || fields[0].size() >= 20)
            return;
        const std::string keyword = ToUpper(fields[0]);
        const bool noe = keyword == "NOE1";
        const int atoms = keyword == "DIST" || noe ? 2
                          : keyword == "ANGL"      ? 3
                          : keyword == "TORS"      ? 4
                                                   : 0;
        if (atoms == 0)
            return;
        std::array<CEntity*, 4> named = {nullptr, nullptr, nullptr, nullptr};
        std::vector<int> numbers =
            ScanInts(SubStringFrom(line, line.find(fields[0]) + fields[0].size()), atoms);
        numbers.resize(static_cast<size_t>(atoms), 0);
        if (numbers[0] == 0)
            return;
        // A zero leaves its slot empty, but a number that names no atom drops the whole record.
        for (int i = 0; i < atoms; ++i)
            if (numbers[static_cast<size_t>(i)] != 0) {
                named[static_cast<size_t>(i)] = AtomByNumber(file, numbers[static_cast<size_t>(i)]);
                if (!named[static_cast<size_t>(i)])
                    return;
            }
        double value = 0.0;
        // The value follows the keyword and the atom numbers. In "DIST 3 7 1.54" it is field 3,
        // and a record without it gets 0.
        if (fields.size() > static_cast<size_t>(atoms) + 1)
            value = LeadingDouble(fields[static_cast<size_t>(atoms) + 1]);
        const int count = NamedCount(named);
        if (count == 0)
            return;
        // The class follows the atoms actually named, not the keyword: "TORS 1 2 3 0 109" has
        // three atoms and becomes an angle constraint.
        const uint64_t cls = count == 2   ? (noe ? QV_NOE : QV_DISTANCE_CONSTRAINT)
                             : count == 3 ? QV_ANGLE_CONSTRAINT
                                          : QV_DIHEDRAL_CONSTRAINT;
        AddConstraint(file, named, value, count == 2 ? 10.0 : 100.0, 0.0, 0, cls);
    });
}

int ReadQmolClassicConstraints(CQmolFile& file)
{
    return ForEachRecord(file, "ENDCON", [&](const std::string& line) {
        int n[4] = {0, 0, 0, 0};
        double value = 0.0, aux = 0.0;
        const int read = std::sscanf(line.c_str(), "%d %d %d %d %lf %lf", &n[0], &n[1], &n[2],
                                     &n[3], &value, &aux);
        // The four atom numbers and the value are required; only the last field may be missing.
        if (read < 5)
            return;
        std::array<CEntity*, 4> named = {nullptr, nullptr, nullptr, nullptr};
        size_t count = 0;
        for (const int k : n) {
            if (k == 0)
                continue;
            CCenter* pAtom = AtomAtPosition(file, k);
            if (!pAtom)
                return;
            // Zeros are skipped and the remaining atoms move to the front, so "0 3 0 5 1.5" names
            // atoms 3 and 5 in the first two slots.
            named[count++] = pAtom;
        }
        if (count < 2)
            return;
        if (read < 6)
            aux = n[0] != 0 && n[1] != 0 && n[2] == 0 && n[3] == 0 ? 10.0 : 100.0;
        AddConstraint(file, named, value, aux, 0.0, 0, 0);
    });
}

int ReadQmolDynamicConstraints(CQmolFile& file)
{
    return ForEachRecord(file, "ENDDYNCON", [&](const std::string& line) {
        if (LineStarts(line, "GROUP", 5) || LineStarts(line, "ENDGROUP", 8))
            return;
        int n[4] = {0, 0, 0, 0};
        double value = 0.0, aux = 0.0, endValue = 0.0;
        int steps = 0;
        // The result is not checked because unread fields keep their zeros: a line without atom
        // numbers yields no atoms, and NamedCount then rejects it.
        std::sscanf(line.c_str(), "%d %d %d %d %lf %lf %lf %d", &n[0], &n[1], &n[2], &n[3], &value,
                    &aux, &endValue, &steps);
        std::array<CEntity*, 4> named = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < 4; ++i)
            named[i] = AtomAtPosition(file, n[i]);
        const int count = NamedCount(named);
        if (count == 0)
            return;
        const uint64_t cls = count == 2   ? QV_DYNAMIC_DISTANCE
                             : count == 3 ? QV_DYNAMIC_ANGLE
                                          : QV_DYNAMIC_DIHEDRAL;
        if (count == 3)
            named[3] = nullptr;
        AddConstraint(file, named, value, aux, endValue, steps, cls);
    });
}

int ReadQmolLigands(CQmolFile& file)
{
    CGeometry& geometry = Geometry(file);
    bool started = false;
    CCenter* pLastCentre = nullptr;
    int parentLimit = 0;
    return ForEachRecord(file, "ENDLIGAND", [&](const std::string& line) {
        if (!started) {
            // Taken before the first centre is added, so it is the index of that centre.
            // AtomOrCentre counts the negative numbers from here.
            file.m_ligandBase = file.m_atomCount;
            started = true;
        }
        const char* cursor = line.c_str();
        while (std::isspace(static_cast<unsigned char>(*cursor)))
            ++cursor;
        auto addParents = [&](const char* numbers) {
            for (const int k : ScanInts(numbers, kNumbersPerLine))
                if (k >= 1 && k < parentLimit)
                    geometry.m_atoms[static_cast<size_t>(k - 1)]->AddChild(pLastCentre);
        };
        // The character behind the word can be read without a length check: five characters have
        // matched, so the sixth is at worst the terminator.
        if (std::strncmp(cursor, "POINT", 5) == 0 &&
            std::isspace(static_cast<unsigned char>(cursor[5]))) {
            cursor += 5;
            std::string name;
            ReadQuotedText(cursor, name, kLabelSize);
            geometry.m_atoms.push_back(std::make_unique<CCenter>(name, 0, CCenter::kCentroidHybrid,
                                                                 0, 0, 0, 0, -1, 0.0, 0.0, 0.0));
            ++file.m_atomCount;
            pLastCentre = geometry.m_atoms.back().get();
            parentLimit = file.m_atomCount;
            addParents(cursor);
        } else if (std::strncmp(cursor, "BOND", 4) == 0 &&
                   std::isspace(static_cast<unsigned char>(cursor[4]))) {
            cursor += 4;
            std::string name;
            ReadQuotedText(cursor, name, kLabelSize);
            const std::vector<int> v = ScanInts(cursor, 4);
            // Up to four numbers are scanned although three are wanted, so that a record with a
            // surplus number can be told apart and dropped.
            if (v.size() != 3)
                return;
            CCenter* pA = AtomOrCentre(file, v[0]);
            CCenter* pB = AtomOrCentre(file, v[1]);
            if (!pA || !pB || pA == pB)
                return;
            CLink* pLink = geometry.AddNamedLink(name, pA, pB, kLigandBondType);
            pLink->m_fold = 0;
        } else if (pLastCentre && ParseLeadingInt(cursor)) {
            // A long POINT entry goes on in lines of numbers only.
            addParents(cursor);
        }
    });
}

int ResidueSection(CQmolFile& file)
{
    std::string line;
    for (;;) {
        if (const int code = NextLine(file, line))
            return code;
        if (EqualsNoCase(line, "ENDRES"))
            return kQmolOk;
        const int code = ReadResidue(file, line);
        // ENDRES inside a record ends the block as normally as ENDRES between records. The
        // internal code is turned into kQmolOk here and never reaches the dispatcher.
        if (code == kResiduesEnded)
            return kQmolOk;
        if (code != kQmolOk)
            return code;
    }
}

int ReadQmolPropertyInput(CQmolFile& file, std::string& /*keywords*/)
{
    file.m_hasPropertyInput = true;
    // The text is only collected, with a line feed after each line; ReadPropInStream gets it later
    // as one stream.
    return ForEachRecord(file, "ENDPROPIN",
                         [&](const std::string& line) { file.m_propertyInput += line + "\n"; });
}

namespace {

// One row of the dispatch table: the keyword, how many characters of it are compared, and the
// reader. A null reader sends the row to the dispatcher, which handles TRANSITION by name and
// treats every other null row as BEGINPROPIN, so a new null row needs its own branch there.
struct CBlockReader
{
    const char* m_keyword;
    size_t m_compared;
    int (*m_read)(CQmolFile&);
};

int SkipMolFont(CQmolFile& file)
{
    return SkipQmolBlock(file, "ENDMOLFONT");
}

int SkipEditState(CQmolFile& file)
{
    return SkipQmolBlock(file, "ENDEDITSTATE");
}

// In the order lines are compared; TRANSITION and BEGINPROPIN are handled by
// the dispatcher itself.  "BEGINRES" is compared with its terminator, so only
// a line holding nothing else matches.
constexpr CBlockReader kBlockReaders[] = {
    {"EMPTYVAL", 8, ReadQmolFreeValences},
    {"POINT", 5, ReadQmolPoints},
    {"PLANE", 5, ReadQmolPlanes},
    {"ATOMLABELS", 10, ReadQmolAtomLabels},
    {"STRUCTMODEL", 11, ReadQmolStructModel},
    {"MOLFONT", 7, SkipMolFont},
    {"SEARCHCENTER", 12, ReadQmolSearchCenters},
    {"BEGINFORMALCHARGE", 17, ReadQmolFormalCharges},
    {"LABELTYPE", 7, ReadQmolLabelType},
    {"ISOTOPE", 7, ReadQmolIsotopes},
    {"FROZEN", 6, ReadQmolFrozen},
    {"TRANSITION", 10, nullptr},
    {"EDITSTATE", 9, SkipEditState},
    {"ATOMALIGN", 9, ReadQmolAtomAlign},
    {"HESSIAN", 7, ReadQmolConnections},
    {"SEARCHLINK", 10, ReadQmolSearchLinks},
    {"BEGINRES", 9, ResidueSection},
    {"LIGAND", 6, ReadQmolLigands},
    {"BEGINCONSTRAINTS", 16, ReadQmolConstraints},
    {"CONSTRAINT", 10, ReadQmolClassicConstraints},
    {"DYNCON", 6, ReadQmolDynamicConstraints},
    {"ATOMMODEL", 9, ReadQmolAtomModel},
    {"CONFORMER", 9, ReadQmolConformer},
    {"BEGINPROPIN", 11, nullptr},
};

// Keyword lines: "C" and a blank continue (their text and one blank are
// added), the first other line is added whole and ends them.
int ReadKeywordLines(CQmolFile& file, std::string& keywords)
{
    std::string line;
    for (;;) {
        if (const int code = NextLine(file, line))
            return code;
        // An empty line also ends the keywords. For "C opt" followed by "units=au" the result is
        // "OPT UNITS=AU". The upper case matters because ReadHeader looks for "UNITS=AU" with a
        // case-sensitive search.
        if (line.empty() || (line[0] != 'C' && line[0] != 'c')) {
            keywords += line;
            MakeUpper(keywords);
            return kQmolOk;
        }
        // A line starting with "C" and no blank after it adds nothing, and reading goes on.
        if (line.size() > 1 && std::isspace(static_cast<unsigned char>(line[1]))) {
            keywords += SubStringFrom(line, 2);
            if (!keywords.empty())
                keywords += ' ';
        }
    }
}

int ReadHeader(CQmolFile& file, std::string& keywords)
{
    CGeometry& geometry = Geometry(file);
    if (const int code = ReadKeywordLines(file, keywords))
        return code;
    std::string line;
    // The title line is always consumed, even when blank. Leaving it out of the text would make
    // the charge line the title and the first atom line the charge line.
    if (const int code = NextLine(file, line))
        return code;
    TrimLeft(line);
    TrimRight(line);
    geometry.m_name = line;
    if (const int code = NextLine(file, line))
        return code;
    int charge = 0, multiplicity = 0;
    if (std::sscanf(line.c_str(), "%d %d", &charge, &multiplicity) != 2)
        return kQmolBadRecord;
    geometry.m_calculations.m_charge = charge;
    geometry.m_calculations.m_multiplicity = multiplicity;
    // Coordinates given in atomic units are stored in angstrom: 2.0 becomes about 1.058.
    const double factor = keywords.find("UNITS=AU") != std::string::npos ? kBohrToAngstrom : 1.0;
    return ReadQmolCart(file, factor);
}

// Hydrogens (and element-0 atoms) are free valences unless an EMPTYVAL block
// said which are.  Ligand centres never are.
void MarkDefaultFreeValences(CQmolFile& file)
{
    auto& atoms = Geometry(file).m_atoms;
    for (int i = 0; i < file.m_atomCount && static_cast<size_t>(i) < atoms.size(); ++i) {
        // Centres are tested first because they are built with element 0 and would otherwise count
        // as free valences. Element 0 atoms keep their mass number; only hydrogens get the fixed
        // one.
        CCenter& atom = *atoms[static_cast<size_t>(i)];
        if (atom.IsCentroid() || (atom.m_element != 0 && atom.m_element != 1))
            continue;
        atom.m_freeValence = 1;
        if (atom.m_element == 1)
            atom.m_massNumber = kFreeValenceMass;
    }
}

void FinishSection(CQmolFile& file, const std::string& keywords)
{
    CGeometry& geometry = Geometry(file);
    if (file.m_hasFreeValenceBlock == 0)
        MarkDefaultFreeValences(file);
    // Bonds are guessed from distances only when no HESSIAN block was read, even if LIGAND has
    // already added links. The conversion and naming of bonds follow, since they need the links to
    // exist.
    if (file.m_hasConnectionBlock == 0)
        CountBondsAndConnectByDistance(geometry);
    ConvertLigandBonds(geometry);
    NameBondsByIndex(geometry);
    geometry.m_calculations.SetKeywordLine(keywords);
    if (file.m_hasPropertyInput) {
        // The stream reads from m_propertyInput, which belongs to the file object and so outlives
        // it. The keyword line is stored before this text is applied.
        CStream text;
        if (text.AttachBuffer(file.m_propertyInput.data(), "r",
                              static_cast<uint32_t>(file.m_propertyInput.size())))
            ReadPropInStream(geometry, text);
    }
    geometry.RenumberSegments();
    geometry.UpdateLinks();
}

} // namespace

int ReadQmolSections(CQmolFile& file)
{
    std::string keywords;
    if (const int code = ReadHeader(file, keywords))
        return code;
    bool hasTransitions = false;
    size_t transitionsAt = 0;
    std::string line;
    int result = kQmolOk;
    for (;;) {
        result = NextLine(file, line);
        if (result != kQmolOk)
            break;
        // The first matching row wins. A line that matches none is ignored, so blank lines and
        // unknown keywords are passed over one line at a time.
        for (const CBlockReader& block : kBlockReaders) {
            if (!LineStarts(line, block.m_keyword, block.m_compared))
                continue;
            int code = kQmolOk;
            if (block.m_read) {
                code = block.m_read(file);
            } else if (std::strcmp(block.m_keyword, "TRANSITION") == 0) {
                // Arrows need every bond: they are read once the section is done.
                hasTransitions = true;
                // The cursor stands just behind the keyword line here, so going back to it lets
                // ReadQmolTransitions read the records as usual. With several such blocks the last
                // one counts.
                transitionsAt = file.m_cursor;
                code = SkipQmolBlock(file, "ENDTRANSITION");
            } else {
                code = ReadQmolPropertyInput(file, keywords);
                // A block cut off by the section's end makes this function return before
                // FinishSection, so the text collected so far is applied here.
                if (code != kQmolOk && !file.m_propertyInput.empty()) {
                    CStream text;
                    if (text.AttachBuffer(file.m_propertyInput.data(), "r",
                                          static_cast<uint32_t>(file.m_propertyInput.size())))
                        ReadPropInStream(Geometry(file), text);
                }
            }
            if (code != kQmolOk)
                return code;
            break;
        }
    }
    // The section ending between two blocks is the normal finish. Any other code is returned, but
    // only after the geometry has been completed.
    if (result == kQmolEnd)
        result = kQmolOk;
    // Without a HESSIAN block the arrows are not read, since bonds found by distance are only made
    // in FinishSection.
    if (hasTransitions && file.m_hasConnectionBlock != 0) {
        file.m_cursor = transitionsAt;
        if (const int code = ReadQmolTransitions(file))
            return code;
    }
    FinishSection(file, keywords);
    return result;
}
