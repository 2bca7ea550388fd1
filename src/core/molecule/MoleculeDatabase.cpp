// The molecule's records in a molecular database: the compressed entry, the
// index record and the values they carry (method text, topology hash, the
// reduced archive).

#include "core/molecule/Molecule.h"

#include "core/builder/FragmentLibrary.h"
#include "core/calcsettings/Calculations.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/structure/Smiles.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Turns a molecule into two kinds of database record. WriteDatabaseEntry first reads the
// properties for spectrum flags, then has WriteEntryBody lay out the geometry, rules, reduced
// archive, keywords and chosen properties in a memory stream, which it compresses and frames
// between a begin and an end marker. WriteIndexRecord writes one flat card of searchable values:
// canonical SMILES, method text, weight, energy, functional groups and topology hash. It takes the
// flags as an argument, so the entry has to be written first if its flags are to go into the
// index. The order of the fields and records is the format itself.
constexpr uint32_t kIndexRecord = 0xBD000311;
constexpr uint32_t kEntryBegin = 0xBD0002B0;
constexpr uint32_t kEntryData = 0xBD0002D0;
constexpr uint32_t kEntryEnd = 0xBD0002C0;
constexpr uint32_t kMoleculeBegin = 0xBD0001B0;
constexpr uint32_t kRecordEnd = 0xBD0002A0;

constexpr uint16_t kFlagInfrared = 0x100;
constexpr uint16_t kFlagUvVis = 0x200;
constexpr uint16_t kFlagNmr = 0x800;

// Property-archive keys an entry keeps, in the order it writes them.
constexpr std::array<const char*, 35> kEntryKeys = {
    "PROP_KEYWORDS", "NATCHARGES",    "MULCHARGES",      "ESPCHARGES",       "E_HOMO",
    "E_LUMO",        "DIPOLE_VEC",    "SOLV_CORRECTION", "SOLV_SM50R",       "SOLV_SM1",
    "SOLV_SM1A",     "SOLV_SM2",      "SOLV_SM3",        "SOLV_AM1_AQ",      "SOLV_PM3_AQ",
    "SOLV_MNDO_AQ",  "SOLV_AM1_HD",   "SOLV_PM3_HD",     "SOLV_MNDO_HD",     "SOLV_AM1_OCT",
    "SOLV_SM4",      "SOLV_SM54_A",   "SOLV_SM54_P",     "IR_INTENS",        "FREQ_VAL",
    "FREQ_LAB",      "CONF_AVG_AREA", "CONF_AVG_PAREA",  "CONF_AVG_OVALITY", "CONF_AVG_VOLUME",
    "NMR_SHIFTS",    "NMR_SHIFTS_1",  "NMR_SHIFTS_6",    "UVVIS_WAVELENGTH", "UVVIS_INTENSITY"};

