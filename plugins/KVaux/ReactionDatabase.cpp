/*
 * Reads reaction classes from a text file and fits a molecule's arrows to them.
 * ReadReactionDatabase strips comments and passes each line to ReadStatement, which opens a class
 * or adds to the latest one. MatchReaction then tries the classes in file order: PairArrows looks
 * for a one-to-one pairing of arrows, ClassLengths turns the pairing into distance constraints,
 * and PlaceAtLengths moves the atoms to meet them. The molecule is changed only once a pairing is
 * complete, so a failed match leaves it as it was.
 */
#include "ReactionDatabase.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The position in this list is the atomic number, so the order must not change and slot 0 stays a
// filler. The list stops at Xe, 54; a heavier element in a file makes its line malformed.
const char* const kSymbols[] = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al",
    "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co",
    "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb",
    "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe"};

// The atomic number of a symbol, 0 for "*" (any element), -1 when unknown.
int ElementOf(const std::string& symbol)
{
    if (symbol == "*")
        return 0;
    // The comparison is case-sensitive: "Cl" gives 17 and "CL" gives -1. The filler in slot 0 is
    // skipped, as 0 already means any element.
    for (size_t z = 1; z < sizeof(kSymbols) / sizeof(kSymbols[0]); ++z)
        if (symbol == kSymbols[z])
            return static_cast<int>(z);
    return -1;
}

bool ReadEnd(std::istringstream& words, bool head, CArrowEnd& end)
{
    std::string kind;
    if (!(words >> kind))
        return false;
    // Bonds and pairs name two elements, an atom one. A pair is accepted only at the head, since a
    // tail of two atoms is always treated as a bond when matching.
    int count = 2;
    if (kind == "atom") {
        end.m_kind = CArrowEnd::kAtom;
        count = 1;
    } else if (kind == "bond") {
        end.m_kind = CArrowEnd::kBond;
    } else if (kind == "pair" && head) {
        end.m_kind = CArrowEnd::kPair;
    } else {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        std::string symbol;
        // The result is stored before it is tested, so on failure the end may be half filled;
        // ReadStatement then drops the whole arrow.
        if (!(words >> symbol) || (end.m_elements[i] = ElementOf(symbol)) < 0)
            return false;
    }
    return true;
}

bool ReadLength(std::istringstream& words, double& length)
{
    // Zero has to be refused because ClassLengths reads a length that is not above zero as not
    // given.
    return static_cast<bool>(words >> length) && std::isfinite(length) && length > 0.0;
}

