/*
 * Converts between a CFragment and a sketch held as binary records or as keyword lines; both
 * readers dispatch on the same record codes. The writers pick atoms and bonds with SelectObjects,
 * which leaves each atom's object index in m_serial, project positions through Transform and send
 * the finished buffer in a single write. The readers drive a CSketchBuilder: an object start
 * advances its index, later records fill the current atom or bond, and the end record calls Finish
 * to join bonds and scale. Bonds name atoms by object index, so counting has to restart at the
 * begin-sketch record.
 */
#include "core/formats/SketchFile.h"

#include "core/model/Center.h"
#include "core/model/ElementData.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "util/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Record codes, the same in both encodings.
constexpr uint8_t kObject = 3;
constexpr uint8_t kTotal = 2;
constexpr uint8_t kPenWidth = 5;
constexpr uint8_t kBeginSketch = 19;
constexpr uint8_t kEndSketch = 20;
constexpr uint8_t kCoords = 22;
constexpr uint8_t kAtomNumber = 26;
constexpr uint8_t kCharge = 27;
constexpr uint8_t kMassDelta = 29;
constexpr uint8_t kDisplayFlags = 37;
constexpr uint8_t kBondAtoms = 39;
constexpr uint8_t kBondType = 40;
constexpr uint8_t kBondStereo = 41;
constexpr uint8_t kReaction = 48;
constexpr uint8_t kZCoord = 78;
constexpr uint8_t kAfterTotal = 97;
constexpr uint8_t kMarginWidth = 208;
constexpr uint8_t kSymbol = 232;

// Object kinds of the object-start record.
constexpr uint8_t kMoleculeObject = 12;
constexpr uint8_t kBondObject = 32;
constexpr uint8_t kAtomObject = 33;

// Charges are stored shifted so that negative ones fit an unsigned byte: -1 is stored as 15, 0 as
// 16, +2 as 18. SetCharge subtracts the same offset, so writers and readers must change together.
constexpr int kChargeOffset = 16;
// With the offset of 16 this keeps written charges within 1..31.
constexpr int kMaxCharge = 15;
// A mass number one above the element's default is stored as 20, one below as 18. A stored 0
// stands apart: SetMassDelta takes it as the default mass.
constexpr int kMassOffset = 19;

// ---- writing ----

// Which atoms and bonds are written; written atoms carry their 0-based
// serial indices in m_serial.
struct CSelection
{
    // Both lists borrow pointers from the fragment, so they hold only while its atoms and links
    // stay in place.
    std::vector<CCenter*> atoms;
    std::vector<CLink*> bonds;
};

// Overwrites m_serial of every atom in the fragment. The atom loop has to finish before the bond
// loop starts, because a serial of -1 is what marks an end atom as not written.
CSelection SelectObjects(CFragment& fragment, bool withHydrogens)
{
    CSelection selection;
    for (const auto& pAtom : fragment.m_atoms) {
        pAtom->m_serial = -1;
        if (pAtom->AtomicNumber() == 0 || (!withHydrogens && pAtom->IsFreeValence()))
            continue;
        // The writers emit the atoms first and in this order, so this number equals the object
        // index a reader counts for the atom, and bonds can refer to it directly.
        pAtom->m_serial = static_cast<int32_t>(selection.atoms.size());
        selection.atoms.push_back(pAtom.get());
    }
    for (const auto& pLink : fragment.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        // A bond to an atom that is not written would name a wrong object.
        if (pA == nullptr || pB == nullptr || pA->m_serial < 0 || pB->m_serial < 0)
            continue;
        selection.bonds.push_back(pLink.get());
    }
    return selection;
}

struct CPagePoint
{
    double x;
    double y;
    double z;
};

// Applies the matrix with its translation in m[12], m[13] and m[14]. An affine matrix gives w = 1
// and the division changes nothing; a w of exactly 0 is replaced by 1 to avoid dividing by zero.
CPagePoint Transform(const double m[16], const CCenter& atom)
{
    const double x = atom.GetX();
    const double y = atom.GetY();
    const double z = atom.GetZ();
    double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (w == 0.0)
        w = 1.0;
    return {(m[0] * x + m[4] * y + m[8] * z + m[12]) / w,
            (m[1] * x + m[5] * y + m[9] * z + m[13]) / w,
            (m[2] * x + m[6] * y + m[10] * z + m[14]) / w};
}

