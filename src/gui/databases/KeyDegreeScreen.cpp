/*
 * Refuses index keys that have too few atoms or bonds of some kind for a query, by counting in the
 * key's text. The constructor walks the query once and turns each heavy atom into a range of
 * neighbour counts, kept in tables that later calls only read. MayHold has ReadKey parse a key,
 * then compares its atoms and carbon bonds with those tables. Doubt on either side lets a key
 * pass: a query the constructor gives up on leaves the screen inactive, and a key that ReadKey
 * refuses is accepted.
 */
#include "gui/databases/KeyDegreeScreen.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr int kCarbon = 6;
constexpr int kHydrogen = 1;
constexpr int kLastProfileType = 7; // BondProfile counts types 0..7
constexpr int kNibbleLimit = 16;    // a profile nibble holds fewer bonds

// Compares character codes directly, so the locale plays no part and a negative char is simply no
// digit.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The result always indexes the count tables: 9 bonds fall in class 7, which stands for seven or
// more, and a negative difference falls in class 0.
int DegreeClass(int bonds)
{
    return std::clamp(bonds, 0, CKeyDegreeScreen::kDegreeClasses - 1);
}

// Atoms bonded to another atom otherwise than by a bond (centroids) make
// walks this does not follow.
bool HasAtomLinks(const CCenter& atom)
{
    const auto isAtom = [](const CEntity* p) { return p->IsClass(QV_ATOM); };
    return std::any_of(atom.Children().begin(), atom.Children().end(), isAtom) ||
           std::any_of(atom.Parents().begin(), atom.Parents().end(), isAtom);
}

// The atoms the match walks in each segment: from its first atom that is no
// free valence, along bonds to atoms of the segment that are none either.
std::vector<const CCenter*> WalkedAtoms(const CFragment& query)
{
    // The list is both the queue of a breadth-first walk and the record of atoms already met. The
    // inner loops go by index because push_back may move the storage. Atoms of a segment that
    // bonds do not connect to its first atom are left out and ask nothing of a key.
    std::vector<const CCenter*> walked;
    for (int segment = 1; segment <= query.m_numberOfSegments; ++segment) {
        const auto first = std::find_if(query.m_atoms.begin(), query.m_atoms.end(),
                                        [segment](const auto& pAtom) {
                                            return pAtom->m_segment == segment &&
                                                   !pAtom->IsFreeValence();
                                        });
        if (first == query.m_atoms.end())
            continue;
        const size_t begin = walked.size();
        walked.push_back(first->get());
        for (size_t i = begin; i < walked.size(); ++i) {
            for (const CEntity* pChild : walked[i]->Children()) {
                if (!pChild->IsClass(QV_BOND))
                    continue;
                const CCenter* pNext = static_cast<const CLink*>(pChild)->OtherAtom(walked[i]);
                if (pNext && pNext->m_segment == segment && !pNext->IsFreeValence() &&
                    std::find(walked.begin() + static_cast<std::ptrdiff_t>(begin), walked.end(),
                              pNext) == walked.end())
                    walked.push_back(pNext);
            }
        }
    }
    return walked;
}

// A ring-closure number at the position ("1", "%12", "%(123)"), or -1.
int ReadClosureNumber(const std::string& key, size_t& position)
{
    // The position must lie inside the key. It moves only when a number is read; on -1 it stays
    // where it was.
    const char c = key[position];
    if (IsDigit(c)) {
        ++position;
        return c - '0';
    }
    if (c != '%')
        return -1;
    if (position + 2 < key.size() && IsDigit(key[position + 1]) && IsDigit(key[position + 2])) {
        position += 3;
        // The position has already moved on by three, so the digits lie just behind it: "%12"
        // gives 10 * 1 + 2 = 12.
        return 10 * (key[position - 2] - '0') + (key[position - 1] - '0');
    }
    if (position + 1 < key.size() && key[position + 1] == '(') {
        size_t end = position + 2;
        int number = 0;
        // The limit stops after a number reaches six digits, long before an int overflows. A
        // seventh digit then stands where the closing parenthesis must be, and the text is
        // refused.
        while (end < key.size() && IsDigit(key[end]) && number < 100000)
            number = 10 * number + (key[end++] - '0');
        if (end == position + 2 || end >= key.size() || key[end] != ')')
            return -1;
        position = end + 1;
        return number;
    }
    return -1;
}

// A ring closure whose number has been met once: the atom it hangs on, as a position in the key's
// atoms, and the bond symbol written before the number, 0 for none.
struct COpenClosure
{
    int m_number = 0;
    int m_atom = 0;
    char m_bond = 0;
};

} // namespace

