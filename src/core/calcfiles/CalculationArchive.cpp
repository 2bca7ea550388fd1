/*
 * Carries the results of a calculation into a geometry, from a line-based archive text and from a
 * keyed property archive. The archive text either updates atoms that already exist, after checking
 * their number and elements, or supplies the atoms of a new structure, which is then named and
 * bonded. Property sections are first stored under keys and only then applied, so values from text
 * and values already in the archive take the same route. Atoms of element 0 have no entry in the
 * files; the code that matches values to atoms therefore skips them and relies on the order of the
 * rest.
 */
#include "core/calcfiles/CalculationArchive.h"

#include "core/calcfiles/CalculationInput.h"
#include "core/formats/FinitePoint.h"
#include "core/model/BondPerception.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/records/PropertyArchive.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"

#include <cctype>
#include <cstdio>

namespace {

// Archive coordinates are divided by this to give angstrom: 1.889726878 Bohr becomes 1.0.
constexpr double kBohrPerAngstrom = 1.889726878;
constexpr double kKcalToHartree = 0.0015936001019904065;
constexpr int kSectionLineSize = 1024;
// ReadArchiveGeom stores an element number outside 0 to this limit as 0.
constexpr int kMaxElement = 103;
constexpr const char* kMessageSource = "ReadArchiveGeom";

// The fields of the archive's fixed-column header line.
struct CArchiveHeader
{
    int m_atomCount = 0;
    int m_number = 0;
    std::string m_option3;
    std::string m_option4;
    std::string m_option5;
    std::string m_option6;
};

bool ReadArchiveLine(CStream& stream, std::string& line)
{
    if (!stream.ReadLine(line))
        return false;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return true;
}

// Columns count from 1: first 29 and width 4 take characters 29 to 32. The line must reach the
// first column, as substr throws when the start lies past the end.
std::string Column(const std::string& line, std::size_t first, std::size_t width)
{
    std::string text = line.substr(first - 1, width);
    Trim(text);
    return text;
}

// Works on its own copy of the line, which is trimmed and then padded so that short headers still
// have all the columns cut below.
CArchiveHeader ParseHeader(std::string line)
{
    constexpr std::size_t kHeaderWidth = 80;
    TrimRight(line);
    if (line.size() < kHeaderWidth)
        line.resize(kHeaderWidth, ' ');
    CArchiveHeader header;
    header.m_atomCount = LeadingInt(Column(line, 1, 4));
    header.m_number = LeadingInt(Column(line, 29, 4));
    header.m_option5 = Column(line, 33, 9);
    header.m_option6 = Column(line, 42, 16);
    header.m_option3 = Column(line, 58, 9);
    header.m_option4 = Column(line, 67, 5);
    return header;
}

void Report(CMsgStack& messages, const char* text)
{
    messages.Add(kMsgFailure, text, kMessageSource, 0);
}

// This count is what the header's atom count and the length of per-atom value lists are compared
// with.
int CountRealAtoms(const CGeometry& geometry)
{
    int count = 0;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element != 0)
            ++count;
    return count;
}

// The four section heads: GEOMET, ENERGY, WAVEFU, HESSIA; -1 for none.
int SectionOf(const std::string& line)
{
    static const char* const kHeads[] = {"GEOMET", "ENERGY", "WAVEFU", "HESSIA"};
    // A cheap test of the first letter, in either case, before the six-letter comparison.
    if (line.empty() || std::string("gewhGEWH").find(line[0]) == std::string::npos)
        return -1;
    const std::string head = ToUpper(line.substr(0, 6));
    for (int i = 0; i < 4; ++i)
        if (head == kHeads[i])
            return i;
    return -1;
}

// Unlike ReadArchiveLine it reads through a fixed buffer, which bounds the text taken in one call.
bool GetSectionLine(CStream& stream, std::string& line)
{
    char buffer[kSectionLineSize];
    if (!stream.GetLine(buffer, kSectionLineSize))
        return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return true;
}