// A fractional charge is rounded to the nearest whole one, halves away from zero, before clamping:
// -0.5 becomes -1 and is stored as 15, while +20 is cut to +15 and stored as 31.
int WrittenCharge(const CCenter& atom)
{
    const long charge = std::lround(atom.FormalChargeValue());
    return static_cast<int>(std::clamp<long>(charge, -kMaxCharge, kMaxCharge)) + kChargeOffset;
}

bool HasMassDelta(const CCenter& atom)
{
    return atom.m_massNumber != DefaultMassNumber(atom.AtomicNumber());
}

// The byte of a mass difference, kept inside 1..255 (0 would read as the default).
int WrittenMassDelta(const CCenter& atom)
{
    // A mass number 20 below the default gives -1, is stored as 1 and reads back as 18 below.
    const int delta = atom.m_massNumber - DefaultMassNumber(atom.AtomicNumber()) + kMassOffset;
    return std::clamp(delta, 1, 255);
}

// The binary code of a bond type of 2 or more.
uint8_t BinaryBondType(int type)
{
    switch (type) {
    case CLink::kDouble:
        return 2;
    case CLink::kTriple:
        return 3;
    case CLink::kAromatic:
        return 4;
    // Types without a code of their own are written as 1, which BinaryBondTypeToType reads as a
    // single bond.
    default:
        return 1;
    }
}

// A null result means that no type line is written; the reader then keeps the single type that
// AddBond starts each bond with.
const char* TextBondType(int type)
{
    switch (type) {
    case CLink::kDouble:
        return "double";
    case CLink::kTriple:
        return "triple";
    case CLink::kAromatic:
        return "aromatic";
    default:
        return nullptr;
    }
}