// The position must lie inside the key. Every path moves it on by at least one character, also
// when the result is 0.
int KeyAtomElement(const std::string& key, size_t& position, bool inBracket)
{
    const char first = key[position];
    // The organic subset, as the table below would read it.
    if (!inBracket) {
        const char next = position + 1 < key.size() ? key[position + 1] : '\0';
        int element = 0;
        switch (first) {
        case 'C':
        case 'c':
            // "Cl" is left at 0 here so that the two-letter lookup below finds chlorine instead of
            // carbon.
            element = first == 'C' && next == 'l' ? 0 : 6;
            break;
        case 'N':
        case 'n':
            element = 7;
            break;
        case 'O':
        case 'o':
            element = 8;
            break;
        case 'S':
        case 's':
            element = 16;
            break;
        default:
            break;
        }
        if (element != 0) {
            ++position;
            return element;
        }
    }
    const bool aromatic = first >= 'a' && first <= 'z';
    if (!IsLetter(first)) {
        ++position;
        return 0;
    }
    // The second letter must be lower case: "[nH]" is read as nitrogen, with the H left to the
    // caller, while "[se]" is looked up as "Se".
    if (position + 1 < key.size() && key[position + 1] >= 'a' && key[position + 1] <= 'z') {
        std::string two{Upper(first), key[position + 1]};
        // Outside brackets only Cl and Br have two letters; "Co" there is C, O.
        const bool allowed = inBracket || two == "Cl" || two == "Br";
        // A pair that is not allowed or not known falls through to the one-letter reading.
        const int element = allowed ? g_colorTable.ElementFromSymbol(two) : -1;
        if (element > 0) {
            position += 2;
            return element;
        }
    }
    if (aromatic && !inBracket && std::string("bcnops").find(first) == std::string::npos) {
        ++position;
        return 0;
    }
    ++position;
    const int element = g_colorTable.ElementFromSymbol(std::string(1, Upper(first)));
    return element > 0 ? element : 0;
}

CKeyDegreeScreen::CKeyDegreeScreen(const CFragment& query)
{
    for (const auto& pAtom : query.m_atoms)
        if (HasAtomLinks(*pAtom))
            return;
    // Returning before this point leaves m_active false, so that MayHold passes every key.
    const std::vector<const CCenter*> walked = WalkedAtoms(query);
    // Per walked atom: its exact neighbour count when it is a carbon of
    // single bonds whose count is fixed, else -1.
    std::vector<int> exactSingleCarbon(walked.size(), -1);
    for (size_t w = 0; w < walked.size(); ++w) {
        const CCenter* pAtom = walked[w];
        // What the match's neighbour count asks of the paired atom.
        int hydrogens = 0;
        int others = 0;
        int profileBonds = 0;
        bool single = true;
        for (const CEntity* pChild : pAtom->Children()) {
            if (!pChild->IsClass(QV_BOND))
                continue;
            const CLink* pLink = static_cast<const CLink*>(pChild);
            const int type = pLink->m_bondType;
            // The profile also counts bonds to free valences and to atoms outside the segment,
            // which the tallies below leave out. The gap between the two is what makes the range
            // of neighbour counts wider than one value.
            if (type >= 0 && type <= kLastProfileType) {
                ++profileBonds;
                single = single && type == CLink::kSingle;
            }
            const CCenter* pOther = pLink->OtherAtom(pAtom);
            if (!pOther || pOther == pAtom || type < 0 || pOther->m_segment != pAtom->m_segment ||
                pOther->IsFreeValence())
                continue;
            ++(pOther->m_element == kHydrogen ? hydrogens : others);
        }
        // Needs already added for earlier atoms do no harm, as m_active is still false.
        if (profileBonds >= kNibbleLimit)
            return;
        // Hydrogens are not atoms of a key's text; other elements are.
        if (pAtom->m_element <= kHydrogen)
            continue;
        const bool singleCarbon = single && pAtom->m_element == kCarbon;
        // A carbon with four single bonds, to one hydrogen, one carbon and two free valences, has
        // others 1 and profileBonds 4: its partner must have from 1 to 4 - 1 = 3 neighbours.
        AddNeed(pAtom->m_element, DegreeClass(others), DegreeClass(profileBonds - hydrogens),
                singleCarbon);
        // The range has shrunk to one count, as for a CH2 between two carbons: 4 bonds less 2
        // hydrogens leave 2, and 2 others are present.
        if (singleCarbon && others == profileBonds - hydrogens)
            exactSingleCarbon[w] = DegreeClass(others);
    }
    // Bonds between two such carbons go to distinct bonds between carbons of
    // those counts, each of which may have only single bonds.
    for (size_t w = 0; w < walked.size(); ++w) {
        if (exactSingleCarbon[w] < 0)
            continue;
        for (const CEntity* pChild : walked[w]->Children()) {
            if (!pChild->IsClass(QV_BOND))
                continue;
            const CCenter* pOther = static_cast<const CLink*>(pChild)->OtherAtom(walked[w]);
            // Searching only behind w counts a bond once, at the end walked first. An end that was
            // not walked, or is null, is not found.
            const auto found = std::find(walked.begin() + static_cast<std::ptrdiff_t>(w) + 1,
                                         walked.end(), pOther);
            if (found == walked.end())
                continue;
            const int other = exactSingleCarbon[static_cast<size_t>(found - walked.begin())];
            // The lower count comes first, as in HoldsCarbonBonds, so that both tables use the
            // same cell for a pair.
            if (other >= 0)
                ++m_carbonBonds[std::min(other, exactSingleCarbon[w])]
                               [std::max(other, exactSingleCarbon[w])];
        }
    }
    // Set last, once the tables are complete. A query without heavy walked atoms has no needs and
    // screens nothing.
    m_active = !m_needs.empty();
}

