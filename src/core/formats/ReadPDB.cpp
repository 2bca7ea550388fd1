#include "core/formats/ReadPDB.h"
#include "core/formats/PDBLines.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/biopolymers/ResidueRanges.h"
#include "core/formats/TextFields.h"
#include "core/model/BondPerception.h"
#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/Residue.h"
#include "core/model/Segments.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
constexpr const char* kAminoAcids =
    " GLY ALA VAL LEU ILE SER THR CYS MET PHE TYR TRP ASP ASN GLU GLN ARG HIS LYS PRO ";
constexpr const char* kNucleotides = " A T G C U ";
constexpr int kNoResidue = -100;
constexpr int kRingPerceptionLimit = 30000; // atoms
constexpr int kMaxConectFields = 10;
constexpr int kConectBondFields = 4;
// Disulfide bridges are about 2.05 angstrom; this leaves room for coarse
// structures without joining sulfurs that merely touch (3.4 and more).
constexpr double kDisulfideReach = 2.3;
// The shortest bond there is (H-H) is 0.74 angstrom: an atom nearer than
// this to another is that atom written again, as damaged files and
// alternate positions written as atoms of their own give.
constexpr double kNearestBond = 0.4;
constexpr std::size_t kCoordinatesEnd = 54; // the last column of z

// Starts a read with the fragment's new entities on the heap (the reader
// turns to its arena once the model proves large) and restores the
// fragment's arena pointer after it.
class CArenaUse
{
public:
    explicit CArenaUse(CFragment& fragment) : m_fragment(fragment), m_pPrevious(fragment.m_pArena)
    {
        fragment.m_pArena = nullptr;
    }
    CArenaUse(const CArenaUse&) = delete;
    CArenaUse& operator=(const CArenaUse&) = delete;
    ~CArenaUse() { m_fragment.m_pArena = m_pPrevious; }

private:
    CFragment& m_fragment;
    CEntityArena* m_pPrevious;
};

// The record names are given in upper case; the line's letters are folded
// here, as every line of a file passes this test several times.
bool StartsWithNoCase(std::string_view line, const char* record)
{
    const std::size_t length = std::strlen(record);
    if (line.size() < length)
        return false;
    // Files write the names in upper case: one plain compare settles most lines.
    if (std::memcmp(line.data(), record, length) == 0)
        return true;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = line[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != record[i])
            return false;
    }
    return true;
}

std::string Column(std::string_view line, std::size_t first, std::size_t last)
{
    return std::string(ColumnField(line, first, last));
}

std::string Trimmed(std::string text)
{
    Trim(text, " \t\r\n");
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Plain loops, as the fields are short and the character-set searches of
// std::string_view call memchr for every character.
std::string_view TrimmedView(std::string_view text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

bool InList(std::string_view list, std::string_view name)
{
    // Residue names are short: the pattern stays in the string's own buffer.
    std::string pattern = " ";
    pattern.append(name);
    MakeUpper(pattern);
    pattern += ' ';
    return list.find(pattern) != std::string_view::npos;
}

int KindOfStandardName(std::string_view name)
{
    if (name.empty())
        return kResidueNone;
    if (InList(kAminoAcids, name))
        return kResidueAminoAcid;
    if (InList(kNucleotides, name))
        return kResidueNucleotide;
    return kResidueNone;
}

int LookUpElement(std::string symbol)
{
    const int element = g_colorTable.ElementFromSymbolNoCase(symbol);
    return element < 0 ? 0 : element;
}

// The character in a column (1-based); a blank beyond the end of the line.
char ColumnChar(std::string_view line, std::size_t column)
{
    return column <= line.size() ? line[column - 1] : ' ';
}

// The first word of a field free of blanks and tabs; empty when it is blank.
std::string_view FirstWord(std::string_view field)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t start = 0;
    while (start < field.size() && isSpace(field[start]))
        ++start;
    std::size_t end = start;
    while (end < field.size() && !isSpace(field[end]))
        ++end;
    return field.substr(start, end - start);
}

// The fields of an ATOM or HETATM record; the texts point into its line.
struct CAtomRecord
{
    int serial = 0;
    std::string_view nameField; // columns 13-16 as they stand
    std::string_view name;      // trimmed, at most 4 characters
    char alternate = ' ';
    std::string_view residueName;
    char chain = ' ';
    int sequenceNumber = 0;
    char insertionCode = 0;
    double xyz[3] = {0.0, 0.0, 0.0};
    std::string_view elementField;  // columns 77-78
    std::string_view badCoordinate; // a coordinate field that is no finite number
    bool cut = false;               // the line ends before its coordinates do
};

// A coordinate in its usual form, blanks and then "-12.345" to the end of
// the field, read without the general number reader: the digits divided by
// an exact power of ten, as FieldNumber computes such a number, so the
// value is the same.  Null for any other form, which FieldNumber reads.
std::optional<double> PlainCoordinate(std::string_view field)
{
    constexpr int kMaxDigits = 15;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    const bool negative = i < field.size() && field[i] == '-';
    i += negative ? 1 : 0;
    // The whole part, the point and the fraction, each read by its own loop:
    // no test per character of which part it is in.
    int64_t digits = 0;
    const auto readDigits = [&field, &i, &digits] {
        const std::size_t first = i;
        for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
            digits = digits * 10 + (field[i] - '0');
        return static_cast<int>(i - first);
    };
    const int whole = readDigits();
    if (i == field.size() || field[i] != '.')
        return std::nullopt;
    ++i;
    const int fraction = readDigits();
    if (i != field.size() || fraction == 0 || whole + fraction > kMaxDigits)
        return std::nullopt;
    const double value = static_cast<double>(digits) / kPowersOfTen[fraction];
    return negative ? -value : value;
}

// A whole number in its usual form, blanks and then "-1234" to the end of
// the field; null for any other form, which FieldInt reads.
std::optional<int32_t> PlainInt(std::string_view field)
{
    constexpr std::size_t kMaxDigits = 9; // below the 32-bit limits
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    const bool negative = i < field.size() && field[i] == '-';
    i += negative ? 1 : 0;
    if (i == field.size() || field.size() - i > kMaxDigits)
        return std::nullopt;
    int32_t value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9')
            return std::nullopt;
        value = value * 10 + (field[i] - '0');
    }
    return negative ? -value : value;
}

