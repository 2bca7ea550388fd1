// The molecule's own stream ("Molecule") and the texts the output viewer asks for.
#include "core/model/Molecule.h"

#include "core/model/ChangeBits.h"
#include "core/storage/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

namespace {

constexpr uint32_t kNameRecord = 0xBD0000C0;
constexpr uint32_t kViewRecord = 0xBD000150;
constexpr uint32_t kEndRecord = 0xBD0002A0;
constexpr const char* kMoleculeStream = "Molecule";
constexpr const char* kAssertSource = "VUZovu/Molecule";

// Storage may be read for a text block only while no change made its stored copy stale.
CFileHandle* StorageUnless(CMolecule& molecule, uint64_t staleBits)
{
    // A single matching bit is enough to withhold the handle, and GetText then receives a null
    // pointer instead.
    if ((molecule.GetModified() & staleBits) != 0 || molecule.m_fileHandle.IsNull())
        return nullptr;
    return &molecule.m_fileHandle;
}

} // namespace

// The order of the fields in both records is the format: ReadStream and ReadViewRecord take them
// back in the same order, so a change here needs the same change there.
bool CMolecule::WriteStream(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kNameRecord);
    card.PutString(m_path);
    card.PutString(m_geometry.m_notes);
    card.PutInt(m_entryIndex);
    if (!card.WriteRecord(&stream))
        return false;
    // Elements 12..14 of the rotation are always 0 and not stored.
    card.BeginRecord(kViewRecord);
    for (int i = 0; i < 12; ++i)
        card.PutDouble(m_rotation[static_cast<size_t>(i)]);
    for (double component : m_translation)
        card.PutDouble(component);
    // The last element follows the translation, which makes the 12 + 3 + 1 = 16 doubles that
    // ReadViewRecord asks for.
    card.PutDouble(m_rotation[15]);
    return card.WriteRecord(&stream);
}

bool CMolecule::ReadViewRecord(CCard& card)
{
    double values[16];
    // Read into a local array first, so that a short record leaves rotation and translation as
    // they were.
    if (!card.GetDoubleArray(values, 16))
        return false;
    std::copy(values, values + 12, m_rotation.begin());
    m_translation = {values[12], values[13], values[14]};
    m_rotation[15] = values[15];
    return true;
}

bool CMolecule::ReadStream(CStream& stream, CMsgStack& messages)
{
    CCard card;
    // Records may come in any order, and unknown ids are passed over. Only an end record finishes
    // with success; a failed read ends the loop with a message, and fields taken from earlier
    // records stay set.
    for (;;) {
        uint32_t id = 0;
        bool read = card.ReadRecord(&stream, id);
        if (read && (id == kEndRecord || id == kRecordEnd))
            return true;
        if (read && id == kViewRecord)
            read = ReadViewRecord(card);
        if (read && id == kNameRecord) {
            read = card.GetString(m_path) && card.GetString(m_geometry.m_notes);
            // A name record without the entry index is accepted and marked by -1.
            if (read && !card.GetInt(m_entryIndex))
                m_entryIndex = -1;
        }
        if (!read) {
            messages.Add(0, "Molecule stream is corrupted", kAssertSource, __LINE__);
            return false;
        }
    }
}

bool CMolecule::LoadMoleculeStream(CFileHandle& handle, CMsgStack& messages)
{
    CStream in;
    // A stream that can't be opened counts as success and leaves the molecule's fields untouched.
    if (!in.Open(kMoleculeStream, "r", &handle))
        return true;
    return ReadStream(in, messages);
}

const char* CMolecule::GetSectionText(std::string& name)
{
    // The caller's string itself is changed to upper case.
    name = ToUpper(name);
    // The masks share the bits 0x00020001, which cut all three blocks off from storage; the
    // remaining high bit of each concerns one block only.
    if (name == "OUTPUT")
        return m_output.GetText(StorageUnless(*this, 0x20020001));
    if (name == "OUTPUT2")
        return m_output2.GetText(StorageUnless(*this, 0x40020001));
    if (name == "ARCHIVE")
        return m_archive.GetText(StorageUnless(*this, 0x10020001));
    if (name == "JOBLOG")
        return m_jobLog.GetText();
    return nullptr;
}
