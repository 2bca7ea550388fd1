// The formula functions that measure the structure of the row's molecule
// and read what is attached to its atoms and surfaces: distances, angles and
// dihedrals between labelled entities, bond and constraint lengths, plane
// areas, constraint targets, atomic charges, shifts and mass numbers, the
// weight, CPK measures of the molecule and of chosen elements, and the
// measures of a named surface.  None changes the structure; the CPK and
// surface computations keep their results for the next call.
#include "core/formula/FormulaEvaluator.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Link.h"
#include "core/model/Plane.h"
#include "core/molecule/Molecule.h"

#include <array>
#include <limits>
#include <string>

namespace {

// What the measurement routines answer.
constexpr int kMeasured = 1;
// MeasuredCode turns this answer into P_DOMAIN.
constexpr int kUnsupportedKinds = -1;
// Each caller treats this one differently: Distance answers P_UNDEFINED and Constraint P_DOMAIN,
// while Angle and Dihedral pass it through MeasuredCode as P_OK.
constexpr int kUndefined = 0;

// The upper bound for an element given as an integer. It is smaller than the last index of the
// symbol table, 105, so the bound must not be taken from the table size.
constexpr int kLastListedElement = 103;

// Element symbols by atomic number ("*" is 0); the two symbols after
// lawrencium are accepted in lists, though no integer reaches them.
constexpr std::array<const char*, 106> kElementSymbols = {
    "*",  "H",  "HE", "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NE", "NA", "MG", "AL", "SI", "P",
    "S",  "CL", "AR", "K",  "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA",
    "GE", "AS", "SE", "BR", "KR", "RB", "SR", "Y",  "ZR", "NB", "MO", "TC", "RU", "RH", "PD", "AG",
    "CD", "IN", "SN", "SB", "TE", "I",  "XE", "CS", "BA", "LA", "CE", "PR", "ND", "PM", "SM", "EU",
    "GD", "TB", "DY", "HO", "ER", "TM", "YB", "LU", "HF", "TA", "W",  "RE", "OS", "IR", "PT", "AU",
    "HG", "TL", "PB", "BI", "PO", "AT", "RN", "FR", "RA", "AC", "TH", "PA", "U",  "NP", "PU", "AM",
    "CM", "BK", "CF", "ES", "FM", "MD", "NO", "LR", "RF", "HA"};

// Compares against fixed ranges, so the result does not depend on the locale, and a negative char
// is simply no letter.
bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The atomic number of a symbol of one or two letters in any case; -1 for none.
int ElementOfSymbol(const std::string& symbol)
{
    if (symbol.empty() || symbol.size() > 2)
        return -1;
    // The table is in capitals, so the copy is raised to capitals before the search: "cl", "Cl"
    // and "CL" all find index 17.
    std::string upper = symbol;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (size_t element = 0; element < kElementSymbols.size(); ++element)
        if (upper == kElementSymbols[element])
            return static_cast<int>(element);
    return -1;
}

// Length tests these bits with a mask, so one of them is enough, whereas it compares the bond
// class for equality.
constexpr uint64_t kDistanceConstraints =
    QV_DISTANCE_CONSTRAINT | QV_DYNAMIC_DISTANCE | QV_NOE | kKeywordConstraint2;

int MeasuredCode(int status)
{
    return status == kUnsupportedKinds ? P_DOMAIN : P_OK;
}

} // namespace

// One entry of an element list, filled by ReadElementItem and handed by SumElements to the area or
// volume callback.
struct CFormulaEvaluator::CElementItem
{
    int element = 0;
    bool withHydrogens = false;
};

// ---- argument readers ----

int CFormulaEvaluator::ReadName(std::string& name)
{
    // The end of the formula is caught before ParseName runs, so a formula that stops where a name
    // is due answers P_TRUNC.
    return *m_pCursor == '\0' ? P_TRUNC : ParseName(name);
}

// Reads a label and looks it up in the row's molecule. With P_ID the pointer has been set to null,
// so callers test the code before they use it.
int CFormulaEvaluator::ReadEntity(const CEntity*& pEntity)
{
    std::string label;
    const int code = ReadName(label);
    if (code != P_OK)
        return code;
    pEntity = m_pMolecule->FindEntity(label);
    return pEntity != nullptr ? P_OK : P_ID;
}

