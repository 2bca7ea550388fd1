/*
 * Reads calculation input text in two ways: ReadInput fills a geometry, and ReadInputStructure
 * only collects atoms, bonds and counts for a check of the same text. Both start with the
 * line-based part (keyword block, title line, charge line, atom lines up to ENDCART), so they
 * share ReadKeywordBlock and ParseAtomLine. ReadInput then turns the rest of the stream into
 * tokens, and CInputSections reads them section by section into the geometry and the keyword
 * string. The section order in the text matters, because entries refer to atoms and bonds by their
 * number at that moment. FinishStructure runs last and supplies the names and bonds that the
 * sections did not give.
 */
#include "core/calcfiles/CalculationInput.h"

#include "core/calcsettings/Keywords.h"
#include "core/formats/FinitePoint.h"
#include "core/formats/SybylTypes.h"
#include "core/formats/TextFields.h"
#include "core/model/BondPerception.h"
#include "core/model/CFD.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/ModelHelpers.h"
#include "core/model/Transition.h"
#include "core/render/ColorTable.h"
#include "core/sheet/Rules.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"
#include "core/tools/SymLibrary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

namespace {

constexpr int kLineBufferSize = 2048;
// ParseAtomLine turns an element number above this or below 0 into 0, so 104 is stored as 0.
constexpr int kMaxElement = 103;
// Multiplies each atom coordinate when the keyword block contains UNITS=AU: 2.0 in the text
// becomes about 1.0584.
constexpr double kBohrToAngstrom = 0.5291769999368131;
constexpr uint32_t kFeaturesWithoutAtoms = 0x400000; // option word, high half
// The token that stands for a line end in the token list; MoreOnLine and ReadCellDefinitions
// compare against it.
constexpr const char* kLineEnd = "\n";

// One line of the text as CStream::GetLine cuts it, without its end, kept
// in place: the structure check reads every line of an input as large as
// its molecule, and a string per line cost more than the reading.  The
// buffer stays NUL-terminated for sscanf.
class CInputLine
{
public:
    // False when GetLine gives no line. One trailing line feed is cut but a carriage return stays,
    // which is why FirstWord counts '\r' as a separator.
    [[nodiscard]] bool Read(CStream& stream)
    {
        if (!stream.GetLine(m_buffer, kLineBufferSize))
            return false;
        m_length = std::strlen(m_buffer);
        if (m_length > 0 && m_buffer[m_length - 1] == '\n')
            m_buffer[--m_length] = 0;
        return true;
    }
    // Points into the buffer, so a view, or a word cut from it, holds only until the next Read on
    // the same object.
    std::string_view View() const { return {m_buffer, m_length}; }
    const char* CStr() const { return m_buffer; }

private:
    char m_buffer[kLineBufferSize];
    std::size_t m_length = 0;
};

// For lines that are edited or kept; the string is left as it was when the text has ended.
bool ReadTextLine(CStream& stream, std::string& line)
{
    CInputLine read;
    if (!read.Read(stream))
        return false;
    line.assign(read.View());
    return true;
}

// Compares only the length of the prefix, so longer words that begin with it match too: "ENDCARTX"
// counts as "ENDCART".
bool StartsWithNoCase(std::string_view text, const char* prefix)
{
    const std::string_view view(prefix);
    return text.size() >= view.size() && EqualsNoCase(text.substr(0, view.size()), view);
}

// The characters sscanf skips as white space in the C locale: the blank and
// tab, line feed, vertical tab, form feed and carriage return.
bool IsScanBlank(char c)
{
    // Tab to carriage return are the consecutive codes 9 to 13, so one range test covers the five
    // control characters.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Blank-separated numbers at the start of a line, one per letter of `kinds`
// ('d' an int, 'f' a double), read without sscanf when each is plain (an
// optional '-' and at most nine digits for an int, a PlainDecimal for a
// double) and ends at a blank or the end of the line: sscanf with "%d %lf"
// and the like then reads the same values.  False for anything else (a '+',
// an exponent, a hexadecimal or infinite value, a number running into other
// characters), which is sscanf's to read.
bool ScanPlainNumbers(std::string_view line, const char* kinds, int* pInts, double* pDoubles)
{
    // Nine digits give at most 999999999, which fits a 32-bit int; ten digits might not.
    constexpr std::ptrdiff_t kMaxIntDigits = 9;
    const char* p = line.data();
    const char* const pEnd = p + line.size();
    for (const char* pKind = kinds; *pKind != 0; ++pKind) {
        while (p != pEnd && IsScanBlank(*p))
            ++p;
        if (*pKind == 'd') {
            const bool negative = p != pEnd && *p == '-';
            const char* const pDigits = p + (negative ? 1 : 0);
            const char* q = pDigits;
            int value = 0;
            // Digits past the ninth are still counted but no longer added to the value, so it
            // cannot overflow and the length test below can reject the number. The unsigned cast
            // makes characters below '0' wrap to large values, so one comparison tests both ends.
            for (; q != pEnd && static_cast<unsigned>(*q - '0') < 10; ++q)
                value = q - pDigits < kMaxIntDigits ? value * 10 + (*q - '0') : value;
            if (q == pDigits || q - pDigits > kMaxIntDigits)
                return false;
            *pInts++ = negative ? -value : value;
            p = q;
        } else {
            std::size_t length = 0;
            const auto value =
                PlainDecimal(std::string_view(p, static_cast<std::size_t>(pEnd - p)), length);
            if (!value)
                return false;
            *pDoubles++ = *value;
            p += length;
        }
        // A number must end here: "12abc" is refused although its first two characters are plain
        // digits. Outputs written before a refusal stay written, so a caller must overwrite or
        // drop them.
        if (p != pEnd && !IsScanBlank(*p))
            return false;
    }
    return true;
}

// One BEGINCONSTRAINTS kind: its atom count, class word and whether the
// keyword text is kept on the constraint.
struct CConstraintKind
{
    const char* m_keyword;
    int m_atoms;
    // A 64-bit class value; AddConstraint passes it to the constraint as two 32-bit words.
    uint64_t m_class;
    bool m_keepKeyword;
};

constexpr CConstraintKind kConstraintKinds[] = {
    {"DIST", 2, QV_DISTANCE_CONSTRAINT, false}, {"ANGL", 3, QV_ANGLE_CONSTRAINT, false},
    {"TORS", 4, QV_DIHEDRAL_CONSTRAINT, false}, {"PLAN", 4, kKeywordConstraint4, true},
    {"SHAK", 2, kKeywordConstraint2, true},     {"NOE1", 2, QV_NOE, false},
    {"NOE2", 2, kKeywordConstraint2, true},     {"OOPS", 4, kKeywordConstraint4, true},
    {"OOPU", 4, kKeywordConstraint4, true},
};

// The comparison is exact, so the caller upper-cases the keyword first. The result points into the
// constant table, or is null for an unknown keyword.
const CConstraintKind* FindConstraintKind(const std::string& keyword)
{
    for (const CConstraintKind& kind : kConstraintKinds)
        if (keyword == kind.m_keyword)
            return &kind;
    return nullptr;
}

// The atom number a LIGAND entry names: n >= 1 itself, -k the k-th ligand
// centre after the firstCentre ordinary atoms; 0 (no atom) beyond any count.
int LigandSectionNumber(int firstCentre, int n)
{
    // With 10 atoms before the section, 4 stays 4 and -2 becomes 10 + 2 = 12, the second centre
    // added by a POINT entry.
    if (n >= 0)
        return n;
    // Computed in 64 bits because subtracting a large negative number from the atom count can pass
    // the int range; such a number becomes 0, which AtomByNumber refuses.
    const int64_t number = static_cast<int64_t>(firstCentre) - n;
    return number > INT32_MAX ? 0 : static_cast<int>(number);
}

// Reads the sections after ENDCART from the token list into the geometry.
class CInputSections
{
public:
    // Keeps references to the geometry, the tokens and the keyword string, so all three must
    // outlive the reader. The rules may be null; cell definitions are then read and dropped.
    CInputSections(CGeometry& geometry, CToken& tokens, std::string& keywords, CRules* pRules)
        : m_geometry(geometry), m_tokens(tokens), m_keywords(keywords), m_pRules(pRules)
    {}

    void ReadAll();
    void ReadPropIn();

    // The first two flags tell FinishStructure what it need not supply, and the third tells
    // ReadInput that a feature section was present. Each is set when its section begins, even if
    // the section turns out empty.
    bool m_hadLabels = false;
    bool m_hadHessian = false;
    bool m_hadFeatures = false;

private:
    bool At(const char* word) const { return m_tokens.Current() == word; }
    bool AtEndOf(const char* endWord) const { return m_tokens.AtEnd() || At(endWord); }
    // The next token on the same line; false (staying on the line end) at a
    // line end or the end of the tokens.
    bool NextOnLine(std::string& token);
    // Leaves the value untouched when the line has no more tokens, so callers set the default
    // beforehand.
    bool NextOnLineInt(int& value);
    bool NextOnLineDouble(double& value);
    bool MoreOnLine() const;
    // Leaves the token after the end word current.
    void Finish(const char* endWord);
    int AtomCount() const { return static_cast<int>(m_geometry.m_atoms.size()); }
    CCenter* AtomByNumber(int n, int limit) const;
    // Section numbers: n >= 1 an atom, -k the k-th atom of atomic number 0.
    CEntity* EntityByNumber(int n);
    std::string CurrentName() const;
    void AppendKeyword(const std::string& token);
    void AddConstraint(const std::array<int, 4>& numbers, int count, double value, double aux,
                       double endValue, int steps, uint64_t cls, const std::string& keyword);

    void ReadFrozen();
    void ReadHessian();
    void ReadLigand();
    void ReadLigandPoint(int firstCentre);
    void ReadLigandBond(int firstCentre);
    void ReadConstraint();
    void ReadConstraintsBlock();
    void ReadDynCon();
    void ReadAtomLabels();
    void ReadAtomSimilarity();
    void ReadKeywordSection(const char* endWord);
    void ReadCFD();
    void ReadAlign();
    void ReadReactions();
    void ReadCellDefinitions();

    CGeometry& m_geometry;
    CToken& m_tokens;
    std::string& m_keywords;
    CRules* m_pRules;
};

// Looks ahead before it moves, so a short line never swallows the first token of the following
// one.
bool CInputSections::NextOnLine(std::string& token)
{
    if (!MoreOnLine())
        return false;
    token = m_tokens.Next(false);
    return true;
}

bool CInputSections::MoreOnLine() const
{
    const std::string next = m_tokens.Peek(1);
    return !next.empty() && next != kLineEnd;
}

bool CInputSections::NextOnLineInt(int& value)
{
    std::string token;
    if (!NextOnLine(token))
        return false;
    value = LeadingInt(token);
    return true;
}

bool CInputSections::NextOnLineDouble(double& value)
{
    std::string token;
    if (!NextOnLine(token))
        return false;
    value = LeadingDouble(token);
    return true;
}

// Does nothing if the section stopped for another reason, such as the end of the tokens.
void CInputSections::Finish(const char* endWord)
{
    if (At(endWord))
        m_tokens.Next(true);
}

// Converts a number counted from 1 to an index from 0; 0, negative numbers and numbers above the
// limit give null. The limit must not exceed the atom count, and a smaller one hides the atoms
// behind it.
CCenter* CInputSections::AtomByNumber(int n, int limit) const
{
    return n >= 1 && n <= limit ? m_geometry.m_atoms[n - 1].get() : nullptr;
}

CEntity* CInputSections::EntityByNumber(int n)
{
    // INT32_MIN has no positive counterpart in an int, so it is refused before the sign is
    // changed.
    if (n < 0)
        return n == INT32_MIN ? nullptr : LigandCentreByNumber(m_geometry, -n);
    return AtomByNumber(n, AtomCount());
}

std::string CInputSections::CurrentName() const
{
    const std::string text = m_tokens.CurrentText();
    return text.empty() ? m_tokens.Current() : text;
}

// A token whose text already occurs anywhere in the string is not added again. The blank in front
// separates it from the previous word, which ReadPropInStream also relies on.
void CInputSections::AppendKeyword(const std::string& token)
{
    if (m_keywords.find(token) == std::string::npos)
        m_keywords += " " + token;
}

// Walks the tokens once from front to end and hands control to a reader at each section word. The
// words are matched exactly, in upper case.
void CInputSections::ReadAll()
{
    using Reader = void (CInputSections::*)();
    static const std::map<std::string, Reader> kReaders = {
        {"FROZEN", &CInputSections::ReadFrozen},
        {"HESSIAN", &CInputSections::ReadHessian},
        {"LIGAND", &CInputSections::ReadLigand},
        {"CONSTRAINT", &CInputSections::ReadConstraint},
        {"BEGINCONSTRAINTS", &CInputSections::ReadConstraintsBlock},
        {"DYNCON", &CInputSections::ReadDynCon},
        {"ATOMLABELS", &CInputSections::ReadAtomLabels},
        {"BEGINATOMSIMILARITY", &CInputSections::ReadAtomSimilarity},
        {"BEGINPROPIN", &CInputSections::ReadPropIn},
        {"BEGINCFD", &CInputSections::ReadCFD},
        {"BEGINALIGN", &CInputSections::ReadAlign},
        {"REACTIONS", &CInputSections::ReadReactions},
        {"BEGIN_CELL_DEFINITIONS", &CInputSections::ReadCellDefinitions},
    };
    if (m_tokens.Current() == kLineEnd)
        m_tokens.Next(true);
    // A reader moves at least one token forward and normally stops just behind its end word, so
    // the loop does not step after calling one. When a reader gives up early, the rest of its
    // section passes through the last branch word by word until a known section word appears.
    while (!m_tokens.AtEnd()) {
        const std::string token = m_tokens.Current();
        if (const auto found = kReaders.find(token); found != kReaders.end())
            (this->*found->second)();
        else if (token == "BEGINGRAPHIN")
            ReadKeywordSection("ENDGRAPHIN");
        else if (token == "CONFOPT")
            ReadKeywordSection("ENDCONFOPT");
        else
            m_tokens.Next(true);
    }
}

// Each number marks one atom as frozen; a number that names no atom is passed over.
void CInputSections::ReadFrozen()
{
    for (m_tokens.Next(true); !AtEndOf("ENDFROZEN"); m_tokens.Next(true))
        if (CCenter* pAtom = AtomByNumber(LeadingInt(m_tokens.Current()), AtomCount()))
            pAtom->m_frozen = 1;
    Finish("ENDFROZEN");
}

void CInputSections::ReadHessian()
{
    // Set before anything is read, so even a section that is cut short keeps FinishStructure from
    // connecting atoms by distance.
    m_hadHessian = true;
    const int count = AtomCount();
    // One type code per atom, in atom order and over any number of lines; if the tokens run out,
    // the remaining atoms keep the value they had.
    for (int i = 0; i < count; ++i) {
        const std::string token = m_tokens.Next(true);
        if (token.empty())
            return;
        const int code = LeadingInt(token);
        m_geometry.m_atoms[i]->m_hybrid = SybylTypeHybrid(code);
    }
    for (m_tokens.Next(true); !m_tokens.AtEnd(); m_tokens.Next(true)) {
        // A prefix test, so both ENDHESS and ENDHESSIAN close the section. Finish compares whole
        // words and would not accept both.
        if (StartsWithNoCase(m_tokens.Current(), "ENDHESS")) {
            m_tokens.Next(true);
            return;
        }
        const int a = LeadingInt(m_tokens.Current());
        int b = 0;
        int type = 0;
        // A bond line with fewer than three numbers ends the section; the bonds read so far stay.
        if (!NextOnLineInt(b) || !NextOnLineInt(type))
            return;
        CCenter* pA = AtomByNumber(a, count);
        CCenter* pB = AtomByNumber(b, count);
        // A negative type, a number without an atom, or an atom bonded to itself adds no link.
        if (type >= 0 && pA && pB && pA != pB)
            m_geometry.AddNamedLink(std::string(), pA, pB, type);
    }
}

void CInputSections::ReadLigand()
{
    // Taken before the first POINT adds a centre, so that -k means the same centre throughout the
    // section. With 10 atoms, the first POINT becomes atom 11 and is named by -1.
    const int firstCentre = AtomCount();
    m_tokens.Next(true);
    while (!AtEndOf("ENDLIGAND")) {
        if (At("POINT"))
            ReadLigandPoint(firstCentre);
        else if (At("BOND"))
            ReadLigandBond(firstCentre);
        else
            m_tokens.Next(true);
    }
    Finish("ENDLIGAND");
}

// The centre is created at the origin before its entry is read, so each POINT takes the next atom
// number even if the text stops right after the word. The generated name is then replaced by the
// one in the entry.
void CInputSections::ReadLigandPoint(int firstCentre)
{
    std::string name = m_geometry.NewEntityName(QV_ATOM, 0);
    CCenter* pCentre =
        m_geometry.AddNamedAtom(std::move(name), 0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    // The new centre is already the last atom; leaving it out keeps it from becoming its own
    // child.
    const int before = AtomCount() - 1; // atoms 1..before may define the centre
    if (m_tokens.Next(true).empty())
        return;
    pCentre->m_name = CurrentName();
    // Runs across line ends, so the list of defining atoms may fill several lines; only the next
    // entry word or the end word stops it.
    for (m_tokens.Next(true); !m_tokens.AtEnd() && !At("POINT") && !At("BOND") && !At("ENDLIGAND");
         m_tokens.Next(true)) {
        const int n = LeadingInt(m_tokens.Current());
        if (CCenter* pAtom = AtomByNumber(LigandSectionNumber(firstCentre, n), before))
            pAtom->AddChild(pCentre);
    }
}

// An entry is a name, two atom numbers and a bond type. The numbers may point to centres added by
// earlier POINT entries, so a POINT has to precede the bonds that use it.
void CInputSections::ReadLigandBond(int firstCentre)
{
    std::string name = m_geometry.NewEntityName(QV_BOND, 0);
    if (m_tokens.Next(true).empty())
        return;
    name = CurrentName();
    const int a = m_tokens.NextInt();
    const int b = m_tokens.NextInt();
    const int type = m_tokens.NextInt();
    CCenter* pA = AtomByNumber(LigandSectionNumber(firstCentre, a), AtomCount());
    CCenter* pB = AtomByNumber(LigandSectionNumber(firstCentre, b), AtomCount());
    // A bond needs two different atoms; an entry naming others adds nothing.
    if (pA && pB && pA != pB)
        m_geometry.AddNamedLink(std::move(name), pA, pB, type);
    // Skips whatever else the entry holds, so that ReadLigand finds the next entry word or the end
    // word as the current token.
    for (m_tokens.Next(true); !m_tokens.AtEnd() && !At("POINT") && !At("BOND") && !At("ENDLIGAND");
         m_tokens.Next(true)) {
    }
}

// The non-zero numbers must come first, at least two of them, each naming an
// entity (a keyword kind needs all of its atoms); any other entry adds
// nothing.
void CInputSections::AddConstraint(const std::array<int, 4>& numbers, int count, double value,
                                   double aux, double endValue, int steps, uint64_t cls,
                                   const std::string& keyword)
{
    std::array<CEntity*, 4> entities = {nullptr, nullptr, nullptr, nullptr};
    int found = 0;
    // Stops at the first zero. For {3, 7, 0, 0} two entities are found and the entry is kept; for
    // {3, 0, 7, 0} the loop below meets the 7 after the zero and drops the entry.
    for (; found < count && numbers[found] != 0; ++found) {
        entities[found] = EntityByNumber(numbers[found]);
        if (!entities[found])
            return;
    }
    for (int i = found; i < count; ++i)
        if (numbers[i] != 0)
            return;
    // A class of 0 comes from CONSTRAINT and DYNCON, which always pass four numbers and may leave
    // the last ones zero. A keyword kind has a fixed atom count, so TORS with three atoms adds
    // nothing.
    if (found < 2 || (cls != 0 && found != count))
        return;
    std::string name = m_geometry.NewEntityName(kConstraintMask, 0);
    // Entities that were not named are passed as null. The first cast keeps the low 32 bits of the
    // class, the shift brings down the high ones.
    auto pConstraint = std::make_unique<CConstraint>(
        std::move(name), entities[0], entities[1], entities[2], entities[3], value, aux, endValue,
        steps, 0, static_cast<uint32_t>(cls), static_cast<uint32_t>(cls >> kEntityClassHigh));
    pConstraint->m_keyword = keyword;
    m_geometry.m_constraints.push_back(std::move(pConstraint));
}

// An entry is four numbers, padded with zeros for shorter constraints, then the value and an
// optional auxiliary number on the same line.
void CInputSections::ReadConstraint()
{
    for (m_tokens.Next(true); !AtEndOf("ENDCON"); m_tokens.Next(true)) {
        std::array<int, 4> numbers = {LeadingInt(m_tokens.Current()), 0, 0, 0};
        for (int i = 1; i < 4; ++i)
            numbers[i] = m_tokens.NextInt();
        const double value = m_tokens.NextDouble();
        double aux = 0.0;
        // The result is ignored on purpose: when the line ends after the value, aux keeps its 0.0.
        NextOnLineDouble(aux);
        AddConstraint(numbers, 4, value, aux, 0.0, 0, 0, std::string());
    }
    Finish("ENDCON");
}

void CInputSections::ReadConstraintsBlock()
{
    for (m_tokens.Next(true); !AtEndOf("ENDCONSTRAINTS"); m_tokens.Next(true)) {
        const std::string keyword = ToUpper(m_tokens.Current());
        const CConstraintKind* pKind = FindConstraintKind(keyword);
        // Without a known keyword the atom count of the entry is unknown, so reading stops here
        // and ReadAll passes over the rest.
        if (!pKind)
            return;
        std::array<int, 4> numbers = {0, 0, 0, 0};
        // Reads only as many numbers as the kind has atoms; for DIST the last two stay zero and
        // the third number on the line is already the value.
        for (int i = 0; i < pKind->m_atoms; ++i)
            numbers[i] = m_tokens.NextInt();
        const double value = m_tokens.NextDouble();
        double second = 0.0;
        NextOnLineDouble(second);
        // The optional second number goes into the end value here, with aux fixed at 0.0, whereas
        // ReadConstraint puts its optional number into aux.
        AddConstraint(numbers, pKind->m_atoms, value, 0.0, second, 0, pKind->m_class,
                      pKind->m_keepKeyword ? keyword : std::string());
    }
    Finish("ENDCONSTRAINTS");
}

// An entry is four numbers, the value, an auxiliary number, the end value and the step count. The
// calls must stay in this order, since each one consumes the next token.
void CInputSections::ReadDynCon()
{
    bool inGroup = false;
    for (m_tokens.Next(true); !AtEndOf("ENDDYNCON"); m_tokens.Next(true)) {
        if (At("GROUP") || At("ENDGROUP")) {
            inGroup = At("GROUP");
            continue;
        }
        std::array<int, 4> numbers = {LeadingInt(m_tokens.Current()), 0, 0, 0};
        for (int i = 1; i < 4; ++i)
            numbers[i] = m_tokens.NextInt();
        const double value = m_tokens.NextDouble();
        // Entries between GROUP and ENDGROUP carry no auxiliary number; reading one there would
        // shift the end value and the step count by one token.
        const double aux = inGroup ? 0.0 : m_tokens.NextDouble();
        const double endValue = m_tokens.NextDouble();
        const int steps = m_tokens.NextInt();
        AddConstraint(numbers, 4, value, aux, endValue, steps, 0, std::string());
    }
    Finish("ENDDYNCON");
}

// Labels go to the atoms in order, including centres added by an earlier LIGAND section. Surplus
// labels are dropped, and atoms without a label keep their name because the flag turns off naming
// by element.
void CInputSections::ReadAtomLabels()
{
    m_hadLabels = true;
    int i = 0;
    for (m_tokens.Next(true); !AtEndOf("ENDATOMLABELS"); m_tokens.Next(true))
        if (i < AtomCount())
            m_geometry.m_atoms[i++]->m_name = CurrentName();
    Finish("ENDATOMLABELS");
}

void CInputSections::ReadAtomSimilarity()
{
    for (m_tokens.Next(true); !AtEndOf("ENDATOMSIMILARITY"); m_tokens.Next(true)) {
        CCenter* pAtom = AtomByNumber(LeadingInt(m_tokens.Current()), AtomCount());
        // Read even when the number names no atom, so that the next pass starts at the next pair.
        const int mark = m_tokens.NextInt();
        if (pAtom)
            pAtom->m_alignSelection[1] = mark;
    }
    Finish("ENDATOMSIMILARITY");
}

// Entered with the section word as the current token, which the first Next steps over. Tokens
// beginning with WT are gathered and applied to the geometry in one call at the end; the others
// join the keyword string, except for three that are dropped.
void CInputSections::ReadPropIn()
{
    std::string isotopes;
    for (m_tokens.Next(true); !AtEndOf("ENDPROPIN"); m_tokens.Next(true)) {
        const std::string token = m_tokens.Current();
        if (token == "C" || token == "FREQ" || token == "DIPOLE")
            continue;
        if (token.compare(0, 2, "WT") == 0)
            isotopes += token + " ";
        else
            AppendKeyword(token);
    }
    if (!isotopes.empty())
        m_geometry.ApplyIsotopeKeywords(isotopes);
    Finish("ENDPROPIN");
}

void CInputSections::ReadKeywordSection(const char* endWord)
{
    // Adds the words of the section to the keyword string, leaving out a token that is just C.
    for (m_tokens.Next(true); !AtEndOf(endWord); m_tokens.Next(true))
        if (!At("C"))
            AppendKeyword(m_tokens.Current());
    Finish(endWord);
}

// An entry is a kind word, three coordinates and up to four optional numbers. The loop advances by
// hand because a word that names no kind is skipped alone, without reading numbers after it.
void CInputSections::ReadCFD()
{
    m_hadFeatures = true;
    m_tokens.Next(true);
    while (!AtEndOf("ENDCFD")) {
        // The whole token: a combined kind ("HB_CENTER|NEG") is one word.
        const uint32_t kind = static_cast<uint32_t>(CFDTypeFromText(m_tokens.Current()));
        if (kind == 0) {
            m_tokens.Next(true);
            continue;
        }
        double position[3];
        for (double& value : position)
            value = m_tokens.NextDouble();
        int attribute = -1;
        double radius = 0.0;
        double secondReal = 1.0;
        int similarity = 0;
        // The chain stops at the first missing number and the later ones keep their defaults: with
        // only a 5 after the coordinates, the attribute is 5, the radius 0.0, the second real 1.0
        // and the similarity 0.
        if (NextOnLineInt(attribute) && NextOnLineDouble(radius) && NextOnLineDouble(secondReal))
            NextOnLineInt(similarity);
        std::string name = m_geometry.NewEntityName(QV_CFD, 0);
        m_geometry.m_metas.push_back(std::make_unique<CCFD>(
            std::move(name), kind, position, attribute, radius, secondReal, 0, similarity));
        m_tokens.Next(true);
    }
    m_geometry.m_hasFeatures = true;
    Finish("ENDCFD");
}

void CInputSections::ReadAlign()
{
    for (m_tokens.Next(true); !AtEndOf("ENDALIGN"); m_tokens.Next(true)) {
        m_geometry.m_calculations.AddAlignEntry(CurrentName());
        std::string unused;
        // Takes a second token on the line, if there is one, so that it is not read as the next
        // entry's name.
        NextOnLine(unused);
    }
    Finish("ENDALIGN");
}

// An entry is two or three pairs of kind and index on one line, kind 1 being an atom and kind 2 a
// link, both counted from 1. "1 3 2 1" runs from atom 3 to the first link. Links resolve only if a
// section earlier in the text has already added them.
void CInputSections::ReadReactions()
{
    auto resolve = [this](int kind, int index) -> CEntity* {
        if (kind == 1)
            return AtomByNumber(index, AtomCount());
        if (kind == 2 && index >= 1 && index <= static_cast<int>(m_geometry.m_links.size()))
            return m_geometry.m_links[index - 1].get();
        return nullptr;
    };
    for (m_tokens.Next(true); !AtEndOf("ENDREACT"); m_tokens.Next(true)) {
        int numbers[6] = {LeadingInt(m_tokens.Current()), 0, 0, 0, 0, 0};
        int count = 2;
        if (!NextOnLineInt(numbers[1]) || !NextOnLineInt(numbers[2]) || !NextOnLineInt(numbers[3]))
            return;
        // The rest of the line decides the form: nothing means two pairs, and a fifth number
        // requires a sixth or the section ends.
        if (MoreOnLine()) {
            if (!NextOnLineInt(numbers[4]) || !NextOnLineInt(numbers[5]))
                return;
            count = 3;
        }
        CEntity* pTail = resolve(numbers[0], numbers[1]);
        CEntity* pHead = resolve(numbers[2], numbers[3]);
        CEntity* pThird = count == 3 ? resolve(numbers[4], numbers[5]) : nullptr;
        // Tail and head are required. A third pair that resolves to nothing is passed on as null,
        // just like a missing one.
        if (!pTail || !pHead)
            continue;
        std::string name = m_geometry.NewEntityName(QV_TRANSITION, 0);
        m_geometry.m_transitions.push_back(
            std::make_unique<CTransition>(std::move(name), pTail, pHead, pThird, 0));
    }
    Finish("ENDREACT");
}

// Joins the tokens of a line without blanks between them and stores the result as one rule when
// the line ends.
void CInputSections::ReadCellDefinitions()
{
    std::string joined;
    auto store = [&]() {
        std::string key;
        std::string rule;
        SplitKeyAndRule(joined, key, rule);
        if (m_pRules && !key.empty())
            m_pRules->SetOrRemoveRule(key, rule);
        joined.clear();
    };
    // Next(false) delivers line ends as tokens; they separate the rules here, so they must not be
    // skipped as in the other sections.
    for (m_tokens.Next(false); !AtEndOf("END_CELL_DEFINITIONS"); m_tokens.Next(false)) {
        if (At(kLineEnd))
            store();
        else
            joined += m_tokens.Current();
    }
    // Stores the last rule when the end word or the end of the text follows it without a line end.
    if (!joined.empty())
        store();
    Finish("END_CELL_DEFINITIONS");
}

// The keyword block: C-continued lines, joined, upper-cased.  False at the
// end of the text.
bool ReadKeywordBlock(CStream& stream, std::string& keywords)
{
    std::string line;
    for (;;) {
        if (!ReadTextLine(stream, line))
            return false;
        // A leading C marks a line that another one follows, and it is blanked so that it does not
        // join the first word. "C AM1" followed by "PRECISE" gives both words; the first line
        // without a C closes the block.
        const bool continued = !line.empty() && (line[0] == 'C' || line[0] == 'c');
        if (continued)
            line[0] = ' ';
        keywords += " " + line;
        if (!continued)
            break;
    }
    for (char& c : keywords)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    // Upper case lets later searches such as the one for UNITS=AU ignore how the text was typed.
    keywords = ToUpper(keywords);
    return true;
}

// One atom line: false when it does not give four numbers with a finite
// position.  An element number out of range reads as 0.
bool ParseAtomLine(const CInputLine& line, CInputAtom& atom)
{
    // A separate array, so the position of the atom changes only after the quick scan has accepted
    // all four numbers; otherwise sscanf reads the line again from its start.
    double position[3] = {0.0, 0.0, 0.0};
    if (ScanPlainNumbers(line.View(), "dfff", &atom.m_element, position)) {
        atom.m_x = position[0];
        atom.m_y = position[1];
        atom.m_z = position[2];
    } else if (std::sscanf(line.CStr(), "%d %lf %lf %lf", &atom.m_element, &atom.m_x, &atom.m_y,
                           &atom.m_z) != 4) {
        return false;
    }
    // sscanf accepts words such as "inf" and "nan" as doubles, so four numbers read do not yet
    // mean a usable position.
    if (!IsFinitePoint(atom.m_x, atom.m_y, atom.m_z))
        return false;
    if (atom.m_element < 0 || atom.m_element > kMaxElement)
        atom.m_element = 0;
    return true;
}

// Atom lines up to ENDCART; false when the text ends first.  A line that
// does not give four numbers adds nothing.
bool ReadAtomLines(CStream& stream, CGeometry& geometry, double factor)
{
    CInputLine line;
    while (line.Read(stream)) {
        if (StartsWithNoCase(line.View(), "ENDCART"))
            return true;
        CInputAtom atom;
        // A refused line takes no atom number, so the numbers in later sections count only the
        // accepted atoms. Names come later, from ATOMLABELS or NameAtomsByElement.
        if (ParseAtomLine(line, atom))
            geometry.AddNamedAtom(std::string(), atom.m_element, 0, 0, atom.m_x * factor,
                                  atom.m_y * factor, atom.m_z * factor);
    }
    return false;
}

// The first blank-separated word of a line.
// A plain loop: find_first_of calls memchr for every character.
std::string_view FirstWord(std::string_view line)
{
    const auto separates = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t start = 0;
    while (start < line.size() && separates(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !separates(line[end]))
        ++end;
    return line.substr(start, end - start);
}

// The blank-separated words of a line, as a string stream reads them.
size_t CountWords(std::string_view line)
{
    size_t count = 0;
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && IsScanBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        ++count;
        while (i < line.size() && !IsScanBlank(line[i]))
            ++i;
    }
    return count;
}

// HESSIAN after its keyword line: one type number per atom (spread over
// lines), then "a b type" lines up to ENDHESS.  As the reader does, a bond
// line without three numbers ends the section.
void ReadHessianBonds(CStream& stream, CInputStructure& structure)
{
    size_t types = 0;
    CInputLine line;
    // The sum is capped at the atom count, so surplus words on the last type line are ignored;
    // without atoms no type line is read at all.
    while (types < structure.m_atoms.size() && line.Read(stream))
        types = std::min(structure.m_atoms.size(), types + CountWords(line.View()));
    while (line.Read(stream) && !StartsWithNoCase(FirstWord(line.View()), "ENDHESS")) {
        int numbers[3] = {0, 0, 0};
        if (!ScanPlainNumbers(line.View(), "ddd", numbers, nullptr) &&
            std::sscanf(line.CStr(), "%d %d %d", &numbers[0], &numbers[1], &numbers[2]) != 3)
            return;
        // Stored as written, without the checks ReadHessian makes, so the numbers may name no atom
        // and the type may be negative.
        structure.m_bonds.push_back({numbers[0], numbers[1], numbers[2]});
    }
}

// LIGAND after its keyword line: its POINT and BOND entries up to ENDLIGAND.
void CountLigandEntries(CStream& stream, CInputStructure& structure)
{
    CInputLine line;
    // Looks only at the first word of each line, in any letter case, and counts entries without
    // checking their atoms.
    while (line.Read(stream)) {
        const std::string_view word = FirstWord(line.View());
        if (EqualsNoCase(word, "ENDLIGAND"))
            return;
        if (EqualsNoCase(word, "POINT"))
            ++structure.m_centres;
        else if (EqualsNoCase(word, "BOND"))
            ++structure.m_centreBonds;
    }
}

// Ligand centres hang below their atoms as children, so this tells whether an atom belongs to one.
bool HasAtomChild(const CCenter& atom)
{
    for (const CEntity* pChild : atom.Children())
        if (pChild->GetClass() == QV_ATOM)
            return true;
    return false;
}

// The order matters: bonds must exist before the ligand bonds among them are converted, and
// conversion removes links, so numbering the bonds comes after it.
void FinishStructure(CGeometry& geometry, const CInputSections& sections)
{
    if (!sections.m_hadLabels)
        NameAtomsByElement(geometry);
    if (!sections.m_hadHessian && !geometry.m_atoms.empty())
        CountBondsAndConnectByDistance(geometry);
    ConvertLigandBonds(geometry);
    NameBondsByIndex(geometry);
    // Runs after the conversion because that can give a hydrogen a centre as child, which excludes
    // it here.
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element == 1 && pAtom->m_hybrid == 1 && !HasAtomChild(*pAtom))
            pAtom->m_freeValence = 1;
}

} // namespace

// False when the text ends before ENDCART; the geometry may by then hold a name, a charge and some
// atoms, so the caller has to discard it.
bool ReadInput(CGeometry& geometry, CStream& stream, CRules* pRules)
{
    std::string keywords;
    if (!ReadKeywordBlock(stream, keywords))
        return false;
    std::string line;
    if (!ReadTextLine(stream, line))
        return false;
    Trim(line);
    geometry.m_name = line;
    if (!ReadTextLine(stream, line))
        return false;
    int charge = 0;
    int multiplicity = 0;
    // Both numbers are needed; with only one, the charge and multiplicity of the geometry stay as
    // they were.
    if (std::sscanf(line.c_str(), "%d %d", &charge, &multiplicity) == 2) {
        geometry.m_calculations.m_charge = charge;
        geometry.m_calculations.m_multiplicity = multiplicity;
    }
    // Decided from the keyword block alone, before the atoms are read; keywords that later
    // sections append do not affect it.
    const double factor = keywords.find("UNITS=AU") != std::string::npos ? kBohrToAngstrom : 1.0;
    if (!ReadAtomLines(stream, geometry, factor))
        return false;

    CToken tokens;
    tokens.ReadStream(stream);
    CInputSections sections(geometry, tokens, keywords, pRules);
    sections.ReadAll();
    FinishStructure(geometry, sections);
    // Set only now because the sections append to the same string while they are read.
    geometry.m_calculations.SetKeywordLine(keywords);
    geometry.RenumberSegments();
    geometry.UpdateLinks();
    if (geometry.m_atoms.empty() && sections.m_hadFeatures)
        geometry.SetOptions(0, kFeaturesWithoutAtoms);
    return true;
}

// The non-blank lines of a section up to its end word.
int CountSectionLines(CStream& stream, const char* endWord)
{
    // Counts lines without parsing them, so in DYNCON the GROUP and ENDGROUP lines count as well.
    // A missing end word makes it run to the end of the text.
    int count = 0;
    CInputLine line;
    while (line.Read(stream)) {
        const std::string_view word = FirstWord(line.View());
        if (EqualsNoCase(word, endWord))
            break;
        count += word.empty() ? 0 : 1;
    }
    return count;
}

// Follows the line layout of ReadInput without building a geometry; positions stay in the units of
// the text. False when the text ends before ENDCART, while a text ending later still succeeds.
bool ReadInputStructure(CStream& stream, CInputStructure& structure)
{
    std::string keywords;
    CInputLine line;
    // The two extra reads pass over the title line and the charge line.
    if (!ReadKeywordBlock(stream, keywords) || !line.Read(stream) || !line.Read(stream))
        return false;
    for (;;) {
        if (!line.Read(stream))
            return false;
        if (StartsWithNoCase(line.View(), "ENDCART"))
            break;
        CInputAtom atom;
        if (ParseAtomLine(line, atom))
            structure.m_atoms.push_back(atom);
    }
    // The structure sections come before BEGINPROPIN, which every input has.
    while (line.Read(stream)) {
        // The word points into this function's own line buffer; the section readers use buffers of
        // their own, so it stays valid while they run.
        const std::string_view word = FirstWord(line.View());
        if (EqualsNoCase(word, "BEGINPROPIN"))
            break;
        if (EqualsNoCase(word, "HESSIAN"))
            ReadHessianBonds(stream, structure);
        else if (EqualsNoCase(word, "LIGAND"))
            CountLigandEntries(stream, structure);
        else if (EqualsNoCase(word, "CONSTRAINT"))
            structure.m_constraints += CountSectionLines(stream, "ENDCON");
        else if (EqualsNoCase(word, "BEGINCONSTRAINTS"))
            structure.m_constraints += CountSectionLines(stream, "ENDCONSTRAINTS");
        else if (EqualsNoCase(word, "DYNCON"))
            structure.m_constraints += CountSectionLines(stream, "ENDDYNCON");
    }
    return true;
}

void ReadPropInStream(CGeometry& geometry, CStream& stream)
{
    CToken tokens;
    tokens.ReadStream(stream);
    // ReadPropIn starts by stepping over its section word, so one is put in front; without it the
    // first real token would be lost.
    tokens.InsertToken(0, "BEGINPROPIN");
    std::string collected;
    CInputSections sections(geometry, tokens, collected, nullptr);
    sections.ReadPropIn();
    // Each collected word already begins with a blank, so the two parts join directly. The
    // duplicate check in AppendKeyword saw only the collected words, not the existing keyword
    // line.
    geometry.m_calculations.SetKeywordLine(TrimCopy(geometry.m_calculations.KeywordLine()) +
                                           collected);
}

// Sets the hybrid value of each ordinary atom to its number of existing link ends, so an atom in
// two links gets 2, and centroids keep theirs. The counts must be ready before
// ConnectAtomsByDistance runs; its new links are not counted in this function.
void CountBondsAndConnectByDistance(CGeometry& geometry)
{
    for (const auto& pAtom : geometry.m_atoms)
        if (!pAtom->IsCentroid())
            pAtom->m_hybrid = 0;
    for (const auto& pLink : geometry.m_links)
        for (CCenter* pEnd : {pLink->AtomA(), pLink->AtomB()})
            if (pEnd && !pEnd->IsCentroid())
                ++pEnd->m_hybrid;
    CreatedEntities created;
    ConnectAtomsByDistance(geometry, created);
    geometry.AdoptEntities(created, false);
}

// Counts separately for each element: atoms of elements 8, 1, 1 get the numbers 1, 1 and 2.
// Centroids are left out and keep the names given in the LIGAND section.
void NameAtomsByElement(CGeometry& geometry)
{
    std::map<int, int> counters;
    for (const auto& pAtom : geometry.m_atoms)
        if (!pAtom->IsCentroid())
            pAtom->m_name = g_colorTable.ElementSymbol(pAtom->m_element) +
                            std::to_string(++counters[pAtom->m_element]);
}

void NameBondsByIndex(CGeometry& geometry)
{
    int index = 0;
    for (const auto& pLink : geometry.m_links)
        pLink->m_name = "Bond" + std::to_string(++index);
}

// Replaces each generic link between an atom and a ligand centre by making the centre a child of
// the atom. Links between two centres, and links of other types, stay.
void ConvertLigandBonds(CGeometry& geometry)
{
    auto isCentre = [](const CCenter* pAtom) {
        return pAtom && pAtom->m_element == 0 && pAtom->IsCentroid();
    };
    bool any = false;
    for (const auto& pLink : geometry.m_links) {
        CCenter* pA = pLink->AtomA();
        CCenter* pB = pLink->AtomB();
        if (pLink->m_bondType != CLink::kGeneric || !pA || !pB)
            continue;
        // After the swap a centre, if there is one, is in pB, so one test below covers both
        // directions.
        if (isCentre(pA))
            std::swap(pA, pB);
        if (pA->m_element == 0 || !isCentre(pB))
            continue;
        pLink->m_fillOnDelete = 0;
        CreatedEntities created;
        pLink->Delete(created);
        pA->AddChild(pB);
        any = true;
    }
    // Waits until the loop is done, because removing links while m_links is being walked would
    // invalidate the iteration.
    if (any)
        geometry.PurgeDeleted();
}

// k counts from 1 over all atoms with element 0, including those from the atom lines, unlike the
// -k of the LIGAND section, which starts behind the ordinary atoms. A k below 1 or beyond the
// count gives null.
CCenter* LigandCentreByNumber(CGeometry& geometry, int k)
{
    int seen = 0;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element == 0 && ++seen == k)
            return pAtom.get();
    return nullptr;
}

// Returns 1 for text that is not a number, 2 for an integer and 3 for a real: "-12" gives 2, "5."
// and ".5" give 3, "." and "1E" give 1.
int ClassifyNumber(const std::string& text)
{
    std::size_t i = 0;
    auto digits = [&]() {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t whole = digits();
    bool real = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction = digits();
        if (whole == 0 && fraction == 0)
            return 1;
        real = true;
    } else if (whole == 0) {
        return 1;
    }
    // Only upper-case D and E start an exponent, so "1E5" is a real while "1e5" stops here and is
    // refused by the length test below.
    if (i < text.size() && (text[i] == 'D' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return 1;
        real = true;
    }
    if (i != text.size())
        return 1;
    return real ? 3 : 2;
}

int CFDTypeFromText(const std::string& text)
{
    // The names come from the built-in table, so a feature keeps its kind
    // whether or not the pharmacophore library is there.
    return static_cast<int>(CFDTypeMaskFromText(text));
}
