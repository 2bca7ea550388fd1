/*
 * Writes the molecules of a document as a stream of records and reads such a stream back. Writing
 * builds everything in memory and replaces the file only after each step has succeeded. Reading is
 * a loop steered by the record id, in which every record handled also brings in the header of the
 * next one. Display settings stay in force for all later frames, while modes wait in a pending
 * list for the next frame alone. The frames are placed together at the end, because their common
 * centre needs all the molecules.
 */
#include "gui/document/QuorExchange.h"

#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/records/Exchange.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/StringHelpers.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Four characters without a closing NUL, so the code always gives their length and compares them
// with memcmp.
constexpr char kMagic[4] = {'Q', 'a', 'n', 'i'};
constexpr int32_t kVersion = 1;
constexpr int32_t kDisplayRecord = 0;
constexpr int32_t kTextRecord = 1;
constexpr int32_t kModesRecord = 2;
constexpr int32_t kFrameRecord = 3;
constexpr int32_t kMaxModes = 1000;
// Covers the low six bits and with them each value DisplayModel can return, so clearing these bits
// removes the previous style before a new one is added.
constexpr uint32_t kModelBits = 0x0F40003F;
constexpr uint32_t kHydrogensShown = 0x40;
constexpr uint32_t kLabelsShown = 0x80;
constexpr const char* kDamaged = "The qxf file is damaged.";

void Tell(const std::string& text)
{
    CMsgBox box;
    box.ShowMessage(kMsgFailure, text, __FILE__, __LINE__);
}

// Maps a display code of the file to one model bit. Codes 0, 1, 2 and 4 have a bit of their own; 3
// and unknown codes give 0x8, the same style a file without a display record gets.
uint32_t DisplayModel(int32_t code)
{
    switch (code) {
    case 0:
        return 0x1;
    case 1:
        return 0x2;
    case 2:
        return 0x4;
    case 4:
        return 0x10;
    default:
        return 0x8;
    }
}

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone must leave here, since substr throws when its start is npos.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// "name label", "name label (imaginary)" (the name then gets a minus) or a
// name alone.
void SplitModeText(const std::string& text, std::string& name, std::string& label)
{
    const std::string trimmed = Trim(text);
    const size_t blank = trimmed.find(' ');
    label.clear();
    if (blank == std::string::npos) {
        name = trimmed;
        return;
    }
    name = trimmed.substr(0, blank);
    std::string rest = trimmed.substr(blank + 1);
    // The trimmed text cannot end in a blank, so a further character is always found and only the
    // blanks before it are erased.
    rest.erase(0, rest.find_first_not_of(" \t"));
    const size_t second = rest.find(' ');
    if (second == std::string::npos) {
        label = rest;
        return;
    }
    // For "7 A1 (imaginary)" the name is "7" and the label "A1"; the mark after the label then
    // turns the name into "-7".
    label = rest.substr(0, second);
    if (rest.find("(imaginary)", second) != std::string::npos)
        name = "-" + name;
}

// The settings of record 0, applied to every frame read after it.
struct CDisplaySettings
{
    uint32_t m_model = 0x8;
    bool m_hydrogens = false;
    bool m_labels = false;
};

bool ReadDisplayRecord(CExchange& in, CDisplaySettings& display)
{
    int32_t values[3] = {0, 0, 0};
    // The floats and the name are read only to bring the stream to the next record header.
    float unused[16];
    std::string name;
    if (!in.ReadInts(values, 3) || !in.ReadFloats(unused, 16) || !in.ReadString(name))
        return false;
    // The settings change only after all the reads have succeeded.
    display.m_model = DisplayModel(values[0]);
    display.m_hydrogens = values[1] != 0;
    display.m_labels = values[2] != 0;
    return true;
}

// Hands the pending modes to the molecule read last; false when their
// vectors do not fit its atoms.
bool HandOverModes(CMolecule& molecule, CModeList& pending)
{
    CModeList& modes = molecule.m_geometry.m_modes;
    // Entry 0 is the equilibrium entry added by ReadExchangeModes, so a count above 1 means that
    // there is at least one real mode to check.
    if (pending.Count() > 1) {
        const size_t atoms = molecule.m_geometry.m_atoms.size();
        std::vector<CVector> vectors;
        for (size_t i = 1; i < pending.Count(); ++i)
            if (pending.GetDisplacements(i, vectors) && vectors.size() != atoms)
                return false;
        // The equilibrium entry arrives without vectors. It takes those the molecule already has
        // for its entry 0, or else the atom positions.
        if (modes.Count() > 0 && modes.GetDisplacements(0, vectors))
            pending.SetDisplacements(0, vectors);
        else {
            vectors.clear();
            for (const auto& pAtom : molecule.m_geometry.m_atoms)
                vectors.emplace_back(pAtom->GetX(), pAtom->GetY(), pAtom->GetZ());
            pending.SetDisplacements(0, vectors);
        }
    }
    // Clearing the list after the copy keeps these modes from going to the next frame as well.
    // With nothing pending, the molecule ends up with an empty list.
    modes = pending;
    pending.Clear();
    return true;
}