// Reads one to `most` labels in parentheses, separated by commas. Slots without a label are left
// untouched, so callers pass an array of nulls and a null then marks a missing label: with `most`
// 3, "(a)" fills only the first slot. `most` may not exceed 4, the size of the callers' arrays.
int CFormulaEvaluator::ReadEntities(size_t most, const CEntity* entities[4])
{
    int code = Expect('(');
    for (size_t i = 0; code == P_OK && i < most; ++i) {
        // Anything but a comma ends the list without an error here; the Expect(')') after the loop
        // judges that character.
        if (i > 0 && *m_pCursor != ',')
            break;
        if (i > 0)
            ++m_pCursor;
        code = ReadEntity(entities[i]);
    }
    return code != P_OK ? code : Expect(')');
}

// Reads a parenthesized label and answers its class word and index. Unlike ReadEntity it does not
// answer P_ID for a label that is not found: the code is P_OK whatever FindLabel returns, so
// callers must check the class word before they use the index.
int CFormulaEvaluator::ReadLabel(uint64_t& classWord, int& index)
{
    std::string label;
    int code = Expect('(');
    if (code == P_OK)
        code = ReadName(label);
    if (code == P_OK)
        code = Expect(')');
    if (code != P_OK)
        return code;
    index = -1;
    classWord = m_pMolecule->FindLabel(label, &index);
    return P_OK;
}

int CFormulaEvaluator::ReadAtom(const CCenter*& pAtom)
{
    const CEntity* pEntity = nullptr;
    int code = Expect('(');
    if (code == P_OK)
        code = ReadEntity(pEntity);
    if (code == P_OK)
        code = Expect(')');
    if (code != P_OK)
        return code;
    // The static_cast below checks nothing at run time, so the class has to be tested first.
    if (!pEntity->IsClass(QV_ATOM))
        return P_DOMAIN;
    pAtom = static_cast<const CCenter*>(pEntity);
    return P_OK;
}

// ---- measurements ----

int CFormulaEvaluator::Distance(CValue& value)
{
    // Exactly two labels.
    const CEntity* entities[4] = {};
    // The labels are read one by one because ReadEntities would also accept a single label.
    int code = Expect('(');
    if (code == P_OK)
        code = ReadEntity(entities[0]);
    if (code == P_OK)
        code = Expect(',');
    if (code == P_OK)
        code = ReadEntity(entities[1]);
    if (code == P_OK)
        code = Expect(')');
    if (code != P_OK)
        return code;
    double distance = 0.0;
    const int status = m_pMolecule->DistanceBetween(entities[0], entities[1], &distance);
    // Set before the status is examined, so the value holds a number even when the code is an
    // error.
    value.SetNumber(distance);
    if (status == kUndefined)
        return P_UNDEFINED;
    return MeasuredCode(status);
}

int CFormulaEvaluator::Angle(CValue& value)
{
    // One label alone may name an angle constraint, which is measured.
    const CEntity* entities[4] = {};
    const int code = ReadEntities(3, entities);
    if (code != P_OK)
        return code;
    double angle = 0.0;
    // Labels that were not given arrive here as null pointers.
    const int status = m_pMolecule->AngleBetween(entities[0], entities[1], entities[2], &angle);
    value.SetNumber(angle);
    return MeasuredCode(status);
}

// Accepts one to four labels, as ReadEntities does; DihedralBetween receives null for those left
// out.
int CFormulaEvaluator::Dihedral(CValue& value)
{
    const CEntity* entities[4] = {};
    const int code = ReadEntities(4, entities);
    if (code != P_OK)
        return code;
    double dihedral = 0.0;
    const int status =
        m_pMolecule->DihedralBetween(entities[0], entities[1], entities[2], entities[3], &dihedral);
    value.SetNumber(dihedral);
    return MeasuredCode(status);
}

// A bond answers its stored length and a distance constraint the one GetLength works out. A label
// of another class, or a constraint whose GetLength fails, answers P_ID.
int CFormulaEvaluator::Length(CValue& value)
{
    uint64_t classWord = 0;
    int index = -1;
    const int code = ReadLabel(classWord, index);
    if (code != P_OK)
        return code;
    const CGeometry& geometry = m_pMolecule->m_geometry;
    // The cast comes before the class is known, so `at` may be used only inside a branch that has
    // matched the class, which also tells which list it indexes.
    const auto at = static_cast<size_t>(index);
    if (classWord == QV_BOND)
        return value.SetNumber(geometry.m_links[at]->m_length);
    if ((classWord & kDistanceConstraints) != 0) {
        double length = 0.0;
        if (geometry.m_constraints[at]->GetLength(&length))
            return value.SetNumber(length);
    }
    return P_ID;
}

int CFormulaEvaluator::Area(CValue& value)
{
    uint64_t classWord = 0;
    int index = -1;
    const int code = ReadLabel(classWord, index);
    if (code != P_OK)
        return code;
    // The index counts within the list of its own class, so it may be applied to m_planes only
    // after this test.
    if (classWord != QV_PLANE)
        return P_ID;
    return value.SetNumber(m_pMolecule->m_geometry.m_planes[static_cast<size_t>(index)]->GetArea());
}

