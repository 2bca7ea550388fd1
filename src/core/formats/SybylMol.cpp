/*
 * Builds atoms and bonds from MOL text, and writes a geometry as MOL or MOL2 text. Reading follows
 * the file's order, atoms before bonds, because bond lines name atoms by their position; hybrids
 * are derived once the bonds exist. The writers share m_serial, the zero-based position that
 * becomes the one-based number in atom and bond lines, so numbering must precede formatting. Each
 * collects its whole text in one string and hands it to the stream in a single call. Types and
 * serials stay in the caller's geometry afterwards.
 */
#include "core/formats/SybylMol.h"

#include "core/formats/FinitePoint.h"
#include "core/formats/SybylTypes.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kMolLineSize = 128; // lines of at most 127 characters

bool ReadMolLine(CStream& stream, char (&buffer)[kMolLineSize])
{
    return stream.GetLine(buffer, kMolLineSize);
}

// Reads a "%d %s" count line; false when it is missing or does not scan.
bool ReadCountLine(CStream& stream, int& count)
{
    char line[kMolLineSize];
    char keyword[kMolLineSize];
    // The keyword must be present but is not compared: "12 MOL" gives 12, while a bare "12" scans
    // one field and fails. Text after the keyword is ignored.
    if (!ReadMolLine(stream, line) || std::sscanf(line, "%d %127s", &count, keyword) != 2)
        return false;
    return count >= 0;
}

// One bad line ends the block instead of being skipped, since a gap would shift the position of
// each later atom and bonds would join the wrong ones. The number in the line is scanned but not
// used.
bool ReadMolAtoms(CStream& stream, int count, CGeometry& geometry)
{
    for (int i = 0; i < count; ++i) {
        char line[kMolLineSize];
        int number = 0;
        short code = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        if (!ReadMolLine(stream, line) ||
            std::sscanf(line, "%d %hd %lf %lf %lf", &number, &code, &x, &y, &z) != 5 ||
            !IsFinitePoint(x, y, z))
            return false;
        const int element = SybylTypeElement(code);
        std::string name = geometry.NewEntityName(QV_ATOM, element);
        geometry.AddNamedAtom(std::move(name), element, SybylTypeHybrid(code), 0, x, y, z);
    }
    return true;
}

// The model bond type of a MOL bond code; -1 for "not connected".
int BondTypeFromMolCode(int code)
{
    // Tested before the fallback below, which makes a single bond of any code from 6 up.
    if (code == kSybylBondNotConnected)
        return -1;
    if (code < 0 || code == kSybylBondAmide || code >= 6)
        return CLink::kSingle;
    // The code is passed on untranslated, so the CLink bond types must keep the same numbers as
    // the MOL codes.
    return code;
}

// Adds a bond between 1-based atoms; a number outside the atoms, or the same
// atom twice, adds nothing.
void AddBondByNumbers(CGeometry& geometry, int first, int second, int bondType)
{
    const int count = static_cast<int>(geometry.m_atoms.size());
    if (first < 1 || first > count || second < 1 || second > count || first == second)
        return;
    std::string name = geometry.NewEntityName(QV_BOND, 0);
    geometry.AddNamedLinkByIndex(std::move(name), first - 1, second - 1, bondType);
}

// A line that does not scan is skipped, as no later line depends on a bond's position; only a
// missing line or count line ends the block with false.
bool ReadMolBonds(CStream& stream, CGeometry& geometry)
{
    int count = 0;
    if (!ReadCountLine(stream, count))
        return false;
    for (int i = 0; i < count; ++i) {
        char line[kMolLineSize];
        int number = 0, first = 0, second = 0, code = 0;
        if (!ReadMolLine(stream, line))
            return false;
        if (std::sscanf(line, "%d %d %d %d", &number, &first, &second, &code) != 4)
            continue;
        if (const int type = BondTypeFromMolCode(code); type >= 0)
            AddBondByNumbers(geometry, first, second, type);
    }
    return true;
}