int32_t IntField(std::string_view field)
{
    const std::optional<int32_t> plain = PlainInt(field);
    return plain ? *plain : FieldInt(field);
}

// Fills every field of `record` from the line.
void SplitAtomRecord(std::string_view line, CAtomRecord& record)
{
    record.serial = IntField(ColumnField(line, 7, 11));
    record.nameField = ColumnField(line, 13, 16);
    record.name = TrimmedView(record.nameField).substr(0, 4);
    record.alternate = ColumnChar(line, 17);
    record.residueName = FirstWord(ColumnField(line, 18, 20));
    record.chain = ColumnChar(line, 22);
    record.sequenceNumber = IntField(ColumnField(line, 23, 26));
    const char insertion = ColumnChar(line, 27);
    record.insertionCode = insertion == ' ' ? 0 : insertion;
    record.badCoordinate = {};
    for (int axis = 0; axis < 3; ++axis) {
        const std::string_view field = ColumnField(line, 31 + 8 * axis, 38 + 8 * axis);
        std::optional<double> value = PlainCoordinate(field);
        if (!value)
            value = FieldNumber(field);
        record.xyz[axis] = value.value_or(0.0);
        if (!value && !IsBlankField(field))
            record.badCoordinate = field;
    }
    record.elementField = line.size() > 77 ? ColumnField(line, 77, 78) : std::string_view();
    record.cut = line.size() < kCoordinatesEnd;
}

} // namespace

bool IsPDBAtomRecord(std::string_view line)
{
    return StartsWithNoCase(line, "ATOM") || StartsWithNoCase(line, "HETATM");
}

PDBLineRole PDBLineRoleOf(std::string_view line)
{
    if (IsPDBAtomRecord(line))
        return PDBLineRole::Atom;
    if (StartsWithNoCase(line, "TER "))
        return PDBLineRole::ChainBreak;
    if (StartsWithNoCase(line, "MODEL"))
        return PDBLineRole::Model;
    constexpr const char* kFileWide[] = {"CONECT", "MODRES", "HELIX ", "SHEET ",
                                         "TURN  ", "HET   ", "HETNAM"};
    for (const char* record : kFileWide)
        if (StartsWithNoCase(line, record))
            return PDBLineRole::FileWide;
    return PDBLineRole::Ignored;
}

// Files number their models in any way (0, negative, far beyond the count,
// out of order, twice): the serial is not looked at.
void CPDBModelCounter::See(std::string_view line)
{
    if (!StartsWithNoCase(line, "MODEL"))
        return;
    ++m_records;
    m_current = m_records;
    m_highest = std::max(m_highest, m_current);
}

namespace {

// An atom's hybrid from its bonds' types (and, for a nitrogen of three single
// bonds, its neighbours' places).
int PDBHybridOf(CCenter& atom)
{
    const uint32_t profile = atom.BondProfile();
    const auto count = [profile](int type) { return (profile >> (4 * type)) & 0xF; };
    const bool triple = count(CLink::kTriple) > 0;
    const bool doubleOrAromatic = count(CLink::kDouble) > 0 || count(CLink::kAromatic) > 0;
    switch (atom.m_element) {
    case 1:
    case 9:
    case 17:
    case 35:
    case 53:
        return 1;
    case 6:
        return triple ? 2 : doubleOrAromatic ? 3 : 4;
    case 7:
        if (triple)
            return 2;
        if (doubleOrAromatic)
            return 3;
        return profile == 3u << (4 * CLink::kSingle) ? atom.PerceiveHybrid() : 4;
    case 8:
    case 16:
        return count(CLink::kDouble) > 0 ? 3 : 4;
    default:
        return 4;
    }
}

// One walk instead of four over a large read, whose atoms and bonds no longer
// fit the processor's caches by the time a whole-molecule pass comes back to
// them: each atom is numbered, takes its hybrid, frames the bonds it ends that
// lead back to an atom already done (so that every bond is framed once, after
// both its atoms' hybrids, as the bond frames' pass would frame it) and joins
// its segment.  Should any bond miss the walk (an end outside the list, a bond
// of one atom), the whole pass frames them all again.
void NumberAtomsWithHybridsFramesAndSegments(CFragment& fragment)
{
    const auto& atoms = fragment.m_atoms;
    CSegmentWalk segments(atoms);
    const auto isDone = [&atoms](const CCenter* pAtom, std::size_t before) {
        const auto serial = static_cast<std::size_t>(pAtom->m_serial);
        return pAtom->m_serial >= 0 && serial < before && atoms[serial].get() == pAtom;
    };
    std::size_t framed = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        CCenter& atom = *atoms[i];
        atom.m_serial = static_cast<int32_t>(i);
        atom.SetHybrid(PDBHybridOf(atom));
        for (CEntity* pChild : atom.Children()) {
            if (!pChild->IsClass(QV_BOND))
                continue;
            auto* pLink = static_cast<CLink*>(pChild);
            const CCenter* pOther = pLink->OtherAtom(&atom);
            if (pOther != nullptr && pLink->NumberOfParents() == 2 && isDone(pOther, i)) {
                pLink->UpdateFrame();
                ++framed;
            }
        }
        segments.Visit(i);
    }
    if (framed != fragment.m_links.size())
        fragment.UpdateLinks();
    segments.Finish(fragment);
}