int CFormulaEvaluator::Constraint(CValue& value)
{
    const CEntity* pEntity = nullptr;
    int code = Expect('(');
    if (code == P_OK)
        code = ReadEntity(pEntity);
    if (code == P_OK)
        code = Expect(')');
    if (code != P_OK)
        return code;
    double target = 0.0;
    // An entity of whatever class gets this far; GetConstraintValue decides whether it has a
    // target, and an answer other than kMeasured becomes P_DOMAIN.
    const int status = m_pMolecule->GetConstraintValue(*pEntity, &target);
    value.SetNumber(target);
    return status == kMeasured ? P_OK : P_DOMAIN;
}

// ---- atom values ----

int CFormulaEvaluator::AtomCharge(double (CMolecule::*charge)(int) const, CValue& value)
{
    // Shared by the three charge functions, which differ only in the member function they pass.
    uint64_t classWord = 0;
    int index = -1;
    const int code = ReadLabel(classWord, index);
    if (code != P_OK)
        return code;
    if (classWord != QV_ATOM)
        return P_ID;
    const double number = (m_pMolecule->*charge)(index);
    // Infinity until a calculation sets it; a NaN is shown as it is.
    if (number > std::numeric_limits<double>::max())
        return P_PENDING;
    return value.SetNumber(number);
}

int CFormulaEvaluator::Electrostatic(CValue& value)
{
    return AtomCharge(&CMolecule::GetElectrostaticCharge, value);
}

int CFormulaEvaluator::Mulliken(CValue& value)
{
    return AtomCharge(&CMolecule::GetMullikenCharge, value);
}

int CFormulaEvaluator::Natural(CValue& value)
{
    return AtomCharge(&CMolecule::GetNaturalCharge, value);
}

// A label of something other than an atom answers P_DOMAIN here, through ReadAtom, where the
// charge functions answer P_ID.
int CFormulaEvaluator::ChemShift(CValue& value)
{
    const CCenter* pAtom = nullptr;
    const int code = ReadAtom(pAtom);
    if (code != P_OK)
        return code;
    // Only positive infinity exceeds the largest double, so this is the same "not yet set" test as
    // in AtomCharge.
    if (pAtom->Extras().m_nmrShift > std::numeric_limits<double>::max())
        return P_PENDING;
    return value.SetNumber(pAtom->Extras().m_nmrShift);
}

int CFormulaEvaluator::Isotope(CValue& value)
{
    const CCenter* pAtom = nullptr;
    const int code = ReadAtom(pAtom);
    return code != P_OK ? code : value.SetNumber(pAtom->m_massNumber);
}

// ---- whole molecule ----

int CFormulaEvaluator::Weight(CValue& value)
{
    return value.SetNumber(m_pMolecule->GetMolecularWeight());
}

int CFormulaEvaluator::CpkVolume(CValue& value)
{
    double volume = 0.0;
    double area = 0.0;
    // One call yields both measures; CpkArea makes the same call and keeps the other one.
    const int code = m_pMolecule->m_geometry.ComputeCPKVolumeArea(&volume, &area);
    return code != P_OK ? code : value.SetNumber(volume);
}

int CFormulaEvaluator::CpkArea(CValue& value)
{
    double volume = 0.0;
    double area = 0.0;
    const int code = m_pMolecule->m_geometry.ComputeCPKVolumeArea(&volume, &area);
    return code != P_OK ? code : value.SetNumber(area);
}

// Reads one list item: an atomic number from 1 to 103 or a symbol, then an optional ':' that sets
// withHydrogens. "6", "C" and "c" all give element 6, and "C:" gives the same element with the
// flag set. The cursor is left on the character after the item, which SumElements examines.
int CFormulaEvaluator::ReadElementItem(CElementItem& item)
{
    const char first = *m_pCursor;
    if (first == '\0')
        return P_TRUNC;
    // A leading '+' counts as the start of a number, but a '-' falls through to P_SYNTAX.
    if (first == '+' || (first >= '0' && first <= '9')) {
        long number = 0;
        const int code = ParseInteger(number);
        if (code != P_OK)
            return code;
        if (number < 1 || number > kLastListedElement)
            return P_DOMAIN;
        item.element = static_cast<int>(number);
    } else if (IsAsciiLetter(first) || first == '"') {
        std::string symbol;
        const int code = ParseName(symbol);
        if (code != P_OK)
            return code;
        item.element = ElementOfSymbol(symbol);
        // Index 0, the "*" entry, passes this test; only the -1 for an unknown symbol is refused.
        if (item.element < 0)
            return P_ELEMENT;
    } else {
        return P_SYNTAX;
    }
    item.withHydrogens = *m_pCursor == ':';
    // The cursor moves past the ':' only when there is one, since && skips the increment
    // otherwise. An item needs a ',' or ')' after it, so the end of the text here is P_TRUNC.
    if (item.withHydrogens && *++m_pCursor == '\0')
        return P_TRUNC;
    return P_OK;
}