// Gives all frames the same centre and view. The centre is the mean of the molecule centroids
// weighted by atoms: 2 atoms at x = 0 and 6 atoms at x = 4 give 24 / 8 = 3.
void PlaceFrames(CQuorDoc& document)
{
    double centre[3] = {0.0, 0.0, 0.0};
    double weight = 0.0;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        const CMolecule& molecule = *document.GetMolecule(i);
        // Counting at least one atom lets an empty molecule take part, and leaves the weight at
        // zero only for a document without molecules.
        const double atoms = static_cast<double>(std::max(1, molecule.NumberOfAtoms()));
        double point[3];
        molecule.GetExchangeCentroid(point);
        for (int k = 0; k < 3; ++k)
            centre[k] += atoms * point[k];
        weight += atoms;
    }
    if (weight > 0.0)
        for (double& value : centre)
            value /= weight;
    const double* pView =
        g_pSession != nullptr ? g_pSession->m_transform.data() : CMolecule::kIdentity.data();
    bool allNumbered = document.MoleculeCount() > 0;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule& molecule = *document.GetMolecule(i);
        molecule.ApplyExchangeView(centre, pView);
        const std::string& name = molecule.GetPath();
        // The names are replaced only if every one of them contains a digit; a single name without
        // one keeps them all. The cast is needed because isdigit is undefined for negative char
        // values.
        allNumbered = allNumbered && std::any_of(name.begin(), name.end(), [](char c) {
                          return std::isdigit(static_cast<unsigned char>(c)) != 0;
                      });
    }
    if (allNumbered) {
        for (int i = 0; i < document.MoleculeCount(); ++i)
            document.GetMolecule(i)->m_path = "Frame: " + std::to_string(i + 1);
        // The paths were assigned directly, so the document has to be told of the new names.
        document.MoleculeNamesChanged();
    }
    if (document.MoleculeCount() > 0)
        document.SetFocusIndex(0);
}

// One frame record (header read): a new molecule "M%04d" with the display
// settings, then its fields.
bool ReadFrame(CQuorDoc& document, CExchange& in, const CDisplaySettings& display, int frame,
               CModeList& pending, int32_t& id)
{
    char entry[16];
    std::snprintf(entry, sizeof entry, "M%04d", frame);
    // The document owns the molecule before its fields are read, so a failed read leaves it there,
    // possibly incomplete.
    CMolecule* pMolecule =
        document.AppendMolecule(std::make_unique<CMolecule>(std::string(entry), entry));
    pMolecule->ClearModelBits(kModelBits, 0);
    uint32_t bits = display.m_model;
    if (display.m_hydrogens)
        bits |= kHydrogensShown;
    if (display.m_labels)
        bits |= kLabelsShown;
    pMolecule->AddModelBits(bits, 0);
    document.SetFocusMolecule(pMolecule, false);
    int32_t length = 0;
    // Besides the geometry this yields the id of the next record, on which the loop in
    // ReadExchangeFile goes on.
    if (!pMolecule->ReadExchangeGeometry(in, id, length))
        return false;
    document.MoleculeNamesChanged();
    // The atoms must have been read by now, because the vector counts are compared with their
    // number.
    if (!HandOverModes(*pMolecule, pending)) {
        Tell(kDamaged);
        return false;
    }
    return true;
}

} // namespace

int WriteExchangeFile(CQuorDoc& document, const std::string& basePath, const double view[16])
{
    if (document.GetFocus() == nullptr)
        return 0;
    const std::string path = basePath + ".qxf";
    CExchange out;
    // Each step runs only while ok holds, so the first failure skips the rest and the existing
    // file is not touched.
    bool ok = out.OpenMemory() && out.Write(kMagic, 4) && out.WriteInt(kVersion);
    ok = ok && document.GetFocus()->WriteExchangeDisplay(out) == 1;
    if (ok && document.MoleculeCount() == 1)
        ok = document.GetMolecule(0)->WriteExchangeVibrations(out) == 1;
    double centre[3];
    document.GetViewCentroid(centre);
    for (int i = 0; ok && i < document.MoleculeCount(); ++i)
        ok = document.GetMolecule(i)->WriteExchangeRecord(out, i + 1, centre, view) == 1;
    const int32_t size = out.GetSize();
    // The size is tested before the cast, which would turn a negative value into a huge length.
    if (!ok || size < 0 ||
        ReplaceFileContents(path, out.GetData(), static_cast<size_t>(size)) !=
            ReplaceFileResult::Done) {
        Tell("Cannot open file \"" + path + "\" to write.");
        return 0;
    }
    return 1;
}