// The state of one read.
class CPDBReader
{
public:
    // The fragment's entities come from `pArena` once the model proves
    // large; from the heap throughout when it is null.
    CPDBReader(CPDBDictionary& dictionary, int model, CFragment& fragment, CMsgStack& messages,
               CEntityArena* pArena, PDBBonds bonds)
        : m_dictionary(dictionary), m_model(model), m_fragment(fragment), m_messages(messages),
          m_pArena(pArena), m_bonds(bonds)
    {}
    // The next line of the file.
    void ReadLine(std::string_view line);
    // A line of the wanted model or a file-wide one, with its number in the
    // file, when the lines between are left out; MODEL records are not given
    // (TakeModels tells what they would have).
    void ReadModelLine(std::string_view line, int32_t number)
    {
        m_lineNumber = number;
        ReadLineOfModel(PDBLineRoleOf(line), line);
    }
    // The file's MODEL records seen all at once, and whether one opened the wanted model.
    void TakeModels(const CPDBModelCounter& models, bool modelFound)
    {
        m_models = models;
        m_modelFound = modelFound;
    }
    // The number of the file's last line, for the messages of Finish.
    void SetLastLine(int32_t number) { m_lineNumber = number; }
    void Finish();
    int HighestModel() const { return m_models.Highest(); }

private:
    void ReadLineOfModel(PDBLineRole role, std::string_view line);
    void ReadFileWide(std::string_view line);
    void ReadModel(std::string_view line);
    void WarnWhenEmpty() const;
    void ReadAtom(std::string_view line);
    void StartResidue(const CAtomRecord& record, int kind);
    void AttachToResidue(CCenter* pAtom, std::string_view atomName, int kind);
    void KeepResiduePlace(CCenter& atom, const CAtomRecord& record);
    int KindOf(const CAtomRecord& record);
    int ElementOf(const CAtomRecord& record);
    void ReadConect(std::string_view line);
    void ReadHet(std::string_view line);
    void ReadHetName(std::string_view line);
    void ReadRange(std::string_view line, std::size_t chain, std::size_t first, std::size_t last,
                   int code);
    void ReadModifiedResidue(std::string_view line);
    void BondUncoveredGroupsByDistance();
    void BondGroupByDistance(const std::vector<CCenter*>& group);
    // Counts the group's repeated atoms for the warning; answers the others.
    std::vector<CCenter*> NoteRepeats(const std::vector<CCenter*>& group);
    void JoinCysteineSulfurs();
    void FinishBonds();
    void PerceiveRings();
    void WarnOfRepeats();
    void NameRings();

    CPDBDictionary& m_dictionary;
    int m_model;
    CFragment& m_fragment;
    CMsgStack& m_messages;
    CEntityArena* m_pArena;
    PDBBonds m_bonds;
    int m_atomsRead = 0;
    int32_t m_lineNumber = 0;
    CPDBModelCounter m_models;
    bool m_modelFound = false; // the wanted model's MODEL record was met
    int m_previousNumber = kNoResidue;
    char m_previousChain = 0;
    char m_previousInsertion = 0;
    bool m_warnedAlternate = false;
    CPeptide* m_pPeptide = nullptr;
    CNucleotide* m_pNucleotide = nullptr;
    CHet* m_pHet = nullptr;
    CCenter* m_pPreviousAtom = nullptr;
    bool m_afterAlpha = false;
    bool m_afterPhosphorus = false;
    // The last classification, reused by the next atom of the same residue
    // until a record changes what ClassifyResidue looks up.
    bool m_kindKnown = false;
    char m_kindChain = 0;
    int m_kindNumber = 0;
    std::string m_kindName;
    int m_kind = kResidueNone;
    // The element of each spelling of the name and element columns met so far:
    // a protein spells the same few hundred names over and over.
    std::unordered_map<uint64_t, int> m_elements;
    // The spellings met last, by a few bits of their key, in front of the
    // map: its look-up costs a division for every atom.
    struct CElementSlot
    {
        uint64_t key = UINT64_MAX; // no spelling packs to it
        int element = 0;
    };
    static constexpr int kRecentSlotBits = 8;
    static std::size_t RecentSlotOf(uint64_t key)
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - kRecentSlotBits));
    }
    std::array<CElementSlot, std::size_t(1) << kRecentSlotBits> m_recentElements{};
    std::string m_normalName; // reused by nucleotide atoms
    CAtomRecord m_record;     // the atom record being read
    // Atoms a CONECT record bonds: their groups take no bonds by distance.
    std::unordered_set<const CCenter*> m_conectAtoms;
    // Atoms in no residue, each with the number of its run of records.
    std::vector<std::pair<CCenter*, int>> m_looseAtoms;
    int m_looseGroup = 0;
    // Atoms given no bonds by distance as repeats, and the first of them.
    int m_repeats = 0;
    const CCenter* m_pFirstRepeat = nullptr;
};