// Walks a parenthesized list, has `add` measure each item and sums the parts. An element listed
// twice counts twice, and an empty list "()" fails in ReadElementItem with P_SYNTAX. The first
// code other than P_OK ends the walk and is returned.
int CFormulaEvaluator::SumElements(const std::function<int(const CElementItem&, double&)>& add,
                                   CValue& value)
{
    value.SetNumber(0.0);
    if (*m_pCursor != '(')
        return P_SYNTAX;
    ++m_pCursor;
    double sum = 0.0;
    for (;;) {
        CElementItem item;
        int code = ReadElementItem(item);
        if (code != P_OK)
            return code;
        double part = 0.0;
        code = add(item, part);
        if (code != P_OK)
            return code;
        sum += part;
        // Updated after every item, so when a later item fails the value still holds the sum of
        // those before it: parts 10 and 5 followed by a failing third leave 15 beside the error
        // code.
        value.SetNumber(sum);
        const char next = *m_pCursor;
        if (next == ')') {
            ++m_pCursor;
            return P_OK;
        }
        if (next != ',')
            return next == '\0' ? P_TRUNC : P_SYNTAX;
        ++m_pCursor;
    }
}

int CFormulaEvaluator::PArea(CValue& value)
{
    // GetElementArea answers a result code, which is passed on as it is.
    return SumElements(
        [this](const CElementItem& item, double& area) {
            return m_pMolecule->GetElementArea(item.element, &area, item.withHydrogens);
        },
        value);
}

int CFormulaEvaluator::PVolume(CValue& value)
{
    return SumElements(
        [this](const CElementItem& item, double& volume) {
            // GetElementVolume tells only success or failure, so a failure is turned into
            // P_PENDING here.
            return m_pMolecule->GetElementVolume(item.element, &volume, item.withHydrogens)
                       ? P_OK
                       : P_PENDING;
        },
        value);
}

// ---- surfaces ----

int CFormulaEvaluator::SurfaceAreaVolume(bool volume, CValue& value)
{
    std::string name;
    int code = ParseParenName(name);
    if (code != P_OK)
        return code;
    double area = 0.0;
    double enclosed = 0.0;
    bool truncated = false;
    // No graphic of the name answers 5, which is P_ID.
    code = m_pMolecule->m_graphics.GetAreaVolume(name, &area, &enclosed, &truncated);
    if (code != P_OK)
        return code;
    // When the surface is truncated neither number is stored; the caller gets only the code.
    return truncated ? P_TRUNCATED : value.SetNumber(volume ? enclosed : area);
}

int CFormulaEvaluator::SArea(CValue& value)
{
    return SurfaceAreaVolume(false, value);
}

int CFormulaEvaluator::SVolume(CValue& value)
{
    return SurfaceAreaVolume(true, value);
}

int CFormulaEvaluator::BArea(CValue& value)
{
    std::string name;
    int code = ParseParenName(name);
    if (code != P_OK)
        return code;
    double area = 0.0;
    code = m_pMolecule->m_graphics.GetPolarArea(name, &area);
    return code != P_OK ? code : value.SetNumber(area);
}

int CFormulaEvaluator::EArea(CValue& value)
{
    std::string name;
    int code = ParseParenName(name);
    if (code != P_OK)
        return code;
    double area = 0.0;
    code = m_pMolecule->m_graphics.GetAccessibleArea(name, &area);
    return code != P_OK ? code : value.SetNumber(area);
}

// Both limits come from one call as floats; `maximum` picks the one that is widened to double.
int CFormulaEvaluator::SurfaceLimit(bool maximum, CValue& value)
{
    std::string name;
    int code = ParseParenName(name);
    if (code != P_OK)
        return code;
    float low = 0.0f;
    float high = 0.0f;
    code = m_pMolecule->m_graphics.GetPropertyLimits(name, &low, &high);
    if (code != P_OK)
        return code;
    return value.SetNumber(static_cast<double>(maximum ? high : low));
}

int CFormulaEvaluator::PropMin(CValue& value)
{
    return SurfaceLimit(false, value);
}

int CFormulaEvaluator::PropMax(CValue& value)
{
    return SurfaceLimit(true, value);
}