// The query atom counts against every range of neighbour counts holding its own.
void CKeyDegreeScreen::AddNeed(int element, int lowest, int highest, bool singleCarbon)
{
    const auto found = std::find(m_elements.begin(), m_elements.end(), element);
    const size_t index = static_cast<size_t>(found - m_elements.begin());
    // The two vectors run in parallel and must grow together, as one index serves both.
    if (found == m_elements.end()) {
        m_elements.push_back(element);
        m_needs.emplace_back();
    }
    CNeeds& needs = m_needs[index];
    // A range holds the atom's own when it starts no higher and ends no lower. For 1 to 3, low
    // takes 0 and 1 and high takes 3 to 7, so ten cells count the atom.
    for (int low = 0; low <= lowest; ++low) {
        for (int high = std::max(low, highest); high < kDegreeClasses; ++high) {
            ++needs.m_all[low][high];
            needs.m_single[low][high] += singleCarbon ? 1 : 0;
        }
    }
}

bool CKeyDegreeScreen::MayHold(const std::string& key) const
{
    if (!m_active)
        return true;
    // Reused from key to key so that its vectors keep their capacity; each thread has its own, so
    // concurrent calls do not share it.
    thread_local CKeyText t_text;
    // After a failure the text may be half filled, so it must not be looked at.
    if (!ReadKey(key, t_text))
        return true;
    if (!HoldsCarbonBonds(t_text))
        return false;
    using CCounts = std::array<int, kDegreeClasses>;
    for (size_t e = 0; e < m_elements.size(); ++e) {
        CCounts all{};
        CCounts single{}; // key atoms that may have only single bonds
        for (const CKeyAtom& atom : t_text.m_atoms) {
            if (atom.m_element != m_elements[e])
                continue;
            ++all[DegreeClass(atom.m_bonds)];
            // An atom with a written double or triple bond still counts in all, but cannot serve a
            // carbon of only single bonds.
            if (!atom.m_multipleWritten)
                ++single[DegreeClass(atom.m_bonds)];
        }
        // Every range of neighbour counts: the query atoms that need one
        // within it, beside the key atoms within it.
        const CNeeds& needs = m_needs[e];
        // Totals alone would miss some shortages. If the query needs one atom with 2 neighbours
        // and one with 2 to 3, and the key's atoms have 1 and 2, the range 0 to 3 holds the two
        // needed, but the range 2 to 3 holds one, and the key is refused.
        for (int low = 0; low < kDegreeClasses; ++low) {
            int have = 0;
            int haveSingle = 0;
            for (int high = low; high < kDegreeClasses; ++high) {
                // Widening the range by one class adds just that class, so the sums need no
                // recount.
                have += all[high];
                haveSingle += single[high];
                if (needs.m_all[low][high] > have || needs.m_single[low][high] > haveSingle)
                    return false;
            }
        }
    }
    return true;
}

// The counts of these query carbons are fixed, so pairs are compared cell by cell and not over
// ranges. A query CH3-CH2-CH2-CH3 needs two bonds of counts 1 and 2; the key "CCCO" has one, since
// its last carbon also bonds to oxygen, and is refused.
bool CKeyDegreeScreen::HoldsCarbonBonds(const CKeyText& text) const
{
    CRangeCounts have{};
    for (const auto& [a, b] : text.m_bonds) {
        const CKeyAtom& atomA = text.m_atoms[static_cast<size_t>(a)];
        const CKeyAtom& atomB = text.m_atoms[static_cast<size_t>(b)];
        // Aromatic carbons without a written double bond stay in the count, which can only let
        // more keys pass.
        if (atomA.m_element != kCarbon || atomB.m_element != kCarbon ||
            atomA.m_multipleWritten || atomB.m_multipleWritten)
            continue;
        const int degreeA = DegreeClass(atomA.m_bonds);
        const int degreeB = DegreeClass(atomB.m_bonds);
        ++have[std::min(degreeA, degreeB)][std::max(degreeA, degreeB)];
    }
    for (int low = 0; low < kDegreeClasses; ++low)
        for (int high = low; high < kDegreeClasses; ++high)
            if (m_carbonBonds[low][high] > have[low][high])
                return false;
    return true;
}

