// The molecule as one self-contained record stream (clipboard, database
// entries, molecules carried between documents) and the geometry-only form
// of cut, copy and paste.
#include "core/molecule/Molecule.h"

#include "core/calcfiles/CalculationArchive.h"
#include "core/compute/FragmentClipboard.h"
#include "core/formats/GeometryStream.h"
#include "core/model/ChangeBits.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kMoleculeStart = 0xBD0002B0;
constexpr uint32_t kPlainBody = 0xBD0002E0;
constexpr uint32_t kCompressedBody = 0xBD0002D0;
constexpr uint32_t kMoleculeRecords = 0xBD0001B0;
constexpr uint32_t kGeometryStart = 0xBD0001D0;
constexpr uint32_t kSettingsStart = 0xBD0001E0;
constexpr uint32_t kRulesStart = 0xBD0001F0;
constexpr uint32_t kJobLogStart = 0xBD0005E0;
constexpr uint32_t kGroupEnd = 0xBD0002A0;
constexpr uint32_t kMoleculeEnd = 0xBD0002C0;
constexpr uint32_t kResultsFromElsewhere = 0x70800000;
constexpr const char* kSource = "VUZovu/Molecule";
// zlib cannot expand data by more than about 1032 to 1, and no molecule
// body comes near a gigabyte: a larger claimed size is damage and must not
// decide how much memory is taken.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kMaxBodyBytes = 1u << 30;

// Writes a record that carries an id and no data; such records mark the starts and ends in the
// stream.
bool WriteEmptyRecord(CStream& stream, uint32_t id)
{
    CCard card;
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

// Always returns 0, the failure value of the readers here, so a caller can report and leave in one
// statement. The line passed in is the caller's own.
int BodyFailed(CMsgStack& messages, int line)
{
    messages.Add(kMsgFailure, "GetFromStream failed.", kSource, line);
    return 0;
}

// Inflates a zlib stream that must give exactly `stated` bytes.  The buffer
// grows with the data actually inflated, so a damaged size claim never
// decides how much memory is taken.
bool InflateExactly(const std::vector<Bytef>& packed, size_t stated, std::vector<Bytef>& out)
{
    constexpr size_t kChunk = 1 << 16;
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    out.clear();
    // For a stated size of 100000 the first pass offers 65536 bytes and the second 100001 - 65536
    // = 34465. If exactly 100000 bytes have come out and inflate has not yet reported the end, one
    // more pass with a single byte of room lets it do so. Input that runs out makes inflate return
    // Z_BUF_ERROR, which also ends the loop.
    while (status == Z_OK && out.size() <= stated) {
        const size_t before = out.size();
        // One byte beyond the stated size shows a body that is too long.
        const size_t room = std::min(kChunk, stated + 1 - before);
        out.resize(before + room);
        zs.next_out = out.data() + before;
        zs.avail_out = static_cast<uInt>(room);
        status = inflate(&zs, Z_NO_FLUSH);
        // avail_out is the room left unused, so this trims the buffer to the bytes really
        // produced.
        out.resize(before + room - zs.avail_out);
    }
    inflateEnd(&zs);
    // Both tests are needed: the first refuses a truncated or damaged stream, the second one that
    // ends properly at another size than stated.
    return status == Z_STREAM_END && out.size() == stated;
}

// A memory stream reading the block's text (without its NUL).
bool OpenTextStream(const char* pText, CStream& stream)
{
    if (!pText || !stream.OpenMemory())
        return false;
    const auto length = static_cast<uint32_t>(std::strlen(pText));
    if (!stream.Write(pText, length))
        return false;
    // Writing left the position at the end of the text; the reader has to start at its first
    // character.
    stream.Rewind();
    return true;
}

} // namespace

bool CMolecule::WriteTextBlockRecord(CStream& stream, CTextBlock& block, uint32_t bit,
                                     uint32_t modified)
{
    // Text is fetched from the molecule's storage only when the block holds none and its change
    // bit is clear, since after a change the stored text would be out of date. Text loaded here is
    // dropped again after writing, so that streaming a molecule does not leave large outputs in
    // memory. A block without text writes nothing and counts as written.
    const bool loadedHere = !block.HasText() && (modified & bit) == 0 && !m_fileHandle.IsNull() &&
                            block.GetText(&m_fileHandle) != nullptr;
    const bool written = !block.HasText() || block.WriteRecord(stream);
    if (loadedHere)
        block.SetData(nullptr);
    return written;
}