void NumberAtomsByPosition(CGeometry& geometry)
{
    int serial = 0;
    for (const auto& pAtom : geometry.m_atoms)
        pAtom->m_serial = serial++;
}

// A missing end gives 0, which no atom has because numbers start at 1; AddBondByNumbers would drop
// such a bond on reading.
int MolAtomNumber(const CCenter* pAtom)
{
    return pAtom ? pAtom->m_serial + 1 : 0;
}

void AddUnmappedWarning(CMsgStack& messages, int unmappedAtoms, int unmappedBonds)
{
    std::string text;
    FormatString(text,
                 "Molecule contains %d atoms and\n%d bonds which do not map to Sybyl MOL.\n"
                 "Export will map unknown atoms to type\n\"Dummy\" and unknown bonds to type "
                 "\"Unknown\".",
                 unmappedAtoms, unmappedBonds);
    messages.Add(kMsgWarning, text, __FILE__, __LINE__);
}

// The charge the MOL2 choice names; +infinity (none) for any other choice.
double ChosenCharge(const CCenter& atom, int choice)
{
    switch (choice) {
    case 1:
        return atom.Extras().m_espCharge;
    case 2:
        return atom.Extras().m_mullikenCharge;
    case 3:
        return atom.Extras().m_naturalCharge;
    default:
        return std::numeric_limits<double>::infinity();
    }
}

// Only the Mulliken choice has a keyword of its own here; electrostatic and natural charges are
// both written as USER_CHARGES.
const char* ChargeKindText(int choice, bool hasCharges)
{
    if (!hasCharges)
        return "NO_CHARGES\n";
    return choice == 2 ? "MULLIKEN_CHARGES\n" : "USER_CHARGES\n";
}

void AppendMol2Atom(std::string& text, const CCenter& atom, const std::string& name, int choice,
                    bool hasCharges)
{
    const int number = atom.m_serial + 1;
    const std::string symbol = g_colorTable.ElementSymbol(atom.m_element);
    AppendFormat(text, " %4d", number);
    std::string label;
    // Symbol and number share six columns after three blanks: carbon 12 becomes "   C12" and three
    // blanks, the trailing blanks in the format being there for the cut to nine.
    FormatString(label, "   %s%d      ", symbol.c_str(), number);
    text += StringLeft(label, 9);
    AppendFormat(text, "   %13.9f   %13.9f   %13.9f", atom.GetX(), atom.GetY(), atom.GetZ());
    // An atom left without a type holds zero or a negated hybrid here, so its element symbol is
    // written in place of a type name.
    const std::string type = atom.m_sybylType < 1 ? symbol : SybylTypeName(atom.m_sybylType);
    AppendFormat(text, "   %5s", type.c_str());
    AppendFormat(text, "   1  %s", name.c_str());
    if (hasCharges)
        AppendFormat(text, " %11.6f\n", ChosenCharge(atom, choice));
    else
        text += "\n";
}

} // namespace

bool ReadSybylMol(CStream& stream, CGeometry& geometry)
{
    int atomCount = 0;
    // The && chain stops at the first failed block, but the steps below still run, so a partly
    // read geometry is finished too.
    bool complete = ReadCountLine(stream, atomCount) && ReadMolAtoms(stream, atomCount, geometry);
    complete = complete && ReadMolBonds(stream, geometry);
    // Replaces the hybrid taken from the type code with one from the bonds read: three neighbours
    // give 3, seven or more give 50. It must follow ReadMolBonds, and the hydrogen test below
    // relies on it: only a hydrogen with exactly one neighbour has hybrid 1.
    for (const auto& pAtom : geometry.m_atoms)
        pAtom->m_hybrid = HybridFromNeighbourCount(*pAtom);
    for (const auto& pAtom : geometry.m_atoms)
        if (pAtom->m_element == 1 && pAtom->m_hybrid == 1)
            pAtom->m_freeValence = 1;
    geometry.RenumberSegments();
    geometry.UpdateLinks();
    return complete;
}