// The atoms of a group apart from its repeats: each atom nearer than any
// bond to an atom kept before it.  Kept atoms lie that far apart, so a grid
// of cells that wide holds few in a cell, and a group of any number of
// copies of one atom is sorted out in time in proportion to its atoms (the
// pairs within bonding distance of n copies would be n squared).
class CRepeatFilter
{
public:
    std::vector<CCenter*> Kept(const std::vector<CCenter*>& group, std::vector<CCenter*>& repeats)
    {
        // A residue's few atoms are compared pair by pair: every residue of a
        // protein passes here, and its cells would cost more than its pairs.
        constexpr std::size_t kSmallGroup = 24;
        if (group.size() <= kSmallGroup)
            return KeptOfFew(group, repeats);
        std::vector<CCenter*> kept;
        m_cells.clear();
        for (CCenter* pAtom : group) {
            double position[3];
            pAtom->GetPosition(position);
            const std::array<int64_t, 3> cell = CellOf(position);
            if (NearAKeptAtom(cell, position, kept)) {
                repeats.push_back(pAtom);
                continue;
            }
            m_cells[Key(cell)].push_back(static_cast<uint32_t>(kept.size()));
            kept.push_back(pAtom);
        }
        return kept;
    }

private:
    static std::vector<CCenter*> KeptOfFew(const std::vector<CCenter*>& group,
                                           std::vector<CCenter*>& repeats)
    {
        std::vector<CCenter*> kept;
        std::vector<std::array<double, 3>> places;
        for (CCenter* pAtom : group) {
            std::array<double, 3> position{};
            pAtom->GetPosition(position.data());
            const bool repeat =
                std::any_of(places.begin(), places.end(), [&position](const auto& other) {
                    return squaredDistance3d(position.data(), other.data()) <
                           kNearestBond * kNearestBond;
                });
            if (repeat) {
                repeats.push_back(pAtom);
                continue;
            }
            places.push_back(position);
            kept.push_back(pAtom);
        }
        return kept;
    }

    // Cells are numbered in 21 bits per axis; coordinates beyond fall into
    // the outer cells, where the distance test still decides.
    static constexpr int64_t kCellLimit = int64_t{1} << 20;

    static std::array<int64_t, 3> CellOf(const double position[3])
    {
        std::array<int64_t, 3> cell{};
        const double limit = static_cast<double>(kCellLimit);
        for (int axis = 0; axis < 3; ++axis)
            cell[axis] = static_cast<int64_t>(
                std::clamp(std::floor(position[axis] / kNearestBond), -limit, limit - 1.0));
        return cell;
    }

    static uint64_t Key(const std::array<int64_t, 3>& cell)
    {
        const auto field = [](int64_t v) { return static_cast<uint64_t>(v + kCellLimit); };
        return field(cell[0]) << 42 | field(cell[1]) << 21 | field(cell[2]);
    }

    bool NearAKeptAtom(const std::array<int64_t, 3>& cell, const double position[3],
                       const std::vector<CCenter*>& kept) const
    {
        double other[3];
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const std::array<int64_t, 3> near{cell[0] + dx, cell[1] + dy, cell[2] + dz};
                    const auto found = m_cells.find(Key(near));
                    if (found == m_cells.end())
                        continue;
                    for (const uint32_t index : found->second) {
                        kept[index]->GetPosition(other);
                        if (squaredDistance3d(position, other) < kNearestBond * kNearestBond)
                            return true;
                    }
                }
        return false;
    }

    std::unordered_map<uint64_t, std::vector<uint32_t>> m_cells;
};

// The name and element columns packed into one key: four and two
// characters, and both fields' lengths (a field may be cut short).
uint64_t ElementKey(std::string_view nameField, std::string_view elementField)
{
    uint64_t key = elementField.size() * 8 + nameField.size();
    for (std::size_t i = 0; i < 4; ++i)
        key = key << 8 | static_cast<unsigned char>(i < nameField.size() ? nameField[i] : '\0');
    for (std::size_t i = 0; i < 2; ++i)
        key =
            key << 8 | static_cast<unsigned char>(i < elementField.size() ? elementField[i] : '\0');
    return key;
}

int CPDBReader::ElementOf(const CAtomRecord& record)
{
    if (record.nameField.size() > 4 || record.elementField.size() > 2)
        return PDBAtomElement(std::string(record.nameField), std::string(record.elementField));
    const uint64_t key = ElementKey(record.nameField, record.elementField);
    CElementSlot& slot = m_recentElements[RecentSlotOf(key)];
    if (slot.key == key)
        return slot.element;
    const auto [it, added] = m_elements.try_emplace(key, 0);
    if (added)
        it->second =
            PDBAtomElement(std::string(record.nameField), std::string(record.elementField));
    slot = {key, it->second};
    return it->second;
}

int CPDBReader::KindOf(const CAtomRecord& record)
{
    if (!m_kindKnown || record.chain != m_kindChain || record.sequenceNumber != m_kindNumber ||
        record.residueName != m_kindName) {
        m_kindName.assign(record.residueName);
        m_kind = ClassifyResidue(m_dictionary, record.chain, m_kindName, record.sequenceNumber);
        m_kindChain = record.chain;
        m_kindNumber = record.sequenceNumber;
        m_kindKnown = true;
    }
    return m_kind;
}

void CPDBReader::ReadLine(std::string_view line)
{
    ++m_lineNumber;
    const PDBLineRole role = PDBLineRoleOf(line);
    if (role == PDBLineRole::Model)
        ReadModel(line);
    else if (role != PDBLineRole::Atom || m_models.Current() == m_model)
        ReadLineOfModel(role, line);
}

void CPDBReader::ReadLineOfModel(PDBLineRole role, std::string_view line)
{
    switch (role) {
    case PDBLineRole::Atom:
        ReadAtom(line);
        break;
    case PDBLineRole::ChainBreak:
        m_previousNumber = kNoResidue;
        break;
    case PDBLineRole::FileWide:
        ReadFileWide(line);
        break;
    case PDBLineRole::Model:
    case PDBLineRole::Ignored:
        break;
    }
}