// One pass from left to right. previous is the atom the next one bonds to, or -1 at the start of a
// component; bond is a symbol waiting for its second end; branches holds the atoms to return to;
// open holds the ring closures met once.
bool CKeyDegreeScreen::ReadKey(const std::string& key, CKeyText& text)
{
    std::vector<CKeyAtom>& atoms = text.m_atoms;
    atoms.clear();
    text.m_bonds.clear();
    std::vector<int> branches;
    std::vector<COpenClosure> open;
    std::vector<std::pair<int, int>> closed; // ring bonds, to refuse one written twice
    int previous = -1;
    char bond = 0;
    const auto addBond = [&atoms, &text](int a, int b, char symbol) {
        text.m_bonds.emplace_back(a, b);
        ++atoms[static_cast<size_t>(a)].m_bonds;
        ++atoms[static_cast<size_t>(b)].m_bonds;
        // Other symbols, and bonds written without one, leave the atoms able to stand for carbons
        // of only single bonds.
        if (symbol == '=' || symbol == '#') {
            atoms[static_cast<size_t>(a)].m_multipleWritten = true;
            atoms[static_cast<size_t>(b)].m_multipleWritten = true;
        }
    };
    size_t position = 0;
    while (position < key.size()) {
        const char c = key[position];
        // A bond symbol must be followed by an atom or a closure number.
        if ((c == '(' || c == ')' || c == '.') && bond != 0)
            return false;
        if (c == '(' || c == ')') {
            if (c == '(') {
                if (previous < 0)
                    return false;
                branches.push_back(previous);
            } else {
                if (branches.empty())
                    return false;
                // In "C(=O)N" this brings back the first carbon, so that N bonds to it and not to
                // O.
                previous = branches.back();
                branches.pop_back();
            }
            ++position;
        } else if (c == '.') {
            // The next atom starts a new component and gets no bond to the one before.
            previous = -1;
            ++position;
        } else if (c == '-' || c == '=' || c == '#' || c == '/' || c == '\\' || c == ':') {
            bond = c;
            ++position;
        } else if (IsDigit(c) || c == '%') {
            const int number = ReadClosureNumber(key, position);
            if (number < 0 || previous < 0)
                return false;
            const auto found = std::find_if(open.begin(), open.end(), [number](const auto& o) {
                return o.m_number == number;
            });
            // The first use of a number opens a ring and the second closes it: "C1CC1" opens at
            // atom 0 and closes at atom 2, which adds the bond 0-2 and leaves each atom with two
            // bonds.
            if (found == open.end()) {
                open.push_back({number, previous, bond});
            } else {
                // Ordered ends let a repeated ring bond be found whichever end is written first;
                // equal ends would bond an atom to itself.
                const std::pair<int, int> ends = std::minmax(found->m_atom, previous);
                if (ends.first == ends.second ||
                    std::find(closed.begin(), closed.end(), ends) != closed.end())
                    return false;
                closed.push_back(ends);
                // A symbol at the closing number wins over the one at the opening, so "C=1CC1"
                // closes with a double bond.
                addBond(found->m_atom, previous, bond != 0 ? bond : found->m_bond);
                // Erased only after its atom and bond have been used; the number is then free for
                // another ring.
                open.erase(found);
            }
            bond = 0;
        } else {
            // An atom: bracketed (isotope, symbol, then the rest belongs to
            // it) or of the organic subset.
            int element = 0;
            if (c == '[') {
                ++position;
                while (position < key.size() && IsDigit(key[position]))
                    ++position;
                // KeyAtomElement reads the character at the position, so one must be left after
                // the isotope digits.
                if (position >= key.size())
                    return false;
                element = KeyAtomElement(key, position, true);
                // What follows the symbol, such as a hydrogen count or a charge, is passed over:
                // "[13CH3]" gives a carbon, and its hydrogens do not count as bonds.
                const size_t close = key.find(']', position);
                if (close == std::string::npos)
                    return false;
                position = close + 1;
            } else {
                element = KeyAtomElement(key, position, false);
            }
            // Hydrogen atoms, wild atoms and anything unknown: not read here.
            if (element <= kHydrogen)
                return false;
            atoms.push_back({element, 0, false});
            const int atom = static_cast<int>(atoms.size()) - 1;
            if (previous >= 0)
                addBond(previous, atom, bond);
            previous = atom;
            bond = 0;
        }
    }
    // An open ring, an open branch or a bond symbol without a second end means that the counts are
    // incomplete, and too low a count could refuse a key that holds the query.
    return open.empty() && branches.empty() && bond == 0;
}