bool WriteSybylMol(CStream& stream, const std::string& name, CGeometry& geometry,
                   CMsgStack& messages)
{
    int unmappedAtoms = 0;
    int unmappedBonds = 0;
    NumberAtomsByPosition(geometry);
    // The result is the sum of both counts, so untyped bonds alone also raise the warning. Bonds
    // need no replacement, since the typing has already given them the "unknown" code.
    if (AssignSybylTypes(geometry, unmappedAtoms, unmappedBonds) >= 1) {
        AddUnmappedWarning(messages, unmappedAtoms, unmappedBonds);
        for (const auto& pAtom : geometry.m_atoms)
            if (pAtom->m_sybylType < 1)
                pAtom->m_sybylType = kSybylDummy;
    }
    std::string text;
    AppendFormat(text, "%4d MOL %-39s           0\n", static_cast<int>(geometry.m_atoms.size()),
                 name.c_str());
    for (const auto& pAtom : geometry.m_atoms) {
        const int number = pAtom->m_serial + 1;
        AppendFormat(text, " %3d %3d %8.4f %8.4f %8.4f %s%-d \n", number, pAtom->m_sybylType,
                     pAtom->GetX(), pAtom->GetY(), pAtom->GetZ(), SybylMolLabel(pAtom->m_sybylType),
                     number);
    }
    AppendFormat(text, "%4d MOL\n", static_cast<int>(geometry.m_links.size()));
    int bondNumber = 0;
    for (const auto& pLink : geometry.m_links)
        AppendFormat(text, " %3d %3d %3d         %4d\n", ++bondNumber,
                     MolAtomNumber(pLink->AtomA()), MolAtomNumber(pLink->AtomB()),
                     pLink->m_sybylBondType);
    // A closing count line of zero; ReadSybylMol stops after the bonds and does not read it.
    text += "   0 MOL\n";
    return stream.WriteText(std::move(text));
}

bool WriteSybylMol2(CStream& stream, const std::string& name, CGeometry& geometry)
{
    const int choice = GetPreferences().m_mol2Charges;
    // The first atom decides for the whole file, so the chosen kind of charge has to be set on all
    // atoms or on none. The empty test guards front().
    const bool hasCharges =
        !geometry.m_atoms.empty() && !std::isinf(ChosenCharge(*geometry.m_atoms.front(), choice));
    int unmappedAtoms = 0;
    int unmappedBonds = 0;
    // The counts are not reported here, and untyped atoms keep their values below 1, which
    // AppendMol2Atom relies on.
    AssignSybylTypes(geometry, unmappedAtoms, unmappedBonds);
    NumberAtomsByPosition(geometry);

    std::string text = "#\n";
    AppendFormat(text, "#\tFile Created by: %s Export\n", GetPreferences().m_productTitle.c_str());
    text += "#\n\n@<TRIPOS>MOLECULE\n" + name + "\n";
    AppendFormat(text, "%d %d\n", static_cast<int>(geometry.m_atoms.size()),
                 static_cast<int>(geometry.m_links.size()));
    text += "SMALL\n";
    text += ChargeKindText(choice, hasCharges);
    text += "\n\n@<TRIPOS>ATOM\n";
    for (const auto& pAtom : geometry.m_atoms)
        AppendMol2Atom(text, *pAtom, name, choice, hasCharges);
    text += "\n\n@<TRIPOS>BOND\n";
    int bondNumber = 0;
    for (const auto& pLink : geometry.m_links) {
        AppendFormat(text, " %4d", ++bondNumber);
        AppendFormat(text, "   %4d   %4d ", MolAtomNumber(pLink->AtomA()),
                     MolAtomNumber(pLink->AtomB()));
        AppendFormat(text, "   %s\n", SybylBondName(pLink->m_sybylBondType));
    }
    return stream.WriteText(std::move(text));
}