// Reads the whole GEOMETRY block before any atom moves.
bool ReadGeometrySection(CStream& stream, CGeometry& geometry, CMsgStack& messages)
{
    // Collected first and applied in the second loop, so a bad line or a wrong element leaves the
    // old coordinates untouched.
    std::vector<CVector> positions;
    for (const auto& pAtom : geometry.m_atoms) {
        if (pAtom->m_element == 0)
            continue;
        std::string line;
        int element = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        if (!GetSectionLine(stream, line) ||
            std::sscanf(line.c_str(), "%d %lf %lf %lf", &element, &x, &y, &z) != 4 ||
            !IsFinitePoint(x, y, z)) {
            Report(messages, "Truncated GEOMETRY section.");
            return false;
        }
        if (element != pAtom->m_element) {
            Report(messages, "Atomic numbers in Archive don't match Input");
            return false;
        }
        positions.emplace_back(x / kBohrPerAngstrom, y / kBohrPerAngstrom, z / kBohrPerAngstrom);
    }
    // Advances only for atoms of non-zero element, the same test as in the reading loop, so each
    // position returns to the atom it was read for.
    std::size_t next = 0;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element != 0) {
            const CVector& p = positions[next++];
            const double position[3] = {p.x, p.y, p.z};
            pAtom->SetPosition(position);
        }
    return true;
}

void ReadEnergySection(CStream& stream, CGeometry& geometry)
{
    // Cleared before reading, so a section without a following line leaves no old energies behind.
    geometry.m_energies.clear();
    std::string line;
    if (!GetSectionLine(stream, line))
        return;
    // Fortran exponents are rewritten for sscanf: -0.25D+02 becomes -0.25e+02.
    for (char& c : line)
        if (c == 'D' || c == 'd')
            c = 'e';
    double values[2] = {0.0, 0.0};
    // One or two energies are accepted. An empty line gives a negative result, and the loop below
    // then adds nothing.
    const int read = std::sscanf(line.c_str(), "%lf %lf", &values[0], &values[1]);
    for (int i = 0; i < read; ++i)
        geometry.m_energies.push_back(values[i]);
    // For these two theories the values are scaled from kcal/mol to hartree: -100 becomes about
    // -0.159. Others are kept as read.
    const std::string& family = geometry.m_calculations.m_theory;
    if (family == "MECH" || family == "SEMI")
        for (double& energy : geometry.m_energies)
            energy *= kKcalToHartree;
}

// Skips the section word at the start of the line and takes the rest as the choice; a line with
// nothing after the word gives DEFAULT.
std::string ChoiceAfter(const std::string& line, std::size_t skip)
{
    std::string choice = line.size() > skip ? line.substr(skip) : std::string();
    Trim(choice);
    return choice.empty() ? "DEFAULT" : choice;
}

// Reads `count` numbers; false when the tokens end first.
bool ReadNumbers(CToken& tokens, std::size_t count, std::vector<double>& values)
{
    values.clear();
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(tokens.NextDouble());
        if (tokens.AtEnd())
            return false;
    }
    return true;
}

// Stores the values as one row, and only when the full count was read, so a cut-off section leaves
// the key as it was.
void ReadNumberKey(CToken& tokens, CPropertyArchive& archive, const char* key, int count)
{
    std::vector<double> values;
    if (count > 0 && ReadNumbers(tokens, static_cast<std::size_t>(count), values))
        archive.SetValues(key, 1, count, values.data());
}