// Returns 0 on success and -1 on failure, unlike the readers below and WriteGeometryStream, which
// return 1 on success. The chain of && stops at the first record that fails, and each later step
// tests written before it adds anything.
int CMolecule::WriteToStream(CStream& stream)
{
    const auto modified = static_cast<uint32_t>(GetModified());
    bool written = WriteEmptyRecord(stream, kMoleculeStart) &&
                   WriteEmptyRecord(stream, kPlainBody) &&
                   WriteEmptyRecord(stream, kMoleculeRecords) && WriteStream(stream) &&
                   WriteEmptyRecord(stream, kGroupEnd) && m_geometry.WriteToStream(stream) &&
                   m_rules.WriteRecords(stream) && m_jobLog.Write(stream);
    // Output texts describe a calculation, so they are left out once the structure or the results
    // have changed. The archive below depends on the structure alone and still goes out when only
    // the results changed.
    if (written && (modified & (CHANGE_STRUCTURE | CHANGE_RESULTS)) == 0)
        written = WriteTextBlockRecord(stream, m_output, static_cast<uint32_t>(CHANGE_OUTPUT),
                                       modified) &&
                  WriteTextBlockRecord(stream, m_output2, static_cast<uint32_t>(CHANGE_OUTPUT2),
                                       modified);
    if (written && (modified & CHANGE_STRUCTURE) == 0)
        written = WriteTextBlockRecord(stream, m_archive, static_cast<uint32_t>(CHANGE_ARCHIVE),
                                       modified);
    // The property archive is made afresh from m_properties rather than taken from stored text. It
    // travels as an ordinary text block, and ReadTextBlock recognises it by this stream name.
    if (written && !m_properties.IsEmpty()) {
        CStream text;
        CTextBlock block;
        block.SetStreamName("PropertyArchive");
        written = text.OpenMemory() && m_properties.WriteAllText(text);
        text.Rewind();
        written = written && block.ReadStream(text) && block.WriteRecord(stream);
    }
    written = written && WriteEmptyRecord(stream, kMoleculeEnd);
    return written ? 0 : -1;
}

int CMolecule::ReadCompressedBody(CCard& card, CMsgStack& messages)
{
    int32_t rawSize = 0;
    int32_t compressedSize = 0;
    // Both sizes come from the stream and are checked before any memory is taken. A compressed
    // size of 100, for example, allows at most 100 * 1032 + 64 = 103264 raw bytes; the 64 gives
    // very small bodies some slack.
    if (!card.GetInt(rawSize) || !card.GetInt(compressedSize) || rawSize <= 0 ||
        compressedSize <= 0 || compressedSize > card.RemainingBytes() ||
        static_cast<uint64_t>(rawSize) > kMaxBodyBytes ||
        static_cast<uint64_t>(rawSize) >
            static_cast<uint64_t>(compressedSize) * kMaxInflateRatio + 64)
        return BodyFailed(messages, __LINE__);
    std::vector<Bytef> compressed(static_cast<size_t>(compressedSize));
    if (!card.GetBytes(compressed.data(), compressedSize))
        return BodyFailed(messages, __LINE__);
    std::vector<Bytef> body;
    // Running out of memory is reported as a failed read instead of leaving this method as an
    // exception.
    try {
        if (!InflateExactly(compressed, static_cast<size_t>(rawSize), body))
            return BodyFailed(messages, __LINE__);
    } catch (const std::bad_alloc&) {
        return BodyFailed(messages, __LINE__);
    }
    CStream memory;
    if (!memory.AttachBuffer(body.data(), "r", static_cast<uint32_t>(rawSize)))
        return BodyFailed(messages, __LINE__);
    // With plain false, ReadBody accepts the end of the records as the end of the body, whereas in
    // a plain stream the same id means that the stream was cut short. The body vector has to live
    // until this call returns, as the memory stream was attached to its data.
    return ReadBody(memory, messages, false);
}

int CMolecule::CutShort(CMsgStack& messages) const
{
    // What was read stays for the caller to look at, but the molecule is
    // refused: a partial molecule saved later would take the whole one's place.
    std::string text = "The molecule's records end before their end record: the stream was cut "
                       "short after " +
                       std::to_string(m_geometry.m_atoms.size()) +
                       (m_geometry.m_atoms.size() == 1 ? " atom" : " atoms") +
                       ", and what followed is missing.";
    messages.Add(kMsgFailure, text, kSource, __LINE__);
    return 0;
}

// Passes over records, the molecule's start record among them, until one opens a plain or
// compressed body. An end record before any body gives success and leaves the molecule as it was.
int CMolecule::ReadFromStream(CStream& stream, CMsgStack& messages)
{
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&stream, id))
            return BodyFailed(messages, __LINE__);
        if (id == kPlainBody)
            return ReadBody(stream, messages, true);
        if (id == kCompressedBody)
            return ReadCompressedBody(card, messages);
        if (id == kMoleculeEnd)
            return 1;
        if (id == kRecordEnd)
            return CutShort(messages);
    }
}