// Binary records: code, 16-bit little-endian length counting itself, payload.
class CRecordWriter
{
public:
    // The length field covers its own two bytes but not the code byte: one payload byte gives
    // length 3, two floats give 10. ReadBinary compares against these totals. The field has 16
    // bits, so a payload may hold at most 65533 bytes.
    void Record(uint8_t code, const std::string& payload = std::string())
    {
        m_bytes += static_cast<char>(code);
        AppendU16(m_bytes, static_cast<uint16_t>(payload.size() + 2));
        m_bytes += payload;
    }
    void Byte(uint8_t code, int value) { Record(code, std::string(1, static_cast<char>(value))); }
    void U16(uint8_t code, int value)
    {
        std::string payload;
        AppendU16(payload, static_cast<uint16_t>(value));
        Record(code, payload);
    }
    void Floats(uint8_t code, std::initializer_list<double> values)
    {
        std::string payload;
        for (double value : values) {
            const float f = static_cast<float>(value);
            uint32_t bits = 0;
            // Copying the bits gives the integer that the byte-order helper needs without reading
            // a float through a pointer of another type.
            std::memcpy(&bits, &f, sizeof bits);
            uint8_t bytes[4];
            WriteLittleEndian32(bytes, bits);
            payload.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
        Record(code, payload);
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    static void AppendU16(std::string& out, uint16_t value)
    {
        uint8_t bytes[2];
        WriteLittleEndian16(bytes, value);
        out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }

    std::string m_bytes;
};

// ---- reading ----

struct CPendingBond
{
    int a;
    int b;
    int type;
    int stereo;
};

// What both readers build: atoms as they come, bonds joined at the end.
class CSketchBuilder
{
public:
    explicit CSketchBuilder(CFragment& fragment) : m_fragment(fragment) {}

    // Index of the object being read, -1 before the first. The readers set it back to -1 at the
    // begin-sketch record, so the molecule object that precedes it takes no number.
    int m_objectIndex = -1;

    // Every kind of object advances the index, even one that is otherwise ignored: with an atom,
    // an unknown object and another atom, the second atom has index 2. Dropping the current bond
    // or atom keeps records that come before the new one's atoms or coordinates from changing the
    // previous one.
    void StartObject(int kind)
    {
        ++m_objectIndex;
        if (kind == kBondObject)
            m_bond = -1;
        if (kind == kAtomObject)
            m_pAtom = nullptr;
    }
    // The coordinates record creates the atom, so symbol, z, charge and mass records take effect
    // only after it. The element stays 0 until SetSymbol, and the object index is kept in m_serial
    // for FindAtom.
    void AddAtom(double x, double y)
    {
        m_pAtom = m_fragment.AddAtom(0, 0, 0, x, y, 0.0);
        m_pAtom->m_serial = m_objectIndex;
    }
    void SetZ(double z)
    {
        if (m_pAtom)
            m_pAtom->SetZ(z);
    }
    void SetSymbol(std::string symbol)
    {
        if (m_pAtom == nullptr)
            return;
        // A negative lookup result becomes element 0, so the atom stays in the fragment and bonds
        // to it can still be joined.
        const int element = std::max(0, g_colorTable.ElementFromSymbolNoCase(symbol));
        m_pAtom->SetAtomicNumber(element, true);
        // The number is the count of atoms so far, which for an atom just added is its 1-based
        // position: a carbon read third is named C3.
        m_pAtom->m_name =
            g_colorTable.ElementSymbol(element) + std::to_string(m_fragment.m_atoms.size());
    }
    void SetCharge(long value)
    {
        if (m_pAtom)
            m_pAtom->m_formalCharge = CFraction(static_cast<int32_t>(value - kChargeOffset), 1);
    }
    // Works from the default mass of the atom's present element, so the symbol must have been set
    // before; both writers put it first. A value of 20 gives the default plus 1.
    void SetMassDelta(long value)
    {
        if (m_pAtom == nullptr)
            return;
        const int defaultMass = DefaultMassNumber(m_pAtom->AtomicNumber());
        m_pAtom->m_massNumber =
            value == 0 ? defaultMass : defaultMass + static_cast<int>(value - kMassOffset);
    }
    // Only notes the bond, since its atoms may come later in the data; Finish looks them up. Type
    // and stereo records that follow change this entry.
    void AddBond(long a, long b)
    {
        const auto clampIndex = [](long v) {
            return static_cast<int>(std::clamp<long>(v, -1, 1 << 30));
        };
        m_bonds.push_back({clampIndex(a), clampIndex(b), CLink::kSingle, CLink::kStereoNone});
        m_bond = static_cast<int>(m_bonds.size()) - 1;
    }
    void SetBondType(int type)
    {
        if (m_bond >= 0)
            m_bonds[static_cast<size_t>(m_bond)].type = type;
    }
    void SetWedge(int stereo)
    {
        if (m_bond >= 0)
            m_bonds[static_cast<size_t>(m_bond)].stereo = stereo;
    }
    // Joins the bonds whose two atoms exist, scales, perceives hybrids and
    // numbers the segments.
    void Finish();

private:
    // Linear search, run twice for each pending bond. If several atoms share an object index, the
    // first one added is found.
    CCenter* FindAtom(int serial) const
    {
        for (const auto& pAtom : m_fragment.m_atoms) {
            if (pAtom->m_serial == serial)
                return pAtom.get();
        }
        return nullptr;
    }
    void Scale();

    CFragment& m_fragment;
    CCenter* m_pAtom = nullptr;
    int m_bond = -1;
    std::vector<CPendingBond> m_bonds;
};

void CSketchBuilder::Finish()
{
    for (const CPendingBond& bond : m_bonds) {
        CCenter* pA = FindAtom(bond.a);
        CCenter* pB = FindAtom(bond.b);
        // A bond to a non-atom object, or from an atom to itself, is dropped.
        if (pA == nullptr || pB == nullptr || pA == pB)
            continue;
        CLink* pLink = m_fragment.AddLink(pA, pB, bond.type);
        pLink->m_stereo = bond.stereo;
    }
    // Scaling has to follow the joining, because it measures the first link of the fragment; a
    // pending bond that was dropped above does not count.
    Scale();
    for (const auto& pAtom : m_fragment.m_atoms)
        pAtom->SetHybrid(pAtom->PerceiveHybrid());
    m_fragment.RenumberSegments();
}

// The first bond gets its ideal length; a first bond of length 0 scales nothing.
void CSketchBuilder::Scale()
{
    if (m_fragment.m_links.empty())
        return;
    const CLink& first = *m_fragment.m_links.front();
    const double length = first.CurrentLength();
    if (length != 0.0) {
        // If the ideal length is 1.5 and the drawn one 0.5, every coordinate, z included, is
        // multiplied by 3. The scaling is about the origin, so the drawing's offset grows with it.
        const double factor = first.IdealLength() / length;
        for (const auto& pAtom : m_fragment.m_atoms) {
            double position[3];
            pAtom->GetPosition(position);
            for (double& value : position)
                value *= factor;
            pAtom->SetPosition(position);
        }
    }
    m_fragment.UpdateLinks();
}

// Accepts more than the writer produces: code 7 is read as a double bond, though BinaryBondType
// writes doubles as 2. Unknown codes become single bonds.
int BinaryBondTypeToType(int code)
{
    switch (code) {
    case 2:
    case 7:
        return CLink::kDouble;
    case 3:
        return CLink::kTriple;
    case 4:
        return CLink::kAromatic;
    default:
        return CLink::kSingle;
    }
}

float GetFloat(const uint8_t* p)
{
    const uint32_t bits = ReadLittleEndian32(p);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A number of a text line; false for text that is not a finite number.
bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* pEnd = nullptr;
    value = std::strtod(text.c_str(), &pEnd);
    // Text after the number is tolerated, so "2.0 3.0" gives 2.0. The finite test turns away
    // "nan", "inf" and values too large for a double.
    return pEnd != text.c_str() && std::isfinite(value);
}

// Text without a leading number gives 0. The clamp keeps the later offset arithmetic and the
// narrowing to int within range.
long ParseInteger(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return std::clamp<long>(value, -100000, 100000);
}

// Splits at the first blank: the part before it and the trimmed rest.
void SplitFirst(const std::string& text, std::string& head, std::string& rest)
{
    // "1.5   2.5" splits into "1.5" and "2.5", as the trim removes the extra blanks. Without a
    // blank the whole text is the head and the rest is empty.
    const size_t blank = text.find(' ');
    head = text.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    Trim(rest);
}

} // namespace

// The keywords are in upper case, with their colon, because ReadText upper-cases a line's first
// word before the exact comparison. The codes must equal the record constants that its switch
// uses.
CSketchFile::CSketchFile()
    : m_keywords{{{1, "$VERSION:"},
                  {3, "$OBJ:"},
                  {19, "$BEGSKETCH:"},
                  {20, "$ENDSKETCH:"},
                  {22, "$ATOM_COORDS:"},
                  {27, "$ATOM_CHG:"},
                  {29, "$ATOM_MSDIF:"},
                  {39, "$BOND_ATOMS:"},
                  {40, "$BOND_TYPE:"},
                  {41, "$BOND_STEREO_TYPE:"},
                  {78, "$ATOM_ZCOORDS:"},
                  {232, "$ATOM_SYMBOL:"}}}
{}

int CSketchFile::KeywordCode(const std::string& keyword) const
{
    for (const CKeyword& entry : m_keywords) {
        if (keyword == entry.text)
            return entry.code;
    }
    return 0;
}

// Collects the whole sketch in memory before the single write. The order matters to a reader: the
// begin record restarts the object count, atoms follow in serial order, and bonds come last so
// that they do not shift the atoms' indices.
bool CSketchFile::WriteBinary(CStream& out, CFragment& fragment, const double m[16],
                              bool withHydrogens)
{
    const CSelection selection = SelectObjects(fragment, withHydrogens);
    CRecordWriter w;
    w.Byte(kObject, kMoleculeObject);
    // Four FF bytes are two 16-bit values of -1, the same pair the text writer spells out.
    w.Record(kReaction, std::string(4, '\xFF'));
    w.Record(kBeginSketch);
    w.U16(kTotal, static_cast<int>(selection.atoms.size() + selection.bonds.size()));
    w.Byte(kAfterTotal, 0);
    for (const CCenter* pAtom : selection.atoms) {
        const CPagePoint p = Transform(m, *pAtom);
        const std::string symbol = g_colorTable.ElementSymbol(pAtom->AtomicNumber());
        w.Byte(kObject, kAtomObject);
        w.Floats(kCoords, {p.x, p.y});
        w.Floats(kZCoord, {p.z});
        // The symbol is preceded by its length: "Cl" becomes the bytes 2, 'C', 'l', and the record
        // length is 5.
        w.Record(kSymbol, std::string(1, static_cast<char>(symbol.size())) + symbol);
        // This number is 1-based, whereas the bond records below use the 0-based serial.
        w.U16(kAtomNumber, pAtom->m_serial + 1);
        w.U16(kDisplayFlags, 4);
        w.U16(kMarginWidth, 15);
        if (pAtom->IsFormalChargeSet())
            w.Byte(kCharge, WrittenCharge(*pAtom));
        if (HasMassDelta(*pAtom))
            w.Byte(kMassDelta, WrittenMassDelta(*pAtom));
    }
    for (const CLink* pLink : selection.bonds) {
        w.Byte(kObject, kBondObject);
        w.Byte(kPenWidth, 7);
        uint8_t atoms[4];
        WriteLittleEndian16(atoms, static_cast<uint16_t>(pLink->AtomA()->m_serial));
        WriteLittleEndian16(atoms + 2, static_cast<uint16_t>(pLink->AtomB()->m_serial));
        w.Record(kBondAtoms, std::string(reinterpret_cast<const char*>(atoms), sizeof atoms));
        if (pLink->m_bondType >= CLink::kDouble)
            w.Byte(kBondType, BinaryBondType(pLink->m_bondType));
    }
    w.Record(kEndSketch);
    return out.Write(w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()));
}