void CPDBReader::ReadFileWide(std::string_view line)
{
    if (StartsWithNoCase(line, "CONECT")) {
        if (m_bonds == PDBBonds::Perceive)
            ReadConect(line);
    } else if (StartsWithNoCase(line, "MODRES"))
        ReadModifiedResidue(line);
    else if (StartsWithNoCase(line, "HELIX "))
        ReadRange(line, 20, 22, 34, 1);
    else if (StartsWithNoCase(line, "SHEET "))
        ReadRange(line, 22, 23, 34, 2);
    else if (StartsWithNoCase(line, "TURN  "))
        ReadRange(line, 20, 21, 32, 3);
    else if (StartsWithNoCase(line, "HET   "))
        ReadHet(line);
    else if (StartsWithNoCase(line, "HETNAM"))
        ReadHetName(line);
}

void CPDBReader::ReadModel(std::string_view line)
{
    m_models.See(line);
    m_modelFound = m_modelFound || m_models.Current() == m_model;
}

// Only the wanted model's atoms are read, so an empty fragment means that
// model gave none.
void CPDBReader::WarnWhenEmpty() const
{
    const bool modelPresent = m_modelFound || (m_models.Records() == 0 && m_model == 1);
    if (!modelPresent || !m_fragment.m_atoms.empty())
        return;
    std::string text;
    FormatString(text, "PDB model %d holds no atoms.", m_model);
    m_messages.Add(kMsgWarning, text, "ReadPDB", m_lineNumber);
}

void CPDBReader::ReadAtom(std::string_view line)
{
    // One record filled anew for each line: clearing a fresh one costs more than its parsing.
    CAtomRecord& record = m_record;
    SplitAtomRecord(line, record);
    if (GetPreferences().m_pdbWaterFilter != 0 && record.residueName == "HOH")
        return;
    if (record.alternate != ' ' && record.alternate != 'A') {
        if (!m_warnedAlternate)
            m_messages.Add(kMsgWarning, "PDB Alternate locations are not supported.", "ReadPDB", 0);
        m_warnedAlternate = true;
        return;
    }
    if (record.cut) {
        // A file cut short ends inside a record; its atom would sit at zeros.
        std::string text;
        FormatString(text,
                     "PDB line %d: the record ends in column %d, before its coordinates end in "
                     "column %d; atom skipped.",
                     static_cast<int>(m_lineNumber), static_cast<int>(line.size()),
                     static_cast<int>(kCoordinatesEnd));
        m_messages.Add(kMsgWarning, text, "ReadPDB", m_lineNumber);
        return;
    }
    if (!record.badCoordinate.empty()) {
        std::string text;
        FormatString(text, "PDB line %d: coordinate \"%s\" is not a finite number; atom skipped.",
                     static_cast<int>(m_lineNumber), ClipField(record.badCoordinate).c_str());
        m_messages.Add(kMsgWarning, text, "ReadPDB", m_lineNumber);
        return;
    }
    if (record.chain == ' ' && record.residueName == "HOH")
        record.chain = '~';
    if (++m_atomsRead == kPDBArenaAtoms)
        m_fragment.m_pArena = m_pArena;
    const int element = ElementOf(record);
    CCenter* pAtom = m_fragment.AddNamedAtom(std::string(record.name), element, 0, 0, record.xyz[0],
                                             record.xyz[1], record.xyz[2]);
    pAtom->m_pdbSerial = record.serial;
    const int kind = KindOf(record);
    if (record.sequenceNumber != m_previousNumber || record.chain != m_previousChain ||
        record.insertionCode != m_previousInsertion)
        StartResidue(record, kind);
    AttachToResidue(pAtom, record.name, kind);
    if (pAtom->NumberOfChildren() == 0)
        KeepResiduePlace(*pAtom, record);
    m_pPreviousAtom = pAtom;
}

// An atom the reader puts in no residue entity keeps the residue its record
// names, for the PDB export; the blank chain of a water comes back blank.
void CPDBReader::KeepResiduePlace(CCenter& atom, const CAtomRecord& record)
{
    CPDBResiduePlace& place = atom.EditExtras().m_pdbResidue;
    const std::size_t length = std::min<std::size_t>(record.residueName.size(), 3);
    std::copy_n(record.residueName.data(), length, place.m_name);
    place.m_name[length] = 0;
    place.m_chain = record.chain == '~' ? ' ' : record.chain;
    place.m_insertionCode = record.insertionCode;
    place.m_number = record.sequenceNumber;
}

void CPDBReader::StartResidue(const CAtomRecord& record, int kind)
{
    const std::string residueName(record.residueName);
    std::string name = residueName + std::to_string(record.sequenceNumber);
    const auto chain = static_cast<int8_t>(CPDBDictionary::ChainNumber(record.chain));
    if (kind == kResidueAminoAcid) {
        auto pPeptide = std::unique_ptr<CPeptide>(new (m_fragment.m_pArena) CPeptide(
            name, chain, record.sequenceNumber, residueName, record.insertionCode));
        m_pPeptide = pPeptide.get();
        m_fragment.m_metas.push_back(std::move(pPeptide));
    } else if (kind == kResidueNucleotide) {
        auto pNucleotide = std::unique_ptr<CNucleotide>(new (m_fragment.m_pArena) CNucleotide(
            name, chain, record.sequenceNumber, residueName, record.insertionCode));
        m_pNucleotide = pNucleotide.get();
        m_fragment.m_metas.push_back(std::move(pNucleotide));
    } else if (kind == kResidueHet) {
        const auto it = m_dictionary.m_hetNames.find(ToUpper(residueName));
        auto pHet = std::unique_ptr<CHet>(new (m_fragment.m_pArena) CHet(
            name, chain, record.sequenceNumber, residueName, record.insertionCode,
            it == m_dictionary.m_hetNames.end() ? std::string() : it->second));
        m_pHet = pHet.get();
        m_fragment.m_metas.push_back(std::move(pHet));
    }
    if (kind == kResidueNone)
        ++m_looseGroup;
    m_previousNumber = record.sequenceNumber;
    m_previousChain = record.chain;
    m_previousInsertion = record.insertionCode;
    m_afterAlpha = false;
    m_afterPhosphorus = false;
}