// The record carries nothing but its id and serves as a marker that opens or closes a group of
// records.
bool WriteEmptyRecord(CStream& stream, uint32_t id)
{
    CCard card;
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

// The comparison ignores case, and a name that matches nothing comes back in its own spelling. The
// spin prefix is dropped, so "ub3lyp" gives "B3LYP", while a Hartree-Fock name gives an empty text
// so that the basis set stands alone. The whole flag tells the caller that the method already
// implies its basis.
std::string MethodPart(const std::string& method, bool& whole)
{
    const std::string upper = ToUpper(method);
    whole = upper == "G3(MP2)";
    if (upper == "RHF" || upper == "UHF" || upper == "ROHF")
        return {};
    if (upper == "RB3LYP" || upper == "UB3LYP" || upper == "ROB3LYP")
        return "B3LYP";
    if (upper == "RMP2(FC)" || upper == "UMP2(FC)" || upper == "ROMP2(FC)")
        return "MP2";
    if (upper == "REDF1" || upper == "UEDF1" || upper == "ROEDF1")
        return "EDF1";
    return method;
}

// Different spellings of one basis set are folded into one, so that equal methods compare equal as
// text. The two largest sets are matched on their first 15 characters only, which is exactly the
// length of "6-311++G(2DF,2P", so whatever follows the P does not matter.
std::string BasisPart(const std::string& basis)
{
    const std::string upper = ToUpper(basis);
    const std::string head = upper.substr(0, 15);
    if (upper == "3-21G(*)" || upper == "3-21G(D)")
        return "3-21G";
    if (upper == "6-31G(*)" || upper == "6-31G(D)" || upper == "6-31G(D,P)")
        return "6-31G*";
    if (upper == "6-311+G(D,P)")
        return "6-311+G**";
    if (head == "6-311++G(2DF,2P")
        return "6-311++G(2df,2p)";
    if (head == "6-311++G(3DF,3P")
        return "6-311++G(3df,3p)";
    if (upper == "PM3D")
        return "PM3";
    return basis;
}

// Only the presence of the key matters here; the dimensions are asked for because the call needs
// somewhere to put them.
bool Holds(const CPropertyArchive& archive, const std::string& key)
{
    int32_t rows = 0;
    int32_t cols = 0;
    return archive.GetDimensions(key, rows, cols);
}

// A text shorter than the prefix compares unequal, and position 0 is valid even for an empty text,
// so no length check is needed.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The lines of a text, each with its line end.
std::vector<std::string> LinesWithEnds(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The end lies one past the line feed, which keeps it with its line; a last line without
        // one runs to the end of the text. "a\nb" gives "a\n" and "b".
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The body of an entry, in the order the database reader expects it.
bool WriteEntryBody(CMolecule& molecule, CStream& body)
{
    // The chain stops at the first failure, and ok carries that failure through the later steps so
    // that nothing more is written after it.
    bool ok = WriteEmptyRecord(body, kMoleculeBegin) && molecule.WriteStream(body) &&
              WriteEmptyRecord(body, kRecordEnd) && molecule.m_rules.WriteRecords(body) &&
              molecule.m_geometry.WriteDatabaseForm(body);

    // Noted before GetText is called, so that an archive that held no text at the start can be put
    // back to that state below.
    const bool held = molecule.m_archive.HasText();
    const char* pArchive = molecule.m_archive.GetText(&molecule.m_fileHandle);
    // With no archive text the block stays without data but is still written, so the record keeps
    // its place in the body.
    CTextBlock reduced;
    reduced.SetStreamName("Archive");
    if (const auto trimmed = CMolecule::TrimArchiveText(pArchive)) {
        // The buffer comes from malloc because SetData takes over a CMallocPtr; the extra byte
        // holds the terminating zero.
        CMallocPtr<char> pText(static_cast<char*>(std::malloc(trimmed->size() + 1)));
        if (pText) {
            std::memcpy(pText.get(), trimmed->c_str(), trimmed->size() + 1);
            reduced.SetData(std::move(pText));
        }
    }
    if (!held)
        molecule.m_archive.SetData(CMallocPtr<char>());
    ok = ok && reduced.WriteRecord(body);

    std::vector<std::string> keywords;
    CCalculations::GetRecognisedKeywords(molecule.m_geometry.m_calculations, keywords);
    if (ok && !keywords.empty()) {
        // The keywords pass through a temporary archive, as one row with a column per keyword, so
        // that they take the same binary key form as the properties after them.
        CPropertyArchive initial;
        initial.SetStrings("INITIAL_KEYWORDS", 1, static_cast<int32_t>(keywords.size()), &keywords);
        ok = initial.WriteKeyBinary(body, "INITIAL_KEYWORDS");
    }
    for (const char* pKey : kEntryKeys)
        if (ok && Holds(molecule.m_properties, pKey))
            ok = molecule.m_properties.WriteKeyBinary(body, pKey);
    // The conformer coordinates stand apart from the key table because they go out through the
    // float writer, not the one used for the other keys.
    if (ok && Holds(molecule.m_properties, "CONF_COORDS"))
        ok = molecule.m_properties.WriteKeyBinaryFloats(body, "CONF_COORDS");
    return ok;
}

} // namespace

// Options 4 and 5 hold the method and the basis set. "RB3LYP" with "6-31G(d)" gives
// "B3LYP/6-31G*", and "RHF" with "3-21G(*)" gives just "3-21G". When nothing is left of either
// part, the text is the word "NULL" and not an empty string.
std::string CMolecule::GetMethodText() const
{
    const CCalculations& calculations = m_geometry.m_calculations;
    bool whole = false;
    const std::string method = MethodPart(calculations.m_options[4], whole);
    if (whole)
        return "G3(MP2)";
    const std::string basis = BasisPart(calculations.m_options[5]);
    const std::string text = method.empty() ? basis : method + "/" + basis;
    return text.empty() ? "NULL" : text;
}

// The hash is a CRC-32 over the element symbols in atom order, followed by the links in link
// order. Coordinates play no part, but the same structure with its atoms in another order gives
// another text.
uint32_t CMolecule::GetTopologyHash()
{
    std::string text;
    for (size_t i = 0; i < m_geometry.m_atoms.size(); ++i) {
        // This overwrites the serials of all atoms; the link loop below depends on them being the
        // indices from zero.
        m_geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
        text += g_colorTable.ElementSymbol(m_geometry.m_atoms[i]->m_element);
    }
    for (const auto& pLink : m_geometry.m_links) {
        const int a = pLink->AtomA() ? pLink->AtomA()->m_serial : -1;
        const int b = pLink->AtomB() ? pLink->AtomB()->m_serial : -1;
        // A carbon and an oxygen joined by a link of type 2 give "CO  0  1  2". A link without an
        // atom at one end shows -1 there.
        AppendFormat(text, "%3d%3d%3d", a, b, pLink->m_bondType);
    }
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    // The low four bits are cleared, so 0x1234ABCD becomes 0x1234ABC0. Equal hashes therefore mean
    // a possible match, not a proven one.
    return static_cast<uint32_t>(crc) & ~0xFU;
}

// Keeps the first three lines and the ENERGY sections, and drops the rest. A null text gives no
// value at all, while an empty one gives an empty string.
std::optional<std::string> CMolecule::TrimArchiveText(const char* pText)
{
    if (!pText)
        return std::nullopt;
    const std::vector<std::string> lines = LinesWithEnds(pText);
    std::string out;
    // Starts off, so lines between the third line and the first ENERGY heading are dropped.
    bool keep = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i < 2) {
            out += line;
            continue;
        }
        // The length is measured without the line end. Four characters replace four, so the
        // columns after them do not shift.
        if (i == 2) {
            // The method column of the third line; a shorter line stays as it is.
            if (line.find_last_not_of("\r\n") + 1 >= 32)
                line.replace(28, 4, " -88");
            out += line;
            continue;
        }
        // The line is changed in place: headings match in any case, and the lines that are kept go
        // out in upper case.
        MakeUpper(line);
        if (StartsWith(line, "GEOMETRY") || StartsWith(line, "WAVEFUNC") ||
            StartsWith(line, "HESSIAN")) {
            keep = false;
        } else if (StartsWith(line, "ENERGY")) {
            // Set before the append below, so the heading itself is kept along with its section.
            keep = true;
        }
        if (keep)
            out += line;
    }
    return out;
}