// Follows the same object order as WriteBinary, so the atom indices in its bond lines agree with
// what ReadText counts. The blank lines yield an empty keyword there and are skipped.
bool CSketchFile::WriteText(CStream& out, CFragment& fragment, const double m[16],
                            bool withHydrogens)
{
    const CSelection selection = SelectObjects(fragment, withHydrogens);
    std::string text = "$Obj: mol\n\n$RxnAtch: -1 -1\n\n$Begsketch:\n\n";
    AppendFormat(text, "$Totobjs: %d\n\n",
                 static_cast<int>(selection.atoms.size() + selection.bonds.size()));
    for (const CCenter* pAtom : selection.atoms) {
        const CPagePoint p = Transform(m, *pAtom);
        text += "$Obj: atom\n";
        // Passing through float rounds the coordinates as the binary records do, so both encodings
        // start from the same values.
        AppendFormat(text, "$Atom_coords: %.5f %.5f\n",
                     static_cast<double>(static_cast<float>(p.x)),
                     static_cast<double>(static_cast<float>(p.y)));
        AppendFormat(text, "$ATOM_ZCOORDS: %.5f\n", static_cast<double>(static_cast<float>(p.z)));
        AppendFormat(text, "$Atom_symbol: \"%s\"\n",
                     g_colorTable.ElementSymbol(pAtom->AtomicNumber()).c_str());
        AppendFormat(text, "$Atom_number: %d\n", pAtom->m_serial + 1);
        text += "$Atom_dispflags: 0004\n$Atom_marginwidth: 15\n";
        if (pAtom->IsFormalChargeSet())
            AppendFormat(text, "$Atom_chg: %d\n", WrittenCharge(*pAtom));
        if (HasMassDelta(*pAtom))
            AppendFormat(text, "$ATOM_MSDIF: %d\n", WrittenMassDelta(*pAtom));
        text += "\n";
    }
    for (const CLink* pLink : selection.bonds) {
        text += "$Obj: bond\n$Pen_width 7\n";
        AppendFormat(text, "$Bond_atoms: %d %d\n", pLink->AtomA()->m_serial,
                     pLink->AtomB()->m_serial);
        if (const char* pType = TextBondType(pLink->m_bondType))
            AppendFormat(text, "$Bond_type: %s\n", pType);
        text += "\n";
    }
    text += "$Endsketch:\n";
    return out.WriteText(text);
}