int ReadExchangeModes(CExchange& stream, int32_t& nextId, CModeList& modes, int32_t length)
{
    modes.Clear();
    // Bytes used are measured as the drop in Remaining. A negative length means that the payload
    // length is not known, and then the rest of the stream is the bound.
    const int64_t start = stream.Remaining();
    const int64_t limit = length >= 0 ? std::min<int64_t>(length, start) : start;
    int32_t count = 0;
    if (!stream.ReadInts(&count, 1))
        return 0;
    if (count > kMaxModes) {
        Tell("The qxf file is damaged.\nMore than 1000 vibrations detected.");
        return 0;
    }
    // Each text takes at least its NUL; a count the record cannot hold is damage.
    if (count < 0 || count > limit) {
        Tell(kDamaged);
        return 0;
    }
    // This takes index 0, which is why mode i of the file is stored at i + 1 below.
    modes.Add("Equilibrium", "");
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        if (!stream.ReadString(text))
            return 0;
        std::string name;
        std::string label;
        SplitModeText(text, name, label);
        modes.Add(name, label);
    }
    // The number of vectors over all modes together. Two modes of three atoms give 6 vectors or 72
    // bytes, so perMode is 3 and each pass reads 9 floats.
    int32_t vectors = 0;
    if (!stream.ReadInts(&vectors, 1))
        return 0;
    // What the record still holds after the count and the texts. A vector takes 12 bytes, and the
    // product is formed in 64 bits so that a large count cannot overflow.
    const int64_t left = limit - (start - stream.Remaining());
    // The vectors must divide evenly among the modes. Testing count first keeps the remainder from
    // dividing by zero.
    if (vectors < 0 || static_cast<int64_t>(vectors) * 12 > left ||
        (count > 0 && vectors % count != 0) || (count == 0 && vectors != 0)) {
        Tell(kDamaged);
        return 0;
    }
    if (count > 0) {
        const int32_t perMode = vectors / count;
        std::vector<float> values(static_cast<size_t>(perMode) * 3);
        for (int32_t i = 0; i < count; ++i) {
            if (perMode > 0 &&
                !stream.ReadFloats(values.data(), static_cast<uint32_t>(values.size())))
                return 0;
            std::vector<CVector> displacements;
            displacements.reserve(static_cast<size_t>(perMode));
            for (int32_t k = 0; k < perMode; ++k)
                displacements.emplace_back(values[3 * k], values[3 * k + 1], values[3 * k + 2]);
            modes.SetDisplacements(static_cast<size_t>(i) + 1, displacements);
        }
    }
    return stream.ReadRecordHeader(nextId) ? 1 : 0;
}

int ReadExchangeFile(CQuorDoc& document, const std::string& path)
{
    // The name is set before the file is opened, so the document has one even if reading fails.
    document.m_name = g_pSession != nullptr ? g_pSession->UntitledName(GetPathBaseName(path))
                                            : GetPathBaseName(path);
    document.m_coupled = 1;
    CExchange in;
    if (!in.OpenFile(path, "r"))
        return 0;
    char magic[4] = {0, 0, 0, 0};
    if (in.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) {
        Tell("The qxf file is not a valid exchange file.");
        return 0;
    }
    int32_t version = 0;
    if (!in.ReadInts(&version, 1))
        return 0;
    // Only this exact version is accepted, neither older nor newer ones.
    if (version != kVersion) {
        Tell("Unable to open a version " + std::to_string(version) + " exchange file.");
        return 0;
    }
    CDisplaySettings display;
    CModeList pending;
    int frame = 0;
    int32_t id = 0;
    int32_t length = 0;
    if (!in.ReadRecordHeader(id, &length))
        return 0;
    for (;;) {
        switch (id) {
        case kDisplayRecord:
            if (!ReadDisplayRecord(in, display) || !in.ReadRecordHeader(id, &length))
                return 0;
            break;
        case kTextRecord: {
            std::string unused;
            if (!in.ReadString(unused) || !in.ReadRecordHeader(id, &length))
                return 0;
            break;
        }
        case kModesRecord:
            if (ReadExchangeModes(in, id, pending, length) != 1)
                return 0;
            // The header just read is not needed beyond its id.
            length = -1;
            break;
        case kFrameRecord:
            // Frames count from 1, so the first molecule starts out as "M0001".
            if (!ReadFrame(document, in, display, ++frame, pending, id))
                return 0;
            break;
        case CExchange::kEndOfData:
            // Modes still pending here have no frame to go to and are dropped. The returns on
            // failure skip this step, so the molecules read until then are not placed.
            PlaceFrames(document);
            return 1;
        default:
            Tell(kDamaged);
            return 0;
        }
    }
}