bool CMolecule::WriteDatabaseEntry(CStream& out, uint16_t& flags)
{
    flags = 0;
    if (Holds(m_properties, "IR_INTENS"))
        flags |= kFlagInfrared;
    if (Holds(m_properties, "UVVIS_INTENSITY"))
        flags |= kFlagUvVis;
    if (Holds(m_properties, "NMR_SHIFTS_1") || Holds(m_properties, "NMR_SHIFTS_6"))
        flags |= kFlagNmr;

    CStream body;
    if (!body.OpenMemory() || !WriteEntryBody(*this, body))
        return false;
    // The size is that of the uncompressed body. An empty body counts as success and leaves the
    // output untouched.
    const int32_t size = body.GetSize();
    if (size <= 0)
        return true;
    // compressBound gives the worst case for the buffer; compress then replaces packedSize with
    // the bytes really used, which is why the card below takes packedSize and not the size of the
    // vector.
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, body.GetData(), static_cast<uLong>(size)) != Z_OK)
        return false;

    CCard card;
    card.BeginRecord(kEntryData);
    // The uncompressed size goes first, since a zlib stream does not state it and a reader needs
    // it to size its buffer.
    card.PutInt(size);
    card.PutInt(static_cast<int32_t>(packedSize));
    card.PutBytes(packed.data(), static_cast<int32_t>(packedSize));
    CStream record;
    if (!record.OpenMemory() || !WriteEmptyRecord(record, kEntryBegin) ||
        !card.WriteRecord(&record) || !WriteEmptyRecord(record, kEntryEnd))
        return false;
    // The entry goes out whole or not at all.
    return out.Write(record.GetData(), static_cast<uint32_t>(record.GetSize()));
}

bool CMolecule::WriteIndexRecord(CStream& out, const std::string& entryName, int32_t offset,
                                 const std::string& text, uint32_t value, uint16_t flags,
                                 int32_t value2)
{
    std::string smiles;
    std::string arrows;
    WriteCanonicalSmiles(m_geometry, SmilesDialect::Program, smiles, arrows);

    // Until the template library has filled the masks there are no groups to find.
    uint64_t groups[3] = {0, 0, 0};
    const auto& masks = CFragmentLibrary::Instance().m_substituentMasks;
    if (masks.size() == kFunctionalGroupMaskCount) {
        // Both steps below alter the structure they are given, so they work on a copy and the
        // molecule keeps its own bonds and charges.
        CFragment copy;
        copy.Assign(m_geometry);
        CSmiles::NormalizeChargeSeparatedGroups(copy);
        CSmiles::PerceiveAromaticity(copy);
        for (int set = 0; set < 3; ++set)
            groups[set] = copy.GetFunctionalGroups(set, masks);
    }
    double energy = 0.0;
    const std::vector<double>& energies = m_geometry.m_energies;
    // The second energy wins when it is present and not zero: {-76.0, -76.2} gives -76.2, {-76.0,
    // 0.0} gives -76.0. Without energies the record holds 0.0.
    if (!energies.empty())
        energy = energies.size() > 1 && energies[1] != 0.0 ? energies[1] : energies[0];

    CCard card;
    card.BeginRecord(kIndexRecord);
    card.PutString(m_path);
    card.PutString(smiles);
    card.PutString(entryName);
    card.PutString(GetMethodText());
    card.PutInt(offset);
    card.PutDouble(m_geometry.GetMolecularWeight());
    card.PutDouble(energy);
    // All three sets are written even when they are zero, so the fields after them keep their
    // positions.
    for (uint64_t set : groups)
        card.PutInt64(set);
    card.PutUInt(value);
    card.PutUShort(flags);
    card.PutString(text);
    card.PutLong(value2);
    card.PutString(arrows);
    card.PutUInt(GetTopologyHash());
    return card.WriteRecord(&out);
}