void CPDBReader::AttachToResidue(CCenter* pAtom, std::string_view atomName, int kind)
{
    if (kind == kResidueAminoAcid && m_pPeptide != nullptr) {
        pAtom->AddChild(m_pPeptide);
        if (atomName == "CA") {
            m_pPeptide->m_alphaCarbon = pAtom;
            m_pPeptide->m_nitrogen = m_pPreviousAtom;
            m_afterAlpha = true;
        } else if (atomName == "O" && m_afterAlpha) {
            m_pPeptide->m_carbonylOxygen = pAtom;
            m_afterAlpha = false;
        } else if (atomName == "C")
            m_pPeptide->m_carbonylCarbon = pAtom;
    } else if (kind == kResidueNucleotide && m_pNucleotide != nullptr) {
        pAtom->AddChild(m_pNucleotide);
        std::string& name = m_normalName;
        CPDBDictionary::NormalizeAtomName(atomName, name);
        if (name == "P") {
            m_pNucleotide->m_phosphorus = pAtom;
            m_afterPhosphorus = true;
        } else if (m_afterPhosphorus && name == "O1P")
            m_pNucleotide->m_phosphateOxygen1 = pAtom;
        else if (m_afterPhosphorus && name == "O2P") {
            m_pNucleotide->m_phosphateOxygen2 = pAtom;
            m_afterPhosphorus = false;
        } else if (name == "O3*")
            m_pNucleotide->m_threePrimeOxygen = pAtom;
        else if (name == "O5*")
            m_pNucleotide->m_fivePrimeOxygen = pAtom;
    } else if (kind == kResidueHet && m_pHet != nullptr)
        pAtom->AddChild(m_pHet);
    else
        m_looseAtoms.emplace_back(pAtom, m_looseGroup);
}

void CPDBReader::ReadConect(std::string_view line)
{
    const int serial = FieldInt(ColumnField(line, 7, 11));
    const int atom = serial >= 1 ? m_dictionary.FindAtomBySerial(serial, m_fragment) : -1;
    if (atom < 0)
        return;
    // The line end counts in the length, as fixed-column readers see it.
    for (int k = 0; k < kMaxConectFields && line.size() + 1 > 11u + 5u * k; ++k) {
        const int partner = m_dictionary.FindAtomBySerial(
            FieldInt(ColumnField(line, 12 + 5 * k, 16 + 5 * k)), m_fragment);
        if (k < kConectBondFields && partner >= 0) {
            CPDBDictionary::BondAtomsByIndex(atom, partner, m_fragment);
            m_conectAtoms.insert(m_fragment.m_atoms[static_cast<std::size_t>(atom)].get());
            m_conectAtoms.insert(m_fragment.m_atoms[static_cast<std::size_t>(partner)].get());
        }
    }
}

void CPDBReader::ReadHet(std::string_view line)
{
    m_kindKnown = false;
    const std::string id = ToUpper(Trimmed(Column(line, 8, 10)));
    std::string text = Column(line, 31, 70);
    TrimRight(text, " \t\r\n");
    if (m_dictionary.m_hetNames.count(id) == 0)
        m_dictionary.m_hetNames[id] = text.empty() ? "Undefined" : text;
}

void CPDBReader::ReadHetName(std::string_view line)
{
    m_kindKnown = false;
    const std::string continuation = Trimmed(Column(line, 9, 10));
    const std::string id = ToUpper(Trimmed(Column(line, 12, 14)));
    std::string text = Column(line, 16, 70);
    TrimRight(text, " \t\r\n");
    auto it = m_dictionary.m_hetNames.find(id);
    if (continuation.empty() || it == m_dictionary.m_hetNames.end())
        m_dictionary.m_hetNames[id] = text;
    else
        it->second += text;
}

void CPDBReader::ReadRange(std::string_view line, std::size_t chain, std::size_t first,
                           std::size_t last, int code)
{
    m_dictionary.m_structureRanges.push_back({FieldInt(ColumnField(line, first, first + 3)),
                                              FieldInt(ColumnField(line, last, last + 3)), code,
                                              ColumnChar(line, chain)});
}

void CPDBReader::ReadModifiedResidue(std::string_view line)
{
    m_kindKnown = false;
    CPDBDictionary::CModifiedResidue record;
    record.residueName = Trimmed(Column(line, 13, 15));
    const std::string chain = Column(line, 17, 17);
    record.chain = chain.empty() ? ' ' : chain[0];
    record.sequenceNumber = FieldInt(ColumnField(line, 19, 22));
    record.standardName = Trimmed(Column(line, 25, 27));
    m_dictionary.m_modifiedResidues.push_back(record);
}

void CPDBReader::Finish()
{
    WarnWhenEmpty();
    if (m_bonds == PDBBonds::Skip)
        return;
    m_dictionary.LoadComponentBonds(m_messages);
    m_dictionary.BondResidues(m_fragment);
    BondUncoveredGroupsByDistance();
    JoinCysteineSulfurs();
    FinishBonds();
    ApplyResidueRanges(m_dictionary.m_structureRanges, m_fragment);
    WarnOfRepeats();
    if (static_cast<int>(m_fragment.m_atoms.size()) < kRingPerceptionLimit) {
        AssignPDBHybrids(m_fragment);
        PerceiveRings();
        m_fragment.RenumberSegments();
        m_fragment.UpdateLinks();
    } else {
        NumberAtomsWithHybridsFramesAndSegments(m_fragment);
    }
    NameRings();
}