void ReadVibrations(CToken& tokens, CPropertyArchive& archive, int atoms)
{
    const int modes = tokens.NextInt();
    // A count larger than the text itself cannot be genuine; refusing it keeps a damaged number
    // from driving a huge loop.
    if (modes < 1 || modes > tokens.TextSize())
        return;
    std::vector<double> frequencies;
    std::vector<std::string> labels;
    for (int j = 0; j < modes; ++j) {
        frequencies.push_back(tokens.NextDouble());
        std::string label;
        // The label is the rest of the line, its tokens joined without blanks; Next(false) is used
        // so that the line end shows up as a token and stops the loop.
        for (std::string token = tokens.Next(false); !token.empty() && token != "\n";
             token = tokens.Next(false))
            label += token;
        labels.push_back(label);
        if (tokens.AtEnd())
            return;
    }
    // Stored before the displacements are read, so frequencies and labels survive when those are
    // missing or cut off.
    archive.SetValues("FREQ_VAL", 1, modes, frequencies.data());
    archive.SetStrings("FREQ_LAB", 1, modes, &labels);
    std::vector<double> displacements;
    const std::size_t perMode = 3 * static_cast<std::size_t>(atoms);
    // The same plausibility limit for the displacements: 3 atoms and 3 modes need 27 numbers. It
    // is checked before any of them is read.
    if (perMode * static_cast<std::size_t>(modes) > static_cast<std::size_t>(tokens.TextSize()))
        return;
    if (ReadNumbers(tokens, perMode * static_cast<std::size_t>(modes), displacements))
        archive.SetValues("FREQ_MODES", modes, static_cast<int32_t>(perMode), displacements.data());
}

void ApplyAtomValues(CGeometry& geometry, const CPropertyArchive& archive, const char* key,
                     double CCenterExtras::*pField, int atoms)
{
    int32_t rows = 0;
    int32_t cols = 0;
    const std::vector<double>* pValues = archive.GetValues(key, rows, cols);
    // The shape must be one row with a value for each atom of non-zero element; this also keeps
    // the index below inside the list.
    if (!pValues || rows != 1 || cols != atoms)
        return;
    std::size_t next = 0;
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element != 0)
            pAtom->SetExtra(pField, (*pValues)[next++]);
}

void ApplyModes(CGeometry& geometry, const CPropertyArchive& archive, int atoms)
{
    int32_t rows = 0;
    int32_t modes = 0;
    if (!archive.GetValues("FREQ_VAL", rows, modes) || rows != 1 || modes < 1)
        return;
    int32_t modeRows = 0;
    int32_t modeCols = 0;
    const std::vector<double>* pDisplacements = archive.GetValues("FREQ_MODES", modeRows, modeCols);
    // Asked separately from the values: a key that has dimensions but no numeric values, or the
    // wrong shape, rejects the modes altogether, while an absent key still allows a list of
    // frequencies alone.
    const bool hasModes = archive.GetDimensions("FREQ_MODES", modeRows, modeCols);
    if (hasModes && (!pDisplacements || modeRows != modes || modeCols != 3 * atoms))
        return;
    CModeList& list = geometry.m_modes;
    // Takes index 0, so that mode j of the archive, counted from 1, is also entry j of the list.
    list.Add("Equilibrium", std::string());
    for (int j = 1; j <= modes; ++j) {
        std::string name;
        FormatString(name, "%.2f", *archive.GetValue("FREQ_VAL", 1, j));
        const std::string* pLabel = archive.GetString("FREQ_LAB", 1, j);
        list.Add(name, pLabel ? *pLabel : std::string());
    }
    if (hasModes) {
        // Entry 0 holds the atom positions themselves, the later entries displacement vectors, all
        // with one vector per atom in atom order.
        std::vector<CVector> equilibrium;
        for (const auto& pAtom : geometry.m_atoms)
            equilibrium.emplace_back(pAtom->GetX(), pAtom->GetY(), pAtom->GetZ());
        list.SetDisplacements(0, equilibrium);
        for (int j = 1; j <= modes; ++j) {
            // Rows lie one after another: with 3 atoms a row has 9 values, so mode 2 starts at
            // index 9.
            const double* pRow =
                pDisplacements->data() + static_cast<std::size_t>(j - 1) * modeCols;
            std::vector<CVector> vectors;
            for (const auto& pAtom : geometry.m_atoms) {
                // Atoms without an archive entry get a zero vector and do not advance the row
                // pointer, which keeps the following atoms in step.
                if (pAtom->m_element == 0) {
                    vectors.emplace_back(0.0, 0.0, 0.0);
                } else {
                    vectors.emplace_back(pRow[0], pRow[1], pRow[2]);
                    pRow += 3;
                }
            }
            list.SetDisplacements(j, vectors);
        }
    }
    for (int j = 1; j <= modes; ++j) {
        const double* pIntensity = archive.GetValue("IR_INTENS", 1, j);
        // Intensities are taken up to the first missing one; later modes get none from here.
        if (!pIntensity)
            break;
        list.SetIntensity(j, *pIntensity);
    }
}

} // namespace