bool ReadArrow(std::istringstream& words, CClassArrow& arrow)
{
    std::string arrowSign;
    if (!ReadEnd(words, false, arrow.m_tail) || !(words >> arrowSign) || arrowSign != "->" ||
        !ReadEnd(words, true, arrow.m_head))
        return false;
    std::string key;
    // The two lengths may come in either order. Each is tied to an end with two atoms, which is
    // what lets ClassLengths use both atom indexes without checking them.
    while (words >> key) {
        if (key == "form" && arrow.m_head.m_kind == CArrowEnd::kPair) {
            if (!ReadLength(words, arrow.m_formLength))
                return false;
        } else if (key == "break" && arrow.m_tail.m_kind == CArrowEnd::kBond) {
            if (!ReadLength(words, arrow.m_breakLength))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads one statement into the classes; false when it is malformed.
bool ReadStatement(const std::string& line, std::vector<CReactionClass>& classes)
{
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword))
        return true; // blank
    if (keyword == "reaction") {
        std::string name;
        // Takes the rest of the line, so a name may contain spaces; leading blanks are skipped
        // first.
        std::getline(words >> std::ws, name);
        if (name.empty())
            return false;
        classes.push_back(CReactionClass{name, false, {}});
        return true;
    }
    // The statements below change the latest class, so one that comes before the first "reaction"
    // line is malformed.
    if (classes.empty())
        return false;
    if (keyword == "refine") {
        int flag = 0;
        std::string rest;
        // The last test reads one word too many on purpose: "refine 1 x" is refused.
        if (!(words >> flag) || (flag != 0 && flag != 1) || (words >> rest))
            return false;
        classes.back().m_refine = flag == 1;
        return true;
    }
    if (keyword == "arrow") {
        CClassArrow arrow;
        if (!ReadArrow(words, arrow))
            return false;
        classes.back().m_arrows.push_back(arrow);
        return true;
    }
    return false;
}

bool ElementFits(int wanted, int element)
{
    // A wanted 0 also accepts the -1 of a missing atom, so ArrowFits has to check that the atoms
    // exist before it compares elements.
    return wanted == 0 || wanted == element;
}

bool EndFits(const CArrowEnd& end, CArrowEnd::Kind kind, int elementA, int elementB)
{
    if (end.m_kind != kind)
        return false;
    if (kind == CArrowEnd::kAtom)
        return ElementFits(end.m_elements[0], elementA);
    // The order of the two atoms carries no meaning: a class bond "C H" fits an arrow given as H,
    // C. Both ways are tested as wholes, so one atom cannot serve for both elements.
    return (ElementFits(end.m_elements[0], elementA) && ElementFits(end.m_elements[1], elementB)) ||
           (ElementFits(end.m_elements[0], elementB) && ElementFits(end.m_elements[1], elementA));
}

int ElementAt(const CAuxMolecule& molecule, int atom)
{
    return molecule.HasAtom(atom) ? molecule.m_atoms[static_cast<size_t>(atom)].m_element : -1;
}

bool ArrowFits(const CClassArrow& wanted, const CAuxMolecule& molecule, const CAuxArrow& arrow)
{
    if (!molecule.HasAtom(arrow.m_tail[0]) || !molecule.HasAtom(arrow.m_head[0]))
        return false;
    const CArrowEnd::Kind tailKind =
        arrow.m_tail[1] < 0 ? CArrowEnd::kAtom : CArrowEnd::kBond;
    CArrowEnd::Kind headKind = CArrowEnd::kAtom;
    // The molecule's bond list decides the kind: two head atoms already joined are a bond, two
    // that are not are a pair. Bonds must therefore be set before matching.
    if (arrow.m_head[1] >= 0)
        headKind = molecule.Bonded(arrow.m_head[0], arrow.m_head[1]) ? CArrowEnd::kBond
                                                                     : CArrowEnd::kPair;
    if (tailKind == CArrowEnd::kBond && !molecule.HasAtom(arrow.m_tail[1]))
        return false;
    if (headKind != CArrowEnd::kAtom && !molecule.HasAtom(arrow.m_head[1]))
        return false;
    // For a single atom the second element is -1, which EndFits ignores for that kind.
    return EndFits(wanted.m_tail, tailKind, ElementAt(molecule, arrow.m_tail[0]),
                   ElementAt(molecule, arrow.m_tail[1])) &&
           EndFits(wanted.m_head, headKind, ElementAt(molecule, arrow.m_head[0]),
                   ElementAt(molecule, arrow.m_head[1]));
}

// Pairs the molecule's arrows from `next` on with the class's unused ones.
bool PairArrows(const CReactionClass& reaction, const CAuxMolecule& molecule, size_t next,
                std::vector<int>& partner, std::vector<bool>& used)
{
    if (next == molecule.m_arrows.size())
        return true;
    // A greedy choice is not enough. If the class has atom tails "*" and "O", with heads that fit
    // alike, and the molecule's tails are O and N, the first arrow takes "*" and N finds no place;
    // the search backs up, gives O to "O" and then N to "*".
    for (size_t k = 0; k < reaction.m_arrows.size(); ++k) {
        if (used[k] || !ArrowFits(reaction.m_arrows[k], molecule, molecule.m_arrows[next]))
            continue;
        used[k] = true;
        partner[next] = static_cast<int>(k);
        if (PairArrows(reaction, molecule, next + 1, partner, used))
            return true;
        // Frees the class arrow for the next attempt. The partner entry needs no reset, as a later
        // choice overwrites it.
        used[k] = false;
    }
    return false;
}

CAuxConstraint DistanceConstraint(int a, int b, double length)
{
    CAuxConstraint constraint;
    constraint.m_atoms[0] = a;
    constraint.m_atoms[1] = b;
    // Both values get the same length, as the constraint asks for one exact distance and not a
    // range.
    constraint.m_value = length;
    constraint.m_second = length;
    return constraint;
}

std::vector<CAuxConstraint> ClassLengths(const CReactionClass& reaction,
                                         const CAuxMolecule& molecule,
                                         const std::vector<int>& partner)
{
    std::vector<CAuxConstraint> lengths;
    for (size_t i = 0; i < molecule.m_arrows.size(); ++i) {
        // Valid only after PairArrows has succeeded, when no partner is left at -1.
        const CClassArrow& wanted = reaction.m_arrows[static_cast<size_t>(partner[i])];
        const CAuxArrow& arrow = molecule.m_arrows[i];
        if (wanted.m_formLength > 0.0)
            lengths.push_back(DistanceConstraint(arrow.m_head[0], arrow.m_head[1],
                                                 wanted.m_formLength));
        if (wanted.m_breakLength > 0.0)
            lengths.push_back(DistanceConstraint(arrow.m_tail[0], arrow.m_tail[1],
                                                 wanted.m_breakLength));
    }
    return lengths;
}

// Moves the two atoms of every length apart or together along their axis,
// round after round, until the lengths hold.
void PlaceAtLengths(CAuxMolecule& molecule, const std::vector<CAuxConstraint>& lengths)
{
    constexpr int kRounds = 200;
    // Meeting one length can upset another that shares an atom, hence the repeated rounds. All 200
    // are run without a test for success; lengths that already hold give a step of about zero, and
    // contradictory ones end in a compromise.
    for (int round = 0; round < kRounds; ++round) {
        for (const CAuxConstraint& length : lengths) {
            double* a = molecule.m_atoms[static_cast<size_t>(length.m_atoms[0])].m_position;
            double* b = molecule.m_atoms[static_cast<size_t>(length.m_atoms[1])].m_position;
            double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Atoms on the same spot give no direction to move in, and the division below would
            // fail.
            if (distance < 1e-9)
                continue;
            // Each atom takes half of the error. At distance 1.5 with length 2.0, half is 0.1667,
            // so each moves 0.25 outwards; when the atoms are too far apart the sign turns and
            // they approach.
            const double half = 0.5 * (length.m_value - distance) / distance;
            for (int k = 0; k < 3; ++k) {
                a[k] -= half * d[k];
                b[k] += half * d[k];
            }
        }
    }
}

} // namespace