// A group that neither a residue bond list nor a CONECT record covers (a
// ligand of a file without HET or CONECT records, a residue the component
// dictionary does not know) is bonded by distance, as coordinate-only
// formats are, inside the group.  A covered group keeps exactly the bonds
// its list or its records give.
void CPDBReader::BondUncoveredGroupsByDistance()
{
    std::vector<CCenter*> group;
    // Whether each residue name has a list, looked up once per name.
    std::unordered_map<std::string, bool> listed;
    for (const auto& pMeta : m_fragment.m_metas) {
        if (!pMeta->IsClass(QV_PEPTIDE) && !pMeta->IsClass(QV_NUCLEOTIDE) &&
            !pMeta->IsClass(QV_HET))
            continue;
        const auto& residue = static_cast<const CResidue&>(*pMeta);
        const auto [it, added] = listed.try_emplace(residue.m_residueName, false);
        if (added)
            it->second = m_dictionary.m_bondTable.Find(residue.m_residueName) != nullptr;
        group.clear();
        for (CEntity* pParent : residue.Parents())
            if (pParent->IsClass(QV_ATOM))
                group.push_back(static_cast<CCenter*>(pParent));
        // A listed residue takes no bonds by distance, but its repeated
        // atoms are told of as any group's.
        if (it->second)
            NoteRepeats(group);
        else
            BondGroupByDistance(group);
    }
    for (std::size_t first = 0; first < m_looseAtoms.size();) {
        std::size_t end = first;
        group.clear();
        while (end < m_looseAtoms.size() && m_looseAtoms[end].second == m_looseAtoms[first].second)
            group.push_back(m_looseAtoms[end++].first);
        BondGroupByDistance(group);
        first = end;
    }
}

std::vector<CCenter*> CPDBReader::NoteRepeats(const std::vector<CCenter*>& group)
{
    std::vector<CCenter*> repeats;
    std::vector<CCenter*> kept = CRepeatFilter().Kept(group, repeats);
    if (!repeats.empty() && m_repeats == 0)
        m_pFirstRepeat = repeats.front();
    m_repeats += static_cast<int>(repeats.size());
    return kept;
}

// Each atom takes bonds by distance only up to its element's usual most,
// the nearest first: a cloud of atoms packed closer than bonds gets a bonded
// network, not every atom bonded to every one near it.
void CPDBReader::BondGroupByDistance(const std::vector<CCenter*>& group)
{
    const std::vector<CCenter*> kept = NoteRepeats(group);
    const bool covered = std::any_of(group.begin(), group.end(), [this](const CCenter* pAtom) {
        return m_conectAtoms.count(pAtom) != 0;
    });
    if (covered)
        return;
    const std::vector<const CCenter*> atoms(kept.begin(), kept.end());
    for (const auto& [i, j] : BoundedBondingPairs(atoms))
        CPDBDictionary::BondAtoms(kept[i], kept[j], CLink::kSingle, m_fragment);
}

// Once for the read, however many repeats: a damaged file may hold thousands.
void CPDBReader::WarnOfRepeats()
{
    if (m_repeats == 0)
        return;
    std::string text;
    FormatString(text,
                 "PDB: repeated atoms, each nearer than %.1f angstrom (closer than any bond) to "
                 "an atom before it, were given no bonds by distance: %d, the first %s, serial %d.",
                 kNearestBond, m_repeats, m_pFirstRepeat->m_name.c_str(),
                 m_pFirstRepeat->m_pdbSerial);
    m_messages.Add(kMsgWarning, text, "ReadPDB", m_lineNumber);
}

void CPDBReader::PerceiveRings()
{
    // Serials that are list positions spare the ring search its address table.
    m_fragment.NumberAtoms();
    bool cut = false;
    m_fragment.PerceiveCycles(9, true, &cut);
    if (cut)
        m_messages.Add(kMsgWarning,
                       "PDB: the bonds are too tangled for the ring search, which stopped at "
                       "its work limit; some rings are not marked.",
                       "ReadPDB", m_lineNumber);
}

// Files often leave out the SSBOND records of their disulfide bridges; two
// cysteine sulfurs at bonding distance are bridged all the same.
void CPDBReader::JoinCysteineSulfurs()
{
    std::vector<CCenter*> sulfurs;
    for (const auto& pMeta : m_fragment.m_metas) {
        if (!pMeta->IsClass(QV_PEPTIDE))
            continue;
        const auto& residue = static_cast<const CResidue&>(*pMeta);
        if (!EqualsNoCase(residue.m_residueName, "CYS"))
            continue;
        for (CEntity* pParent : residue.Parents())
            if (pParent->IsClass(QV_ATOM) && pParent->m_name == "SG" &&
                static_cast<CCenter*>(pParent)->m_element == 16)
                sulfurs.push_back(static_cast<CCenter*>(pParent));
    }
    // By a grid, not every two cysteines: a large protein holds thousands.
    const std::vector<const CCenter*> atoms(sulfurs.begin(), sulfurs.end());
    for (const auto& [i, j] : PairsWithinDistance(atoms, kDisulfideReach))
        if (!sulfurs[i]->IsBondedTo(sulfurs[j]))
            CPDBDictionary::BondAtoms(sulfurs[i], sulfurs[j], CLink::kSingle, m_fragment);
}