bool ReadArchive(CGeometry& geometry, CStream& stream, CMsgStack& messages)
{
    // The first two lines are read but not used; the third is the header. Only a text without a
    // first line counts as empty and succeeds.
    std::string line;
    if (!ReadArchiveLine(stream, line))
        return true;
    if (!ReadArchiveLine(stream, line)) {
        Report(messages, "Truncated Archive 1.");
        return false;
    }
    if (!ReadArchiveLine(stream, line)) {
        Report(messages, "Truncated Archive 2.");
        return false;
    }
    const CArchiveHeader header = ParseHeader(line);
    CCalculations& calculations = geometry.m_calculations;
    calculations.m_headerNumber = header.m_number;
    calculations.m_options[2] = header.m_option3;
    calculations.m_options[3] = header.m_option4;
    calculations.m_options[4] = header.m_option5;
    calculations.m_options[5] = header.m_option6;
    // With no atoms announced the header options are all that is taken, and no section is read.
    if (header.m_atomCount == 0)
        return true;
    // The options above are already set at this point, so a false result does not mean the
    // geometry is unchanged.
    if (CountRealAtoms(geometry) != header.m_atomCount) {
        Report(messages, "Number of atoms in Input not equal to number of atoms in Archive.");
        return false;
    }
    bool seen[4] = {false, false, false, false};
    // Sections may come in any order. Lines that are no section head are passed over, and reading
    // stops once all four have been seen.
    while (!(seen[0] && seen[1] && seen[2] && seen[3]) && GetSectionLine(stream, line)) {
        const int section = SectionOf(line);
        if (section < 0)
            continue;
        seen[section] = true;
        if (section == 0 && !ReadGeometrySection(stream, geometry, messages))
            return false;
        if (section == 1)
            ReadEnergySection(stream, geometry);
        // The wave-function and Hessian choices stand on the head line itself, whereas geometry
        // and energies follow on the next lines.
        if (section == 2)
            calculations.m_options[0] = ChoiceAfter(line, 8);
        if (section == 3)
            calculations.m_options[1] = ChoiceAfter(line, 7);
    }
    // Done after the loop, because a GEOMETRY section may have moved the atoms the bonds join.
    geometry.UpdateLinks();
    geometry.m_saveHydrogenBonds = false;
    return true;
}

bool ReloadArchive(CGeometry& geometry, CFileHandle* pHandle, CMsgStack& messages)
{
    // Cleared before the stream is opened, so options from an earlier run do not remain when there
    // is no archive.
    geometry.m_calculations.ClearOptions();
    CStream stream;
    if (!stream.Open("Archive", "r", pHandle))
        return true;
    return ReadArchive(geometry, stream, messages);
}