// Bonds, scaling and hybrids come only from Finish at the end-sketch record. When the result is
// false, the fragment may already hold unscaled atoms without bonds. Unknown codes and records
// whose length does not fit are skipped, as their payload has already been consumed.
bool CSketchFile::ReadBinary(CStream& in, CFragment& fragment)
{
    CSketchBuilder builder(fragment);
    std::vector<uint8_t> payload;
    for (;;) {
        uint8_t head[3];
        if (in.Read(head, 3) != 3)
            return false;
        const uint16_t length = ReadLittleEndian16(head + 1);
        // The length counts its own two bytes; a smaller value would wrap around in the unsigned
        // subtraction below.
        if (length < 2)
            return false;
        payload.resize(length - 2u);
        if (!payload.empty() && in.Read(payload.data(), length - 2u) != length - 2u)
            return false;
        const uint8_t* p = payload.data();
        switch (head[0]) {
        case kBeginSketch:
            builder.m_objectIndex = -1;
            break;
        case kObject:
            if (!payload.empty())
                builder.StartObject(p[0]);
            break;
        case kEndSketch:
            builder.Finish();
            return true;
        case kCoords:
            if (length == 10) {
                const double x = GetFloat(p);
                const double y = GetFloat(p + 4);
                if (!std::isfinite(x) || !std::isfinite(y))
                    return false;
                builder.AddAtom(x, y);
            }
            break;
        case kZCoord:
            if (length == 6) {
                const double z = GetFloat(p);
                if (!std::isfinite(z))
                    return false;
                builder.SetZ(z);
            }
            m_dimension = 3;
            break;
        case kSymbol:
            if (!payload.empty()) {
                // The stated symbol length is cut to the bytes that are really there, so a wrong
                // count cannot read past the payload.
                const size_t n = std::min<size_t>(p[0], payload.size() - 1);
                builder.SetSymbol(std::string(reinterpret_cast<const char*>(p + 1), n));
            }
            break;
        case kCharge:
            if (length == 3)
                builder.SetCharge(p[0]);
            break;
        case kMassDelta:
            if (length == 3)
                builder.SetMassDelta(p[0]);
            break;
        case kBondAtoms:
            if (length == 6)
                builder.AddBond(ReadLittleEndian16(p), ReadLittleEndian16(p + 2));
            break;
        case kBondType:
            if (length == 3)
                builder.SetBondType(BinaryBondTypeToType(p[0]));
            break;
        case kBondStereo:
            if (length == 3)
                builder.SetWedge(p[0] == 1 ? CLink::kStereoUp
                                           : (p[0] == 6 ? CLink::kStereoDown : CLink::kStereoNone));
            break;
        default:
            break;
        }
    }
}