bool CAuxMolecule::Bonded(int a, int b) const
{
    // Bonds are stored with their atoms in either order, so both are compared; the bond type plays
    // no part.
    for (const CAuxBond& bond : m_bonds)
        if ((bond.m_atomA == a && bond.m_atomB == b) || (bond.m_atomA == b && bond.m_atomB == a))
            return true;
    return false;
}

bool ReadReactionDatabase(const std::string& path, std::vector<CReactionClass>& classes,
                          std::string& error)
{
    classes.clear();
    std::ifstream in(path);
    if (!in) {
        error = "KVaux: cannot read " + path;
        return false;
    }
    std::string line;
    // Counts blank and comment lines too, so the number in the message is the one an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        if (!ReadStatement(line, classes)) {
            // One bad line discards the whole file, so a caller never matches against part of it.
            classes.clear();
            error = "KVaux: " + path + ":" + std::to_string(number) + ": malformed line";
            return false;
        }
    }
    return true;
}

bool MatchReaction(const std::vector<CReactionClass>& classes, CAuxMolecule& molecule)
{
    for (const CReactionClass& reaction : classes) {
        // Equal counts make the pairing one to one, since PairArrows uses a class arrow at most
        // once. The empty test is needed because with no arrows PairArrows succeeds at once, and a
        // class without arrows would match.
        if (reaction.m_arrows.size() != molecule.m_arrows.size() || reaction.m_arrows.empty())
            continue;
        std::vector<int> partner(molecule.m_arrows.size(), -1);
        std::vector<bool> used(reaction.m_arrows.size(), false);
        if (!PairArrows(reaction, molecule, 0, partner, used))
            continue;
        // The first class that fits wins, so a specific class has to stand in the file before a
        // more general one using "*".
        molecule.m_reactionName = reaction.m_name;
        molecule.m_refine = reaction.m_refine;
        molecule.m_reactionConstraints = ClassLengths(reaction, molecule, partner);
        PlaceAtLengths(molecule, molecule.m_reactionConstraints);
        return true;
    }
    return false;
}