// Called by ReadBody after a block's start record; the next record should carry the block's name.
// Returns 1 to go on and 0 on failure. It sets ended only when it meets an end record itself, so
// the caller must pass it in as false.
int CMolecule::ReadTextBlock(CStream& stream, CMsgStack& messages, bool& ended, bool plain)
{
    CCard card;
    uint32_t id = 0;
    if (!card.ReadRecord(&stream, id))
        return BodyFailed(messages, __LINE__);
    if (id == kRecordEnd && plain)
        return CutShort(messages);
    if (id == kMoleculeEnd || id == kRecordEnd) {
        ended = true;
        return 1;
    }
    std::string name;
    if (id != CTextBlock::kStreamNameId || !card.GetString(name))
        return 1; // skipped; the block's other records are skipped one by one
    // The two output texts are only stored. The archive is stored and also applied to the
    // geometry, while the property archive passes through a scratch block and is applied to the
    // properties.
    CTextBlock* pBlock = name == "Output" ? &m_output : name == "Output2" ? &m_output2 : nullptr;
    if (pBlock)
        return pBlock->ReadRecord(stream, messages) ? 1 : BodyFailed(messages, __LINE__);
    if (name != "Archive" && name != "PropertyArchive")
        return 1;
    CTextBlock scratch;
    scratch.SetStreamName(name);
    CTextBlock& block = name == "Archive" ? m_archive : scratch;
    if (!block.ReadRecord(stream, messages))
        return BodyFailed(messages, __LINE__);
    CStream text;
    if (!OpenTextStream(block.GetText(nullptr), text))
        return 1; // an empty block has nothing to apply
    if (name == "PropertyArchive") {
        ReadPropertyArchiveText(text);
        return 1;
    }
    // Options already held are cleared first, so they do not mix with those the archive brings.
    m_geometry.m_calculations.ClearOptions();
    return ::ReadArchive(m_geometry, text, messages) ? 1 : 0;
}

// Dispatches on record ids until an end record or a failure. Texts and properties are cleared at
// the start, but the geometry only when a geometry record arrives, so a body without one keeps the
// structure held. After a failure, whatever was read up to then stays in the molecule.
int CMolecule::ReadBody(CStream& stream, CMsgStack& messages, bool plain)
{
    m_output.Clear();
    m_output2.Clear();
    m_archive.Clear();
    m_properties.Clear();
    m_modified |= kResultsFromElsewhere;
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&stream, id))
            return BodyFailed(messages, __LINE__);
        bool ended = false;
        int result = 1;
        switch (id) {
        case kMoleculeRecords:
            result = ReadStream(stream, messages) ? 1 : 0;
            break;
        case kGeometryStart:
            // The stream's structure replaces the one held.
            m_geometry.Clear();
            result = ReadGeometryStream(m_geometry, stream, messages) ? 1 : 0;
            if (result == 1)
                UpdateCentre();
            break;
        case kSettingsStart:
            result = m_geometry.m_calculations.Read(stream, messages) ? 1 : 0;
            break;
        case kRulesStart:
            result = m_rules.ReadRecords(stream, messages) ? 1 : 0;
            break;
        case kJobLogStart:
            result = m_jobLog.Read(stream, messages) ? 1 : 0;
            break;
        case CTextBlock::kStartId:
        case CTextBlock::kCompressedStartId:
            result = ReadTextBlock(stream, messages, ended, plain);
            break;
        case kPropertyRecordFloats:
        // A bad property record costs only a warning: result stays 1 and reading goes on with the
        // next record.
        case kPropertyRecordDoubles: {
            std::string problem;
            if (!(id == kPropertyRecordFloats ? m_properties.ReadFloatRecord(card, &problem)
                                              : m_properties.ReadDoubleRecord(card, &problem)))
                messages.Add(kMsgWarning, problem, kSource, __LINE__);
            break;
        }
        case kRecordEnd:
            if (plain)
                return CutShort(messages);
            ended = true;
            break;
        case kMoleculeEnd:
            ended = true;
            break;
        // Ids without a case here are passed over, so an unknown record does not make the molecule
        // unreadable.
        default:
            break;
        }
        if (result != 1)
            return BodyFailed(messages, __LINE__);
        if (ended) {
            // Runs once, on the successful way out, when all records of the body have been taken
            // in.
            ApplyPropertyArchive();
            return 1;
        }
    }
}

// The start, body and end records match those of WriteToStream, but between them stands only what
// WritePickedFragment writes. Returns 1 on success and 0 on failure.
int CMolecule::WriteGeometryStream(CStream& stream)
{
    const bool written = WriteEmptyRecord(stream, kMoleculeStart) &&
                         WriteEmptyRecord(stream, kPlainBody) &&
                         WritePickedFragment(m_geometry, stream) == 1 &&
                         WriteEmptyRecord(stream, kMoleculeEnd);
    return written ? 1 : 0;
}

int CMolecule::PasteGeometryStream(CStream& stream, CMsgStack& messages)
{
    CCard card;
    // Skips everything before the geometry. The loop consumes the geometry's start record, so
    // ReadPickedFragment begins with the record after it.
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&stream, id)) {
            messages.Add(kMsgFailure, "Header stream is corrupted.", kSource, __LINE__);
            return 0;
        }
        if (id == kGeometryStart)
            break;
        if (id == kMoleculeEnd || id == kRecordEnd) {
            messages.Add(kMsgFailure, "Unexpected end of stream.", kSource, __LINE__);
            return 0;
        }
    }
    // The result is passed on unchanged, and any value but 0 refreshes the view.
    const int result = ReadPickedFragment(m_geometry, stream, messages);
    if (result != 0)
        UpdateView(); // the atoms that were there keep their place on screen
    return result;
}