// Unspecified orders become single; the bonds are complete, so they get their
// names in the same pass (the ring search names rings only after "Cycle").
void CPDBReader::FinishBonds()
{
    // The names are written into each link's own string, with no string made for each.
    std::array<char, 16 + std::numeric_limits<int>::digits10> name{'B', 'o', 'n', 'd'};
    int number = 0;
    for (auto& pLink : m_fragment.m_links) {
        if (pLink->m_bondType == 7)
            pLink->m_bondType = CLink::kSingle;
        const auto written = std::to_chars(name.data() + 4, name.data() + name.size(), ++number);
        pLink->m_name.assign(name.data(), static_cast<std::size_t>(written.ptr - name.data()));
    }
}

// A model's lists stay as long as its document: the room their growth left
// over beyond an eighth is given back (a model of many holds a good part of
// its memory there otherwise).
template <class TList> void GiveBackUnusedRoom(TList& list)
{
    if (list.capacity() - list.size() > list.size() / 8)
        list.shrink_to_fit();
}

void GiveBackUnusedRoom(CFragment& fragment)
{
    GiveBackUnusedRoom(fragment.m_atoms);
    GiveBackUnusedRoom(fragment.m_links);
    GiveBackUnusedRoom(fragment.m_metas);
}

void CPDBReader::NameRings()
{
    int number = 0;
    for (auto& pMeta : m_fragment.m_metas)
        if (pMeta->IsClass(QV_CYCLE))
            pMeta->m_name = "Cycle" + std::to_string(++number);
}
} // namespace

int PDBAtomElement(const std::string& nameField, const std::string& elementField)
{
    if (!elementField.empty() && elementField.back() != ' ' && elementField.back() != '\0' &&
        elementField.back() != '\n') {
        std::string symbol = elementField[0] == ' ' ? elementField.substr(1) : elementField;
        if (std::isalpha(static_cast<unsigned char>(symbol[0]))) {
            const int element = LookUpElement(symbol);
            if (element > 0)
                return element;
        }
    }
    const std::string field = (nameField + "    ").substr(0, 4);
    const auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    if (isLetter(field[0])) {
        // Four-character names starting in column 13 are hydrogens ("HG11").
        const bool fullHydrogen =
            (field[0] == 'H' || field[0] == 'h') && field.find(' ') == std::string::npos;
        if (!fullHydrogen && isLetter(field[1])) {
            const int element = LookUpElement(field.substr(0, 2));
            if (element > 0)
                return element;
        }
        return LookUpElement(field.substr(0, 1));
    }
    // Column 13 blank or a digit: the symbol is the letter that follows.
    for (std::size_t i = 1; i < field.size(); ++i)
        if (isLetter(field[i]))
            return LookUpElement(field.substr(i, 1));
    return 0;
}

int ClassifyResidue(const CPDBDictionary& dictionary, char chain, const std::string& residueName,
                    int sequenceNumber)
{
    const int kind = KindOfStandardName(residueName);
    if (kind != kResidueNone)
        return kind;
    if (dictionary.m_hetNames.count(ToUpper(residueName)) != 0)
        return kResidueHet;
    for (const auto& record : dictionary.m_modifiedResidues) {
        if (record.chain != chain || record.sequenceNumber != sequenceNumber ||
            !EqualsNoCase(record.residueName, residueName))
            continue;
        const int standard = KindOfStandardName(record.standardName);
        if (standard != kResidueNone)
            return standard;
    }
    return kResidueNone;
}

int PDBModelsToRead(int highest, CMsgStack& messages, int limit)
{
    if (highest <= limit)
        return highest;
    std::string text;
    FormatString(text,
                 "PDB: the file holds %d models; the first %d were read, the most one file "
                 "gives.",
                 highest, limit);
    messages.Add(kMsgWarning, text, "ReadPDB", 0);
    return limit;
}

void AssignPDBHybrids(CFragment& fragment)
{
    for (auto& pAtom : fragment.m_atoms)
        pAtom->SetHybrid(PDBHybridOf(*pAtom));
}

int ReadPDB(CPDBDictionary& dictionary, CStream& stream, int model, CFragment& fragment,
            CMsgStack& messages, PDBBonds bonds)
{
    dictionary.m_hetNames.clear();
    CEntityArena arena;
    const CArenaUse arenaUse(fragment);
    CPDBReader reader(dictionary, model, fragment, messages, &arena, bonds);
    // Lines are read in place: the reader looks at each once.
    CPDBLineReader lines(stream);
    for (std::string_view line; lines.Next(line);)
        reader.ReadLine(line);
    reader.Finish();
    GiveBackUnusedRoom(fragment);
    return reader.HighestModel();
}

int ReadPDB(CPDBDictionary& dictionary, const CPDBLines& lines, int model, CFragment& fragment,
            CMsgStack& messages)
{
    dictionary.m_hetNames.clear();
    const CArenaUse arenaUse(fragment);
    // The models of a large file share the lines' arena, from their first
    // atom on: one block holds the end of a model and the start of the next.
    CEntityArena* pArena = lines.Arena();
    fragment.m_pArena = pArena;
    CPDBReader reader(dictionary, model, fragment, messages, pArena, PDBBonds::Perceive);
    // An atom a line at most.
    fragment.m_atoms.reserve(fragment.m_atoms.size() + lines.LineCountOf(model));
    lines.ForEachLineOf(model, [&reader](const CPDBLines::CLine& line) {
        reader.ReadModelLine(line.text, line.number);
    });
    reader.TakeModels(lines.Models(), lines.Opens(model));
    reader.SetLastLine(lines.LineCount());
    reader.Finish();
    GiveBackUnusedRoom(fragment);
    return reader.HighestModel();
}