// Keywords match in any case, since they are upper-cased first. As in ReadBinary, only the
// end-sketch line runs Finish; reaching the end of the stream without it gives false.
bool CSketchFile::ReadText(CStream& in, CFragment& fragment)
{
    CSketchBuilder builder(fragment);
    std::string line;
    while (in.ReadLine(line)) {
        Trim(line);
        std::string keyword;
        std::string value;
        SplitFirst(line, keyword, value);
        MakeUpper(keyword);
        int code = KeywordCode(keyword);
        // Older files spell these two without the table's form.
        if (keyword == "$ATOM_ZCOORD:")
            code = kZCoord;
        else if (keyword == "$ATOM_MSDIF")
            code = kMassDelta;
        switch (code) {
        case kBeginSketch:
            builder.m_objectIndex = -1;
            break;
        case kObject: {
            const std::string kind = ToUpper(value);
            // Kinds other than atom and bond are passed as 0, but they still have to be reported
            // so that the object count advances.
            builder.StartObject(kind == "ATOM" ? kAtomObject : (kind == "BOND" ? kBondObject : 0));
            break;
        }
        case kEndSketch:
            builder.Finish();
            return !fragment.m_atoms.empty();
        case kCoords: {
            // A coordinates line without a value adds no atom, and the object's remaining atom
            // lines then have nothing to change. A value that is present but does not parse ends
            // the read instead.
            if (value.empty())
                break;
            std::string first;
            std::string second;
            SplitFirst(value, first, second);
            double x = 0.0;
            double y = 0.0;
            if (!ParseNumber(first, x) || !ParseNumber(second, y))
                return false;
            builder.AddAtom(x, y);
            break;
        }
        case kZCoord: {
            double z = 0.0;
            if (!ParseNumber(value, z))
                return false;
            builder.SetZ(z);
            m_dimension = 3;
            break;
        }
        case kSymbol:
            builder.SetSymbol(RemoveDoubleQuotes(value));
            break;
        case kCharge:
            builder.SetCharge(ParseInteger(value));
            break;
        case kMassDelta:
            builder.SetMassDelta(ParseInteger(value));
            break;
        case kBondAtoms: {
            std::string first;
            std::string second;
            SplitFirst(value, first, second);
            builder.AddBond(ParseInteger(first), ParseInteger(second));
            break;
        }
        case kBondType: {
            const std::string type = ToUpper(value);
            // Two spellings are read as double; any unrecognised type falls through to single.
            if (type == "DOUBLE" || type == "DBL/ANY")
                builder.SetBondType(CLink::kDouble);
            else if (type == "TRIPLE")
                builder.SetBondType(CLink::kTriple);
            else if (type == "AROMATIC")
                builder.SetBondType(CLink::kAromatic);
            else
                builder.SetBondType(CLink::kSingle);
            break;
        }
        case kBondStereo: {
            const std::string stereo = ToUpper(value);
            builder.SetWedge(stereo == "UP"
                                 ? CLink::kStereoUp
                                 : (stereo == "DOWN" ? CLink::kStereoDown : CLink::kStereoNone));
            break;
        }
        default:
            break;
        }
    }
    return false;
}