void ReadArchiveGeom(CGeometry& geometry, CStream& stream)
{
    std::string line;
    // Leaves the third line, the header, in the variable; a shorter text adds nothing.
    for (int i = 0; i < 3; ++i)
        if (!ReadArchiveLine(stream, line))
            return;
    const int count = ParseHeader(line).m_atomCount;
    // True while the line variable holds a line that has not yet been examined as a possible
    // section head.
    bool pending = ReadArchiveLine(stream, line);
    while (pending) {
        if (ToUpper(line).compare(0, 8, "GEOMETRY") != 0) {
            pending = ReadArchiveLine(stream, line);
            continue;
        }
        pending = false;
        // The header count limits each GEOMETRY block, and atoms of several blocks add up. A line
        // that does not parse ends the block early and stays pending, so it is itself tested as a
        // head on the next round.
        for (int i = 0; i < count && ReadArchiveLine(stream, line); ++i) {
            pending = true;
            int element = 0;
            double x = 0.0, y = 0.0, z = 0.0;
            if (std::sscanf(line.c_str(), "%d %lf %lf %lf", &element, &x, &y, &z) != 4 ||
                !IsFinitePoint(x, y, z))
                break;
            pending = false;
            if (element < 0 || element > kMaxElement)
                element = 0;
            geometry.AddNamedAtom(std::string(), element, 0, 0, x / kBohrPerAngstrom,
                                  y / kBohrPerAngstrom, z / kBohrPerAngstrom);
        }
        if (!pending)
            pending = ReadArchiveLine(stream, line);
    }
    NameAtomsByElement(geometry);
    // The new bonds wait here until AdoptEntities puts them into the geometry; they must be there
    // before NameBondsByIndex can number them.
    CreatedEntities created;
    ConnectAtomsByDistance(geometry, created);
    geometry.AdoptEntities(created, false);
    NameBondsByIndex(geometry);
    constexpr int kCrowdedOrder = 5;
    for (const auto& pAtom : geometry.m_atoms) {
        const double order = pAtom->BondOrderSum();
        // The hybrid code is the whole part of the bond order sum: four single bonds give 4, and a
        // sum of 5 or more gives 0. This needs the bonds made above.
        const int hybrid = static_cast<int>(order);
        pAtom->m_hybrid = hybrid >= kCrowdedOrder ? 0 : hybrid;
        if (pAtom->m_element == 1 && order == 1.0)
            pAtom->m_freeValence = 1;
    }
    geometry.RenumberSegments();
}

void ReadPropertyArchiveSections(CGeometry& geometry, CStream& stream, CPropertyArchive& archive)
{
    const int atoms = CountRealAtoms(geometry);
    CToken tokens;
    tokens.ReadStream(stream);
    while (!tokens.AtEnd()) {
        const std::string token = tokens.Current();
        if (token == "PROP") {
            // Skips the step at the end of the loop, so ParseTextRecord has to move past the
            // record itself.
            archive.ParseTextRecord(tokens);
            continue;
        }
        // The section words are translated to the keys that ApplyPropertyArchive looks up.
        // Per-atom sections must hold as many numbers as there are atoms of non-zero element.
        if (token == "DIPOLE")
            ReadNumberKey(tokens, archive, "DIPOLE_VEC", 3);
        else if (token == "CHELP")
            ReadNumberKey(tokens, archive, "ESPCHARGES", atoms);
        else if (token == "MULLIKEN")
            ReadNumberKey(tokens, archive, "MULCHARGES", atoms);
        else if (token == "NPA")
            ReadNumberKey(tokens, archive, "NATCHARGES", atoms);
        else if (token == "VIBFREQ")
            ReadVibrations(tokens, archive, atoms);
        tokens.Next(true);
    }
    ApplyPropertyArchive(geometry, archive);
}

void ApplyPropertyArchive(CGeometry& geometry, const CPropertyArchive& archive)
{
    const int atoms = CountRealAtoms(geometry);
    if (!geometry.m_atoms.empty()) {
        ApplyAtomValues(geometry, archive, "ESPCHARGES", &CCenterExtras::m_espCharge, atoms);
        ApplyAtomValues(geometry, archive, "MULCHARGES", &CCenterExtras::m_mullikenCharge, atoms);
        ApplyAtomValues(geometry, archive, "NATCHARGES", &CCenterExtras::m_naturalCharge, atoms);
        ApplyAtomValues(geometry, archive, "NMR_SHIFTS", &CCenterExtras::m_nmrShift, atoms);
    }
    // The old mode list goes even when the archive has no frequencies; charges and shifts, in
    // contrast, stay as they are when their key is absent or misshapen.
    geometry.m_modes.Clear();
    ApplyModes(geometry, archive, atoms);
}
